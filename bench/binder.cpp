// One binder hop (read the source member by name, convert, write the target
// member, run the target cell's trigger) against the same work written
// directly in C++, in one program.
#include <benchmark/benchmark.h>

#include <charconv>
#include <set>
#include <string>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/types.hpp"
#include "runtime/binder.hpp"
#include "runtime/trigger.hpp"

namespace BinderBench {

class Out : public Brelum::Function {
public:
    float output = 0;
    void Trig() override {}
};
class In : public Brelum::Function {
public:
    float input = 0;
    std::string text;
    int runs = 0;
    void Trig() override { ++runs; }
};

}  // namespace BinderBench

namespace BinderBench {
ENGINE_TYPE(Out, Brelum::Function) { r.field("output", &Out::output); }
ENGINE_TYPE(In, Brelum::Function) { r.field("input", &In::input).field("text", &In::text); }
}  // namespace BinderBench

namespace {

using namespace BinderBench;

struct Scene {
    engine::Engine eng;
    engine::Node *a, *c, *b;
    Out* out;
    In* in;
    Brelum::Trigger* target;
    Brelum::Binder* binder;
    explicit Scene(const std::string& gene) {
        engine::Log::SetConsole(false);
        a = engine::Node::Create("A");
        a->AddComponent<Brelum::Trigger>();
        out = a->AddComponent<Out>();
        c = engine::Node::Create("C");
        target = c->AddComponent<Brelum::Trigger>();
        in = c->AddComponent<In>();
        target->func.emplace_back(in);
        target->threshold = 0;  // every hop runs the target
        b = engine::Node::Create("binder");
        b->SetActive(false);
        b->AddComponent<Brelum::Trigger>();
        binder = b->AddComponent<Brelum::Binder>();
        binder->source = engine::Ref<engine::Object>(out);
        binder->sGene = "output";
        binder->sCell = engine::Ref<engine::Node>(a);
        binder->target = engine::Ref<engine::Object>(in);
        binder->tGene = gene;
        binder->tCell = engine::Ref<engine::Node>(c);
        b->SetActive(true);
        eng.Step();
    }
};

void BM_BinderHop(benchmark::State& state) {
    Scene s("input");
    for (auto _ : state) {
        s.out->output += 1.0f;
        s.binder->Trig();
    }
    if (s.binder->status != 0 || s.in->input != s.out->output) state.SkipWithError("the hop did not carry the value");
}

void BM_DirectHop(benchmark::State& state) {
    // The same scene: copy the field, stimulate the target trigger as the binder does.
    Scene s("input");
    for (auto _ : state) {
        s.out->output += 1.0f;
        s.in->input = s.out->output;
        s.target->stimulus.reset();
        s.target->stimulator = s.binder->sCell;
        s.target->Trig();
        benchmark::ClobberMemory();
    }
}

// The text hop. The source grows by `step` and wraps at `wrap`, so that every
// hop carries a new number of the same kind however long the run (a float
// summed up without end stops changing at 2^23 for 0.37 and at 2^24 for 1):
// step 1 gives whole numbers below a million, which take the integer path;
// step 0.37 gives fractions below 10,000 ("1234.5677"), through the shortest
// digits and the general layout.
void Advance(float& v, float step, float wrap) {
    v += step;
    if (v >= wrap) v -= wrap;
}

void BinderHopToText(benchmark::State& state, float step, float wrap) {
    Scene s("text");
    for (auto _ : state) {
        Advance(s.out->output, step, wrap);
        s.binder->Trig();
    }
    if (s.binder->status != 0 || s.in->text != engine::FormatFloat(s.out->output))
        state.SkipWithError("the hop did not carry the text");
}

// The hand-written floor writes the same text with the fastest conversion the
// standard library offers: std::to_chars gives the shortest round-trip digits
// in plain notation, which is the invariant text in the ranges run here.
char* HandText(char* buf, float v) { return std::to_chars(buf, buf + 32, v, std::chars_format::fixed).ptr; }

void DirectHopToText(benchmark::State& state, float step, float wrap) {
    Scene s("text");
    for (auto _ : state) {
        Advance(s.out->output, step, wrap);
        char buf[32];
        s.in->text.assign(buf, HandText(buf, s.out->output));
        s.target->stimulus.reset();
        s.target->stimulator = s.binder->sCell;
        s.target->Trig();
        benchmark::ClobberMemory();
    }
    // The floor writes what the binder writes: checked once for each kind of
    // input, over two cycles of it.
    static std::set<float> checked;
    if (!checked.insert(step).second) return;
    float v = 0;
    for (int i = 0; i * step < 2 * wrap; ++i) {
        Advance(v, step, wrap);
        char buf[32];
        if (std::string(buf, HandText(buf, v)) != engine::FormatFloat(v)) {
            state.SkipWithError("the floor's text differs from the binder's");
            return;
        }
    }
}

void BM_BinderHopToText(benchmark::State& state) { BinderHopToText(state, 1.0f, 1e6f); }
void BM_DirectHopToText(benchmark::State& state) { DirectHopToText(state, 1.0f, 1e6f); }
void BM_BinderHopToTextFraction(benchmark::State& state) { BinderHopToText(state, 0.37f, 1e4f); }
void BM_DirectHopToTextFraction(benchmark::State& state) { DirectHopToText(state, 0.37f, 1e4f); }

}  // namespace

BENCHMARK(BM_BinderHop);
BENCHMARK(BM_DirectHop);
BENCHMARK(BM_BinderHopToText);
BENCHMARK(BM_DirectHopToText);
BENCHMARK(BM_BinderHopToTextFraction);
BENCHMARK(BM_DirectHopToTextFraction);
BENCHMARK_MAIN();
