#include "runtime/functor.hpp"

#include <algorithm>
#include <exception>

#include "platform/types.hpp"
#include "runtime/ability.hpp"
#include "runtime/debugger.hpp"
#include "runtime/shell_aids.hpp"
#include "runtime/text.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

// The public operation of that name on the component's type; raises when the
// component is missing or the name is ambiguous. A declaration in a derived
// class (an override, or one that hides the base's) wins over the base's: only
// several operations of that name declared by the same class are ambiguous.
const engine::MemberInfo* findOperation(engine::Component* c, const std::string& name) {
    if (!c) throw NullReferenceError();
    const engine::TypeInfo* t = c->typeInfo();
    if (!t) return nullptr;
    auto all = t->methodsNamed(name);  // most derived declaration first
    if (all.empty()) return nullptr;
    const engine::TypeInfo* declaring = all.front()->declaringType();
    auto sameClass = std::count_if(all.begin(), all.end(),
                                   [declaring](const engine::MemberInfo* m) { return m->declaringType() == declaring; });
    if (sameClass > 1) throw MemberAccessError("Ambiguous match found for " + name);
    return all.front();
}

}  // namespace

void Functor::Trig() {
    engine::Component* target = DNA.get();
    try {
        const engine::MemberInfo* m = findOperation(target, Method);
        if (debug) Debugger::Log("Functor " + Method + " of " + Text(target), node());
        if (m && engine::IsAlive(target)) {
            if (m->parameterCount() != 0) throw MemberAccessError("Parameter count mismatch.");
            std::string error;
            m->invoke(engine::Instance::Of(target), {}, &error);
            if (!error.empty()) throw MemberAccessError(error);
        } else {
            Debugger::LogWarning(Method + " is not known in " + Text(target), this);
        }
    } catch (const std::exception& e) {
        Debugger::LogError("functor error in " + Method + " of " + Text(target), std::string(e.what()), this);
    }
}

engine::Task PFunctor::Do() {
    engine::Component* target = DNA.get();
    const engine::MemberInfo* m = findOperation(target, Method);
    if (debug) Debugger::Log("Functor " + Method + " of " + Text(target), node());
    if (!m || !engine::IsAlive(target)) {
        Debugger::LogWarning(Method + " is not known in " + Text(target), this);
        co_return;
    }
    if (m->parameterCount() != 0) throw MemberAccessError("Parameter count mismatch.");
    std::string error;
    if (m->returnKind() == engine::ReturnKind::Task) {
        engine::Task t = m->invokeTask(engine::Instance::Of(target), {}, &error);
        if (!error.empty()) throw MemberAccessError(error);
        if (t.valid()) co_await std::move(t);
    } else {
        m->invoke(engine::Instance::Of(target), {}, &error);
        if (!error.empty()) throw MemberAccessError(error);
        co_await engine::NextFrame{};
    }
}

void RemoteTrig::Trig() {
    engine::Node* cell = Cell.get();
    if (!cell) return;
    if (Varevor::Ability* a = able.get(); a && !Varevor::Ability_::Is(cell, a)) return;
    _RemoteTrig(cell, inhibition ? this : nullptr, forced);
    if (debug) Debugger::Log("Remote Trig " + Text(cell) + " with " + Text(inhibition));
}

void RemoteTrig::_RemoteTrig(engine::Node* cell, Function* inhibitor, bool forced) {
    if (!engine::IsAlive(cell)) return;
    _RemoteTrig(cell->GetComponent<Trigger>(), inhibitor, forced);
}

void RemoteTrig::_RemoteTrig(Trigger* trigger, Function* inhibitor, bool forced) {
    if (!engine::IsAlive(trigger)) return;
    if (engine::IsAlive(inhibitor)) {
        trigger->AddToStimulators(inhibitor);
        trigger->stimulator = engine::Ref<engine::Node>(inhibitor->node());
        trigger->inhibitor = engine::Ref<engine::Node>(inhibitor->node());
        trigger->on = true;
        trigger->Trig();
        return;
    }
    engine::Ref<State> state = trigger->state;
    engine::Ref<engine::Node> inhib = trigger->inhibitor;
    if (forced) {
        trigger->state.reset();
        trigger->inhibitor.reset();
        trigger->on = true;
    }
    engine::Ref<Trigger> keep(trigger);
    trigger->Trig();
    if (Trigger* t = keep.get()) {
        t->state = state;
        t->inhibitor = inhib;
    }
}

void AddDNA::Trig() {
    engine::Node* src = Source.get();
    engine::Node* dst = Target.get();
    if (!src || !dst) return;
    Category* from = src->GetComponent<Category>();
    if (!from) return;
    Category* to = dst->GetComponent<Category>();
    if (!to) to = dst->AddComponent<Category>();
    // The texts are copied: appended in order, duplicates kept.
    std::vector<std::string> texts = from->type;
    to->type.insert(to->type.end(), texts.begin(), texts.end());
}

ENGINE_TYPE(Functor, Function) {
    r.field("DNA", &Functor::DNA).field("Method", &Functor::Method).method("Trig", &Functor::Trig);
}
ENGINE_TYPE(PFunctor, PFunction) {
    r.field("DNA", &PFunctor::DNA).field("Method", &PFunctor::Method).method("Do", &PFunctor::Do);
}
ENGINE_TYPE(RemoteTrig, Function) {
    r.field("Cell", &RemoteTrig::Cell)
        .field("able", &RemoteTrig::able)
        .field("inhibition", &RemoteTrig::inhibition)
        .field("forced", &RemoteTrig::forced)
        .method("Trig", &RemoteTrig::Trig);
}
ENGINE_TYPE(AddDNA, Function) {
    r.field("Source", &AddDNA::Source).field("Target", &AddDNA::Target).method("Trig", &AddDNA::Trig);
}
ENGINE_TYPE(MonADN, engine::Component) {
    r.field("input", &MonADN::input).field("output", &MonADN::output).method("MaFonction", &MonADN::MaFonction);
}

}  // namespace Brelum
