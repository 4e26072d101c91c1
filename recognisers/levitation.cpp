/*
 * Finds boxes that hang clear of the box beneath them and makes them drop. Recognise runs its
 * rejections on the cell before asking the assembler for the collider underneath.
 * Corrected::Upgrade does not call Recognise, so it drops the box whether or not a gap was found.
 */
#include "recognisers/levitation.hpp"

#include "assembly/assembler.hpp"
#include "runtime/ability.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"

namespace Brelum::Analytics {

std::shared_ptr<isLevitating> isLevitating::Recognise(engine::Node* cell) {
    if (!engine::IsAlive(cell)) return nullptr;
    auto* box = cell->GetComponent<engine::BoxCollider>();
    if (!box || !box->enabled()) return nullptr;
    if (Varevor::Ability_::Is(cell, NotAssemblable)) return nullptr;
    if (fractal* f = cell->GetComponent<fractal>(); f && f->IsInside()) return nullptr;
    engine::BoxCollider* under = Assembler::GetUnderneathCollider(box);
    if (!under || !under->enabled()) return nullptr;
    // Depth grows away from the camera, so a box's bottom is its max z and the top below is a min
    // z: 1.2 - 1.0 gives a gap of 0.2, above the 0.101 limit.
    const float gap = under->bounds().min().z - box->bounds().max().z;
    // Written as a negation so that a NaN gap is rejected too.
    if (!(gap > kTolerance)) return nullptr;
    Debugger::LogWarning(Cat("Levitation of ", cell->name(), " above ", under->name(), ": ", gap), cell);
    auto r = std::make_shared<isLevitating>();
    r->cell = engine::Ref<engine::Node>(cell);
    r->box = engine::Ref<engine::BoxCollider>(box);
    r->underneath = engine::Ref<engine::BoxCollider>(under);
    r->gap = gap;
    return r;
}

std::shared_ptr<isLevitating::Corrected> isLevitating::Corrected::Upgrade(engine::Node* cell) {
    auto* box = engine::IsAlive(cell) ? cell->GetComponent<engine::BoxCollider>() : nullptr;
    if (!box) return nullptr;
    // The reference is tested again after the fall, so a cell lost during it yields none.
    engine::Ref<engine::Node> keep(cell);
    Assembler::Fall(box);
    if (!keep.get()) return nullptr;
    auto r = std::make_shared<Corrected>();
    r->cell = keep;
    return r;
}

ENGINE_TYPE(isLevitating, engine::NoBase) { r.namespaceName("Brelum.Analytics"); }
ENGINE_TYPE(isLevitating::Corrected, engine::NoBase) {}

}  // namespace Brelum::Analytics
