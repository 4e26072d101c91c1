// Timing conditions and loops: components that act over frames.
//
//   FOR              a counting condition: while `end` >= `index` it stimulates
//                    its cell once per frame, and late in every frame the
//                    counter moves on by `step`; Init() (by name) restarts it
//   Pulser           frame-stepped: ramps `t` from 0 to `range` over `duration`
//                    seconds (held while `isPaused`), shows `range` for one
//                    frame, then 0
//   Loop             frame-stepped: looks at its own cell's trigger one frame
//                    after the run and writes the answer of On() into `on`;
//                    when true, `on` follows the trigger's gate one frame later
//     OnStay         On(): the trigger's gate is on
//     OnExit         On(): the trigger's gate is off
//     AutoStoppedLoop On(): `iterations` true answers, then one false, again
//   OnEnter          `on`, set from outside, survives only the first run of a
//                    series of runs in consecutive frames
//   OnStart          runs its cell's trigger once when it starts, as a typed
//                    event would (the trigger's inhibitor is the own cell)
//
// A trigger waits for the Do() of Pulser and the loops before it runs its next
// block (runtime/trigger.hpp).
#pragma once

#include "platform/task.hpp"
#include "runtime/dna.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

class FOR : public State {
public:
    int start = 1;
    int end = 0;
    int step = 1;
    int index = 0;

    void Init() { index = start; }
    bool isOn() override { return end >= index; }
    void Update() override;
    void LateUpdate() override;
};

class Pulser : public PFunction {
public:
    float duration = 0;  // seconds of scaled time
    float range = 1;
    float t = 0;  // the output
    bool running = false;
    bool isPaused = false;

    engine::Task Do() override;
    // Waits one frame, then `t` = 0.
    engine::Task Reset();
};

class Loop : public PFunction {
public:
    bool on = false;               // the output
    engine::Ref<Trigger> trigger;  // the own cell's trigger once looked up

    engine::Task Do() override;
    // Waits one frame, then `on` = the gate value of the own trigger.
    engine::Task Reset();
    Trigger* GetTrigger();
    virtual bool On() = 0;
};

class OnStay : public Loop {
public:
    bool On() override;
};

class OnExit : public Loop {
public:
    bool On() override;
};

class AutoStoppedLoop : public Loop {
public:
    int i = 0;
    int iterations = 10;
    bool On() override;
};

class OnEnter : public Function {
public:
    bool on = false;  // set from outside
    int frame = -1;   // frame of the last run with `on` set; -1: none yet

    void Trig() override;
    engine::Task Do();
    engine::Task Reset();
};

class OnStart : public Function {
public:
    engine::Ref<Trigger> trigger;  // the own cell's trigger once looked up

    void Start() override { InternalStimulation(); }
    // Not supported: raises a not-implemented error to its caller.
    void Trig() override;
    void InternalStimulation();
    Trigger* GetTrigger();
};

}  // namespace Brelum
