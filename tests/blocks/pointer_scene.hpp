// Shared scene of the touch, containment and gesture suites: an 800 by 640
// pixel screen seen by an orthographic camera that shows 64 pixels per world
// unit (the screen's centre, pixel (400, 320), is the world origin), boxes to
// point at, conditions on cells with a heartbeat, and frame scripts written
// in the player's input-script language.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/debugger.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace pointer_scene {

// Counts the runs of its trigger.
struct Counter : Brelum::Function {
    int runs = 0;
    void Trig() override { ++runs; }
};

// One scene on an engine of its own: a table of cases builds one per case.
struct Scene {
    engine::Engine eng;
    engine::Input& input = eng.service<engine::Input>();
    engine::LogCapture log;
    engine::Camera* camera = nullptr;

    static constexpr float kPixelsPerUnit = 64;

    Scene() {
        engine::Log::SetConsole(false);
        Brelum::Debugger::frame.previous = engine::Value();
        ResetStatics();
        input.SetScreen(800, 640, 96);
        engine::Node* root = engine::Node::Create("root");
        root->transform()->setPosition({0, 0, -10});
        root->setTag("MainCamera");
        camera = root->AddComponent<engine::Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 5;
        root->AddComponent<Brelum::SwitchCamera>();  // becomes SwitchCamera::main
        Brelum::SwitchCamera::RebuildActiveCameras();
    }
    ~Scene() {
        ResetStatics();
        engine::Log::SetConsole(true);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    static void ResetStatics() {
        Brelum::SwitchCamera::ResetStatics();
        Brelum::MousePointer::ResetStatics();
        Brelum::Touch::ResetStatics();
        Brelum::Drag::ResetStatics();
    }

    // The pixel over a world point of the plane z = 0.
    static float PixelX(float worldX) { return 400 + worldX * kPixelsPerUnit; }
    static float PixelY(float worldY) { return 320 + worldY * kPixelsPerUnit; }

    engine::BoxCollider* Box(const std::string& name, engine::Vector3 pos, engine::Vector3 size = {1, 1, 1}) {
        engine::Node* n = engine::Node::Create(name);
        n->transform()->setPosition(pos);
        auto* b = n->AddComponent<engine::BoxCollider>();
        b->setSize(size);
        return b;
    }

    // A cell carrying condition T, a heartbeat child and a trigger gated by T
    // whose block counts the runs.
    template <class T>
    T* Condition(const std::string& name, Counter** counter = nullptr) {
        engine::Node* cell = engine::Node::Create(name);
        T* state = cell->AddComponent<T>();
        auto* trigger = cell->AddComponent<Brelum::Trigger>();
        auto* c = cell->AddComponent<Counter>();
        trigger->func.push_back(c);
        trigger->state = state;
        engine::Node::Create("Life", cell)->AddComponent<Brelum::Life>();
        if (counter) *counter = c;
        return state;
    }

    // Loads `script` and runs `frames` frames; after each, `probe` gives one
    // character of the answer ('1' for on, '0' for off by default).
    std::string Play(const std::string& script, int frames, const std::function<char()>& probe) {
        std::string err;
        EXPECT_TRUE(input.LoadScriptText(script, err, "script")) << err;
        std::string out;
        for (int f = 0; f < frames; ++f) {
            eng.Step();
            out += probe();
        }
        return out;
    }
    std::string PlayOn(const std::string& script, int frames, const Brelum::State* state) {
        return Play(script, frames, [state] { return state->on ? '1' : '0'; });
    }
};

}  // namespace pointer_scene
