// A systemic update of a tree of N cells (fanout 8), each with a fractal,
// a renderer, a box collider and a trigger: one visit per cell with a fixed
// number of component look-ups; and, on its own, building that scene with its
// first update. And the smart-binding matcher between two cells exposing K
// transmitters each.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/binder.hpp"
#include "runtime/fractal.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

namespace {

// The tree of n cells under one root with a fractal.
engine::Node* BuildTree(int n) {
    std::vector<engine::Node*> cells;
    cells.reserve(static_cast<size_t>(n));
    engine::Node* root = engine::Node::Create("root");
    root->AddComponent<Brelum::fractal>();
    cells.push_back(root);
    for (int i = 1; i < n; ++i) {
        engine::Node* c = engine::Node::Create("c", cells[static_cast<size_t>((i - 1) / 8)]);
        c->AddComponent<Brelum::fractal>()->systemicOrder = 1 + i % 3;
        c->AddComponent<engine::MeshRenderer>();
        c->AddComponent<engine::BoxCollider>();
        c->AddComponent<Brelum::Trigger>();
        cells.push_back(c);
    }
    return root;
}

// The update of a scene whose states are already set: the first update (which
// switches a third of the renderers, colliders and triggers off) runs before
// the timed loop.
void BM_SystemicUpdate(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    Brelum::fractal::_systemicLevel = 1;
    auto* f = BuildTree(n)->GetComponent<Brelum::fractal>();
    f->SystemicUpdate();
    for (auto _ : state) f->SystemicUpdate();
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SystemicUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Building the scene and its first update, timed together; the engine's
// teardown is left out.
void BM_SystemicBuildAndFirstUpdate(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto eng = std::make_unique<engine::Engine>();
        Brelum::fractal::_systemicLevel = 1;
        BuildTree(n)->GetComponent<Brelum::fractal>()->SystemicUpdate();
        state.PauseTiming();
        eng.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SystemicBuildAndFirstUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same build written by hand, as the floor of the figure above: per cell
// objects of the sizes of a node, its transform and the four components, linked
// into the same tree, the renderer and collider listed, then one visit per cell
// that reads its components and switches a third of them off (listed ones leave
// their lists in O(1)). What it costs per cell at each size is what memory alone
// asks of this work.
namespace byhand {
struct Component {
    virtual ~Component() = default;
    bool enabled = true;
    int listed = -1;
};
template <size_t Bytes>
struct Sized : Component {
    unsigned char pad[Bytes > sizeof(Component) ? Bytes - sizeof(Component) : 1];
};
struct Cell {
    Cell* parent = nullptr;
    std::vector<Cell*> children;
    std::vector<Component*> components;
    int order = 0;
    unsigned char pad[sizeof(engine::Node) - sizeof(void*) - 2 * sizeof(std::vector<void*>) - sizeof(int)];
};
}  // namespace byhand

void BM_SystemicBuildByHand(benchmark::State& state) {
    using namespace byhand;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<Cell*> cells;
        cells.reserve(static_cast<size_t>(n));
        std::vector<Component*> renderers, colliders, all;
        auto add = [&](Cell* c, Component* k) {
            c->components.push_back(k);
            all.push_back(k);
            return k;
        };
        auto make = [&](Cell* parent, int order) {
            Cell* c = new Cell();
            c->parent = parent;
            c->order = order;
            if (parent) parent->children.push_back(c);
            add(c, new Sized<sizeof(engine::Transform)>());
            add(c, new Sized<sizeof(Brelum::fractal)>());
            cells.push_back(c);
            return c;
        };
        make(nullptr, 0);
        for (int i = 1; i < n; ++i) {
            Cell* c = make(cells[static_cast<size_t>((i - 1) / 8)], 1 + i % 3);
            Component* r = add(c, new Sized<sizeof(engine::MeshRenderer)>());
            r->listed = static_cast<int>(renderers.size());
            renderers.push_back(r);
            Component* k = add(c, new Sized<sizeof(engine::BoxCollider)>());
            k->listed = static_cast<int>(colliders.size());
            colliders.push_back(k);
            add(c, new Sized<sizeof(Brelum::Trigger)>());
        }
        // The first update: parents before children, level 1.
        std::vector<Cell*> stack{cells[0]};
        while (!stack.empty()) {
            Cell* c = stack.back();
            stack.pop_back();
            const bool on = c->order <= 1;
            for (size_t i = 1; i < c->components.size(); ++i) {
                Component* k = c->components[i];
                if (k->enabled == on) continue;
                k->enabled = on;
                if (k->listed >= 0) {
                    std::vector<Component*>& list = i == 2 ? renderers : colliders;
                    list[static_cast<size_t>(k->listed)] = nullptr;
                    k->listed = -1;
                }
            }
            for (Cell* ch : c->children) stack.push_back(ch);
        }
        benchmark::DoNotOptimize(renderers.data());
        state.PauseTiming();
        for (Component* k : all) delete k;
        for (Cell* c : cells) delete c;
        state.ResumeTiming();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SystemicBuildByHand)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SmartBindingCheck(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int k = static_cast<int>(state.range(0));
    engine::Node* a = engine::Node::Create("A");
    engine::Node* c = engine::Node::Create("C");
    for (int i = 0; i < k; ++i) {
        auto* ta = a->AddComponent<Brelum::Transmitter>();
        ta->Cell = engine::Ref<engine::Object>(engine::Node::Create("sa", a));
        auto* tc = c->AddComponent<Brelum::Transmitter>();
        tc->Cell = engine::Ref<engine::Object>(engine::Node::Create("sc", c));
    }
    auto* b = engine::Node::Create("binder")->AddComponent<Brelum::Binder>();
    for (auto _ : state) {
        b->source = engine::Ref<engine::Object>(a);
        b->target = engine::Ref<engine::Object>(c);
        b->sCellNG.reset();
        b->Init();
        benchmark::DoNotOptimize(b->Check());
    }
}
BENCHMARK(BM_SmartBindingCheck)->Arg(4)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
