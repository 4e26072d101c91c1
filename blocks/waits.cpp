/*
 * Function blocks that spread work over time by suspending tasks. After and NextFrame only wait;
 * Waste fires another trigger or action at the end of the frame; parallel pulses the nerves of
 * `me` once per frame until `onGoing` is cleared, then fires `next`.
 */
#include "blocks/waits.hpp"

#include <vector>

#include "platform/log.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

engine::Task After::Do() { co_await engine::WaitForSeconds{duration}; }

// The qualifier is needed, as the plain name would mean this block.
engine::Task NextFrame::Do() { co_await engine::NextFrame{}; }

// ---------------- Waste ----------------

void Waste::Trig() { StartTask(Do(), "Do"); }

engine::Task Waste::Do() {
    // `cell` and `action` are read after the wait, so a change made during the frame still counts.
    co_await engine::EndOfFrame{};
    if (engine::Node* c = cell.get()) {
        // A cell without a trigger runs nothing: the action stands in only for a missing cell.
        if (Trigger* t = GetOwn<Trigger>(c)) {
            if (debug) engine::Log::Info(Cat(Debugger::FrameNumber(), " | I launch another process"));
            t->Trig();
        }
    } else if (Function* f = action.get()) {
        f->Trig();
    }
}

// ---------------- parallel ----------------

void parallel::Trig() {
    // A second call while the loop runs is ignored, so this starts no second Wait().
    if (onGoing) return;
    onGoing = true;
    StartTask(Wait(), "Wait");
}

engine::Task parallel::Wait() {
    for (;;) {
        // Wait() never clears `onGoing` itself; that has to come from elsewhere, for instance by
        // name. It is tested before the pulse, so once it is cleared `next` fires without another
        // pulse.
        if (!onGoing) {
            if (debug) Debugger::Log("J'ai fini", this);
            if (Trigger* t = next.get()) t->Trig();
            co_return;
        }
        if (debug) Debugger::Log(Cat("J'attends - Progress = ", progress, "%"), this);
        if (engine::Node* w = waiter.get()) w->transform()->Rotate(engine::Vector3(0, 0, -10), engine::Space::Self);
        if (Trigger* t = me.get()) {
            // The nerves as they are now: a pulse may rewire them.
            const std::vector<engine::Ref<Function>> nerves = t->nerves;
            for (const auto& r : nerves)
                if (Function* f = r.get()) f->Trig();
        }
        // Without this suspension the loop would spin inside a single frame.
        co_await engine::NextFrame{};
    }
}

void parallel::Switch(engine::Node* target) {
    if (!Check::isNull(target)) target->SetActive(!target->activeSelf());
}

// ---------------- registration ----------------

ENGINE_TYPE(After, PFunction) { r.field("duration", &After::duration); }
ENGINE_TYPE(NextFrame, PFunction) {}
ENGINE_TYPE(Waste, Function) {
    r.field("cell", &Waste::cell).field("action", &Waste::action).method("Do", &Waste::Do);
}
ENGINE_TYPE(parallel, Function) {
    r.field("waiter", &parallel::waiter)
        .field("me", &parallel::me)
        .field("next", &parallel::next)
        .field("onGoing", &parallel::onGoing)
        .field("progress", &parallel::progress)
        .method("Wait", &parallel::Wait)
        .method("Switch", &parallel::Switch);
}

}  // namespace Brelum
