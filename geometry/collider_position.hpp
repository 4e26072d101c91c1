// ColliderPosition: the nine reference points of a box and the toolkit with
// which sizing, pinning, magnets and selection reason about boxes.
//
// Reference points (`Ref`): the four side middles, the four corners and the
// centre, Left 1 ... Center 9; 0 is no point and is what the searches answer
// when no candidate is left. Up is +y and right +x in the frame the offsets
// are applied in; a reference point keeps the depth of the box centre.
//
// Bounds of a collider are its world axis-aligned bounds. Two boxes are
// bonded when a side of one lies within a tolerance (0.1 for the pinning
// engine) of a side of the other; a facing bond also wants them to overlap
// by more than 0.1 on the other axis, so boxes touching at a corner are not
// bonded. Overlap tests are strict: ranges that touch, or overlap by exactly
// the tolerance, do not overlap.
//
// Searches take the members in value order, sort with a stable sort and take
// the first, so ties go to the lower value (TopLeft before BottomRight).
//
// As a block, Trig() publishes the world position of one reference point of
// `collider` in `position`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class ColliderPosition : public Function {
public:
    enum class Ref : std::int32_t {
        Left = 1,
        TopLeft = 2,
        Top = 3,
        TopRight = 4,
        Right = 5,
        BottomRight = 6,
        Bottom = 7,
        BottomLeft = 8,
        Center = 9,
    };
    static constexpr Ref None = static_cast<Ref>(0);

    engine::Ref<engine::BoxCollider> collider;  // the box whose reference point is published
    Vector3 position;                           // output: that point's world position
    Ref reference = Ref::Center;

    void Trig() override;

    // ---- the table of reference points ----
    static Vector3 GetRefDirection(Ref colliderPositionRef);
    // 0 when the direction's x is set, 1 when only its y is, -1 otherwise.
    static int GetRefAxis(Ref colliderPositionRef);
    static Ref GetOppositeRef(Ref reference);
    // The same point, or a corner on the side `reference`.
    static bool IsComposedOf(Ref current, Ref reference);
    // The four sides in the order every side-by-side walk follows: Left, Right, Bottom, Top.
    static const std::vector<Ref>& GetCorners();
    // The member's name; no text for a value that is not a member.
    static std::string ToString(Ref reference);
    // The offset from the centre in box sizes, (0, 0, 0) for Center and non-members.
    static Vector3 GetOffset(Ref reference);

    // ---- positions ----
    // On the collider's own (possibly turned and scaled) box.
    static Vector3 GetPosition(const engine::BoxCollider* collider, Ref reference);
    static Vector3 GetBoundedPosition(const Bounds& bounds, Ref reference);
    // The point of the axis-aligned box turned about `position` by `rotation`.
    static Vector3 GetOverallPosition(const Bounds& bounds, Vector3 position, Quaternion rotation, Ref reference);
    // Over the collider's unrotated world box, turned with its cell: the
    // point of the collider's own box (GetPosition) for any turn.
    static Vector3 GetOverallPosition(const engine::BoxCollider* collider, Ref reference);
    // The collider's unrotated world box (simple size) placed as it lies while
    // its cell is unturned: the box that GetOverallPosition turns about the cell.
    static Bounds UnturnedBox(const engine::BoxCollider* collider);

    // ---- nearest reference points ----
    static Ref ClosestCornerFromPoint(Vector3 point, const Bounds& bounds, bool onlyCorner, bool center);
    static Ref ClosestCornerFromDirection(Vector3 point, Vector3 direction, const engine::BoxCollider* collider,
                                          bool onlyCorner, bool center);
    static Ref GetClosestCorner(const Bounds& bounds, Vector3 position, Quaternion rotation, Ref corner);
    static Ref GetClosestCorner(const engine::BoxCollider* collider, Ref corner);
    // Which point of the collider's own box points the way `corner` of its world box points.
    static Ref ReverseGetClosestCorner(const engine::BoxCollider* col, Ref corner);

    // ---- overlaps and alignment ----
    // The y ranges overlap by more than epsilon (the boxes can sit side by side).
    static bool HasHorizontalOverlap(const Bounds& Target, const Bounds& Reference, float epsilon);
    static bool HasHorizontalOverlap(const engine::Collider* Target, const engine::Collider* Reference, float epsilon);
    // The x ranges overlap by more than epsilon.
    static bool HasVerticalOverlap(const Bounds& Target, const Bounds& Reference, float epsilon);
    static bool HasVerticalOverlap(const engine::Collider* Target, const engine::Collider* Reference, float epsilon);
    // On x when direction.x is 0, else on y.
    static bool HasOverlap(const Bounds& Target, const Bounds& Reference, Vector3 direction, float epsilon);
    static bool HasOverlap(const engine::Collider* Target, const engine::Collider* Reference, Vector3 direction,
                           float epsilon);
    // On y for axis 0, on x for any other axis.
    static bool HasOverlap(const Bounds& Target, const Bounds& Reference, int axis, float epsilon);
    static bool HasOverlap(const engine::Collider* Target, const engine::Collider* Reference, int axis,
                           float epsilon);
    // The centres differ by at most 0.1 on x, or on y with `horizontal`.
    static bool IsCentered(const Bounds& Target, const Bounds& Reference, bool horizontal);
    static bool IsCentered(const engine::Collider* Target, const engine::Collider* Reference, bool horizontal);
    // `reference` lies beyond the side `TargetColliderRef` of Target (sides only).
    static bool IsInDirection(const Bounds& Target, const Bounds& reference, Ref TargetColliderRef, float epsilon);
    static bool IsInDirection(const engine::Collider* Target, const engine::Collider* reference, Ref TargetColliderRef,
                              float epsilon);

    // ---- bonds ----
    // Side bond: Target's side lies within epsilon of either side of Reference on that axis.
    static bool IsBonded(const Bounds& Target, const Bounds& Reference, Ref TargetColliderRef, float epsilon);
    static bool IsBonded(const engine::Collider* Target, const engine::Collider* Reference, Ref TargetColliderRef,
                         float epsilon);
    // Facing bond (ReferenceColliderRef the opposite side) or same-side bond
    // (the same side), with more than 0.1 of overlap on the other axis.
    static bool IsBonded(const Bounds& Target, const Bounds& Reference, Ref TargetColliderRef, Ref ReferenceColliderRef,
                         float epsilon);
    static bool IsBonded(const engine::Collider* Target, const engine::Collider* Reference, Ref TargetColliderRef,
                         Ref ReferenceColliderRef, float epsilon);
    // Whether a row of facing boxes among the children of Source's cell leads
    // from Target, side after side, to Reference. A row that comes back to a
    // box already passed ends with false.
    static bool IsChainedBondedInSource(const engine::BoxCollider* Target, const engine::BoxCollider* Reference,
                                        const engine::BoxCollider* Source, Ref TargetColliderRef, float epsilon);
    // Whether such a row leads from Target to a box side-bonded to Source itself.
    static bool IsChainedBondedToSource(const engine::BoxCollider* Target, const engine::BoxCollider* Source,
                                        Ref TargetColliderRef, float epsilon);

    // ---- sides of axis-aligned bounds ----
    static float left(const Bounds& b) { return b.center.x - b.size.x * 0.5f; }
    static float right(const Bounds& b) { return b.center.x + b.size.x * 0.5f; }
    static float bottom(const Bounds& b) { return b.center.y - b.size.y * 0.5f; }
    static float top(const Bounds& b) { return b.center.y + b.size.y * 0.5f; }
};

}  // namespace Brelum
