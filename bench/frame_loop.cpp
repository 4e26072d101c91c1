// One frame of N nodes, each with one component whose per-frame step does a
// trivial amount of work, against a plain loop of virtual calls over the same
// component objects, in one program.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace {

struct Counter : engine::Component {
    int ticks = 0;
    void Update() override { ++ticks; }
};

void BM_FrameLoop(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) engine::Node::Create("n")->AddComponent<Counter>();
    eng.Step();  // starts every component and builds the per-frame lists
    for (auto _ : state) eng.Step();
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlainVirtualLoop(benchmark::State& state) {
    // The same scene and the same component objects, called through a plain loop.
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    std::vector<engine::Component*> list;
    for (int i = 0; i < n; ++i) list.push_back(engine::Node::Create("n")->AddComponent<Counter>());
    eng.Step();
    for (auto _ : state) {
        for (engine::Component* c : list) c->Update();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_FrameLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVirtualLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
