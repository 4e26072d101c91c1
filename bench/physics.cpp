// Ray casts and box casts among N boxes: through the bounding-volume tree,
// and by a linear scan over the same boxes in the same program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/engine.hpp"
#include "platform/physics.hpp"

using namespace engine;

namespace {

// Builds one reproducible scene of randomly placed and rotated boxes and times nearest-hit queries
// against it, through the physics service or by testing every box in turn. Each benchmark first
// calls build, outside its timed loop, and then cycles through the same 256 precomputed rays or
// sweep starts. The live colliders and the copied shapes describe the same boxes until the moving
// benchmark repositions colliders, which leaves the copies at their old poses.
struct World {
    int n = 0;
    std::unique_ptr<Engine> eng;
    std::vector<BoxCollider*> boxes;
    std::vector<OrientedBox> shapes;  // the scan's own copy: it pays no transform cost
    std::vector<Ray> rays;
    std::vector<Vector3> starts;
    float side = 0;

    void build(int count) {
        // The library may call a benchmark several times while it settles the iteration count; a
        // matching count reuses the scene, moved boxes included.
        if (n == count) return;
        boxes.clear();
        shapes.clear();
        rays.clear();
        starts.clear();
        // Assignment alone would construct the new engine while the old one still existed.
        eng.reset();
        eng = std::make_unique<Engine>();
        n = count;
        // Constant density: about one box per 27 cubic units.
        side = 3.0f * std::cbrt(static_cast<float>(count));
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> pos(-side / 2, side / 2), size(0.3f, 1.5f), angle(0, 360);
        Physics& ph = eng->service<Physics>();
        for (int i = 0; i < count; ++i) {
            Node* node = Node::Create("B");
            node->transform()->setPosition({pos(rng), pos(rng), pos(rng)});
            node->transform()->setEulerAngles({angle(rng), angle(rng), angle(rng)});
            auto* b = node->AddComponent<BoxCollider>();
            b->setSize({size(rng), size(rng), size(rng)});
            boxes.push_back(b);
            // Copied only after position, rotation and size are set, so that the scan tests the
            // final pose; index k names the same box in both vectors.
            shapes.push_back(b->worldBox());
        }
        RaycastHit warm;
        ph.Raycast(Ray({0, 0, -side}, {0, 0, 1}), warm);  // builds the tree's pending work
        for (int i = 0; i < 256; ++i) {
            // Starts lie half a side in front of the nearest possible box centre. With 1000 boxes
            // side is 30: rays start at z = -30, centres span -15 to 15, and a ray drifts at most
            // 3 units in x or y per 30 in z.
            Vector3 o{pos(rng), pos(rng), -side};
            Vector3 d = Vector3(pos(rng) * 0.2f, pos(rng) * 0.2f, side).normalized();
            rays.emplace_back(o, d);
            starts.push_back(o);
        }
    }
};

World& world() {
    static World w;
    return w;
}

void BM_RaycastTree(benchmark::State& st) {
    World& w = world();
    w.build(static_cast<int>(st.range(0)));
    Physics& ph = w.eng->service<Physics>();
    size_t i = 0;
    int hits = 0;
    for (auto _ : st) {
        RaycastHit h;
        // The mask wraps the index at 256, so it must stay one less than the number of rays, a
        // power of two.
        hits += ph.Raycast(w.rays[i++ & 255], h);
        benchmark::DoNotOptimize(h);
    }
    st.counters["hit%"] = 100.0 * hits / static_cast<double>(st.iterations());
}

void BM_RaycastScan(benchmark::State& st) {
    World& w = world();
    w.build(static_cast<int>(st.range(0)));
    size_t i = 0;
    for (auto _ : st) {
        const Ray& r = w.rays[i++ & 255];
        float best = kInfinity;
        int bestIndex = -1;
        for (size_t k = 0; k < w.shapes.size(); ++k) {
            float t;
            Vector3 n;
            bool inside;
            // t is read only after a hit is reported. The strict comparison keeps the first of two
            // equally near boxes, and best shrinks as the limit for later tests.
            if (Physics::RayBox(r, w.shapes[k], best, t, n, inside) && t < best) {
                best = t;
                bestIndex = static_cast<int>(k);
            }
        }
        benchmark::DoNotOptimize(bestIndex);
    }
}

void BM_BoxCastTree(benchmark::State& st) {
    World& w = world();
    w.build(static_cast<int>(st.range(0)));
    Physics& ph = w.eng->service<Physics>();
    Quaternion q = Quaternion::Euler(0, 0, 30);
    size_t i = 0;
    for (auto _ : st) {
        size_t k = i++ & 255;
        RaycastHit h;
        ph.BoxCast(w.starts[k], {0.5f, 0.5f, 0.5f}, w.rays[k].direction, h, q);
        benchmark::DoNotOptimize(h);
    }
}

void BM_BoxCastScan(benchmark::State& st) {
    World& w = world();
    w.build(static_cast<int>(st.range(0)));
    // Same half extents and rotation as the tree version; only the centre changes per cast, so the
    // orientation is set up once.
    OrientedBox caster = OrientedBox::From({}, {0.5f, 0.5f, 0.5f}, Quaternion::Euler(0, 0, 30));
    size_t i = 0;
    for (auto _ : st) {
        size_t k = i++ & 255;
        caster.center = w.starts[k];
        float best = kInfinity;
        int bestIndex = -1;
        for (size_t j = 0; j < w.shapes.size(); ++j) {
            float t;
            Vector3 n;
            bool overlap;
            if (Physics::SweepBox(caster, w.rays[k].direction, w.shapes[j], best, t, n, overlap) && t < best) {
                best = t;
                bestIndex = static_cast<int>(j);
            }
        }
        benchmark::DoNotOptimize(bestIndex);
    }
}

void BM_MoveOneAndRaycast(benchmark::State& st) {
    // Keeping the tree current: one collider moves before every cast.
    World& w = world();
    w.build(static_cast<int>(st.range(0)));
    Physics& ph = w.eng->service<Physics>();
    std::mt19937 rng(1);
    // Read after build, since side depends on the count.
    std::uniform_real_distribution<float> pos(-w.side / 2, w.side / 2);
    size_t i = 0;
    for (auto _ : st) {
        // The random draws and the transform write are timed along with the cast. Rotation and
        // size stay as built.
        w.boxes[rng() % w.boxes.size()]->transform()->setPosition({pos(rng), pos(rng), pos(rng)});
        RaycastHit h;
        ph.Raycast(w.rays[i++ & 255], h);
        benchmark::DoNotOptimize(h);
    }
}

}  // namespace

BENCHMARK(BM_RaycastTree)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_RaycastScan)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_BoxCastTree)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_BoxCastScan)->Arg(1000)->Arg(10000)->Arg(100000);
// Registered last, so in the default order no scan follows on the boxes it has moved.
BENCHMARK(BM_MoveOneAndRaycast)->Arg(1000)->Arg(10000)->Arg(100000);

BENCHMARK_MAIN();
