// Crop: the block behind a picture's crop handle.
//
// The picture is a sprite drawn with a material that shows a window of its
// texture: "_CroppedFactorX/Y" give the window's size as a fraction of the
// texture, "_CroppedOffsetX/Y" its lower-left corner, each from 0 to 1. The
// user drags one corner while a fixed anchor (`Reference`'s position, or the
// box's `colliderReference` point) stays put; the window, the sprite's scale
// and position, the picture cell's box collider and its picture cropper
// follow, so that the visible part stays on screen while its edge follows the
// pointer. The window never leaves the texture: dragged past the right (top)
// border it stops there, and an offset that would go below 0 stays at 0.
//
// Init() records the start of a drag; each Follow() works from that record,
// not from the previous step, so steps can be repeated or skipped without
// drift. The drag snaps to the edges of neighbouring boxes through the scale
// block's magnet, which shows the alignment guides while it snaps.
//
// A step whose window factors or offsets come out infinite or undefined (a
// window of no width, a drag along an axis the dragged corner does not span)
// is reported with "ERROR IN CROP" and changes nothing: the material, the
// sprite, the collider and the cropper keep their values. A picture cell
// without a box collider or without a sprite is reported at Init() and the
// drag does nothing.
#pragma once

#include <string>

#include "geometry/collider_position.hpp"
#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Alignment;

class Crop : public Function {
public:
    using Ref = ColliderPosition::Ref;

    bool x = true, y = true, z = false;       // axes on which the crop acts
    engine::Ref<engine::Node> Source;         // optional handle driving the drag instead of the pointer
    engine::Ref<engine::Node> Target;         // the picture cell; carries the box collider
    engine::Ref<engine::Node> SpriteTarget;   // the cell of the first sprite renderer at or below Target
    engine::Ref<engine::Node> Reference;      // optional fixed anchor
    Vector3 Center;                           // the fixed anchor (world)
    Ref colliderReference = ColliderPosition::None;  // the fixed point when Reference is not set
    float magnet = 10;                        // snapping distance, real units
    Vector3 shaderOrigin;                     // lower-left corner of the picture at the start (world)
    Vector3 x0;                               // sprite position at the start (world)
    Vector3 dx0;                              // anchor to dragged corner at the start, sprite's unturned frame
    Vector3 s0;                               // sprite local scale at the start
    Vector3 cs0;                              // box size at the start
    Vector3 c0;                               // box centre at the start
    Vector3 deltaCorner;                      // dragged corner minus pointer at the start
    Quaternion r0;                            // sprite rotation at the start
    Vector2 sizeDelta0;                       // not used
    Vector2 croppedFactor0, croppedOffset0;   // the material's window at the start
    engine::Ref<engine::BoxCollider> col;     // Target's box collider
    engine::Ref<engine::SpriteRenderer> sr;   // the sprite renderer found at the start
    engine::Ref<engine::Node> xAlignment, yAlignment;  // cells of the guides shown when x and y snap
    engine::Ref<Alignment> _xAlignment, _yAlignment;   // the guides found on them

    void Init();
    void Follow();
    void Trig() override {}

    static inline const std::string factorX = "_CroppedFactorX";
    static inline const std::string factorY = "_CroppedFactorY";
    static inline const std::string offsetX = "_CroppedOffsetX";
    static inline const std::string offsetY = "_CroppedOffsetY";

private:
    bool started_ = false;  // Init() recorded a drag
    bool Pointer(Vector3& p) const;
};

}  // namespace Brelum
