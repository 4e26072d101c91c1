// Camera benchmarks, each against the same work written by hand in the same
// program:
//
//   ScreenSwitch        one screen switch between two screens of 8 cameras
//                       each (the screen's own camera and 7 nested views, each
//                       shown through a viewport box and fitted by its
//                       aligner): the 16 registered cameras cleared, the 8 of
//                       the new screen switched on in hierarchy order and
//                       fitted, the active list rebuilt; the two screens take
//                       turns, so every switch turns the other screen off
//   ScreenSwitchByHand  the same switch written directly against the
//                       platform: the same cameras turned off and on with
//                       their depths and tags, the same fits computed from the
//                       same boxes, the same sorted list
//
// and one zoom step on a world of N boxes, against a walk of the same world
// that fires one typed event on every cell and against the same step by hand:
//
//   ZoomStep   `Zoom::Trig` on the world root: the scale and the world move,
//              each announced to every cell of the world ("scale",
//              "position"), the camera's aligner refitted (its `World` is the
//              zoomed world, so its clip planes measure every box), and "zoom"
//              on the root. Steps alternate in and out, and the pointer moves
//              between steps, so the world neither grows away nor repeats a
//              step it already made.
//   EventWalk  the baseline: a walk of the world written by hand (an explicit
//              stack over the active cells, in hierarchy order) that fires one
//              typed event on each cell's trigger: what one announced change
//              costs at the least.
//   ZoomByHand the floor: the same step written by hand against the platform:
//              the scale and the move set on the root's transform, each
//              followed by the hand walk below, the clip planes from the
//              boxes' world boxes met on a hand walk, "zoom" on the root.
//
// The world is a root with N box cells in rows of 100, each box with a trigger
// as scene cells have, one in ten with a listener of the zoom's events.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assembly/align_camera.hpp"
#include "assembly/camera_blocks.hpp"
#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "geometry/dodovav.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/events.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

using namespace engine;
using Brelum::AlignCamera;
using Brelum::Dodovav;
using Brelum::SwitchCamera;

namespace {


constexpr int kCamerasPerScreen = 8;

struct ScreenCells {
    Node* cell = nullptr;
    SwitchCamera* sw = nullptr;
    std::vector<Camera*> cams;          // hierarchy order: the screen's own first
    std::vector<AlignCamera*> aligners;  // one per camera
};

struct Scene {
    std::unique_ptr<Engine> eng;
    ScreenCells screens[2];

    void build() {
        SwitchCamera::ResetStatics();
        eng = std::make_unique<Engine>();
        eng->service<Input>().SetScreen(1920, 1080);
        for (int s = 0; s < 2; ++s) {
            const float x0 = 100.0f * static_cast<float>(s);
            Node* world = Node::Create("World" + std::to_string(s));
            Node* board = Node::Create("Board", world);
            board->transform()->setPosition({x0, 0, 0});
            board->AddComponent<BoxCollider>()->setSize({16, 9, 0.2f});
            ScreenCells& sc = screens[s];
            sc.cell = add(sc, "Screen" + std::to_string(s), nullptr, {x0, 0, -10}, board, nullptr);
            for (int k = 1; k < kCamerasPerScreen; ++k) {
                // A viewport box in the screen's world and the view shown through it.
                Node* frame = Node::Create("Frame", sc.cell);
                frame->transform()->setPosition({x0 - 7 + 2.0f * static_cast<float>(k - 1), 3, 0});
                auto* box = frame->AddComponent<BoxCollider>();
                box->setSize({1.5f, 1, 0.2f});
                Node* shown = Node::Create("Detail", world);
                shown->transform()->setPosition({x0 + 50, 10.0f * static_cast<float>(k), 0});
                shown->AddComponent<BoxCollider>()->setSize({3, 2, 0.2f});
                add(sc, "View" + std::to_string(k), sc.cell, {x0, 0, -10}, shown, box);
            }
        }
        eng->Step();  // aligners start and fit once
    }

    Node* add(ScreenCells& sc, const std::string& name, Node* parent, Vector3 at, Node* target, Collider* viewPort) {
        Node* n = Node::Create(name, parent);
        n->transform()->setPosition(at);
        auto* cam = n->AddComponent<Camera>();
        cam->orthographic = true;
        n->AddComponent<Brelum::fractal>()->visible = true;
        auto* align = n->AddComponent<AlignCamera>();
        align->Target = target;
        align->release = true;
        align->viewPort = viewPort;
        auto* trigger = n->AddComponent<Brelum::Trigger>();
        auto* sw = n->AddComponent<SwitchCamera>();
        trigger->func.emplace_back(sw);
        if (!parent) sc.sw = sw;
        sc.cams.push_back(cam);
        sc.aligners.push_back(align);
        return n;
    }
};

Scene& scene() {
    static Scene s;
    if (!s.eng) s.build();
    return s;
}

// The screen stack grows by one entry a switch; keep it short outside the measure.
void TrimStack(std::vector<Ref<Brelum::Trigger>>& stack) {
    if (stack.size() > 1024) stack.clear();
}

void BM_ScreenSwitch(benchmark::State& st) {
    Scene& s = scene();
    int turn = 0;
    for (auto _ : st) {
        s.screens[turn ^= 1].sw->Trig();
        TrimStack(SwitchCamera::screens);
        benchmark::DoNotOptimize(SwitchCamera::activeCameras->data());
    }
}

// ---------------- by hand ----------------

struct Hand {
    std::vector<Camera*> registered;  // every camera, enabling order
    std::vector<Camera*> active;
    std::vector<Ref<Brelum::Trigger>> stack;
    int depth = 0;
    Camera* main = nullptr;
};

// A screen's "BackAndroid" child follows its camera.
void Follow(Camera* c, bool on) {
    for (Node* child : c->node()->children())
        if (child->name() == "BackAndroid") child->SetActive(on);
}

void Off(Camera* c) {
    if (c->depth >= 0) c->depth = 0;
    c->node()->setTag("Untagged");
    c->setEnabled(false);
    Follow(c, false);
}

Rect FitInto(float ar, float frameAr) {
    const float r = frameAr / ar;
    const float w = r > 1 ? 1 / r : 1, h = r > 1 ? 1 : r;
    return {(1 - w) * 0.5f, (1 - h) * 0.5f, w, h};
}

void Fit(Camera* cam, const AlignCamera* a, Camera* parentCam, const AlignCamera* parent) {
    const Bounds B = Dodovav::SimpleBounds(a->Target->GetComponent<BoxCollider>());
    cam->orthographicSize = B.extents().y;
    const float ar = B.size.x / B.size.y;
    if (!a->viewPort.get()) {
        cam->setRect(FitInto(ar, static_cast<float>(Screen::width()) / static_cast<float>(Screen::height())));
    } else {
        const Bounds V = a->viewPort->bounds();
        const Bounds P = parent->Target->GetComponent<BoxCollider>()->bounds();
        const Rect R = FitInto(ar, V.size.x / V.size.y);
        const Rect Q = parentCam->rect();
        const float sx = V.size.x / P.size.x, sy = V.size.y / P.size.y;
        const float ox = (V.min().x - P.min().x) / P.size.x, oy = (V.min().y - P.min().y) / P.size.y;
        cam->setRect({(ox + R.x * sx) * Q.width + Q.x, (oy + R.y * sy) * Q.height + Q.y, R.width * sx * Q.width,
                      R.height * sy * Q.height});
        Node* own = cam->node();
        Dodovav::SetPosition(own, a->Target->transform()->position(), true);
        Dodovav::ApplyWorldTranslation(own, Vector3::zero(), true);
    }
    // The planes, from the camera cell's boxes and the target's.
    const float z = cam->transform()->position().z;
    const Bounds own = Dodovav::RelativeComposedBounds(cam->node());
    const Bounds W = Dodovav::RelativeComposedBounds(a->Target.get());
    const float w = a->Target->transform()->position().z - z;
    float farPlane = std::max({W.max().z - z, W.min().z - z, w}), nearPlane = std::min({W.max().z - z, W.min().z - z, w});
    if (!(own.center == Vector3::zero())) {
        farPlane = std::max({farPlane, own.max().z - z, own.min().z - z});
        nearPlane = std::min({nearPlane, own.max().z - z, own.min().z - z});
    } else {
        farPlane = std::max(farPlane, 0.0f);
        nearPlane = std::min(nearPlane, 0.0f);
    }
    cam->farClipPlane = farPlane;
    cam->nearClipPlane = nearPlane - 0.1f;
}

void BM_ScreenSwitchByHand(benchmark::State& st) {
    Scene& s = scene();
    Hand h;
    for (const ScreenCells& sc : s.screens) h.registered.insert(h.registered.end(), sc.cams.begin(), sc.cams.end());
    int turn = 0;
    for (auto _ : st) {
        const ScreenCells& sc = s.screens[turn ^= 1];
        h.stack.emplace_back(sc.cell->GetComponent<Brelum::Trigger>());
        h.depth = 0;
        for (Camera* c : h.registered) Off(c);
        for (size_t k = 0; k < sc.cams.size(); ++k) {
            Camera* c = sc.cams[k];
            if (c->depth >= 0) c->depth = static_cast<float>(++h.depth);
            const bool nested = sc.aligners[k]->viewPort.get() != nullptr;
            c->node()->setTag(nested ? "Untagged" : "MainCamera");
            if (!nested) h.main = c;
            c->setEnabled(true);
            Follow(c, true);
            Fit(c, sc.aligners[k], sc.cams[0], sc.aligners[0]);
        }
        h.active.clear();
        for (Camera* c : h.registered)
            if (c->enabled()) h.active.push_back(c);
        std::stable_sort(h.active.begin(), h.active.end(), [](Camera* a, Camera* b) { return a->depth > b->depth; });
        TrimStack(h.stack);
        benchmark::DoNotOptimize(h.active.data());
    }
}

// ---------------- the zoom step ----------------


// A listener's block: counts what it hears.
struct Heard : Brelum::Function {
    long runs = 0;
    void Trig() override { ++runs; }
};

struct World {
    int n = 0;
    std::unique_ptr<Engine> eng;
    Node* root = nullptr;
    Camera* cam = nullptr;
    Brelum::Zoom* zoom = nullptr;
    std::vector<Node*> cells;  // the root and every box, in walk order

    void build(int count) {
        if (n == count) return;
        cells.clear();
        Brelum::SwitchCamera::ResetStatics();
        Brelum::MousePointer::ResetStatics();
        eng.reset();
        eng = std::make_unique<Engine>();
        n = count;
        eng->service<Input>().SetScreen(800, 600, 96);
        root = Node::Create("World");
        root->AddComponent<Brelum::Trigger>();
        cells.push_back(root);
        for (int i = 0; i < count; ++i) {
            Node* box = Node::Create("Box", root);
            box->transform()->setLocalPosition({static_cast<float>(i % 100) * 1.5f,
                                                static_cast<float>(i / 100) * 1.5f, 0});
            box->AddComponent<BoxCollider>()->setSize({1, 1, 1});
            box->AddComponent<Brelum::Trigger>();
            if (i % 10 == 0) {
                Node* l = Node::Create("Listener", box);
                auto* t = l->AddComponent<Brelum::Trigger>();
                t->threshold = 0;
                t->func.emplace_back(l->AddComponent<Heard>());
                auto* on = l->AddComponent<Brelum::OnEvent>();
                on->type = "position";
                on->SetSource(box);
            }
            cells.push_back(box);
        }
        Node* camCell = Node::Create("Camera");
        camCell->transform()->setPosition({75, 75, -10});
        cam = camCell->AddComponent<Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 80;
        auto* align = camCell->AddComponent<Brelum::AlignCamera>();
        align->Target = camCell;
        align->World = root;
        Brelum::SwitchCamera::main = cam;
        zoom = Node::Create("Zoomer")->AddComponent<Brelum::Zoom>();
        zoom->Target = root;
        zoom->cam = cam;
        zoom->SizeMin = 0;
        // Every cell of the walk once, children included, as the setters reach them.
        cells.clear();
        std::vector<Node*> stack{root};
        while (!stack.empty()) {
            Node* c = stack.back();
            stack.pop_back();
            cells.push_back(c);
            for (Node* k : c->children()) stack.push_back(k);
        }
        eng->Step();
    }
};

World& world() {
    static World w;
    return w;
}

void ZoomStep(benchmark::State& state) {
    World& w = world();
    w.build(static_cast<int>(state.range(0)));
    Input& in = w.eng->service<Input>();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        in.SetMousePosition({static_cast<float>(200 + (i * 37) % 400), static_cast<float>(150 + (i * 53) % 300)});
        in.BeginFrame();
        (i % 2 == 0) ? w.zoom->Out() : w.zoom->In();
        ++i;
        state.ResumeTiming();
        w.zoom->Trig();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(w.cells.size()));
}

// One typed event on every active cell of the world, walked by hand.
void HandWalk(Node* root, const std::string& type, std::vector<Node*>& stack) {
    stack.assign(1, root);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!n->activeInHierarchy()) continue;
        if (Brelum::Trigger* t = Brelum::GetOwn<Brelum::Trigger>(n)) t->Fire(type);
        const std::vector<Node*>& kids = n->children();
        for (size_t k = kids.size(); k-- > 0;) stack.push_back(kids[k]);
    }
}

void ZoomByHand(benchmark::State& state) {
    World& w = world();
    w.build(static_cast<int>(state.range(0)));
    Input& in = w.eng->service<Input>();
    static const std::string scale = "scale", position = "position", zoom = "zoom";
    std::vector<Node*> stack;
    Transform* t = w.root->transform();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        in.SetMousePosition({static_cast<float>(200 + (i * 37) % 400), static_cast<float>(150 + (i * 53) % 300)});
        in.BeginFrame();
        const float k = (i % 2 == 0) ? 1.1f : 0.9f;
        ++i;
        state.ResumeTiming();
        Vector3 p = in.mousePosition();
        p.z = t->position().z - w.cam->transform()->position().z;
        const Vector3 grip = t->InverseTransformPoint(w.cam->ScreenToWorldPoint(p));
        const Vector3 s = t->localScale();
        t->setLocalScale({s.x * k, s.y * k, s.z});
        HandWalk(w.root, scale, stack);
        // The planes: the depth range of every box of the world.
        float zMin = t->position().z, zMax = zMin;
        stack.assign(1, w.root);
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (!n->activeInHierarchy()) continue;
            if (auto* b = n->GetComponent<BoxCollider>()) {
                const Bounds bb = b->bounds();
                zMin = std::min(zMin, bb.min().z);
                zMax = std::max(zMax, bb.max().z);
            }
            const std::vector<Node*>& kids = n->children();
            for (size_t c = kids.size(); c-- > 0;) stack.push_back(kids[c]);
        }
        const float a = w.cam->transform()->position().z;
        w.cam->farClipPlane = zMax - a;
        w.cam->nearClipPlane = zMin - a - 0.1f;
        t->setPosition(t->position() + (w.cam->ScreenToWorldPoint(p) - t->TransformPoint(grip)));
        HandWalk(w.root, position, stack);
        Brelum::Trigger::Fire(w.root, zoom, false);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(w.cells.size()));
}

void EventWalk(benchmark::State& state) {
    World& w = world();
    w.build(static_cast<int>(state.range(0)));
    static const std::string types[2] = {"position", "scale"};
    std::vector<Node*> stack;
    int i = 0;
    for (auto _ : state) HandWalk(w.root, types[i++ % 2], stack);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(w.cells.size()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("ScreenSwitch/8", BM_ScreenSwitch)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ScreenSwitchByHand/8", BM_ScreenSwitchByHand)->Unit(benchmark::kMicrosecond);
    // Paired by N, so each pair runs on one world.
    for (int n : {1000, 10000, 100000}) {
        benchmark::RegisterBenchmark("ZoomStep", ZoomStep)->Arg(n)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("ZoomByHand", ZoomByHand)->Arg(n)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("EventWalk", EventWalk)->Arg(n)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
