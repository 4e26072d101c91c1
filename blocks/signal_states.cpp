/*
 * Stimulates cells at set moments and detects edges and changes in what they watch. The conditions
 * either call Stimulate() from an engine callback or answer isOn() when evaluated, while the
 * blocks work in Trig() or at destruction. Edges and changes are found by comparing with a stored
 * sample, so an evaluation is not repeatable: a second call in the same frame moves the sample on
 * and can lose an edge.
 */
#include "blocks/signal_states.hpp"

#include <algorithm>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {
// Yields 0 while no engine is current, so a block can run outside a live engine.
double scaledTime() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->clock.time() : 0.0;
}
}  // namespace

// ---------------- conditions ----------------

void Signal::Update() {
    if (!on) return;
    Stimulate();
    // Cleared only after the stimulation: the cell still sees `on` as true while it runs, and a
    // request made meanwhile merges into this one.
    on = false;
}

void Begin::Stimulation() {
    on = isOn();
    Stimulate();
}

void Enable::OnEnable() {
    Debugger::Log("hello");
    on = true;
    Stimulate();
}

bool OnChange::isOn() {
    engine::Node* c = Cell.get();
    if (Check::isNull(c)) return false;
    // An empty `Cell` returns before this line and is not shown to the observer, so it does not
    // count as a change by itself.
    return Cell_obs.OnChange(engine::Value(c));
}

// `on` is kept between evaluations; without an edge on either side the latch holds its value. The
// records are refilled from the fields each time, so a changed input or event type counts from the
// next evaluation.
bool EventDrivenState::isOn() {
    if (!EnterTrigger) EnterTrigger = std::make_shared<TriggerEvent>();
    if (!ExitTrigger) ExitTrigger = std::make_shared<TriggerEvent>();
    EnterTrigger->trigger = EnterEvent;
    EnterTrigger->state = Enter;
    ExitTrigger->trigger = ExitEvent;
    ExitTrigger->state = Exit;
    // Both records advance by one sample in every evaluation; the exit is applied last and wins.
    if (EnterTrigger->isOn()) on = true;
    if (ExitTrigger->isOn()) on = false;
    if (debug) {
        const int f = Debugger::FrameNumber();
        auto record = [f](const char* side, const engine::Ref<State>& s, const TriggerEvent& e) {
            return Cat(f, side, s, " = ", e.on, "(", e.previous, "-", e.current, ")");
        };
        engine::Log::Info(record(" | Enter State >", Enter, *EnterTrigger));
        engine::Log::Info(record(" | Exit State >", Exit, *ExitTrigger));
        engine::Log::Info(Cat(f, " | EventDrivenState >", node(), " = ", on, "(Enter=", EnterTrigger->on,
                              " Exit=", ExitTrigger->on, ")"));
    }
    return on;
}

// ---------------- blocks ----------------

void HasChanged::Trig() {
    ans = false;
    engine::Node* c = Cell.get();
    if (!Check::isNull(c)) ans = Cell_obs.OnChange(engine::Value(c));
}

void HasEvolved::Trig() {
    // With time = 1 and last_time = 3.0, the same cell at 3.8 sets `ans`, while at 4.2 it does
    // not. A run without a match leaves `ans` alone; the task clears it.
    const float t = static_cast<float>(scaledTime());
    if (debug) Debugger::Log(Cat(obj, " | ", _obj), Cat(t, " | ", last_time));
    // Two missing cells count as the same cell.
    if (obj.get() == _obj.get() && t <= last_time + time) ans = true;
    if (debug) Debugger::Log(Text(ans));
    last_time = t;
    _obj = obj;
    StartTask(ClearNextFrame(), "ClearNextFrame");
}

engine::Task HasEvolved::ClearNextFrame() {
    co_await engine::NextFrame{};
    ans = false;
}

void TrigOnDestroy::OnDestroy() {
    if (Function* f = function.get()) f->Trig();
    if (Trigger* t = GetOwn<Trigger>(node())) t->Trig();
}

void EventOld::SaveState() {
    // The order matters: `current` must move to `previous` before the new input overwrites it.
    previous = current;
    current = state;
    continuous = isContinuous();
}

// Has a side effect: it stores the frame. With last = 41, a call in frame 42 gives true, and a
// second call in frame 42 gives false.
bool EventOld::isContinuous() {
    const int f = Debugger::FrameNumber();
    const bool c = f == last + 1;
    last = f;
    return c;
}

void EventOld::Trig() {
    // Sampled even while inhibited, so an input that rose during the inhibition is not reported as
    // an enter once it is lifted.
    SaveState();
    const char* kind = nullptr;
    if (inhibited) {
        on = false;
    } else {
        switch (trigger) {
            case TriggerType::OnEnter:
                // After a skipped frame a held input counts as entering again; stay and exit
                // ignore such gaps.
                on = current && !(previous && continuous);
                kind = "Event OnEnter";
                break;
            case TriggerType::OnStay:
                on = current && previous;
                kind = "Event OnStay";
                break;
            case TriggerType::OnExit:
                on = previous && !current;
                kind = "Event OnExit";
                break;
            default:  // OnOn and OnOff have no edge here
                on = false;
                break;
        }
    }
    if (on && debug && kind) Debugger::Log(kind, node());
}

// The recovery is the part of the duty inside the night window, added to the resumption. All
// values need one unit and a clock that runs on past midnight: window 20 to 28, duty 22 to 30 and
// resumption 32 give a = 22, b = 28, a recovery of 6 and a new resumption of 38.
void Astreinte::Trig() {
    nouvelleReprise = repriseTravail;
    if (limiteVingtHeure >= astreinteFin) return;
    if (astreinteDebut < limiteQuatreHeure) {
        const int a = std::max(limiteVingtHeure, astreinteDebut);
        const int b = std::min(limiteQuatreHeure, astreinteFin);
        nouvelleReprise = repriseTravail + b - a;
        deltaRecup = b - a;
    }
}

// ---------------- registration ----------------

ENGINE_TYPE(Signal, State) {}
ENGINE_TYPE(Switcher, State) {
    r.field("s", &Switcher::s)
        .method("SwitchON", &Switcher::SwitchON)
        .method("SwitchOFF", &Switcher::SwitchOFF)
        .method("Switch", &Switcher::Switch);
}
ENGINE_TYPE(Begin, State) {}
ENGINE_TYPE(Enable, State) {}
ENGINE_TYPE(OnChange, State) { r.field("Cell", &OnChange::Cell); }
ENGINE_TYPE(EventDrivenState, State) {
    r.field("EnterEvent", &EventDrivenState::EnterEvent)
        .field("Enter", &EventDrivenState::Enter)
        .field("EnterTrigger", &EventDrivenState::EnterTrigger)
        .field("ExitEvent", &EventDrivenState::ExitEvent)
        .field("Exit", &EventDrivenState::Exit)
        .field("ExitTrigger", &EventDrivenState::ExitTrigger);
}
ENGINE_TYPE(HasChanged, Function) { r.field("Cell", &HasChanged::Cell).field("ans", &HasChanged::ans); }
ENGINE_TYPE(HasEvolved, Function) {
    r.field("obj", &HasEvolved::obj)
        .field("_obj", &HasEvolved::_obj)
        .field("time", &HasEvolved::time)
        .field("last_time", &HasEvolved::last_time)
        .field("ans", &HasEvolved::ans);
}
ENGINE_TYPE(TrigOnDestroy, Function) { r.field("function", &TrigOnDestroy::function); }
ENGINE_TYPE(EventOld, Function) {
    r.field("trigger", &EventOld::trigger)
        .field("state", &EventOld::state)
        .field("on", &EventOld::on)
        .field("previous", &EventOld::previous)
        .field("current", &EventOld::current)
        .field("inhibited", &EventOld::inhibited)
        .field("continuous", &EventOld::continuous)
        .field("last", &EventOld::last)
        .method("SaveState", &EventOld::SaveState)
        .method("isContinuous", &EventOld::isContinuous)
        .method("isEnter", &EventOld::isEnter)
        .method("isStay", &EventOld::isStay)
        .method("isExit", &EventOld::isExit);
}
ENGINE_TYPE(Astreinte, Function) {
    r.field("limiteVingtHeure", &Astreinte::limiteVingtHeure)
        .field("limiteQuatreHeure", &Astreinte::limiteQuatreHeure)
        .field("astreinteDebut", &Astreinte::astreinteDebut)
        .field("astreinteFin", &Astreinte::astreinteFin)
        .field("repriseTravail", &Astreinte::repriseTravail)
        .field("nouvelleReprise", &Astreinte::nouvelleReprise)
        .field("deltaRecup", &Astreinte::deltaRecup);
}

}  // namespace Brelum
