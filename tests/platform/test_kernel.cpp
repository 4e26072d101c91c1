// The kernel: lifecycle order, handles to destroyed objects, tasks, errors in
// callbacks, and transform arithmetic.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"

using namespace engine;

namespace {

// Points at the running test's events vector between SetUp and TearDown and is null otherwise.
// Recorder::rec checks it, so callbacks that fire while the engine is torn down after TearDown are
// dropped instead of being pushed into a vector that no longer exists.
std::vector<std::string>* g_events = nullptr;

struct Recorder : Component {
    // Read at the moment of each callback, so an id assigned after AddComponent does not show in
    // callbacks that already ran inside it.
    std::string id = "r";
    void Awake() override { rec("Awake"); }
    void OnEnable() override { rec("OnEnable"); }
    void Start() override { rec("Start"); }
    void Update() override { rec("Update"); }
    void LateUpdate() override { rec("LateUpdate"); }
    void OnDisable() override { rec("OnDisable"); }
    void OnDestroy() override { rec("OnDestroy"); }
    void rec(const std::string& what) {
        if (g_events) g_events->push_back(id + ":" + what);
    }
};

struct KernelTest : ::testing::Test {
    // Declared first and so destroyed last, after log and events. Nodes still alive at that point
    // can run OnDestroy with events already gone, which is why TearDown clears g_events.
    Engine eng;
    std::vector<std::string> events;
    LogCapture log;
    void SetUp() override {
        g_events = &events;
        Log::SetConsole(false);
    }
    void TearDown() override {
        g_events = nullptr;
        Log::SetConsole(true);
    }
    // On an active node Awake and OnEnable run inside AddComponent, before the id is set, so they
    // are logged as "r:Awake" and "r:OnEnable" whatever id is passed. Only later callbacks carry
    // the given id.
    Recorder* add(Node* n, const std::string& id) {
        auto* r = n->AddComponent<Recorder>();
        r->id = id;
        return r;
    }
};

}  // namespace

TEST_F(KernelTest, LifecycleOrderAcrossEnableStartFrameDisableDestroy) {
    Node* n = Node::Create("a");
    Recorder* r = n->AddComponent<Recorder>();
    // Awake and OnEnable at once; Start waits for the next frame.
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    eng.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update", "r:LateUpdate"}));
    events.clear();
    // The frame stepped while disabled must add nothing: the check below finds OnDisable and
    // OnEnable next to each other, with no Update between them.
    r->setEnabled(false);
    eng.Step();
    r->setEnabled(true);
    EXPECT_EQ(events, (std::vector<std::string>{"r:OnDisable", "r:OnEnable"}));
    events.clear();
    eng.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"r:Update", "r:LateUpdate"}));  // Start runs once only
    events.clear();
    Object::DestroyImmediate(n);
    EXPECT_EQ(events, (std::vector<std::string>{"r:OnDisable", "r:OnDestroy"}));
}

TEST_F(KernelTest, InactiveNodeDefersAwakeUntilActivated) {
    Node* n = Node::Create("a");
    // Deactivated before the component is added, because on an active node Awake would already
    // have run inside AddComponent.
    n->SetActive(false);
    add(n, "r");
    eng.Step();
    EXPECT_TRUE(events.empty());
    n->SetActive(true);
    eng.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update", "r:LateUpdate"}));
}

TEST_F(KernelTest, UpdateRunsInSceneOrderAndAddedComponentsWaitAFrame) {
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    // Created after b but placed under a, and the components are added in the reverse of the
    // expected order. The expected a, a1, b can therefore come only from walking the hierarchy,
    // parent before child, and not from creation or insertion order.
    Node* a1 = Node::Create("a1", a);
    add(b, "b");
    add(a1, "a1");
    add(a, "a");
    eng.Step();
    // Drops the Awake, OnEnable and Start entries of the first frame so that the next one shows
    // Update and LateUpdate alone. All Updates come before the first LateUpdate.
    events.clear();
    eng.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"a:Update", "a1:Update", "b:Update", "a:LateUpdate",
                                                "a1:LateUpdate", "b:LateUpdate"}));

    struct Spawner : Component {
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            auto* r = node()->AddComponent<Recorder>();
            // Set after AddComponent, so the new Recorder's Awake and OnEnable appear under "r".
            // The counts below look only at Start and Update, which come later and use "new".
            r->id = "new";
        }
    };
    events.clear();
    a->AddComponent<Spawner>();
    eng.Step();  // Spawner starts and adds a Recorder during Update
    EXPECT_EQ(std::count(events.begin(), events.end(), "new:Update"), 0);
    events.clear();
    eng.Step();
    EXPECT_EQ(std::count(events.begin(), events.end(), "new:Start"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "new:Update"), 1);
}

TEST_F(KernelTest, DestroyedDuringUpdateGetsNoFurtherCallback) {
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    struct Killer : Component {
        Ref<Node> victim;
        // Node a precedes b in scene order, so this runs before b's Recorder has had its turn in
        // the same frame. The frame loop must then skip a component it was still going to call.
        void Update() override { Object::DestroyImmediate(victim.get()); }
    };
    auto* k = a->AddComponent<Killer>();
    k->victim = b;
    add(b, "b");
    eng.Step();
    EXPECT_EQ(std::count(events.begin(), events.end(), "b:Update"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "b:OnDestroy"), 1);
}

TEST_F(KernelTest, DestroyedObjectReadsAsMissingThroughEveryHandle) {
    Node* n = Node::Create("cell");
    Node* child = Node::Create("child", n);
    Recorder* r = add(child, "r");
    Ref<Node> hn(n), hc(child);
    Ref<Recorder> hr(r);
    // Built from another handle and widened to the base type; hobj is widened from a raw pointer.
    // Both must lose their object together with the handle of the exact type.
    Ref<Component> hbase(hr);
    Ref<Object> hobj(r);

    // Only marks the node for destruction, so the handles still test true until Step reaches the
    // end of the frame. The child and its component go with the node.
    Object::Destroy(n);  // end of frame
    EXPECT_TRUE(hn && hc && hr);
    eng.Step();
    EXPECT_FALSE(hn);
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hr);
    EXPECT_FALSE(hbase);
    EXPECT_FALSE(hobj);
    EXPECT_EQ(hn.get(), nullptr);
    // Tells a handle whose object has died from one that was never set; both read as null through
    // get().
    EXPECT_TRUE(hn.wasAssigned());
    EXPECT_TRUE(hn == nullptr);
    EXPECT_EQ(eng.activeScene()->rootCount(), 0);
    // Memory is gone now, handles still answer.
    eng.Step();
    EXPECT_FALSE(hr);
}

TEST_F(KernelTest, DestroyImmediateReadsMissingAtOnceAndNameIsEmpty) {
    Node* n = Node::Create("cell");
    Ref<Node> h(n);
    Object::DestroyImmediate(n);
    EXPECT_FALSE(h);
    // getRaw returns the pointer without the liveness check that makes get() return null. It may
    // be dereferenced here only because the frame has not ended; after the Step below it must not
    // be.
    EXPECT_TRUE(h.getRaw()->destroyed());
    EXPECT_EQ(h.getRaw()->name(), "");  // memory kept until the end of the frame
    eng.Step();
    EXPECT_FALSE(h);
}

TEST_F(KernelTest, OnDestroySeesTheWholeCell) {
    Node* n = Node::Create("cell");
    Node* child = Node::Create("child", n);
    struct Probe : Component {
        // Points at a local of the test, so the node has to be destroyed before that local goes
        // out of scope.
        std::string* out;
        Ref<Node> child;
        void OnDestroy() override {
            *out = child ? child->name() : "missing";
            *out += node()->GetComponent<Transform>() ? "+t" : "-t";
        }
    };
    std::string seen;
    auto* p = n->AddComponent<Probe>();
    p->out = &seen;
    p->child = child;
    Object::DestroyImmediate(n);
    // During OnDestroy the child handle still tests true and the node's Transform can still be
    // found, so the subtree is taken apart only after this callback has run.
    EXPECT_EQ(seen, "child+t");
}

TEST_F(KernelTest, ErrorInOneCallbackLeavesTheOthersRunning) {
    struct Thrower : Component {
        // Throws in each frame. Two steps must give two logged errors and two updates of b, which
        // shows that the throwing component stays enabled and that the rest of the frame goes on
        // after the throw.
        void Update() override { throw std::runtime_error("boom"); }
    };
    Node::Create("a")->AddComponent<Thrower>();
    add(Node::Create("b"), "b");
    eng.Step();
    eng.Step();
    EXPECT_EQ(std::count(events.begin(), events.end(), "b:Update"), 2);
    EXPECT_EQ(log.errorCount(), 2);
    EXPECT_TRUE(log.contains("Exception in Update on 'a': boom"));
}

// ---------------- tasks ----------------

namespace {
// Adds nothing to Component; it serves as the owner on which tasks are started, since a task's
// life is tied to its component and node.
struct Host : Component {};

// Each entry records the frame number at which that stretch of the body ran. The coroutine keeps
// only the two pointers, so the vector and the engine must outlive the task.
Task Steps(std::vector<std::string>* out, Engine* eng) {
    out->push_back("first@" + std::to_string(eng->clock.frameCount()));
    co_await NextFrame{};
    out->push_back("next@" + std::to_string(eng->clock.frameCount()));
    co_await EndOfFrame{};
    out->push_back("eof@" + std::to_string(eng->clock.frameCount()) + "/" + std::to_string(eng->phaseIndex()));
    co_await WaitForSeconds{0.1f};  // 6 frames of 1/60 s
    out->push_back("secs@" + std::to_string(eng->clock.frameCount()));
}

// The first increment happens inside StartTask and one more in each following frame. A task
// started between frames therefore leaves the counter at N + 1 after N steps, for example 4 after
// Run(3).
Task Forever(int* counter) {
    for (;;) {
        ++*counter;
        co_await NextFrame{};
    }
}

Task Child(std::vector<std::string>* out) {
    out->push_back("child-start");
    co_await NextFrame{};
    co_await NextFrame{};
    out->push_back("child-end");
}

Task Parent(std::vector<std::string>* out) {
    out->push_back("parent-start");
    // Awaiting a Task, unlike awaiting a TaskHandle, starts it as a sub-task: Child runs to its
    // first wait at once, and the parent resumes in the same frame in which Child ends.
    co_await Child(out);
    out->push_back("parent-end");
}

// Takes the handle by value so that the coroutine holds its own copy while suspended. The awaited
// task runs independently; this one goes on when it finishes and is itself stopped when it is
// stopped.
Task WaitFor(TaskHandle h, std::vector<std::string>* out) {
    co_await h;
    out->push_back("waiter-resumed");
}

Task Throws(std::vector<std::string>* out) {
    out->push_back("before");
    co_await NextFrame{};
    throw std::runtime_error("task failed");
}
}  // namespace

TEST_F(KernelTest, TaskRunsSynchronouslyToFirstWaitAndEachKindOfWait) {
    Host* h = Node::Create("h")->AddComponent<Host>();
    // The frame counter has moved to 1 when Step returns, although frame 1 has not run yet. A task
    // started now logs "first@1", and the next Step is frame 1, so its first wait also ends with
    // the number 1.
    eng.Step();  // frame 0 done
    std::vector<std::string> out;
    TaskHandle t = h->StartTask(Steps(&out, &eng), "steps");
    ASSERT_EQ(out, (std::vector<std::string>{"first@1"}));
    eng.Step();  // frame 1 is the next frame: both the frame and the end-of-frame waits pass
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "next@1");
    EXPECT_EQ(out[2], "eof@1/8");  // phase 8 of the frame loop
    // The wait began at the end of frame 1, so six frames of 1/60 s end it in frame 7. These five
    // steps run frames 2 to 6 and the single step after them runs frame 7.
    for (int i = 0; i < 5; ++i) eng.Step();  // frames 2..6: 0.1 s not yet over
    EXPECT_EQ(out.size(), 3u);
    EXPECT_TRUE(t.running());
    eng.Step();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3], "secs@7");
    EXPECT_TRUE(t.finished());
}

TEST_F(KernelTest, TaskStartedInsideAFrameWaitsForTheNextFrame) {
    struct Starter : Component {
        std::vector<std::string>* out;
        Engine* eng;
        bool once = false;
        void Update() override {
            if (once) return;
            // Without this guard each frame would start another Steps task and add more "first"
            // entries to the same vector.
            once = true;
            StartTask(Steps(out, eng));
        }
    };
    auto* s = Node::Create("s")->AddComponent<Starter>();
    std::vector<std::string> out;
    s->out = &out;
    s->eng = &eng;
    eng.Step();  // frame 0: started in Update, the frame wait resumes in frame 1
    // Only the entry from the synchronous stretch is there. The frame wait is not satisfied by a
    // later phase of the frame in which the task was started.
    EXPECT_EQ(out, (std::vector<std::string>{"first@0"}));
    eng.Step();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "next@1");

    // A zero-second wait still lasts one frame.
    auto zero = [](int* n) -> Task {
        ++*n;
        co_await WaitForSeconds{0};
        ++*n;
    };
    int n = 0;
    struct Z : Component {};
    auto* z = Node::Create("z")->AddComponent<Z>();
    z->StartTask(zero(&n));
    // The part before the wait ran inside StartTask, so n is 1 without a step. The wait suspends
    // even for zero seconds, otherwise n would already be 2.
    EXPECT_EQ(n, 1);
    eng.Step();
    EXPECT_EQ(n, 2);
}

TEST_F(KernelTest, TaskStopsWhenCellDeactivatedOrComponentDestroyed) {
    Node* n = Node::Create("h");
    Host* h = n->AddComponent<Host>();
    int count = 0;
    TaskHandle t = h->StartTask(Forever(&count));
    eng.Run(3);
    // One increment at the start plus one for each of the three frames.
    EXPECT_EQ(count, 4);
    n->SetActive(false);
    // Checked before any step: deactivating the node stops its tasks during the call itself, and
    // activating it again does not restart them.
    EXPECT_TRUE(t.stopped());
    n->SetActive(true);
    eng.Run(3);
    EXPECT_EQ(count, 4);  // a stopped task never resumes

    int count2 = 0;
    TaskHandle t2 = h->StartTask(Forever(&count2));
    // Destroys the component alone; the node stays alive and active, so it is the loss of the
    // owner that stops the task.
    Object::DestroyImmediate(h);
    EXPECT_TRUE(t2.stopped());
    eng.Run(2);
    EXPECT_EQ(count2, 1);
}

TEST_F(KernelTest, DisablingTheComponentDoesNotStopItsTasks) {
    Host* h = Node::Create("h")->AddComponent<Host>();
    int count = 0;
    h->StartTask(Forever(&count));
    h->setEnabled(false);
    eng.Run(2);
    // One increment at the start plus two frames. Being disabled ends a component's updates but
    // not its tasks, in contrast to deactivating its node.
    EXPECT_EQ(count, 3);
}

TEST_F(KernelTest, SubTaskIsAwaitedAndStoppingTheParentStopsIt) {
    Node* n = Node::Create("h");
    Host* h = n->AddComponent<Host>();
    std::vector<std::string> out;
    TaskHandle p = h->StartTask(Parent(&out));
    EXPECT_EQ(out, (std::vector<std::string>{"parent-start", "child-start"}));
    // Child has two frame waits: the first step ends one, the second ends the other, and
    // "parent-end" follows "child-end" in that same second frame.
    eng.Run(2);
    EXPECT_EQ(out, (std::vector<std::string>{"parent-start", "child-start", "child-end", "parent-end"}));
    EXPECT_TRUE(p.finished());

    out.clear();
    p = h->StartTask(Parent(&out));
    // At this point Child is suspended at its first wait. If stopping the parent left it running,
    // "child-end" would appear within the next three frames and the running task count would not
    // be 0.
    p.stop();
    eng.Run(3);
    EXPECT_EQ(out, (std::vector<std::string>{"parent-start", "child-start"}));
    EXPECT_EQ(eng.runningTaskCount(), 0);
}

TEST_F(KernelTest, WaiterOfAStoppedTaskNeverResumes) {
    Host* a = Node::Create("a")->AddComponent<Host>();
    Host* b = Node::Create("b")->AddComponent<Host>();
    int count = 0;
    std::vector<std::string> out;
    TaskHandle target = a->StartTask(Forever(&count));
    TaskHandle waiter = b->StartTask(WaitFor(target, &out));
    eng.Step();
    target.stop();
    // The waiter belongs to another component on another node and was not stopped directly. The
    // stop reaches it through the wait, before the next frame.
    EXPECT_TRUE(waiter.stopped());
    eng.Run(2);
    EXPECT_TRUE(out.empty());

    // Waiting on a finished task goes straight on; on an already stopped one, never.
    TaskHandle w2 = b->StartTask(WaitFor(target, &out));
    // The target was stopped before this wait began, so the new task is already stopped when
    // StartTask returns.
    EXPECT_TRUE(w2.stopped());
    std::vector<std::string> tmp;
    TaskHandle quick = a->StartTask(Child(&tmp));
    eng.Run(2);
    ASSERT_TRUE(quick.finished());
    // No Step follows: awaiting a finished task does not suspend, so the body runs to its end
    // inside StartTask. The single entry in out comes from this waiter, as the two earlier ones
    // added nothing.
    b->StartTask(WaitFor(quick, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"waiter-resumed"}));
}

TEST_F(KernelTest, ExceptionInTaskEndsThatTaskOnlyAndWaitersGoOn) {
    Host* a = Node::Create("a")->AddComponent<Host>();
    std::vector<std::string> out;
    TaskHandle t = a->StartTask(Throws(&out), "thrower");
    TaskHandle w = a->StartTask(WaitFor(t, &out));
    int count = 0;
    a->StartTask(Forever(&count));
    eng.Run(2);
    // A task that ends by an exception counts as finished, not stopped, and that is why its waiter
    // resumes instead of being stopped with it.
    EXPECT_TRUE(t.finished());
    EXPECT_TRUE(w.finished());
    EXPECT_EQ(out, (std::vector<std::string>{"before", "waiter-resumed"}));
    EXPECT_TRUE(log.contains("Exception in task 'thrower' on 'a': task failed"));
    EXPECT_EQ(count, 3);
}

TEST_F(KernelTest, TaskCannotStartOnInactiveCell) {
    Node* n = Node::Create("off");
    Host* h = n->AddComponent<Host>();
    n->SetActive(false);
    int count = 0;
    // Forever(&count) creates the coroutine without running any of its body. Since StartTask
    // refuses it, count stays 0, and the returned handle refers to no task.
    TaskHandle t = h->StartTask(Forever(&count));
    EXPECT_FALSE(t.valid());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(log.errorCount(), 1);
}

TEST_F(KernelTest, TaskThatDeactivatesItsOwnCellStopsCleanly) {
    Node* n = Node::Create("self");
    Host* h = n->AddComponent<Host>();
    std::vector<std::string> out;
    // The lambda captures nothing and takes its data as parameters because those are copied into
    // the coroutine. Captures would be read through the lambda object, which the coroutine does
    // not keep alive.
    auto body = [](Node* node, std::vector<std::string>* o) -> Task {
        o->push_back("a");
        co_await NextFrame{};
        // Stops the task while its own body is executing. The coroutine cannot be cut off in the
        // middle, so the stop takes effect at the next co_await and "c" is not reached.
        node->SetActive(false);
        o->push_back("b");  // still runs to the next wait
        co_await NextFrame{};
        o->push_back("c");
    };
    TaskHandle t = h->StartTask(body(n, &out));
    eng.Run(3);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(t.stopped());
}

// ---------------- transforms ----------------

namespace {
// Compares each component with an absolute tolerance, since rotations by 90 degrees leave small
// float remainders where the exact result is 0.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST_F(KernelTest, EulerConventionRoundTrips) {
    struct Case {
        Vector3 euler;
        Vector3 forwardAfter;
    } cases[] = {
        {{0, 90, 0}, {1, 0, 0}},   // yaw right
        {{90, 0, 0}, {0, -1, 0}},  // pitch down
        {{0, 0, 90}, {0, 0, 1}},   // roll keeps forward
        {{30, 45, 60}, {}},
        {{-30, 200, 10}, {}},
    };
    for (const auto& c : cases) {
        Quaternion q = Quaternion::Euler(c.euler);
        // A zero vector in the table means that no forward direction is given for that case; only
        // the round trip is checked then.
        if (c.forwardAfter.sqrMagnitude() > 0) ExpectNear(q * Vector3::forward(), c.forwardAfter);
        Quaternion back = Quaternion::Euler(q.eulerAngles());
        // Compares rotations rather than angles, because the same rotation has several Euler
        // forms: -30 and 330 degrees about one axis are equal.
        EXPECT_TRUE(back == q) << ToString(c.euler) << " -> " << ToString(q.eulerAngles());
    }
    // Z then X then Y.
    Quaternion zxy = Quaternion::AngleAxis(45, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                     Quaternion::AngleAxis(60, Vector3::forward());
    // In a quaternion product the rightmost factor acts first, so the product lists Y, X, Z to
    // apply Z, X, Y. Euler takes its arguments in x, y, z order: 30 about X, 45 about Y, 60 about
    // Z.
    EXPECT_TRUE(Quaternion::Euler(30, 45, 60) == zxy);
}

TEST_F(KernelTest, ReparentingWithAndWithoutKeepingWorldPose) {
    // The child starts at world (1, 2, 3). Under a parent turned 90 degrees about Z, keeping the
    // world pose gives local (2, -1, 3); keeping the local values gives world (-2, 1, 3). Under
    // scale (2, 4, 1) keeping the world pose divides, 1/2 and 2/4; keeping local values multiplies
    // and adds the parent position: 1+2, 1+8, 1+3.
    struct Case {
        const char* name;
        Vector3 parentPos;
        Vector3 parentEuler;
        Vector3 parentScale;
        bool keepWorld;
        Vector3 expectLocal;
        Vector3 expectWorld;
    } cases[] = {
        {"plain keep", {10, 0, 0}, {0, 0, 0}, {1, 1, 1}, true, {-9, 2, 3}, {1, 2, 3}},
        {"plain local", {10, 0, 0}, {0, 0, 0}, {1, 1, 1}, false, {1, 2, 3}, {11, 2, 3}},
        {"rotated keep", {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, true, {2, -1, 3}, {1, 2, 3}},
        {"rotated local", {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, false, {1, 2, 3}, {-2, 1, 3}},
        {"scaled keep", {0, 0, 0}, {0, 0, 0}, {2, 4, 1}, true, {0.5f, 0.5f, 3}, {1, 2, 3}},
        {"scaled local", {1, 1, 1}, {0, 0, 0}, {2, 4, 1}, false, {1, 2, 3}, {3, 9, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* p = Node::Create("p");
        p->transform()->setPosition(c.parentPos);
        p->transform()->setEulerAngles(c.parentEuler);
        p->transform()->setLocalScale(c.parentScale);
        Node* n = Node::Create("n");
        n->transform()->setPosition({1, 2, 3});
        n->transform()->setLocalScale({1, 1, 1});
        n->SetParent(p, c.keepWorld);
        EXPECT_EQ(n->parent(), p);
        ExpectNear(n->transform()->localPosition(), c.expectLocal);
        ExpectNear(n->transform()->position(), c.expectWorld);
        // Checked only when the world pose is kept. The local scale then has to offset the
        // parent's; otherwise the child takes on the parent's scale and the result is not 1.
        if (c.keepWorld) ExpectNear(n->transform()->lossyScale(), {1, 1, 1});
        // Back out to the root keeping the world pose.
        Vector3 w = n->transform()->position();
        n->SetParent(nullptr, true);
        ExpectNear(n->transform()->position(), w);
        // The child was moved back to the root first. Had it still been under p, this call would
        // have destroyed it too and the next one would act on a node already gone.
        Object::DestroyImmediate(p);
        Object::DestroyImmediate(n);
    }
}

TEST_F(KernelTest, PointsVectorsAndDirectionsBothWays) {
    Node* p = Node::Create("p");
    p->transform()->setPosition({5, 0, 0});
    p->transform()->setEulerAngles({0, 90, 0});
    p->transform()->setLocalScale({2, 2, 2});
    Node* c = Node::Create("c", p);
    c->transform()->setLocalPosition({0, 0, 1});
    Transform* t = c->transform();
    // Scale, then rotation, then translation: local (0, 0, 1) becomes (0, 0, 2), the yaw of 90
    // degrees turns it to (2, 0, 0), and the parent position makes it (7, 0, 0).
    ExpectNear(t->position(), {7, 0, 0});
    ExpectNear(p->transform()->TransformPoint({0, 0, 1}), {7, 0, 0});
    ExpectNear(p->transform()->InverseTransformPoint({7, 0, 0}), {0, 0, 1});
    // A vector is scaled and rotated but not moved, giving length 2; a direction, below, is only
    // rotated and keeps length 1.
    ExpectNear(p->transform()->TransformVector({0, 0, 1}), {2, 0, 0});
    ExpectNear(p->transform()->InverseTransformVector({2, 0, 0}), {0, 0, 1});
    ExpectNear(p->transform()->TransformDirection({0, 0, 1}), {1, 0, 0});
    ExpectNear(p->transform()->InverseTransformDirection({1, 0, 0}), {0, 0, 1});
    ExpectNear(t->lossyScale(), {2, 2, 2});
    ExpectNear(t->forward(), {1, 0, 0});

    // Rotate about an axis, around a point, look at.
    Node* r = Node::Create("r");
    r->transform()->setPosition({1, 0, 0});
    // Moves the node around the point and turns it by the same angle, so both its position and its
    // Euler angles change.
    r->transform()->RotateAround({0, 0, 0}, Vector3::forward(), 90);
    ExpectNear(r->transform()->position(), {0, 1, 0});
    ExpectNear(r->transform()->eulerAngles(), {0, 0, 90});
    // Undoes the turn without touching the position, which stays at (0, 1, 0). The LookAt target
    // then lies straight along +Z.
    r->transform()->Rotate(Vector3::forward(), -90, Space::World);
    ExpectNear(r->transform()->eulerAngles(), {0, 0, 0});
    r->transform()->LookAt({0, 1, 10});
    ExpectNear(r->transform()->forward(), {0, 0, 1});
    r->transform()->Translate({0, 0, 2});
    ExpectNear(r->transform()->position(), {0, 1, 2});
}

TEST_F(KernelTest, TransformChangedFlagCoversPoseParentAndDescendants) {
    Node* p = Node::Create("p");
    Node* c = Node::Create("c", p);
    Node* other = Node::Create("other");
    auto clear = [&] {
        for (Node* n : {p, c, other}) n->transform()->setHasChanged(false);
    };
    clear();
    p->transform()->setLocalScale({2, 2, 2});
    EXPECT_TRUE(p->transform()->hasChanged());
    EXPECT_TRUE(c->transform()->hasChanged());
    EXPECT_FALSE(other->transform()->hasChanged());
    clear();
    // Keeping the world pose leaves c where it was, yet its flag is set, because a change of
    // parent counts as a change. The former parent is not flagged.
    c->SetParent(other, true);
    EXPECT_TRUE(c->transform()->hasChanged());
    EXPECT_FALSE(p->transform()->hasChanged());
    clear();
    // World matrix stays right after the flag was cleared while the cache was stale.
    other->transform()->setPosition({1, 0, 0});
    // Clears the flag between two moves without reading c in between. The second move must still
    // reach c's world matrix: with c at local 0, its x has to be 2 and not 1.
    other->transform()->setHasChanged(false);
    other->transform()->setPosition({2, 0, 0});
    EXPECT_NEAR(c->transform()->position().x, 2.0f, 1e-5f);
    EXPECT_TRUE(c->transform()->hasChanged());
}

TEST_F(KernelTest, HierarchyOrderActivationAndCycles) {
    Node* a = Node::Create("a");
    Node* b = Node::Create("b", a);
    Node* c = Node::Create("c", a);
    EXPECT_EQ(b->siblingIndex(), 0);
    // Moving c to the front shifts b from index 0 to 1.
    c->SetSiblingIndex(0);
    EXPECT_EQ(a->GetChild(0), c);
    EXPECT_EQ(b->siblingIndex(), 1);
    EXPECT_EQ(c->root(), a);
    EXPECT_TRUE(c->IsChildOf(a));

    // c is already a child of a, so the call is refused: a stays a root and one error is logged.
    a->SetParent(c);  // would make a cycle
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(log.errorCount(), 1);

    a->SetActive(false);
    EXPECT_TRUE(b->activeSelf());
    // activeSelf is the node's own setting, while activeInHierarchy also depends on its ancestors.
    // Find goes by the latter, so b cannot be found while a is inactive.
    EXPECT_FALSE(b->activeInHierarchy());
    EXPECT_EQ(Node::Find("b"), nullptr);
    a->SetActive(true);
    EXPECT_EQ(Node::Find("b"), b);

    add(b, "rb");
    add(c, "rc");
    EXPECT_EQ(a->GetComponentsInChildren<Recorder>().size(), 2u);
    c->SetActive(false);
    // By default the search leaves out components on inactive nodes; passing true includes them.
    EXPECT_EQ(a->GetComponentsInChildren<Recorder>().size(), 1u);
    EXPECT_EQ(a->GetComponentsInChildren<Recorder>(true).size(), 2u);
    // The search begins at the node itself, so b's own Transform is returned rather than that of
    // its parent.
    EXPECT_EQ(b->GetComponentInParent<Transform>(), b->transform());
    EXPECT_NE(b->GetComponent<Recorder>(), nullptr);
}

TEST_F(KernelTest, ScenesMergeAndUnload) {
    Scene* extra = eng.CreateScene("Level_1");
    eng.SetActiveScene(extra);
    Node* n = Node::Create("in-extra");
    EXPECT_EQ(n->scene(), extra);
    // New nodes go into the active scene, which is why extra was made active first. Main must be
    // active again here to be the target of the merge.
    eng.SetActiveScene(eng.GetScene("Main"));
    eng.MergeScenes(extra, eng.activeScene());
    EXPECT_EQ(n->scene(), eng.activeScene());
    EXPECT_EQ(eng.GetScene("Level_1"), nullptr);
    Ref<Node> h(n);
    eng.UnloadScene(eng.activeScene());
    // Unloading destroys the scene's nodes during the call, without waiting for a frame. The
    // engine still has an active scene afterwards and can be stepped.
    EXPECT_FALSE(h);
    EXPECT_NE(eng.activeScene(), nullptr);
    eng.Step();
}

TEST_F(KernelTest, ClockFixedStepAndStopwatch) {
    EXPECT_EQ(eng.clock.frameCount(), 0);
    eng.Run(60);
    EXPECT_EQ(eng.clock.frameCount(), 60);
    EXPECT_NEAR(eng.clock.time(), 1.0, 1e-5);
    // Slows scaled time only: 60 more frames add 0.5 s to time(), giving 1.5, and a full second to
    // unscaledTime(), giving 2.0.
    eng.clock.timeScale = 0.5f;
    eng.Run(60);
    EXPECT_NEAR(eng.clock.time(), 1.5, 1e-5);
    EXPECT_NEAR(eng.clock.unscaledTime(), 2.0, 1e-5);
    eng.clock.markLevelLoaded();
    EXPECT_NEAR(eng.clock.timeSinceLevelLoad(), 0.0, 1e-9);
    Stopwatch sw;
    sw.Start();
    EXPECT_TRUE(sw.isRunning());
    sw.Stop();
    EXPECT_GE(sw.ElapsedTicks(), 0);
    EXPECT_EQ(Stopwatch::Frequency(), 1000000000);
}

TEST_F(KernelTest, HandleToAReleasedObjectNeverSeesTheNextOccupant) {
    // Released memory and liveness slots are reused by later objects; old handles stay null.
    std::vector<Ref<Node>> old;
    for (int i = 0; i < 64; ++i) old.emplace_back(Node::Create("old"));
    for (auto& h : old) Object::Destroy(h.get());
    eng.Step();
    std::vector<Node*> fresh;
    // Makes four times as many nodes as were destroyed, so that the released memory and slots are
    // likely to be taken again.
    for (int i = 0; i < 256; ++i) fresh.push_back(Node::Create("new"));
    for (auto& h : old) {
        EXPECT_FALSE(h);
        EXPECT_TRUE(h.wasAssigned());
    }
    for (Node* n : fresh) {
        Ref<Node> h(n);
        EXPECT_TRUE(h);
        EXPECT_EQ(n->name(), "new");
        EXPECT_FALSE(h == old.front());
    }
}

TEST_F(KernelTest, HandleNeverRevivesWhenItsSlotHasBeenReusedAllItsGenerations) {
    // A slot's generation counter moves by two per reuse. Bring one slot to its
    // last generation, as 2^31 reuses would, and reuse it on: a handle of its
    // first occupant must never match a later one.
    LifeKey first = lifetable::Acquire();
    lifetable::Release(first);
    // Writes the slot's generation directly: the high bits of the slot number choose the chunk and
    // the low bits the entry in it. From one below the last value, the next Acquire of this slot
    // hands out the last generation.
    lifetable::g_chunks[first.slot >> lifetable::kChunkBits][first.slot & (lifetable::kChunkSize - 1)] =
        lifetable::kLastGeneration - 1;
    // Generations move by two per reuse, so a counter wrapped to near zero needs about gen / 2
    // rounds to reach first.gen again. For a gen of 9 that gives 4 + 4 = 8 rounds.
    const std::uint32_t reuses = first.gen / 2 + 4;  // enough for wrapped generations to reach first.gen
    bool reachedLast = false;
    for (std::uint32_t i = 0; i < reuses; ++i) {
        LifeKey k = lifetable::Acquire();
        // Acquire may hand out other slots once this one is retired. If this slot came back after
        // its last generation, the check on k.gen would fail.
        if (k.slot == first.slot) {
            EXPECT_EQ(k.gen, lifetable::kLastGeneration) << "reuse " << i;
            reachedLast = true;
        }
        EXPECT_FALSE(lifetable::Alive(first)) << "reuse " << i << " gave generation " << k.gen;
        lifetable::Release(k);
    }
    // Without this the loop could pass without having reused the slot at all.
    EXPECT_TRUE(reachedLast);
    // Objects made afterwards never take the retired slot.
    std::vector<Node*> made;
    for (int i = 0; i < 16; ++i) made.push_back(Node::Create("later"));
    for (Node* n : made) EXPECT_NE(n->liveness().slot, first.slot);
}

TEST(EngineTeardown, CurrentEngineFollowsTheLiveOnesInAnyOrderOfDestruction) {
    // These tests use no fixture, because KernelTest owns an engine that would itself be the
    // current one.
    ASSERT_EQ(Engine::current(), nullptr);
    struct Case {
        const char* name;
        std::vector<int> destroyOrder;  // indices into the engines made 0, 1, 2
    };
    const Case cases[] = {
        {"in creation order", {0, 1, 2}},
        {"newest first", {2, 1, 0}},
        {"middle first", {1, 0, 2}},
        {"oldest, then newest", {0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Engine>> engines;
        for (int i = 0; i < 3; ++i) engines.push_back(std::make_unique<Engine>());
        EXPECT_EQ(Engine::current(), engines[2].get());
        for (int idx : c.destroyOrder) {
            // Leaves a null entry in the vector, so the remaining indices in destroyOrder keep
            // their meaning.
            engines[static_cast<size_t>(idx)].reset();
            // The newest engine still alive, or none.
            Engine* expected = nullptr;
            // The engines are stored in creation order, so the last non-null entry is the newest
            // one alive. For the order 0, 2, 1 the expected engines are 2, then 1, then none.
            for (auto& e : engines)
                if (e) expected = e.get();
            EXPECT_EQ(Engine::current(), expected);
            // The current engine is usable: a node can be made and stepped.
            if (expected) {
                Node::Create("probe");
                expected->Step();
            }
        }
        EXPECT_EQ(Engine::current(), nullptr);
    }
}

TEST(EngineTeardown, AnOlderEngineGoingAwayLeavesTheCurrentOnesHooks) {
    // Services undo what they did on the way out (the input sampler removes its
    // frame hook); while an older engine goes away, that reaches the older one.
    auto older = std::make_unique<Engine>();
    older->service<Input>();
    auto newer = std::make_unique<Engine>();
    Input& in = newer->service<Input>();
    // Input is torn down here while newer is the current engine. If it removed its hook through
    // the current engine, newer would stop sampling and the position set below would not arrive.
    older.reset();
    in.SetMousePosition({5, 5});
    newer->Step();
    EXPECT_EQ(in.mousePosition(), Vector3(5, 5, 0)) << "the newer engine still samples its input";
}

namespace {
// The handle sits behind a shared pointer because each task has to be started before the other's
// handle exists. The first wait leaves time to fill it in before it is read.
Task WaitOnOther(std::shared_ptr<TaskHandle> other) {
    co_await NextFrame{};
    co_await *other;
}
}  // namespace

TEST(EngineTeardown, TasksWaitingOnEachOtherAreFreed) {
    // Weak pointers outside the engine's scope, so they can observe the task states without
    // keeping them alive.
    std::weak_ptr<TaskState> a, b;
    {
        Engine eng;
        auto forA = std::make_shared<TaskHandle>();
        auto forB = std::make_shared<TaskHandle>();
        TaskHandle ha = eng.StartTask(WaitOnOther(forA));
        TaskHandle hb = eng.StartTask(WaitOnOther(forB));
        *forA = hb;  // a waits for b
        *forB = ha;  // b waits for a
        // The first step ends the frame waits and brings both tasks to await each other; after the
        // second they are still running, neither able to go on.
        eng.Step();
        eng.Step();
        EXPECT_TRUE(ha.running());
        EXPECT_TRUE(hb.running());
        // Each suspended coroutine holds a handle to the other task, a cycle that does not free
        // itself when the local handles go. The engine is declared first in this block and
        // destroyed last, and its end has to break the cycle.
        a = ha.state();
        b = hb.state();
    }
    EXPECT_TRUE(a.expired()) << "the first of two tasks waiting on each other outlived its engine";
    EXPECT_TRUE(b.expired()) << "the second of two tasks waiting on each other outlived its engine";
}

TEST_F(KernelTest, SubtreeBeingDestroyedKeepsItsShape) {
    // Its OnDestroy tries to save a child by moving it out, to move an outside
    // node in, and makes a new child: the child still goes (after its
    // OnDisable), the outside node stays where it is, the new child goes unwoken.
    Node* outside = Node::Create("outside");
    Node* root = Node::Create("root");
    Node* child = Node::Create("child", root);
    add(child, "c");
    struct Rescuer : Component {
        Ref<Node> child, outside, made;
        void OnDestroy() override {
            child->SetParent(outside.get());
            outside->SetParent(node());
            made = Node::Create("made", node());
            // If the new node were woken, its Awake would be logged as "r:Awake" before the id is
            // set. The exact comparison of events below would catch that as well as any "m" entry.
            made->AddComponent<Recorder>()->id = "m";
        }
    };
    auto* r = root->AddComponent<Rescuer>();
    r->child = child;
    r->outside = outside;
    eng.Step();
    events.clear();
    Ref<Node> hc(child);
    Object::DestroyImmediate(root);
    EXPECT_FALSE(hc);
    // Reads a field of a component already destroyed, which works only before the next Step, while
    // its memory is still kept.
    EXPECT_FALSE(r->made);
    EXPECT_EQ(events, (std::vector<std::string>{"c:OnDisable", "c:OnDestroy"}));
    EXPECT_TRUE(IsAlive(outside));
    EXPECT_EQ(outside->parent(), nullptr);
    EXPECT_TRUE(log.contains("SetParent: 'child' is being destroyed and cannot be moved"));
    EXPECT_TRUE(log.contains("SetParent: 'root' is being destroyed; 'outside' cannot move into it"));
    eng.Step();
    // Only outside is left at the top level, so neither the child nor the node made during
    // OnDestroy ended up as a root of its own.
    EXPECT_EQ(eng.activeScene()->rootCount(), 1);
}
