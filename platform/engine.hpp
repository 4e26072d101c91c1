// The engine: loaded scenes, the clock, the services, and the frame loop.
//
// One Engine is current at a time (tests make one per test; the player one
// per run). Engine::Step() runs one frame in this order:
//
//   1. Input sample          services hooked on Phase::Input
//   2. Start                 Start() of components enabled since the last
//                            frame, in the order they were enabled
//   3. Update                Update() of every enabled component on an active
//                            node, in scene order (roots in scene order, each
//                            node's components in order, then its children)
//   4. Tasks                 tasks waiting for the next frame or for seconds
//   5. LateUpdate            LateUpdate(), in scene order
//   6. Frame hooks           the runtime's per-frame hooks (Phase::FrameHooks),
//                            e.g. the transform-change pass
//   7. Render                Phase::Render hooks (visibility, before and after
//                            rendering)
//   8. End of frame          tasks waiting for the end of the frame
//   9. Clear                 Phase::Clear hooks (per-frame flags), then objects
//                            destroyed during the frame are released
//  10. Advance               clock and frame counter
//
// The lifecycle rule, kept whatever callbacks do to the scene meanwhile:
// every component gets Awake at most once, OnEnable and OnDisable in strict
// alternation, Start, Update and LateUpdate only between an OnEnable and its
// OnDisable, and OnDestroy exactly once, after its last OnDisable (a
// component that never woke gets none).
//
// Rules while a phase walks the scene:
//  - Every walk (activation, deactivation, destruction, the per-frame lists,
//    application notifications) works from a snapshot of what it walks, taken
//    as handles, and re-checks each component's state just before calling it:
//    a component that a callback destroyed, disabled, deactivated or
//    re-activated earlier in the walk gets what its state asks for now.
//  - OnEnable runs at once when a component becomes enabled on an active
//    node; its Start runs in phase 2 of the next frame, so a component added
//    during any phase first gets Update in the next frame.
//  - A destroyed or disabled component gets no further callback, even when
//    it is still in a list being walked; its memory is kept until phase 9.
//  - Re-parenting and sibling changes take effect at once; the walk of phase
//    3 and 5 uses the scene order fixed at the start of the phase.
//  - A subtree being destroyed keeps its shape until it is gone: moving a
//    node out of it or into it is refused with an error, and what is made
//    inside it meanwhile goes with it without waking.
//  - An exception escaping a callback or a task step is logged as an error
//    and ends that call only; the frame goes on.
//  - A destroyed node's subtree gets OnDisable, then OnDestroy while it is
//    still whole: its nodes and components read as alive and keep their
//    active-and-enabled flag until every OnDestroy has run, so a destroy
//    callback may read its cell and run its cell's trigger. A destruction
//    started inside one of these callbacks runs at once; components that
//    already had their OnDestroy do not get it again.
//
// Engines may be made and destroyed in any order: the current one is always
// the newest still alive (none once all are gone).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/clock.hpp"
#include "platform/node.hpp"

namespace engine {

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    const std::vector<Node*>& roots() const { return rootView_; }
    int rootCount() const { return static_cast<int>(roots_.size()); }
    std::string path;  // the file it was loaded from, if any

private:
    friend class Engine;
    friend class Node;
    friend class SceneFile;     // names the scene after the first file loaded into it
    friend class SceneManager;  // a scene being loaded is not loaded until it is activated
    std::string name_;
    bool loaded_ = true;
    std::vector<std::unique_ptr<Node>> roots_;
    std::vector<Node*> rootView_;
    void rebuildView();
};

enum class Phase { Input, FrameHooks, Render, Clear };

// A service the engine owns (input, physics, rendering, storage ...).
class Service {
public:
    virtual ~Service() = default;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The current engine; null when none exists.
    static Engine* current() { return current_; }
    static Engine& get();

    Clock clock;

    // ---- Scenes ----
    Scene* activeScene() const { return active_; }
    Scene* CreateScene(const std::string& name);
    void SetActiveScene(Scene* s);
    const std::vector<Scene*>& scenes() const { return sceneView_; }
    Scene* GetScene(const std::string& name) const;
    // Moves every root of `src` into `dst` and unloads `src`.
    void MergeScenes(Scene* src, Scene* dst);
    // Destroys every node of the scene and removes it.
    void UnloadScene(Scene* s);
    bool isPlaying = true;

    // ---- Frame ----
    void Step();
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) Step();
    }
    bool quitRequested = false;
    void Quit() { quitRequested = true; }
    // Application-wide notifications.
    void SendApplicationFocus(bool focus);
    void SendApplicationQuit();
    void SendLowMemory();

    // Hooks run in the given phase, in the order added. Returns an id for RemoveHook.
    int AddHook(Phase p, std::function<void()> f);
    void RemoveHook(int id);

    // ---- Services (created on first use, destroyed with the engine) ----
    // Each service class keeps a pointer to its instance with the serial of the
    // engine that owns it, so a service used every evaluation costs no search.
    template <class T>
    T& service() {
        static Kept<T> kept;
        if (kept.engine == serial_) return *kept.service;
        T* found = nullptr;
        auto it = services_.find(std::type_index(typeid(T)));
        if (it != services_.end()) {
            found = static_cast<T*>(it->second.get());
        } else {
            auto p = std::make_unique<T>();
            found = p.get();
            services_.emplace(std::type_index(typeid(T)), std::move(p));
            serviceOrder_.push_back(std::type_index(typeid(T)));
        }
        // A service made while another was being made may have moved nothing: the map owns each one.
        kept.engine = serial_;
        kept.service = found;
        return *found;
    }

    // ---- Tasks ----
    TaskHandle StartTask(Task t, std::string name = {});  // owner-less
    int runningTaskCount() const;

    // Number of objects waiting to be released at the end of the frame.
    size_t pendingReleaseCount() const { return graveyard_.size(); }
    // Scene order changed (structure or enabled set): rebuild the per-frame lists.
    void markOrderDirty() {
        orderDirty_ = true;
        ++detail::g_structureVersion;
    }
    // Changes whenever the scene's structure changes: nodes created, destroyed or
    // re-parented, components added, destroyed, enabled or disabled (every call of
    // markOrderDirty). Callers may keep the result of a lookup while it is unchanged.
    static std::uint64_t structureVersion() { return detail::g_structureVersion; }

    // ---- internals used by the platform's own classes ----
    void queueStart(Component* c);
    void release(std::unique_ptr<Object> o) { graveyard_.push_back(std::move(o)); }
    void queueDestroy(Object* o) { destroyQueue_.push_back(Ref<Object>(o)); }
    TaskHandle startTask(Task t, Component* owner, std::string name);
    void parkFrame(TaskState* s);
    void parkSeconds(TaskState* s, float seconds);
    void parkEndOfFrame(TaskState* s);
    void stopTask(const std::shared_ptr<TaskState>& s);
    void stepTask(const std::shared_ptr<TaskState>& s);
    std::shared_ptr<TaskState> findTask(TaskState* raw) const;
    // Calls f and logs an exception escaping it, naming `what`.
    static void Guard(const char* what, const Object* o, const std::function<void()>& f);
    Node* adoptRoot(std::unique_ptr<Node> n, Scene* s);
    std::unique_ptr<Node> takeRoot(Node* n);
    int phaseIndex() const { return phase_; }

private:
    template <class T>
    struct Kept {
        std::uint64_t engine = 0;  // serial of the engine that owns `service`; 0: none
        T* service = nullptr;
    };
    static inline std::uint64_t nextSerial_ = 0;
    std::uint64_t serial_ = ++nextSerial_;  // never 0, never reused; renewed when services go
    static Engine* current_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::vector<Scene*> sceneView_;
    Scene* active_ = nullptr;

    std::map<std::type_index, std::unique_ptr<Service>> services_;
    std::vector<std::type_index> serviceOrder_;

    struct Hook {
        int id;
        Phase phase;
        std::function<void()> f;
    };
    std::vector<Hook> hooks_;
    int nextHookId_ = 1;

    std::vector<Ref<Component>> startQueue_;
    std::vector<Component*> updateList_, lateList_;
    bool orderDirty_ = true;
    int phase_ = 0;

    std::vector<std::unique_ptr<Object>> graveyard_;
    std::vector<Ref<Object>> destroyQueue_;

    // Tasks: all live ones, and the parking lists.
    std::vector<std::shared_ptr<TaskState>> tasks_;
    std::vector<std::shared_ptr<TaskState>> frameWait_, frameWaitNext_, secondsWait_, endWait_;

    void runHooks(Phase p);
    void broadcast(const char* what, const std::function<void(Component*)>& call);
    void rebuildOrder();
    void runStarts();
    void resumeFrameTasks();
    void resumeEndOfFrameTasks();
    void releaseDestroyed();
    void finishTask(const std::shared_ptr<TaskState>& s);
};

}  // namespace engine
