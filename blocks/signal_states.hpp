// Signal, switch and change states: small conditions and blocks that start or
// gate a cell's processing.
//
// Conditions (State) either stimulate their cell themselves or answer isOn()
// when the stimulation protocol evaluates them (runtime/state.hpp: a child
// condition such as a heartbeat makes its parent Live()):
//
//   Signal            a pending stimulation: `on` set from outside stimulates
//                     the cell once in the next per-frame step, then clears
//   Switcher          on while `s` is set; switched by name, never stimulates
//   Begin             stimulates its cell once when it starts
//   Enable            logs "hello" and stimulates its cell at every enable
//   OnChange          on when its observer sees another cell in `Cell`
//   EventDrivenState  a latch: set by an edge of `Enter`, cleared by an edge of
//                     `Exit`; the exit wins when both come in one evaluation
//
// Blocks (Function), run by their trigger or by their own callbacks:
//
//   HasChanged        `ans`: whether `Cell` is another cell than at the last run
//   HasEvolved        `ans`: the same cell seen again within `time` seconds;
//                     true until the next frame
//   TrigOnDestroy     at its destruction runs `function`, then its cell's trigger
//   EventOld          the legacy per-frame edge block over a bound input
//   Astreinte         recovery time after an on-call duty
#pragma once

#include <cstdint>
#include <memory>

#include "platform/node.hpp"
#include "platform/task.hpp"
#include "runtime/dna.hpp"
#include "runtime/observer.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

// ---------------- conditions ----------------

class Signal : public State {
public:
    bool isOn() override { return false; }
    void Update() override;
};

class Switcher : public State {
public:
    bool s = false;
    bool isOn() override { return s; }
    void SwitchON() { s = true; }
    void SwitchOFF() { s = false; }
    void Switch() { s = !s; }
};

class Begin : public State {
public:
    bool isOn() override { return true; }
    void Start() override { Stimulation(); }
    void OnEditorReset() override { Stimulation(); }

private:
    void Stimulation();
};

class Enable : public State {
public:
    bool isOn() override { return false; }
    void OnEnable() override;
};

class OnChange : public State {
public:
    engine::Ref<engine::Node> Cell;
    Varevor::Observer Cell_obs;
    bool isOn() override;
};

class EventDrivenState : public State {
public:
    TriggerType EnterEvent = TriggerType::OnEnter;
    engine::Ref<State> Enter;
    std::shared_ptr<TriggerEvent> EnterTrigger = std::make_shared<TriggerEvent>();
    TriggerType ExitEvent = TriggerType::OnEnter;
    engine::Ref<State> Exit;
    std::shared_ptr<TriggerEvent> ExitTrigger = std::make_shared<TriggerEvent>();
    bool isOn() override;
};

// ---------------- blocks ----------------

class HasChanged : public Function {
public:
    engine::Ref<engine::Node> Cell;
    Varevor::Observer Cell_obs;
    bool ans = false;
    void Trig() override;
};

class HasEvolved : public Function {
public:
    engine::Ref<engine::Node> obj;
    engine::Ref<engine::Node> _obj;  // the cell seen at the previous run
    float time = 1;                  // seconds of scaled time
    float last_time = 0;             // scaled time of the previous run
    bool ans = false;
    void Trig() override;

private:
    engine::Task ClearNextFrame();
};

class TrigOnDestroy : public Function {
public:
    engine::Ref<Function> function;
    void Trig() override {}
    void OnDestroy() override;
};

class EventOld : public Function {
public:
    TriggerType trigger = TriggerType::OnEnter;
    bool state = false;  // the input, written by binders
    bool on = false;     // the output
    bool previous = false;
    bool current = false;
    bool inhibited = false;
    bool continuous = false;
    int last = 0;  // frame number of the previous run

    void Trig() override;
    void SaveState();
    bool isContinuous();
    bool isEnter() const { return current && (!previous || !continuous); }
    bool isStay() const { return current && previous; }
    bool isExit() const { return previous && !current; }
};

class Astreinte : public Function {
public:
    int limiteVingtHeure = 0;   // start of the night window
    int limiteQuatreHeure = 0;  // end of the night window
    int astreinteDebut = 0;     // start of the duty
    int astreinteFin = 0;       // end of the duty
    int repriseTravail = 0;     // resumption of work
    int nouvelleReprise = 0;    // resumption after the recovery
    int deltaRecup = 0;         // the recovery
    void Trig() override;
};

}  // namespace Brelum
