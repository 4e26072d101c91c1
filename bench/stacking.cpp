// The stacking service's queries and moves on a desk of N boxes standing in
// columns 1 to 10 high, each against the raw box casts it makes, in the same
// program:
//
//   Underneath      GetUnderneathColliders from a box (down, within the world
//                   root), against the one Physics::BoxCastAll it makes
//   TopBoxes        GetTopBoxColliders over a 10-box pyramid (4, 3, 2, 1) on a
//                   plinth, against its eleven casts
//   LiftAndAssemble the round trip of one 10-box column: the smart lift under the
//                   hand and the assembly back onto the desk, against its twenty
//                   casts with the boxes moved between them as the real round trip
//                   moves them (the scene each cast sees is the same)
//
// The queried boxes change from one iteration to the next (256 of them, spread
// over the desk), so neither side reads a cache that a fixed query would keep warm.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "assembly/aggregate.hpp"
#include "assembly/assembler.hpp"
#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

using namespace engine;
using Brelum::Assembler;
using Brelum::Dodovav;

namespace {

constexpr float kSpacing = 1.6f;  // between column centres: the casts never meet a neighbour
constexpr float kDeskTop = 10;
constexpr float kStep = 1.1f;  // a box and the 0.1 gap above it

struct Desk {
    int n = 0;
    std::unique_ptr<Engine> eng;
    Node* world = nullptr;
    Assembler* assembler = nullptr;
    std::vector<BoxCollider*> boxes;                // every box of every column
    std::vector<std::vector<BoxCollider*>> tall;    // the columns 10 high, bottom first
    std::vector<BoxCollider*> samples;              // boxes queried in turn
    BoxCollider* plinth = nullptr;
    std::vector<BoxCollider*> pyramid;

    BoxCollider* box(Vector3 centre, Vector3 size) {
        Node* node = Node::Create("Box", world);
        node->transform()->setPosition(centre);
        auto* b = node->AddComponent<BoxCollider>();
        b->setSize(size);
        return b;
    }

    void build(int count) {
        if (n == count) return;
        boxes.clear();
        tall.clear();
        samples.clear();
        pyramid.clear();
        Assembler::ResetStatics();
        eng.reset();
        eng = std::make_unique<Engine>();
        n = count;
        world = Node::Create("World");
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> height(1, 10);
        std::vector<int> heights;
        for (int total = 0; total < count;) {
            int h = std::min(height(rng), count - total);
            heights.push_back(h);
            total += h;
        }
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(heights.size()))));
        const float extent = side * kSpacing;
        box({extent / 2, extent / 2 + 4, kDeskTop + 0.5f}, {extent + 4, extent + 12, 1});  // the desk
        for (size_t c = 0; c < heights.size(); ++c) {
            float x = (c % side) * kSpacing + kSpacing / 2, y = (c / side) * kSpacing + kSpacing / 2;
            std::vector<BoxCollider*> column;
            for (int k = 0; k < heights[c]; ++k)
                column.push_back(box({x, y, kDeskTop - 0.1f - 0.5f - kStep * k}, {1, 1, 1}));
            boxes.insert(boxes.end(), column.begin(), column.end());
            if (heights[c] == 10) tall.push_back(column);
        }
        // The pyramid stands on a plinth beyond the columns.
        const float px = extent / 2, py = extent + 4;
        plinth = box({px, py, kDeskTop - 0.6f}, {4, 1, 1});
        for (int layer = 0; layer < 4; ++layer)
            for (int i = 0; i < 4 - layer; ++i)
                pyramid.push_back(box({px - 1.5f + 0.5f * layer + i, py, kDeskTop - 0.6f - kStep * (layer + 1)}, {1, 1, 1}));
        std::uniform_int_distribution<size_t> pick(0, boxes.size() - 1);
        for (int i = 0; i < 256; ++i) samples.push_back(boxes[pick(rng)]);

        Node* hand = Node::Create("Hand");
        hand->transform()->setPosition({0, 0, -20});
        Node* agg = Node::Create("Aggregator");
        auto* aggregator = agg->AddComponent<Brelum::Aggregate>();
        aggregator->world = Ref<Node>(world);
        assembler = Node::Create("Assembler")->AddComponent<Assembler>();
        assembler->World = Ref<Node>(world);
        assembler->aggregator = Ref<Brelum::Aggregate>(aggregator);
        assembler->hand_list = {Ref<Brelum::fractal>(hand->AddComponent<Brelum::fractal>())};
        assembler->SetStatics();
        RaycastHit warm;
        eng->service<Physics>().Raycast(Ray({0, 0, -50}, {0, 0, 1}), warm);  // the tree's pending work
    }
};

Desk& desk() {
    static Desk d;
    return d;
}

// The cast a box collider's underneath query makes.
std::vector<RaycastHit> RawCast(Physics& ph, BoxCollider* b, Vector3 direction) {
    Bounds s = Dodovav::SimpleBounds(b);
    return ph.BoxCastAll(s.center, Assembler::CastHalfExtents(s.size), direction, b->transform()->rotation());
}

void BM_Underneath(benchmark::State& st) {
    Desk& d = desk();
    d.build(static_cast<int>(st.range(0)));
    size_t i = 0, found = 0;
    for (auto _ : st) {
        auto list = Assembler::GetUnderneathColliders(d.samples[i++ & 255], Vector3::forward(), nullptr, d.world);
        found += list.size();
        benchmark::DoNotOptimize(list.data());
    }
    st.counters["boxes"] = static_cast<double>(found) / static_cast<double>(st.iterations());
}

void BM_UnderneathRawCast(benchmark::State& st) {
    Desk& d = desk();
    d.build(static_cast<int>(st.range(0)));
    Physics& ph = d.eng->service<Physics>();
    size_t i = 0, found = 0;
    for (auto _ : st) {
        auto hits = RawCast(ph, d.samples[i++ & 255], Vector3::forward());
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    st.counters["hits"] = static_cast<double>(found) / static_cast<double>(st.iterations());
}

void BM_TopBoxes(benchmark::State& st) {
    Desk& d = desk();
    d.build(static_cast<int>(st.range(0)));
    size_t found = 0;
    for (auto _ : st) {
        Assembler::Colliders list;
        Assembler::GetTopBoxColliders(d.plinth, list, nullptr);
        found += list.size();
        benchmark::DoNotOptimize(list.data());
    }
    st.counters["boxes"] = static_cast<double>(found) / static_cast<double>(st.iterations());
}

void BM_TopBoxesRawCasts(benchmark::State& st) {
    Desk& d = desk();
    d.build(static_cast<int>(st.range(0)));
    Physics& ph = d.eng->service<Physics>();
    size_t found = 0;
    for (auto _ : st) {
        found += RawCast(ph, d.plinth, Vector3::back()).size();
        for (BoxCollider* b : d.pyramid) found += RawCast(ph, b, Vector3::back()).size();
        benchmark::DoNotOptimize(found);
    }
}

void BM_LiftAndAssemble(benchmark::State& st) {
    Desk& d = desk();
    d.build(static_cast<int>(st.range(0)));
    size_t c = 0;
    for (auto _ : st) {
        const std::vector<BoxCollider*>& column = d.tall[c++ % d.tall.size()];
        d.assembler->SmartLiftCollider(column.front());
        d.assembler->Trig();
        // The column is aggregated box into box now: stand it up as it was.
        st.PauseTiming();
        for (BoxCollider* b : column) b->node()->SetParent(d.world, true);
        st.ResumeTiming();
    }
}

void BM_LiftAndAssembleRawCasts(benchmark::State& st) {
    Desk& d = desk();
    d.build(static_cast<int>(st.range(0)));
    Physics& ph = d.eng->service<Physics>();
    size_t c = 0, found = 0;
    std::vector<Vector3> places;
    for (auto _ : st) {
        const std::vector<BoxCollider*>& column = d.tall[c++ % d.tall.size()];
        // Up: one cast toward the camera from each box, then the column moves under the hand.
        for (BoxCollider* b : column) found += RawCast(ph, b, Vector3::back()).size();
        places.clear();
        for (BoxCollider* b : column) places.push_back(b->transform()->position());
        const float up = -20 + 0.1f - column.back()->bounds().min().z;
        for (BoxCollider* b : column) b->transform()->setPosition(b->transform()->position() + Vector3(0, 0, up));
        // Down, lowest first: one cast away from the camera, then the box lands.
        for (size_t k = 0; k < column.size(); ++k) {
            found += RawCast(ph, column[k], Vector3::forward()).size();
            column[k]->transform()->setPosition(places[k]);
        }
        benchmark::DoNotOptimize(found);
    }
}

}  // namespace

// Each query next to its raw casts, for one desk size at a time.
int main(int argc, char** argv) {
    for (int n : {1000, 10000, 100000}) {
        auto add = [&](const char* name, void (*fn)(benchmark::State&)) {
            benchmark::RegisterBenchmark(name, fn)->Arg(n)->Unit(benchmark::kMicrosecond);
        };
        add("Underneath", BM_Underneath);
        add("UnderneathRawCast", BM_UnderneathRawCast);
        add("TopBoxes", BM_TopBoxes);
        add("TopBoxesRawCasts", BM_TopBoxesRawCasts);
        add("LiftAndAssemble", BM_LiftAndAssemble);
        add("LiftAndAssembleRawCasts", BM_LiftAndAssembleRawCasts);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
