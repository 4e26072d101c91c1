// AlignRenderer: makes what a cell shows follow its layout box. The visual (a
// renderer, a text input field, a cornered-rectangle highlight) is turned to
// the box collider's rotation, scaled so that its size equals the collider's
// and moved onto the collider's centre, on chosen axes. The depth scale of a
// visual never changes; `z` only moves it in depth.
//
// As a block it aligns one renderer to its reference cell's box; the static
// forms serve the sizer, the stacking and inversion services, the cropper and
// the recognisers, at once or as a frame-stepped task that repeats the
// alignment while something keeps moving the visual (at most 100 times).
// The renderer a cell aligns this way carries "Filter Visual Alignement".
#pragma once

#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/task.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class AlignRenderer : public Function {
public:
    engine::Ref<engine::Node> Target;        // the cell whose box is the reference; missing: the own cell
    engine::Ref<engine::Renderer> renderer;  // the visual; missing: the first renderer on or below the own cell
    bool position = true;
    bool size = true;
    bool rotation = true;  // turn the visual to the box and compare unrotated sizes
    bool x = true, y = true, z = true;

    void Trig() override;

    // The core alignment; nothing when either is missing or disabled.
    static void _AlignRenderer(engine::Renderer* renderer, engine::BoxCollider* collider, bool size, bool position,
                               bool x, bool y, bool z, bool rotation);
    // To the nearest box collider on the renderer's cell or above, rotation on.
    static void _AlignRenderer(engine::Renderer* renderer, bool size, bool position, bool x, bool y, bool z);
    // The cell's own renderer, by the previous form.
    static void _AlignRenderer(engine::Node* cell, bool size, bool position, bool x, bool y, bool z);
    // The first "Filter Visual Alignement" renderer one level below the collider's cell.
    static void _AlignVisualAlignementChildren(engine::BoxCollider* boxCollider, bool size, bool position, bool x,
                                               bool y, bool z, bool rotation);
    static void _AlignVisualAlignementChildren(engine::Node* cell, bool size, bool position, bool x, bool y, bool z);
    // Any visual component: turned to the collider always, then moved and scaled.
    static void AlignVisual(engine::Component* visual, engine::BoxCollider* collider, bool size, bool position, bool x,
                            bool y, bool z);
    // Scales a visual by the ratio `k` on the flagged axes; nothing when a
    // flagged x or y ratio is 0.
    static void SetLocalScale(engine::Component* visual, Vector3 k, bool x, bool y, bool z);
    // Frame-stepped forms: align, wait a frame, and again while the visual moves.
    static engine::Task _AlignRendererAnimated(engine::BoxCollider* boxCollider, bool size, bool position, bool x,
                                               bool y, bool z);
    static engine::Task _AlignRendererAnimated(engine::Renderer* renderer, engine::BoxCollider* boxCollider, bool size,
                                               bool position, bool x, bool y, bool z);
};

}  // namespace Brelum
