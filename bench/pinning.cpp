// The pinning engine over a container of N boxes in rows of ten: each row is a
// chain of touching unit boxes across the container, every other box
// resizable, and the rows stacked so that each box also touches the ones above
// and below. The container carries "Filter Pinive", so its flush children are
// pinned and the rows are chains.
//
//   BM_PinBuild    building the Piner (side lists, chain members, sizers);
//                  reported per child box
//   BM_PinStep     one ResizeAndPin step that widens the container by half
//                  about its left side (alternating with one back to its set-up
//                  size): every resizable box takes its share and every pinned
//                  box is moved; reported per pinned pair
//   BM_HandStep    the baseline: the same boxes resized and moved to the same
//                  places by a loop written for this one layout, with the same
//                  setters and events; reported per box
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/dodovav.hpp"
#include "geometry/piner.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"

namespace {

using engine::BoxCollider;
using engine::Node;
using engine::Vector3;
using Ref = Brelum::ColliderPosition::Ref;

constexpr int kRow = 10;

struct Container {
    BoxCollider* box;
    std::vector<BoxCollider*> children;
};

Container Make(int n) {
    const int rows = (n + kRow - 1) / kRow;
    Container c;
    Node* cell = Node::Create("container");
    c.box = cell->AddComponent<BoxCollider>();
    c.box->setSize({static_cast<float>(kRow), static_cast<float>(rows), 1});
    c.box->setCenter({kRow / 2.0f, rows / 2.0f, 0});
    Brelum::Varevor::Ability_::AddAbility(cell, "Filter Pinive");
    for (int i = 0; i < n; ++i) {
        Node* child = Node::Create("box", cell);
        child->transform()->setLocalPosition({(i % kRow) + 0.5f, (i / kRow) + 0.5f, 0});
        auto* b = child->AddComponent<BoxCollider>();
        b->setSize({1, 1, 1});
        if (i % 2 == 1) Brelum::Varevor::Ability_::AddAbility(child, "Filter Sizeable");
        c.children.push_back(b);
    }
    return c;
}

size_t Pairs(const Brelum::Piner& p) {
    return p.LeftPinables.size() + p.RightPinables.size() + p.BottomPinables.size() + p.TopPinables.size();
}

void BM_PinBuild(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    Container c = Make(n);
    size_t pairs = 0;
    for (auto _ : state) {
        Brelum::Piner piner(c.box->node(), Ref::Left, true, false, false, true);
        pairs = Pairs(piner);
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["per_child"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_PinStep(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    Container c = Make(n);
    Brelum::Piner piner(c.box->node(), Ref::Left, true, false, false, true);
    const size_t pairs = Pairs(piner);
    // The layout the step must give: each row 15 wide, its resizable boxes 2 wide.
    piner.ResizeAndPin({1.5f, 1, 1}, Ref::Left);
    BoxCollider* last = c.children[static_cast<size_t>(kRow - 1)];
    if (std::fabs(last->bounds().max().x - 15) > 1e-3f || c.children[1]->bounds().size.x < 1.999f) {
        state.SkipWithError("the step did not pin the rows");
        return;
    }
    bool wide = true;
    for (auto _ : state) {
        wide = !wide;
        piner.ResizeAndPin({wide ? 1.5f : 1.0f, 1, 1}, Ref::Left);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["per_pair"] =
        benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Resizes and moves the same boxes by hand: per row, the resizable boxes take
// (new width - fixed width) / resizable width times their size, and each box
// is moved along x to where its left edge meets the previous box's right edge.
void BM_HandStep(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    Container c = Make(n);
    std::vector<char> variable(c.children.size());
    for (size_t i = 0; i < c.children.size(); ++i) variable[i] = Brelum::Piner::IsVariable(c.children[i]->node());
    bool wide = true;
    for (auto _ : state) {
        wide = !wide;
        float k = wide ? 1.5f : 1.0f;
        Brelum::Dodovav::SetSize(c.box, {kRow * k, c.box->size().y, 1}, true);
        c.box->setCenter({kRow * k / 2, c.box->center().y, 0});
        // Fixed boxes keep 1; the resizable ones share the rest.
        const float share = (kRow * k - kRow / 2.0f) / (kRow / 2.0f);
        for (size_t row = 0; row * kRow < c.children.size(); ++row) {
            float x = c.box->bounds().min().x;
            for (size_t i = row * kRow; i < std::min(c.children.size(), (row + 1) * kRow); ++i) {
                BoxCollider* b = c.children[i];
                if (variable[i]) Brelum::Dodovav::SetSize(b, {share, 1, 1}, true);
                engine::Bounds bb = b->bounds();
                Brelum::Dodovav::ApplyWorldTranslation(b->node(), {x - bb.min().x, 0, 0}, true);
                x += bb.size.x;
            }
        }
    }
    state.counters["per_box"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_PinBuild)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinStep)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandStep)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
