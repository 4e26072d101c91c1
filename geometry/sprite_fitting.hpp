// Fitting a cell's box and picture to each other.
//
//   ResetCollider       fits a box collider to what the cell shows (or to the
//                       cell's own box), at once or animated over frames, then
//                       lines the cell's visuals up with the box. A pattern
//                       cell is fitted through its real cell and rescaled for
//                       the main camera's zoom.
//   ResetWorldCollider  makes a box collider cover exactly a camera's view, so
//                       a background cell catches every touch. The box's
//                       centre and size are its own (local) values: the cell
//                       is expected unturned with unit scale.
//   ResizeSprite        re-cuts a cell's sprite from its texture to a zone
//                       (`original`, pixels at 100 a world unit): natural,
//                       fitted inside the zone, filling the cell's box, cropped
//                       to the zone, or stretched onto it.
//
// All three work in Trig(). A cut that cannot be made (no box to fill, a rect
// outside the texture, a zero zone) is reported and the sprite is kept.
#pragma once

#include <cstdint>

#include "geometry/dodovav.hpp"
#include "platform/camera.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class ResetCollider : public Function {
public:
    engine::Ref<engine::Node> Target;            // missing: the own cell
    engine::Ref<engine::BoxCollider> collider;   // missing: the target's own box collider
    bool x = true, y = true, z = true;           // axes fitted
    bool position = true;                        // move the box's centre
    bool size = true;                            // change its size
    int animation = 0;                           // animation steps; 0 fits at once
    bool alignToVisual = true;                   // fit to what the cell shows, else to its own box

    void Trig() override;
    // The collider's cell's x and y scale times 50 over the main camera's
    // orthographic size ("scale" fired).
    void RescaleForCamera();

    static void AlignColliderToVisual(engine::BoxCollider* collider, engine::Node* Cell, bool x, bool y, bool z,
                                      bool size, bool position, int animation);
    static void AlignColliderToVisual(engine::BoxCollider* collider, int animation);
    // With animation steps, the fit runs as a task of the collider itself, so
    // it ends with the collider or when its cell is deactivated.
    static void AlignColliderToBounds(engine::BoxCollider* collider, const Bounds& bounds, bool x, bool y, bool z,
                                      bool size, bool position, int animation);
};

class ResetWorldCollider : public Function {
public:
    engine::Ref<engine::Node> Target;   // missing: the own cell
    engine::Ref<engine::Node> Brelum;   // the cell that holds the camera
    float Thickness = 1;                // the box's depth
    static inline engine::Ref<engine::Camera> cam;  // the last camera found

    void Trig() override;
};

class ResizeSprite : public Function {
public:
    enum class PictureLoadType : std::int32_t { Natural = 0, ReSized = 1, Filled = 2, Croped = 3, Streched = 4 };

    engine::Ref<engine::SpriteRenderer> r;
    PictureLoadType loadtype = PictureLoadType::Natural;
    Rect original;    // the zone, pixels at 100 a world unit
    Vector2 offset;   // pixels

    void Trig() override;
    // min (fit inside) and max (fill) of the width and height ratios.
    float ReSizeTo(Rect container, Rect content);
    float Filled(Rect container, Rect content);

private:
    void Cut(engine::Texture* texture, Rect rect, float pixelsPerUnit);
};

}  // namespace Brelum
