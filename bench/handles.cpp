// The scale handle among N candidate boxes: a desk of N unit boxes on a grid
// of pitch 1.5 around the origin (a hole of 3 by 3 places left for the scaled
// box), all children of one container, under an orthographic main camera that
// shows about 60 of them. The scaled box (1.5 by 1.5, its lower left corner
// fixed) is dragged by its upper right corner with its proportions kept and a
// magnet of a tenth of an inch (0.16 units), the pointer stepping along the
// diagonal through places that snap to a neighbour's side and places that do
// not; both guides are drawn or hidden at every step.
//
//   BM_Follow       one Scale::Follow at the next place of the path; reports
//                   the box casts it makes
//   BM_FollowCasts  the baseline: the same box casts, made directly (the cast
//                   under the box that finds its container, and the two strips
//                   around the dragged point, once more around the snapped
//                   point after a snap), at the same places
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "assembly/assembler.hpp"
#include "assembly/switch_camera.hpp"
#include "geometry/alignment.hpp"
#include "geometry/scale.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"

namespace {

using engine::BoxCollider;
using engine::Node;
using engine::Vector3;
using Ref = Brelum::ColliderPosition::Ref;

// Pointer places along the diagonal (world x = y): 2.45 and 3.45 lie within
// reach of the sides at 2.5 and 3.5.
const float kPath[] = {1.2f, 1.9f, 2.45f, 2.2f, 3.45f, 3.0f, 1.6f, 2.8f};
constexpr int kPlaces = sizeof(kPath) / sizeof(kPath[0]);

struct Desk {
    BoxCollider* container = nullptr;
    BoxCollider* target = nullptr;
    Brelum::Scale* scale = nullptr;
    engine::Input* input = nullptr;
};

Desk Make(engine::Engine& eng, int n) {
    Desk d;
    d.input = &eng.service<engine::Input>();
    d.input->SetScreen(800, 600, 96);
    Node* root = Node::Create("root");
    root->transform()->setPosition({0, 0, -10});
    auto* cam = root->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    root->AddComponent<Brelum::SwitchCamera>();
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n + 9))));
    const float span = side * 1.5f;
    Node* desk = Node::Create("Desk");
    d.container = desk->AddComponent<BoxCollider>();
    d.container->setSize({span + 2, span + 2, 1});
    d.container->setCenter({0, 0, 0.5f});
    int made = 0;
    for (int j = 0; j < side && made < n; ++j)
        for (int i = 0; i < side && made < n; ++i) {
            int gi = i - side / 2, gj = j - side / 2;
            if (std::abs(gi) <= 1 && std::abs(gj) <= 1) continue;
            Node* c = Node::Create("box", desk);
            c->transform()->setPosition({gi * 1.5f, gj * 1.5f, 0});
            c->AddComponent<BoxCollider>()->setSize({1, 1, 1});
            ++made;
        }
    Node* t = Node::Create("Target", desk);
    t->transform()->setPosition({-0.75f, -0.75f, 0});
    d.target = t->AddComponent<BoxCollider>();
    d.target->setSize({1.5f, 1.5f, 1});
    d.scale = Node::Create("Handle")->AddComponent<Brelum::Scale>();
    d.scale->Target = t;
    d.scale->colliderReference = Ref::BottomLeft;
    d.scale->magnet = 10;
    for (bool vertical : {true, false}) {
        Node* g = Node::Create("Guide");
        g->AddComponent<engine::MeshFilter>();
        g->AddComponent<engine::MeshRenderer>();
        auto* a = g->AddComponent<Brelum::Alignment>();
        a->vertical = vertical;
        (vertical ? d.scale->_xAlignment : d.scale->_yAlignment) = a;
    }
    eng.Step();
    d.input->SetMousePosition({400, 300});  // the dragged corner, (0, 0)
    d.input->BeginFrame();
    d.scale->Init();
    return d;
}

void PointAt(Desk& d, float w) {
    d.input->SetMousePosition({400 + 60 * w, 300 + 60 * w});
    d.input->BeginFrame();
}

void BM_Follow(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    Desk d = Make(eng, static_cast<int>(state.range(0)));
    engine::Physics& physics = eng.service<engine::Physics>();
    PointAt(d, 2.45f);
    d.scale->Follow();
    if (std::fabs(d.target->bounds().max().x - 2.5f) > 1e-3f) {
        state.SkipWithError("the corner did not snap to the neighbour");
        return;
    }
    int place = 0;
    const std::uint64_t casts0 = physics.castCount();
    for (auto _ : state) {
        PointAt(d, kPath[place]);
        place = (place + 1) % kPlaces;
        d.scale->Follow();
    }
    state.counters["casts"] = static_cast<double>(physics.castCount() - casts0) / static_cast<double>(state.iterations());
}

// The casts of one Follow at each place, worked out from where the dragged
// corner is before and after the step.
struct Cast {
    Vector3 center, half;
    engine::Quaternion turn;
    float distance;
    Vector3 direction;
};

void BM_FollowCasts(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    Desk d = Make(eng, static_cast<int>(state.range(0)));
    engine::Physics& physics = eng.service<engine::Physics>();
    engine::Camera* cam = Brelum::SwitchCamera::main.get();
    const Vector3 lo = cam->ViewportToWorldPoint({0, 0, 0}), hi = cam->ViewportToWorldPoint({1, 1, 0});
    const float reach = Brelum::Dodovav::IRLToWorldVector({10, 0, 0}).x;
    const engine::Quaternion none = engine::Quaternion::identity();
    auto strips = [&](Vector3 p, std::vector<Cast>& out) {
        out.push_back({{p.x, (lo.y + hi.y) / 2, 0}, {reach, (hi.y - lo.y) / 2, 1e7f}, none, 0, {0, 0, 1}});
        out.push_back({{(lo.x + hi.x) / 2, p.y, 0}, {(hi.x - lo.x) / 2, reach, 1e7f}, none, 0, {0, 0, 1}});
    };
    std::vector<std::vector<Cast>> casts(kPlaces);
    std::uint64_t expected = 0, made = 0;
    for (int i = 0; i < kPlaces; ++i) {
        PointAt(d, kPath[i]);
        // The cast under the box, as it lies before the step, that finds its container.
        const engine::Bounds box = Brelum::Dodovav::SimpleBounds(d.target);
        casts[i].push_back({box.center, Brelum::Assembler::CastHalfExtents(box.size), d.target->transform()->rotation(),
                            engine::kInfinity, {0, 0, 1}});
        std::uint64_t before = physics.castCount();
        d.scale->Follow();
        made += physics.castCount() - before;
        // With the ratio kept the dragged point stays on the diagonal.
        Vector3 start(kPath[i], kPath[i], 0), end = d.target->bounds().max();
        strips(start, casts[i]);
        if (std::fabs(end.x - start.x) > 1e-4f || std::fabs(end.y - start.y) > 1e-4f) strips(end, casts[i]);
        expected += casts[i].size();
    }
    if (made != expected) {
        static std::string why;
        why = "the baseline does not make the casts Follow makes: " + std::to_string(made) + " against " +
              std::to_string(expected);
        state.SkipWithError(why.c_str());
        return;
    }
    int place = 0;
    size_t hits = 0;
    for (auto _ : state) {
        for (const Cast& c : casts[place])
            hits += physics.BoxCastAll(c.center, c.half, c.direction, c.turn, c.distance).size();
        place = (place + 1) % kPlaces;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["casts"] = static_cast<double>(expected) / kPlaces;
}

}  // namespace

BENCHMARK(BM_Follow)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FollowCasts)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
