// One frame of N cells, each a condition with a heartbeat child and a trigger
// holding one trivial block and one nerve (the trigger of a cell of its own):
// the heartbeat stimulates, the condition completes its tally and runs the
// trigger, which gates, passes its watchdog, runs the block and the nerve.
// Also reported: the heap bytes one such cell takes (its 3 nodes and 5
// components with everything they allocate), measured around the build.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

}  // namespace

BENCHMARK(BM_Stimulation)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
