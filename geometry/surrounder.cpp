/*
 * Builds the rectangle around a cell's visible content and answers containment and overlap
 * questions about boxes. Trig merges the world bounds of what is shown, recentres its own cell on
 * them when that is the target, and turns the box into local values for the mesh. The measuring
 * functions return a default box for a null cell. The tests that take nodes or box colliders rest
 * on ContainedVerticesCount, which allows for rotation, while those on plain Bounds compare x and
 * y directly.
 */
#include "geometry/surrounder.hpp"

#include <algorithm>

#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "presentation/drawer.hpp"
#include "runtime/check.hpp"
#include "runtime/fractal.hpp"

namespace Brelum {

using engine::Node;
using engine::Vector3;

namespace {

// Gives every box the same depth range, -0.5 to 0.5, so a test between two of them, or with a
// point at z = 0, is decided by x and y alone.
Bounds Flat(const Bounds& b) { return Surrounder::SetZBounds(b, 1, 0); }

// The renderers of the target and its active descendants, without the first
// one when it is the surrounder's own rectangle.
std::vector<engine::Renderer*> ShownRenderers(Node* target) {
    std::vector<engine::Renderer*> list = target->GetComponentsInChildren<engine::Renderer>(false);
    // Left in, the rectangle drawn last time would count as content, and the box could grow but
    // not shrink back.
    if (!list.empty() && list.front()->GetComponent<Surrounder>()) list.erase(list.begin());
    return list;
}

}  // namespace

void Surrounder::Trig() {
    Node* own = node();
    if (!own) return;
    Node* target = cell.get();
    if (!target) {
        target = own;
        cell = own;
    }
    auto* filter = own->GetComponent<engine::MeshFilter>();
    if (!filter) return;
    engine::Transform* t = own->transform();

    b = GetVisibleSurround(target);
    Vector3 scale = t->lossyScale();
    // The offset from the cell to the content's centre, in local units of an unturned cell. It is
    // taken before the cell moves, since the children are shifted by it.
    Vector3 v = Dodovav::div(b.center - t->position(), scale);
    Vector3 o = v;
    if (target == own) {
        // Re-centre the cell on its content, the content staying where it is.
        for (Node* child : own->children())
            if (engine::IsAlive(child))
                child->transform()->setLocalPosition(child->transform()->localPosition() - v);
        // The move cancels the shift of the children. With the cell at x = 1, scale 2 and content
        // centred on x = 5, v.x is 2: a child at local 3 goes to 1 and is still at world 7 once
        // the cell is at 5.
        Dodovav::SetPosition(own, b.center, true);
        o = Vector3::zero();
    }
    Vector3 half = b.extents();
    // From here b holds local values, not world ones. The centre is put 0.01 world units beyond
    // the content's highest z, so the rectangle does not share a plane with it; half is still in
    // world units, hence the division.
    b.center = Vector3(o.x, o.y, o.z + (half.z + 0.01f) / scale.z);
    b.setExtents(Dodovav::div(half, scale));

    Drawer::Rectangle(filter->mesh(), b);
    Drawer::AlignCollider(own);
}

Bounds Surrounder::GetVisibleSurround(Node* target) {
    Bounds out;
    if (Check::isNull(target)) return out;
    for (engine::Renderer* r : ShownRenderers(target)) {
        auto* f = r->GetComponent<fractal>();
        if (f && f->active) out = MergeBox(out, r->bounds());
    }
    for (engine::Graphic* g : target->GetComponentsInChildren<engine::Graphic>(false)) {
        auto* f = g->GetComponent<fractal>();
        // A graphic counts by its position alone, without width or height, so the box need not
        // cover the whole of a text.
        if (f && f->active) out = MergeBox(out, Bounds(g->transform()->position(), Vector3(0, 0, 0.1f)));
    }
    return out;
}

Bounds Surrounder::GetSurround(Node* target) {
    Bounds out;
    if (Check::isNull(target)) return out;
    auto* own = target->GetComponent<fractal>();
    if (!own) return out;
    // Content is chosen by the target's own systemicOrder and, for renderers, by being enabled;
    // unlike GetVisibleSurround, the fractal's active flag is not asked.
    int order = own->systemicOrder;
    for (engine::Renderer* r : ShownRenderers(target)) {
        auto* f = r->GetComponent<fractal>();
        if (r->enabled() && f && f->systemicOrder == order) out = MergeBox(out, r->bounds());
    }
    for (engine::Graphic* g : target->GetComponentsInChildren<engine::Graphic>(false)) {
        auto* f = g->GetComponent<fractal>();
        engine::RectTransform* rt = g->rectTransform();
        if (!f || f->systemicOrder != order || !rt) continue;
        engine::Rect rect = rt->rect();
        Vector3 ls = g->transform()->localScale();
        Bounds box;
        box.center = g->transform()->position();
        // Extents are half sizes: a rect of 100 by 40 at local scale 0.5 gives 25 by 10.
        box.setExtents({rect.width * ls.x / 2, rect.height * ls.y / 2, 0.1f});
        out = MergeBox(out, box);
    }
    return out;
}

Bounds Surrounder::GetOverallBounds(Node* target, bool /*isoSystemicOrder*/, bool self) {
    if (Check::isNull(target)) return Bounds();
    std::vector<engine::BoxCollider*> colliders = target->GetComponentsInChildren<engine::BoxCollider>(false);
    // Without self only the boxes of descendants remain, so a cell whose one box is its own leaves
    // an empty list.
    if (!self)
        colliders.erase(std::remove_if(colliders.begin(), colliders.end(),
                                       [target](engine::BoxCollider* c) { return c->node() == target; }),
                        colliders.end());
    return Dodovav::RelativeComposedBounds(colliders, target);
}

Bounds Surrounder::GetBox(Node* Cell, bool surround, bool /*isoSystemicOrder*/, bool self) {
    if (Check::isNull(Cell)) return Bounds();
    if (surround) {
        // The overall box is measured in the cell's frame and its centre turned
        // back into the world; with the cell unturned that last turn is none.
        Bounds box = GetOverallBounds(Cell, false, self);
        box.center = Dodovav::GetPositionRelativeToRef(box.center, Cell);
        return box;
    }
    if (auto* collider = Cell->GetComponent<engine::Collider>()) return Dodovav::UnrotatedWorldBounds(collider);
    return Bounds(Cell->transform()->position(), Vector3::zero());
}

Bounds Surrounder::SetZBounds(const Bounds& b, float zSize, float zCenter) {
    Bounds out = b;
    out.size.z = zSize;
    out.center.z = zCenter;
    return out;
}

bool Surrounder::zIntersects(const Bounds& b1, const Bounds& b2) { return Flat(b1).Intersects(Flat(b2)); }

bool Surrounder::zIntersects(const engine::Renderer* r, const engine::Collider* c) {
    if (!engine::IsAlive(r) || !engine::IsAlive(c)) return false;
    return zIntersects(r->bounds(), c->bounds());
}

bool Surrounder::ContainsVertices(const Bounds& reference, const Bounds& cell) {
    Bounds flat = Flat(reference);
    Vector3 mn = cell.min(), mx = cell.max();
    const Vector3 corners[4] = {{mn.x, mn.y, 0}, {mx.x, mn.y, 0}, {mn.x, mx.y, 0}, {mx.x, mx.y, 0}};
    for (const Vector3& c : corners)
        if (flat.Contains(c)) return true;
    return false;
}

bool Surrounder::IsOverlapping(const Bounds& reference, const Bounds& cell) {
    // Both directions are needed. With a reference from 0 to 10 and a cell from 2 to 3 on each
    // axis, the first test finds the cell's corners; with the two swapped, only the second does.
    return ContainsVertices(reference, cell) || ContainsVertices(cell, reference);
}

// Counts how many of the second box's four x, y corners, 0 to 4, lie in the first. The callers
// here measure the reference box relative to its own node, and each corner is put through that
// node's frame before the test. Without a live collider_transform the extents are used unturned
// and unscaled.
int Surrounder::ContainedVerticesCount(const Bounds& reference_bounds, const Node* reference,
                                       const Bounds& collider_bounds, const Node* collider_transform, float epsilon) {
    Vector3 a = collider_bounds.center;
    Vector3 h = collider_bounds.extents();
    const engine::Transform* t = engine::IsAlive(collider_transform) ? collider_transform->transform() : nullptr;
    if (t) h = Dodovav::div(h, t->lossyScale());
    // Drawing the corners in by epsilon, in local units, keeps boxes that merely touch from
    // counting. Extents of (2, 1) at scale 2 become (1, 0.5), then (0.9, 0.4) with epsilon 0.1,
    // and TransformVector makes them 1.8 and 0.8 in the world.
    h.x -= epsilon;
    h.y -= epsilon;
    const Vector3 local[4] = {{h.x, h.y, 0}, {-h.x, h.y, 0}, {h.x, -h.y, 0}, {-h.x, -h.y, 0}};
    Bounds flat = Flat(reference_bounds);
    int count = 0;
    for (const Vector3& l : local) {
        Vector3 corner = a + (t ? t->TransformVector(l) : l);
        corner = Dodovav::Z(Dodovav::GetPositionRelativeToRef(corner, reference), 0);
        if (flat.Contains(corner)) ++count;
    }
    return count;
}

int Surrounder::ContainedVerticesCount(const Bounds& reference_bounds, const Node* reference,
                                       const engine::BoxCollider* collider) {
    // A dead collider has no corners inside, so the tests built on this count answer false for it.
    if (!engine::IsAlive(collider)) return 0;
    Node* cell = collider->node();
    return ContainedVerticesCount(reference_bounds, reference, Dodovav::RelativeSimpleBounds(collider, cell), cell,
                                  0.1f);
}

int Surrounder::ContainedVerticesCount(const engine::BoxCollider* reference_collider,
                                       const engine::BoxCollider* collider) {
    if (!engine::IsAlive(reference_collider)) return 0;
    Node* ref = reference_collider->node();
    return ContainedVerticesCount(Dodovav::RelativeSimpleBounds(reference_collider, ref), ref, collider);
}

bool Surrounder::ContainsVertices(const engine::BoxCollider* reference_collider, const engine::BoxCollider* collider) {
    return ContainedVerticesCount(reference_collider, collider) > 0;
}

bool Surrounder::ContainsVertices(const Bounds& reference_bounds, const Node* reference,
                                  const engine::BoxCollider* collider) {
    return ContainedVerticesCount(reference_bounds, reference, collider) > 0;
}

bool Surrounder::ContainsVertices(const engine::BoxCollider* reference_collider, const Bounds& target_bounds,
                                  const Node* target) {
    if (!engine::IsAlive(reference_collider)) return false;
    Node* ref = reference_collider->node();
    return ContainedVerticesCount(Dodovav::RelativeSimpleBounds(reference_collider, ref), ref, target_bounds, target,
                                  0.1f) > 0;
}

bool Surrounder::ContainsVertices(const Bounds& reference_bounds, const Node* reference, const Bounds& collider_bounds,
                                  const Node* collider) {
    return ContainedVerticesCount(reference_bounds, reference, collider_bounds, collider, 0.1f) > 0;
}

bool Surrounder::IsFullyEnglobed(const engine::BoxCollider* target, const engine::BoxCollider* englobing) {
    // The englobing box is the reference, so the arguments swap places. Four corners suffice
    // because a box is convex; as they are drawn in by 0.1 local units, a slight overhang still
    // passes.
    return ContainedVerticesCount(englobing, target) == 4;
}

bool Surrounder::IsOverlapping(const Bounds& bounds_reference, const Node* reference, const Bounds& target_bounds,
                               const Node* target) {
    // The centre tests catch what corners miss: bars of 10 by 2 and 2 by 10 crossing on one centre
    // hold none of each other's corners. They use the boxes as given, depth included.
    return ContainedVerticesCount(bounds_reference, reference, target_bounds, target, 0.1f) > 0 ||
           ContainedVerticesCount(target_bounds, target, bounds_reference, reference, 0.1f) > 0 ||
           bounds_reference.Contains(target_bounds.center) || target_bounds.Contains(bounds_reference.center);
}

bool Surrounder::IsOverlapping(const Bounds& bounds_reference, const Node* reference,
                               const engine::BoxCollider* collider) {
    if (!engine::IsAlive(collider)) return false;
    Node* cell = collider->node();
    return IsOverlapping(bounds_reference, reference, Dodovav::RelativeSimpleBounds(collider, cell), cell);
}

bool Surrounder::IsOverlapping(const engine::BoxCollider* collider1, const engine::BoxCollider* collider2) {
    if (!engine::IsAlive(collider1) || !engine::IsAlive(collider2)) return false;
    Node* cell = collider1->node();
    return IsOverlapping(Dodovav::RelativeSimpleBounds(collider1, cell), cell, collider2);
}

int Surrounder::GetCellNbOfOutsideRefEdges(const Bounds& reference, const Bounds& cell) {
    Vector3 rmin = reference.min(), rmax = reference.max(), cmin = cell.min(), cmax = cell.max();
    // Each comparison adds 0 or 1. With a reference from 0 to 10 on both axes, a cell from 8 to 12
    // in x and 2 to 4 in y gives 1. A shared edge does not count, so 0 means the cell lies within
    // the reference in x and y.
    return (cmin.x < rmin.x) + (cmin.y < rmin.y) + (cmax.x > rmax.x) + (cmax.y > rmax.y);
}

ENGINE_TYPE(Surrounder, Function) { r.field("cell", &Surrounder::cell).field("b", &Surrounder::b); }

}  // namespace Brelum
