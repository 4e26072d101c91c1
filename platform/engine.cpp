#include "platform/engine.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/application.hpp"
#include "platform/log.hpp"

namespace engine {

Engine* Engine::current_ = nullptr;

namespace {
// Every engine alive, oldest first; the newest is the current one. An engine
// leaves the list when it is destroyed, in whatever order that happens.
std::vector<Engine*>& liveEngines() {
    static std::vector<Engine*>* v = new std::vector<Engine*>();  // never destroyed: engines may outlive statics
    return *v;
}

std::string describe(const Object* o) {
    if (!o) return "";
    const std::string& n = o->name();
    return n.empty() ? std::string() : " on '" + n + "'";
}
}  // namespace

void Scene::rebuildView() {
    rootView_.clear();
    for (auto& r : roots_) rootView_.push_back(r.get());
}

Engine::Engine() {
    ++detail::g_structureVersion;
    liveEngines().push_back(this);
    current_ = this;
    active_ = CreateScene("Main");
}

Engine::~Engine() {
    // While it goes away this engine is the current one, so that what its
    // objects and services undo on the way out (hooks, lists) reaches it and
    // not another engine that happens to be current.
    Engine* const wasCurrent = current_;
    current_ = this;
    // Stop every task first: their frames may hold references into the scene.
    // Waiter lists are emptied too, so that tasks waiting on each other do not
    // keep one another alive once the engine lets go of them.
    std::vector<std::shared_ptr<TaskState>> tasks;
    tasks.swap(tasks_);
    for (auto& s : tasks) {
        s->status = TaskStatus::Stopped;
        if (s->handle) {
            s->handle.destroy();
            s->handle = {};
        }
    }
    for (auto& s : tasks) s->waiters.clear();
    tasks.clear();
    frameWait_.clear();
    frameWaitNext_.clear();
    secondsWait_.clear();
    endWait_.clear();
    // Release the scenes silently: no callbacks run while the engine goes away.
    ++detail::g_structureVersion;
    scenes_.clear();
    graveyard_.clear();
    // Services last, newest first; no kept pointer answers for this engine from here on.
    serial_ = ++nextSerial_;
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) services_.erase(*it);
    auto& live = liveEngines();
    std::erase(live, this);
    current_ = wasCurrent != this ? wasCurrent : live.empty() ? nullptr : live.back();
}

Engine& Engine::get() {
    if (!current_) {
        Log::Error("No engine is running");
        std::abort();
    }
    return *current_;
}

void Engine::Guard(const char* what, const Object* o, const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& ex) {
        Log::Error(std::string("Exception in ") + what + describe(o) + ": " + ex.what());
    } catch (...) {
        Log::Error(std::string("Exception in ") + what + describe(o));
    }
}

// ---------------- scenes ----------------

Scene* Engine::CreateScene(const std::string& name) {
    scenes_.push_back(std::make_unique<Scene>(name));
    sceneView_.push_back(scenes_.back().get());
    markOrderDirty();
    return scenes_.back().get();
}

void Engine::SetActiveScene(Scene* s) {
    if (s && std::find(sceneView_.begin(), sceneView_.end(), s) != sceneView_.end()) active_ = s;
}

Scene* Engine::GetScene(const std::string& name) const {
    for (Scene* s : sceneView_)
        if (s->name() == name) return s;
    return nullptr;
}

Node* Engine::adoptRoot(std::unique_ptr<Node> n, Scene* s) {
    if (!s) s = active_;
    Node* raw = n.get();
    raw->scene_ = s;
    raw->parent_ = nullptr;
    s->roots_.push_back(std::move(n));
    s->rootView_.push_back(raw);
    markOrderDirty();
    return raw;
}

// Linear, like Node::detachFromParent (see there): the roots keep their
// order, so the erase shifts the later ones anyway.
std::unique_ptr<Node> Engine::takeRoot(Node* n) {
    Scene* s = n->scene_;
    if (!s) return nullptr;
    auto it = std::find_if(s->roots_.begin(), s->roots_.end(), [n](const auto& p) { return p.get() == n; });
    if (it == s->roots_.end()) return nullptr;
    std::unique_ptr<Node> out = std::move(*it);
    s->rootView_.erase(s->rootView_.begin() + (it - s->roots_.begin()));
    s->roots_.erase(it);
    n->scene_ = nullptr;
    markOrderDirty();
    return out;
}

void Engine::MergeScenes(Scene* src, Scene* dst) {
    if (!src || !dst || src == dst) return;
    std::vector<std::unique_ptr<Node>> moved;
    moved.swap(src->roots_);
    src->rootView_.clear();
    for (auto& n : moved) adoptRoot(std::move(n), dst);
    UnloadScene(src);
}

void Engine::UnloadScene(Scene* s) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [s](const auto& p) { return p.get() == s; });
    if (it == scenes_.end()) return;
    std::vector<Node*> roots = s->rootView_;
    for (Node* r : roots) Object::DestroyImmediate(r);
    s->loaded_ = false;
    std::unique_ptr<Scene> owned = std::move(*it);
    scenes_.erase(it);
    sceneView_.erase(std::find(sceneView_.begin(), sceneView_.end(), s));
    if (active_ == s) active_ = sceneView_.empty() ? CreateScene("Main") : sceneView_.front();
    markOrderDirty();
    // The scene object itself holds no nodes any more; keep it until the frame's end like other objects.
    struct SceneHolder : Object {
        std::unique_ptr<Scene> s;
    };
    auto holder = std::make_unique<SceneHolder>();
    holder->s = std::move(owned);
    graveyard_.push_back(std::move(holder));
}

// ---------------- hooks ----------------

int Engine::AddHook(Phase p, std::function<void()> f) {
    int id = nextHookId_++;
    hooks_.push_back({id, p, std::move(f)});
    return id;
}

void Engine::RemoveHook(int id) {
    for (auto& h : hooks_)
        if (h.id == id) h.f = nullptr;
}

void Engine::runHooks(Phase p) {
    // Index walk: a hook may add hooks (they run from the next frame on).
    size_t n = hooks_.size();
    for (size_t i = 0; i < n; ++i) {
        if (hooks_[i].phase != p || !hooks_[i].f) continue;
        auto f = hooks_[i].f;
        Guard("frame hook", nullptr, f);
    }
    std::erase_if(hooks_, [](const Hook& h) { return !h.f; });
}

// ---------------- frame ----------------

void Engine::queueStart(Component* c) {
    if (c->startQueued_ || c->started_) return;
    c->startQueued_ = true;
    startQueue_.push_back(Ref<Component>(c));
}

void Engine::runStarts() {
    std::vector<Ref<Component>> q;
    q.swap(startQueue_);
    for (auto& r : q) {
        Component* c = r.get();
        if (!c) continue;
        c->startQueued_ = false;
        if (c->started_) continue;
        if (!c->runnable()) continue;  // queued again when enabled
        c->started_ = true;
        Guard("Start", c, [c] { c->Start(); });
    }
    if (!q.empty()) markOrderDirty();
}

void Engine::rebuildOrder() {
    updateList_.clear();
    lateList_.clear();
    for (Scene* s : sceneView_)
        for (Node* r : s->rootView_)
            r->ForEachInSubtree(
                [this](Node* n) {
                    for (Component* c : n->components_) {
                        if (!IsAlive(c) || !c->started_ || !c->enabled_) continue;
                        if (!c->noUpdate_) updateList_.push_back(c);
                        if (!c->noLateUpdate_) lateList_.push_back(c);
                    }
                },
                false);
    orderDirty_ = false;
}

namespace {
constexpr size_t kUpdateLookahead = 8;
}

void Engine::Step() {
    phase_ = 1;
    runHooks(Phase::Input);

    phase_ = 2;
    runStarts();

    phase_ = 3;
    if (orderDirty_) rebuildOrder();
    for (size_t i = 0, n = updateList_.size(); i < n; ++i) {
        // Ask for a component a few steps ahead: over a large scene each one is
        // a miss the list order can hide, since the list itself is read in order.
        if (i + kUpdateLookahead < n) __builtin_prefetch(updateList_[i + kUpdateLookahead]);
        Component* c = updateList_[i];
        // One flag: outside a lifecycle walk, live_ holds exactly between OnEnable and OnDisable.
        if (!c->live_ || c->noUpdate_) continue;
        try {
            c->Update();
        } catch (const std::exception& ex) {
            Log::Error(std::string("Exception in Update") + describe(c) + ": " + ex.what());
        } catch (...) {
            Log::Error("Exception in Update" + describe(c));
        }
    }

    phase_ = 4;
    resumeFrameTasks();

    phase_ = 5;
    if (orderDirty_) rebuildOrder();
    for (size_t i = 0, n = lateList_.size(); i < n; ++i) {
        Component* c = lateList_[i];
        if (!c->live_ || c->noLateUpdate_) continue;
        try {
            c->LateUpdate();
        } catch (const std::exception& ex) {
            Log::Error(std::string("Exception in LateUpdate") + describe(c) + ": " + ex.what());
        } catch (...) {
            Log::Error("Exception in LateUpdate" + describe(c));
        }
    }

    phase_ = 6;
    runHooks(Phase::FrameHooks);
    phase_ = 7;
    runHooks(Phase::Render);
    phase_ = 8;
    resumeEndOfFrameTasks();

    phase_ = 9;
    runHooks(Phase::Clear);
    releaseDestroyed();

    phase_ = 10;
    clock.advance();
    phase_ = 0;
}

void Engine::releaseDestroyed() {
    // Objects destroyed with Destroy() go now, then memory of everything destroyed is released.
    while (!destroyQueue_.empty()) {
        std::vector<Ref<Object>> q;
        q.swap(destroyQueue_);
        for (auto& r : q)
            if (Object* o = r.get()) o->destroyNow();
    }
    if (!graveyard_.empty()) {
        // The per-frame lists may point into released memory: rebuild them.
        updateList_.clear();
        lateList_.clear();
        markOrderDirty();
        std::vector<std::unique_ptr<Object>> g;
        g.swap(graveyard_);
        g.clear();
    }
    std::erase_if(tasks_, [](const std::shared_ptr<TaskState>& s) { return s->status != TaskStatus::Running; });
}

// The application-wide notifications reach every component that is enabled
// on an active node when its turn comes, over a snapshot taken first: one that
// a callback destroyed, disabled or deactivated is skipped, one it added waits
// for the next notification.
void Engine::broadcast(const char* what, const std::function<void(Component*)>& call) {
    std::vector<Ref<Component>> snapshot;
    for (Scene* s : sceneView_)
        for (Node* r : s->rootView_)
            r->ForEachInSubtree([&snapshot](Node* n) {
                for (Component* c : n->components_)
                    if (c->runnable()) snapshot.emplace_back(c);
            }, false);
    for (const Ref<Component>& ref : snapshot)
        if (Component* c = ref.get(); c && c->runnable()) Guard(what, c, [&call, c] { call(c); });
}

void Engine::SendApplicationFocus(bool focus) {
    broadcast("OnApplicationFocus", [focus](Component* c) { c->OnApplicationFocus(focus); });
}

void Engine::SendApplicationQuit() {
    broadcast("OnApplicationQuit", [](Component* c) { c->OnApplicationQuit(); });
    service<Application>().RaiseQuitting();
}

void Engine::SendLowMemory() {
    broadcast("OnLowMemory", [](Component* c) { c->OnLowMemory(); });
    service<Application>().RaiseLowMemory();
}

// ---------------- tasks ----------------

void Task::promise_type::unhandled_exception() noexcept {
    std::string where = state && !state->name.empty() ? " '" + state->name + "'" : "";
    std::string owner = state && state->owner ? describe(state->owner.get()) : "";
    if (state) state->failed = true;
    try {
        throw;
    } catch (const std::exception& ex) {
        Log::Error("Exception in task" + where + owner + ": " + ex.what());
    } catch (...) {
        Log::Error("Exception in task" + where + owner);
    }
}

TaskHandle Engine::StartTask(Task t, std::string name) { return startTask(std::move(t), nullptr, std::move(name)); }

TaskHandle Engine::startTask(Task t, Component* owner, std::string name) {
    if (!t.valid()) return {};
    if (owner && (owner->destroyed() || !owner->node_ || !owner->node_->activeInHierarchy_)) {
        Log::Error("Cannot start task" + (name.empty() ? std::string() : " '" + name + "'") +
                   describe(owner) + ": the node is inactive");
        return {};
    }
    if (owner && (owner->destroying_ || owner->node_->dying_)) {
        Log::Error("Cannot start task" + (name.empty() ? std::string() : " '" + name + "'") +
                   describe(owner) + ": it is being destroyed");
        return {};
    }
    auto s = std::make_shared<TaskState>();
    s->handle = t.release();
    s->handle.promise().state = s.get();
    s->owner = Ref<Component>(owner);
    s->hasOwner = owner != nullptr;
    s->name = std::move(name);
    tasks_.push_back(s);
    if (owner) owner->keepTask(s);
    stepTask(s);
    return TaskHandle(s);
}

int Engine::runningTaskCount() const {
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(),
                                          [](const auto& s) { return s->status == TaskStatus::Running; }));
}

std::shared_ptr<TaskState> Engine::findTask(TaskState* raw) const {
    if (!raw) return nullptr;
    try {
        return raw->shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        return nullptr;
    }
}

void Engine::stepTask(const std::shared_ptr<TaskState>& s) {
    if (s->status != TaskStatus::Running || !s->handle || s->executing) return;
    if (s->hasOwner && !s->owner) {  // owner went away without stopping us
        stopTask(s);
        return;
    }
    s->executing = true;
    s->wait = TaskState::Wait::None;
    s->handle.resume();
    s->executing = false;
    if (s->status == TaskStatus::Stopped) {
        if (s->handle) {
            s->handle.destroy();
            s->handle = {};
        }
        return;
    }
    if (s->handle.done()) finishTask(s);
}

void Engine::finishTask(const std::shared_ptr<TaskState>& s) {
    s->status = TaskStatus::Finished;
    if (s->handle) {
        s->handle.destroy();
        s->handle = {};
    }
    auto waiters = std::move(s->waiters);
    s->waiters.clear();
    for (auto& w : waiters) stepTask(w);
}

void Engine::stopTask(const std::shared_ptr<TaskState>& s) {
    if (!s || s->status != TaskStatus::Running) return;
    s->status = TaskStatus::Stopped;
    if (!s->executing && s->handle) {
        s->handle.destroy();
        s->handle = {};
    }
    auto waiters = std::move(s->waiters);
    s->waiters.clear();
    for (auto& w : waiters) stopTask(w);
}

// Between frames (phase 0) the next frame is the one about to run; inside a
// frame it is the one after.
static int nextFrameNumber(const Engine& e) {
    return e.phaseIndex() == 0 ? e.clock.frameCount() : e.clock.frameCount() + 1;
}

void Engine::parkFrame(TaskState* s) {
    s->wait = TaskState::Wait::Frame;
    s->wakeFrame = nextFrameNumber(*this);
    if (auto sp = findTask(s)) frameWait_.push_back(std::move(sp));
}

void Engine::parkSeconds(TaskState* s, float seconds) {
    s->wait = TaskState::Wait::Seconds;
    s->wakeTime = clock.time() + seconds;
    s->wakeFrame = nextFrameNumber(*this);
    if (auto sp = findTask(s)) secondsWait_.push_back(std::move(sp));
}

void Engine::parkEndOfFrame(TaskState* s) {
    s->wait = TaskState::Wait::EndOfFrame;
    if (auto sp = findTask(s)) endWait_.push_back(std::move(sp));
}

void Engine::resumeFrameTasks() {
    std::vector<std::shared_ptr<TaskState>> frame;
    frame.swap(frameWait_);
    const int now = clock.frameCount();
    for (auto& s : frame) {
        if (s->status != TaskStatus::Running || s->wait != TaskState::Wait::Frame) continue;
        if (s->wakeFrame <= now)
            stepTask(s);
        else
            frameWait_.push_back(s);  // parked earlier in this very frame
    }

    std::vector<std::shared_ptr<TaskState>> secs;
    secs.swap(secondsWait_);
    const double t = clock.time() + 1e-6;  // float steps add up to a hair under exact sums
    for (auto& s : secs) {
        if (s->status != TaskStatus::Running || s->wait != TaskState::Wait::Seconds) continue;
        if (s->wakeTime <= t && s->wakeFrame <= now)
            stepTask(s);
        else
            secondsWait_.push_back(s);
    }
}

void Engine::resumeEndOfFrameTasks() {
    std::vector<std::shared_ptr<TaskState>> q;
    q.swap(endWait_);
    for (auto& s : q)
        if (s->status == TaskStatus::Running && s->wait == TaskState::Wait::EndOfFrame) stepTask(s);
}

// ---------------- awaiters ----------------

void NextFrame::await_suspend(Task::Handle h) { Engine::get().parkFrame(h.promise().state); }
void WaitForSeconds::await_suspend(Task::Handle h) { Engine::get().parkSeconds(h.promise().state, seconds); }
void EndOfFrame::await_suspend(Task::Handle h) { Engine::get().parkEndOfFrame(h.promise().state); }

bool TaskHandle::Awaiter::await_suspend(Task::Handle h) {
    Engine& e = Engine::get();
    auto self = e.findTask(h.promise().state);
    if (!self) return false;
    if (target->status == TaskStatus::Stopped) {
        // Waiting on a stopped task: this task stops too and never resumes.
        e.stopTask(self);
        return true;
    }
    self->wait = TaskState::Wait::Task;
    target->waiters.push_back(self);
    return true;
}

bool Task::Awaiter::await_suspend(Task::Handle h) {
    Engine& e = Engine::get();
    TaskState* parent = h.promise().state;
    Component* owner = parent->hasOwner ? parent->owner.get() : nullptr;
    if (parent->hasOwner && !owner) return false;
    TaskHandle c = e.startTask(std::move(task), owner, parent->name);
    child = c.state();
    if (!child || child->status == TaskStatus::Finished) return false;
    auto self = e.findTask(parent);
    if (!self) return false;
    if (child->status == TaskStatus::Stopped) {
        e.stopTask(self);
        return true;
    }
    self->wait = TaskState::Wait::Task;
    child->waiters.push_back(self);
    return true;
}

Task::Awaiter::~Awaiter() {
    if (child && child->status == TaskStatus::Running)
        if (Engine* e = Engine::current()) e->stopTask(child);
}

void TaskHandle::stop() {
    if (Engine* e = Engine::current()) e->stopTask(s_);
}

}  // namespace engine
