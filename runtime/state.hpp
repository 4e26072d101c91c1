// Conditions and heartbeats.
//
// A condition (State) is on or off. Stimulated, it runs its own cell's
// Trigger with itself as the stimulus, then reports to the condition of its
// parent cell. A parent built from the base class is on only when every
// direct child that carries a condition reported on in the same frame; a
// heartbeat (Life and its kinds) stimulates its cell every frame, so a
// parent with a heartbeat child re-evaluates every frame.
//
// The parent's tally counts each child once per frame: a child reporting on
// again in the same frame does not add to it a second time, so a parent can
// never complete its tally from the reports of fewer children than it has.
#pragma once

#include <cstdint>

#include "platform/node.hpp"
#include "runtime/dna.hpp"
#include "runtime/observer.hpp"

namespace Brelum {

class Trigger;
class fractal;

class State : public DNA {
public:
    State() { familyBits_ |= KState; }
    static constexpr Kind kKind = KState;

    // In memory the fields a stimulation reads sit together (the registry keeps its own order).
    bool on = false;       // the condition's current value
    bool old = false;      // the value at the last stimulation this condition sent
    bool EDA = true;       // a scene flag, read by recognisers
    bool inhibited = false;  // the tally is undecided: the condition does not stimulate
    bool stimulateTwice = true;    // a condition turning off stimulates once more
    int signal = 0;        // this frame's tally of child reports
    Varevor::FrameObserver frame_obs;  // tells the first report of a new frame

private:
    int countedFrame_ = -1;  // the frame of this condition's last counted on-report

public:
    engine::Ref<Trigger> trigger;  // the cell's own trigger, cached on first use

    virtual bool isOn();

    // Runs the own cell's trigger with this condition as stimulus, then reports to the parent's condition.
    void Stimulate();
    // Clears the tally at the first report of a new frame.
    void Reset();
    // Re-evaluates and, when the result is to be passed on, stimulates.
    void Live();
    // The direct children of the cell that carry a condition (inactive ones too).
    int StateChildren() const;

private:
    const State* countedBy_ = nullptr;  // the parent of this condition's last counted on-report

    // Lookups kept while the scene's structure is unchanged (engine::Engine::structureVersion):
    // no component or node can have been added, destroyed or moved since, so the raw
    // pointers are exactly what a new lookup would find. The three are made together.
    mutable std::uint64_t seen_ = 0;
    mutable Trigger* triggerFound_ = nullptr;  // own cell's trigger
    mutable State* parentFound_ = nullptr;     // parent cell's condition
    // StateChildren(), kept with seen_. Last, so that the room it leaves at the
    // end holds a subclass's first small field (a heartbeat is no larger than a
    // condition and shares its pool).
    mutable int childrenFound_ = 0;
    void refreshSeen() const;
    void keepSeen() const;  // refreshSeen() when the structure moved
    Trigger* ownTrigger();
    State* parentState();
};

// Heartbeat: stimulates its cell every frame; off for one frame after each restart.
class Life : public State {
public:
    Life() { familyBits_ |= KLife; }
    static constexpr Kind kKind = KLife;
    bool restart = false;
    bool isOn() override;
    void Update() override;
    // The same as the per-frame step, for scene bindings and calls by name.
    void Reset();
};

class LifeAncester : public Life {};
class LifePressable : public Life {};

// A heartbeat that beats only while its cell is seen.
class LifeVisible : public Life {
public:
    bool forced = false;
    void OnEnable() override;
    // Waits one frame, then runs the enable step again.
    engine::Task Reset();
    void OnBecameVisible() override;
    void OnBecameInvisible() override;

private:
    void enableStep();
};

}  // namespace Brelum
