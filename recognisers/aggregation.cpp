/*
 * Recognises cells that carry an Aggregate, and the stricter case where a trigger on the same cell
 * lists it. Each recogniser returns a new record of the cell and component, or null when the
 * pattern is absent.
 */
#include "recognisers/aggregation.hpp"

#include <algorithm>

#include "assembly/aggregate.hpp"
#include "platform/types.hpp"
#include "recognisers/triggers.hpp"
#include "runtime/trigger.hpp"

namespace Brelum::Analytics {

std::shared_ptr<IsAggregate> IsAggregate::Recognise(engine::Node* cell) {
    Aggregate* a = engine::IsAlive(cell) ? cell->GetComponent<Aggregate>() : nullptr;
    if (!a) return nullptr;
    auto r = std::make_shared<IsAggregate>();
    r->cell = engine::Ref<engine::Node>(cell);
    r->component = engine::Ref<Aggregate>(a);
    return r;
}

std::shared_ptr<IsAggregate::Valid> IsAggregate::Valid::Recognise(engine::Node* cell) {
    auto base = IsAggregate::Recognise(cell);
    // The trigger is looked up only once an aggregate is found.
    auto trigger = base ? isTrigger::Recognise(cell) : nullptr;
    if (!trigger) return nullptr;
    const Trigger* t = trigger->component.get();
    const Aggregate* a = base->component.get();
    const auto& func = t->func;
    // Compares identity: the trigger must list this very component, so another Aggregate does not
    // count and an empty list gives null.
    if (std::none_of(func.begin(), func.end(), [a](const auto& r) { return r.get() == a; })) return nullptr;
    auto r = std::make_shared<Valid>();
    r->cell = base->cell;
    r->component = base->component;
    return r;
}

ENGINE_TYPE(IsAggregate, engine::NoBase) { r.namespaceName("Brelum.Analytics"); }
ENGINE_TYPE(IsAggregate::Valid, IsAggregate) {}

}  // namespace Brelum::Analytics
