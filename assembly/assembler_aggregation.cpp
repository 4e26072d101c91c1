// Aggregation: the Aggregate block, the box a landed cell goes into, the
// envelope of a box's children and the frame-stepped resizes to it.
#include "assembly/assembler.hpp"
#include "geometry/align_renderer.hpp"
#include "geometry/resize_collider.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"

namespace Brelum {

// ---------------- the Aggregate block ----------------

void Aggregate::Trig() {
    // Only the cell and the root are required. A null world or binder is passed on, because
    // _Aggregate tests both before it uses them.
    engine::Node* c = cell.get();
    engine::Node* r = root.get();
    if (!c || !r) return;
    _Aggregate(c, r, world.get(), binder.get(), systemicUpdate, debug);
}

// Reparents the cell first, then tries to bind it when its new root lies inside another cell.
// Either step can run listeners that destroy nodes, so the pointers needed later are also held as
// weak references and read again.
void Aggregate::_Aggregate(engine::Node* cell, engine::Node* root, engine::Node* world, Binder* binder,
                           bool systemicUpdate, bool debug) {
    if (!engine::IsAlive(cell)) return;
    engine::Ref<engine::Node> self(cell);
    // A live world bounds where a cell may go: a dead root, or one outside the world's hierarchy,
    // is replaced by the world. Without a live world the root is used as given.
    if (engine::IsAlive(world) && (!engine::IsAlive(root) || !root->IsChildOf(world))) root = world;
    engine::Ref<engine::Node> parent(root);
    engine::Ref<Binder> bind(binder);
    Dodovav::SetAncester(cell, root, true);
    if (!self.get()) return;  // a listener of "aggregate" destroyed it
    // Read back through the weak reference, since the reparenting may have destroyed the root. It
    // can be null here: the log line prints "null" and the test further down ends the run.
    root = parent.get();
    if (debug) Debugger::Log("Aggregating " + cell->name() + " with " + (root ? root->name() : std::string("null")));
    if (systemicUpdate)
        if (fractal* f = cell->GetComponent<fractal>()) f->SystemicUpdate();
    if (!self.get() || !root) return;
    fractal* rf = root->GetComponent<fractal>();
    // Autobinding concerns only a root that is the inside of a fractal. The landed cell is then
    // bound to the cell that owns the outside, not to the root itself.
    if (!rf || !rf->IsInside()) return;
    fractal* outside = rf->outside.get();
    binder = bind.get();
    // The binder is also read back after the reparenting. A cell without the AutoBindable ability
    // stays aggregated and is simply not bound.
    if (!outside || !binder || !Varevor::Ability_::Is(cell, AutoBindable)) return;
    engine::Node* outsideCell = outside->node();
    if (debug) Debugger::Log("AutoBind de " + Text(cell) + " avec " + Text(outsideCell));
    // One binder serves each landing, so both ends are reset before the new pair is set, and again
    // after the run so that it does not keep this pair. The outer cell is the source and the
    // landed cell the target.
    binder->resetSource();
    binder->resetTarget();
    binder->source = engine::Ref<engine::Object>(outsideCell);
    binder->target = engine::Ref<engine::Object>(cell);
    binder->Init();
    // A Check of -1 means that this pair cannot be bound. The cell keeps its new parent, and the
    // failure is logged only in debug.
    if (binder->Check() != -1) {
        binder->Trig();
        // The binder's run stimulates the target itself when its `stimulator` is
        // set; stimulating again would run the new cell's trigger twice.
        if (bind.get() && !binder->stimulator) binder->Stimulate();
    } else if (debug) {
        Debugger::LogWarning("Echec de l'autobind", binder);
    }
    // Running or stimulating the binder can destroy it, so its ends are cleared only if it
    // survived.
    if (!bind.get()) return;
    binder->resetSource();
    binder->resetTarget();
}

// Detaching a cell means putting it back directly under the world, so without a world nothing
// moves and an error is logged.
void Aggregate::UnAggregate(engine::Node* target) {
    engine::Node* w = world.get();
    if (!w) {
        Debugger::LogError("World missing in Aggregator");
        return;
    }
    Dodovav::SetAncester(target, w, true);
}

// Uses the root given by the caller and ignores the block's own world field.
void Aggregate::UnAggregate(engine::Node* target, engine::Node* root) {
    if (!engine::IsAlive(root)) {
        Debugger::LogError("World missing in UnAggregate");
        return;
    }
    Dodovav::SetAncester(target, root, true);
}

// ---------------- the stacking service's side ----------------

void Assembler::Aggregate(::Brelum::Aggregate* aggregator, engine::BoxCollider* target, engine::BoxCollider* parent,
                          bool debug) {
    if (!engine::IsAlive(aggregator)) {
        Debugger::LogWarning("Aggregator is missing in Assembler");
        return;
    }
    if (!engine::IsAlive(target)) return;
    // No box to go into is a normal case: the target is detached to the world instead of being
    // left under its former parent.
    if (!engine::IsAlive(parent)) {
        aggregator->UnAggregate(target->node());
        return;
    }
    engine::Ref<::Brelum::Aggregate> block(aggregator);
    // The debug flag is raised for this run only. With a stored false and a debug argument of
    // true, Trig runs with true and the flag then returns to false. The restore is skipped when
    // the run destroyed the block.
    const bool remembered = aggregator->debug;
    aggregator->debug = remembered || debug;
    aggregator->cell = engine::Ref<engine::Node>(target->node());
    aggregator->root = engine::Ref<engine::Node>(parent->node());
    aggregator->Trig();
    if (block.get()) aggregator->debug = remembered;
}

void Assembler::UnAggregate(engine::Node* target) {
    if (::Brelum::Aggregate* a = aggregator.get()) a->UnAggregate(target);
}

// Chooses the parent among the boxes underneath: the first one that holds the whole footprint, or
// else the first of the list. With candidates A then B, where only B holds the footprint, B is
// returned; if neither does, A is. An empty list gives null, which Aggregate turns into a
// detachment.
engine::BoxCollider* Assembler::GetBoxColliderToAggregateWith(engine::Collider* collider,
                                                              const Colliders& underneathColliders) {
    if (!engine::IsAlive(collider)) return nullptr;
    engine::BoxCollider* footprint = nullptr;
    // For a cell that is the inside of a fractal, the outer cell's box is the footprint to be
    // held. The collider's own box serves when there is no such outer box.
    if (fractal* f = collider->node()->GetComponent<fractal>(); f && f->IsInside())
        if (fractal* out = f->outside.get()) footprint = out->node()->GetComponent<engine::BoxCollider>();
    if (!footprint) footprint = dynamic_cast<engine::BoxCollider*>(collider);
    if (underneathColliders.empty()) return nullptr;
    Colliders englobing = GetFullyEnglobing(underneathColliders, footprint);
    return englobing.empty() ? underneathColliders.front() : englobing.front();
}

// The x, y and z flags choose the axes compared, for the centre and the size alike. A box that
// moved without changing size is therefore not equal.
bool Assembler::AreEqualBounds(const Bounds& bounds1, const Bounds& bounds2, bool x, bool y, bool z) {
    return Dodovav::Equal(bounds1.center, bounds2.center, x, y, z) && Dodovav::Equal(bounds1.size, bounds2.size, x, y, z);
}

// Compares the current box with the envelope a resize would aim at, without changing anything. A
// dead box counts as not evolved.
bool Assembler::HasBoundsEvolved(engine::BoxCollider* boxCollider, bool x, bool y, bool z) {
    if (!engine::IsAlive(boxCollider)) return false;
    return !AreEqualBounds(boxCollider->bounds(), GetResizedToChildrenBounds(boxCollider), x, y, z);
}

Bounds Assembler::GetResizedToChildrenBounds(engine::BoxCollider* boxCollider) {
    return GetResizedToChildrenBounds(boxCollider, boxCollider);
}

// The children always come from boxCollider, while the visual part comes from the reference's
// node, or from boxCollider's own node when the reference is dead. Merging the two keeps the box
// from shrinking below its visual when the children are small or absent.
Bounds Assembler::GetResizedToChildrenBounds(engine::BoxCollider* boxCollider,
                                             engine::BoxCollider* reference_collider) {
    if (!engine::IsAlive(boxCollider)) return Bounds();
    Bounds composed =
        Dodovav::RelativeComposedBounds(GetEnabledFirstLevelBoxColliders(boxCollider->node()), boxCollider->node());
    engine::Node* visualCell = engine::IsAlive(reference_collider) ? reference_collider->node() : boxCollider->node();
    return Dodovav::MergeBox(Dodovav::VisualBounds(visualCell), composed);
}

// A dead collider, or one that is not a box, completes the task at once with no resize.
engine::Task Assembler::ResizeColliderToChildren(engine::Collider* collider) {
    engine::BoxCollider* box = engine::IsAlive(collider) ? dynamic_cast<engine::BoxCollider*>(collider) : nullptr;
    if (!box) co_return;
    co_await ResizeColliderToChildren(box);
}

engine::Task Assembler::ResizeColliderToChildren(engine::BoxCollider* boxCollider) {
    engine::Ref<engine::BoxCollider> box(boxCollider);
    if (!box.get()) co_return;
    if (debug)
        Debugger::Log("Updating " + boxCollider->name() + " envelopp",
                      " -> was : " + engine::ToString(boxCollider->bounds()));
    // The renderer alignment is started but not awaited, so it runs alongside the collider resize
    // below.
    StartTask(AlignRenderer::_AlignRendererAnimated(boxCollider, true, true, true, true, false),
              "_AlignRendererAnimated");
    if (!box.get()) co_return;
    // The envelope is measured once, before the animation. A child that moves while the frames run
    // is not taken into account until the next resize.
    Bounds target = GetResizedToChildrenBounds(boxCollider);
    co_await ResizeCollider::AlignColliderToBoundsAnimated(boxCollider, target, 10);
    if (engine::BoxCollider* b = box.get(); b && debug) Debugger::Log(" -> is : " + engine::ToString(b->bounds()));
}

// Works from the inside out: a parent's envelope is measured from its children's boxes, so this
// box must have reached its final size before the parent is measured. The climb ends when no box
// is found above, or when this box was destroyed during its resize.
engine::Task Assembler::RecursiveResizeColliderToChildren(engine::BoxCollider* boxCollider) {
    engine::Ref<engine::BoxCollider> box(boxCollider);
    co_await ResizeColliderToChildren(boxCollider);
    engine::BoxCollider* b = box.get();
    if (!b) co_return;
    engine::Node* parent = b->node()->parent();
    engine::BoxCollider* parentBox = parent ? parent->GetComponentInParent<engine::BoxCollider>() : nullptr;
    if (!parentBox) co_return;
    co_await RecursiveResizeColliderToChildren(parentBox);
}

// ---------------- registration ----------------

ENGINE_TYPE(Aggregate, Function) {
    // UnAggregate has two overloads, so the cast is needed to pick the one that takes only the
    // target.
    r.field("cell", &Aggregate::cell)
        .field("root", &Aggregate::root)
        .field("world", &Aggregate::world)
        .field("systemicUpdate", &Aggregate::systemicUpdate)
        .field("binder", &Aggregate::binder)
        .method("Trig", &Aggregate::Trig)
        .method("UnAggregate", static_cast<void (Aggregate::*)(engine::Node*)>(&Aggregate::UnAggregate));
}

}  // namespace Brelum
