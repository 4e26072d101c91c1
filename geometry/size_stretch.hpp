// Size and Stretch: two more handle blocks, driven like Scale (geometry/scale.hpp).
//
// The scene binds Init() to the press on a handle and Follow() to every drag
// step; Trig() does nothing. A reference point of the target's box (or the
// `Reference` cell's position) stays fixed, the opposite point follows the
// pointer with the magnets and guides of Scale::MagnetScaleVector, and every
// step recomputes from what Init() captured.
//
//   Size     resizes the target's box collider about the fixed point through
//            a pinning engine, so boxes pinned inside it follow or resize with
//            it; the cell's transform does not change. A picture cropper on a
//            direct child is primed at the press. With `minsizeRestriction`
//            the box keeps at least the engine's minimal size (0.7 world units
//            with the default) on the side of the fixed point it started on.
//            The drag and the restraint are both taken in the cell's own
//            (rotated) frame, so a turned cell is held correctly.
//   Stretch  changes the cell's local scale along its own axes and moves it so
//            that the fixed point stays; nothing is pinned or limited, so a
//            drag across the fixed point mirrors the cell.
//
// As with Scale, a drag needs the main camera and a target with a box
// collider (else Init() reports the error and the drag changes nothing), and
// an enabled axis the press vector does not span keeps its value.
#pragma once

#include <memory>

#include "geometry/alignment.hpp"
#include "geometry/collider_position.hpp"
#include "geometry/dodovav.hpp"
#include "geometry/piner.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Size : public Function {
public:
    using Ref = ColliderPosition::Ref;

    bool x = true, y = true, z = false;      // axes resized (cell axes)
    std::shared_ptr<Piner> piner;            // working: the pinning engine of the drag
    engine::Ref<engine::Node> Source;        // when set, its position replaces the pointer
    engine::Ref<engine::Node> Target;        // the cell whose box collider is resized
    engine::Ref<engine::Node> Reference;     // when set, its position is the fixed point
    Vector3 ReferencePosition;               // working: the fixed point (world)
    Vector3 dx0;                             // working: press vector, cell frame
    Vector3 deltaCorner;                     // working: pointer to dragged point at the press
    Quaternion r0;                           // working: world rotation at the press
    engine::Ref<engine::BoxCollider> col;    // working: the target's box collider
    Ref colliderReference = ColliderPosition::None;  // the fixed reference point
    float magnet = 10;                       // snapping distance, real units
    engine::Ref<engine::Node> xAlignment, yAlignment;
    bool minsizeRestriction = true;          // keep at least the engine's minimal size
    engine::Ref<Alignment> _xAlignment, _yAlignment;

    void Init();
    void Follow();
    void Trig() override {}

private:
    bool started_ = false;
};

class Stretch : public Function {
public:
    using Ref = ColliderPosition::Ref;

    bool x = true, y = true, z = false;      // axes stretched (cell axes)
    engine::Ref<engine::Node> Source;
    engine::Ref<engine::Node> Target;        // the cell stretched
    engine::Ref<engine::Node> Reference;
    Vector3 Center;                          // working: the fixed point (world)
    Ref colliderReference = ColliderPosition::None;
    float magnet = 10;
    engine::Ref<engine::Node> xAlignment, yAlignment;
    engine::Ref<Alignment> _xAlignment, _yAlignment;
    Vector3 x0;                              // working: world position at the press
    Vector3 dx0;                             // working: press vector, cell frame
    Vector3 s0;                              // working: local scale at the press
    Vector3 deltaCorner;
    Quaternion r0;

    void Init();
    void Follow();
    void Trig() override {}

private:
    bool started_ = false;
};

}  // namespace Brelum
