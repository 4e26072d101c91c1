/*
 * Scales a cell's box collider about a fixed point of the box it had at capture, then lines the
 * cell's decoration up with the result. The constructor runs Init, which stores the size, centre
 * and pose that Resize multiplies, so Init has to run before a Resize can do anything. Resize
 * brings the reference point into collider-local coordinates, places the centre relative to it and
 * ends in AlignVisuals. The static helpers hold no state and gather the components that
 * AlignRenderer moves.
 */
#include "geometry/sizer.hpp"

#include <cmath>

#include "geometry/align_renderer.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "presentation/highlight.hpp"
#include "runtime/ability.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

Sizer::Sizer(engine::Node* target) : Target(target) { Init(); }

void Sizer::Init() {
    engine::Node* t = Target.get();
    if (Check::isNull(t)) return;
    engine::BoxCollider* box = t->GetComponent<engine::BoxCollider>();
    // Stored before the null test, so running Init again on a cell that has lost its box clears
    // the earlier collider and Resize stops at its own check.
    col = box;
    if (!box) {
        Debugger::LogError(Cat("Sizer: ", t->name(), " has no box collider to resize"), t);
        return;
    }
    engine::Transform* tr = t->transform();
    cs0 = box->size();
    localColliderPosition0 = box->center();
    x0 = tr->position();
    s0 = tr->lossyScale();
    r0 = tr->rotation();
    // The unrotated world box placed as the unturned cell holds it, so that
    // turning it about the cell's position gives the collider's own points.
    bounds = ColliderPosition::UnturnedBox(box);
}

void Sizer::Resize(Vector3 k, bool x, bool y, bool z, ColliderPosition::Ref corner) {
    engine::BoxCollider* box = col.get();
    if (!box) return;  // no collider captured, or destroyed since
    Vector3 current = box->size();
    // A negative factor mirrors the box across the reference point, and Abs keeps its size
    // positive. Axes that are not flagged take the collider's present size, not the captured one.
    Vector3 size = Dodovav::Restrict(Dodovav::Abs(Vector3::Scale(cs0, k)), current, x, y, z);
    Vector3 anchor = ColliderPosition::GetOverallPosition(bounds, x0, r0, corner);
    Vector3 p = InverseTransformPoint(x0, s0, r0, anchor);
    // Scaling the distance from p is what holds p still. With a captured width of 2 centred on 0
    // and the left side as reference, p.x is -1; k.x = 2 gives a centre of -1 + 1 * 2 = 1 and a
    // width of 4, so the box spans -1 to 3.
    Vector3 centre = p + Vector3::Scale(localColliderPosition0 - p, k);
    box->setCenter(Dodovav::Restrict(centre, box->center(), x, y, z));
    Dodovav::SetSize(box, size, true);
    AlignVisuals(box, true, true, false);
}

void Sizer::Resize(Vector3 k, ColliderPosition::Ref corner) {
    Vector3 d = ColliderPosition::GetRefDirection(corner);
    Resize(k, d.x != 0, d.y != 0, false, corner);
}

Vector3 Sizer::InverseTransformPoint(Vector3 position, Vector3 lossyScale, Quaternion rotation, Vector3 point) {
    // Undoes translation, rotation and scale in that order, the reverse of how a transform applies
    // them; swapping the last two would misplace points of a turned cell with uneven scale.
    return Dodovav::div(rotation.inverse() * (point - position), lossyScale);
}

void Sizer::AlignVisuals(engine::BoxCollider* collider, bool x, bool y, bool z) {
    if (!engine::IsAlive(collider)) return;
    AlignVisuals(collider, GetVisualAlignementComponents(collider->node()), x, y, z);
}

void Sizer::AlignVisuals(engine::BoxCollider* collider, const std::vector<engine::Component*>& visuals, bool x, bool y,
                         bool z) {
    for (engine::Component* visual : visuals) AlignRenderer::AlignVisual(visual, collider, true, true, x, y, z);
}

namespace {

void CollectVisuals(engine::Node* cell, std::vector<engine::Component*>& out) {
    // Index walk over a copy: aligning never changes the hierarchy, but the list is the cell's own.
    const std::vector<engine::Node*> children = cell->children();
    for (engine::Node* child : children) {
        if (!engine::IsAlive(child)) continue;
        // The first tag wins: a child carrying both is taken, even with a collider. A refused
        // child takes its whole subtree out of the search.
        bool taken = Varevor::Ability_::Is(child, "Filter Visual Alignement") ||
                     (!child->GetComponent<engine::Collider>() &&
                      !Varevor::Ability_::Is(child, "Filter Not Visual Alignement"));
        if (!taken) continue;
        Sizer::AddVisualComponent(child, out);
        CollectVisuals(child, out);
    }
}

}  // namespace

std::vector<engine::Component*> Sizer::GetVisualAlignementComponents(engine::Node* cell) {
    std::vector<engine::Component*> out;
    if (!Check::isNull(cell)) CollectVisuals(cell, out);
    return out;
}

void Sizer::AddVisualComponent(engine::Node* transform, std::vector<engine::Component*>& list) {
    if (Check::isNull(transform)) return;
    // At most one entry per node, so a node with both a mesh and a renderer is not aligned twice.
    if (auto* mesh = transform->GetComponent<CorneredRectangleMesh>())
        list.push_back(mesh);
    else if (auto* r = transform->GetComponent<engine::Renderer>())
        list.push_back(r);
    else if (auto* field = transform->GetComponent<engine::InputField>())
        list.push_back(field);
}

ENGINE_TYPE(Sizer, engine::NoBase) {
    r.field("Target", &Sizer::Target)
        .field("col", &Sizer::col)
        .field("cs0", &Sizer::cs0)
        .field("localColliderPosition0", &Sizer::localColliderPosition0)
        .field("x0", &Sizer::x0)
        .field("s0", &Sizer::s0)
        .field("r0", &Sizer::r0)
        .field("bounds", &Sizer::bounds)
        .method("Init", &Sizer::Init);
}

}  // namespace Brelum
