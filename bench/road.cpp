// N copies of the road of one event in one scene, all pressed at once: per
// road and frame, a heartbeat stimulates its Press condition, which reads the
// left mouse button; its trigger passes the gate and the watchdog and runs
// PLUS; its nerve, a binder cell, copies the sum into a text field on another
// cell and runs that cell's trigger. Reported: nanoseconds per road per frame,
// with the same inputs every frame (BM_Road: the sum is remembered) and with
// each road's input changing every frame (BM_RoadChanging: the sum, its text
// and the binding run in full). BM_RoadChangingByHand is the floor: the
// same work, inputs changing alike, written by hand over plain objects.
#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "blocks/controls.hpp"
#include "blocks/operators.hpp"
#include "bench/by_hand.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/ui.hpp"
#include "runtime/binder.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace {

using engine::Node;

struct Road {
    Brelum::PLUS* plus;
    engine::InputField* field;
};

Road MakeRoad(Node* parent, int i) {
    Node* pressCell = Node::Create("Press", parent);
    pressCell->transform()->setPosition({static_cast<float>(i % 100) * 1.5f, static_cast<float>(i / 100) * 1.5f, 0});
    auto* press = pressCell->AddComponent<Brelum::Press>();
    auto* trigger = pressCell->AddComponent<Brelum::Trigger>();
    auto* plus = pressCell->AddComponent<Brelum::PLUS>();
    pressCell->AddComponent<engine::BoxCollider>();
    plus->x = std::to_string(i);
    plus->y.assign(1, '2');  // the literal form trips a false -Wrestrict of GCC 12 at -O2
    trigger->state = press;
    trigger->func.push_back(plus);
    Node::Create("Life", pressCell)->AddComponent<Brelum::Life>();
    press->Control = Node::Create("Button", pressCell)->AddComponent<Brelum::MouseButtonLeft>();

    Node* resultCell = Node::Create("Result", parent);
    resultCell->AddComponent<engine::RectTransform>();
    auto* field = resultCell->AddComponent<engine::InputField>();
    field->setText("0");
    resultCell->AddComponent<Brelum::Trigger>();

    Node* binderCell = Node::Create("Binder", parent);
    binderCell->SetActive(false);
    auto* binder = binderCell->AddComponent<Brelum::Binder>();
    binder->sCell = pressCell;
    binder->source = plus;
    binder->sGene = "output";
    binder->tCell = resultCell;
    binder->target = field;
    binder->tGene = "text";
    binder->status = 0;
    binderCell->AddComponent<Brelum::Trigger>()->func.push_back(binder);
    binderCell->SetActive(true);
    return {plus, field};
}

// n roads in one scene, started, the button held; false when the sum did not arrive.
bool MakeScene(engine::Engine& eng, int n, std::vector<Road>& roads) {
    engine::Log::SetConsole(false);
    Node* world = Node::Create("World");
    roads.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) roads.push_back(MakeRoad(world, i));
    engine::Input& input = eng.service<engine::Input>();
    input.PressButton(0);
    eng.Step();  // starts everything; the button goes down
    eng.Step();
    return roads.back().field->text() == std::to_string(n - 1 + 2);
}

void ReportPerRoad(benchmark::State& state, int n) {
    state.counters["ns_per_road"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Road(benchmark::State& state) {
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    std::vector<Road> roads;
    if (!MakeScene(eng, n, roads)) {
        state.SkipWithError("the road did not carry the sum");
        return;
    }
    for (auto _ : state) eng.Step();
    ReportPerRoad(state, n);
    if (roads.front().field->text() != "2") state.SkipWithError("the first road lost its sum");
}

void BM_RoadChanging(benchmark::State& state) {
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    std::vector<Road> roads;
    if (!MakeScene(eng, n, roads)) {
        state.SkipWithError("the road did not carry the sum");
        return;
    }
    // Each road's first input alternates between two numbers, so every frame
    // parses, adds, formats, binds and writes a new text.
    std::vector<std::string> inputs[2];
    for (int i = 0; i < n; ++i) {
        inputs[0].push_back(std::to_string(i));
        inputs[1].push_back(std::to_string(i + 1));
    }
    size_t frame = 0;
    for (auto _ : state) {
        ++frame;
        const auto& in = inputs[frame & 1];
        for (int i = 0; i < n; ++i) roads[static_cast<size_t>(i)].plus->x = in[static_cast<size_t>(i)];
        eng.Step();
    }
    ReportPerRoad(state, n);
    if (roads.front().field->text() != ((frame & 1) ? "3" : "2")) state.SkipWithError("the first road lost its sum");
}

// The same road by hand: a heartbeat's per-frame step reports to its press
// condition, which reads the left button of the frame's input and, on, runs
// its trigger (a watchdog of one stimulation a frame); the trigger runs the
// sum block (both texts read as numbers, the sum written as text with 15
// significant digits), then its nerve, the binder cell's trigger, whose
// block copies the sum into the field's text and runs the field cell's
// trigger. Virtual calls where the real ones are virtual; one heap object
// each, made per road in the order the real road makes them.
namespace byhand {

using ::byhand::Block;
using ::byhand::Component;
using ::byhand::Trigger;

struct Sum final : Block {
    std::string x, y, output;
    void Trig() override {
        double a = 0, b = 0;
        if (std::from_chars(x.data(), x.data() + x.size(), a).ec != std::errc() ||
            std::from_chars(y.data(), y.data() + y.size(), b).ec != std::errc())
            return;
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, a + b, std::chars_format::general, 15);
        output.assign(buf, r.ptr);
    }
};

struct Field {
    std::string text;
};

struct Copy final : Block {
    const Sum* source = nullptr;
    Field* target = nullptr;
    Trigger* targetTrigger = nullptr;
    int* frame = nullptr;
    void Trig() override {
        target->text = source->output;
        targetTrigger->Trig(*frame);
    }
};

struct Press {
    const bool* button = nullptr;
    Trigger* trigger = nullptr;
    void Report(int now) {
        if (*button && trigger) trigger->Trig(now);
    }
};

struct Heartbeat final : Component {
    Press* parent = nullptr;
    void Update(int now) override { parent->Report(now); }
};

}  // namespace byhand

void BM_RoadChangingByHand(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bool button = true;  // the frame's input: the left button held
    int frame = 0;
    std::vector<std::unique_ptr<byhand::Press>> presses;
    std::vector<std::unique_ptr<byhand::Trigger>> triggers;
    std::vector<std::unique_ptr<byhand::Block>> blocks;
    std::vector<std::unique_ptr<byhand::Field>> fields;
    std::vector<std::unique_ptr<byhand::Component>> beats;
    std::vector<byhand::Component*> updates;
    std::vector<byhand::Sum*> sums;
    for (int i = 0; i < n; ++i) {
        auto* press = presses.emplace_back(std::make_unique<byhand::Press>()).get();
        auto* trigger = triggers.emplace_back(std::make_unique<byhand::Trigger>()).get();
        auto* sum = new byhand::Sum;
        blocks.emplace_back(sum);
        sum->x = std::to_string(i);
        sum->y.assign(1, '2');
        auto* beat = new byhand::Heartbeat;
        beats.emplace_back(beat);
        auto* field = fields.emplace_back(std::make_unique<byhand::Field>()).get();
        field->text = "0";
        auto* fieldTrigger = triggers.emplace_back(std::make_unique<byhand::Trigger>()).get();
        auto* copy = new byhand::Copy;
        blocks.emplace_back(copy);
        auto* copyTrigger = triggers.emplace_back(std::make_unique<byhand::Trigger>()).get();
        press->button = &button;
        press->trigger = trigger;
        trigger->block = sum;
        trigger->nerve = copyTrigger;
        copyTrigger->block = copy;
        copy->source = sum;
        copy->target = field;
        copy->targetTrigger = fieldTrigger;
        copy->frame = &frame;
        beat->parent = press;
        updates.push_back(beat);
        sums.push_back(sum);
    }
    std::vector<std::string> inputs[2];
    for (int i = 0; i < n; ++i) {
        inputs[0].push_back(std::to_string(i));
        inputs[1].push_back(std::to_string(i + 1));
    }
    for (auto _ : state) {
        ++frame;
        const auto& in = inputs[frame & 1];
        for (int i = 0; i < n; ++i) sums[static_cast<size_t>(i)]->x = in[static_cast<size_t>(i)];
        for (byhand::Component* u : updates) u->Update(frame);
    }
    ReportPerRoad(state, n);
    if (fields.front()->text != ((frame & 1) ? "3" : "2")) state.SkipWithError("the first road lost its sum");
}

}  // namespace

BENCHMARK(BM_Road)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadChanging)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadChangingByHand)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
