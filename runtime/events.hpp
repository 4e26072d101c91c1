// Typed events: a short name ("position", "deselect", ...) fired at a cell's
// Trigger reaches the OnEvent listeners subscribed to that trigger.
//
// Event names fired by the system (compared exactly):
//   "position", "scale", "aggregate", "deselect"     fired recursively
//   "size", "zoom", "invertselection", "targetdefined", "resized",
//   "destructchildren", "hidelink", "pulse", "unpulse"  fired at one cell
// A listener's stimulation passes its own trigger's gate as a stimulation by
// the listener's own cell: the trigger's stimulator and inhibitor become that
// cell and its `on` true.
#pragma once

#include <string>

#include "runtime/dna.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace Events {
inline constexpr const char* Position = "position";
inline constexpr const char* Scale = "scale";
inline constexpr const char* Size = "size";
inline constexpr const char* Aggregate = "aggregate";
inline constexpr const char* Zoom = "zoom";
inline constexpr const char* InvertSelection = "invertselection";
inline constexpr const char* TargetDefined = "targetdefined";
inline constexpr const char* Resized = "resized";
inline constexpr const char* Deselect = "deselect";
inline constexpr const char* DestructChildren = "destructchildren";
inline constexpr const char* HideLink = "hidelink";
inline constexpr const char* Pulse = "pulse";
inline constexpr const char* Unpulse = "unpulse";
inline constexpr const char* Select = "select";
}  // namespace Events

// Listens to a source trigger for one event name and runs its own cell's trigger.
class OnEvent : public Function {
public:
    OnEvent() { familyBits_ |= KOnEvent; }
    static constexpr Kind kKind = KOnEvent;

    engine::Ref<Trigger> source;   // the trigger listened to
    engine::Ref<Trigger> _source;  // the trigger currently subscribed to
    std::string type = "event";    // the event name listened for
    engine::Ref<Trigger> trigger;  // cache of the listener cell's own trigger

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnInspectorChange() override;
    void Trig() override;

    void Subscribe();
    void UnSubscribe();
    void SetSource(engine::Node* cell);
    Trigger* GetTrigger();
    void InternalStimulation();
};

// Fires a configured event from a trigger when run.
class Event : public Function {
public:
    engine::Ref<Trigger> cell;  // the trigger to fire from; none: the own cell's
    std::string type;
    bool recursive = false;

    void Trig() override;
};

ENGINE_TYPE(OnEvent, Function) {
    r.field("source", &OnEvent::source)
        .field("_source", &OnEvent::_source)
        .field("type", &OnEvent::type)
        .field("trigger", &OnEvent::trigger)
        .method("Subscribe", static_cast<void (OnEvent::*)()>(&OnEvent::Subscribe))
        .method("UnSubscribe", static_cast<void (OnEvent::*)()>(&OnEvent::UnSubscribe))
        .method("SetSource", &OnEvent::SetSource)
        .method("GetTrigger", &OnEvent::GetTrigger)
        .method("InternalStimulation", &OnEvent::InternalStimulation);
}
ENGINE_TYPE(Event, Function) {
    r.field("cell", &Event::cell).field("type", &Event::type).field("recursive", &Event::recursive);
}

}  // namespace Brelum
