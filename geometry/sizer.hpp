// Sizer: resizes the box collider of one cell about a reference point of its
// box, from the state captured when the sizer was made.
//
// Every Resize works from the captured size, centre and pose, so repeated
// calls during a drag do not accumulate: a factor of (1, 1, 1) always gives
// the captured box back. Only the box collider changes (the cell's transform
// is not touched); the cell's visual decoration is then realigned to the new
// box. The pinning engine owns one sizer per resized box, for one drag.
#pragma once

#include <vector>

#include "geometry/collider_position.hpp"
#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"

namespace Brelum {

class Sizer {
public:
    engine::Ref<engine::Node> Target;       // the cell whose box collider is resized
    engine::Ref<engine::BoxCollider> col;   // its box collider
    Vector3 cs0;                            // the collider's local size at capture
    Vector3 localColliderPosition0;         // its local centre at capture
    Vector3 x0;                             // the cell's world position at capture
    Vector3 s0;                             // its world scale at capture
    Quaternion r0;                          // its world rotation at capture
    Bounds bounds;                          // the collider's unrotated world box at capture

    Sizer() = default;
    explicit Sizer(engine::Node* Target);

    // Captures the fields. A cell without a box collider is reported and the
    // sizer is left without one: its Resize then does nothing.
    void Init();
    // Resizes by `k` on the flagged axes (the cell's own axes), keeping the
    // reference point `corner` of the captured box in place.
    void Resize(Vector3 k, bool x, bool y, bool z, ColliderPosition::Ref corner);
    // The same on the axes the reference point governs: a side one axis, a
    // corner or the centre both (never depth).
    void Resize(Vector3 k, ColliderPosition::Ref corner);

    // Local coordinates of a world point in the frame given by a pose.
    static Vector3 InverseTransformPoint(Vector3 position, Vector3 lossyScale, Quaternion rotation, Vector3 point);
    // Realigns the visual decoration of the collider's cell to the collider.
    static void AlignVisuals(engine::BoxCollider* collider, bool x, bool y, bool z);
    static void AlignVisuals(engine::BoxCollider* collider, const std::vector<engine::Component*>& visuals, bool x,
                             bool y, bool z);
    // The visual components to realign, depth first: children that carry
    // "Filter Visual Alignement", or that have no collider and do not carry
    // "Filter Not Visual Alignement"; nested boxes with their own collider
    // stop the search.
    static std::vector<engine::Component*> GetVisualAlignementComponents(engine::Node* cell);
    // The cell's one visual: its cornered-rectangle highlight, else its
    // renderer, else its text input field.
    static void AddVisualComponent(engine::Node* transform, std::vector<engine::Component*>& list);
};

}  // namespace Brelum
