// The stacking service's settings and spatial queries: what lies underneath or
// on top of a box along a direction, footprint coverage, outermost members and
// the ceiling under which lifted boxes hang.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "assembly/assembler.hpp"
#include "geometry/surrounder.hpp"
#include "platform/engine.hpp"
#include "runtime/cell.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

namespace {

// Null when no engine is running. The queries then return an empty list instead of failing.
engine::Physics* CurrentPhysics() {
    engine::Engine* e = engine::Engine::current();
    return e ? &e->service<engine::Physics>() : nullptr;
}

engine::BoxCollider* AsBox(engine::Collider* c) {
    return engine::IsAlive(c) ? dynamic_cast<engine::BoxCollider*>(c) : nullptr;
}

}  // namespace

// ---------------- settings ----------------

void Assembler::OnEnable() { SetStatics(); }

// The static members are copies of the fields, so an edited value has no effect on the static
// queries until it is published again.
void Assembler::OnInspectorChange() {
    Function::OnInspectorChange();
    SetStatics();
}

// Triggering the service drops all the lifted boxes.
void Assembler::Trig() { AssembleSmartLiftedColliders(); }

// Publishes this instance's settings for the static methods. With several instances, the last one
// to call this sets the values for all. The list of lifted boxes is left as it is.
void Assembler::SetStatics() {
    _filterAssemblable = filterAssemblable;
    _filterPalpable = filterPalpable;
    _hand_list = hand_list;
    _World = World;
}

// Also forgets which boxes are lifted, something SetStatics does not do. The fields of the
// instances are untouched, so a later SetStatics brings the settings back.
void Assembler::ResetStatics() {
    _filterAssemblable.reset();
    _filterPalpable.reset();
    _hand_list.clear();
    liftedList.clear();
    _World.reset();
}

bool Assembler::IsAssemblable(engine::Node* cell) {
    Varevor::Ability* filter = _filterAssemblable.get();
    // With no filter published, every cell is assemblable.
    return !filter || Varevor::Ability_::Is(cell, filter);
}

bool Assembler::IsLifted(const engine::Collider* collider) {
    // Only boxes can be in the list, so any other collider is answered without a search. Entries
    // whose box was destroyed read as null and cannot match a live collider.
    if (!engine::IsAlive(collider) || !dynamic_cast<const engine::BoxCollider*>(collider)) return false;
    for (const auto& r : liftedList)
        if (r.get() == collider) return true;
    return false;
}

// ---------------- underneath ----------------

Vector3 Assembler::CastHalfExtents(Vector3 size) {
    // Narrows the cast so that boxes merely touching the sides are not hit. A size of 1 gives 0.5
    // - 0.1 = 0.4. Below a half of 0.1 that subtraction would go negative, so a tenth is taken off
    // instead: 0.15 gives 0.075 * 0.9 = 0.0675. A size of 0 gives the floor of 0.0001, and a
    // negative size counts as its absolute value.
    auto half = [](float s) {
        float h = std::fabs(s) / 2;
        h = h >= 0.1f ? h - 0.1f : h * 0.9f;
        return h >= 0.0001f ? h : 0.0001f;  // also for a size that is not a number
    };
    return {half(size.x), half(size.y), half(size.z)};
}

Assembler::Colliders Assembler::GetUnderneathColliders(const Bounds& bounds, Vector3 direction,
                                                       engine::Node* reference) {
    engine::Physics* physics = CurrentPhysics();
    if (!physics) return {};
    // The swept box takes the rotation of the reference, so a turned cell is cast with its own
    // orientation. Without a live reference it is aligned to the world axes.
    engine::Quaternion q =
        engine::IsAlive(reference) ? reference->transform()->rotation() : engine::Quaternion::identity();
    return GetUnderneathColliders(physics->BoxCastAll(bounds.center, CastHalfExtents(bounds.size), direction, q),
                                  direction, reference);
}

// Turns raw hits into boxes ordered by how soon their facing side is met along the direction.
// Other queries take the front of this list as the nearest box, so the order is part of the
// result. Hits that are not boxes are dropped.
Assembler::Colliders Assembler::GetUnderneathColliders(const std::vector<engine::RaycastHit>& hits,
                                                       Vector3 direction, engine::Node* reference) {
    const bool referenced = engine::IsAlive(reference);
    struct Keyed {
        engine::BoxCollider* box;
        float key;
    };
    std::vector<Keyed> kept;
    kept.reserve(hits.size());
    bool ordered = true;
    for (const engine::RaycastHit& h : hits) {
        engine::BoxCollider* box = AsBox(h.get());
        if (!box) continue;
        // The boxes under the reference belong to the cell being tested. Keeping them would let a
        // cell come to rest on its own children.
        if (referenced && box->node()->IsChildOf(reference)) continue;
        // Projecting the facing side on the direction gives a key that grows with distance
        // whichever way the cast goes. Along (0,0,1), sides at z 3 and 7 give 3 and 7; along
        // (0,0,-1), sides at -2 and -5 give 2 and 5. The smaller key comes first in both cases.
        float key = Vector3::Dot(direction, Dodovav::GetClosestBoundsPosition(box->bounds(), direction));
        if (std::isnan(key)) ordered = false;
        kept.push_back({box, key});
    }
    if (!ordered) {
        // A comparison sort needs keys that compare: a key that is not a number
        // (a box of infinite or undefined extent) cannot take a place.
        Debugger::LogError("Ordering of the underneath colliders failed: a facing position is not a number",
                           "The colliders are kept in the order of the cast.");
    } else {
        // The hits come nearest first, which is most often the facing order already.
        auto before = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
        // The sort is stable, so boxes whose sides are level stay in the order of the cast.
        if (!std::is_sorted(kept.begin(), kept.end(), before)) std::stable_sort(kept.begin(), kept.end(), before);
    }
    Colliders out;
    out.reserve(kept.size());
    for (const Keyed& k : kept) out.push_back(k.box);
    return out;
}

Assembler::Colliders Assembler::GetUnderneathColliders(engine::Collider* collider, Vector3 direction,
                                                       const Varevor::Ability* palpableFilter,
                                                       engine::Node* reference) {
    engine::BoxCollider* box = AsBox(collider);
    if (!box) return {};
    // The box's own node is passed as the reference, so its descendants are left out and its
    // rotation is used. The reference parameter of this method plays another part: it keeps only
    // the boxes under that node.
    Colliders list = GetUnderneathColliders(Dodovav::SimpleBounds(box), direction, box->node());
    if (engine::IsAlive(reference)) list = GetOnlyChildren(list, reference);
    // A dead or null filter lets every box through. GetUnderneathCollider differs: it falls back
    // to the shared palpable filter.
    if (engine::IsAlive(palpableFilter)) return Varevor::Ability_::WhereAbility(list, palpableFilter);
    return list;
}

Assembler::Colliders Assembler::GetUnderneathColliders(Vector3 point, Vector3 direction) {
    engine::Physics* physics = CurrentPhysics();
    if (!physics) return {};
    // A point has no cell of its own, so nothing is excluded from the hits.
    return GetUnderneathColliders(physics->RaycastAll(point, direction), direction, nullptr);
}

Assembler::Colliders Assembler::GetUnderneathColliders(const engine::Ray& ray) {
    engine::Physics* physics = CurrentPhysics();
    if (!physics) return {};
    // The cast follows the ray, but the boxes are ordered by their facing side along forward, not
    // along a slanted ray.
    return GetUnderneathColliders(physics->RaycastAll(ray), Vector3::forward(), nullptr);
}

engine::BoxCollider* Assembler::GetUnderneathCollider(engine::Collider* collider, Vector3 direction,
                                                      const Varevor::Ability* palpableFilter,
                                                      engine::Node* reference) {
    // A missing filter is replaced by the shared palpable one, so the front of the list is the
    // nearest box that passes it.
    const Varevor::Ability* filter = engine::IsAlive(palpableFilter) ? palpableFilter : _filterPalpable.get();
    Colliders list = GetUnderneathColliders(collider, direction, filter, reference);
    return list.empty() ? nullptr : list.front();
}

engine::BoxCollider* Assembler::GetUnderneathCollider(engine::Collider* collider) {
    // The null reference means that the search is not limited to the world's children, unlike the
    // one in Gravity.
    return GetUnderneathCollider(collider, Vector3::forward(), nullptr, nullptr);
}

// ---------------- on top ----------------

void Assembler::GetTopBoxColliders(engine::BoxCollider* reference_BoxCollider, Colliders& colliders,
                                   const Varevor::Ability* filter) {
    if (!engine::IsAlive(reference_BoxCollider)) return;
    // Depth first, in the order a recursive walk would take: each frame holds
    // one box and the candidates met above it, and resumes where it stopped.
    struct Frame {
        engine::BoxCollider* box;
        Colliders candidates;
        size_t next = 0;
    };
    // Looks the opposite way to a fall and keeps the outermost boxes only: a box nested in another
    // one found above moves with it and needs no entry of its own.
    auto above = [filter](engine::BoxCollider* box) {
        return GetOnlyAncesters(GetUnderneathColliders(box, Vector3::back(), filter, _World.get()));
    };
    // Starts from what the caller already put in the list, so those boxes are neither added nor
    // explored again. The reference itself is not added here, so a caller that wants it first must
    // put it in beforehand.
    std::unordered_set<const engine::BoxCollider*> listed(colliders.begin(), colliders.end());
    std::vector<Frame> stack;
    stack.push_back({reference_BoxCollider, above(reference_BoxCollider)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        // All the candidates of this box are done, so the walk goes back to the box below it.
        if (top.next == top.candidates.size()) {
            stack.pop_back();
            continue;
        }
        engine::BoxCollider* candidate = top.candidates[top.next++];
        // A box reported above itself is logged and skipped, so it is not explored again from its
        // own frame.
        if (candidate == top.box) {
            Debugger::LogError("Stack overflow get top collider", top.box);
            continue;
        }
        // Skipping the boxes already listed removes duplicates and also ends the walk when boxes
        // lie on each other in a circle. If B and C rest on A and D rests on both, the list is B,
        // D, C: D is met through B and skipped under C.
        if (!listed.insert(candidate).second) continue;
        colliders.push_back(candidate);
        Colliders next = above(candidate);  // `top` is not used past this point: the push may move it
        stack.push_back({candidate, std::move(next)});
    }
}

Assembler::Colliders Assembler::GetTopBoxCollidersNoChild(engine::BoxCollider* target) {
    Colliders list;
    if (!engine::IsAlive(target)) return list;
    GetTopBoxColliders(target, list, _filterAssemblable.get());
    Colliders out;
    // Keeps the boxes that do not move with the target on their own. The target is tested first,
    // so it stays whenever the search met it.
    for (engine::BoxCollider* c : list)
        if (c == target || !c->node()->IsChildOf(target->node())) out.push_back(c);
    return out;
}

// ---------------- ceiling ----------------

float Assembler::GetCeilingAlt(float z, engine::BoxCollider* reference) {
    // Finds the z under which lifted boxes hang. Smaller z is higher, so a hand whose z is below
    // the given one lies above the box.
    std::vector<float> hands;
    for (const auto& h : _hand_list)
        if (fractal* f = h.get()) hands.push_back(f->transform()->position().z);
    // With no hand the given z is its own ceiling, and the lifted boxes are not looked at.
    if (hands.empty()) return z;
    std::stable_sort(hands.begin(), hands.end());
    float alt = hands.front();
    // The hands are in ascending order, so the last match is the closest one above. With hands at
    // -10 and -5, a z of 0 gives -5 and a z of -7 gives -10. For -12 none matches and the first
    // hand, -10, is kept.
    for (float hz : hands)
        if (hz < z) alt = hz;
    // With a reference, the ceiling is pushed down below the other lifted boxes. The reference is
    // left out, otherwise a box lifted again would hang below itself. Disabled boxes take no room.
    if (engine::IsAlive(reference)) {
        Colliders others;
        for (const auto& r : liftedList)
            if (engine::BoxCollider* c = r.get(); c && c != reference && c->enabled()) others.push_back(c);
        if (!others.empty()) {
            Bounds composed = Dodovav::ComposedBounds(others);
            // The centre plus the extent is the largest z, that is the lowest side of the group.
            // With an alt of -5 and a lowest side at -3, the result is -3; the larger value wins
            // because it is the lower place.
            alt = std::max(alt, composed.center.z + composed.extents().z);
        }
    }
    return alt;
}

// ---------------- footprints ----------------

bool Assembler::IsFullyCovered(const engine::BoxCollider* reference_collider, const engine::BoxCollider* collider) {
    if (!engine::IsAlive(reference_collider) || !engine::IsAlive(collider)) return false;
    // The footprint has four corners, and all of them must be inside the reference. A box that
    // covers the reference without having its own corners inside does not pass.
    return Surrounder::ContainedVerticesCount(reference_collider, collider) == 4;
}

bool Assembler::IsFullyEnglobing(const engine::BoxCollider* reference_collider,
                                 const engine::BoxCollider* collider) {
    if (!engine::IsAlive(reference_collider) || !engine::IsAlive(collider)) return false;
    // The same count with the two boxes exchanged: here the reference must fit inside the
    // collider.
    return Surrounder::ContainedVerticesCount(collider, reference_collider) == 4;
}

Assembler::Colliders Assembler::GetFullyCovered(const Colliders& colliders,
                                                const engine::BoxCollider* reference_collider) {
    Colliders out;
    for (engine::BoxCollider* c : colliders)
        if (IsFullyCovered(reference_collider, c)) out.push_back(c);
    return out;
}

// The order of the input is kept, so for a list sorted by distance the front is the nearest box
// that holds the reference entirely.
Assembler::Colliders Assembler::GetFullyEnglobing(const Colliders& colliders,
                                                  const engine::BoxCollider* reference_collider) {
    Colliders out;
    for (engine::BoxCollider* c : colliders)
        if (IsFullyEnglobing(reference_collider, c)) out.push_back(c);
    return out;
}

// A partial overlap is enough here, whereas GetFullyCovered wants all four corners. A dead
// reference overlaps nothing, so the result is empty.
Assembler::Colliders Assembler::GetOnlyCovered(const Colliders& colliders,
                                               const engine::BoxCollider* reference_collider) {
    Colliders out;
    if (!engine::IsAlive(reference_collider)) return out;
    for (engine::BoxCollider* c : colliders)
        if (engine::IsAlive(c) && Surrounder::IsOverlapping(c, reference_collider)) out.push_back(c);
    return out;
}

// The complement of GetOnlyCovered: each live box is in exactly one of the two results. With a
// dead reference, all the live boxes are therefore kept.
Assembler::Colliders Assembler::GetNotCovered(const Colliders& colliders,
                                              const engine::BoxCollider* reference_collider) {
    Colliders out;
    for (engine::BoxCollider* c : colliders)
        if (engine::IsAlive(c) &&
            !(engine::IsAlive(reference_collider) && Surrounder::IsOverlapping(c, reference_collider)))
            out.push_back(c);
    return out;
}

// Variant for an area that need not be the current box of a collider. The bounds are passed to the
// overlap test together with the reference node.
Assembler::Colliders Assembler::GetNotCovered(const Colliders& colliders, const Bounds& reference_bounds,
                                              const engine::Node* reference) {
    Colliders out;
    for (engine::BoxCollider* c : colliders)
        if (engine::IsAlive(c) && !Surrounder::IsOverlapping(reference_bounds, reference, c)) out.push_back(c);
    return out;
}

// ---------------- hierarchy and other filters ----------------

Assembler::Colliders Assembler::GetOnlyChildren(const Colliders& colliders, const engine::Node* reference) {
    // A dead reference means no restriction: the list comes back unfiltered, and null entries are
    // not removed on this path.
    if (!engine::IsAlive(reference)) return colliders;
    Colliders out;
    for (engine::BoxCollider* c : colliders)
        if (engine::IsAlive(c) && c->node()->IsChildOf(reference)) out.push_back(c);
    return out;
}

// Each box is judged by its node's place in the hierarchy, not by its position in space.
Assembler::Colliders Assembler::GetOnlyAncesters(const Colliders& colliders) {
    return OnlyOutermost(colliders, [](const engine::BoxCollider* c) { return c->node(); });
}

Assembler::Colliders Assembler::GetUpperThanReference(const Colliders& colliders, const Bounds& reference_bounds,
                                                      Vector3 direction) {
    // The comparison is made on z, where smaller is higher. With a limit of 4, a box whose facing
    // side is at 3 or at 4 is kept and one at 5 is dropped.
    const float limit = Dodovav::GetClosestBoundZPosition(reference_bounds, direction);
    Colliders out;
    for (engine::BoxCollider* c : colliders)
        if (engine::IsAlive(c) && Dodovav::GetClosestBoundZPosition(c->bounds(), direction) <= limit)
            out.push_back(c);
    return out;
}

// Dead or null entries are removed along with the disabled boxes.
Assembler::Colliders Assembler::GetEnabled(const Colliders& boxColliders) {
    Colliders out;
    for (engine::BoxCollider* c : boxColliders)
        if (engine::IsAlive(c) && c->enabled()) out.push_back(c);
    return out;
}

// The envelope of a box and the smart fall both start from this list, so disabling a child's
// collider takes it out of the resize and leaves it attached when the parent falls.
Assembler::Colliders Assembler::GetEnabledFirstLevelBoxColliders(engine::Node* transform) {
    return GetEnabled(Cell::GetFirstLevelComponents<engine::BoxCollider>(transform));
}

// ---------------- registration ----------------

ENGINE_TYPE(Assembler, Function) {
    using A = Assembler;
    using C = engine::Collider;
    // Several names have static and instance overloads, so the casts pick the one-argument version
    // that a caller by name can use. The static members are registered beside the fields they are
    // copied from; changing only a field leaves its static copy as it was until SetStatics runs.
    r.field("pointed", &A::pointed)
        .field("hand_list", &A::hand_list)
        .field("aggregator", &A::aggregator)
        .field("filterAssemblable", &A::filterAssemblable)
        .field("filterPalpable", &A::filterPalpable)
        .field("World", &A::World)
        .field("smartFalling", &A::smartFalling)
        .staticField("_filterAssemblable", &A::_filterAssemblable)
        .staticField("_filterPalpable", &A::_filterPalpable)
        .staticField("_hand_list", &A::_hand_list)
        .staticField("liftedList", &A::liftedList)
        .staticField("_World", &A::_World)
        .method("OnInspectorChange", &A::OnInspectorChange)
        .method("Trig", &A::Trig)
        .method("SetStatics", &A::SetStatics)
        .method("ResetStatics", &A::ResetStatics)
        .method("AssembleSmartLiftedColliders", &A::AssembleSmartLiftedColliders)
        .method("Lifting", &A::Lifting)
        .method("SimpleLifting", &A::SimpleLifting)
        .method("LiftCollider", &A::LiftCollider)
        .method("FallCollider", &A::FallCollider)
        .method("ReFall", static_cast<void (A::*)(C*)>(&A::ReFall))
        .method("ReAssemble", static_cast<void (A::*)(C*)>(&A::ReAssemble))
        .method("Attract", static_cast<void (A::*)(C*)>(&A::Attract))
        .method("Assemble", static_cast<void (A::*)(C*)>(&A::Assemble))
        .method("AssembleCollider", &A::AssembleCollider)
        .method("RecursiveAssembleParent", &A::RecursiveAssembleParent)
        .method("UnAggregate", &A::UnAggregate)
        .method("ResizeColliderToChildren", static_cast<engine::Task (A::*)(C*)>(&A::ResizeColliderToChildren))
        .method("RecursiveResizeColliderToChildren", &A::RecursiveResizeColliderToChildren)
        .method("IsAssemblable", &A::IsAssemblable)
        .method("IsLifted", &A::IsLifted)
        .method("GetUnderneathCollider", static_cast<engine::BoxCollider* (*)(C*)>(&A::GetUnderneathCollider));
}

}  // namespace Brelum
