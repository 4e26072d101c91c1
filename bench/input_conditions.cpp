// One frame of N cells under one moving pointer, each cell a box with a
// heartbeat child, a trigger holding one trivial block, and one condition:
//
//   Plain  the base condition (on when its heartbeat reports on): the baseline;
//          it is on every frame, so its trigger runs its block every frame
//   Off    a plain condition that evaluates to off every frame: the frame
//          work of a stimulated condition whose trigger does not run, as an
//          input condition's in the frames without a press on its box
//   Touch  a press on its own box
//   Drag   a drag that began on its own box
//   Over   the frame's pointer (one MousePointer with a heartbeat) is on its own box
//
// The boxes lie in a grid; the pointer crosses it by 7 pixels a frame and the
// left button goes down and up every 10 frames, so presses, drags and
// releases happen on whichever box is under the pointer. The figures are the
// time per condition per frame and the ray and box casts made per frame
// (the touch and drag samples and the pointer cast once per frame each,
// whatever N).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/containment.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace {

struct Tick : Brelum::Function {
    int ticks = 0;
    void Trig() override { ++ticks; }
};

// Stimulated by its heartbeat like the base condition, but never on.
struct OffState : Brelum::State {
    bool isOn() override {
        inhibited = false;
        return false;
    }
};

enum Kind { Plain = 0, TouchKind = 1, DragKind = 2, OverKind = 3, OffKind = 4 };

void Scene(engine::Engine& eng, Kind kind, int n, Brelum::MousePointer*& pointer, int& side) {
    engine::Input& input = eng.service<engine::Input>();
    input.SetScreen(1024, 1024, 96);
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    Brelum::Touch::ResetStatics();
    Brelum::Drag::ResetStatics();
    side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    // The camera shows the whole grid: boxes of 1 unit, side by side.
    engine::Node* root = engine::Node::Create("root");
    root->transform()->setPosition({side * 0.5f, side * 0.5f, -10});
    root->setTag("MainCamera");
    auto* cam = root->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = side * 0.5f;
    root->AddComponent<Brelum::SwitchCamera>();
    Brelum::SwitchCamera::RebuildActiveCameras();
    pointer = nullptr;
    if (kind == OverKind) {
        engine::Node* p = engine::Node::Create("Pointer");
        pointer = p->AddComponent<Brelum::MousePointer>();
        engine::Node::Create("Life", p)->AddComponent<Brelum::Life>();
    }
    for (int i = 0; i < n; ++i) {
        engine::Node* cell = engine::Node::Create("Cell");
        cell->transform()->setPosition({static_cast<float>(i % side) + 0.5f, static_cast<float>(i / side) + 0.5f, 0});
        auto* box = cell->AddComponent<engine::BoxCollider>();
        box->setSize({0.9f, 0.9f, 1});
        Brelum::State* state = nullptr;
        switch (kind) {
            case Plain: state = cell->AddComponent<Brelum::State>(); break;
            case OffKind: state = cell->AddComponent<OffState>(); break;
            case TouchKind: {
                auto* t = cell->AddComponent<Brelum::Touch>();
                t->Container = box;
                state = t;
                break;
            }
            case DragKind: {
                auto* d = cell->AddComponent<Brelum::Drag>();
                d->Container = box;
                state = d;
                break;
            }
            case OverKind: {
                auto* o = cell->AddComponent<Brelum::Over>();
                o->Pointer = pointer;
                o->Container = box;
                state = o;
                break;
            }
        }
        auto* t = cell->AddComponent<Brelum::Trigger>();
        t->state = state;
        t->func.emplace_back(cell->AddComponent<Tick>());
        engine::Node::Create("Life", cell)->AddComponent<Brelum::Life>();
    }
}

void BM_InputConditions(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const Kind kind = static_cast<Kind>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    engine::Engine eng;
    engine::Input& input = eng.service<engine::Input>();
    engine::Physics& physics = eng.service<engine::Physics>();
    Brelum::MousePointer* pointer = nullptr;
    int side = 0;
    Scene(eng, kind, n, pointer, side);
    eng.Run(2);  // starts every component and builds the per-frame lists

    int frame = 0;
    float x = 3, y = 3;
    const float pixelsPerBox = 1024.0f / static_cast<float>(side);
    auto feed = [&] {
        x += 7;
        if (x > 1020) {
            x = 3;
            y += pixelsPerBox;
            if (y > 1020) y = 3;
        }
        input.SetMousePosition({x, y});
        if (frame % 10 == 0) input.PressButton(0);
        if (frame % 10 == 5) input.ReleaseButton(0);
        ++frame;
    };
    const auto castsBefore = physics.castCount();
    for (auto _ : state) {
        feed();
        eng.Step();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["ns_per_condition"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["casts_per_frame"] = static_cast<double>(physics.castCount() - castsBefore) / frames;
    static const char* const kLabels[] = {"plain", "Touch", "Drag", "Over", "off"};
    state.SetLabel(kLabels[kind]);
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    Brelum::Touch::ResetStatics();
    Brelum::Drag::ResetStatics();
}

void Args(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 100000})
        for (int kind : {Plain, OffKind, TouchKind, DragKind, OverKind}) b->Args({kind, n});
}

}  // namespace

BENCHMARK(BM_InputConditions)->Apply(Args)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
