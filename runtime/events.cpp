/*
 * Delivers named events from a Trigger to the blocks in its list and, through OnEvent, on to the
 * listening cell's own trigger. An OnEvent subscribes when enabled, edited or run, and leaves when
 * disabled or destroyed. Firing works on a copy of the list: a matching OnEvent records itself on
 * its own cell's trigger and runs it, while other kinds of Function are run directly, and only by
 * an empty event name. Recursive firing repeats this for the triggers of a subtree, using buffers
 * kept per thread.
 */
#include "runtime/events.hpp"

#include <algorithm>
#include <memory>

#include "runtime/check.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

// ---------------- Trigger: subscriptions and firing ----------------

void Trigger::Subscribe(Function* listener) {
    if (!listener) return;
    // A dead entry at the same address does not count, so a new block in reused memory is still
    // added.
    for (const auto& r : events)
        if (r.getRaw() == listener && r.get()) return;
    events.emplace_back(listener);
}

void Trigger::UnSubscribe(Function* listener) {
    if (!listener) return;
    // Matching by address and life block avoids r.get(), so removal does not depend on the handle
    // still resolving while the listener is being destroyed.
    auto it = std::find_if(events.begin(), events.end(), [listener](const engine::Ref<Function>& r) {
        return r.getRaw() == listener && r.lifeBlock() == listener->liveness();
    });
    if (it != events.end()) events.erase(it);
}

std::vector<engine::Ref<Function>> Trigger::GetTypedOnEvents(const std::string& type) const {
    // An empty name means no filter: the whole list comes back, dead handles and blocks that are
    // not OnEvent included. With listeners for "position" and "scale" and one plain block,
    // "position" gives one entry and the empty name gives three.
    if (type.empty()) return events;
    std::vector<engine::Ref<Function>> out;
    for (const auto& r : events) {
        Function* f = r.get();
        if (f && f->isKind(KOnEvent) && static_cast<OnEvent*>(f)->type == type) out.push_back(r);
    }
    return out;
}

std::vector<engine::Ref<Function>> Trigger::GetTypedOnEventsRecursive(const std::string& type) const {
    std::vector<engine::Ref<Function>> out;
    if (!node()) return out;
    for (Trigger* t : node()->GetComponentsInChildren<Trigger>(false)) {
        auto part = t->GetTypedOnEvents(type);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

void Trigger::Fire(const std::string& type) {
    // Listeners may subscribe or leave during the walk without disturbing it. One that leaves is
    // still run if it lives; one that joins waits for the next firing.
    const auto list = GetTypedOnEvents(type);
    if (debug) Debugger::Log(Cat("Firing typed ", type, " events from ", this), node());
    for (const auto& r : list) {
        Function* f = r.get();
        if (!f) continue;
        if (f->isKind(KOnEvent))
            static_cast<OnEvent*>(f)->InternalStimulation();
        else
            f->Trig();
    }
}

namespace {

// The snapshots of recursive firings, kept from one firing to the next: a
// world's worth of handles is not allocated (and its fresh pages touched) on
// every announced move. A firing started by a listener while another one is
// walked takes the next buffer, so no buffer is refilled while it is walked.
struct SnapshotBuffers {
    // Each buffer sits behind its own pointer, so adding one for a nested firing does not move the
    // buffer an outer firing is walking.
    std::vector<std::unique_ptr<std::vector<engine::Ref<Trigger>>>> buffers;
    // The depth of nested firings: with one under way it is 1, and a firing started by a listener
    // takes buffers[1].
    size_t inUse = 0;
};

SnapshotBuffers& snapshotBuffers() {
    thread_local SnapshotBuffers b;
    return b;
}

}  // namespace

void Trigger::FireRecursive(const std::string& type) {
    engine::Node* own = node();
    if (!own) return;
    SnapshotBuffers& pool = snapshotBuffers();
    if (pool.inUse == pool.buffers.size())
        pool.buffers.push_back(std::make_unique<std::vector<engine::Ref<Trigger>>>());
    std::vector<engine::Ref<Trigger>>& all = *pool.buffers[pool.inUse++];
    // Gives the buffer back on every way out, exceptions included. clear() drops the handles but
    // keeps the capacity, and nested firings end in reverse order, so lowering the count frees the
    // right buffer.
    struct Release {
        SnapshotBuffers& pool;
        std::vector<engine::Ref<Trigger>>& all;
        ~Release() {
            all.clear();
            --pool.inUse;
        }
    } release{pool, all};
    // A snapshot of the triggers of the active subtree, in hierarchy order, told
    // by their kind bits (a whole world is walked on every announced move): the
    // listeners may change the scene while it is fired.
    own->ForEachInSubtree(
        [&all](engine::Node* n) {
            const engine::Component* tr = n->transform();
            for (engine::Component* c : n->components())
                if (c != tr && (c->familyBits() & KTrigger) && !c->destroyed()) all.emplace_back(static_cast<Trigger*>(c));
        },
        false);
    for (const auto& r : all)
        if (Trigger* t = r.get()) t->Fire(type);
}

void Trigger::Fire(engine::Node* cell, const std::string& type, bool recursive) {
    if (Check::isNull(cell)) return;
    Trigger* t = GetOwn<Trigger>(cell);
    if (!t) return;
    if (recursive)
        t->FireRecursive(type);
    else
        t->Fire(type);
}

std::vector<engine::Ref<Function>> Trigger::GetFired(engine::Node* cell, const std::string& type, bool recursive) {
    if (Check::isNull(cell)) return {};
    Trigger* t = GetOwn<Trigger>(cell);
    if (!t) return {};
    return recursive ? t->GetTypedOnEventsRecursive(type) : t->GetTypedOnEvents(type);
}

// ---------------- OnEvent ----------------

void OnEvent::OnEnable() { Subscribe(); }

void OnEvent::OnDisable() {
    DNA::OnDisable();
    UnSubscribe();
}

void OnEvent::OnDestroy() { UnSubscribe(); }

void OnEvent::OnInspectorChange() {
    DNA::OnInspectorChange();
    Subscribe();
}

void OnEvent::Trig() { Subscribe(); }

void OnEvent::Subscribe() {
    if (debug) {
        Debugger::Log(Cat("Subscribing ", this));
        Debugger::Log(Cat("_source ", _source));
        Debugger::Log(Cat("source ", source));
    }
    // Moving from trigger A to B leaves A before joining B. With no live source, the old
    // subscription is dropped and no new one is made.
    if (Trigger* old = _source.get(); old && old != source.get()) old->UnSubscribe(this);
    if (Trigger* s = source.get()) {
        s->Subscribe(this);
        _source = source;
    }
}

void OnEvent::UnSubscribe() {
    if (Trigger* s = source.get()) s->UnSubscribe(this);
}

void OnEvent::SetSource(engine::Node* cell) {
    // A live source already on that cell is kept. A cell without a trigger clears the source, so
    // Subscribe() then only leaves the old one.
    if (!Check::isNull(cell) && (!source.get() || source->node() != cell))
        source = engine::Ref<Trigger>(GetOwn<Trigger>(cell));
    Subscribe();
}

Trigger* OnEvent::GetTrigger() {
    Trigger* t = trigger.get();
    // The cached trigger counts only while it is on this component's own cell; otherwise it is
    // looked up again.
    if (t && t->node() == node()) return t;
    t = node() ? GetOwn<Trigger>(node()) : nullptr;
    trigger = engine::Ref<Trigger>(t);
    return t;
}

void OnEvent::InternalStimulation() {
    Trigger* t = GetTrigger();
    if (!t) return;
    if (debug || t->debug) Debugger::Log(Cat("Receiving event ", type, " from ", source), source);
    if (debug || t->debug) Debugger::Log(Cat("Internal Stimulation ", t));
    bool listed = false;
    for (const auto& r : t->stimulators)
        if (r.get() == this) listed = true;
    if (!listed) t->stimulators.emplace_back(this);
    // Set before Trig(), so that the run already sees this cell as its stimulator.
    t->setStimulator(node());
    SetRef(t->inhibitor, node());
    t->on = true;
    t->Trig();
}

// ---------------- Event ----------------

void Event::Trig() {
    // The trigger found is stored in the field and reused by later runs. An empty type does
    // nothing here, unlike Fire() with an empty name, which reaches the whole list.
    if (!cell.get() && node()) cell = engine::Ref<Trigger>(GetOwn<Trigger>(node()));
    Trigger* t = cell.get();
    if (type.empty() || !t) return;
    if (debug) Debugger::Log(Cat("Fire event ", type, " from ", t));
    if (recursive)
        t->FireRecursive(type);
    else
        t->Fire(type);
}

}  // namespace Brelum
