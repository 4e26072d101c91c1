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
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assembly/align_camera.hpp"
#include "assembly/switch_camera.hpp"
#include "geometry/dodovav.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("ScreenSwitch/8", BM_ScreenSwitch)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ScreenSwitchByHand/8", BM_ScreenSwitchByHand)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
