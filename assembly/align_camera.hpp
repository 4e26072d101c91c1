// Camera fitting: a screen's camera is orthographic and shows one cell, its
// target, as large as the device allows without distortion.
//
// `_AlignCamera` holds the rectangle arithmetic. Rectangles are viewport
// rectangles (x, y, width, height) in the device's unit square, origin at the
// lower left; aspect ratios are width over height. A centred fit of aspect AR
// into a frame of aspect F is the largest rectangle of aspect AR centred in
// the unit square of that frame. Divisions are plain single-precision ones: a
// zero height gives an infinite aspect, a zero size an undefined one.
//
// `AlignCamera` is the block on a camera that performs the fit:
//  - the orthographic size follows the shown box's half height (half width
//    for an authoring camera turned by a quarter turn);
//  - without `viewPort` the rectangle is the centred fit of the shown box
//    into the screen;
//  - with `viewPort` (a box in a parent screen's world) the camera is nested:
//    the fit into the box is carried through the parent aligner's target and
//    the parent camera's rectangle into the device, and the camera's cell is
//    moved onto its target (the cast);
//  - the clip planes enclose the depth range of the camera's cell and of the
//    shown world, the near plane 0.1 in front of the nearest depth.
// While `release` is false (authoring) the camera is fitted to its own cell;
// the build-preparation pass (IPreBuild::OnBuild) sets it, and the camera is
// then fitted to `Target`. Camera switching, zooming and recentring run the
// fit; the aligner also refits itself when the screen size changes.
//
// `Caster` points its cell's aligner at another target; the new target is
// fitted at the aligner's next fit.
#pragma once

#include "platform/camera.hpp"
#include "platform/math.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"
#include "runtime/observer.hpp"
#include "runtime/shell_aids.hpp"

namespace Brelum {

class _AlignCamera {
public:
    static bool debug;

    // The centred fit of aspect `AR` into a frame of aspect `ScreenAR`.
    static engine::Rect FitToAR(float AR, float ScreenAR);
    static engine::Rect FitTo(float AR, float ScreenAR) { return FitToAR(AR, ScreenAR); }
    // The fit of rect's aspect into the box's x-y aspect.
    static engine::Rect FitToBounds(engine::Rect rect, const engine::Bounds& bounds);
    static engine::Rect FitTo(engine::Rect rect, const engine::Bounds& bounds) { return FitToBounds(rect, bounds); }
    // The fit of rect's aspect into rect2's aspect.
    static engine::Rect FitToRect(engine::Rect rect, engine::Rect rect2);
    static engine::Rect FitTo(engine::Rect rect, engine::Rect rect2) { return FitToRect(rect, rect2); }
    // The fit of rect's aspect into the screen's.
    static engine::Rect FitToScreen(engine::Rect rect);
    // Width and height multiplied (ScaleRect) or divided (DivRect) by the
    // box's x and y sizes or by rect2's; x and y unchanged.
    static engine::Rect ScaleRect(engine::Rect rect, const engine::Bounds& bounds);
    static engine::Rect ScaleRect(engine::Rect rect, engine::Rect rect2);
    static engine::Rect DivRect(engine::Rect rect, const engine::Bounds& bounds);

    // The fit itself, its debug lines written when `debugLines` is set.
    static engine::Rect Fit(float AR, float ScreenAR, bool debugLines);
};

class AlignCamera : public Function, public IPreBuild {
public:
    engine::Ref<engine::Node> Target;
    // Bounds the clip planes with the camera's own cell; `Target` when missing.
    engine::Ref<engine::Node> World;
    bool release = false;
    // The box in a parent screen's world through which this camera is shown.
    engine::Ref<engine::Collider> viewPort;

    void Start() override;
    void Update() override;
    void Trig() override;
    // A published application fits its cameras to their targets.
    void OnBuild() override { release = true; }

    void Init();
    void SetPlanes();
    // The centred fit into the screen, debug lines with this block's flag.
    engine::Rect FitToScreen(float AR) const;

    engine::Camera* camera() const { return cam.get(); }

private:
    Varevor::Observer width_obs;
    Varevor::Observer height_obs;
    engine::Ref<engine::Camera> cam;

    // The nested fit through `viewPort`; false when it ends without planes.
    bool FitThroughViewport(const engine::Bounds& shown, engine::BoxCollider* box);
    void LogScreen() const;
};

class Caster : public Function {
public:
    engine::Ref<engine::Node> Target;

    void Start() override;
    void Trig() override;

private:
    engine::Ref<AlignCamera> alignCam;
    void LookUp();
};

}  // namespace Brelum
