// Interface-control events: the condition UIEvent turns an event of an
// interface control (a click, a value change, the end of an edit) into one
// stimulation of its own cell, at the end of the frame in which the event
// fired, however often it fired in that frame.
//
// The control is `uiTrigger`, or when it is empty the first control found on
// the own cell and then on each ancestor; the event is the control's event
// member named `eventName` (platform/ui.hpp: each control event is a property
// of that name), which by default follows the kind of control on the own cell
// ("onClick" for a button, "onEndEdit" or "onValueChanged" for a text input
// field, "onValueChanged" otherwise). Only events whose listeners take no
// argument or one text can be listened to; a drop-down's value change carries
// the chosen index and is left alone.
//
// Once per frame the condition checks whether the scene changed the control
// or the event name, and moves its listener with them; it detaches the
// listener when destroyed. It never sets its own `on`.
#pragma once

#include <memory>
#include <string>

#include "platform/component.hpp"
#include "platform/node.hpp"
#include "platform/task.hpp"
#include "platform/ui.hpp"
#include "runtime/observer.hpp"
#include "runtime/state.hpp"

namespace Brelum {

class UIEvent : public State {
public:
    engine::Ref<engine::Component> uiTrigger;  // the control whose event is listened to
    std::string eventName;                     // the control's event member
    bool onEndEdit = false;                    // text input fields: the end of the edit when no name is given
    bool asAlreadyActed = false;               // a stimulation is pending for the current frame
    Varevor::Observer trigObs;                 // the control seen at the previous check
    Varevor::Observer eventObs;                // the event name seen at the previous check

    void Start() override;
    void Update() override;  // the rebinding check
    void OnDestroy() override;

    // The default event name by the kind of control on the own cell, when no name is given.
    void ManageRetroCompatibility();
    // The first control on `cell`, else on its parent, and so on up to the root.
    engine::Component* GetUiTrigger(engine::Node* cell);
    // The event named `name` of `control`: its property of that name, else its member through GetterSetter.
    std::shared_ptr<engine::ControlEvent> GetEvent(engine::Component* control, const std::string& name);
    // Attaches the listener to `eventName` of `uiTrigger` (replacing an earlier attachment there).
    void AddSpecificListener();
    void RemoveSpecificListener(engine::Component* control, const std::string& name);
    // One stimulation per frame, at its end.
    engine::Task StimulateAtEndOfFrame();

    // The components that the control searches accept: the platform's interactive controls.
    static engine::Component* ControlOn(const engine::Node* cell);

private:
    void Listener();
};

}  // namespace Brelum
