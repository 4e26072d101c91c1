// Scale: the block behind a scale handle, and the magnets every handle uses.
//
// The scene binds Init() to the press on a handle of a selected cell and
// Follow() to every drag step; Trig() does nothing. Init() captures the drag:
// the fixed point (`Center`: a reference point of the target's box, or the
// `Reference` cell's position), the target's world position, scale and
// rotation, and the vector from the fixed point to the dragged point. Each
// Follow() recomputes from that capture, so two steps at the same pointer
// give the same result. The target's world scale changes about the fixed
// point (its children scale with it); a target carrying a text input field
// keeps its scale and has its box collider resized instead, the boxes pinned
// to it following through the pinning engine.
//
// Magnets (MagnetScaleVector): the dragged point snaps, axis by axis, onto
// the x or y line of the nearest corner of a nearby box when it comes within
// `magnet` real units (hundredths of an inch) of it, and the alignment guides
// are drawn along the line snapped to. Candidate boxes are the container the
// dragged box lies in, the container's shown children and the boxes of the
// target's "Visual" children, in that order; each snap changes the vector the
// later candidates see. Only boxes with an edge within reach of the dragged
// point can snap it, so the container's children are found by two box casts
// (a vertical and a horizontal strip around the dragged point across the
// screen) rather than by walking every child; after a snap the strips are cast
// again around the new point. The result is the one a walk of every child in
// child order gives: candidates that do not change the vector have no effect.
// One static filter, `_filter_magnet`, decides which cells take part.
//
// A drag needs the main camera (the pointer's world point) and a target with
// a box collider; without them Init() reports the error and the drag changes
// nothing. An enabled axis on which the press vector is zero (a side handle)
// cannot be divided by: that axis keeps its value for the drag.
#pragma once

#include <memory>
#include <vector>

#include "geometry/alignment.hpp"
#include "geometry/collider_position.hpp"
#include "geometry/dodovav.hpp"
#include "geometry/piner.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Scale : public Function {
public:
    using Ref = ColliderPosition::Ref;

    bool x = true, y = true, z = false;      // axes scaled (cell axes)
    bool ratio = true;                       // keep the proportions of the press vector
    engine::Ref<engine::Node> Source;        // when set, its position replaces the pointer
    engine::Ref<engine::Node> Target;        // the cell scaled; it carries a box collider
    engine::Ref<engine::Node> Reference;     // when set, its position is the fixed point
    Vector3 Center;                          // working: the fixed point (world)
    Ref colliderReference = ColliderPosition::None;  // the fixed reference point of the box
    std::shared_ptr<Piner> piner;            // working: the pinning engine of the drag
    engine::Ref<engine::Node> xAlignment, yAlignment;  // cells of the guide blocks
    engine::Ref<Alignment> _xAlignment, _yAlignment;   // the guide blocks
    float magnet = 0;                        // snapping distance, real units; 0: no magnets
    Vector3 x0;                              // working: world position at the press
    Vector3 dx0;                             // working: press vector (fixed point to dragged point)
    Vector3 s0;                              // working: world scale at the press
    Vector3 deltaCorner;                     // working: pointer to dragged point at the press
    Quaternion r0;                           // working: world rotation at the press
    engine::Ref<Varevor::Ability> filter_magnet;       // published into `_filter_magnet`
    static inline engine::Ref<Varevor::Ability> _filter_magnet;

    void OnEnable() override;
    void OnInspectorChange() override;
    void SetStatics();
    void Init();
    void Follow();
    void Trig() override {}

    // ---- magnets ----
    // The side lists of pinned pairs handed in: a box the dragged box is pinned to does not attract it.
    using PinablesList = std::vector<Piner::Pinables*>;
    static Vector3 MagnetScaleVector(Vector3 scaleVector, engine::BoxCollider* collider, Ref colliderReference,
                                     float magnet, bool ratio, Alignment* _xAlignment, Alignment* _yAlignment, bool x,
                                     bool y, bool debug, const PinablesList& pinables);
    // Snapping against one box; the position and flags are updated.
    static Vector3 MagnetScaleVectorInReference(Vector3 scaleVector, engine::BoxCollider* Target,
                                                engine::BoxCollider* Reference, Ref targetColliderRef, float magnet,
                                                bool ratio, Vector3& alignment_position, bool& x_alignment,
                                                bool& y_alignment, bool debug);
    static Vector3 MagnetScaleVectorInReference(Vector3 scaleVector, engine::BoxCollider* Target,
                                                engine::BoxCollider* Reference, Ref targetColliderRef, float magnet,
                                                bool ratio, Vector3& alignment_position, bool& x_alignment,
                                                bool& y_alignment, bool real_cell, bool debug);
    // One vector toward one target vector, x then y; flags are only ever set.
    static Vector3 MagnetVector(Vector3 vect, Vector3 reference, float magnet, bool ratio, bool& x_alignment,
                                bool& y_alignment);

    // ---- shared by the handle blocks ----
    // The pointer's screen position at depth 0 through the camera switcher's
    // main camera; false (with an error naming `who`) without one.
    static bool PointerWorldPosition(Vector3& out, const engine::Object* who);
    // The target's box collider; reports its absence.
    static engine::BoxCollider* HandleCollider(engine::Node* target, const char* block);
    // The guide block of a cell, when the field is not set yet.
    static void TakeGuide(engine::Ref<Alignment>& guide, const engine::Ref<engine::Node>& cell);
    // At the press: the vector from the fixed point to the source, or to the
    // point opposite the fixed one (with the pointer's offset to it).
    static bool PressVector(engine::BoxCollider* col, Ref colliderReference, const engine::Node* source, Vector3 fixed,
                            Vector3& deltaCorner, Vector3& dx0, const engine::Object* who);
    // At a drag step: the same vector now.
    static bool DragVector(const engine::Node* source, Vector3 fixed, Vector3 deltaCorner, Vector3& v,
                           const engine::Object* who);
    // v / dx0 per axis; 1 where the press vector is 0 (below 1e-5).
    static Vector3 Factor(Vector3 v, Vector3 dx0);

private:
    bool started_ = false;  // the last Init() captured a drag
};

}  // namespace Brelum
