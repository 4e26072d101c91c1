// Declarations to the type registry of the component base classes, so that
// scene data, transmitters and binders reach their members by name.
#include "platform/types.hpp"
#include "runtime/dna.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

// The second argument is the base type: DNA stands on engine::Component, State on DNA, and Trigger
// on DNA through Function. The compiler checks each member pointer but not the string beside it.
// Scene data refers to the string, so a renamed member should keep its old string here or the data
// must change with it.
ENGINE_TYPE(DNA, engine::Component) {
    r.abstract()
        .field("debug", &DNA::debug)
        .field("isReloaded", &DNA::isReloaded)
        .field("isLaunched", &DNA::isLaunched)
        .method("OnLaunch", &DNA::OnLaunch)
        .method("OnLoad", &DNA::OnLoad)
        .method("OnReload", &DNA::OnReload)
        .method("OnInspectorChange", &DNA::OnInspectorChange)
        .method("OnDisable", &DNA::OnDisable)
        .method("GetStatic", &DNA::GetStatic)
        .method("SetStatic", &DNA::SetStatic);
}

// Function and PFunction are marked abstract, as DNA is; State and Trigger are not.
ENGINE_TYPE(Function, DNA) {
    r.abstract().field("status", &Function::status).field("serial", &Function::serial).method("Trig", &Function::Trig);
}

ENGINE_TYPE(PFunction, Function) { r.abstract().method("Do", &PFunction::Do); }

// Each name is tied to its enumerator explicitly, so the order of this chain has no effect on the
// numbers behind the names.
ENGINE_ENUM(TriggerType) {
    r.value("OnEnter", TriggerType::OnEnter)
        .value("OnStay", TriggerType::OnStay)
        .value("OnExit", TriggerType::OnExit)
        .value("OnOn", TriggerType::OnOn)
        .value("OnOff", TriggerType::OnOff);
}

ENGINE_TYPE(State, DNA) {
    r.field("on", &State::on)
        .field("old", &State::old)
        .field("signal", &State::signal)
        .field("EDA", &State::EDA)
        .field("inhibited", &State::inhibited)
        .field("trigger", &State::trigger)
        .field("stimulateTwice", &State::stimulateTwice)
        .method("isOn", &State::isOn)
        .method("Stimulate", &State::Stimulate)
        .method("Live", &State::Live);
}

// Only what Trigger adds or binds anew is listed: status and serial stand in the declaration of
// Function. Trig stands in both, there through Function's member and here through &Trigger::Trig,
// so a change to its name concerns two places.
ENGINE_TYPE(Trigger, Function) {
    r.field("trigger", &Trigger::trigger)
        .field("state", &Trigger::state)
        .field("inhibitor", &Trigger::inhibitor)
        .field("on", &Trigger::on)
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
        .field("stimulusState", &Trigger::stimulusState)
        .field("threshold", &Trigger::threshold)
        .field("stimuli", &Trigger::stimuli)
        .method("Trig", &Trigger::Trig)
        .method("PDo", &Trigger::PDo)
        .method("StimulateNerves", &Trigger::StimulateNerves)
        .method("ShadowConnectionCleanUp", &Trigger::ShadowConnectionCleanUp);
}

}  // namespace Brelum
