// Trigger: the per-cell executor.
//
// Every stimulation of a cell goes through Trig(): the activity check, the
// gate (IsOn), the per-frame watchdog, the ordered block list `func`, then
// the nerves (the downstream triggers). A list that holds a frame-stepped
// block (PFunction) runs as a task that waits for each such block's Do().
// A run that meets an error stops there: a block that raises, or a
// frame-stepped block whose Do() ends by an error (logged by the task), ends
// the run without the rest of the list and without the nerves; the frame
// goes on.
//
// The caller sets `stimulus`, `stimulator`, `inhibitor` or `on` before the
// call (its own condition, an upstream trigger, a binder, a typed event).
//
// Runs are synchronous and re-entrant. With a threshold above 0 a trigger
// acts at most once per frame, which also ends cycles in the wiring: only
// triggers whose watchdog is off (threshold 0) can form a loop, which would
// recurse without end. Such a trigger is refused, with an error, once it is
// already running kMaxReentry times on the stack, or once kMaxDepth runs of
// triggers without watchdog are nested. Chains of watched triggers are not
// limited by that; only a nesting of kMaxNesting runs of any triggers, far
// beyond what a scene wires, is refused to keep the stack whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/ref_list.hpp"
#include "platform/task.hpp"
#include "runtime/dna.hpp"
#include "persistence/remote_class_loader.hpp"
#include "runtime/observer.hpp"
#include "runtime/state.hpp"

namespace Brelum {

class OnEvent;

enum class TriggerType : int { OnEnter = 0, OnStay = 1, OnExit = 2, OnOn = 3, OnOff = 4 };

// Sets a handle only when it names another object. A handle that reads as
// the live object p names p (two live objects never share an address), so
// the test reads the life table, not the object p.
template <class T, class U>
inline void SetRef(engine::Ref<T>& r, U* p) {
    if (p ? r.get() == p : !r.wasAssigned()) return;
    r = engine::Ref<T>(p);
}

// Aligned to a cache line (the object pools give such a class line-aligned
// slots). A run reads the trigger's first two lines and nothing after them,
// whichever gate row decides: the object's header (48 bytes: virtual table,
// life key, flags, the run count in the component's class byte, node, DNA's
// and Function's fields), then the gate's value, the kept run view's state,
// `inhibited`, the watchdog, the kept view of both lists, the stimulation's
// handles and the three gate handles. The lists themselves and
// what only wiring, events and the scene read follow from the third line on.
// trigger.cpp checks the layout when it compiles.
class alignas(64) Trigger : public Function {
public:
    Trigger();
    static constexpr Kind kKind = KTrigger;

    // The registry lists the fields in its own order (below); in memory they
    // follow what a run reads.
    bool on = false;      // the gate's value
    bool tracer = false;  // trace one run, then switch debug off

private:
    // The kept run view's state: for each list, not kept, kept empty, kept
    // with one element or kept as its items; whether a live block of `func`
    // was frame-stepped when it was taken; whether a list was edited since
    // (every edit of either list sets the bit).
    static constexpr std::uint8_t kFuncShift = 0, kNervesShift = 2, kListBits = 3;
    static constexpr std::uint8_t kNotKept = 0, kKeptEmpty = 1, kKeptOne = 2, kKeptItems = 3;
    static constexpr std::uint8_t kFrameStepped = 1 << 4;
    static constexpr std::uint8_t kListsEdited = 1 << 5;
    std::uint8_t kept_ = kListsEdited;  // nothing kept yet
    // The runs of this trigger on the stack (see kMaxReentry) are counted in
    // the component header's class byte.
    std::uint8_t& depth() { return classByte_; }
    std::uint8_t depth() const { return classByte_; }

public:
    bool inhibited = true;              // row 1: only the controlling condition passes
    int threshold = 1;                  // watchdog: the stimulation of a frame that acts; 0: off
    int stimuli = 0;                    // stimulations counted in this frame
    Varevor::FrameObserver frame_obs;   // tells a new frame to the watchdog

private:
    // The kept view of a list, held while neither list was edited since it
    // was taken: the one element's life key (it answers exactly as the
    // list's own handle would), or the list's items for a longer list. A run
    // then reads neither list object.
    using Items = std::vector<engine::Ref<Function>>;
    union Seen {
        engine::LifeKey one;
        const Items* items;
        Seen() : items(nullptr) {}
    };
    Seen seenFunc_;
    Seen seenNerve_;

public:
    engine::Ref<State> stimulus;             // the condition that stimulated last
    engine::Ref<engine::Node> stimulator;    // the cell that stimulated last
    engine::Ref<State> stimulusState;        // the cell's own condition, cached at start
    engine::Ref<State> state;                // controlling condition (gate row 1)
    engine::Ref<engine::Node> inhibitor;     // only this cell may stimulate (gate row 2)
    engine::Ref<engine::Node> controller;    // gate row 3: the only cell that may stimulate

    // ---- from the third line on: read by a run only after an edit of a list ----
    engine::RefList<Function> func;    // the ordered block list
    engine::RefList<Function> nerves;  // downstream triggers, run after the blocks
    bool EDA = true;                            // a scene flag, read by recognisers
    TriggerType trigger = TriggerType::OnStay;  // a scene setting; the trigger does not read it

private:
    int refusedFrame_ = -1;  // frame of the last refusal logged
    bool seenHolds() const;
    struct Layout;  // the layout checks (trigger.cpp)

public:
    // ---- read outside the run ----
    std::vector<engine::Ref<Function>> stimulators;  // upstream triggers and listeners
    std::vector<engine::Ref<Function>> events;       // typed listeners
    std::shared_ptr<RemoteClassLoader> loader;  // kept for the code-block loader; unused here
    static std::string vers;                    // the scene's version text: key material, never logged

    static constexpr int kMaxReentry = 16;     // runs of one trigger nested on the stack
    static constexpr int kMaxDepth = 256;      // runs of triggers without watchdog nested on the stack
    static constexpr int kMaxNesting = 1024;   // runs of any triggers nested on the stack

    void Start() override;
    void OnDestroy() override;

    void Trig() override;
    bool IsOn();
    bool IsPTrigger() const;
    bool isWatchDog();
    void Do();
    engine::Task PDo();
    engine::Task SubDo();
    // Runs the blocks of `list` in order, awaiting each frame-stepped one; `separator`
    // chooses the debug entry written before each block. `completed` is set once the
    // last block has run: a block that raises (logged here) or a frame-stepped one
    // whose Do raised (logged by its task) ends the walk there, and the caller runs
    // no nerves.
    engine::Task RunBlocks(std::vector<engine::Ref<Function>> list, bool separator, bool& completed);
    void StimulateNerves();

    // ---- wiring ----
    void SynapticCleanUp(std::vector<engine::Ref<Function>>& list);
    void SynapticCleanUp(engine::RefList<Function>& list) { SynapticCleanUp(list.mut()); }
    void AddTo(std::vector<engine::Ref<Function>>& list, Function* trigger);
    void AddTo(engine::RefList<Function>& list, Function* trigger) { AddTo(list.mut(), trigger); }
    void AddToNerves(Function* trigger) { AddTo(nerves, trigger); }
    void AddToStimulators(Function* trigger) { AddTo(stimulators, trigger); }
    engine::Node* GetInhibitor() const;
    void ShadowConnectionCleanUp();
    // Destroys the cells wired to this trigger (its binder cells), never its own cell.
    void Destroy();

    // ---- typed events ----
    void Subscribe(Function* listener);
    void UnSubscribe(Function* listener);
    std::vector<engine::Ref<Function>> GetTypedOnEvents(const std::string& type) const;
    std::vector<engine::Ref<Function>> GetTypedOnEventsRecursive(const std::string& type) const;
    void Fire(const std::string& type);
    void FireRecursive(const std::string& type);
    static void Fire(engine::Node* cell, const std::string& type, bool recursive);
    static std::vector<engine::Ref<Function>> GetFired(engine::Node* cell, const std::string& type, bool recursive);

    // Callers' shorthand for the gate fields.
    void setStimulus(State* s) { SetRef(stimulus, s); }
    void setStimulator(engine::Node* n) { SetRef(stimulator, n); }

private:
    // Brings the kept run view up to date with both lists.
    void refreshSeen();
    // Element i of `func` (or of `nerves`) as Ref::get answers it, and false once i is
    // past the list's end; from the kept view while it holds, else from the list itself.
    bool blockAt(std::size_t i, Function*& out) const;
    bool keptAt(std::uint8_t shift, const Seen& seen, const engine::RefList<Function>& list, std::size_t i,
                Function*& out) const;
    bool nerveAt(std::size_t i, Function*& out) const;

    // The gate's rows over the gate handles (one of them was set).
    bool gateRows();
    bool gateDiagnostics(int row, bool result);
    // The run's steps, inlined into Trig() (the public IsOn, isWatchDog, Do and
    // StimulateNerves call them too); their diagnostics are kept out of line.
    bool gate();
    bool hasPBlock() const;
    bool watchdog();
    bool runBlock(Function* f);
    void runList();
    void runNerves();
    void stimulateNerve(Function* n);
    void watchdogDiagnostics(int frame);
    void nerveDiagnostics(Function* n, bool isTrigger);
    void refuse(const char* why);
    static int s_depth;      // trigger runs on the stack
    static int s_unwatched;  // runs of triggers without watchdog on the stack
};

// The per-frame edge record of a condition.
class TriggerEvent {
public:
    TriggerType trigger = TriggerType::OnEnter;
    engine::Ref<State> state;
    bool on = false;
    bool previous = false;
    bool current = false;
    bool continuous = false;
    int last = 0;

    void SaveState();
    bool isContinuous();
    bool isEnter() const { return current && !previous; }
    bool isStay() const { return current && previous; }
    bool isExit() const { return !current && previous; }
    bool isOn();
};

ENGINE_ENUM(TriggerType) {
    r.value("OnEnter", TriggerType::OnEnter)
        .value("OnStay", TriggerType::OnStay)
        .value("OnExit", TriggerType::OnExit)
        .value("OnOn", TriggerType::OnOn)
        .value("OnOff", TriggerType::OnOff);
}
ENGINE_TYPE(Trigger, Function) {
    r.field("trigger", &Trigger::trigger)
        .field("state", &Trigger::state)
        .field("inhibitor", &Trigger::inhibitor)
        .field("on", &Trigger::on)
        .field("frame_obs", &Trigger::frame_obs, engine::MemberFlags::NoCopy | engine::MemberFlags::NonPublic)
        .field("func", &Trigger::func)
        .field("nerves", &Trigger::nerves)
        .field("stimulators", &Trigger::stimulators)
        .field("events", &Trigger::events)
        .field("EDA", &Trigger::EDA)
        .field("inhibited", &Trigger::inhibited)
        .field("stimulus", &Trigger::stimulus)
        .field("stimulator", &Trigger::stimulator)
        .field("controller", &Trigger::controller)
        .field("tracer", &Trigger::tracer)
        .field("loader", &Trigger::loader)
        .staticField("vers", &Trigger::vers, engine::MemberFlags::Secret)
        .field("stimulusState", &Trigger::stimulusState)
        .field("threshold", &Trigger::threshold)
        .field("stimuli", &Trigger::stimuli)
        .method("IsOn", &Trigger::IsOn)
        .method("IsPTrigger", &Trigger::IsPTrigger)
        .method("isWatchDog", &Trigger::isWatchDog)
        .method("Do", &Trigger::Do)
        .method("PDo", &Trigger::PDo)
        .method("SubDo", &Trigger::SubDo)
        .method("StimulateNerves", &Trigger::StimulateNerves)
        .method("AddToNerves", &Trigger::AddToNerves)
        .method("AddToStimulators", &Trigger::AddToStimulators)
        .method("GetInhibitor", &Trigger::GetInhibitor)
        .method("Subscribe", &Trigger::Subscribe)
        .method("UnSubscribe", &Trigger::UnSubscribe)
        .method("GetTypedOnEvents", &Trigger::GetTypedOnEvents)
        .method("GetTypedOnEventsRecursive", &Trigger::GetTypedOnEventsRecursive)
        .method("ShadowConnectionCleanUp", &Trigger::ShadowConnectionCleanUp)
        .method("Destroy", &Trigger::Destroy)
        .method("Fire", static_cast<void (Trigger::*)(const std::string&)>(&Trigger::Fire))
        .method("FireRecursive", &Trigger::FireRecursive);
}
ENGINE_TYPE(TriggerEvent, engine::NoBase) {
    r.field("trigger", &TriggerEvent::trigger)
        .field("state", &TriggerEvent::state)
        .field("on", &TriggerEvent::on)
        .field("previous", &TriggerEvent::previous)
        .field("current", &TriggerEvent::current)
        .field("continuous", &TriggerEvent::continuous)
        .field("last", &TriggerEvent::last)
        .method("SaveState", &TriggerEvent::SaveState)
        .method("isContinuous", &TriggerEvent::isContinuous)
        .method("isEnter", &TriggerEvent::isEnter)
        .method("isStay", &TriggerEvent::isStay)
        .method("isExit", &TriggerEvent::isExit)
        .method("isOn", &TriggerEvent::isOn);
}

}  // namespace Brelum
