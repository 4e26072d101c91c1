/*
 * Finds the box to highlight, optionally moves the highlighter cell onto it, and rebuilds the
 * cell's border mesh to its size. The two Trig versions differ in whether the cell is moved and
 * whether a target is required.
 */
#include "presentation/highlight.hpp"

#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/cell.hpp"

namespace Brelum {

engine::BoxCollider* HighLight::TargetBox() const {
    // A set target without a box yields none; the search above the cell is for an unset target.
    if (engine::Node* t = Target.get()) return t->GetComponent<engine::BoxCollider>();
    engine::Node* own = node();
    engine::Node* above = own ? own->parent() : nullptr;
    return above ? above->GetComponentInParent<engine::BoxCollider>() : nullptr;
}

void HighLight::Fit(engine::BoxCollider* box, bool place) {
    engine::Node* own = node();
    if (!own || !box) return;
    engine::Transform* t = own->transform();
    if (place) {
        if (!own->activeSelf()) {
            own->SetActive(true);
            Cell::SystemicUpdate(own);
        }
        t->SetPositionAndRotation(box->transform()->TransformPoint(box->center()), box->transform()->rotation());
    }
    auto* filter = own->GetComponent<engine::MeshFilter>();
    if (!filter) return;
    // The border is drawn in the own cell's units.
    Bounds b(Vector3::zero(), Dodovav::div(Dodovav::SimpleBounds(box).size, t->lossyScale()));
    Dodovav::GetCorneredFrameMesh(filter->mesh(), b, borderWidth, cornerRadius, 8);
}

void HighLight::Trig() {
    // Without this check TargetBox would fall back to a box above and the cell would move there.
    if (!Target.get()) return;
    Fit(TargetBox(), true);
}

void CorneredRectangleMesh::Trig() {
    Fit(TargetBox(), false);
}

ENGINE_TYPE(HighLight, Function) {
    r.field("Target", &HighLight::Target)
        .field("borderWidth", &HighLight::borderWidth)
        .field("cornerRadius", &HighLight::cornerRadius);
}
ENGINE_TYPE(CorneredRectangleMesh, HighLight) {}

}  // namespace Brelum
