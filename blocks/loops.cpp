#include "blocks/loops.hpp"

#include <stdexcept>

#include "platform/engine.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

float frameDelta() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->clock.deltaTime() : 0.0f;
}

// The cached trigger when it sits on the block's own cell; otherwise the own
// cell's trigger, which is then cached.
Trigger* ownTrigger(const Function& self, engine::Ref<Trigger>& cache) {
    Trigger* t = cache.get();
    if (t && t->node() == self.node()) return t;
    t = GetOwn<Trigger>(self.node());
    cache = engine::Ref<Trigger>(t);
    return t;
}

}  // namespace

// ---------------- FOR ----------------

void FOR::Update() {
    on = isOn();
    if (on) Stimulate();
}

void FOR::LateUpdate() {
    if (end >= index) index += step;
}

// ---------------- Pulser ----------------

engine::Task Pulser::Do() {
    running = true;
    float elapsed = 0;
    t = 0;
    while (running && elapsed < duration) {
        t = elapsed / duration * range;
        co_await engine::NextFrame{};
        if (!isPaused) elapsed += frameDelta();
    }
    // Cleared from outside during the ramp: `t` keeps its last value.
    if (running) {
        t = range;
        running = false;
    }
    StartTask(Reset(), "Reset");
}

engine::Task Pulser::Reset() {
    co_await engine::NextFrame{};
    t = 0;
}

// ---------------- loops ----------------

Trigger* Loop::GetTrigger() { return ownTrigger(*this, trigger); }

engine::Task Loop::Do() {
    const int frame = Debugger::FrameNumber();
    // On() is evaluated once per run: AutoStoppedLoop counts its answers, so
    // an evaluation for the log alone would make the debug switch change the count.
    if (debug) Debugger::Log(Cat("1 ", frame, " | ", name()), this);
    co_await engine::NextFrame{};
    const bool answer = On();
    if (debug) Debugger::Log(Cat("2 ", frame, " | ", answer, " ", name()), this);
    on = answer;
    if (on) StartTask(Reset(), "Reset");
}

engine::Task Loop::Reset() {
    co_await engine::NextFrame{};
    Trigger* t = GetTrigger();
    on = t && t->on;
}

bool OnStay::On() {
    Trigger* t = GetTrigger();
    return t && t->on;
}

bool OnExit::On() {
    Trigger* t = GetTrigger();
    return t && !t->on;
}

bool AutoStoppedLoop::On() {
    if (i < iterations) {
        ++i;
        return true;
    }
    i = 0;
    return false;
}

// ---------------- OnEnter ----------------

void OnEnter::Trig() {
    if (!on) return;
    const int now = Debugger::FrameNumber();
    // frame -1 means no run yet: a first run in frame 0 is not a run that follows one.
    if (frame >= 0 && now == frame + 1)
        on = false;
    else if (debug)
        Debugger::Log("EventNG OnEnter", node());
    frame = now;
}

engine::Task OnEnter::Do() {
    if (!on) co_return;
    Trig();
    co_await engine::NextFrame{};
}

engine::Task OnEnter::Reset() {
    co_await engine::NextFrame{};
    on = false;
}

// ---------------- OnStart ----------------

Trigger* OnStart::GetTrigger() { return ownTrigger(*this, trigger); }

void OnStart::Trig() { throw std::logic_error("OnStart.Trig is not implemented"); }

void OnStart::InternalStimulation() {
    Trigger* t = GetTrigger();
    if (!t) return;
    if (debug) Debugger::Log(Cat("Stimulating ", t));
    t->AddToStimulators(this);
    // As a typed event does: a trigger without a condition whose stimulator is its inhibitor passes with `on`.
    t->setStimulator(node());
    SetRef(t->inhibitor, node());
    t->on = true;
    t->Trig();
}

// ---------------- registration ----------------

ENGINE_TYPE(FOR, State) {
    r.field("start", &FOR::start)
        .field("end", &FOR::end)
        .field("step", &FOR::step)
        .field("index", &FOR::index)
        .method("Init", &FOR::Init);
}
ENGINE_TYPE(Pulser, PFunction) {
    r.field("duration", &Pulser::duration)
        .field("range", &Pulser::range)
        .field("t", &Pulser::t)
        .field("running", &Pulser::running)
        .field("isPaused", &Pulser::isPaused)
        .method("Reset", &Pulser::Reset);
}
ENGINE_TYPE(Loop, PFunction) {
    r.abstract()
        .field("on", &Loop::on)
        .field("trigger", &Loop::trigger)
        .method("Reset", &Loop::Reset)
        .method("GetTrigger", &Loop::GetTrigger)
        .method("On", &Loop::On);
}
ENGINE_TYPE(OnStay, Loop) {}
ENGINE_TYPE(OnExit, Loop) {}
ENGINE_TYPE(AutoStoppedLoop, Loop) {
    r.field("i", &AutoStoppedLoop::i).field("iterations", &AutoStoppedLoop::iterations);
}
ENGINE_TYPE(OnEnter, Function) {
    r.field("on", &OnEnter::on)
        .field("frame", &OnEnter::frame)
        .method("Do", &OnEnter::Do)
        .method("Reset", &OnEnter::Reset);
}
ENGINE_TYPE(OnStart, Function) {
    r.field("trigger", &OnStart::trigger)
        .method("InternalStimulation", &OnStart::InternalStimulation)
        .method("GetTrigger", &OnStart::GetTrigger);
}

}  // namespace Brelum
