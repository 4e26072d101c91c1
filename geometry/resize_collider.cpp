/*
 * A fit runs in two halves: ColliderBounds() gathers the content boxes and composes them into one
 * Bounds, then AlignColliderToBounds() hands size and centre to the motion service as two separate
 * motions. Those motions call back into BoxColliderLossySize() and BoxColliderPosition(), which
 * convert the values to the collider's local frame and write them. Trig() chains both halves for
 * its target with no animation, while the task version does the second half over time and lets the
 * caller wait for it.
 */
#include "geometry/resize_collider.hpp"

#include <algorithm>

#include "platform/types.hpp"
#include "presentation/motion.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

// Compares pointers, so an additional element that is already a descendant does not enter the
// content twice.
bool Contains(const std::vector<engine::BoxCollider*>& list, const engine::BoxCollider* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

void ResizeCollider::Trig() {
    engine::Node* cell = Target.get();
    if (Check::isNull(cell)) cell = node();
    if (!cell) return;
    // Stored before it is tested, so a run that finds no collider also clears the result of the
    // previous one.
    target_collider = cell->GetComponent<engine::BoxCollider>();
    if (!target_collider) {
        Debugger::LogWarning(Cat("No collider to resize found in ", cell), cell);
        return;
    }
    _ResizeCollider(target_collider.get(), additionalElements, exceptedElements, borderWidth);
}

void ResizeCollider::Reset() {
    // `Target` and `borderWidth` keep their values.
    additionalElements.clear();
    exceptedElements.clear();
}

void ResizeCollider::_ResizeCollider(engine::BoxCollider* boxCollider, const Colliders& additionalElements,
                                     const Colliders& exceptedElements, float borderWidth) {
    if (!engine::IsAlive(boxCollider)) return;
    Bounds b = ColliderBounds(boxCollider, additionalElements, exceptedElements, nullptr, borderWidth);
    // Width and height follow the content; the z flag is off, so the box keeps its depth. Zero
    // animation steps apply the fit at once.
    AlignColliderToBounds(boxCollider, b, true, true, false, true, true, 0);
}

Bounds ResizeCollider::ColliderBounds(engine::BoxCollider* boxCollider, const Colliders& additionalElements,
                                      const Colliders& exceptedElements, const Varevor::Ability* filter,
                                      float borderWidth) {
    // The order below decides conflicts. The ability filter sees only the cell's own hierarchy, so
    // additional elements bypass it; exceptions are removed last, so a box in both lists is left
    // out.
    if (!engine::IsAlive(boxCollider)) return Bounds();
    engine::Node* cell = boxCollider->node();
    std::vector<engine::BoxCollider*> content = cell->GetComponentsInChildren<engine::BoxCollider>(false);
    if (engine::IsAlive(filter)) content = Varevor::Ability_::WhereAbility(content, filter);
    for (const auto& a : additionalElements)
        if (engine::BoxCollider* c = a.get(); c && !Contains(content, c)) content.push_back(c);
    for (const auto& e : exceptedElements)
        if (engine::BoxCollider* c = e.get()) content.erase(std::remove(content.begin(), content.end(), c), content.end());
    // Composing needs at least one box, so the collider's own stands in, even when it was excepted
    // or filtered out. The border is still added to it.
    if (content.empty()) {
        Debugger::LogError(Cat("Attempt to get a ColliderBounds with no colliders, setting ", boxCollider,
                               " bounds as default."),
                           cell);
        content.push_back(boxCollider);
    }
    Bounds b = Dodovav::RelativeComposedBounds(content, cell);
    // The border is a total and not a margin per side: with 2, content of 10 by 6 gives 12 by 8,
    // one unit more on each side. The depth is unchanged.
    if (borderWidth != 0) b.size += Vector3(borderWidth, borderWidth, 0);
    return b;
}

Bounds ResizeCollider::ColliderBounds(engine::BoxCollider* boxCollider, float borderWidth) {
    return ColliderBounds(boxCollider, {}, {}, nullptr, borderWidth);
}

void ResizeCollider::AlignColliderToBounds(engine::BoxCollider* collider, const Bounds& bounds, bool x, bool y, bool z,
                                           bool size, bool position, int animation) {
    if (!engine::IsAlive(collider) || Dodovav::IsEmpty(bounds)) return;
    // The platform reports a disabled collider's bounds as they are, so it
    // need not be enabled for the reading.
    Bounds current = collider->bounds();
    // Both starting values come from the one reading taken above, before either motion is
    // launched, so resizing first cannot shift the start of the centre's motion.
    Trajectory trajectory = Trajectory::Linear(animation);
    if (size)
        Motion::LaunchAnimation(&BoxColliderLossySize, trajectory, collider, current.size, bounds.size, x, y, z, false);
    if (position)
        Motion::LaunchAnimation(&BoxColliderPosition, trajectory, collider, current.center, bounds.center, x, y, z,
                                false);
}

void ResizeCollider::AlignColliderToBounds(engine::BoxCollider* collider, const Bounds& bounds, int animation) {
    AlignColliderToBounds(collider, bounds, true, true, false, true, true, animation);
}

// `bounds` is taken by value because the task can suspend and outlive the caller's variable. The
// position flag is ignored: the centre is moved whatever it says.
engine::Task ResizeCollider::AlignColliderToBoundsAnimated(engine::BoxCollider* colliderIn, Bounds bounds, bool x,
                                                           bool y, bool z, bool size, bool /*position*/,
                                                           int animation) {
    // A Ref instead of the raw pointer, since the object may be destroyed while the task is
    // suspended.
    engine::Ref<engine::BoxCollider> collider(colliderIn);
    if (!collider || Dodovav::IsEmpty(bounds)) co_return;
    Bounds current = collider->bounds();
    Trajectory trajectory = Trajectory::Linear(animation);
    engine::Ref<Motion> centre(Motion::NewMotion(&BoxColliderPosition, trajectory, collider.get(), current.center,
                                                 bounds.center, x, y, z, false));
    // Started without being awaited, so that size and centre change side by side. The task's end
    // is tied to the centre's motion alone.
    if (size)
        if (Motion* m = Motion::NewMotion(&BoxColliderLossySize, trajectory, collider.get(), current.size, bounds.size,
                                          x, y, z, false))
            m->Animate();
    if (!centre) co_return;
    co_await centre->_Animate(false);
    // This task made the centre's motion and destroys it when done. The reference is tested again
    // because the motion may have vanished during the wait.
    if (centre) engine::Object::DestroyImmediate(centre.get());
}

engine::Task ResizeCollider::AlignColliderToBoundsAnimated(engine::BoxCollider* collider, Bounds bounds,
                                                           int animation) {
    // Passing false for position does not hold the centre still, as the called task ignores that
    // flag.
    co_await AlignColliderToBoundsAnimated(collider, bounds, true, true, false, true, false, animation);
}

void ResizeCollider::BoxColliderLossySize(engine::Object* transform_object, Vector3 lossySize, bool x, bool y,
                                          bool z) {
    auto* box = dynamic_cast<engine::BoxCollider*>(transform_object);
    if (!engine::IsAlive(box)) return;
    // A collider's size is stored before scaling, so the wanted world size is divided by the
    // cell's scale: 6 at a scale of 2 is stored as 3. Axes without a flag keep the stored size.
    Vector3 wanted = Dodovav::div(lossySize, box->transform()->lossyScale());
    Dodovav::SetSize(box, Dodovav::Restrict(wanted, box->size(), x, y, z), true);
}

void ResizeCollider::BoxColliderPosition(engine::Object* transform_object, Vector3 global_position, bool x, bool y,
                                         bool z) {
    auto* box = dynamic_cast<engine::BoxCollider*>(transform_object);
    if (!engine::IsAlive(box)) return;
    // The flags are applied after the conversion, so on a turned cell x, y and z mean the cell's
    // own axes and not the world's.
    Vector3 local = box->transform()->InverseTransformPoint(global_position);
    box->setCenter(Dodovav::Restrict(local, box->center(), x, y, z));
}

ENGINE_TYPE(ResizeCollider, Function) {
    r.field("Target", &ResizeCollider::Target)
        .field("additionalElements", &ResizeCollider::additionalElements)
        .field("exceptedElements", &ResizeCollider::exceptedElements)
        .field("borderWidth", &ResizeCollider::borderWidth)
        .field("target_collider", &ResizeCollider::target_collider)
        .method("Reset", &ResizeCollider::Reset);
}

}  // namespace Brelum
