#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "blocks/loops.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"
#include "tests/blocks/frames.hpp"

using namespace Brelum;
using engine::Node;

namespace {

// Records the counter of a FOR each time its trigger runs it.
struct IndexSeen : Function {
    FOR* counter = nullptr;
    std::vector<int> seen;
    void Trig() override { seen.push_back(counter->index); }
};

// Calls a function of the test in the per-frame step of every frame.
struct EveryFrame : engine::Component {
    std::function<void()> f;
    void Update() override { f(); }
};

struct Loops : frames::Fixture {
    template <class F>
    EveryFrame* Each(F f) {
        auto* c = Node::Create("driver")->AddComponent<EveryFrame>();
        c->f = f;
        return c;
    }
};

}  // namespace

TEST_F(Loops, ForStimulatesOncePerValueAndStepsLateInTheFrame) {
    struct Case {
        const char* name;
        int start, end, step;
        bool init;
        std::vector<int> seen;  // over six frames
        int index;              // after them
    } cases[] = {
        {"1 to 3", 1, 3, 1, true, {1, 2, 3}, 4},
        {"defaults, no Init", 1, 0, 1, false, {0}, 1},
        {"step 0", 5, 5, 0, true, {5, 5, 5, 5, 5, 5}, 5},
        {"step 2", 0, 5, 2, true, {0, 2, 4}, 6},
        {"end below start", 4, 3, 1, true, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* cell = Node::Create("for");
        auto* counter = cell->AddComponent<FOR>();
        auto* t = cell->AddComponent<Trigger>();
        t->state = counter;
        auto* seen = cell->AddComponent<IndexSeen>();
        seen->counter = counter;
        t->func.push_back(seen);
        counter->start = c.start;
        counter->end = c.end;
        counter->step = c.step;
        if (c.init) engine::TypeOf<FOR>()->method("Init")->invoke(engine::Instance::Of(counter));  // by name
        eng.Run(6);
        EXPECT_EQ(seen->seen, c.seen);
        EXPECT_EQ(counter->index, c.index);
        engine::Object::DestroyImmediate(cell);
    }
}

TEST_F(Loops, ForResumesWhenItsEndIsRaised) {
    Node* cell = Node::Create("for");
    auto* counter = cell->AddComponent<FOR>();
    auto* trigger = cell->AddComponent<Trigger>();
    trigger->state = counter;
    trigger->func.push_back(AddMark(cell, "for"));
    counter->Init();
    counter->end = 1;
    eng.Run(3);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"for@0"}));
    counter->end = 2;  // a binder raises the end
    eng.Run(3);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"for@0", "for@3"}));
    EXPECT_FALSE(counter->on);
}

TEST_F(Loops, PulserRampsOverScaledTimeHoldsWhilePausedAndShowsTheRangeForOneFrame) {
    eng.clock.fixedFrameDelta = 0.25f;
    eng.Step();  // frames now last a quarter of a second
    auto* pulser = Node::Create("pulser")->AddComponent<Pulser>();
    pulser->duration = 1;
    pulser->range = 100;
    struct Step {
        bool paused;
        float t;
        bool running;
    } script[] = {
        {false, 25, true}, {false, 50, true}, {true, 50, true}, {true, 50, true},
        {false, 75, true}, {false, 100, false},  // the range, for one frame
        {false, 0, false}, {false, 0, false},
    };
    pulser->Trig();
    EXPECT_TRUE(pulser->running);
    EXPECT_EQ(pulser->t, 0);
    int frame = 0;
    for (const Step& s : script) {
        SCOPED_TRACE(frame++);
        pulser->isPaused = s.paused;
        eng.Step();
        EXPECT_FLOAT_EQ(pulser->t, s.t);
        EXPECT_EQ(pulser->running, s.running);
    }
}

TEST_F(Loops, PulserEdgesDurationZeroAndAStopFromOutside) {
    auto* pulser = Node::Create("pulser")->AddComponent<Pulser>();
    pulser->range = 7;
    pulser->Trig();  // duration 0: the range in the frame of the run
    EXPECT_EQ(pulser->t, 7);
    EXPECT_FALSE(pulser->running);
    eng.Step();
    EXPECT_EQ(pulser->t, 0);

    eng.clock.fixedFrameDelta = 0.25f;
    eng.Step();
    pulser->duration = 1;
    pulser->range = 4;
    pulser->Trig();
    eng.Run(2);
    EXPECT_FLOAT_EQ(pulser->t, 2);
    pulser->running = false;  // stopped from outside: the ramp ends at its last value
    eng.Step();
    EXPECT_FLOAT_EQ(pulser->t, 2);
    eng.Step();
    EXPECT_EQ(pulser->t, 0);
    EXPECT_EQ(pulser->runningTaskCount(), 0);
}

TEST_F(Loops, AutoStoppedLoopCountsTheSameWithAndWithoutDebug) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        log.clear();
        auto* loop = Node::Create("auto")->AddComponent<AutoStoppedLoop>();
        loop->iterations = 2;
        loop->debug = debug;
        std::vector<bool> answers;
        for (int run = 0; run < 6; ++run) {
            loop->Trig();
            eng.Step();  // the answer comes one frame after the run
            answers.push_back(loop->on);
            eng.Step();  // a true answer is overwritten by the (missing) trigger's gate one frame later
            EXPECT_FALSE(loop->on);
        }
        EXPECT_EQ(answers, (std::vector<bool>{true, true, false, true, true, false}));
        EXPECT_EQ(loop->i, 0);
        if (debug) {
            EXPECT_EQ(log.text().find("1 " + std::to_string(eng.clock.frameCount() - 2) + " | auto"),
                      log.text().rfind("1 " + std::to_string(eng.clock.frameCount() - 2) + " | auto"));
            EXPECT_TRUE(log.contains("2 " + std::to_string(eng.clock.frameCount() - 2) + " | False auto"));
            EXPECT_TRUE(log.contains("2 " + std::to_string(eng.clock.frameCount() - 4) + " | True auto"));
        }
    }
}

TEST_F(Loops, OnStayAndOnExitLookAtTheirTriggerOneFrameLater) {
    auto [trigger, mark] = Marked("loops");
    auto* stay = trigger->node()->AddComponent<OnStay>();
    auto* exit = trigger->node()->AddComponent<OnExit>();
    struct Step {
        bool run;   // both loops run between the frames
        bool gate;  // the trigger's gate during the frame
        bool stay, exit;
    } script[] = {
        {true, true, true, false},    // the answers, one frame after the run
        {false, false, false, false},  // a true answer then follows the gate itself
        {true, false, false, true},
        {false, true, false, true},   // OnExit's true answer also follows the gate: now on
        {false, false, false, true},  // and stays until the next run
    };
    int frame = 0;
    for (const Step& s : script) {
        SCOPED_TRACE(frame++);
        if (s.run) {
            stay->Trig();
            exit->Trig();
        }
        trigger->on = s.gate;
        eng.Step();
        EXPECT_EQ(stay->on, s.stay);
        EXPECT_EQ(exit->on, s.exit);
    }
    EXPECT_EQ(stay->GetTrigger(), trigger);
    // On a cell without a trigger both answer false.
    auto* lone = Node::Create("lone")->AddComponent<OnExit>();
    EXPECT_FALSE(lone->On());
    EXPECT_EQ(lone->GetTrigger(), nullptr);
}

TEST_F(Loops, OnEnterSurvivesOnlyTheFirstRunOfConsecutiveFrames) {
    auto* enter = Node::Create("enter")->AddComponent<OnEnter>();
    enter->on = true;
    struct Step {
        bool run;
        bool set;  // set `on` from outside before the frame
        bool on;   // after the frame
    } script[] = {
        {true, false, true},  // frame 0: the first run of a series
        {true, false, false}, {true, false, false}, {false, true, true},
        {true, false, true},  // a frame without a run: a new series
        {true, false, false},
    };
    bool run = false;
    Each([&] {
        if (run) enter->Trig();
    });
    int frame = 0;
    for (const Step& s : script) {
        SCOPED_TRACE(frame++);
        if (s.set) enter->on = true;
        run = s.run;
        eng.Step();
        EXPECT_EQ(enter->on, s.on);
    }
    // The frame-stepped forms, by name: Do takes the same step and waits one frame; Reset clears one frame later.
    enter->on = true;
    enter->frame = -1;
    enter->StartTask("Do");
    EXPECT_TRUE(enter->on);
    EXPECT_EQ(enter->frame, eng.clock.frameCount());
    enter->StartTask("Reset");
    EXPECT_TRUE(enter->on);
    eng.Step();
    EXPECT_FALSE(enter->on);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Loops, OnStartRunsItsTriggerOnceAtStartAsAnEventWould) {
    auto [trigger, mark] = Marked("started");
    auto* start = trigger->node()->AddComponent<OnStart>();
    trigger->inhibitor = Node::Create("elsewhere");
    eng.Run(3);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"started@0:2"}));
    EXPECT_EQ(trigger->inhibitor.get(), trigger->node());
    ASSERT_EQ(trigger->stimulators.size(), 1u);
    EXPECT_EQ(trigger->stimulators[0].get(), start);
    start->InternalStimulation();  // listed once however often it stimulates
    EXPECT_EQ(trigger->stimulators.size(), 1u);

    // Without a trigger on its cell it does nothing.
    Node::Create("bare")->AddComponent<OnStart>();
    eng.Step();
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Loops, OnStartListedInATriggerLosesThatRunOnlyAndTheFrameGoesOn) {
    auto [failing, before] = Marked("failing");
    auto* start = failing->node()->AddComponent<OnStart>();
    frames::Mark* after = AddMark(failing->node(), "after");
    failing->func = {before, start, after};
    auto [nerve, nerveMark] = Marked("nerve");
    failing->nerves.push_back(nerve);
    auto [other, otherMark] = Marked("other");
    eng.Step();  // OnStart's own start-up run, as an event would
    record.clear();
    log.clear();

    Each([&] {
        failing->Trig();
        other->Trig();  // the same caller goes on
    });
    eng.Step();
    const std::string f = std::to_string(eng.clock.frameCount() - 1);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"failing@" + f, "other@" + f}));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();  // caught by the trigger, not by the frame loop
    const std::string error = "| Error   | Exception in failing (Brelum.OnStart): OnStart.Trig is not implemented";
    EXPECT_TRUE(log.contains(error));
    EXPECT_EQ(log.text().find(error), log.text().rfind(error));
    EXPECT_THROW(start->Trig(), std::logic_error);
}
