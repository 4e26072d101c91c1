// Surrounder: the flat rectangle drawn just behind what a cell shows, and the
// measures and overlap tests of boxes that the tile model, the placement
// blocks and the stacking service use.
//
// As a block, Trig() measures what the cell (its own, or `cell`) shows, re-
// centres its own cell on that content when it surrounds itself, draws its
// mesh as a rectangle 0.01 behind the content's back face and fits its own box
// collider, when it has one, to that rectangle. Its own cell must hold a mesh.
//
// The static tests work in the plane of the screen: boxes are flattened (depth
// size 1, depth centre 0) before they are compared, and the corner counts
// bring each corner of one box into the other box's own unrotated frame.
#pragma once

#include <vector>

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Surrounder : public Function {
public:
    engine::Ref<engine::Node> cell;  // the cell to surround; missing: the own cell
    Bounds b;                        // the last rectangle drawn, in the own cell's local units

    void Trig() override;

    // ---- measures ----
    // What the target shows: renderers and interface elements of it and its
    // active descendants whose cells are systemically active.
    static Bounds GetVisibleSurround(engine::Node* target);
    // What the target shows at its own systemic order.
    static Bounds GetSurround(engine::Node* target);
    // The composed box colliders of the target and its active descendants in
    // the target's frame; `self` false leaves the target's own colliders out.
    static Bounds GetOverallBounds(engine::Node* target, bool isoSystemicOrder, bool self);
    // The measure of the cell as if its world rotation were none (computed,
    // the cell is not turned): the overall bounds with `surround`, else the
    // world bounds of its collider.
    static Bounds GetBox(engine::Node* Cell, bool surround, bool isoSystemicOrder, bool self);
    static Bounds MergeBox(const Bounds& b1, const Bounds& b2) { return Dodovav::MergeBox(b1, b2); }
    static Bounds SetZBounds(const Bounds& b, float zSize, float zCenter);

    // ---- tests ----
    static bool zIntersects(const Bounds& b1, const Bounds& b2);
    static bool zIntersects(const engine::Renderer* r, const engine::Collider* c);
    // At least one of the cell box's four x-y corners lies in the flattened reference.
    static bool ContainsVertices(const Bounds& reference, const Bounds& cell);
    // Either box has a corner in the other.
    static bool IsOverlapping(const Bounds& reference, const Bounds& cell);

    // How many corners of the collider box, pulled in by `epsilon` (local
    // units), lie in the flattened reference box of the reference cell's frame.
    static int ContainedVerticesCount(const Bounds& reference_bounds, const engine::Node* reference,
                                      const Bounds& collider_bounds, const engine::Node* collider_transform,
                                      float epsilon);
    static int ContainedVerticesCount(const Bounds& reference_bounds, const engine::Node* reference,
                                      const engine::BoxCollider* collider);
    static int ContainedVerticesCount(const engine::BoxCollider* reference_collider,
                                      const engine::BoxCollider* collider);
    static bool ContainsVertices(const engine::BoxCollider* reference_collider, const engine::BoxCollider* collider);
    static bool ContainsVertices(const Bounds& reference_bounds, const engine::Node* reference,
                                 const engine::BoxCollider* collider);
    static bool ContainsVertices(const engine::BoxCollider* reference_collider, const Bounds& target_bounds,
                                 const engine::Node* target);
    static bool ContainsVertices(const Bounds& reference_bounds, const engine::Node* reference,
                                 const Bounds& collider_bounds, const engine::Node* collider);
    // All four corners of the target lie in the englobing box.
    static bool IsFullyEnglobed(const engine::BoxCollider* target, const engine::BoxCollider* englobing);
    static bool IsOverlapping(const Bounds& bounds_reference, const engine::Node* reference, const Bounds& target_bounds,
                              const engine::Node* target);
    static bool IsOverlapping(const Bounds& bounds_reference, const engine::Node* reference,
                              const engine::BoxCollider* collider);
    static bool IsOverlapping(const engine::BoxCollider* collider1, const engine::BoxCollider* collider2);
    // The sides (0 to 4) on which the cell sticks out of the reference, depth ignored.
    static int GetCellNbOfOutsideRefEdges(const Bounds& reference, const Bounds& cell);
};

}  // namespace Brelum
