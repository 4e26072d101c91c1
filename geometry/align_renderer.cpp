/*
 * Fits a visual to a box by measuring both, dividing the box's size by the visual's and
 * multiplying the visual's local scale by that ratio. Trig picks a renderer and a collider, the
 * shorter static forms look up whatever they were not given, and all of them end in the
 * eight-argument _AlignRenderer. AlignVisual is a separate route for components that may be
 * resized by other means than scale, a choice it leaves to SetLocalScale. The ratio is relative to
 * the size measured at that moment, so it has to be taken before the scale is set.
 */
#include "geometry/align_renderer.hpp"

#include "connectors/cropper.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "presentation/highlight.hpp"
#include "presentation/text_input_settings.hpp"
#include "runtime/ability.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/observer.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

Vector3 WorldCentre(const engine::BoxCollider* c) { return c->transform()->TransformPoint(c->center()); }

// The first present renderer one level below the cell whose cell carries the alignment ability.
engine::Renderer* FirstAligned(engine::Node* cell) {
    for (engine::Renderer* r : Cell::GetFirstLevelComponents<engine::Renderer>(cell))
        if (engine::IsAlive(r) && Varevor::Ability_::Is(r->node(), "Filter Visual Alignement")) return r;
    return nullptr;
}

}  // namespace

void AlignRenderer::Trig() {
    engine::Node* own = node();
    if (!own) return;
    engine::Node* reference = Target.get();
    if (!reference) reference = own;
    engine::Renderer* r = renderer.get();
    if (Check::isNull(r)) r = own->GetComponentInChildren<engine::Renderer>();
    engine::BoxCollider* collider = reference->GetComponent<engine::BoxCollider>();
    // A box on the visual's own cell would grow with the scale it is meant to set: a visual 2 wide
    // in a box 4 wide becomes 4 in 8, and the ratio stays 2.
    if (!r || (r->node() == reference && collider)) {
        Debugger::LogWarning("AlignRenderer on itself, use ResetCollider instead !", own);
        return;
    }
    // The reference cell has no box of its own at this point, so the search starts at its parent
    // and goes up from there.
    if (!collider && reference->parent()) collider = reference->parent()->GetComponentInParent<engine::BoxCollider>();
    if (!collider) {
        Debugger::LogWarning(Cat(this, ": no box collider found to align with"), own);
        return;
    }
    _AlignRenderer(r, collider, size, position, x, y, z, rotation);
}

void AlignRenderer::_AlignRenderer(engine::Renderer* r, engine::BoxCollider* collider, bool size, bool position, bool x,
                                   bool y, bool z, bool rotation) {
    if (!engine::IsAlive(r) || !engine::IsAlive(collider) || !r->enabled() || !collider->enabled()) return;
    engine::Node* cell = r->node();
    engine::Transform* t = cell->transform();
    Vector3 u, v;
    // Turning comes first so that both share the same axes and their unrotated sizes can be
    // compared axis by axis. Without rotation the world bounds are compared, and these widen with
    // a turn: a 2 by 2 square at 45 degrees measures about 2.83 each way.
    if (rotation) {
        t->setRotation(collider->transform()->rotation());
        u = Dodovav::GetUnrotatedSize(static_cast<const engine::Collider*>(collider));
        v = Dodovav::GetUnrotatedSize(r);
    } else {
        u = collider->bounds().size;
        v = r->bounds().size;
    }
    // A 6 by 4 box over a 3 by 2 visual gives k = (2, 2), so a local scale of 0.5 becomes 1 on x
    // and y. The old z is put back, so the z flag has no effect on the scale.
    Vector3 k = Dodovav::div(u, v);
    Vector3 local = t->localScale();
    Vector3 wanted = Dodovav::Z(Vector3::Scale(local, k), local.z);
    if (size) {
        // A cornered rectangle is resized by its own Trig; neither the ratio nor the axis flags
        // reach it.
        if (auto* frame = cell->GetComponent<CorneredRectangleMesh>())
            frame->Trig();
        else
            Dodovav::SetLocalScale(cell, Dodovav::Restrict(wanted, local, x, y, z), true);
    }
    if (position) Dodovav::SetPosition(cell, WorldCentre(collider), x, y, z, true);
}

void AlignRenderer::_AlignRenderer(engine::Renderer* r, bool size, bool position, bool x, bool y, bool z) {
    if (!engine::IsAlive(r)) return;
    engine::BoxCollider* collider = r->node()->GetComponentInParent<engine::BoxCollider>();
    if (!collider) return;
    _AlignRenderer(r, collider, size, position, x, y, z, true);
}

void AlignRenderer::_AlignRenderer(engine::Node* cell, bool size, bool position, bool x, bool y, bool z) {
    if (Check::isNull(cell)) return;
    if (auto* r = cell->GetComponent<engine::Renderer>()) _AlignRenderer(r, size, position, x, y, z);
}

void AlignRenderer::_AlignVisualAlignementChildren(engine::BoxCollider* boxCollider, bool size, bool position, bool x,
                                                   bool y, bool z, bool rotation) {
    if (!engine::IsAlive(boxCollider)) return;
    if (engine::Renderer* r = FirstAligned(boxCollider->node()))
        _AlignRenderer(r, boxCollider, size, position, x, y, z, rotation);
}

// The given cell only serves to find the renderer. The box is then looked up from the renderer's
// cell upwards, so it can be a nearer one than the given cell's; the collider form aligns to
// exactly the box it receives.
void AlignRenderer::_AlignVisualAlignementChildren(engine::Node* cell, bool size, bool position, bool x, bool y,
                                                   bool z) {
    if (Check::isNull(cell)) return;
    if (engine::Renderer* r = FirstAligned(cell)) _AlignRenderer(r, size, position, x, y, z);
}

void AlignRenderer::AlignVisual(engine::Component* visual, engine::BoxCollider* collider, bool size, bool position,
                                bool x, bool y, bool z) {
    if (!engine::IsAlive(visual) || !engine::IsAlive(collider)) return;
    engine::Node* cell = visual->node();
    cell->transform()->setRotation(collider->transform()->rotation());
    // Measured after the turn and before any scaling, since SetLocalScale multiplies the present
    // size by this ratio.
    Vector3 k = Dodovav::div(Dodovav::GetUnrotatedSize(static_cast<const engine::Collider*>(collider)),
                             Dodovav::GetUnrotatedSize(visual));
    if (position) Dodovav::SetPosition(cell, WorldCentre(collider), x, y, z, true);
    if (size) {
        SetLocalScale(visual, k, x, y, z);
        if (auto* cropper = cell->GetComponent<Cropper>()) {
            cropper->AdaptModel();
            cropper->ApplyCropping();
        }
    }
}

void AlignRenderer::SetLocalScale(engine::Component* visual, Vector3 k, bool x, bool y, bool z) {
    if (!engine::IsAlive(visual)) return;
    // A zero ratio would flatten the visual, and no later multiplication could bring a zero scale
    // back. z is not tested because its scale is kept.
    if ((k.x == 0 && x) || (k.y == 0 && y)) return;
    engine::Node* cell = visual->node();
    // An input field is resized through its rectangle, leaving the cell's scale alone: a width of
    // 100 with k.x = 1.5 becomes 150. SetPointSize follows, when the new rectangle is in place.
    if (auto* field = dynamic_cast<engine::InputField*>(visual)) {
        auto* rect = cell->GetComponent<engine::RectTransform>();
        if (rect) {
            engine::Rect r = rect->rect();
            Vector2 scaled(x ? r.width * k.x : r.width, y ? r.height * k.y : r.height);
            Dodovav::SetSizeDelta(rect, scaled, true);
        }
        if (auto* settings = cell->GetComponent<TextInputSettings>()) settings->SetPointSize();
        (void)field;
        return;
    }
    if (auto* frame = dynamic_cast<CorneredRectangleMesh*>(visual)) {
        frame->Trig();
        return;
    }
    Vector3 local = cell->transform()->localScale();
    Vector3 wanted = Dodovav::Z(Vector3::Scale(local, k), local.z);
    Dodovav::SetLocalScale(cell, Dodovav::Restrict(wanted, local, x, y, z), true);
}

engine::Task AlignRenderer::_AlignRendererAnimated(engine::BoxCollider* boxCollider, bool size, bool position, bool x,
                                                   bool y, bool z) {
    engine::Ref<engine::BoxCollider> box(boxCollider);
    if (!box) co_return;
    engine::Renderer* r = FirstAligned(box->node());
    if (!r) co_return;
    co_await _AlignRendererAnimated(r, box.get(), size, position, x, y, z);
}

engine::Task AlignRenderer::_AlignRendererAnimated(engine::Renderer* rendererIn, engine::BoxCollider* boxCollider,
                                                   bool size, bool position, bool x, bool y, bool z) {
    // The task lives across frames, so both objects are held as Ref and tested on each pass;
    // losing either one during the wait ends the task.
    engine::Ref<engine::Renderer> r(rendererIn);
    engine::Ref<engine::BoxCollider> box(boxCollider);
    Varevor::Observer moved, scaled;
    for (int i = 0;; ++i) {
        if (!r || !box) co_return;
        if (i >= 1) {
            engine::Transform* t = r->transform();
            // Sampled before this pass aligns again. The scale is looked at only when the position
            // gave no reason to go on. With neither flag set, the task ends after one alignment.
            bool goOn = (position && moved.OnChange(engine::Value(t->position()))) ||
                        (size && scaled.OnChange(engine::Value(t->lossyScale())));
            if (!goOn || i >= 100) {
                if (i >= 99) Debugger::LogError(Cat("Stack Overflow in _AlignRendererAnimated on ", r.get()), r.get());
                co_return;
            }
        }
        _AlignRenderer(r.get(), box.get(), size, position, x, y, z, true);
        co_await engine::NextFrame{};
    }
}

ENGINE_TYPE(AlignRenderer, Function) {
    r.field("Target", &AlignRenderer::Target)
        .field("renderer", &AlignRenderer::renderer)
        .field("position", &AlignRenderer::position)
        .field("size", &AlignRenderer::size)
        .field("rotation", &AlignRenderer::rotation)
        .field("x", &AlignRenderer::x)
        .field("y", &AlignRenderer::y)
        .field("z", &AlignRenderer::z);
}

}  // namespace Brelum
