#include <gtest/gtest.h>

#include <cmath>

#include "blocks/waits.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "tests/blocks/frames.hpp"

using namespace Brelum;
using engine::Node;

namespace {

struct Waits : frames::Fixture {
    // A cell whose trigger runs `first`, then `wait`, then `second`.
    template <class W>
    W* Sequence(frames::Mark*& first, frames::Mark*& second, Trigger*& trigger) {
        Node* cell = Node::Create("sequence");
        trigger = cell->AddComponent<Trigger>();
        first = AddMark(cell, "first");
        W* wait = cell->AddComponent<W>();
        second = AddMark(cell, "second");
        trigger->func = {first, wait, second};
        return wait;
    }
};

}  // namespace

TEST_F(Waits, NextFrameAndAfterSplitATriggersListAcrossFrames) {
    // The trigger runs in frame 1 from its cell's heartbeat-less stimulation by the test.
    struct Case {
        const char* name;
        float seconds;  // < 0: NextFrame
        std::vector<std::string> runs;
    } cases[] = {
        {"NextFrame", -1, {"first@1", "second@2:4"}},
        {"After 0", 0, {"first@1", "second@2:4"}},
        // 0.05 s at 60 frames a second: three frame steps of scaled time.
        {"After 0.05", 0.05f, {"first@1", "second@4:4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.clear();
        frames::Mark *first = nullptr, *second = nullptr;
        Trigger* trigger = nullptr;
        if (c.seconds < 0)
            Sequence<NextFrame>(first, second, trigger);
        else
            Sequence<After>(first, second, trigger)->duration = c.seconds;
        // Run the trigger inside frame 1's per-frame step.
        Node* driver = Node::Create("driver");
        struct Driver : engine::Component {
            Trigger* t = nullptr;
            int at = -1;
            void Update() override {
                if (engine::Engine::get().clock.frameCount() == at) t->Trig();
            }
        };
        auto* d = driver->AddComponent<Driver>();
        d->t = trigger;
        d->at = eng.clock.frameCount() + 1;
        const int base = eng.clock.frameCount();
        eng.Run(6);
        // Frame numbers of the table count from the frame before the run.
        std::vector<std::string> expected;
        for (const std::string& r : c.runs) {
            auto at = r.find('@');
            auto colon = r.find(':');
            int f = std::stoi(r.substr(at + 1, colon == std::string::npos ? std::string::npos : colon - at - 1));
            expected.push_back(r.substr(0, at + 1) + std::to_string(base + f) +
                               (colon == std::string::npos ? "" : r.substr(colon)));
        }
        EXPECT_EQ(Runs(), expected);
        engine::Object::DestroyImmediate(trigger->node());
        engine::Object::DestroyImmediate(driver);
    }
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Waits, WasteRunsTheCellsTriggerAtTheEndOfTheFrameWithoutHoldingItsOwn) {
    auto [target, targetMark] = Marked("target");
    auto [own, ownMark] = Marked("own");
    auto* waste = own->node()->AddComponent<Waste>();
    frames::Mark* after = AddMark(own->node(), "after");
    own->func = {ownMark, waste, after};
    frames::Mark* action = AddMark(Node::Create("action"), "action");

    struct Case {
        const char* name;
        Node* cell;
        Function* action;
        std::vector<std::string> runs;
    } cases[] = {
        // The own list goes on in the same frame; the target runs at the frame's end.
        {"cell and action", target->node(), action, {"own@0", "after@0", "target@0:end"}},
        {"action only", nullptr, action, {"own@0", "after@0", "action@0:end"}},
        {"cell without trigger", Node::Create("bare"), action, {"own@0", "after@0"}},
        {"nothing", nullptr, nullptr, {"own@0", "after@0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.clear();
        waste->cell = c.cell;
        waste->action = c.action;
        struct Driver : engine::Component {
            Trigger* t = nullptr;
            void Update() override {
                t->Trig();
                engine::Object::Destroy(this);
            }
        };
        Node::Create("driver")->AddComponent<Driver>()->t = own;
        eng.Step();  // the driver starts and runs the trigger
        std::vector<std::string> expected;
        const std::string f = std::to_string(eng.clock.frameCount() - 1);
        for (std::string r : c.runs) expected.push_back(r.replace(r.find('@') + 1, 1, f));
        EXPECT_EQ(Runs(), expected);
    }
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Waits, WasteStartsOneTaskPerRun) {
    auto [target, targetMark] = Marked("target");
    target->threshold = 0;  // let every run of the frame act
    auto* waste = Node::Create("waste")->AddComponent<Waste>();
    waste->cell = target->node();
    waste->debug = true;
    waste->Trig();
    waste->Trig();
    eng.Step();
    EXPECT_EQ(targetMark->runs, 2);
    EXPECT_EQ(log.text().find(" | I launch another process") != std::string::npos, true);
    EXPECT_FALSE(log.contains("Warning"));
}

TEST_F(Waits, ParallelPulsesTurnsAndRunsNextOnceTheOperationIsDone) {
    Node* cell = Node::Create("parallel");
    auto* par = cell->AddComponent<parallel>();
    Node* waiter = Node::Create("spinner");
    par->waiter = waiter;
    auto [me, meMark] = Marked("me");
    auto [pulsed, pulsedMark] = Marked("pulsed");
    pulsed->threshold = 0;
    me->nerves.push_back(pulsed);
    par->me = me;
    auto [next, nextMark] = Marked("next");
    par->next = next;
    par->debug = true;

    par->Trig();  // between frames: the first step runs at once and finds the operation going
    EXPECT_TRUE(par->onGoing);
    EXPECT_EQ(pulsedMark->runs, 1);
    EXPECT_EQ(meMark->runs, 0);  // the nerves are pulsed directly, not through `me`
    EXPECT_EQ(nextMark->runs, 0);

    par->Trig();  // a second Trig while waiting is ignored
    EXPECT_EQ(pulsedMark->runs, 1);

    par->progress = 40;
    eng.Run(3);
    EXPECT_EQ(pulsedMark->runs, 4);
    EXPECT_TRUE(log.contains("J'attends - Progress = 40%"));
    // 10 degrees of turn per frame of waiting, about the indicator's own z axis.
    EXPECT_NEAR(waiter->transform()->localEulerAngles().z, 360 - 40, 1e-3);

    par->onGoing = false;  // the operation is done
    EXPECT_EQ(nextMark->runs, 0);
    eng.Step();
    EXPECT_EQ(nextMark->runs, 1);
    EXPECT_EQ(pulsedMark->runs, 4);
    EXPECT_TRUE(log.contains("J'ai fini"));
    eng.Run(2);
    EXPECT_EQ(nextMark->runs, 1);
    EXPECT_EQ(par->runningTaskCount(), 0);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Waits, ParallelAlreadyGoingDoesNothingEvenWithoutAWait) {
    auto* par = Node::Create("parallel")->AddComponent<parallel>();
    auto [next, nextMark] = Marked("next");
    par->next = next;
    par->onGoing = true;  // set by the scene: no wait runs
    par->Trig();
    EXPECT_EQ(par->runningTaskCount(), 0);
    par->onGoing = false;
    eng.Run(2);
    EXPECT_EQ(nextMark->runs, 0);
    // Now a Trig starts a wait, and clearing the flag in the same frame still runs next only at the next step.
    par->Trig();
    par->onGoing = false;
    EXPECT_EQ(nextMark->runs, 0);
    eng.Step();
    EXPECT_EQ(nextMark->runs, 1);
}

TEST_F(Waits, ParallelSwitchInvertsTheActiveFlagByName) {
    auto* par = Node::Create("parallel")->AddComponent<parallel>();
    Node* target = Node::Create("target");
    const engine::MemberInfo* sw = engine::TypeOf<parallel>()->method("Switch");
    ASSERT_NE(sw, nullptr);
    sw->invoke(engine::Instance::Of(par), {engine::Value(target)});
    EXPECT_FALSE(target->activeSelf());
    par->Switch(target);
    EXPECT_TRUE(target->activeSelf());
    par->Switch(nullptr);  // nothing to switch
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}
