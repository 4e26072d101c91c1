// One frame of N cells, each a condition with a heartbeat child and a trigger
// holding one trivial block and one nerve (the trigger of a cell of its own):
// the heartbeat stimulates, the condition completes its tally and runs the
// trigger, which gates, passes its watchdog, runs the block and the nerve.
// Also reported: the heap bytes one such cell takes (its 3 nodes and 5
// components with everything they allocate), measured around the build.
// BM_StimulationByHand is the floor: the same work written by hand over
// plain objects made in the same order, in the same program.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

#include "bench/by_hand.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace {

struct Tick : Brelum::Function {
    int ticks = 0;
    void Trig() override { ++ticks; }
};

// Bytes in use: the allocator's (small blocks and mapped ones) without the
// pools' chunks, plus the pool slots live objects hold.
double HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    const engine::Object::PoolStats p = engine::Object::poolStats();
    return static_cast<double>(m.uordblks + m.hblkhd) - static_cast<double>(p.chunks) + static_cast<double>(p.inUse);
}

void BM_Stimulation(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    eng.Run(1);  // the engine's own first-frame allocations are not the cells'
    const double before = HeapInUse();
    for (int i = 0; i < n; ++i) {
        engine::Node* cell = engine::Node::Create("Press");
        cell->AddComponent<Brelum::State>();
        auto* t = cell->AddComponent<Brelum::Trigger>();
        auto* block = cell->AddComponent<Tick>();
        t->func.emplace_back(block);
        engine::Node::Create("Life", cell)->AddComponent<Brelum::Life>();
        auto* nerve = engine::Node::Create("Binder")->AddComponent<Brelum::Trigger>();
        t->nerves.emplace_back(nerve);
    }
    eng.Run(2);  // starts every component and builds the per-frame lists
    state.counters["bytes_per_cell"] = (HeapInUse() - before) / n;
    for (auto _ : state) eng.Step();
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same work by hand: a heartbeat reports on to its parent's condition,
// which counts its children's reports of the frame (a new frame clears the
// tally) and, complete, runs its trigger; the trigger lets one stimulation
// a frame pass its watchdog, runs its block and then its nerve, a trigger of
// its own with nothing in it. Virtual calls where the real ones are virtual
// (the per-frame step, the block); one heap object each, made per cell in
// the order the real cells are made.
namespace byhand {

using ::byhand::Block;
using ::byhand::Component;
using ::byhand::Trigger;

struct TickBlock final : Block {
    int ticks = 0;
    void Trig() override { ++ticks; }
};

struct Condition {
    bool on = false;
    int signal = 0, frame = -1, children = 1;
    Trigger* trigger = nullptr;
    void Report(bool childOn, int now) {
        if (frame != now) {
            frame = now;
            signal = 0;
        }
        if (childOn) ++signal;
        else signal = -1;
        on = signal == children;
        if (on && trigger) trigger->Trig(now);
    }
};

struct Heartbeat final : Component {
    Condition* parent = nullptr;
    void Update(int now) override { parent->Report(true, now); }
};

}  // namespace byhand

void BM_StimulationByHand(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<byhand::Condition>> conditions;
    std::vector<std::unique_ptr<byhand::Trigger>> triggers;
    std::vector<std::unique_ptr<byhand::Block>> blocks;
    std::vector<std::unique_ptr<byhand::Component>> beats;
    std::vector<byhand::Component*> updates;  // the per-frame list
    for (int i = 0; i < n; ++i) {
        auto* c = conditions.emplace_back(std::make_unique<byhand::Condition>()).get();
        auto* t = triggers.emplace_back(std::make_unique<byhand::Trigger>()).get();
        auto* b = blocks.emplace_back(std::make_unique<byhand::TickBlock>()).get();
        auto* h = new byhand::Heartbeat;
        beats.emplace_back(h);
        auto* nerve = triggers.emplace_back(std::make_unique<byhand::Trigger>()).get();
        c->trigger = t;
        t->block = b;
        t->nerve = nerve;
        h->parent = c;
        updates.push_back(h);
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (byhand::Component* u : updates) u->Update(frame);
    }
    if (static_cast<byhand::TickBlock*>(blocks.back().get())->ticks != frame) state.SkipWithError("a block did not run");
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Stimulation)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StimulationByHand)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
