// A screen for the handle blocks: an orthographic main camera at z = -10 over
// an 800 by 600 screen at 96 dpi (60 pixels a world unit, so 10 real units,
// a tenth of an inch, are 0.16 world units), boxes placed by their world
// centre, and the pointer put on a world point.
#pragma once

#include <gtest/gtest.h>

#include "assembly/switch_camera.hpp"
#include "geometry/scale.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"

namespace geometry_tests {

class HandlesScene : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    engine::Input& input = eng.service<engine::Input>();
    engine::Camera* cam = nullptr;

    void SetUp() override {
        Brelum::SwitchCamera::ResetStatics();
        Brelum::Scale::_filter_magnet = nullptr;
        input.SetScreen(800, 600, 96);
        engine::Node* n = engine::Node::Create("root");
        n->transform()->setPosition({0, 0, -10});
        cam = n->AddComponent<engine::Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 5;
        n->AddComponent<Brelum::SwitchCamera>();  // the cell named "root" gives the main camera
    }
    void TearDown() override {
        Brelum::SwitchCamera::ResetStatics();
        Brelum::Scale::_filter_magnet = nullptr;
    }

    // A box cell whose box is `size` around its world position `at`.
    engine::BoxCollider* Box(const char* name, engine::Vector3 at, engine::Vector3 size,
                             engine::Node* parent = nullptr) {
        engine::Node* n = engine::Node::Create(name, parent);
        n->transform()->setPosition(at);
        auto* b = n->AddComponent<engine::BoxCollider>();
        b->setSize(size);
        return b;
    }
    static void Ability(engine::Node* n, const char* text) { Brelum::Varevor::Ability_::AddAbility(n, text); }
    // A filter that passes the cells carrying `text`, on a definition cell of that name.
    static Brelum::Varevor::Ability* Filter(const char* text) {
        auto* filter = engine::Node::Create(text)->AddComponent<Brelum::Varevor::Ability>();
        filter->converted = true;
        filter->filterName = text;
        return filter;
    }

    // The pointer on a world point of the cells' plane, as the next frame sees it.
    void PointAt(float x, float y) {
        input.SetMousePosition({400 + 60 * x, 300 + 60 * y});
        input.BeginFrame();
    }
};

}  // namespace geometry_tests
