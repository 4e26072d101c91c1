/*
 * Removes cells from the running tree in one of three ways: the whole cell later, the children of
 * its real cell at once, or a cell at once with its neighbouring boxes lifted before and dropped
 * after. All three end in Destruct, which does the bookkeeping before the engine call. Firing
 * triggers and moving boxes can destroy objects on the way, so nodes, boxes and the block itself
 * are held through Ref and tested again after such calls.
 */
#include "persistence/destructor.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/assembler.hpp"
#include "assembly/inverter.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/types.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

void Destructor::Trig() {
    if (debug) {
        const int frame = engine::Engine::current() ? engine::Engine::get().clock.frameCount() : 0;
        engine::Log::Info(Cat(frame, " | Destroy ", Text(Cell)));
    }
    engine::Node* cell = Cell.get();
    if (Check::isNull(cell)) return;
    // The ability is checked on the real cell, while the two whole-cell paths below destroy `cell`
    // itself; a refusal leaves everything untouched.
    engine::Node* real = Brelum::Cell::GetRealCell(cell);
    if (!Check::isNull(ability) && !Varevor::Ability_::Is(real, ability.get())) return;
    // This test comes first, so onlyChildren wins when onlyCell is set too.
    if (onlyChildren) {
        DestructChildren(real, true);
        return;
    }
    if (!onlyCell) {
        Destruct(cell, false);
        return;
    }
    // The boxes standing on the cell are lifted out of the way (twice: the
    // inversion can change what stands on it), the cell goes at once and the
    // lifted boxes fall back onto what lay under it.
    engine::Ref<engine::BoxCollider> box(cell->GetComponent<engine::BoxCollider>());
    // The block may disappear along with what it moves or destroys, so no member may be read after
    // such a step until `self` has been tested.
    engine::Ref<Destructor> self(this);
    LiftExternalBoxColliders(box.get());
    if (!self.get()) return;
    // A cell without a box skips both lifts and the inversion, yet is still destroyed at once.
    if (Inverter* inv = inverter.get(); inv && box.get()) inv->Cube4DInvertion(box.get());
    if (!self.get()) return;
    LiftExternalBoxColliders(box.get());
    if (!self.get()) return;
    Destruct(cell, true);
    if (self.get()) FallAll();
}

void Destructor::Destruct(engine::Node* cell, bool immediate) {
    if (Check::isNull(cell)) return;
    engine::Ref<engine::Node> keep(cell);
    Inverter::RemoveInExpandedList(cell);
    Trigger::Fire(cell, "deselect", true);
    if (!keep.get()) return;  // a listener destroyed it already
    if (immediate)
        engine::Object::DestroyImmediate(cell);
    else
        engine::Object::Destroy(cell);
}

void Destructor::DestructChildren(engine::Node* cell, bool immediate) {
    if (Check::isNull(cell)) return;
    Trigger::Fire(cell, "destructchildren", false);
    if (Check::isNull(cell)) return;
    // A copy of the list, because destroying a child at once changes the list being walked; the
    // Refs also skip a child that an earlier child's listeners destroyed.
    const std::vector<engine::Ref<engine::Node>> children(cell->children().begin(), cell->children().end());
    for (const auto& child : children)
        if (engine::Node* c = child.get()) Destruct(c, immediate);
}

void Destructor::LiftExternalBoxColliders(engine::BoxCollider* box) {
    if (Check::isNull(box)) return;
    const auto candidates = Assembler::GetEnabledFirstLevelBoxColliders(box->node());
    LiftBoxColliders(Inverter::GetAllExternalBoxColliders(candidates, box->bounds()));
}

void Destructor::LiftBoxColliders(const std::vector<engine::BoxCollider*>& list) {
    if (Check::isNull(assembler)) return;
    // Deepest first (largest centre z: +z points away from the camera); a
    // centre that is not a number comes last.
    struct Entry {
        engine::Ref<engine::BoxCollider> box;
        float z;
    };
    // The depth is read once, before any lift moves a box, so the order cannot shift while the
    // loop below works.
    std::vector<Entry> order;
    for (engine::BoxCollider* c : list)
        if (engine::IsAlive(c)) order.push_back({engine::Ref<engine::BoxCollider>(c), c->bounds().center.z});
    // NaN needs its own branch, since plain comparisons with it would break the ordering
    // std::stable_sort requires. Centres 2, NaN, 5 come out as 5, 2, NaN.
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        if (std::isnan(a.z) || std::isnan(b.z)) return !std::isnan(a.z) && std::isnan(b.z);
        return a.z > b.z;
    });
    for (const Entry& e : order) {
        // Looked up again in each round, as the previous lift may have destroyed the assembler,
        // this block or a box still waiting.
        Assembler* service = assembler.get();
        if (!service || !engine::IsAlive(this)) return;
        engine::BoxCollider* c = e.box.get();
        if (!c) continue;
        if (Assembler::IsAssemblable(c->node()))
            service->SmartLiftCollider(c);
        else
            service->UnAggregate(c->node());
    }
}

void Destructor::FallAll() {
    if (Assembler* service = assembler.get()) service->AssembleSmartLiftedColliders();
}

ENGINE_TYPE(Destructor, Function) {
    r.field("Cell", &Destructor::Cell)
        .field("onlyChildren", &Destructor::onlyChildren)
        .field("onlyCell", &Destructor::onlyCell)
        .field("ability", &Destructor::ability)
        .field("assembler", &Destructor::assembler)
        .field("inverter", &Destructor::inverter)
        .method("Trig", &Destructor::Trig)
        .method("FallAll", &Destructor::FallAll);
}

}  // namespace Brelum
