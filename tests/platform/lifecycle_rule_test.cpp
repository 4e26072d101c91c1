// The lifecycle rule under callbacks that change the scene while a walk is
// under way: every lifecycle walk (activation, deactivation, destruction now
// and at the end of the frame, disabling and destroying one component, the
// frame's own steps, an application-wide notification) is run with a
// component that destroys, moves, re-activates, disables or adds part of the
// scene from the callback that walk calls. A checker follows every component
// and reports any break of the rule:
//   Awake at most once; OnEnable and OnDisable in strict alternation;
//   Start, Update and LateUpdate only between them; OnDestroy exactly once,
//   after the last OnDisable, for every component that woke; nothing after it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"

using namespace engine;

namespace {

// ---------------- the checker ----------------

struct Life {
    int awake = 0, enables = 0, disables = 0, destroys = 0;
    bool enabled = false;
};

struct Checker {
    std::map<std::string, Life> lives;
    std::vector<std::string> breaks;

    void fail(const std::string& id, const std::string& what) { breaks.push_back(id + ": " + what); }
    void on(const std::string& id, const std::string& event) {
        Life& l = lives[id];
        if (l.destroys > 0) fail(id, event + " after OnDestroy");
        if (event == "Awake") {
            if (++l.awake > 1) fail(id, "Awake twice");
        } else if (event == "OnEnable") {
            if (l.awake == 0) fail(id, "OnEnable before Awake");
            if (l.enabled) fail(id, "OnEnable twice without OnDisable");
            l.enabled = true;
            ++l.enables;
        } else if (event == "OnDisable") {
            if (!l.enabled) fail(id, "OnDisable without OnEnable");
            l.enabled = false;
            ++l.disables;
        } else if (event == "OnDestroy") {
            if (l.enabled) fail(id, "OnDestroy without OnDisable");
            if (l.awake == 0) fail(id, "OnDestroy of a component that never woke");
            ++l.destroys;
        } else if (!l.enabled) {
            fail(id, event + " outside OnEnable..OnDisable");
        }
    }
};

Checker* g_checker = nullptr;

// What the acting component does, from which callback.
enum class Cb { Awake, OnEnable, Start, Update, LateUpdate, OnDisable, OnDestroy, OnApplicationQuit };

const char* CbName(Cb c) {
    switch (c) {
        case Cb::Awake: return "Awake";
        case Cb::OnEnable: return "OnEnable";
        case Cb::Start: return "Start";
        case Cb::Update: return "Update";
        case Cb::LateUpdate: return "LateUpdate";
        case Cb::OnDisable: return "OnDisable";
        case Cb::OnDestroy: return "OnDestroy";
        case Cb::OnApplicationQuit: return "OnApplicationQuit";
    }
    return "?";
}

// The id the next probe takes: it must be known in Awake, which runs inside AddComponent.
std::string g_nextId;

struct Probe : Component {
    std::string id = std::exchange(g_nextId, std::string());
    Cb when = Cb::Update;
    std::function<void()> action;  // runs once, from `when`

    void Awake() override { on(Cb::Awake); }
    void OnEnable() override { on(Cb::OnEnable); }
    void Start() override { on(Cb::Start); }
    void Update() override { on(Cb::Update); }
    void LateUpdate() override { on(Cb::LateUpdate); }
    void OnDisable() override { on(Cb::OnDisable); }
    void OnDestroy() override { on(Cb::OnDestroy); }
    void OnApplicationQuit() override { on(Cb::OnApplicationQuit); }

    void on(Cb c) {
        // A component made by the engine's own copy step has no id: it is not followed.
        if (g_checker && !id.empty()) g_checker->on(id, CbName(c));
        if (c == when && action) {
            auto a = std::move(action);
            action = nullptr;
            a();
        }
    }
};

// ---------------- the scene ----------------
//
//   outside        o
//   root           r0 r1 r2     (r1 acts)
//     child        c0 c1
//       grandchild g0
struct World {
    Ref<Node> outside, root, child, grandchild;
    Ref<Probe> r0, r1, r2, c0;
    std::vector<Ref<Probe>> all;

    Probe* probe(Node* n, const std::string& id) {
        g_nextId = id;
        auto* p = n->AddComponent<Probe>();
        all.emplace_back(p);
        return p;
    }
    void build(bool rootActive) {
        Node* o = Node::Create("outside");
        Node* r = Node::Create("root");
        Node* c = Node::Create("child", r);
        Node* g = Node::Create("grandchild", c);
        if (!rootActive) r->SetActive(false);
        outside = o;
        root = r;
        child = c;
        grandchild = g;
        probe(o, "o");
        r0 = probe(r, "r0");
        r1 = probe(r, "r1");
        r2 = probe(r, "r2");
        c0 = probe(c, "c0");
        probe(c, "c1");
        probe(g, "g0");
    }
};

World* g_world = nullptr;

// ---------------- the actions ----------------

struct Action {
    const char* name;
    std::function<void(World&, Probe* self)> run;
};

const std::vector<Action>& Actions() {
    static const std::vector<Action> actions = {
        {"destroy the earlier sibling", [](World& w, Probe*) { Object::DestroyImmediate(w.r0.get()); }},
        {"destroy the later sibling", [](World& w, Probe*) { Object::DestroyImmediate(w.r2.get()); }},
        {"destroy itself", [](World&, Probe* self) { Object::DestroyImmediate(self); }},
        {"destroy its own node", [](World& w, Probe*) { Object::DestroyImmediate(w.root.get()); }},
        {"destroy its node at the end of the frame", [](World& w, Probe*) { Object::Destroy(w.root.get()); }},
        {"destroy the child", [](World& w, Probe*) { Object::DestroyImmediate(w.child.get()); }},
        {"destroy a component of the child", [](World& w, Probe*) { Object::DestroyImmediate(w.c0.get()); }},
        {"destroy the outside node", [](World& w, Probe*) { Object::DestroyImmediate(w.outside.get()); }},
        {"move the child out", [](World& w, Probe*) {
             if (w.child && w.outside) w.child->SetParent(w.outside.get());
         }},
        {"move the grandchild to the root of the scene", [](World& w, Probe*) {
             if (w.grandchild) w.grandchild->SetParent(nullptr);
         }},
        {"move the outside node in", [](World& w, Probe*) {
             if (w.outside && w.child) w.outside->SetParent(w.child.get());
         }},
        {"re-activate its node", [](World& w, Probe*) {
             if (w.root) w.root->SetActive(true);
         }},
        {"deactivate its node", [](World& w, Probe*) {
             if (w.root) w.root->SetActive(false);
         }},
        {"deactivate the child", [](World& w, Probe*) {
             if (w.child) w.child->SetActive(false);
         }},
        {"toggle its node off and on", [](World& w, Probe*) {
             if (!w.root) return;
             w.root->SetActive(false);
             w.root->SetActive(true);
         }},
        {"enable itself again", [](World&, Probe* self) { self->setEnabled(true); }},
        {"disable itself", [](World&, Probe* self) { self->setEnabled(false); }},
        {"disable the later sibling", [](World& w, Probe*) {
             if (w.r2) w.r2->setEnabled(false);
         }},
        {"toggle the earlier sibling off and on", [](World& w, Probe*) {
             if (!w.r0) return;
             w.r0->setEnabled(false);
             w.r0->setEnabled(true);
         }},
        {"add a component to its node", [](World& w, Probe*) {
             if (w.root) w.probe(w.root.get(), "r3");
         }},
        {"create a child with a component", [](World& w, Probe*) {
             if (w.root) w.probe(Node::Create("made", w.root.get()), "m0");
         }},
        {"copy its node", [](World& w, Probe*) {
             if (w.root) Node::Instantiate(w.root.get());
         }},
    };
    return actions;
}

// ---------------- the walks ----------------

struct Walk {
    const char* name;
    bool rootStartsActive;
    std::vector<Cb> callbacks;  // the callbacks of r1 that this walk calls
    std::function<void(Engine&, World&)> run;
};

const std::vector<Walk>& Walks() {
    static const std::vector<Walk> walks = {
        {"activation", false, {Cb::Awake, Cb::OnEnable},
         [](Engine&, World& w) { w.root->SetActive(true); }},
        {"deactivation", true, {Cb::OnDisable},
         [](Engine&, World& w) { w.root->SetActive(false); }},
        {"destruction", true, {Cb::OnDisable, Cb::OnDestroy},
         [](Engine&, World& w) { Object::DestroyImmediate(w.root.get()); }},
        {"destruction at the end of the frame", true, {Cb::OnDisable, Cb::OnDestroy},
         [](Engine& e, World& w) {
             Object::Destroy(w.root.get());
             e.Step();
         }},
        {"destruction of the parent's parent", true, {Cb::OnDisable, Cb::OnDestroy},
         [](Engine&, World& w) {
             // root under a holder that goes: the walk reaches root from above
             Node* holder = Node::Create("holder");
             w.root->SetParent(holder);
             Object::DestroyImmediate(holder);
         }},
        {"disabling the component", true, {Cb::OnDisable},
         [](Engine&, World& w) { w.r1->setEnabled(false); }},
        {"destroying the component", true, {Cb::OnDisable, Cb::OnDestroy},
         [](Engine&, World& w) { Object::DestroyImmediate(w.r1.get()); }},
        {"the frame", true, {Cb::Update, Cb::LateUpdate},
         [](Engine& e, World&) { e.Step(); }},
        {"the first frame", true, {Cb::Start},
         [](Engine& e, World&) { e.Step(); }},
        {"a notification", true, {Cb::OnApplicationQuit},
         [](Engine& e, World&) { e.SendApplicationQuit(); }},
        {"unloading the scene", true, {Cb::OnDisable, Cb::OnDestroy},
         [](Engine& e, World&) {
             Scene* s = e.activeScene();
             Scene* other = e.CreateScene("Other");
             e.SetActiveScene(other);
             e.UnloadScene(s);
         }},
    };
    return walks;
}

// Between frames, a living component is enabled (in the checker's eyes)
// exactly when the engine says it is active and enabled.
void CheckSteadyState(Checker& chk, World& w) {
    for (const Ref<Probe>& r : w.all)
        if (Probe* p = r.get()) {
            auto it = chk.lives.find(p->id);
            bool enabled = it != chk.lives.end() && it->second.enabled;
            if (enabled != p->isActiveAndEnabled())
                chk.fail(p->id, std::string("between frames: ") +
                                    (enabled ? "enabled but not active and enabled" : "active and enabled but not enabled"));
        }
}

void RunCase(const Walk& walk, Cb when, const Action& action, Checker& chk, LogCapture& log) {
    Engine eng;
    World w;
    g_world = &w;
    w.build(walk.rootStartsActive);
    if (walk.callbacks.front() != Cb::Start) eng.Run(2);  // started and running
    Probe* self = w.r1.get();
    self->when = when;
    self->action = [&w, self, &action] { action.run(w, self); };
    walk.run(eng, w);
    for (int i = 0; i < 3; ++i) {
        CheckSteadyState(chk, w);
        eng.Step();
    }
    CheckSteadyState(chk, w);
    // Everything goes; every component that woke must have been destroyed once.
    for (Scene* s : std::vector<Scene*>(eng.scenes()))
        for (Node* r : std::vector<Node*>(s->roots())) Object::DestroyImmediate(r);
    eng.Step();
    for (auto& [id, l] : chk.lives) {
        if (l.awake > 0 && l.destroys != 1)
            chk.fail(id, "woke but got OnDestroy " + std::to_string(l.destroys) + " times");
        if (l.enables != l.disables) chk.fail(id, "OnEnable and OnDisable do not pair up");
    }
    g_world = nullptr;
    (void)log;
}

}  // namespace

TEST(LifecycleRule, HoldsWhileCallbacksChangeTheSceneDuringEveryWalk) {
    Log::SetConsole(false);
    int cases = 0;
    for (const Walk& walk : Walks())
        for (Cb when : walk.callbacks)
            for (const Action& action : Actions()) {
                Checker chk;
                g_checker = &chk;
                LogCapture log;
                RunCase(walk, when, action, chk, log);
                g_checker = nullptr;
                ++cases;
                std::string where = std::string(walk.name) + ", " + CbName(when) + " does: " + action.name;
                for (const std::string& b : chk.breaks) ADD_FAILURE() << where << " -> " << b;
                // Errors are reported, never thrown out of a callback.
                EXPECT_FALSE(log.contains("Exception")) << where << "\n" << log.text();
            }
    EXPECT_GT(cases, 300);
    Log::SetConsole(true);
}
