// A drag with magnets on a board of M cards in a world of 100,000 boxes:
//
//   Follow   DragableNG::Follow of one card, magnets on, both guides set: the
//            cast for the box underneath, the on-camera test of the board's M
//            children and the six anchor passes against each, the guides
//   Cast     the raw Physics::BoxCastAll that the underneath query makes, from
//            the same card moved to the same places first (as Follow moves it)
//
// The goal: Follow costs at most 1.5 casts plus 250 ns per candidate card.
// The dragged card visits 16 places in turn, each 0.05 from the last, so the
// card, the tree and the anchors change from one iteration to the next.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "assembly/assembler.hpp"
#include "assembly/dragable_ng.hpp"
#include "assembly/switch_camera.hpp"
#include "geometry/alignment.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"

using namespace engine;
using Brelum::Assembler;
using Brelum::DragableNG;

namespace {

constexpr int kWorld = 100000;
constexpr int kPlaces = 16;

struct Board {
    int m = -1;
    std::unique_ptr<Engine> eng;
    BoxCollider* board = nullptr;
    BoxCollider* card = nullptr;
    Node* source = nullptr;
    DragableNG* drag = nullptr;
    std::vector<Vector3> places;  // of the source, in turn

    void build(int cards) {
        if (m == cards) return;
        Brelum::SwitchCamera::ResetStatics();
        DragableNG::ResetStatics();
        eng.reset();
        eng = std::make_unique<Engine>();
        m = cards;
        eng->service<Input>().SetScreen(1000, 1000, 96);
        // The world: a plain of boxes beside the board.
        Node* world = Node::Create("World");
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(kWorld))));
        for (int i = 0; i < kWorld; ++i) {
            Node* n = Node::Create("Box", world);
            n->transform()->setPosition({1000.0f + 3.0f * static_cast<float>(i % side),
                                         3.0f * static_cast<float>(i / side), 1});
            n->AddComponent<BoxCollider>()->setSize({2, 2, 0.2f});
        }
        // The board: cards 2 by 1 in rows, 3 apart, with the dragged one in the middle.
        const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cards))));
        const float width = 3.0f * static_cast<float>(perRow) + 4, height = 2.0f * static_cast<float>(perRow) + 4;
        Node* b = Node::Create("Board", world);
        b->transform()->setPosition({0, 0, 1});
        board = b->AddComponent<BoxCollider>();
        board->setSize({width, height, 0.2f});
        for (int i = 0; i < cards; ++i) {
            Node* c = Node::Create("Card", b);
            c->transform()->setPosition({-width / 2 + 3.5f + 3.0f * static_cast<float>(i % perRow),
                                         -height / 2 + 2.5f + 2.0f * static_cast<float>(i / perRow), 0.5f});
            auto* box = c->AddComponent<BoxCollider>();
            box->setSize({2, 1, 0.2f});
            if (i == cards / 2) card = box;
        }
        // A camera that shows the whole board: every card is a candidate.
        Node* cam = Node::Create("Camera");
        cam->transform()->setPosition({0, 0, -10});
        auto* camera = cam->AddComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = std::max(width, height);
        Brelum::SwitchCamera::main = camera;

        source = Node::Create("Source");
        source->transform()->setPosition(card->transform()->position());
        drag = Node::Create("Drag")->AddComponent<DragableNG>();
        drag->Target = card->node();
        drag->Source = source;
        auto* xGuide = Node::Create("xGuide")->AddComponent<Brelum::Alignment>();
        auto* yGuide = Node::Create("yGuide")->AddComponent<Brelum::Alignment>();
        yGuide->vertical = false;
        drag->xAlignment = xGuide->node();
        drag->yAlignment = yGuide->node();
        drag->magnet = 1;  // small: the card keeps moving instead of resting on a snap
        drag->Init();
        places.clear();
        const Vector3 start = source->transform()->position();
        for (int i = 0; i < kPlaces; ++i) {
            const float t = static_cast<float>(i < kPlaces / 2 ? i : kPlaces - i);
            places.push_back(start + Vector3(0.05f * t, 0.03f * t, 0));
        }
    }
};

Board& board() {
    static Board b;
    return b;
}

void BM_Follow(benchmark::State& state) {
    Board& b = board();
    b.build(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        b.source->transform()->setPosition(b.places[i++ % b.places.size()]);
        b.drag->Follow();
        benchmark::DoNotOptimize(b.card->transform()->position());
    }
    state.counters["candidates"] = static_cast<double>(b.m);
}

void BM_Cast(benchmark::State& state) {
    Board& b = board();
    b.build(static_cast<int>(state.range(0)));
    Physics& physics = b.eng->service<Physics>();
    Transform* t = b.card->transform();
    const Vector3 start = t->position();
    size_t i = 0;
    for (auto _ : state) {
        const Vector3 offset = b.places[i++ % b.places.size()] - b.places[0];
        t->setPosition(start + offset);
        const Bounds bounds = Brelum::Dodovav::SimpleBounds(b.card);
        auto hits = physics.BoxCastAll(bounds.center, Assembler::CastHalfExtents(bounds.size), Vector3(0, 0, 1),
                                       t->rotation());
        benchmark::DoNotOptimize(hits.data());
    }
    t->setPosition(start);
}

}  // namespace

// Each board size runs its cast and then its drag, so the two share one scene.
BENCHMARK(BM_Cast)->Arg(10)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Follow)->Arg(10)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Cast)->Arg(100)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Follow)->Arg(100)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Cast)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Follow)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Cast)->Arg(10000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Follow)->Arg(10000)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
