/*
 * Drops a group of selected boxes onto a fitted, inverted zone box, and finds the partner of a
 * cell in an inside-out pair. The steps of the first block are also callable one by one, but they
 * build on each other: the zone is fitted while the selection is lifted, and the two inversions
 * must enclose the fall. Any step may destroy cells, so references are looked up again between
 * moves.
 */
#include "assembly/selection_blocks.hpp"

#include <algorithm>

#include "runtime/cell.hpp"
#include "runtime/check.hpp"

namespace Brelum {

// ---------------- MultipleSelection ----------------

std::vector<engine::BoxCollider*> MultipleSelection::Selected() const {
    std::vector<engine::BoxCollider*> out;
    for (const auto& r : selected_boxColliders)
        if (engine::BoxCollider* b = r.get()) out.push_back(b);
    return out;
}

std::vector<engine::BoxCollider*> MultipleSelection::Ordered() const {
    std::vector<engine::BoxCollider*> out = Selected();
    std::stable_sort(out.begin(), out.end(), [](const engine::BoxCollider* a, const engine::BoxCollider* b) {
        // Centres at z 1, 5 and 5 give both boxes at 5 in selection order, then the one at 1.
        return a->bounds().center.z > b->bounds().center.z;
    });
    return out;
}

template <class F>
void MultipleSelection::EachOrdered(F&& f) {
    // The order is fixed before the first call, so boxes moved by `f` do not reshuffle the walk.
    // The service is held in a local reference because the block itself may be destroyed on the
    // way.
    const auto order = Ordered();
    const std::vector<engine::Ref<engine::BoxCollider>> walk(order.begin(), order.end());
    engine::Ref<Assembler> service = assembler;
    for (const auto& r : walk)
        if (engine::BoxCollider* b = r.get(); b && service.get() && engine::IsAlive(this)) f(b);
}

void MultipleSelection::Trig() {
    // A list whose boxes have all been destroyed counts as empty too.
    if (Selected().empty()) {
        InvertSelectionZone();
        InvertSelectionZone();
        return;
    }
    LiftAll();
    SetSelectionZone();
    InvertSelectionZone();
    FallSelected();
    InvertSelectionZone();
    FallAll();
}

void MultipleSelection::LiftAll() {
    if (Assembler* service = assembler.get())
        EachOrdered([service](engine::BoxCollider* b) { service->SmartLiftCollider(b); });
}

void MultipleSelection::SetSelectionZone() {
    engine::BoxCollider* z = zone.get();
    Assembler* service = assembler.get();
    const auto selected = Selected();
    if (!z || !service || selected.empty()) return;
    engine::Ref<engine::BoxCollider> keep(z);
    // Measured once, before the zone moves; the placement and the final fit both use this result.
    const Bounds selection = Dodovav::RelativeComposedBounds(selected, z->node());
    Dodovav::SetPosition(z->node(), selection.center, true);
    if (!keep.get() || !selected.front()) return;
    Assembler::Against(z, selected.front(), Vector3(0, 0, -1));
    if (!keep.get()) return;
    // The fit changes only width, height and the x/y centre, so the depth given by the placement
    // before it is kept. Re-stacking comes last, when the zone has its final footprint.
    Inverter::AlignColliderToBounds(z, selection);
    if (keep.get() && assembler.get()) service->ReAssemble(z);
}

void MultipleSelection::InvertSelectionZone() {
    engine::BoxCollider* z = zone.get();
    Inverter* inv = inverter.get();
    if (z && inv) inv->Cube4DInvertion(z);
}

void MultipleSelection::FallSelected() {
    if (Assembler* service = assembler.get())
        EachOrdered([service](engine::BoxCollider* b) { service->AssembleCollider(b); });
}

void MultipleSelection::FallAll() {
    if (Assembler* service = assembler.get()) service->AssembleSmartLiftedColliders();
}

// ---------------- SwitchInsideOutside ----------------

void SwitchInsideOutside::Trig() {
    engine::Node* c = cell.get();
    if (Check::isNull(c)) return;
    // Set first, so that each way out below leaves `cell` itself as the answer. A null `cell`
    // returns earlier and leaves the previous output in place.
    switchedCell = cell;
    engine::Node* inside = Cell::Inside(c);
    if (!inside) return;
    // The pair is followed both ways: the inside cell gives the outside one, and any other cell
    // gives the inside one.
    engine::Node* other = inside == c ? Cell::Outside(c) : inside;
    if (!onlyEnabled || (other && other->activeInHierarchy())) switchedCell = engine::Ref<engine::Node>(other);
}

ENGINE_TYPE(MultipleSelection, Function) {
    r.field("selected_boxColliders", &MultipleSelection::selected_boxColliders)
        .field("zone", &MultipleSelection::zone)
        .field("assembler", &MultipleSelection::assembler)
        .field("inverter", &MultipleSelection::inverter)
        .method("LiftAll", &MultipleSelection::LiftAll)
        .method("SetSelectionZone", &MultipleSelection::SetSelectionZone)
        .method("InvertSelectionZone", &MultipleSelection::InvertSelectionZone)
        .method("FallSelected", &MultipleSelection::FallSelected)
        .method("FallAll", &MultipleSelection::FallAll);
}

ENGINE_TYPE(SwitchInsideOutside, Function) {
    r.field("cell", &SwitchInsideOutside::cell)
        .field("switchedCell", &SwitchInsideOutside::switchedCell)
        .field("onlyEnabled", &SwitchInsideOutside::onlyEnabled);
}

}  // namespace Brelum
