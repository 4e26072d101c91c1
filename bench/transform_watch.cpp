// The per-frame transform-change pass over N watched cells, 1% of them moved
// in each frame (a different 1% every frame), against a plain loop over the
// same watchers that reads each cell's transform-changed flag and reports the
// changed ones the same way, in one program.
//
// Each cell watches itself: an OnTransformChange on it subscribes to its
// watcher, and its trigger (gated by the condition) runs one trivial block.
// Only the pass is timed; the moves that precede it are not. The two passes
// of one N run one after the other over the same scene.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "blocks/transform_watch.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/trigger.hpp"

namespace {

struct Tick : Brelum::Function {
    int ticks = 0;
    void Trig() override { ++ticks; }
};

struct Scene {
    engine::Engine eng;
    std::vector<engine::Node*> cells;
    std::vector<std::pair<engine::Transform*, Brelum::TransformChangeManager*>> watchers;
    int frame = 0;

    explicit Scene(int n) {
        engine::Log::SetConsole(false);
        Brelum::TransformChangeManager::activeList.clear();
        for (int i = 0; i < n; ++i) {
            engine::Node* cell = engine::Node::Create("watched");
            auto* c = cell->AddComponent<Brelum::OnTransformChange>();
            c->cell = cell;
            Brelum::TransformChangeManager::SubscribeOnTransformChange(cell, c);  // set after its enable step
            auto* t = cell->AddComponent<Brelum::Trigger>();
            t->state = c;
            t->threshold = 0;  // every report runs the block, frame or not
            t->func.emplace_back(cell->AddComponent<Tick>());
            cells.push_back(cell);
            watchers.emplace_back(cell->transform(), cell->GetComponent<Brelum::TransformChangeManager>());
        }
        eng.Run(2);  // starts everything; the first passes report every new cell
    }

    // Moves the next 1% of the cells.
    void move() {
        const size_t n = cells.size();
        const size_t k = n / 100 ? n / 100 : 1;
        const size_t from = (static_cast<size_t>(frame++) * k) % n;
        for (size_t i = 0; i < k; ++i) cells[(from + i) % n]->transform()->Translate({0.01f, 0, 0});
    }
};

template <class Pass>
void run(benchmark::State& state, Scene& s, Pass pass) {
    for (auto _ : state) {
        s.move();
        const auto t0 = std::chrono::steady_clock::now();
        pass();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ns_per_watcher"] = benchmark::Counter(
        static_cast<double>(s.cells.size()) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Both passes of one N walk the same scene (the same objects in the same
// memory): the scene is made for the first of them and kept for the second.
Scene& sceneOf(int n) {
    static std::unique_ptr<Scene> s;
    static int made = -1;
    if (made != n) {
        s.reset();
        s = std::make_unique<Scene>(n);
        made = n;
    }
    return *s;
}

void BM_Manage(benchmark::State& state) {
    Scene& s = sceneOf(static_cast<int>(state.range(0)));
    Brelum::TransformChangeManager* any = s.watchers.front().second;
    run(state, s, [any] { any->Manage(); });
}

void BM_PlainFlagLoop(benchmark::State& state) {
    Scene& s = sceneOf(static_cast<int>(state.range(0)));
    const auto& list = s.watchers;
    run(state, s, [&list] {
        for (const auto& [t, w] : list)
            if (t->hasChanged()) w->Changed();
    });
}

}  // namespace

// In pairs, N by N, so that each pair shares its scene.
BENCHMARK(BM_Manage)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFlagLoop)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Manage)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFlagLoop)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Manage)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFlagLoop)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
