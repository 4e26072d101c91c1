// Components: the behaviour and data that cells (nodes) carry.
//
// A component belongs to exactly one node for its whole life. The engine
// calls the lifecycle operations below; every one is optional. See
// platform/engine.hpp for when each runs within a frame.
//
// The rule the engine keeps, whatever the callbacks do to the scene: Awake
// at most once, when the node is first active; OnEnable and OnDisable in
// strict alternation, starting with OnEnable; Start, Update and LateUpdate
// only between an OnEnable and its OnDisable; OnDestroy exactly once, after
// the last OnDisable, for a component that woke (none for one that never did).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/object.hpp"
#include "platform/task.hpp"

namespace engine {

class Node;
class Transform;
class Value;

class Component : public Object {
public:
    Component();
    ~Component() override;

    Node* node() const { return node_; }
    Transform* transform() const;
    const std::string& name() const override;  // the node's name
    void setName(std::string n) override;
    const std::string& tag() const;

    // Enabled flag. Kinds without one (the transform) always read true.
    virtual bool hasEnabledFlag() const { return true; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, alive, and its node active in the hierarchy (kept as one flag).
    bool isActiveAndEnabled() const { return live_; }

    // ---- Lifecycle, called by the engine ----
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update();       // a component that does not override it leaves the per-frame list
    virtual void LateUpdate();   // likewise
    virtual void OnDisable() {}
    virtual void OnDestroy() {}  // the node is still whole here
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
    virtual void OnWillRenderObject() {}
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
    virtual void OnApplicationFocus(bool /*focus*/) {}
    virtual void OnApplicationQuit() {}
    virtual void OnLowMemory() {}
    // The authoring editor's steps, offered as plain entry points.
    // (The editor's reset step is OnEditorReset: blocks define Reset() operations of their own.)
    virtual void OnValidate() {}
    virtual void OnEditorReset() {}

    // ---- Tasks ----
    // Starts a task owned by this component; it runs synchronously to its first wait.
    // A component whose node is inactive cannot start tasks (an error is logged).
    TaskHandle StartTask(Task t, std::string name = {});
    // Starts the registered task-returning method `method` of this component's type.
    TaskHandle StartTask(const std::string& method);
    // The same for a task method of one parameter, given `argument` (of the parameter's type).
    TaskHandle StartTask(const std::string& method, const Value& argument);
    void StopAllTasks();
    void StopTask(const std::string& name);
    int runningTaskCount() const;

    // ---- Lookups on the node ----
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;

    bool started() const { return started_; }

    // Bits that a library sets in its constructors to tell its own classes
    // apart without a cast (lookups on hot paths); 0 for the platform's.
    std::uint32_t familyBits() const { return familyBits_; }

    // Called on the components of a node whose transform has watchers
    // (Transform::addWatcher) when its world pose changes. Platform use.
    virtual void onTransformChanged() {}

protected:
    void onDestroyObject() override;

private:
    friend class Node;
    friend class Engine;
    // The lifecycle flags share the two bytes after the object header's
    // flags; the header of every component (object and component fields)
    // ends 32 bytes in.
    bool enabled_ : 1 = true;
    bool awoken_ : 1 = false;
    bool started_ : 1 = false;
    bool startQueued_ : 1 = false;
    bool enabledCalled_ : 1 = false;  // OnEnable ran and OnDisable has not
    bool live_ : 1 = false;  // alive, enabled and on an active node: the frame loop's one test
    bool noUpdate_ : 1 = false;
    bool noLateUpdate_ : 1 = false;
    bool hasTasks_ : 1 = false;  // the component has a task list (see tasks())

protected:
    // One byte a derived class may use for state its hot path reads and writes
    // (it takes the room before the kind bits, so the header keeps its size).
    std::uint8_t classByte_ = 0;
    std::uint32_t familyBits_ = 0;

private:
    Node* node_ = nullptr;
    // The component's tasks. Most components never start one, so the lists
    // live out of line, in a table keyed by component, made on first use
    // (`hasTasks_`): the header holds only what the frame reads.
    using TaskList = std::vector<std::shared_ptr<TaskState>>;
    TaskList* tasks() const;         // null without a list
    TaskList& tasksForWriting();
    void pruneTasks();
    void keepTask(std::shared_ptr<TaskState> s);
    // Brings OnEnable/OnDisable (and a first Awake) in line with what the
    // component's flags and its node ask for at this moment. Every lifecycle
    // walk calls it on each component of its snapshot, so a callback that
    // changed the scene earlier in the walk is taken into account.
    void reconcile();
    // Between OnEnable and OnDisable, enabled, on an active node. Every walk
    // reconciles what it changes before it returns, so between walks (where
    // the frame's per-frame steps run) this equals live_ alone.
    bool runnable() const { return live_ && enabledCalled_; }
};

namespace detail {

// Whether a component's class is a T, answered once per class: a table per T,
// keyed by the class's type_info, keeps where the T sits inside an object of
// that class (or that it is none). A look-up on a hot path then costs a probe
// of that table instead of a dynamic_cast.
struct CastTable {
    static constexpr std::size_t kSize = 256;  // a power of two; a full table falls back to the cast
    static constexpr int kProbes = 8;
    static constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    struct Entry {
        std::atomic<const std::type_info*> type{nullptr};
        std::ptrdiff_t offset = kNone;
    };
    Entry entries[kSize];
    static std::size_t home(const std::type_info* t) {
        return (reinterpret_cast<std::uintptr_t>(t) >> 4) & (kSize - 1);
    }
};
// Casts with `cast`, records the answer for the class, and returns it.
void* CastAndRecord(CastTable& table, const std::type_info* cls, Component* c, void* (*cast)(Component*));

template <class T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        static CastTable table;
        const std::type_info* cls = &typeid(*c);
        const std::size_t h = CastTable::home(cls);
        for (int i = 0; i < CastTable::kProbes; ++i) {
            const CastTable::Entry& e = table.entries[(h + static_cast<std::size_t>(i)) & (CastTable::kSize - 1)];
            const std::type_info* t = e.type.load(std::memory_order_acquire);
            if (t == cls) {
                if (e.offset == CastTable::kNone) return nullptr;
                return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + e.offset);
            }
            if (!t) break;
        }
        return static_cast<T*>(
            CastAndRecord(table, cls, c, [](Component* x) -> void* { return dynamic_cast<T*>(x); }));
    }
}

}  // namespace detail

}  // namespace engine
