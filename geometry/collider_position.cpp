/*
 * Answers questions about boxes in the xy plane by reducing each box to a centre and a size, and
 * each reference point to an offset in fractions of that size. The position helpers turn offsets
 * into points, the corner searches rank those points by distance or direction, and the overlap and
 * bond tests compare edges. Those tests do their work on Bounds; the collider overloads fetch
 * world bounds and forward to them. The two chain walks repeat the facing bond test from box to
 * box among the children of one cell. Only Trig writes to the block's own fields.
 */
#include "geometry/collider_position.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/types.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using R = ColliderPosition::Ref;

namespace {

float SignOf(float f) { return f >= 0 ? 1.0f : -1.0f; }

// A missing collider reads as a default Bounds, so the overloads taking colliders can forward
// without a check of their own.
Bounds BoundsOf(const engine::Collider* c) { return engine::IsAlive(c) ? c->bounds() : Bounds(); }

// The searches' candidates: every member in value order, less the centre
// unless it is asked for, less the sides when only corners are. Small enough
// to live on the stack: the pinning engine asks once per box and step.
struct Candidates {
    // Depending on the flags the list holds 4, 5, 8 or 9 entries. The four corners are kept in
    // every case, so it is never empty.
    R list[9];
    int n = 0;
    Candidates(bool onlyCorner, bool center) {
        for (int v = 1; v <= 9; ++v) {
            R r = static_cast<R>(v);
            if (r == R::Center && !center) continue;
            if (onlyCorner && (r == R::Left || r == R::Right || r == R::Top || r == R::Bottom)) continue;
            list[n++] = r;
        }
    }
    bool Contains(R r) const { return std::find(list, list + n, r) != list + n; }
};

// The edge of Target named by a side or corner: x-group references take left
// or right, Top and Bottom take top and bottom. False for Center and non-members.
bool TargetEdge(const Bounds& b, R ref, float& e) {
    switch (ref) {
        case R::Left:
        case R::TopLeft:
        case R::BottomLeft: e = ColliderPosition::left(b); return true;
        case R::TopRight:
        case R::Right:
        case R::BottomRight: e = ColliderPosition::right(b); return true;
        case R::Top: e = ColliderPosition::top(b); return true;
        case R::Bottom: e = ColliderPosition::bottom(b); return true;
        default: return false;
    }
}

// The children's boxes of the real cell of Source's cell, in child order.
std::vector<engine::BoxCollider*> ChildBoxes(const engine::BoxCollider* Source) {
    std::vector<engine::BoxCollider*> out;
    if (!engine::IsAlive(Source)) return out;
    engine::Node* container = Cell::GetRealCell(Source->node());
    if (!container) return out;
    for (engine::Node* child : container->children())
        if (engine::IsAlive(child))
            if (auto* box = child->GetComponent<engine::BoxCollider>()) out.push_back(box);
    return out;
}

// Goes along `ref` one box at a time, asking whether the box lies on an edge of Source and
// otherwise moving to the first facing neighbour in child order. There is no backtracking: the
// chosen neighbour's answer is final, even if another child also faces this box. `passed` is
// shared by the whole recursion, so a row that loops ends with false.
bool ChainedToSource(const engine::BoxCollider* Target, const engine::BoxCollider* Source, R ref, float epsilon,
                     const std::vector<engine::BoxCollider*>& children,
                     std::unordered_set<const engine::BoxCollider*>& passed) {
    if (!passed.insert(Target).second) return false;  // the row came back on itself
    Bounds t = BoundsOf(Target);
    R opposite = ColliderPosition::GetOppositeRef(ref);
    for (engine::BoxCollider* c : children) {
        if (c == Target) continue;
        if (ColliderPosition::IsBonded(t, BoundsOf(Source), ref, epsilon)) return true;
        if (ColliderPosition::IsBonded(t, BoundsOf(c), ref, opposite, epsilon))
            return ChainedToSource(c, Source, ref, epsilon, children, passed);
    }
    return false;
}

}  // namespace

void ColliderPosition::Trig() {
    // Without a collider, position keeps its last value.
    if (Check::isNull(collider)) return;
    position = GetPosition(collider.get(), reference);
    if (debug)
        Debugger::Log(Cat(collider.get(), " position ", engine::ToString(position), " from ", ToString(reference)),
                      collider.get());
}

// The axes are unsigned, so opposite sides give the same vector. Corners and Center set both x and
// y, and GetRefAxis, which tests x first, files them under axis 0.
Vector3 ColliderPosition::GetRefDirection(R r) {
    switch (r) {
        case R::Left:
        case R::Right: return {1, 0, 0};
        case R::Top:
        case R::Bottom: return {0, 1, 0};
        case R::TopLeft:
        case R::TopRight:
        case R::BottomRight:
        case R::BottomLeft:
        case R::Center: return {1, 1, 0};
        default: return {0, 0, 0};
    }
}

int ColliderPosition::GetRefAxis(R r) {
    Vector3 d = GetRefDirection(r);
    if (d.x != 0) return 0;
    if (d.y != 0) return 1;
    return -1;
}

R ColliderPosition::GetOppositeRef(R r) {
    switch (r) {
        case R::Left: return R::Right;
        case R::TopLeft: return R::BottomRight;
        case R::Top: return R::Bottom;
        case R::TopRight: return R::BottomLeft;
        case R::Right: return R::Left;
        case R::BottomRight: return R::TopLeft;
        case R::Bottom: return R::Top;
        case R::BottomLeft: return R::TopRight;
        default: return None;
    }
}

// Not symmetric: TopLeft is part of Left, but Left is not part of TopLeft. A corner as reference
// matches only itself.
bool ColliderPosition::IsComposedOf(R current, R reference) {
    if (current == reference) return true;
    switch (reference) {
        case R::Left: return current == R::TopLeft || current == R::BottomLeft;
        case R::Top: return current == R::TopLeft || current == R::TopRight;
        case R::Right: return current == R::TopRight || current == R::BottomRight;
        case R::Bottom: return current == R::BottomRight || current == R::BottomLeft;
        default: return false;
    }
}

const std::vector<R>& ColliderPosition::GetCorners() {
    static const std::vector<R> corners = {R::Left, R::Right, R::Bottom, R::Top};
    return corners;
}

std::string ColliderPosition::ToString(R r) {
    switch (r) {
        case R::Left: return "Left";
        case R::TopLeft: return "TopLeft";
        case R::Top: return "Top";
        case R::TopRight: return "TopRight";
        case R::Right: return "Right";
        case R::BottomRight: return "BottomRight";
        case R::Bottom: return "Bottom";
        case R::BottomLeft: return "BottomLeft";
        case R::Center: return "Center";
        default: return {};
    }
}

Vector3 ColliderPosition::GetOffset(R r) {
    switch (r) {
        case R::Left: return {-0.5f, 0, 0};
        case R::TopLeft: return {-0.5f, 0.5f, 0};
        case R::Top: return {0, 0.5f, 0};
        case R::TopRight: return {0.5f, 0.5f, 0};
        case R::Right: return {0.5f, 0, 0};
        case R::BottomRight: return {0.5f, -0.5f, 0};
        case R::Bottom: return {0, -0.5f, 0};
        case R::BottomLeft: return {-0.5f, -0.5f, 0};
        default: return {0, 0, 0};
    }
}

Vector3 ColliderPosition::GetPosition(const engine::BoxCollider* collider, R reference) {
    if (!engine::IsAlive(collider)) return Vector3::zero();
    // The point is built in the cell's local space, and the transform then adds scale, turn and
    // place. A size of (4, 2, 1) with its centre at 0 puts TopLeft at local (-2, 1, 0).
    Vector3 local = collider->center() + Vector3::Scale(GetOffset(reference), collider->size());
    return collider->transform()->TransformPoint(local);
}

Bounds ColliderPosition::UnturnedBox(const engine::BoxCollider* collider) {
    if (!engine::IsAlive(collider)) return Bounds();
    Bounds b = Dodovav::SimpleBounds(collider);
    // The simple box is centred on the collider's world centre, which already
    // turns with the cell; turning the box about the cell would turn a centre
    // offset twice. Its centre as the unturned cell holds it:
    b.center = Dodovav::GetPositionRelativeToRef(b.center, collider->node());
    return b;
}

Vector3 ColliderPosition::GetBoundedPosition(const Bounds& bounds, R reference) {
    return bounds.center + Vector3::Scale(GetOffset(reference), bounds.size);
}

Vector3 ColliderPosition::GetOverallPosition(const Bounds& bounds, Vector3 position, Quaternion rotation, R reference) {
    // Takes the point relative to the pivot, turns that arm and adds the pivot back. For a 4 by 2
    // box centred on a pivot at (0, 0), a quarter turn from +x towards +y carries Right from (2,
    // 0) to (0, 2).
    return position + rotation * (GetBoundedPosition(bounds, reference) - position);
}

Vector3 ColliderPosition::GetOverallPosition(const engine::BoxCollider* collider, R reference) {
    if (!engine::IsAlive(collider)) return Vector3::zero();
    engine::Transform* t = collider->transform();
    // The turn is applied by this call, so the box must be the unturned one; collider->bounds()
    // already reflects the turn and would count it twice.
    return GetOverallPosition(UnturnedBox(collider), t->position(), t->rotation(), reference);
}

R ColliderPosition::ClosestCornerFromPoint(Vector3 point, const Bounds& bounds, bool onlyCorner, bool center) {
    Candidates c(onlyCorner, center);
    // Keys are indexed by member value, 1 to 9, so slot 0 stays unused and sorting the list does
    // not disturb them. For a 2 by 2 box at the origin and the point (0.9, 0.2), Right scores
    // about 0.22 and TopRight about 0.81, so Right wins.
    float key[10] = {};
    for (int i = 0; i < c.n; ++i)
        key[static_cast<int>(c.list[i])] = Vector3::Distance(point, GetBoundedPosition(bounds, c.list[i]));
    std::stable_sort(c.list, c.list + c.n,
                     [&key](R a, R b) { return key[static_cast<int>(a)] < key[static_cast<int>(b)]; });
    return c.n == 0 ? None : c.list[0];
}

R ColliderPosition::ClosestCornerFromDirection(Vector3 point, Vector3 direction, const engine::BoxCollider* collider,
                                               bool onlyCorner, bool center) {
    if (!engine::IsAlive(collider)) return None;
    Vector3 flat = Dodovav::Z(direction, 0);
    Vector3 unit = flat.normalized();
    const Candidates allowed(onlyCorner, center);
    R list[9];
    int n = 0;
    float key[10] = {};
    for (int v = 1; v <= 9; ++v) {
        R r = static_cast<R>(v);
        Vector3 full = GetPosition(collider, r) - point;
        Vector3 offset = Dodovav::Z(full, 0);
        // SignOf counts zero as positive, which matters for offsets at right angles to the
        // direction. From the centre of an upright box with direction (1, 0), Top projects to zero
        // and passes, while Bottom fails on y. Top's key is then 0, which sorts it behind Right.
        Vector3 p = Vector3::Project(unit, offset.normalized());
        // Ahead of the point along the direction: the projection's signs are the offset's.
        if (SignOf(p.x) != SignOf(offset.x) || SignOf(p.y) != SignOf(offset.y)) continue;
        if (!allowed.Contains(r)) continue;
        list[n++] = r;
        // The key is the length of the direction's projection on the offset: largest when the two
        // line up, however far the point is. With direction (2, 0) from the centre of a 2 by 2
        // box, Right gets 2 and TopRight about 1.41. `full` keeps its depth, so a difference in z
        // lowers the key.
        key[v] = Vector3::Project(flat, full).magnitude();
    }
    std::stable_sort(list, list + n, [&key](R a, R b) { return key[static_cast<int>(a)] > key[static_cast<int>(b)]; });
    return n == 0 ? None : list[0];
}

R ColliderPosition::GetClosestCorner(const Bounds& bounds, Vector3 position, Quaternion rotation, R corner) {
    // Finds where `corner` lands once the box is turned and names that place on the upright
    // bounds. Left of a square given a quarter turn from +x towards +y lands at the bottom, so the
    // answer is Bottom.
    return ClosestCornerFromPoint(GetOverallPosition(bounds, position, rotation, corner), bounds, false, false);
}

R ColliderPosition::GetClosestCorner(const engine::BoxCollider* collider, R corner) {
    if (!engine::IsAlive(collider)) return None;
    return ClosestCornerFromPoint(GetOverallPosition(collider, corner), collider->bounds(), false, false);
}

R ColliderPosition::ReverseGetClosestCorner(const engine::BoxCollider* col, R corner) {
    if (!engine::IsAlive(col)) return None;
    Bounds b = col->bounds();
    // The inverse of GetClosestCorner: for the same turned square, Bottom gives Left, since the
    // box's own Left point now faces down.
    return ClosestCornerFromDirection(b.center, GetBoundedPosition(b, corner) - b.center, col, false, false);
}

bool ColliderPosition::HasHorizontalOverlap(const Bounds& T, const Bounds& Rf, float epsilon) {
    // For y ranges 0 to 2 and 1.5 to 4 with epsilon 0.1, both 1.5 < 1.9 and 4 > 0.1 hold, so they
    // overlap. Swapping the boxes gives the same answer.
    return bottom(Rf) < top(T) - epsilon && top(Rf) > bottom(T) + epsilon;
}
bool ColliderPosition::HasHorizontalOverlap(const engine::Collider* T, const engine::Collider* Rf, float epsilon) {
    return HasHorizontalOverlap(BoundsOf(T), BoundsOf(Rf), epsilon);
}

bool ColliderPosition::HasVerticalOverlap(const Bounds& T, const Bounds& Rf, float epsilon) {
    return left(Rf) < right(T) - epsilon && right(Rf) > left(T) + epsilon;
}
bool ColliderPosition::HasVerticalOverlap(const engine::Collider* T, const engine::Collider* Rf, float epsilon) {
    return HasVerticalOverlap(BoundsOf(T), BoundsOf(Rf), epsilon);
}

bool ColliderPosition::HasOverlap(const Bounds& T, const Bounds& Rf, Vector3 direction, float epsilon) {
    // The direction is the one in which the boxes lie beside each other, so the overlap is read on
    // the other axis. A direction with any x part, such as those GetRefDirection gives for
    // corners, compares the y ranges.
    return direction.x == 0 ? HasVerticalOverlap(T, Rf, epsilon) : HasHorizontalOverlap(T, Rf, epsilon);
}
bool ColliderPosition::HasOverlap(const engine::Collider* T, const engine::Collider* Rf, Vector3 direction,
                                  float epsilon) {
    return HasOverlap(BoundsOf(T), BoundsOf(Rf), direction, epsilon);
}

bool ColliderPosition::HasOverlap(const Bounds& T, const Bounds& Rf, int axis, float epsilon) {
    return axis == 0 ? HasHorizontalOverlap(T, Rf, epsilon) : HasVerticalOverlap(T, Rf, epsilon);
}
bool ColliderPosition::HasOverlap(const engine::Collider* T, const engine::Collider* Rf, int axis, float epsilon) {
    return HasOverlap(BoundsOf(T), BoundsOf(Rf), axis, epsilon);
}

bool ColliderPosition::IsCentered(const Bounds& T, const Bounds& Rf, bool horizontal) {
    return horizontal ? std::fabs(T.center.y - Rf.center.y) <= 0.1f : std::fabs(T.center.x - Rf.center.x) <= 0.1f;
}
bool ColliderPosition::IsCentered(const engine::Collider* T, const engine::Collider* Rf, bool horizontal) {
    return IsCentered(BoundsOf(T), BoundsOf(Rf), horizontal);
}

bool ColliderPosition::IsInDirection(const Bounds& T, const Bounds& reference, R ref, float epsilon) {
    switch (ref) {
        // Here epsilon loosens the test, while in the overlap tests it tightens it: with 0.1, a
        // box may reach 0.1 past the side and still count as beyond it.
        case R::Left: return right(reference) <= left(T) + epsilon;
        case R::Right: return left(reference) >= right(T) - epsilon;
        case R::Top: return bottom(reference) >= top(T) - epsilon;
        case R::Bottom: return top(reference) <= bottom(T) + epsilon;
        default: return false;
    }
}
bool ColliderPosition::IsInDirection(const engine::Collider* T, const engine::Collider* reference, R ref,
                                     float epsilon) {
    return IsInDirection(BoundsOf(T), BoundsOf(reference), ref, epsilon);
}

bool ColliderPosition::IsBonded(const Bounds& T, const Bounds& Rf, R ref, float epsilon) {
    float e;
    if (!TargetEdge(T, ref, e)) return false;
    // Both edges of Rf count, so T may sit inside against the same side or outside against the
    // opposite one. Unlike the form with two references, this one asks for no overlap on the other
    // axis.
    bool vertical = ref == R::Top || ref == R::Bottom;
    float lo = vertical ? bottom(Rf) : left(Rf), hi = vertical ? top(Rf) : right(Rf);
    return std::min(std::fabs(e - lo), std::fabs(e - hi)) <= epsilon;
}
bool ColliderPosition::IsBonded(const engine::Collider* T, const engine::Collider* Rf, R ref, float epsilon) {
    return IsBonded(BoundsOf(T), BoundsOf(Rf), ref, epsilon);
}

bool ColliderPosition::IsBonded(const Bounds& T, const Bounds& Rf, R tref, R rref, float epsilon) {
    R opposite = GetOppositeRef(tref);
    bool same = rref == tref;
    // Only the same side or the opposite one can bond. The test for None keeps Center, which has
    // no opposite, from pairing with a None reference.
    if (!same && (rref != opposite || opposite == None)) return false;
    float e;
    if (!TargetEdge(T, tref, e)) return false;
    float edge;
    if (!TargetEdge(Rf, same ? tref : opposite, edge)) return false;
    // Corners fall under axis 0, matching the left or right edge TargetEdge gives them. With
    // epsilon 0.1, T's right at 5 and Rf's left at 5.05 bond if the y ranges also overlap by more
    // than 0.1.
    int axis = (tref == R::Top || tref == R::Bottom) ? 1 : 0;
    return std::fabs(e - edge) <= epsilon && HasOverlap(T, Rf, axis, 0.1f);
}
bool ColliderPosition::IsBonded(const engine::Collider* T, const engine::Collider* Rf, R tref, R rref, float epsilon) {
    return IsBonded(BoundsOf(T), BoundsOf(Rf), tref, rref, epsilon);
}

bool ColliderPosition::IsChainedBondedInSource(const engine::BoxCollider* Target, const engine::BoxCollider* Reference,
                                               const engine::BoxCollider* Source, R ref, float epsilon) {
    std::vector<engine::BoxCollider*> children = ChildBoxes(Source);
    R opposite = GetOppositeRef(ref);
    std::unordered_set<const engine::BoxCollider*> passed;
    const engine::BoxCollider* current = Target;
    // Each round steps to the first child facing the current box on side `ref`, so a fork follows
    // child order and is not revisited. For A, B and C side by side and `ref` Right, the walk from
    // A reaches B, then C. Each round must add a new box to `passed`, which bounds the loop.
    while (engine::IsAlive(current) && passed.insert(current).second) {
        Bounds t = current->bounds();
        const engine::BoxCollider* next = nullptr;
        for (engine::BoxCollider* c : children)
            if (c != current && IsBonded(t, c->bounds(), ref, opposite, epsilon)) {
                next = c;
                break;
            }
        if (!next) return false;
        if (next == Reference) return true;
        current = next;
    }
    return false;  // the row came back to a box already passed
}

bool ColliderPosition::IsChainedBondedToSource(const engine::BoxCollider* Target, const engine::BoxCollider* Source,
                                               R ref, float epsilon) {
    if (!engine::IsAlive(Target)) return false;
    // The child list is gathered once and handed down, so the recursion does not collect it again
    // at each box.
    std::vector<engine::BoxCollider*> children = ChildBoxes(Source);
    std::unordered_set<const engine::BoxCollider*> passed;
    return ChainedToSource(Target, Source, ref, epsilon, children, passed);
}

ENGINE_ENUM(ColliderPosition::Ref) {
    // These are the same nine names that ToString returns; None, not being a member, is absent
    // from both.
    r.value("Left", R::Left)
        .value("TopLeft", R::TopLeft)
        .value("Top", R::Top)
        .value("TopRight", R::TopRight)
        .value("Right", R::Right)
        .value("BottomRight", R::BottomRight)
        .value("Bottom", R::Bottom)
        .value("BottomLeft", R::BottomLeft)
        .value("Center", R::Center);
}
ENGINE_TYPE(ColliderPosition, Function) {
    r.field("collider", &ColliderPosition::collider)
        .field("position", &ColliderPosition::position)
        .field("reference", &ColliderPosition::reference);
}

}  // namespace Brelum
