// Alignment: the guide line shown while a dragged box snaps to another box.
//
// When a magnet pulls the edge or corner of a box being moved or resized onto
// a line of another box, the block draws a thin flat rectangle on its guide
// cell along that line, stretched over both boxes. The magnets fill in
// `Reference` (the box snapped to), `Target` (the box that moves) and
// `position` (a point on the snap line) and run Trig(); Reset() or a run
// with either box missing takes the line away.
//
// A vertical guide runs along x = position.x, a horizontal one along
// y = position.y. The guide cell moves to the snap line at the reference's
// centre and the target's depth; its mesh is the rectangle over the merged
// box of the two, in the guide cell's own units. Thickness and the extra
// length (added when the target spans the whole guide) are real sizes,
// converted through the main camera.
//
// The static side search finds the boxes that line up with a box on its four
// sides: a flat box on each side, sized across the side and reaching through
// the depth the camera sees, is cast toward the screen's edge in that
// direction; the hits, ordered along the direction, are joined, each once,
// without the box itself and its children, and kept when palpable.
#pragma once

#include <vector>

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Alignment : public Function {
public:
    engine::Ref<engine::BoxCollider> Reference;  // the box snapped to
    engine::Ref<engine::BoxCollider> Target;     // the box that moves
    Vector3 position;                            // a point on the snap line (world)
    engine::Ref<engine::Node> Align;             // the guide cell; missing: the own cell
    bool vertical = true;                        // snap on x (a vertical line) or on y
    float borderWidth = 0.5f;                    // line thickness, real units
    float offset = 10;                           // extra length, real units
    bool NG = false;
    bool isoSystemicOrder = true;
    engine::Ref<engine::Material> alignment_material;  // given to the guide's renderer at start

    void Start() override;
    void Trig() override;
    // Clears both boxes and runs Trig(): the line goes.
    void Reset();

    // Moves the guide cell onto the snap line.
    static void SetPosition(Vector3 alignment_position, engine::Node* Align, engine::Node* Target,
                            engine::Node* Reference, bool vertical, bool surround, bool isoSystemicOrder);
    // Builds the line's rectangle over both boxes in the guide cell's mesh.
    // A guide cell without a mesh filter cannot show a line: reported, nothing drawn.
    static void SetBorders(engine::Node* Align, engine::Node* Target, engine::Node* Reference, float borderWidth,
                           float offset, bool vertical, bool surround, bool isoSystemicOrder, bool debug);
    // Divides every vertex axis by axis by the cell's world scale, so a mesh
    // built in world sizes shows at those sizes on that cell.
    static void SetGlobalScale(engine::Mesh* mesh, const engine::Node* Target);

    // ---- boxes lined up with a box ----
    using Colliders = std::vector<engine::BoxCollider*>;
    // Left, right, up, down; each box once, never the target or its children,
    // only palpable ones.
    static Colliders GetAlignmentBoxColliders(engine::BoxCollider* target);
    static Colliders GetSideAlignementColliders(engine::BoxCollider* target, Vector3 direction, float offset);
    static std::vector<engine::RaycastHit> GetAlignementRaycastHitsFromTarget(engine::BoxCollider* target,
                                                                             Vector3 direction, float offset);
    // The flat box on the side of the bounds facing the direction, as long as
    // that side plus `offset`.
    static Bounds GetSideBounds(const Bounds& ref_bounds, Vector3 direction, float offset);
    // Every hit of the bounds cast along the direction up to the screen's edge.
    static std::vector<engine::RaycastHit> GetAlignementRaycastHits(const Bounds& bounds, Quaternion rotation,
                                                                    Vector3 direction);
};

}  // namespace Brelum
