#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "blocks/transform_watch.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"
#include "runtime/check.hpp"
#include "tests/blocks/frames.hpp"

using namespace Brelum;
using engine::Node;
using engine::Vector3;

namespace {

// Runs a function of the test when its trigger runs it.
struct Act : Function {
    std::function<void()> f;
    void Trig() override {
        if (f) f();
    }
};

struct TransformWatch : frames::Fixture {
    void SetUp() override {
        frames::Fixture::SetUp();
        TransformChangeManager::activeList.clear();
    }

    // A cell named `label` whose OnTransformChange watches `watched`; its trigger stamps `label`.
    OnTransformChange* Watching(const std::string& label, Node* watched) {
        Node* cell = Node::Create(label);
        auto* c = cell->AddComponent<OnTransformChange>();
        c->cell = watched;
        auto* t = cell->AddComponent<Trigger>();
        t->state = c;
        t->func.push_back(AddMark(cell, label));
        return c;
    }
    static TransformChangeManager* WatcherOf(Node* n) { return n->GetComponent<TransformChangeManager>(); }
    static int Listed() {
        int n = 0;
        for (const auto& r : TransformChangeManager::activeList)
            if (r.get()) ++n;
        return n;
    }
    // A camera that sees x from -10 to 10 and y from -5 to 5.
    void Camera() {
        eng.service<engine::Input>().SetScreen(200, 100);
        Node* camNode = Node::Create("camera");
        camNode->transform()->setPosition({0, 0, -10});
        auto* cam = camNode->AddComponent<engine::Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 5;
    }
    // Gives the cell a renderer of one unit square, so that it is seen or not.
    static void Seen(Node* cell) {
        auto* sr = cell->AddComponent<engine::SpriteRenderer>();
        sr->setSprite(engine::Sprite::Create(engine::Texture2D::Create(100, 100), engine::Rect(0, 0, 100, 100)));
    }
    // Steps past the frame of the start-up stimulations and forgets them.
    void Settle() {
        eng.Run(2);
        record.clear();
    }
    std::string F(int offset = 0) const { return std::to_string(eng.clock.frameCount() + offset); }
};

}  // namespace

TEST_F(TransformWatch, TwoConditionsShareOneWatcherAndHearAMoveOnceInSubscriptionOrder) {
    Node* watched = Node::Create("watched");
    OnTransformChange* a = Watching("a", watched);
    OnTransformChange* b = Watching("b", watched);
    EXPECT_EQ(WatcherOf(watched), nullptr);  // enabled before its cell was set: subscribes when it starts
    eng.Step();  // each stimulates once at start
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a@0:2", "b@0:2"}));
    ASSERT_NE(WatcherOf(watched), nullptr);
    EXPECT_EQ(watched->GetComponents<TransformChangeManager>().size(), 1u);
    EXPECT_EQ(WatcherOf(watched)->OnTransformChangeList.size(), 2u);
    EXPECT_TRUE(a->on && b->on);
    Settle();

    const std::string f = F();
    watched->transform()->setPosition({0, 0.0001f, 0});  // the least change counts with the defaults
    eng.Step();
    // The pass runs in the frame's hook phase, after the per-frame and late steps.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a@" + f + ":6", "b@" + f + ":6"}));
    EXPECT_FALSE(watched->transform()->hasChanged());
    record.clear();
    eng.Run(2);
    EXPECT_TRUE(Runs().empty());
    // A move of a parent is a move of the watched cell.
    Node* parent = Node::Create("parent");
    watched->SetParent(parent);
    eng.Step();
    record.clear();
    parent->transform()->setLocalEulerAngles({0, 0, 10});
    eng.Step();
    EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(TransformWatch, TheLastUnsubscriptionDestroysTheWatcherAndALaterOneAddsANewOne) {
    Node* watched = Node::Create("watched");
    OnTransformChange* a = Watching("a", watched);
    OnTransformChange* b = Watching("b", watched);
    Settle();
    engine::Ref<TransformChangeManager> first(WatcherOf(watched));
    EXPECT_EQ(Listed(), 1);
    a->setEnabled(false);
    EXPECT_TRUE(first);
    EXPECT_EQ(first->OnTransformChangeList.size(), 1u);
    b->setEnabled(false);  // the last one: the watcher goes at once
    EXPECT_FALSE(first);
    EXPECT_EQ(WatcherOf(watched), nullptr);
    EXPECT_TRUE(TransformChangeManager::activeList.empty());
    watched->transform()->setPosition({1, 0, 0});
    eng.Step();
    EXPECT_TRUE(Runs().empty());

    b->setEnabled(true);  // subscribes again: a new watcher, the cell's flag still set
    ASSERT_NE(WatcherOf(watched), nullptr);
    EXPECT_FALSE(first == engine::Ref<TransformChangeManager>(WatcherOf(watched)));
    EXPECT_EQ(Listed(), 1);
    const std::string f = F();
    eng.Step();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"b@" + f + ":6"}));
    // Missing cells and states are skipped without a word.
    TransformChangeManager::SubscribeOnTransformChange(nullptr, b);
    TransformChangeManager::SubscribeOnTransformChange(watched, nullptr);
    TransformChangeManager::UnSubscribeOnTransformChange(Node::Create("unwatched"), b);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(TransformWatch, AWatcherDestroyedDuringThePassSkipsNoOtherWatcher) {
    // Three watched cells in list order; the subscribers of the first unsubscribe
    // while it reports, which destroys it in the middle of the pass.
    Node* w1 = Node::Create("w1");
    Node* w2 = Node::Create("w2");
    Node* w3 = Node::Create("w3");
    OnTransformChange* a = Watching("a", w1);
    OnTransformChange* b = Watching("b", w1);
    Watching("c", w2);
    Watching("d", w3);
    Settle();
    auto* act = a->node()->AddComponent<Act>();
    act->f = [&] {
        b->setEnabled(false);  // skipped though it is in the copy: no longer enabled
        a->setEnabled(false);  // the last subscriber: the watcher of w1 is destroyed now
    };
    GetOwn<Trigger>(a->node())->func.push_back(act);
    for (Node* n : {w1, w2, w3}) n->transform()->Translate({1, 0, 0});
    const std::string f = F();
    eng.Step();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a@" + f + ":6", "c@" + f + ":6", "d@" + f + ":6"}));
    EXPECT_EQ(WatcherOf(w1), nullptr);
    ASSERT_EQ(TransformChangeManager::activeList.size(), 2u);  // closed up after the pass
    EXPECT_EQ(TransformChangeManager::activeList[0].get(), WatcherOf(w2));
    EXPECT_EQ(TransformChangeManager::activeList[1].get(), WatcherOf(w3));
    EXPECT_FALSE(w1->transform()->hasChanged());  // reported, so cleared
    // The next pass walks the closed-up list.
    record.clear();
    w3->transform()->Translate({1, 0, 0});
    eng.Step();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"d@" + F(-1) + ":6"}));
}

TEST_F(TransformWatch, AWatcherAddedDuringThePassIsVisitedByTheNextOne) {
    Node* w1 = Node::Create("w1");
    Node* w2 = Node::Create("w2");
    OnTransformChange* a = Watching("a", w1);
    OnTransformChange* late = Watching("late", nullptr);
    Settle();
    auto* act = a->node()->AddComponent<Act>();
    act->f = [&] { TransformChangeManager::SubscribeOnTransformChange(w2, late); };
    GetOwn<Trigger>(a->node())->func.push_back(act);
    w1->transform()->Translate({1, 0, 0});
    const std::string f = F();
    eng.Step();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a@" + f + ":6"}));
    eng.Step();  // w2's flag has been set since it was made
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a@" + f + ":6", "late@" + F(-1) + ":6"}));
}

TEST_F(TransformWatch, LeastMovesAndRescalesWhenAsked) {
    struct Case {
        const char* name;
        bool position, scale;
        Vector3 start;  // where the watched cell stands when watching begins
        std::vector<std::function<void(engine::Transform*)>> moves;  // one per frame
        std::vector<bool> reported;  // by the pass of each frame, the first frame's included
    } cases[] = {
        {"defaults count any change", false, false, {0, 0, 0},
         {nullptr, [](engine::Transform* t) { t->Translate({0.0001f, 0, 0}); },
          [](engine::Transform* t) { t->setLocalScale({1.0001f, 1, 1}); }},
         {true, true, true}},
        {"position: the cell at the origin does not report its first change", true, false, {0, 0, 0},
         {nullptr, [](engine::Transform* t) { t->Translate({0.0005f, 0, 0}); },
          [](engine::Transform* t) { t->Translate({0.0005f, 0, 0}); },  // a slow drift never counts
          [](engine::Transform* t) { t->Translate({0.01f, 0, 0}); }, [](engine::Transform* t) { t->setLocalScale({3, 3, 3}); }},
         {false, false, false, true, false}},
        {"position away from the origin", true, false, {5, 0, 0}, {nullptr}, {true}},
        {"scale", false, true, {0, 0, 0},
         {nullptr, [](engine::Transform* t) { t->setLocalScale({1.0001f, 1, 1}); },
          [](engine::Transform* t) { t->Translate({4, 0, 0}); }, [](engine::Transform* t) { t->setLocalScale({2, 1, 1}); }},
         {true, false, false, true}},
        {"both: no move skips the scale test", true, true, {0, 0, 0},
         {nullptr, [](engine::Transform* t) { t->setLocalScale({2, 2, 2}); },
          [](engine::Transform* t) { t->Translate({1, 0, 0}); }},
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.clear();
        Node* watched = Node::Create("watched");
        watched->transform()->setPosition(c.start);
        Node* cell = Node::Create("watching");
        auto* cond = cell->AddComponent<OnTransformChange>();
        cond->cell = watched;
        TransformChangeManager::SubscribeOnTransformChange(watched, cond);  // before the first pass
        auto* t = cell->AddComponent<Trigger>();
        t->state = cond;
        frames::Mark* mark = AddMark(cell, "watching");
        t->func.push_back(mark);
        TransformChangeManager* w = WatcherOf(watched);
        ASSERT_NE(w, nullptr);
        w->positionChanged = c.position;
        w->scaleChanged = c.scale;
        t->threshold = 0;  // the start-up run and the first pass share frame 0
        std::vector<bool> reported;
        bool first = true;
        for (const auto& move : c.moves) {
            if (!first && move) move(watched->transform());
            const int before = mark->runs + (first ? 1 : 0);
            eng.Step();
            reported.push_back(mark->runs > before);
            first = false;
        }
        EXPECT_EQ(reported, c.reported);
        engine::Object::DestroyImmediate(cell);
        engine::Object::DestroyImmediate(watched);
    }
}

TEST_F(TransformWatch, AMoveWhileUnseenIsReportedOnceWhenTheCellIsSeenAgain) {
    Camera();
    Node* watched = Node::Create("watched");
    Seen(watched);
    Watching("a", watched);
    Settle();
    TransformChangeManager* w = WatcherOf(watched);
    struct Step {
        float x;  // where the cell is put before the frame (NaN: left alone)
        bool reported;
        bool enabled;  // the watcher after the frame
    } script[] = {
        {50, true, false},    // moved away: reported by the pass, then unseen by the render phase
        {60, false, false},   // moved while unseen: nothing
        {0, false, true},     // back in view: seen after this frame's pass
        {NAN, true, true},    // reported once, at the next pass
        {NAN, false, true},
    };
    int frame = 0;
    for (const Step& s : script) {
        SCOPED_TRACE(frame++);
        if (!std::isnan(s.x)) watched->transform()->setPosition({s.x, 0, 0});
        record.clear();
        eng.Step();
        EXPECT_EQ(!Runs().empty(), s.reported);
        EXPECT_EQ(w->enabled(), s.enabled);
    }
    EXPECT_FALSE(w->becameVisible);
}

TEST_F(TransformWatch, AConditionOnlyWhileItsOwnCellIsSeen) {
    Camera();
    Node* watched = Node::Create("watched");
    OnTransformChange* a = Watching("a", watched);
    Seen(a->node());
    Settle();
    a->node()->transform()->setPosition({50, 0, 0});  // its own cell goes out of view
    eng.Step();
    EXPECT_FALSE(a->enabled());
    EXPECT_EQ(WatcherOf(watched), nullptr);  // it was the only subscriber
    record.clear();
    watched->transform()->Translate({1, 0, 0});
    eng.Step();
    EXPECT_TRUE(Runs().empty());
    a->node()->transform()->setPosition({0, 0, 0});
    eng.Step();  // seen again at this frame's render phase: subscribed again
    EXPECT_TRUE(a->enabled());
    ASSERT_NE(WatcherOf(watched), nullptr);
    eng.Step();  // the move made while it was away is still flagged
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a@" + F(-1) + ":6"}));
    // Without onlyVisible it ignores its own visibility.
    a->onlyVisible = false;
    a->node()->transform()->setPosition({50, 0, 0});
    eng.Run(2);
    EXPECT_TRUE(a->enabled());
}

TEST_F(TransformWatch, ChangingTheCellMovesTheSubscriptionOnlyOnReenableOrAnEditorEdit) {
    Node* oldCell = Node::Create("old");
    Node* newCell = Node::Create("new");
    OnTransformChange* a = Watching("a", oldCell);
    Watching("keeper", oldCell);  // keeps the old watcher alive
    Settle();
    a->cell = newCell;  // a binder changes it while running
    EXPECT_EQ(WatcherOf(newCell), nullptr);
    a->setEnabled(false);  // unsubscribes from the new cell: the old watcher keeps a stale subscriber
    EXPECT_EQ(WatcherOf(oldCell)->OnTransformChangeList.size(), 2u);
    a->setEnabled(true);
    ASSERT_NE(WatcherOf(newCell), nullptr);
    // An edit in the authoring editor moves it at once.
    a->_cell = newCell;
    a->cell = oldCell;
    a->OnInspectorChange();
    EXPECT_EQ(WatcherOf(newCell), nullptr);
    EXPECT_EQ(a->_cell.get(), oldCell);
    EXPECT_EQ(WatcherOf(oldCell)->OnTransformChangeList.size(), 2u);
}

TEST_F(TransformWatch, TransformChangedReportsACellAndItsDescendantsInHierarchyOrder) {
    Node* top = Node::Create("top");
    Node* child = Node::Create("child", top);
    Node* grandchild = Node::Create("grandchild", child);
    Node* hidden = Node::Create("hidden", top);
    Watching("g", grandchild);
    Watching("c", child);
    Watching("t", top);
    Watching("h", hidden);
    Settle();
    hidden->SetActive(false);
    top->transform()->Translate({1, 0, 0});
    const engine::MemberInfo* m = engine::TypeOf<TransformChangeManager>()->method("TransformChanged");
    ASSERT_NE(m, nullptr);
    m->invoke(engine::Instance(), {engine::Value(top)});  // static, by name
    const std::string f = F();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"t@" + f + ":0", "c@" + f + ":0", "g@" + f + ":0"}));
    EXPECT_FALSE(top->transform()->hasChanged());
    EXPECT_TRUE(hidden->transform()->hasChanged());
}

TEST_F(TransformWatch, AnEmptyConditionStimulatesOnceAtStartOnly) {
    OnTransformChange* a = Watching("a", nullptr);
    eng.Run(3);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a@0:2"}));
    EXPECT_TRUE(TransformChangeManager::activeList.empty());
    a->OnEditorReset();  // a reset in the authoring editor does the same
    EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(TransformWatch, TheWatchersOfAnEngineThatWentAwayAreDropped) {
    Node* here = Node::Create("here");
    Watching("a", here);
    Settle();
    {
        engine::Engine other;  // a second engine, gone with its scene and no callbacks
        Watching("b", Node::Create("there"));
        other.Run(2);
        EXPECT_EQ(Listed(), 2);
    }
    record.clear();
    ASSERT_EQ(TransformChangeManager::activeList.size(), 1u);
    EXPECT_EQ(TransformChangeManager::activeList[0].get(), WatcherOf(here));
    here->transform()->Translate({1, 0, 0});
    const std::string f = F();
    eng.Step();  // the pass reads nothing of the departed engine
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a@" + f + ":6"}));
}
