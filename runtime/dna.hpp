// The base classes of every component of the system.
//
//   DNA        diagnostics switch, the validation chain, the per-type registry
//              through which settings components share their settings
//   Function   a block: status, serial and the action Trig()
//   PFunction  a block whose work spans frames: Trig() starts the task Do()
//
// Per-type registry: the first instance of a type that joins it (from its
// enable step, OnStaticEnable) publishes its settings with SetStatic(); every
// later join, a re-join of the first instance included, adopts them with
// GetStatic(). Lists only grow; destroyed instances stay and are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/component.hpp"
#include "platform/node.hpp"
#include "platform/task.hpp"
#include "platform/types.hpp"

namespace Brelum {

class fractal;

class DNA : public engine::Component {
public:
    // In memory the word comes first and the flags after it, so that a
    // subclass's first small fields take the room they leave (the registry
    // keeps its own order).
    const engine::TypeInfo* staticType = nullptr;  // the registry key this instance joined under
    bool debug = false;       // write diagnostics through Debugger
    bool isReloaded = false;  // set by every disable, consumed by the next validation
    bool isLaunched = false;  // set by the first validation

    using Registry = std::map<const engine::TypeInfo*, std::vector<engine::Ref<DNA>>>;
    static Registry& staticDNA();

    // ---- the lifecycle slots, in this order ----
    virtual void OnLaunch();
    virtual void OnLoad();
    virtual void OnReload();
    virtual void OnInspectorChange();
    void OnDisable() override;  // subclasses that override it call it first
    virtual void GetStatic() {}
    virtual void SetStatic() {}

    // The validation report for loaded or edited settings: acts only while playing.
    void OnValidate() override;

    void OnStaticEnable(const engine::TypeInfo* type);
    void OnStaticInspectorChange(const engine::TypeInfo* type);
    template <class T>
    void OnStaticEnable() {
        OnStaticEnable(engine::TypeOf<T>());
    }

    // The T components on this cell and on all its descendants (active cells only).
    template <class T>
    std::vector<T*> GetCellsInChildren() const {
        return node() ? node()->GetComponentsInChildren<T>(false) : std::vector<T*>{};
    }

    // The inside and outside parts of this component's cell (through its
    // fractal): none when the cell has no fractal or the link is not set.
    fractal* GetInside() const;
    fractal* GetOutside() const;
    // The T components of the inside world that belong to this cell's inside part.
    template <class T>
    std::vector<T*> GetCellsInside() const {
        std::vector<T*> out;
        engine::Node* in = insideCell();
        if (!in) return out;
        for (T* t : in->GetComponentsInChildren<T>(false))
            if (inInsidePart(t)) out.push_back(t);
        return out;
    }

    // Kinds of the system's own classes, told without a cast.
    enum Kind : std::uint32_t {
        KDNA = 1, KFunction = 2, KPFunction = 4, KState = 8, KTrigger = 16, KOnEvent = 32, KFractal = 64, KLife = 128
    };
    bool isKind(Kind k) const { return (familyBits_ & k) != 0; }
    static constexpr Kind kKind = KDNA;

    DNA() { familyBits_ |= KDNA; }

private:
    engine::Node* insideCell() const;
    bool inInsidePart(const engine::Component* c) const;
};

// The first live component of class T (DNA, Function, PFunction, State, Trigger,
// OnEvent, fractal, Life or a subclass) on the cell, told by its kind bits instead of a cast.
template <class T>
T* GetOwn(const engine::Node* cell) {
    if (!cell) return nullptr;
    const engine::Component* tr = static_cast<const engine::Component*>(cell->transform());
    for (engine::Component* c : cell->components()) {
        if (c == tr) continue;  // never one of ours: not worth a memory read
        if ((c->familyBits() & T::kKind) && !c->destroyed()) return static_cast<T*>(c);
    }
    return nullptr;
}

class Function : public DNA {
public:
    Function() { familyBits_ |= KFunction; }
    static constexpr Kind kKind = KFunction;
    // The flag first: it fills the byte after DNA's, and the header of every
    // block (object, component, DNA and these) ends 48 bytes in.
    bool serial = false;  // a scene setting; nothing in the runtime reads it
    int status = 0;       // result of the last check; -1: the operation is impossible

    virtual void Trig() = 0;
};

class PFunction : public Function {
public:
    PFunction() { familyBits_ |= KPFunction; }
    static constexpr Kind kKind = KPFunction;
    // Starts TrigPar() on this component and returns at once.
    void Trig() override;
    // Starts Do() as a task of this component and waits until it has finished.
    engine::Task TrigPar();
    // The block's work over frames.
    virtual engine::Task Do() = 0;
};

// DNA declares itself in dna.cpp, where the fractal its lookups answer is complete.
ENGINE_TYPE(Function, DNA) {
    r.abstract().field("status", &Function::status).field("serial", &Function::serial).method("Trig", &Function::Trig);
}
ENGINE_TYPE(PFunction, Function) {
    r.abstract().method("TrigPar", &PFunction::TrigPar).method("Do", &PFunction::Do);
}

}  // namespace Brelum
