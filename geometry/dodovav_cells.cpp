// Bounds measured on cells: unrotated sizes, simple, relative and composed
// bounds, jumps across a reference box, exit points on sprites and boxes.
#include <algorithm>
#include <cmath>

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "runtime/ability.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

// The turn that takes a cell's world rotation away about its position:
// applied to a world matrix of the cell (or of something below it) it gives
// the matrix the cell would have with its world rotation set to none.
engine::Matrix4x4 Unturn(const engine::Transform* t) {
    Vector3 p = t->position();
    // Read from right to left: the right factor moves the cell's position to the origin, the left
    // one turns back and returns it to p. Without that shift the inverse rotation would swing the
    // cell around the world origin.
    return engine::Matrix4x4::TRS(p, t->rotation().inverse(), Vector3::one()) *
           engine::Matrix4x4::TRS(-p, Quaternion::identity(), Vector3::one());
}

// Zero must count as positive here: a factor of 0 would cancel the jump in Rotate4D.
float SignOf(float f) { return f >= 0 ? 1.0f : -1.0f; }

}  // namespace

Vector3 Dodovav::GetUnrotatedSize(const engine::Collider* collider) {
    if (!engine::IsAlive(collider)) return Vector3::zero();
    // A box knows its local size, so scaling it is enough. A mirrored scale leaves a negative
    // component, which RotateBoundsSize later removes through Abs.
    if (auto* box = dynamic_cast<const engine::BoxCollider*>(collider))
        return Vector3::Scale(box->size(), box->transform()->lossyScale());
    // Measured as if the cell were not turned, without turning it.
    return UnrotatedWorldBounds(collider).size;
}

Vector3 Dodovav::GetUnrotatedSize(const engine::Renderer* renderer) {
    if (!engine::IsAlive(renderer)) return Vector3::zero();
    engine::Transform* t = renderer->transform();
    if (dynamic_cast<const engine::MeshRenderer*>(renderer)) {
        auto* filter = renderer->GetComponent<engine::MeshFilter>();
        if (filter && filter->sharedMesh()) {
            engine::Mesh* mesh = filter->sharedMesh();
            // The mesh bounds are brought up to date with its vertices before they are read. This
            // writes to the shared mesh, even though the renderer is const.
            mesh->RecalculateBounds();
            return filter->transform()->TransformVector(mesh->bounds().size);
        }
        return renderer->bounds().size;
    }
    // A sprite renderer without a sprite falls through to UnrotatedWorldBounds, which hands back
    // the renderer's own bounds for that case.
    if (auto* sprite = dynamic_cast<const engine::SpriteRenderer*>(renderer))
        if (sprite->sprite()) return Vector3::Scale(sprite->sprite()->bounds().size, t->lossyScale());
    // Measured as if the cell were not turned, without turning it.
    return UnrotatedWorldBounds(renderer).size;
}

Bounds Dodovav::UnrotatedWorldBounds(const engine::Collider* collider) {
    if (!engine::IsAlive(collider)) return Bounds();
    const engine::Transform* t = collider->transform();
    if (t->rotation().exactlyEquals(Quaternion::identity())) return collider->bounds();
    // The local box goes to world space first and is unturned afterwards, leaving position and
    // scale only. Transforming local bounds keeps the measure tight: a 4x1 box turned by 45
    // degrees has world bounds of about 3.54x3.54, while this gives 4x1.
    engine::Matrix4x4 m = Unturn(t) * t->localToWorldMatrix();
    if (auto* box = dynamic_cast<const engine::BoxCollider*>(collider))
        return engine::TransformBounds(m, Bounds(box->center(), box->size()));
    // A mesh collider with no shared mesh collapses to a point at the cell's position.
    if (auto* mesh = dynamic_cast<const engine::MeshCollider*>(collider))
        return mesh->sharedMesh() ? engine::TransformBounds(m, mesh->localBounds())
                                  : Bounds(t->position(), Vector3::zero());
    // Other collider kinds have no local box to transform here, so their world bounds are returned
    // with the turn still in them.
    return collider->bounds();
}

Bounds Dodovav::UnrotatedWorldBounds(const engine::Renderer* renderer) {
    if (!engine::IsAlive(renderer)) return Bounds();
    const engine::Transform* t = renderer->transform();
    if (t->rotation().exactlyEquals(Quaternion::identity())) return renderer->bounds();
    engine::Matrix4x4 m = Unturn(t) * t->localToWorldMatrix();
    if (auto* sprite = dynamic_cast<const engine::SpriteRenderer*>(renderer))
        return sprite->sprite() ? engine::TransformBounds(m, sprite->sprite()->bounds()) : renderer->bounds();
    if (dynamic_cast<const engine::MeshRenderer*>(renderer)) {
        auto* filter = renderer->GetComponent<engine::MeshFilter>();
        if (filter && filter->sharedMesh()) return engine::TransformBounds(m, filter->sharedMesh()->bounds());
        return renderer->bounds();
    }
    if (auto* line = dynamic_cast<const engine::LineRenderer*>(renderer)) {
        // World-space points do not turn with the cell.
        if (line->useWorldSpace || line->positions().empty()) return renderer->bounds();
        // Starts as a point on the first position, not as a default box, which would pull the
        // origin into the result.
        Bounds b(m.MultiplyPoint3x4(line->positions()[0]), Vector3::zero());
        for (Vector3 p : line->positions()) b.Encapsulate(m.MultiplyPoint3x4(p));
        // The points only describe the middle of the line, so the larger of the two end widths is
        // added around them.
        b.Expand(std::max(line->startWidth, line->endWidth));
        return b;
    }
    // The plain renderer's bounds are a point at the cell's position, which the turn leaves in place.
    return renderer->bounds();
}

Vector3 Dodovav::GetUnrotatedSize(const engine::RectTransform* rect) {
    if (!engine::IsAlive(rect)) return Vector3::zero();
    engine::Rect r = rect->rect();
    return Vector3::Scale(Vector3(r.width, r.height, 0), rect->transform()->lossyScale());
}

Vector3 Dodovav::GetUnrotatedSize(const engine::InputField* field) {
    if (!engine::IsAlive(field)) return Vector3::zero();
    return GetUnrotatedSize(field->GetComponent<engine::RectTransform>());
}

// Each cast changes the static type, and that selects the specific overload; passing visual on as
// it is would call this method again without end. A null pointer fails every cast and ends at
// zero.
Vector3 Dodovav::GetUnrotatedSize(const engine::Component* visual) {
    if (auto* r = dynamic_cast<const engine::Renderer*>(visual)) return GetUnrotatedSize(r);
    if (auto* f = dynamic_cast<const engine::InputField*>(visual)) return GetUnrotatedSize(f);
    if (auto* t = dynamic_cast<const engine::RectTransform*>(visual)) return GetUnrotatedSize(t);
    if (auto* c = dynamic_cast<const engine::Collider*>(visual)) return GetUnrotatedSize(c);
    return Vector3::zero();
}

Bounds Dodovav::SimpleBounds(const engine::BoxCollider* collider) {
    if (!engine::IsAlive(collider)) return Bounds();
    // The centre follows the collider's rotation, but the size does not: the result is the
    // unturned box placed where the collider is. Use RelativeSimpleBounds where the turn has to
    // show in the size.
    return Bounds(collider->transform()->TransformPoint(collider->center()), GetUnrotatedSize(collider));
}

Bounds Dodovav::SimpleBounds(const engine::Renderer* renderer) {
    if (!engine::IsAlive(renderer)) return Bounds();
    return Bounds(renderer->bounds().center, GetUnrotatedSize(renderer));
}

Bounds Dodovav::SimpleBounds(const engine::RectTransform* rect) {
    if (!engine::IsAlive(rect)) return Bounds();
    // The centre is the transform's position; the x and y of the rect itself are not taken into
    // account.
    return Bounds(rect->transform()->position(), GetUnrotatedSize(rect));
}

Bounds Dodovav::ColliderBounds(const engine::Node* cell) {
    if (!engine::IsAlive(cell)) return Bounds();
    // Only a box on the cell itself counts, not one on a child, and its enabled flag is not
    // checked, unlike in ComposedBounds. Without a box the result is a point at the cell's
    // position.
    if (auto* box = cell->GetComponent<engine::BoxCollider>()) return SimpleBounds(box);
    return Bounds(cell->transform()->position(), Vector3::zero());
}

Bounds Dodovav::VisualBounds(const engine::Node* cell) {
    if (!engine::IsAlive(cell)) return Bounds();
    // The first active direct child with a RectTransform decides, in child order, and takes
    // precedence over any renderer. Renderers are searched only when no such child exists, and a
    // cell with neither gives a point.
    for (engine::Node* child : cell->children())
        if (engine::IsAlive(child) && child->activeInHierarchy())
            if (auto* rect = child->GetComponent<engine::RectTransform>()) return SimpleBounds(rect);
    if (auto* r = cell->GetComponentInChildren<engine::Renderer>()) return SimpleBounds(r);
    return Bounds(cell->transform()->position(), Vector3::zero());
}

namespace {

// A live box seen from a reference frame given by its inverse rotation and its
// position: the one measure behind both relative bounds, so that a composed
// measure takes the reference's pose once instead of once per box.
// Unturned boxes and references (the common case) skip the rotations, which
// would give back what they were given, bit for bit.
Bounds RelativeBoxBounds(const engine::BoxCollider* collider, Quaternion refInverse, Vector3 refPosition) {
    static constexpr Quaternion none = Quaternion::identity();
    engine::Transform* ct = collider->transform();
    const engine::Matrix4x4& m = ct->localToWorldMatrix();
    const Quaternion rotation = ct->rotation();
    const bool turned = !rotation.exactlyEquals(none);
    // In an unturned world matrix the diagonal holds the scales, which saves the lossyScale call.
    // In a turned one it mixes in the cosine: scale 2 turned by 60 degrees about z shows 1 on the
    // x diagonal.
    const Vector3 scale = turned ? ct->lossyScale() : Vector3(m.at(0, 0), m.at(1, 1), m.at(2, 2));
    // The box's turn as the reference sees it. A child that turns along with the reference ends up
    // with no relative turn, so its size does not grow.
    const Quaternion relative = refInverse * rotation;
    const Vector3 worldSize = Vector3::Scale(collider->size(), scale);
    const Vector3 size =
        relative.exactlyEquals(none) ? Dodovav::Abs(worldSize) : Dodovav::RotateBoundsSize(worldSize, relative);
    const Vector3 p = m.MultiplyPoint3x4(collider->center());
    // The subtraction and addition are not redundant: in floats they can change the last bits of
    // p, and the rotating branch does the same.
    const Vector3 center = refInverse.exactlyEquals(none) ? refPosition + (p - refPosition)
                                                          : Dodovav::RotatePositionAroundRef(p, refInverse, refPosition);
    return Bounds(center, size);
}

}  // namespace

Bounds Dodovav::RelativeSimpleBounds(const engine::BoxCollider* collider, const engine::Node* reference) {
    if (!engine::IsAlive(collider)) return Bounds();
    // With no reference the world axes take its place, so the collider's own rotation goes into
    // the size in full.
    if (!engine::IsAlive(reference)) {
        engine::Transform* ct = collider->transform();
        return Bounds(ct->TransformPoint(collider->center()),
                      RotateBoundsSize(GetUnrotatedSize(collider), ct->rotation()));
    }
    engine::Transform* rt = reference->transform();
    return RelativeBoxBounds(collider, rt->rotation().inverse(), rt->position());
}

Bounds Dodovav::ComposedBounds(const std::vector<engine::BoxCollider*>& colliders) {
    // MergeBox has to see this zero box as empty, or the union would always reach to the world
    // origin. With no live, enabled collider it is also the result.
    Bounds out(Vector3::zero(), Vector3::zero());
    for (engine::BoxCollider* c : colliders)
        if (engine::IsAlive(c) && c->enabled()) out = MergeBox(out, SimpleBounds(c));
    return out;
}

Bounds Dodovav::RelativeComposedBounds(const std::vector<engine::BoxCollider*>& colliders,
                                       const engine::Node* reference) {
    if (!engine::IsAlive(reference)) return ComposedBounds(colliders);
    engine::Transform* rt = reference->transform();
    const Quaternion refRotation = rt->rotation();
    const Quaternion refInverse = refRotation.inverse();
    const Vector3 refPosition = rt->position();
    // Starting on the reference means that a list without usable colliders yields a point there;
    // the turn below leaves that point in place.
    Bounds out(refPosition, Vector3::zero());
    for (engine::BoxCollider* c : colliders)
        if (engine::IsAlive(c) && c->enabled()) out = MergeBox(out, RelativeBoxBounds(c, refInverse, refPosition));
    // Merging took place in the reference's unturned frame, and only the centre is turned back to
    // world space. The size stays measured along the reference's axes, so callers must read the
    // box together with the reference's rotation.
    out.center = RotatePositionAroundRef(out.center, refRotation, refPosition);
    return out;
}

Bounds Dodovav::RelativeComposedBounds(const engine::Node* cell, const Varevor::Ability* filter) {
    if (!engine::IsAlive(cell)) return Bounds();
    std::vector<engine::BoxCollider*> colliders = cell->GetComponentsInChildren<engine::BoxCollider>(false);
    // The cell acts as its own reference, so its own turn does not enlarge the box; only turns of
    // children relative to it do.
    return RelativeComposedBounds(Varevor::Ability_::WhereAbility(colliders, filter), cell);
}

Bounds Dodovav::RelativeComposedBounds(const engine::BoxCollider* collider, const Varevor::Ability* filter) {
    if (!engine::IsAlive(collider)) return Bounds();
    // The collider only serves to find its node: the measure covers the colliders of that node and
    // its children, not just this one.
    return RelativeComposedBounds(collider->node(), filter);
}

void Dodovav::Rotate4D(engine::Node* cell, const Bounds& reference, bool x, bool y, bool z) {
    if (!engine::IsAlive(cell)) return;
    // The offset is a world vector: it moves the cell along the world axes,
    // whatever the cell's own rotation.
    Vector3 offset = Rotated4DPosition(cell, reference, x, y, z) - cell->transform()->position();
    ApplyWorldTranslation(cell, offset, true);
}

void Dodovav::Rotate4D(engine::Node* cell, const Bounds& reference, Vector3 direction) {
    if (!engine::IsAlive(cell)) return;
    // Shrinking settles the case where the cell sits exactly against the far face. With the
    // reference from -5 to 5 and direction +x, a cell whose near face is at 5 must count as past
    // it; unshrunk, the difference would be 0, SignOf would give +1 and the cell would move
    // further away.
    Bounds shrunk = Extend(reference, Vector3(-0.1f, -0.1f, -0.1f));
    Vector3 p = GetClosestBoundsPosition(shrunk, -direction);
    Vector3 q;
    if (auto* box = cell->GetComponent<engine::BoxCollider>())
        q = GetClosestBoundsPosition(box->bounds(), direction);
    else
        q = cell->transform()->position();
    // p is the reference's face on the side of direction, q the cell's face on the opposite side.
    // If q has not yet reached p the cell jumps forward, otherwise back: for size 10 and a 2 wide
    // cell, x -4 goes to 6 and 6 returns to -4.
    float s = SignOf(Vector3::Dot(p - q, direction));
    ApplyWorldTranslation(cell, Vector3::Scale(reference.size, direction) * s, true);
}

Vector3 Dodovav::ClosestPointToCenter(const engine::SpriteRenderer* target, Vector3 x) {
    if (!engine::IsAlive(target)) return Vector3::zero();
    engine::Transform* t = target->transform();
    if (!target->sprite()) return t->position();
    // Working in local space lets one unturned box serve every rotation and scale. The ray starts
    // at the sprite's local origin, not at the centre of its bounds.
    Vector3 d = t->InverseTransformPoint(x);
    return t->TransformPoint(ExitOffset(d, target->sprite()->bounds().extents()));
}

Vector3 Dodovav::ClosestPointToCenter(const engine::BoxCollider* cell, Vector3 x, Vector3 center, bool debug) {
    if (!engine::IsAlive(cell)) return Vector3::zero();
    engine::Transform* t = cell->transform();
    Vector3 d = t->InverseTransformPoint(x) - center;
    Vector3 size = cell->size(), box = cell->center();
    // Distance from center to the face that d points at, since center need not be the middle of
    // the box. With size 4, box centre 1 and center 0, the faces are at 3 and -1: a positive d.x
    // gives 2 + 1 = 3, a negative one 2 - 1 = 1. center must lie inside the box, or a distance
    // turns negative.
    Vector3 e(std::fabs(size.x / 2) - SignOf(d.x) * (center.x - box.x),
              std::fabs(size.y / 2) - SignOf(d.y) * (center.y - box.y), 0);
    if (debug) Debugger::Log(Cat("Drawing target is ", cell), cell->node());
    return t->TransformPoint(ExitOffset(d, e) + center);
}

Vector3 Dodovav::ClosestPointToCenter(const engine::BoxCollider* cell, const engine::BoxCollider* source,
                                      Vector3 cellCenterOffset, Vector3 sourceCenterOffset, bool debug) {
    if (!engine::IsAlive(cell)) return Vector3::zero();
    engine::Transform* t = cell->transform();
    if (!engine::IsAlive(source)) return t->position();
    if (debug) Debugger::Log(Cat("Drawing source is ", source->node()), cell->node());
    // The source offset is added after the transform and is therefore a world vector, unaffected
    // by the source's rotation or scale.
    Vector3 target = source->transform()->TransformPoint(source->center()) + sourceCenterOffset;
    // The start point is local to the cell, so its world offset is converted first, as a vector
    // rather than a point, to keep the cell's position out of it.
    Vector3 start = cell->center() + t->InverseTransformVector(cellCenterOffset);
    return ClosestPointToCenter(cell, target, start, debug);
}

}  // namespace Brelum
