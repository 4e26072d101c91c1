// ResizeCollider: fits a cell's box collider to the box colliders below it,
// widened by a border, so that a container's box encloses its content.
//
// As a block, Trig() fits its target at once. The static operations fit any
// box collider to given bounds, at once or as an animation over frames (the
// motion service applies the size and the centre step by step). Bounds come
// in the frame of the collider's cell (a size in that frame, a world centre);
// a fit to zero-size bounds changes nothing. The content is every box collider
// on the cell and its active descendants, the collider itself included unless
// excepted, so running the block again widens the box again.
#pragma once

#include <vector>

#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"
#include "platform/task.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class ResizeCollider : public Function {
public:
    engine::Ref<engine::Node> Target;                               // missing: the own cell
    std::vector<engine::Ref<engine::BoxCollider>> additionalElements;  // counted as content too
    std::vector<engine::Ref<engine::BoxCollider>> exceptedElements;    // left out of the content
    float borderWidth = 2;                                          // added to width and height
    engine::Ref<engine::BoxCollider> target_collider;               // found at the last run

    void Trig() override;
    // Empties both lists (also the authoring editor's reset).
    void Reset();
    void OnEditorReset() override { Reset(); }

    using Colliders = std::vector<engine::Ref<engine::BoxCollider>>;
    static void _ResizeCollider(engine::BoxCollider* boxCollider, const Colliders& additionalElements,
                                const Colliders& exceptedElements, float borderWidth);
    static Bounds ColliderBounds(engine::BoxCollider* boxCollider, const Colliders& additionalElements,
                                 const Colliders& exceptedElements, const Varevor::Ability* filter, float borderWidth);
    static Bounds ColliderBounds(engine::BoxCollider* boxCollider, float borderWidth);
    // With `animation` steps of 1 or fewer the size and centre land at once.
    static void AlignColliderToBounds(engine::BoxCollider* collider, const Bounds& bounds, bool x, bool y, bool z,
                                      bool size, bool position, int animation);
    static void AlignColliderToBounds(engine::BoxCollider* collider, const Bounds& bounds, int animation);
    // A task: the centre always moves; the size with `size`.
    static engine::Task AlignColliderToBoundsAnimated(engine::BoxCollider* collider, Bounds bounds, bool x, bool y,
                                                      bool z, bool size, bool position, int animation);
    static engine::Task AlignColliderToBoundsAnimated(engine::BoxCollider* collider, Bounds bounds, int animation);
    // The motion operations: nothing unless the object is a box collider.
    static void BoxColliderLossySize(engine::Object* transform_object, Vector3 lossySize, bool x, bool y, bool z);
    static void BoxColliderPosition(engine::Object* transform_object, Vector3 global_position, bool x, bool y,
                                    bool z);
};

}  // namespace Brelum
