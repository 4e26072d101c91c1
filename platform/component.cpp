#include "platform/component.hpp"

#include <mutex>

#include <algorithm>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"

namespace engine {

namespace {
const std::string kNoTag;
}

Component::Component() = default;
Component::~Component() = default;

Transform* Component::transform() const { return node_ ? node_->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string empty;
    return (!destroyed() && node_) ? node_->name() : empty;
}

void Component::setName(std::string n) {
    if (node_) node_->setName(std::move(n));
}

const std::string& Component::tag() const { return node_ ? node_->tag() : kNoTag; }


void Component::Update() {
    // Not overridden: leave the per-frame list at its next rebuild.
    noUpdate_ = true;
    if (auto* e = Engine::current()) e->markOrderDirty();
}

void Component::LateUpdate() {
    noLateUpdate_ = true;
    if (auto* e = Engine::current()) e->markOrderDirty();
}

void Component::setEnabled(bool on) {
    if (!hasEnabledFlag() || destroyed() || enabled_ == on) return;
    enabled_ = on;
    live_ = on && node_ && node_->activeInHierarchy() && !node_->dying_;
    if (!node_ || !node_->activeInHierarchy()) return;
    if (Engine* e = Engine::current()) e->markOrderDirty();
    reconcile();
}

void Component::reconcile() {
    // A component under destruction runs its own disable and destroy steps.
    if (!node_ || !alive_ || destroying_) return;
    Node* n = node_;
    auto awake = [this, n] { return alive_ && !destroying_ && n->activeInHierarchy_ && !n->dying_; };
    if (awake() && !awoken_) {
        awoken_ = true;
        Engine::Guard("Awake", this, [this] { Awake(); });
        if (!alive_ || destroying_) return;  // Awake destroyed it: its destroy step ran
    }
    // What Awake (or anything before) changed is read afresh here.
    const bool want = awake() && enabled_ && awoken_;
    if (want && !enabledCalled_) {
        enabledCalled_ = true;
        Engine::Guard("OnEnable", this, [this] { OnEnable(); });
        if (alive_ && enabledCalled_ && !started_)
            if (Engine* e = Engine::current()) e->queueStart(this);
    } else if (!want && enabledCalled_) {
        enabledCalled_ = false;
        Engine::Guard("OnDisable", this, [this] { OnDisable(); });
    }
}

TaskHandle Component::StartTask(Task t, std::string name) {
    Engine* e = Engine::current();
    if (!e) return {};
    return e->startTask(std::move(t), this, std::move(name));
}

void Component::pruneTasks() {
    std::erase_if(tasks_, [](const std::shared_ptr<TaskState>& s) { return s->status != TaskStatus::Running; });
}

void Component::StopAllTasks() {
    Engine* e = Engine::current();
    auto tasks = tasks_;
    tasks_.clear();
    if (!e) return;
    for (auto& s : tasks) e->stopTask(s);
}

void Component::StopTask(const std::string& name) {
    Engine* e = Engine::current();
    if (!e) return;
    auto tasks = tasks_;
    for (auto& s : tasks)
        if (s->name == name) e->stopTask(s);
    pruneTasks();
}

int Component::runningTaskCount() const {
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(),
                                          [](const auto& s) { return s->status == TaskStatus::Running; }));
}

void Component::onDestroyObject() {
    live_ = false;
    // A component destroyed on its own (not with its node): disable, then destroy.
    // `destroying_` is already set, so nothing the callbacks do enables it again.
    if (enabledCalled_) {
        enabledCalled_ = false;
        Engine::Guard("OnDisable", this, [this] { OnDisable(); });
    }
    StopAllTasks();
    if (awoken_) Engine::Guard("OnDestroy", this, [this] { OnDestroy(); });
    if (node_) node_->destroyComponent(this);
}

namespace detail {

void* CastAndRecord(CastTable& table, const std::type_info* cls, Component* c, void* (*cast)(Component*)) {
    void* out = cast(c);
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    const std::size_t h = CastTable::home(cls);
    for (int i = 0; i < CastTable::kProbes; ++i) {
        CastTable::Entry& e = table.entries[(h + static_cast<std::size_t>(i)) & (CastTable::kSize - 1)];
        const std::type_info* t = e.type.load(std::memory_order_relaxed);
        if (t == cls) break;  // recorded meanwhile
        if (t) continue;
        // The offset is written before the key is published: a reader that sees the key sees the offset.
        e.offset = out ? reinterpret_cast<char*>(out) - reinterpret_cast<char*>(c) : CastTable::kNone;
        e.type.store(cls, std::memory_order_release);
        break;
    }
    return out;
}

}  // namespace detail

}  // namespace engine
