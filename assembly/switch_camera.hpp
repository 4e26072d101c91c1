// The camera switcher: the screens of an application are cameras.
//
// Its statics are the system's single record of what is on screen: `main`,
// the camera through which the pointer, the screen and the world are
// converted into each other, and `activeCameras`, the enabled cameras
// highest depth first, through which the pointer conditions cast their rays.
//
// A switch's Trig() turns the cameras of the screen that was showing off,
// its own camera on (the depth counter stacks it above the others; it
// becomes `main`, tagged "MainCamera"), rebuilds `activeCameras` and pushes
// the screen's trigger on `screens`. Layers that do not clear, cameras kept
// on through switches, nested sub-cameras and camera fitting are not handled
// here yet: every screen clears and every camera is switched off by it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/camera.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace engine {
class BoxCollider;
}

namespace Brelum {

class Trigger;

class SwitchCamera : public Function {
public:
    static engine::Ref<engine::Camera> main;
    // Missing until the first switch; each switch replaces it.
    static std::optional<std::vector<engine::Ref<engine::Camera>>> activeCameras;
    static int depth;
    // The camera of every enabled switch, in the order the switches were enabled.
    static std::vector<engine::Ref<engine::Camera>> cameras;
    static std::vector<engine::Ref<Trigger>> screens;

    static inline const std::string clear = "Clear";
    static constexpr int cameraRefSize = 50;

    void OnEnable() override;
    void OnDestroy() override;
    void Trig() override;

    // The collider's world bounds overlap, on x and y and strictly, the world
    // rectangle the main camera shows. False without a main camera.
    static bool IsColliderOnMainCamera(const engine::BoxCollider* collider);
    // The enabled cameras of `cameras`, highest depth first (stable).
    static void RebuildActiveCameras();
    // The statics as a fresh process has them (used between runs and tests).
    static void ResetStatics();

private:
    engine::Ref<engine::Camera> camera_;
    engine::Ref<Trigger> trigger_;
    void Switch(engine::Camera* cam, bool active);
};

}  // namespace Brelum
