// The camera switcher: the screens of an application are cameras.
//
// Its statics are the system's single record of what is on screen: `main`,
// the camera through which the pointer, the screen and the world are
// converted into each other, and `activeCameras`, the enabled cameras
// highest depth first, through which the pointer conditions cast their rays.
//
// A switch's Trig() pushes the screen's trigger on `screens`, turns the
// cameras of the screen that was showing off (unless its own camera's cell
// says "Can Not Clear": the screen is then a layer over the others; a camera
// whose cell says "Not Clearable" stays on through every switch), then turns
// on, in hierarchy order, the camera of every switch on its camera's cell and
// active descendants whose `fractal` is visible. The depth counter stacks
// them (negative depths are kept as they are); the last one without a nested
// viewport becomes `main`, tagged "MainCamera". Each one's `AlignCamera` is
// run to fit it. Last, `activeCameras` is rebuilt.
//
// After the switch's camera has rendered a frame, the picture is copied to
// its destination through the material of `transition`, the effect blended
// into every frame of this screen (a plain copy without one).
//
// `Back` pops the screen showing and runs the previous screen's trigger, whose
// switch pushes it again. When there is no previous screen, or the previous
// trigger does not act (its gate or its watchdog refuses), the stack and the
// cameras are left as they were. A switch on a cell without `Trigger` pushes
// nothing: such a screen is never returned to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/camera.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "presentation/fx.hpp"
#include "runtime/dna.hpp"

namespace engine {
class BoxCollider;
}

namespace Brelum {

class Trigger;
class AlignCamera;

class SwitchCamera : public Function, public engine::ImageEffect {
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

    // The effect blended into every frame this switch's camera renders.
    engine::Ref<FX> transition;

    void OnEnable() override;
    void OnDestroy() override;
    void Trig() override;
    // Return to the previous screen on `screens`.
    static void Back();
    // Turn this screen's cameras off; `screens` and `activeCameras` stay.
    void TurnOff();

    // The collider's world bounds overlap, on x and y and strictly, the world
    // rectangle the main camera shows. False without a main camera.
    static bool IsColliderOnMainCamera(const engine::BoxCollider* collider);
    // The first active camera, highest depth first, through which the pointer
    // falls strictly inside the cell's x-y extent (its box collider, else its
    // interface rectangle, else its first sprite); none before the first switch.
    static engine::Camera* GetRenderedCamera(const engine::Node* cell);
    // The effect pass: the rendered picture to the destination, through
    // `transition`'s material when there is one.
    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;
    // The enabled cameras of `cameras`, highest depth first (stable).
    static void RebuildActiveCameras();
    // The statics as a fresh process has them (used between runs and tests).
    static void ResetStatics();

private:
    engine::Ref<engine::Camera> camera_;
    engine::Ref<Trigger> trigger_;
    void Switch(engine::Camera* cam, bool active, AlignCamera* align = nullptr);
    void Log(engine::Camera* cam) const;
    // The switches on the camera's cell and its active descendants, in
    // hierarchy order, whose cell carries a visible fractal.
    std::vector<SwitchCamera*> VisibleSwitches() const;
};

// Returns to the previous screen.
class Back : public Function {
public:
    void Trig() override { SwitchCamera::Back(); }
};

}  // namespace Brelum
