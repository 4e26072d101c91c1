// A systemic update of a tree of N cells (fanout 8), each with a fractal,
// a renderer, a box collider and a trigger: one visit per cell with a fixed
// number of component look-ups; and, on its own, building that scene with its
// first update. Each has its floor, the same work written by hand. And the
// smart-binding matcher between two cells exposing K transmitters each.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The update of a scene whose states are already set, as every frame after
// the first sees it: the first update (which switches the renderers and
// colliders of the hidden cells off) runs before the timed loop, and so does
// the second, which looks up again what the first one's switches made stale
// (each switch moves the structure version).
void BM_SystemicUpdate(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    const int n = static_cast<int>(state.range(0));
    Brelum::fractal::_systemicLevel = 1;
    auto* f = BuildTree(n)->GetComponent<Brelum::fractal>();
    f->SystemicUpdate();
    f->SystemicUpdate();
    for (auto _ : state) f->SystemicUpdate();
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SystemicUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A ray cast that meets none of the benchmark's colliders (they sit at the
// origin): the scene's first query, which makes its collider tree.
const engine::Ray kFirstQuery({5, 5, -5}, {0, 0, 1});

// Building the scene, its first update and its first query, timed together;
// the engine's teardown is left out.
void BM_SystemicBuildAndFirstUpdate(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto eng = std::make_unique<engine::Engine>();
        Brelum::fractal::_systemicLevel = 1;
        BuildTree(n)->GetComponent<Brelum::fractal>()->SystemicUpdate();
        engine::RaycastHit hit;
        benchmark::DoNotOptimize(eng->service<engine::Physics>().Raycast(kFirstQuery, hit));
        state.PauseTiming();
        eng.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SystemicBuildAndFirstUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same build written by hand, as the floor of the figure above. Per cell a
// node with its name, its transform and the four components, objects of the
// engine's sizes, each given a slot of a life table (kept from one build to the
// next, its free slots handed out again, as the engine's is); the components
// woken and enabled by virtual calls and queued to start; renderers listed,
// colliders waiting for the collider tree and watching their transform; each
// fractal finding the root's. The first update walks the tree parents first,
// reads each cell's components once and switches a third of them off
// (renderers leave their list in O(1), colliders their waiting list). The first
// query computes each waiting collider's world box from its transform's matrix
// (composed down from the root, kept per transform), makes the collider tree in
// one bulk build (Morton codes of the box centres, a radix sort, a top-down
// split where the codes differ) and casts one ray against it. Teardown, not
// timed, frees the cells depth first as the engine does, so the next build
// reuses the memory in the same order.
namespace byhand {
using engine::Aabb;
using engine::Matrix4x4;
using engine::Vector3;

struct Life {
    void* object;
    std::uint32_t generation;
};
struct LifeTable {
    std::vector<Life> slots{{nullptr, 0}};
    std::vector<std::uint32_t> freeSlots;
    std::uint32_t acquire(void* o) {
        if (freeSlots.empty()) {
            slots.push_back({o, 1});
            return static_cast<std::uint32_t>(slots.size() - 1);
        }
        std::uint32_t s = freeSlots.back();
        freeSlots.pop_back();
        slots[s].object = o;
        return s;
    }
    void release(std::uint32_t s) {
        slots[s] = {nullptr, slots[s].generation + 1};
        freeSlots.push_back(s);
    }
};
LifeTable& lifeTable() {
    static LifeTable t;
    return t;
}

struct World;
struct Cell;
enum Kind : std::uint8_t { KTransform, KFractal, KRenderer, KCollider, KTrigger };
struct Part {
    virtual ~Part() { lifeTable().release(slot); }
    virtual void Awake(World&) {}
    virtual void OnEnable(World&) {}
    virtual void OnDisable(World&) {}
    std::uint32_t slot = lifeTable().acquire(this);
    Cell* cell = nullptr;
    Kind kind = KTransform;
    bool enabled = true;
};
template <class Base, size_t Bytes>
struct Sized : Base {
    unsigned char pad[Bytes > sizeof(Base) ? Bytes - sizeof(Base) : 1];
};
struct TransformPart : Part {
    Vector3 position;
    engine::Quaternion rotation = engine::Quaternion::identity();
    Vector3 scale{1, 1, 1};
    Matrix4x4 world;
    bool worldDirty = true;
    int watchers = 0;
};
struct Cell {
    Cell* parent = nullptr;
    std::vector<Cell*> children;
    std::vector<Part*> parts;
    std::string name;
    TransformPart* transform = nullptr;
    std::uint32_t slot = lifeTable().acquire(this);
    virtual ~Cell() { lifeTable().release(slot); }
};
enum class State : std::uint8_t { Null, Instance, Class, Meta };
struct FractalPart : Part {
    int order = 0;
    FractalPart* root = nullptr;
    State state = State::Null;
    bool visible = false, active = true, alive = true;
    // Kept at the first update, as the engine keeps its look-ups.
    FractalPart* parent = nullptr;
    Part *renderer = nullptr, *collider = nullptr, *trigger = nullptr;
    void OnEnable(World& w) override;
};
struct RendererPart : Part {
    int listed = -1;
    void OnEnable(World& w) override;
    void OnDisable(World& w) override;
};
struct ColliderPart : Part {
    Vector3 center, size{1, 1, 1};
    int waiting = -1;
    void OnEnable(World& w) override;
    void OnDisable(World& w) override;
};

// The collider tree: leaves and the nodes above them in one array.
struct TreeNode {
    Aabb box;
    int child1, child2;  // child1 < 0: a leaf, ~child1 its collider
};
struct Keyed {
    std::uint32_t code;
    int leaf;
};

struct World {
    std::vector<std::uint32_t> startQueue;
    std::vector<RendererPart*> renderers;
    std::vector<ColliderPart*> waiting;
    std::vector<ColliderPart*> colliders;
    std::vector<TreeNode> tree;
    int maxLevel = 0;

    void add(Cell* c, Part* p, Kind k) {
        p->cell = c;
        p->kind = k;
        c->parts.push_back(p);
        p->Awake(*this);
        p->OnEnable(*this);
        startQueue.push_back(p->slot);
    }
    Cell* make(Cell* parent) {
        Cell* c = new Sized<Cell, sizeof(engine::Node)>();
        c->name = parent ? "c" : "root";
        c->parent = parent;
        if (parent) parent->children.push_back(c);
        c->transform = new Sized<TransformPart, sizeof(engine::Transform)>();
        c->transform->cell = c;
        c->parts.push_back(c->transform);
        return c;
    }

    const Matrix4x4& worldMatrix(TransformPart* t) {
        if (!t->worldDirty) return t->world;
        Matrix4x4 local = Matrix4x4::TRS(t->position, t->rotation, t->scale);
        Cell* p = t->cell->parent;
        t->world = p ? worldMatrix(p->transform) * local : local;
        t->worldDirty = false;
        return t->world;
    }
    Aabb fatBox(ColliderPart* k) {
        const Matrix4x4& m = worldMatrix(k->cell->transform);
        Vector3 half = k->size * 0.5f, e;
        for (int r = 0; r < 3; ++r)
            e[r] = std::fabs(m.at(r, 0)) * half.x + std::fabs(m.at(r, 1)) * half.y + std::fabs(m.at(r, 2)) * half.z;
        Vector3 c = m.MultiplyPoint3x4(k->center), margin{0.05f, 0.05f, 0.05f};
        return {c - e - margin, c + e + margin};
    }
    static std::uint32_t spread(std::uint32_t v) {
        v = (v * 0x00010001u) & 0xFF0000FFu;
        v = (v * 0x00000101u) & 0x0F00F00Fu;
        v = (v * 0x00000011u) & 0xC30C30C3u;
        return (v * 0x00000005u) & 0x49249249u;
    }
    int build(const std::vector<Keyed>& keyed, int lo, int hi) {
        if (hi - lo == 1) return keyed[static_cast<size_t>(lo)].leaf;
        const std::uint32_t first = keyed[static_cast<size_t>(lo)].code, last = keyed[static_cast<size_t>(hi - 1)].code;
        int mid = lo + (hi - lo) / 2;
        if (first != last) {
            const int prefix = std::countl_zero(first ^ last);
            int a = lo, b = hi - 1;  // the first code past the common prefix lies in (a, b]
            while (b - a > 1) {
                int m = (a + b) / 2;
                (std::countl_zero(first ^ keyed[static_cast<size_t>(m)].code) > prefix ? a : b) = m;
            }
            mid = b;
        }
        const int id = static_cast<int>(tree.size());
        tree.push_back({});
        const int x = build(keyed, lo, mid), y = build(keyed, mid, hi);
        tree[static_cast<size_t>(id)] = {Aabb::Union(tree[static_cast<size_t>(x)].box, tree[static_cast<size_t>(y)].box),
                                         x, y};
        return id;
    }
    // The first query: the waiting colliders enter the tree in one bulk build,
    // then one ray is cast against it.
    bool firstQuery(const engine::Ray& ray) {
        for (ColliderPart* k : waiting)
            if (k) colliders.push_back(k);
        waiting.clear();
        const size_t n = colliders.size();
        tree.reserve(2 * n);
        std::vector<Keyed> keyed(n), scratch(n);
        Vector3 lo{1e30f, 1e30f, 1e30f}, hi = -lo;
        for (size_t i = 0; i < n; ++i) {
            tree.push_back({fatBox(colliders[i]), ~static_cast<int>(i), -1});
            Vector3 c = (tree[i].box.min + tree[i].box.max) * 0.5f;
            lo = Vector3::Min(lo, c);
            hi = Vector3::Max(hi, c);
        }
        for (size_t i = 0; i < n; ++i) {
            Vector3 c = (tree[i].box.min + tree[i].box.max) * 0.5f;
            std::uint32_t code = 0;
            for (int a = 0; a < 3; ++a) {
                float extent = hi[a] - lo[a];
                auto q = static_cast<std::uint32_t>(extent > 0 ? (c[a] - lo[a]) * (1023.0f / extent) : 0.0f);
                code |= spread(std::min(q, 1023u)) << (2 - a);
            }
            keyed[i] = {code, static_cast<int>(i)};
        }
        for (int shift = 0; shift < 30; shift += 10) {
            std::uint32_t count[1025] = {};
            for (const Keyed& k : keyed) ++count[((k.code >> shift) & 1023u) + 1];
            if (n == 0 || count[((keyed[0].code >> shift) & 1023u) + 1] == n) continue;
            for (int d = 0; d < 1024; ++d) count[d + 1] += count[d];
            for (const Keyed& k : keyed) scratch[count[(k.code >> shift) & 1023u]++] = k;
            keyed.swap(scratch);
        }
        if (n == 0) return false;
        const int root = build(keyed, 0, static_cast<int>(n));
        float t0, t1;
        return engine::RaySlab(ray.origin, ray.direction, tree[static_cast<size_t>(root)].box, engine::kInfinity, t0,
                               t1);
    }
};

void FractalPart::OnEnable(World& w) {
    Cell* top = cell;
    while (top->parent) top = top->parent;
    for (Part* p : top->parts)
        if (p->kind == KFractal) root = static_cast<FractalPart*>(p);
    w.maxLevel = std::max(w.maxLevel, order);
}
void RendererPart::OnEnable(World& w) {
    listed = static_cast<int>(w.renderers.size());
    w.renderers.push_back(this);
}
void RendererPart::OnDisable(World& w) {
    w.renderers[static_cast<size_t>(listed)] = nullptr;
    listed = -1;
}
void ColliderPart::OnEnable(World& w) {
    waiting = static_cast<int>(w.waiting.size());
    w.waiting.push_back(this);
    ++cell->transform->watchers;
}
void ColliderPart::OnDisable(World& w) {
    w.waiting[static_cast<size_t>(waiting)] = nullptr;
    waiting = -1;
    --cell->transform->watchers;
}
}  // namespace byhand

namespace byhand {
Cell* Build(World& w, int n) {
    std::vector<Cell*> cells;
    cells.reserve(static_cast<size_t>(n));
    Cell* root = w.make(nullptr);
    w.add(root, new Sized<FractalPart, sizeof(Brelum::fractal)>(), KFractal);
    cells.push_back(root);
    for (int i = 1; i < n; ++i) {
        Cell* c = w.make(cells[static_cast<size_t>((i - 1) / 8)]);
        auto* f = new Sized<FractalPart, sizeof(Brelum::fractal)>();
        f->order = 1 + i % 3;
        w.add(c, f, KFractal);
        w.add(c, new Sized<RendererPart, sizeof(engine::MeshRenderer)>(), KRenderer);
        w.add(c, new Sized<ColliderPart, sizeof(engine::BoxCollider)>(), KCollider);
        w.add(c, new Sized<Part, sizeof(Brelum::Trigger)>(), KTrigger);
        cells.push_back(c);
    }
    return root;
}

void Switch(World& w, Part* p, bool on) {
    if (!p || p->enabled == on) return;
    p->enabled = on;
    on ? p->OnEnable(w) : p->OnDisable(w);
}

// The systemic update by hand, level 1: parents before children; each cell's
// parts are read by kind to find its fractal, whose state follows from its
// order, its visibility and responsiveness from its parent's; renderer,
// collider and trigger are switched where they differ. With `first` the
// fractal looks its parts up (as the engine's first update does).
void Update(World& w, Cell* root, bool first) {
    constexpr int level = 1;
    std::vector<Cell*> stack{root};
    while (!stack.empty()) {
        Cell* c = stack.back();
        stack.pop_back();
        for (Part* p : c->parts) {
            if (p->kind != KFractal || !p->enabled) continue;
            auto* f = static_cast<FractalPart*>(p);
            if (first) {
                for (Part* q : c->parts) {
                    if (q->kind == KRenderer) f->renderer = q;
                    if (q->kind == KCollider) f->collider = q;
                    if (q->kind == KTrigger) f->trigger = q;
                }
                if (c->parent)
                    for (Part* q : c->parent->parts)
                        if (q->kind == KFractal) f->parent = static_cast<FractalPart*>(q);
            }
            const int o = f->order;
            f->state = o < level ? State::Meta : o == level ? State::Instance : o == level + 1 ? State::Class : State::Null;
            const bool shown = f->state == State::Instance || f->state == State::Class;
            f->visible = !c->parent || (shown && f->parent->visible);
            f->active = !c->parent || (f->visible && f->parent->active);
            f->alive = true;
            Switch(w, f->renderer, f->visible);
            Switch(w, f->collider, f->active);
            Switch(w, f->trigger, f->alive);
        }
        for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) stack.push_back(*it);
    }
}

// Frees the cells depth first, as the engine's teardown does (children pushed,
// the last popped first), so the next build reuses the memory in that order.
void Free(Cell* root) {
    std::vector<Cell*> stack{root};
    while (!stack.empty()) {
        Cell* c = stack.back();
        stack.pop_back();
        for (Cell* ch : c->children) stack.push_back(ch);
        for (Part* p : c->parts) delete p;
        delete c;
    }
}
}  // namespace byhand

void BM_SystemicBuildByHand(benchmark::State& state) {
    using namespace byhand;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto w = std::make_unique<World>();
        Cell* root = Build(*w, n);
        Update(*w, root, true);
        benchmark::DoNotOptimize(w->firstQuery(kFirstQuery));
        state.PauseTiming();
        Free(root);
        w.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SystemicBuildByHand)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor of BM_SystemicUpdate: the same scene by hand, its first update
// before the timed loop, then the per-frame update by hand.
void BM_SystemicUpdateByHand(benchmark::State& state) {
    using namespace byhand;
    const int n = static_cast<int>(state.range(0));
    World w;
    Cell* root = Build(w, n);
    Update(w, root, true);
    for (auto _ : state) Update(w, root, false);
    Free(root);
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SystemicUpdateByHand)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
