/*
 * Passes on and off conditions up the cell tree. Stimulate runs the cell's trigger, then reports
 * to the parent's State: on adds one to its signal, off sets it to -1. The parent must be Reset
 * before the report and Live after it, and it stimulates in turn once all its child conditions
 * have reported on. Life feeds this chain at each Update, and LifeVisible switches its own beat
 * with visibility. The look-ups of trigger, parent and child count are cached and refreshed when
 * the engine's structure version moves.
 */
#include "runtime/state.hpp"

#include "platform/engine.hpp"
#include "platform/render.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {
int frameNumber() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->clock.frameCount() : 0;
}

State* stateOn(const engine::Node* n) { return GetOwn<State>(n); }
}  // namespace

void State::refreshSeen() const {
    // Read before the look-ups, so that a structure change during them leaves seen_ behind and
    // causes another refresh.
    const std::uint64_t v = engine::Engine::structureVersion();
    engine::Node* cell = node();
    triggerFound_ = GetOwn<Trigger>(cell);
    engine::Node* parent = cell ? cell->parent() : nullptr;
    parentFound_ = parent ? stateOn(parent) : nullptr;
    int n = 0;
    if (cell)
        for (engine::Node* ch : cell->children())
            if (engine::IsAlive(ch) && stateOn(ch)) ++n;
    childrenFound_ = n;
    seen_ = v;
}

inline void State::keepSeen() const {
    // The cached pointers are raw; call this before reading any of them.
    if (seen_ != engine::Engine::structureVersion()) refreshSeen();
}

inline Trigger* State::ownTrigger() {
    keepSeen();
    // `trigger` may have been set to another trigger by a scene or a call:
    // that one serves while it lives, as the cached look-up would find it.
    if (triggerFound_ && trigger.lifeBlock() == triggerFound_->liveness()) return triggerFound_;
    if (Trigger* t = trigger.get()) return t;
    if (triggerFound_) trigger = engine::Ref<Trigger>(triggerFound_);
    return triggerFound_;
}

inline State* State::parentState() {
    keepSeen();
    return parentFound_;
}

void State::Stimulate() {
    engine::Node* cell = node();
    if (debug) Debugger::Log("Internal Stimulation", cell);

    if (Trigger* t = ownTrigger()) {
        t->setStimulus(this);
        t->Trig();
        if (destroyed()) return;  // the run removed this condition
    }

    State* p = parentState();
    if (!p) return;
    if (debug) Debugger::Log("Upper Stimulation");
    p->Reset();
    if (on) {
        // A child's on-report counts once per frame.
        const int f = frameNumber();
        // The parent is compared as well as the frame, so a cell moved to a new parent can still
        // count there in the same frame.
        if (countedFrame_ != f || countedBy_ != p) {
            countedFrame_ = f;
            countedBy_ = p;
            p->signal += 1;
        }
    } else {
        p->signal = -1;
    }
    if (debug) Debugger::Log(Cat(name(), "(", on, ") stimulates ", p->name(), "(", p->signal, ")"), p->node());
    p->Live();
}

void State::Reset() {
    // Only the first call in a frame clears the count; later children in that frame add to it.
    // Reports from different frames therefore do not add up.
    if (frame_obs.OnChange(frameNumber())) signal = 0;
}

void State::Live() {
    on = isOn();
    if (inhibited) return;
    // An off condition passes only with stimulateTwice and only after an on was passed. That run
    // sets old to false, so further off reports stop here.
    if (!on && !(old && stimulateTwice)) return;
    if (debug) Debugger::Log(Cat(name(), " reacts ", on));
    Stimulate();
    old = on;
}

int State::StateChildren() const {
    keepSeen();
    return childrenFound_;
}

bool State::isOn() {
    // Undecided until proven otherwise. With three child conditions, signals 1 and 2 stay
    // inhibited and 3 turns on. If the second child reports off, the signal goes 1, -1, 0 and the
    // third report decides nothing. With no child conditions, a signal of 0 is on.
    inhibited = true;
    if (signal == -1) {
        on = false;
        inhibited = false;
    } else if (signal == StateChildren()) {
        on = true;
        inhibited = false;
    }
    if (debug)
        Debugger::Log(Cat(node(), " = ", signal, "/", node()->childCount(), "(", inhibited, ")", on, "|", old));
    return on;
}

// ---------------- heartbeats ----------------

bool Life::isOn() {
    // A restart yields a single off beat; the next call is on again.
    if (restart) {
        restart = false;
        return false;
    }
    return true;
}

void Life::Update() {
    on = isOn();
    // Calls Stimulate directly, so a beat skips the inhibited and old tests in Live.
    Stimulate();
}

void Life::Reset() {
    on = isOn();
    Stimulate();
}

void LifeVisible::OnEnable() { enableStep(); }

void LifeVisible::enableStep() {
    if (forced) {
        // The first judgement is put off by a frame, and the component stays as it is until then.
        StartTask(Reset(), "Reset");
    } else {
        // This local hides the State field of the same name. Without a renderer it keeps the
        // current enabled flag; a fractal can only turn it off.
        bool on = enabled();
        if (auto* r = node()->GetComponent<engine::Renderer>()) on = r->isVisible();
        if (fractal* f = node()->GetComponent<fractal>()) on = on && f->visible;
        setEnabled(on);
    }
    // Cleared before the task resumes, so its enableStep judges visibility instead of starting yet
    // another Reset.
    forced = false;
}

engine::Task LifeVisible::Reset() {
    co_await engine::NextFrame{};
    enableStep();
}

void LifeVisible::OnBecameVisible() { setEnabled(true); }
void LifeVisible::OnBecameInvisible() { setEnabled(false); }

// ---------------- registration ----------------

ENGINE_TYPE(State, DNA) {
    // frame_obs is marked NoCopy because the frame last seen belongs to one instance, not to its
    // copies.
    r.field("on", &State::on)
        .field("old", &State::old)
        .field("signal", &State::signal)
        .field("frame_obs", &State::frame_obs, engine::MemberFlags::NoCopy | engine::MemberFlags::NonPublic)
        .field("EDA", &State::EDA)
        .field("inhibited", &State::inhibited)
        .field("trigger", &State::trigger)
        .field("stimulateTwice", &State::stimulateTwice)
        .method("isOn", &State::isOn)
        .method("Stimulate", &State::Stimulate)
        .method("Reset", &State::Reset)
        .method("Live", &State::Live)
        .method("StateChildren", &State::StateChildren);
}
ENGINE_TYPE(Life, State) {
    r.field("restart", &Life::restart).method("Reset", &Life::Reset);
}
ENGINE_TYPE(LifeAncester, Life) {}
ENGINE_TYPE(LifePressable, Life) {}
ENGINE_TYPE(LifeVisible, Life) {
    r.field("forced", &LifeVisible::forced).method("Reset", &LifeVisible::Reset);
}

}  // namespace Brelum
