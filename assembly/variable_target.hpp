// The variable target: a target cell chosen while the application runs.
//
// A writer (a binder, a pointer block) puts a candidate cell into
// `variableTarget`; Trig() then decides. The candidate stands for its real
// cell (an inside object stays itself). One that matches `canDiscardTarget`
// is discarded and the previous target kept, silently; otherwise one that does
// not match `isTargetable` is refused (the target becomes none), and either
// way "targetdefined" is fired on the block's own cell. `hasChanged` tells,
// from that Trig until the next frame, whether the target changed. Last, a
// target whose box has no corner in `boundsTarget` is reset to none.
//
// Each Trig clears `hasChanged` one frame later; a Trig in the next frame
// supersedes the clearing of the one before, so a change is always seen for
// a whole frame.
#pragma once

#include <cstdint>

#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class VariableTarget : public Function {
public:
    engine::Ref<engine::Node> variableTarget;          // in: the candidate; out: the accepted target
    engine::Ref<engine::BoxCollider> boundsTarget;     // optional: the target must lie partly in it
    engine::Ref<Varevor::Ability> isTargetable;        // optional: candidates must match it
    engine::Ref<Varevor::Ability> canDiscardTarget;    // optional: matching candidates are discarded
    bool hasChanged = false;

    void Trig() override;
    bool IsTargetable(engine::Node* cell) const;
    bool CanDiscardTarget(engine::Node* cell) const;
    void Reset();
    // Both the target and the previous target become `target`, untested and unannounced.
    void SetTarget(engine::Node* target);
    engine::BoxCollider* GetVariableCollider();
    // The target accepted by the previous Trig.
    engine::Node* PreviousTarget() const { return _variableTarget.get(); }

private:
    engine::Ref<engine::Node> _variableTarget;
    engine::Ref<engine::BoxCollider> variableCollider;
    std::uint64_t decision_ = 0;  // counts the Trig calls: only the latest one's task clears hasChanged
    engine::Task ClearChange(std::uint64_t decision);
};

}  // namespace Brelum
