// Cameras: one zoom step on a world of N boxes, against a walk of the same
// world that fires one typed event on every cell, in the same program.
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
//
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
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"

using namespace engine;

namespace {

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

// Paired by N, so each pair runs on one world.
BENCHMARK(ZoomStep)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoomByHand)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EventWalk)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoomStep)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoomByHand)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EventWalk)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoomStep)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoomByHand)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EventWalk)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
