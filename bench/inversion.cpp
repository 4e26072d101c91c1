// The single-frame expansion and collapse of a cell pair, against the two
// systemic passes the round trip makes over the pair's subtree, in the same
// program:
//
//   RoundTrip        Inverter::Expand then Inverter::Collapse of a pair resting
//                    on a desk: M boxes stacked on its outside box (100 in one
//                    layer, 1,000 in columns 10 high), its inside world nesting
//                    collapsed pairs D deep with 100 boxes a level (99 plain
//                    boxes and the next level's pair), in a world of 10,000
//                    boxes (the others on shelves beside the desk)
//   SystemicPasses   the baseline: the same pair swapped and swapped back in
//                    the hierarchy, with the systemic update of the inside
//                    object after the swap and of the outside object after the
//                    swap back, which switch the first level of the inside
//                    world on and off again as the round trip does
//   Floor            the moves and casts the round trip cannot do without,
//                    written by hand: the swaps with their "aggregate" events
//                    and both systemic passes; the inside world lifted under
//                    the hand and set down again twice (once as it is
//                    attracted, once as it is re-assembled); the boxes stacked
//                    on the outside box carried across it and back with the
//                    depth changes (four moves of each column); and as many
//                    box casts from the inside box as one round trip makes
//
// Each round trip leaves the scene as it found it, so every iteration does the
// same work; the set-up checks that it does. The three measured operations are
// kept out of line, so that instruction counts can be taken per call
// (valgrind --tool=callgrind --toggle-collect='*Scene::RoundTrip*').
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assembly/aggregate.hpp"
#include "assembly/assembler.hpp"
#include "assembly/inverter.hpp"
#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "runtime/fractal.hpp"

using namespace engine;
using Brelum::Assembler;
using Brelum::Inverter;
using Brelum::fractal;

namespace {

constexpr int kWorld = 10000;
constexpr int kLevel = 100;

struct Scene {
    std::unique_ptr<Engine> eng;
    Node* world = nullptr;
    Node* desk = nullptr;
    Inverter* inverter = nullptr;
    BoxCollider* outside = nullptr;
    fractal* fo = nullptr;
    fractal* fi = nullptr;
    int boxes = 0;
    std::vector<Node*> columns;  // the bottom box of each column stacked on the outside box
    std::uint64_t casts = 0;     // box casts of one round trip

    BoxCollider* Box(const char* name, Node* parent, Vector3 centre, Vector3 size) {
        Node* n = Node::Create(name, parent);
        n->transform()->setPosition(centre);
        n->AddComponent<fractal>();
        auto* b = n->AddComponent<BoxCollider>();
        b->setSize(size);
        ++boxes;
        return b;
    }
    // A collapsed pair: the outside box and its inside object, a box of the same size.
    std::pair<BoxCollider*, BoxCollider*> Pair(Node* parent, Vector3 centre, Vector3 size) {
        BoxCollider* out = Box("Outside", parent, centre, size);
        BoxCollider* in = Box("Inside", out->node(), centre, size);
        auto* f = out->node()->GetComponent<fractal>();
        auto* g = in->node()->GetComponent<fractal>();
        f->inside = Ref<fractal>(g);
        f->outside = Ref<fractal>(f);
        g->inside = Ref<fractal>(g);
        g->outside = Ref<fractal>(f);
        return {out, in};
    }

    Scene(int depth, int stacked) {
        Assembler::ResetStatics();
        Inverter::ResetStatics();
        eng = std::make_unique<Engine>();
        world = Node::Create("World");
        world->AddComponent<fractal>();
        desk = Box("Desk", world, {0, 0, 0.5f}, {400, 400, 1})->node();

        Node* a = Node::Create("Aggregator", world);
        auto* aggregator = a->AddComponent<Brelum::Aggregate>();
        aggregator->world = Ref<Node>(world);
        Node* s = Node::Create("Assembler", world);
        auto* assembler = s->AddComponent<Assembler>();
        assembler->World = Ref<Node>(world);
        assembler->aggregator = Ref<Brelum::Aggregate>(aggregator);
        Node* hand = Node::Create("Hand");
        hand->transform()->setPosition({0, 0, -100});
        assembler->hand_list.emplace_back(hand->AddComponent<fractal>());
        assembler->SetStatics();
        Node* n = Node::Create("Inverter", world);
        n->AddComponent<fractal>();
        inverter = n->AddComponent<Inverter>();
        inverter->assembler = Ref<Assembler>(assembler);

        // The pair: 20 by 20, a layer inside it, M boxes stacked on it.
        auto [out, in] = Pair(desk, {0, 0, -0.6f}, {20, 20, 1});
        outside = out;
        fo = out->node()->GetComponent<fractal>();
        fi = in->node()->GetComponent<fractal>();
        Box("Layer", out->node(), {0, 0, -0.6f}, {20, 20, 0.8f});
        const int high = stacked / kLevel;
        for (int i = 0; i < kLevel; ++i) {
            const float x = -8 + 1.6f * (i % 10), y = -8 + 1.6f * (i / 10);
            Node* below = out->node();
            for (int k = 0; k < high; ++k)
            {
                below = Box("Stacked", below, {x, y, -1.7f - 1.1f * k}, {1, 1, 1})->node();
                if (k == 0) columns.push_back(below);
            }
        }
        // The inside world: D levels of 100 boxes resting on the inside box
        // of the level above, the last of each level but the deepest a pair.
        Node* container = in->node();
        float top = -1.1f;
        for (int level = 0; level < depth; ++level) {
            Node* next = nullptr;
            for (int i = 0; i < kLevel; ++i) {
                const Vector3 c{-8 + 1.6f * (i % 10), -8 + 1.6f * (i / 10), top - 0.1f - 0.5f};
                if (i == kLevel - 1 && level + 1 < depth)
                    next = Pair(container, c, {1, 1, 1}).second->node();
                else
                    Box("Content", container, c, {1, 1, 1});
            }
            container = next;
            top -= 1.1f;
        }
        // The rest of the world on shelves beside the desk.
        int shelf = 0;
        while (boxes < kWorld) {
            Node* row = Node::Create("Shelf", world);
            row->AddComponent<fractal>();
            for (int i = 0; i < kLevel && boxes < kWorld; ++i)
                Box("Shelved", row, {300.0f + 1.6f * i, 1.6f * shelf, -0.6f}, {1, 1, 1});
            ++shelf;
        }
        world->GetComponent<fractal>()->SystemicUpdate();
        Check();
    }

    // One round trip must leave every box where it was.
    void Check() {
        std::vector<Bounds> before;
        std::vector<BoxCollider*> all = desk->GetComponentsInChildren<BoxCollider>(true);
        for (BoxCollider* b : all) before.push_back(b->bounds());
        Physics& physics = eng->service<Physics>();
        const std::uint64_t before_casts = physics.castCount();
        inverter->Expand(outside->node());
        if (!fo->IsExpanded()) Fail("the pair did not open");
        inverter->Collapse(outside->node());
        casts = physics.castCount() - before_casts;
        if (fo->IsExpanded() || !Inverter::expandedList.empty() || !Assembler::liftedList.empty())
            Fail("the pair did not close cleanly");
        for (size_t i = 0; i < all.size(); ++i)
            if ((all[i]->bounds().center - before[i].center).magnitude() > 1e-3f ||
                (all[i]->bounds().size - before[i].size).magnitude() > 1e-3f)
                Fail("a box moved");
    }
    static void Fail(const char* why) {
        std::fprintf(stderr, "inversion benchmark set-up: %s\n", why);
        std::abort();
    }

    __attribute__((noinline)) void RoundTrip() {
        inverter->Expand(outside->node());
        inverter->Collapse(outside->node());
    }
    __attribute__((noinline)) void Floor() {
        using Brelum::Dodovav;
        Physics& physics = eng->service<Physics>();
        Node* o = fo->node();
        Node* i = fi->node();
        Node* parent = o->parent();
        BoxCollider* insideBox = i->GetComponent<BoxCollider>();
        const Vector3 up{0, 0, -50}, across{0, 0, 1};
        std::uint64_t made = 0;
        auto cast = [&] {
            const Bounds b = insideBox->bounds();
            benchmark::DoNotOptimize(physics.BoxCastAll(b.center, b.extents() * 0.9f, {0, 0, 1}));
            ++made;
        };
        Dodovav::SetAncester(i, parent, true);
        Dodovav::SetAncester(o, i, true);
        fi->SystemicUpdate();
        for (int k = 0; k < 2; ++k) {
            Dodovav::ApplyWorldTranslation(i, up, true);
            cast();
            Dodovav::ApplyWorldTranslation(i, -up, true);
            cast();
        }
        for (const Vector3 d : {across, -across})
            for (Node* c : columns) Dodovav::ApplyWorldTranslation(c, d, true);
        cast();
        Dodovav::SetAncester(o, parent, true);
        Dodovav::SetAncester(i, o, true);
        fo->SystemicUpdate();
        for (const Vector3 d : {-across, across})
            for (Node* c : columns) Dodovav::ApplyWorldTranslation(c, d, true);
        while (made < casts) cast();
    }
    __attribute__((noinline)) void SystemicPasses() {
        Node* o = fo->node();
        Node* i = fi->node();
        Node* parent = o->parent();
        i->SetParent(parent);
        o->SetParent(i);
        fi->SystemicUpdate();
        o->SetParent(parent);
        i->SetParent(o);
        fo->SystemicUpdate();
    }
};

Scene& Get(int depth, int stacked) {
    static std::pair<int, int> key{-1, -1};
    static std::unique_ptr<Scene> scene;
    if (key != std::make_pair(depth, stacked)) {
        scene.reset();  // one engine at a time
        scene = std::make_unique<Scene>(depth, stacked);
        key = {depth, stacked};
    }
    return *scene;
}

void BM_RoundTrip(benchmark::State& state, int depth, int stacked) {
    Scene& s = Get(depth, stacked);
    for (auto _ : state) s.RoundTrip();
    state.counters["cells"] = static_cast<double>(s.fo->node()->GetComponentsInChildren<fractal>(false).size());
}

void BM_Floor(benchmark::State& state, int depth, int stacked) {
    Scene& s = Get(depth, stacked);
    for (auto _ : state) s.Floor();
    state.counters["casts"] = static_cast<double>(s.casts);
}

void BM_SystemicPasses(benchmark::State& state, int depth, int stacked) {
    Scene& s = Get(depth, stacked);
    for (auto _ : state) s.SystemicPasses();
}

}  // namespace

// Each round trip and its baseline run back to back, on the same scene.
int main(int argc, char** argv) {
    for (int stacked : {100, 1000})
        for (int depth : {2, 4, 6, 8}) {
            const std::string args = "/D:" + std::to_string(depth) + "/M:" + std::to_string(stacked);
            benchmark::RegisterBenchmark(("RoundTrip" + args).c_str(), BM_RoundTrip, depth, stacked)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("SystemicPasses" + args).c_str(), BM_SystemicPasses, depth, stacked)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Floor" + args).c_str(), BM_Floor, depth, stacked)
                ->Unit(benchmark::kMicrosecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
