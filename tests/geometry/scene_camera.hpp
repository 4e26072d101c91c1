// A main camera for the geometry blocks: orthographic, size 5, looking along
// +z from z = -10, on an 800 by 600 screen without dpi (96 counts), so one
// world unit is 60 pixels and 1.6 world units are 100 real units.
#pragma once

#include "assembly/switch_camera.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"

namespace geometry_tests {

struct SceneCamera {
    engine::Camera* cam = nullptr;
    explicit SceneCamera(engine::Engine& eng) {
        Brelum::SwitchCamera::ResetStatics();
        eng.service<engine::Input>().SetScreen(800, 600, 0);
        engine::Node* n = engine::Node::Create("root");
        n->transform()->setPosition({0, 0, -10});
        n->setTag("MainCamera");
        cam = n->AddComponent<engine::Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 5;
        n->AddComponent<Brelum::SwitchCamera>();  // the cell named "root" gives the main camera
    }
    ~SceneCamera() { Brelum::SwitchCamera::ResetStatics(); }
    SceneCamera(const SceneCamera&) = delete;
    SceneCamera& operator=(const SceneCamera&) = delete;
    // The screen pixel of a world point (depth ignored).
    engine::Vector2 Pixel(engine::Vector3 world) const {
        engine::Vector3 s = cam->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
};

}  // namespace geometry_tests
