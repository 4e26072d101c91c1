#include "platform/component.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"

namespace engine {

namespace {
const std::string kNoTag;

// The task lists of the components that have one. A list's address stays put
// until its component goes (the map's nodes do not move).
struct TaskTable {
    std::mutex lock;
    std::unordered_map<const Component*, std::vector<std::shared_ptr<TaskState>>> lists;
};
TaskTable& taskTable() {
    static TaskTable* t = new TaskTable();  // never destroyed: components may outlive static destruction
    return *t;
}
}  // namespace

Component::Component() = default;

Component::~Component() {
    if (!hasTasks_) return;
    TaskTable& t = taskTable();
    TaskList gone;  // the states are released outside the lock
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.lists.find(this);
        if (it == t.lists.end()) return;
        gone = std::move(it->second);
        t.lists.erase(it);
    }
}

Component::TaskList* Component::tasks() const {
    if (!hasTasks_) return nullptr;
    TaskTable& t = taskTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.lists.find(this);
    return it == t.lists.end() ? nullptr : &it->second;
}

Component::TaskList& Component::tasksForWriting() {
    if (TaskList* l = tasks()) return *l;
    TaskTable& t = taskTable();
    std::lock_guard<std::mutex> g(t.lock);
    hasTasks_ = true;
    return t.lists[this];
}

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

namespace {
bool finished(const std::shared_ptr<TaskState>& s) { return s->status != TaskStatus::Running; }
}  // namespace

void Component::pruneTasks() {
    if (TaskList* l = tasks()) std::erase_if(*l, finished);
}

void Component::keepTask(std::shared_ptr<TaskState> s) {
    // One look-up in the task table: the list found for writing is pruned in place.
    TaskList& l = tasksForWriting();
    std::erase_if(l, finished);
    l.push_back(std::move(s));
}

void Component::StopAllTasks() {
    TaskList* l = tasks();
    if (!l || l->empty()) return;
    Engine* e = Engine::current();
    auto list = std::move(*l);
    l->clear();
    if (!e) return;
    for (auto& s : list) e->stopTask(s);
}

void Component::StopTask(const std::string& name) {
    Engine* e = Engine::current();
    TaskList* l = tasks();
    if (!e || !l) return;
    auto list = *l;
    for (auto& s : list)
        if (s->name == name) e->stopTask(s);
    pruneTasks();
}

int Component::runningTaskCount() const {
    TaskList* l = tasks();
    if (!l) return 0;
    return static_cast<int>(
        std::count_if(l->begin(), l->end(), [](const auto& s) { return s->status == TaskStatus::Running; }));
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
