/*
 * Keeps two copies of a target: the public one, which a writer may overwrite with a candidate, and
 * `_variableTarget`, the last one decided on. Trig compares the two to set hasChanged and makes
 * them equal again, so a write between two calls is what it sees as new. GetVariableCollider
 * serves its closing bounds test, and ClearChange lowers the flag a frame later.
 */
#include "assembly/variable_target.hpp"

#include "geometry/surrounder.hpp"
#include "platform/task.hpp"
#include "runtime/cell.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

bool VariableTarget::IsTargetable(engine::Node* cell) const {
    const Varevor::Ability* a = isTargetable.get();
    // A missing ability lets any cell through here, but in CanDiscardTarget it discards none.
    return !a || a->IsContainedIn(cell);
}

bool VariableTarget::CanDiscardTarget(engine::Node* cell) const {
    const Varevor::Ability* a = canDiscardTarget.get();
    return a && a->IsContainedIn(cell);
}

void VariableTarget::Reset() {
    variableTarget.reset();
    // The previous target goes too, so writing the same cell again counts as a change at the next
    // Trig.
    _variableTarget.reset();
    if (debug) Debugger::Log("Reset variable target", node());
}

void VariableTarget::SetTarget(engine::Node* target) {
    variableTarget = target;
    _variableTarget = target;
}

engine::BoxCollider* VariableTarget::GetVariableCollider() {
    engine::Node* target = variableTarget.get();
    if (!target) return variableCollider.get();
    engine::BoxCollider* cached = variableCollider.get();
    if (cached && cached->node() == target) return cached;
    variableCollider = target->GetComponent<engine::BoxCollider>();
    return variableCollider.get();
}

void VariableTarget::Trig() {
    if (engine::Node* candidate = variableTarget.get()) {
        if (debug) Debugger::Log(Cat("Init variable target from : ", candidate), candidate);
        candidate = Cell::GetRealCellNoInside(candidate);
        variableTarget = candidate;
        if (CanDiscardTarget(candidate)) {
            // Putting the previous target back makes the comparison below find no change.
            variableTarget = _variableTarget;
        } else {
            if (!IsTargetable(candidate)) variableTarget.reset();
            // Comes before the comparison: a handler run within this call still finds the earlier
            // PreviousTarget.
            Trigger::Fire(node(), "targetdefined", false);
        }
        if (debug) Debugger::Log(Cat("Changed to : ", variableTarget.get()), variableTarget.get());
    } else {
        // A destroyed candidate reads as none, and is none from here on.
        variableTarget.reset();
        if (debug) Debugger::Log("Null variable target", node());
    }
    hasChanged = _variableTarget.get() != variableTarget.get();
    if (node()->activeInHierarchy()) StartTask(ClearChange(++decision_), "ClearChange");
    _variableTarget = variableTarget;

    engine::BoxCollider* bounds = boundsTarget.get();
    if (!bounds) return;
    engine::BoxCollider* box = GetVariableCollider();
    // One corner inside is enough to keep the target. A box so large that it encloses the bounds
    // has no corner in them and is reset.
    if (!box || Surrounder::ContainedVerticesCount(bounds, box) != 0) return;
    if (debug) Debugger::LogWarning(Cat(bounds, " does not contain ", box), box->node());
    // hasChanged was settled above and stays: going from A to an out-of-bounds B gives true with
    // no target.
    Reset();
}

// If task 4 is waiting when a new Trig raises decision_ to 5, task 4 wakes to find 5 and leaves
// the flag to task 5.
engine::Task VariableTarget::ClearChange(std::uint64_t decision) {
    co_await engine::NextFrame{};
    // A later Trig has started its own clearing, one frame after itself.
    if (decision == decision_) hasChanged = false;
}

ENGINE_TYPE(VariableTarget, Function) {
    r.field("variableTarget", &VariableTarget::variableTarget)
        .field("boundsTarget", &VariableTarget::boundsTarget)
        .field("isTargetable", &VariableTarget::isTargetable)
        .field("canDiscardTarget", &VariableTarget::canDiscardTarget)
        .field("hasChanged", &VariableTarget::hasChanged)
        .method("Trig", &VariableTarget::Trig)
        .method("Reset", &VariableTarget::Reset)
        .method("IsTargetable", &VariableTarget::IsTargetable)
        .method("CanDiscardTarget", &VariableTarget::CanDiscardTarget)
        .method("SetTarget", &VariableTarget::SetTarget)
        .method("GetVariableCollider", &VariableTarget::GetVariableCollider);
}

}  // namespace Brelum
