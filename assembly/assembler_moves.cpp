// The stacking moves: resting one box against another, lifting cells under
// the hand ceiling, letting them fall and assembling them into what they land
// on, one cell at a time or as whole stacks.
//
// Every move is a translation in world space with its "position" event, so a
// turned cell moves along the world's depth axis like any other.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "assembly/assembler.hpp"
#include "platform/physics.hpp"
#include "runtime/cell.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

namespace {

// Separator logged ahead of each debug trace of Gravity and Assemble.
const std::string kRule = "____________________________";

// Gives null for a dead collider as well as for one that is not a box, so callers need a single
// test.
engine::BoxCollider* AsBox(engine::Collider* c) {
    return engine::IsAlive(c) ? dynamic_cast<engine::BoxCollider*>(c) : nullptr;
}

// Weak copy of a list, to be held across calls that raise events. Live turns it back into
// pointers.
Assembler::ColliderRefs Refs(const Assembler::Colliders& list) {
    return Assembler::ColliderRefs(list.begin(), list.end());
}

// Drops the boxes destroyed in the meantime and keeps the order of the others, which matters where
// the first entry is the nearest.
Assembler::Colliders Live(const Assembler::ColliderRefs& list) {
    Assembler::Colliders out;
    for (const auto& r : list)
        if (engine::BoxCollider* c = r.get()) out.push_back(c);
    return out;
}

// Compares the raw pointer without following it, so the entry is found even when the box was
// destroyed while it was being assembled.
void RemoveLifted(const engine::BoxCollider* box) {
    auto& list = Assembler::liftedList;
    list.erase(std::remove_if(list.begin(), list.end(), [box](const auto& r) { return r.getRaw() == box; }),
               list.end());
}

engine::BoxCollider* WorldBox() {
    engine::Node* w = Assembler::_World.get();
    return w ? w->GetComponent<engine::BoxCollider>() : nullptr;
}

}  // namespace

// Measures the cell through the shared palpable filter instead of its own box alone. The moves use
// this extent to decide which face touches or how far to lift.
Bounds Assembler::PalpableBounds(engine::Node* cell) {
    return Dodovav::RelativeComposedBounds(cell, _filterPalpable.get());
}

// ---------------- Against ----------------

void Assembler::MoveAgainst(engine::Node* target, Vector3 leading, Vector3 facing, Vector3 direction) {
    if (!engine::IsAlive(target)) return;
    // Brings the leading point to the facing point, then backs off by kGap against the direction
    // so that the two do not coincide. With direction (0,0,1), a leading z of 2 and a facing z of
    // 10, the move along z is 8 - kGap.
    Vector3 move = facing - leading - direction * kGap;
    // Only the axes of the direction take part: the target never moves sideways.
    move = Dodovav::Restrict(move, Vector3::zero(), direction);
    Dodovav::ApplyWorldTranslation(target, move, true);
}

// Face to face: the target's face that looks along the direction is brought to the reference's
// face that looks back at it. Asking for the closest position along -direction is what selects the
// far side of the target.
void Assembler::Against(engine::Collider* target, engine::Collider* reference, Vector3 direction) {
    engine::BoxCollider* t = AsBox(target);
    engine::BoxCollider* r = AsBox(reference);
    if (!t || !r) return;
    Bounds box = PalpableBounds(t->node());
    MoveAgainst(t->node(), Dodovav::GetClosestBoundsPosition(box, -direction),
                Dodovav::GetClosestBoundsPosition(r->bounds(), direction), direction);
}

// The target is taken as a point, its position, so its extent does not count: half of a centred
// box would pass beyond the reference's face.
void Assembler::Against(engine::Node* target, engine::Collider* reference, Vector3 direction) {
    engine::BoxCollider* r = AsBox(reference);
    if (!engine::IsAlive(target) || !r) return;
    MoveAgainst(target, target->transform()->position(), Dodovav::GetClosestBoundsPosition(r->bounds(), direction),
                direction);
}

// The given bounds replace any reading of the reference, which is why the node is not tested and
// may be null.
void Assembler::Against(engine::Node* target, const Bounds& reference_bounds, engine::Node* /*reference*/,
                        Vector3 direction) {
    if (!engine::IsAlive(target)) return;
    MoveAgainst(target, target->transform()->position(),
                Dodovav::GetClosestBoundsPosition(reference_bounds, direction), direction);
}

// The target's face is brought to the reference's position, whatever the reference's size.
void Assembler::Against(engine::Collider* target, engine::Node* reference, Vector3 direction) {
    engine::BoxCollider* t = AsBox(target);
    if (!t || !engine::IsAlive(reference)) return;
    Bounds box = PalpableBounds(t->node());
    MoveAgainst(t->node(), Dodovav::GetClosestBoundsPosition(box, -direction), reference->transform()->position(),
                direction);
}

void Assembler::Against(const Bounds& target_bounds, engine::Node* target, engine::Node* reference,
                        Vector3 direction) {
    // Only the reference is tested here because its position is read at once. The target is tested
    // by MoveAgainst.
    if (!engine::IsAlive(reference)) return;
    MoveAgainst(target, Dodovav::GetClosestBoundsPosition(target_bounds, -direction),
                reference->transform()->position(), direction);
}

void Assembler::Against(const Bounds& target_bounds, engine::Node* target, const Bounds& reference_bounds,
                        engine::Node* /*reference*/, Vector3 direction) {
    MoveAgainst(target, Dodovav::GetClosestBoundsPosition(target_bounds, -direction),
                Dodovav::GetClosestBoundsPosition(reference_bounds, direction), direction);
}

// Position to position, with no extent on either side: only the components along the direction end
// up aligned, kGap apart.
void Assembler::Against(engine::Node* target, engine::Node* reference, Vector3 direction) {
    if (!engine::IsAlive(target) || !engine::IsAlive(reference)) return;
    MoveAgainst(target, target->transform()->position(), reference->transform()->position(), direction);
}

// The forward axis points down the stack, so moving along it until the faces meet lays the first
// box on the second.
void Assembler::OnTopOf(engine::Collider* onTop, engine::Collider* behind) {
    Against(onTop, behind, Vector3::forward());
}

// Same direction, but the node's position is what meets the face, not its lower side.
void Assembler::OnTopOf(engine::Node* onTop, engine::Collider* behind) { Against(onTop, behind, Vector3::forward()); }

// ---------------- lifts ----------------

void Assembler::SimpleLift(const Bounds& bounds, engine::Node* transform, float alt) {
    if (!engine::IsAlive(transform)) return;
    // Places the smallest z of the bounds at alt + kGap. With a minimum of 5 and an alt of -3, the
    // move is -8 + kGap. The bounds may be those of a whole stack, in which case its highest face
    // is the one placed and each member given the same bounds moves by the same amount.
    Dodovav::ApplyWorldTranslation(transform, Vector3(0, 0, alt + kGap - bounds.min().z), true);
}

void Assembler::Lift(engine::Collider* pointed, bool /*debug*/) {
    engine::BoxCollider* box = AsBox(pointed);
    if (!box) return;
    Bounds b = PalpableBounds(box->node());
    // Passing the box as the reference makes the ceiling take the other lifted boxes into account,
    // so this one hangs below them instead of among them.
    float alt = GetCeilingAlt(b.min().z, box);
    SimpleLift(b, box->node(), alt);
    // The list holds a box once, even if it is lifted several times.
    if (engine::IsAlive(box) && !IsLifted(box)) liftedList.emplace_back(box);
}

// ---------------- falls ----------------

void Assembler::Fall(engine::Collider* pointed, bool debug) {
    // A fall is a move along forward onto the nearest palpable box. It changes neither the parent
    // nor liftedList; Assemble is the call that does both.
    Gravity(pointed, Vector3::forward(), _filterPalpable.get(), debug);
}

void Assembler::Gravity(engine::Collider* pointed, Vector3 direction, const Varevor::Ability* gravity_ability,
                        bool debug) {
    engine::BoxCollider* box = AsBox(pointed);
    if (!box) return;
    engine::Node* cell = box->node();
    if (debug) {
        Debugger::Log(kRule);
        Debugger::Log("Gravity on " + cell->name() + " along " + engine::ToString(direction), cell);
    }
    // Only boxes under the world are considered, and the first one is the nearest along the
    // direction.
    engine::BoxCollider* reference = GetUnderneathCollider(box, direction, gravity_ability, _World.get());
    if (!reference) {
        // With nothing underneath, the world's own box is the floor. If that is missing too, the
        // cell stays where it is.
        Debugger::LogError("Error in Gravity no UnderneathCollider.", cell);
        reference = WorldBox();
        if (!reference) return;
    }
    Against(box, reference, direction);
}

void Assembler::Assemble(engine::Collider* pointed, Vector3 direction, ::Brelum::Aggregate* aggregator,
                         const Varevor::Ability* gravity_ability, bool debug) {
    // Moves the box onto the nearest candidate, then gives it a parent. The candidates are
    // collected before the move, since afterwards the box would be casting from its new place.
    engine::BoxCollider* box = AsBox(pointed);
    if (!box) return;
    engine::Ref<engine::BoxCollider> self(box);
    engine::Node* cell = box->node();
    if (debug) {
        Debugger::Log(kRule);
        Debugger::Log("Assembling " + cell->name() + " along " + engine::ToString(direction), cell);
    }
    // Listeners of the move may change the scene: the candidates are held weakly.
    ColliderRefs candidates = Refs(GetUnderneathColliders(box, direction, gravity_ability, _World.get()));
    if (!candidates.empty()) {
        engine::BoxCollider* first = candidates.front().get();
        Against(box, first, direction);
        if (debug) Debugger::Log("Against " + Text(first), first);
        // The move raises events, and a listener may have destroyed the box; there is then nothing
        // left to aggregate.
        if (!self.get()) return;
        engine::Ref<::Brelum::Aggregate> block(aggregator);
        // The box touched and the box joined may differ: the cell rests on the nearest candidate
        // but joins the first surviving one that holds its whole footprint. If the listeners
        // destroyed all the candidates, the choice is null and the cell is detached to the world.
        Aggregate(block.get(), box, GetBoxColliderToAggregateWith(box, Live(candidates)), debug);
        return;
    }
    // On this path the box only comes to rest on the world's box. No aggregation takes place, so
    // its parent is unchanged.
    Debugger::LogError("Error in Assemble no UnderneathCollider.", cell);
    if (engine::BoxCollider* world = WorldBox()) Against(box, world, direction);
}

void Assembler::Assemble(engine::Collider* pointed, ::Brelum::Aggregate* aggregator, bool debug) {
    engine::BoxCollider* box = AsBox(pointed);
    if (!box) return;
    Assemble(box, Vector3::forward(), aggregator, _filterPalpable.get(), debug);
    // Once assembled, the box no longer counts as hanging, so it stops pushing down the ceiling
    // that GetCeilingAlt computes for later lifts.
    RemoveLifted(box);
}

void Assembler::Attract(engine::Collider* collider, ::Brelum::Aggregate* aggregator, bool debug) {
    engine::BoxCollider* box = AsBox(collider);
    if (!box) return;
    engine::Ref<engine::BoxCollider> self(box);
    // Without a live aggregator the box is still lifted, but keeps its parent.
    if (engine::IsAlive(aggregator)) aggregator->UnAggregate(box->node());
    if (self.get()) Lift(box, debug);
}

// Detaches, lifts and drops the box again, so that its resting place and its parent are worked out
// afresh from the scene below. The lift must come first, because Assemble looks only along the
// direction of the fall and would miss a box it had to climb onto.
void Assembler::ReAssemble(engine::Collider* collider, ::Brelum::Aggregate* aggregator, bool debug) {
    engine::BoxCollider* box = AsBox(collider);
    if (!box || !IsAssemblable(box->node())) return;
    engine::Ref<engine::BoxCollider> self(box);
    engine::Ref<::Brelum::Aggregate> block(aggregator);
    Attract(box, block.get(), debug);
    if (self.get()) Assemble(box, block.get(), debug);
}

// Lifts and drops like ReAssemble, but the cell keeps its parent.
void Assembler::ReFall(engine::Collider* collider, bool debug) {
    engine::BoxCollider* box = AsBox(collider);
    if (!box || !IsAssemblable(box->node())) return;
    engine::Ref<engine::BoxCollider> self(box);
    Lift(box, debug);
    if (self.get()) Fall(box, debug);
}

// ---------------- instance moves ----------------

void Assembler::AssembleSmartLiftedColliders() {
    // A snapshot, lowest first (largest centre z); equal centres keep the lifting order.
    struct Entry {
        engine::Ref<engine::BoxCollider> box;
        float z;
    };
    // The loop below cannot walk liftedList itself, because each assembled box is removed from it.
    // The z is stored too, so moves made by earlier boxes do not alter the order.
    std::vector<Entry> snapshot;
    for (const auto& r : liftedList)
        if (engine::BoxCollider* c = r.get()) snapshot.push_back({r, c->bounds().center.z});
    // A centre that is not a number is ordered after every other.
    std::stable_sort(snapshot.begin(), snapshot.end(), [](const Entry& a, const Entry& b) {
        // With a plain a.z > b.z, a value that is not a number would be equivalent to every other
        // one, which breaks the ordering that stable_sort requires. Here 3, NaN, 5 becomes 5, 3,
        // NaN.
        if (std::isnan(a.z) || std::isnan(b.z)) return !std::isnan(a.z) && std::isnan(b.z);
        return a.z > b.z;
    });
    // Going from the lowest up lets each box come to rest before the ones above it fall and look
    // for support. A listener may destroy a box or this service along the way, hence both tests.
    for (const Entry& e : snapshot) {
        if (!engine::IsAlive(this)) return;
        if (engine::BoxCollider* c = e.box.get()) AssembleCollider(c);
    }
}

Assembler::Colliders Assembler::SmartLiftCollider(engine::Collider* collider) {
    engine::BoxCollider* box = AsBox(collider);
    // An empty result means that nothing was lifted, including when the box was already hanging.
    if (!box || IsLifted(box) || !IsAssemblable(box->node())) return {};
    if (debug) Debugger::Log("LiftCollider : " + Text(box), " SmartLifting :", box);
    // The box is put in the list before the search, so it comes first and is not added again if it
    // is met among the boxes on top.
    Colliders stack{box};
    GetTopBoxColliders(box, stack, _filterAssemblable.get());
    // The bounds cover the box and all that lies on it, because the lift must clear the hand
    // ceiling for the highest member of the stack.
    Bounds relative =
        Dodovav::MergeBox(PalpableBounds(box->node()), Dodovav::RelativeComposedBounds(stack, box->node()));
    return SmartLiftTopColliders(box, stack, relative);
}

Assembler::Colliders Assembler::SmartLiftTopColliders(engine::BoxCollider* reference,
                                                      const Colliders& topBoxColliders,
                                                      const Bounds& relative_bounds) {
    if (debug) Debugger::Log("Bound alt " + Text(relative_bounds.min().z));
    // A null reference leaves the boxes already lifted out of the calculation, so the stack is
    // placed by the hands alone.
    float alt = GetCeilingAlt(relative_bounds.min().z, nullptr);
    engine::Node* refCell = engine::IsAlive(reference) ? reference->node() : nullptr;
    engine::Node* world = World.get();
    Colliders moved;
    for (engine::BoxCollider* c : topBoxColliders) {
        if (!engine::IsAlive(c)) continue;
        // A descendant of the reference is carried by it. Moving it here as well would lift it
        // twice and detach it from its parent.
        if (c != reference && refCell && c->node()->IsChildOf(refCell)) continue;  // moves with the reference
        // When a world is set, boxes outside it are left in place and are not part of the result.
        if (world && !c->node()->IsChildOf(world)) continue;
        moved.push_back(c);
    }
    // Every member moves by the same amount, computed once before any move;
    // each is then detached from the box it was aggregated into.
    const ColliderRefs walk = Refs(moved);
    for (const auto& r : walk) {
        engine::BoxCollider* c = r.get();
        if (!c) continue;
        if (debug) Debugger::Log(" - " + Text(c) + " alt " + Text(alt), c);
        if (!IsLifted(c)) liftedList.emplace_back(c);
        // The same bounds and alt are used for each member, so the stack keeps its spacing. With a
        // minimum of 4 and an alt of -2, each one moves by -6 + kGap.
        SimpleLift(relative_bounds, c->node(), alt);
        // Read again because the move may have destroyed the box.
        if ((c = r.get())) UnAggregate(c->node());
        // Leaves the loop instead of returning, so the caller still gets the boxes that survive.
        // The return below reads only local data, not this service.
        if (!engine::IsAlive(this)) break;
    }
    return Live(walk);
}

// Measures the bounds of the list itself, relative to the reference's node, or to none when the
// reference is dead.
Assembler::Colliders Assembler::SmartLiftTopColliders(engine::BoxCollider* reference,
                                                      const Colliders& topBoxColliders) {
    engine::Node* refCell = engine::IsAlive(reference) ? reference->node() : nullptr;
    return SmartLiftTopColliders(reference, topBoxColliders, Dodovav::RelativeComposedBounds(topBoxColliders, refCell));
}

void Assembler::AssembleCollider(engine::Collider* collider) {
    engine::BoxCollider* box = AsBox(collider);
    if (!box || !IsAssemblable(box->node())) return;
    engine::Ref<engine::BoxCollider> self(box);
    if (debug) Debugger::Log("AssembleCollider : " + Text(box), box);
    // In a smart fall, the children that stick out of the box are assembled again before the box
    // itself. Each can then settle on what lies below it, whether or not that is this box.
    if (smartFalling) {
        if (debug) Debugger::Log(" SmartFalling : ");
        Colliders children = Varevor::Ability_::WhereAbility(GetEnabledFirstLevelBoxColliders(box->node()),
                                                             filterAssemblable.get());
        // Covered children stay attached and travel with the box. A child with even one corner
        // outside is in the other group.
        Colliders covered = GetFullyCovered(children, box);
        ColliderRefs sticking;
        for (engine::BoxCollider* c : children)
            if (std::find(covered.begin(), covered.end(), c) == covered.end()) sticking.emplace_back(c);
        for (const auto& r : sticking) {
            engine::BoxCollider* child = r.get();
            if (!child) continue;
            if (debug) Debugger::Log(" - " + Text(child), child);
            // This changes the hierarchy and raises events, which is why the children to treat
            // were listed beforehand as weak references.
            ReAssemble(child);
            if (!engine::IsAlive(this)) return;
        }
    }
    if (self.get()) Assemble(box, aggregator.get(), debug);
}

// Lifts the pointed box with everything on top of it. A box already hanging is ignored, so
// repeated calls do not raise it further.
void Assembler::Lifting() {
    engine::Collider* c = pointed.get();
    if (c && IsAssemblable(c->node()) && !IsLifted(c)) SmartLiftCollider(c);
}

// Lifts the pointed box alone: what lies on top stays unless it is a descendant, and the box keeps
// its parent.
void Assembler::SimpleLifting() {
    engine::Collider* c = pointed.get();
    if (c && IsAssemblable(c->node()) && !IsLifted(c)) Lift(c, debug);
}

// Unlike Lifting and SimpleLifting, this tests neither the assemblable filter nor whether the box
// is already lifted.
void Assembler::LiftCollider(engine::Collider* collider) { Lift(collider, debug); }

void Assembler::FallCollider(engine::Collider* collider) { Fall(collider, debug); }

// This overload and the ones below supply the service's own debug flag and, where needed, its
// aggregator to the versions that take them as arguments.
void Assembler::ReFall(engine::Collider* collider) { ReFall(collider, debug); }

void Assembler::ReAssemble(engine::Collider* collider) { ReAssemble(collider, aggregator.get(), debug); }

void Assembler::Attract(engine::Collider* collider) { Attract(collider, aggregator.get(), debug); }

void Assembler::Assemble(engine::Collider* collider) { Assemble(collider, aggregator.get(), debug); }

void Assembler::RecursiveAssembleParent(engine::BoxCollider* boxCollider) {
    engine::Ref<engine::BoxCollider> box(boxCollider);
    // Each box is re-assembled once: a box that comes round again ends the walk.
    std::unordered_set<std::int64_t> seen;
    while (engine::BoxCollider* b = box.get()) {
        if (!seen.insert(b->instanceId()).second) return;
        engine::Node* parent = b->node()->parent();
        // Read before ReAssemble, which may put the box under another parent: the walk must follow
        // the chain the box belonged to, not the one it joins.
        engine::Ref<engine::BoxCollider> parentBox(parent ? parent->GetComponentInParent<engine::BoxCollider>() : nullptr);
        ReAssemble(b);
        if (!engine::IsAlive(this)) return;
        b = box.get();
        // The climb goes on only while the box no longer matches the envelope of its children in x
        // or y. A difference in depth alone does not count, since the z flag is false.
        if (!parentBox.get() || !b || !HasBoundsEvolved(b, true, true, false)) return;
        box = parentBox;
    }
}

}  // namespace Brelum
