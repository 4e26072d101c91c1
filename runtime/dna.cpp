/*
 * Turns the engine's validation callback into a small life cycle and lets instances that joined
 * under the same type key pass settings to each other. OnValidate picks launch, reload or
 * inspector change from two flags, and OnDisable arms the reload branch. Reloads and inspector
 * changes touch the registry only once OnStaticEnable has stored a type key. The inside and
 * outside look-ups are separate from this and go through the fractal on the same cell.
 */
#include "runtime/dna.hpp"

#include "assembly/inverter.hpp"
#include "runtime/fractal.hpp"

#include <algorithm>

#include "platform/engine.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

// Built on the first call, so a component that joins early still finds a constructed map.
DNA::Registry& DNA::staticDNA() {
    static Registry r;
    return r;
}

void DNA::OnLaunch() {
    if (debug) Debugger::Log("OnLaunch");
}

void DNA::OnLoad() {
    if (debug) Debugger::Log("OnLoad");
}

void DNA::OnReload() {
    if (debug) Debugger::Log("OnReload");
    if (staticType) OnStaticEnable(staticType);
}

void DNA::OnInspectorChange() {
    if (debug) Debugger::Log("OnInspectorChange");
    if (staticType) OnStaticInspectorChange(staticType);
}

void DNA::OnDisable() {
    isReloaded = true;
    if (debug) Debugger::Log("OnDisable");
}

void DNA::OnValidate() {
    engine::Engine* e = engine::Engine::current();
    if (!e || !e->isPlaying) return;
    // The flags change before the hooks run, so a validation started from inside a hook does not
    // launch or reload again. A disable before the first launch leaves isReloaded set; the
    // validation after the launching one then takes the reload branch.
    if (!isLaunched) {
        isLaunched = true;
        OnLaunch();
        OnLoad();
    } else if (isReloaded) {
        isReloaded = false;
        OnReload();
        OnLoad();
    } else {
        OnInspectorChange();
    }
}

void DNA::OnStaticEnable(const engine::TypeInfo* type) {
    staticType = type;
    auto& reg = staticDNA();
    auto it = reg.find(type);
    if (it == reg.end()) {
        reg.emplace(type, std::vector<engine::Ref<DNA>>{engine::Ref<DNA>(this)});
        SetStatic();
        return;
    }
    auto& list = it->second;
    // An entry of a destroyed instance can hold the same address once the memory is reused, so the
    // life block must match as well.
    const bool listed = std::any_of(list.begin(), list.end(), [this](const engine::Ref<DNA>& r) { return r.getRaw() == this && r.lifeBlock() == liveness(); });
    if (!listed) list.emplace_back(this);
    GetStatic();
}

void DNA::OnStaticInspectorChange(const engine::TypeInfo* type) {
    // Publishing comes first: the other instances adopt whatever SetStatic() has just stored.
    SetStatic();
    auto& reg = staticDNA();
    auto it = reg.find(type);
    if (it == reg.end()) return;
    // Copy: an adopting instance may join other lists.
    auto list = it->second;
    for (auto& r : list) {
        DNA* d = r.get();
        if (Check::isNull(d) || d == this) continue;
        d->GetStatic();
    }
}

void PFunction::Trig() { StartTask(TrigPar(), "TrigPar"); }

engine::Task PFunction::TrigPar() {
    engine::TaskHandle h = StartTask(Do(), "Do");
    co_await h;
}

fractal* DNA::GetInside() const {
    fractal* f = node() ? node()->GetComponent<fractal>() : nullptr;
    return f ? f->inside.get() : nullptr;
}

fractal* DNA::GetOutside() const {
    fractal* f = node() ? node()->GetComponent<fractal>() : nullptr;
    return f ? f->outside.get() : nullptr;
}

engine::Node* DNA::insideCell() const {
    fractal* in = GetInside();
    return in ? in->node() : nullptr;
}

bool DNA::inInsidePart(const engine::Component* c) const {
    return engine::IsAlive(c) && Inverter::IsInInsideOf(c->node(), node());
}

ENGINE_TYPE(DNA, engine::Component) {
    r.field("debug", &DNA::debug)
        .field("isReloaded", &DNA::isReloaded)
        .field("isLaunched", &DNA::isLaunched)
        .field("staticType", &DNA::staticType)
        .method("OnLaunch", &DNA::OnLaunch)
        .method("OnLoad", &DNA::OnLoad)
        .method("OnReload", &DNA::OnReload)
        .method("OnInspectorChange", &DNA::OnInspectorChange)
        .method("OnDisable", &DNA::OnDisable)
        .method("GetStatic", &DNA::GetStatic)
        .method("SetStatic", &DNA::SetStatic)
        .method("OnStaticEnable", static_cast<void (DNA::*)(const engine::TypeInfo*)>(&DNA::OnStaticEnable))
        .method("OnStaticInspectorChange", &DNA::OnStaticInspectorChange)
        .method("GetInside", &DNA::GetInside)
        .method("GetOutside", &DNA::GetOutside)
        .method("OnValidate", &DNA::OnValidate);
}

}  // namespace Brelum
