/*
 * Attaches a keyed listener to an event of an interface control and turns its calls into
 * stimulations. Start() settles the event name, then the control, and attaches; Update() moves the
 * listener when either of them changes. A fired event goes through Listener() into a task that
 * waits for the end of the frame, where `asAlreadyActed` lets one task through. Attaching and
 * detaching both find the event through GetEvent(), which answers null when there is none.
 */
#include "blocks/ui_events.hpp"

#include "platform/engine.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/transmitter.hpp"

namespace Brelum {

namespace {

std::string cellName(const engine::Component* c) { return c && c->node() ? c->node()->name() : std::string(); }

}  // namespace

engine::Component* UIEvent::ControlOn(const engine::Node* cell) {
    return cell ? cell->GetComponent<engine::Selectable>() : nullptr;
}

// ---------------- lifecycle ----------------

void UIEvent::Start() {
    // This has to run before the control search. With `uiTrigger` still empty it looks at the own
    // cell only; if the search had already stored an ancestor's control, that control would supply
    // a default name.
    ManageRetroCompatibility();
    if (!uiTrigger.get()) uiTrigger = GetUiTrigger(node());
    if (uiTrigger.get() && !Check::isNull(eventName)) AddSpecificListener();
}

void UIEvent::Update() {
    // Both old values are read before OnChange() moves the observers on, because the listener has
    // to come off what it was attached to.
    const engine::Value seenControl = trigObs.previous;
    const engine::Value seenName = eventObs.previous;
    if (trigObs.OnChange(engine::Value(uiTrigger))) {
        RemoveSpecificListener(seenControl.asObject<engine::Component>(), eventName);
        AddSpecificListener();
    } else if (eventObs.OnChange(engine::Value(eventName))) {
        // The control is unchanged here, so the listener leaves the event under its old name, say
        // "onValueChanged", before it joins the new one, say "onEndEdit".
        RemoveSpecificListener(uiTrigger.get(), seenName.asString());
        AddSpecificListener();
    }
}

void UIEvent::OnDestroy() { RemoveSpecificListener(uiTrigger.get(), eventName); }

// ---------------- finding the control and the event ----------------

void UIEvent::ManageRetroCompatibility() {
    // A name already given stands, and `onEndEdit` is then not consulted.
    if (!Check::isNull(eventName)) return;
    engine::Component* control = uiTrigger.get();
    if (!control) control = ControlOn(node());  // the own cell only: an ancestor's control gets no default
    if (!control) return;
    if (dynamic_cast<engine::Button*>(control))
        eventName = "onClick";
    else if (dynamic_cast<engine::InputField*>(control))
        eventName = onEndEdit ? "onEndEdit" : "onValueChanged";
    else
        eventName = "onValueChanged";  // drop-downs and every other control
}

engine::Component* UIEvent::GetUiTrigger(engine::Node* cell) {
    for (engine::Node* n = cell; n; n = n->parent())
        if (engine::Component* c = ControlOn(n)) return c;
    return nullptr;
}

std::shared_ptr<engine::ControlEvent> UIEvent::GetEvent(engine::Component* control, const std::string& name) {
    if (Check::isNull(control) || Check::isNull(name)) return nullptr;
    engine::Value v;
    if (const engine::TypeInfo* t = control->typeInfo())
        if (const engine::MemberInfo* p = t->property(name); p && p->canRead()) v = p->get(engine::Instance::Of(control));
    if (v.isNull()) v = GetterSetter::get(engine::Value(control), name);
    std::shared_ptr<engine::ControlEvent> ev;
    // A member of that name with another type fails to unbox and is treated like a missing one:
    // the result is null and the callers do nothing.
    if (!engine::ValueTraits<std::shared_ptr<engine::ControlEvent>>::unbox(v, ev)) ev.reset();
    if (!ev || !ev->list()) {
        if (debug) Debugger::Log(Cat("Event ", name, " does not exist in ", cellName(control)));
        return nullptr;
    }
    return ev;
}

// ---------------- attaching ----------------

void UIEvent::AddSpecificListener() {
    engine::Component* control = uiTrigger.get();
    const auto ev = GetEvent(control, eventName);
    if (!ev) return;
    engine::ListenerList* list = ev->list();
    // The closures hold a handle instead of `this`, so an event that fires after this condition is
    // gone finds null and does nothing.
    const engine::Ref<UIEvent> self(this);
    bool added = false;
    // The closure must match the event's signature. The text of a Text event is dropped, since
    // only the firing matters; for Other nothing is attached and `added` stays false.
    switch (list->argument()) {
        case engine::EventArgument::None:
            added = list->AddKeyed(this, [self] {
                if (UIEvent* u = self.get()) u->Listener();
            });
            break;
        case engine::EventArgument::Text:
            added = list->AddKeyed(this, [self](const std::string&) {
                if (UIEvent* u = self.get()) u->Listener();
            });
            break;
        case engine::EventArgument::Other:
            break;
    }
    if (debug)
        Debugger::Log(Cat("Event ", eventName, added ? " successfully added to " : " cannot be added to ", cellName(control)));
}

void UIEvent::RemoveSpecificListener(engine::Component* control, const std::string& name) {
    const auto ev = GetEvent(control, name);
    if (!ev) return;
    engine::ListenerList* list = ev->list();
    if (list->argument() == engine::EventArgument::Other) {
        if (debug) Debugger::Log(Cat("Event ", name, " cannot be removed to ", cellName(control)));
        return;
    }
    // The key given at attachment is enough to find the listener, so the closure need not be kept.
    list->RemoveKeyed(this);
    if (debug) Debugger::Log(Cat(name, " removed from trigger ", control));
}

// ---------------- the stimulation ----------------

void UIEvent::Listener() {
    // A cell that is not active runs no task: nothing to stimulate there.
    if (!node() || !node()->activeInHierarchy()) return;
    StartTask(StimulateAtEndOfFrame(), "StimulateAtEndOfFrame");
}

// If an event fires three times in a frame, three tasks start: the first sets the flag and waits,
// the other two see it and end without stimulating.
engine::Task UIEvent::StimulateAtEndOfFrame() {
    if (debug) Debugger::Log(Cat("Firing Listener before end of frame ", Debugger::FrameNumber()));
    if (asAlreadyActed) {
        co_await engine::NextFrame{};
        co_return;
    }
    asAlreadyActed = true;
    co_await engine::EndOfFrame{};
    // Cleared before Stimulate(), so an event fired by the stimulation itself can start a new
    // round.
    asAlreadyActed = false;
    if (debug) Debugger::Log(Cat("Firing Listener after end of frame ", Debugger::FrameNumber()));
    Stimulate();
}

// ---------------- registration ----------------

ENGINE_TYPE(UIEvent, State) {
    r.field("uiTrigger", &UIEvent::uiTrigger)
        .field("eventName", &UIEvent::eventName)
        .field("onEndEdit", &UIEvent::onEndEdit)
        .field("asAlreadyActed", &UIEvent::asAlreadyActed)
        .method("ManageRetroCompatibility", &UIEvent::ManageRetroCompatibility)
        .method("GetUiTrigger", &UIEvent::GetUiTrigger)
        .method("AddSpecificListener", &UIEvent::AddSpecificListener)
        .method("StimulateAtEndOfFrame", &UIEvent::StimulateAtEndOfFrame);
}

}  // namespace Brelum
