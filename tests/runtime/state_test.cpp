// Conditions and heartbeats: the parent tally, falling edges, the once-per-
// frame count of each child's report, and the diagnostics texts.
#include "support.hpp"

#include "platform/node.hpp"
#include "runtime/fractal.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using rt::RuntimeTest;

namespace {

// A heartbeat whose value the test sets.
struct Beat : Life {
    bool value = true;
    bool isOn() override { return value; }
};

struct StateTest : RuntimeTest {
    engine::Node* press = nullptr;
    State* cond = nullptr;
    rt::Recorder* block = nullptr;

    // A cell "Press" with a base condition and a trigger holding one block.
    void makePress() {
        press = engine::Node::Create("Press");
        cond = press->AddComponent<State>();
        auto* t = press->AddComponent<Trigger>();
        block = press->AddComponent<rt::Recorder>();
        t->func.emplace_back(block);
    }
    template <class T = Beat>
    T* child(const std::string& name) {
        return engine::Node::Create(name, press)->AddComponent<T>();
    }
};

}  // namespace

TEST_F(StateTest, ParentTurnsOnAtTheReportThatCompletesItsTally) {
    makePress();
    child("Life1");
    child("Life2");
    engine::Node::Create("plain", press);  // a child without a condition does not count
    EXPECT_EQ(cond->StateChildren(), 2);
    eng.Step();
    EXPECT_TRUE(cond->on);
    EXPECT_EQ(cond->signal, 2);
    EXPECT_EQ(block->runs, 1);  // silent at the first report, once at the second
    eng.Step();
    EXPECT_EQ(block->runs, 2);
}

TEST_F(StateTest, FallingEdgeStimulatesOnceThenSilence) {
    makePress();
    Beat* a = child("A");
    child("B");
    eng.Step();
    ASSERT_EQ(block->runs, 1);
    a->value = false;
    eng.Step();  // A reports off first: tally -1, the parent turns off and passes the edge on
    EXPECT_FALSE(cond->on);
    EXPECT_FALSE(cond->old);
    EXPECT_EQ(block->runs, 2);
    eng.Run(3);
    EXPECT_EQ(block->runs, 2);
}

TEST_F(StateTest, RestartGivesOneOffFrame) {
    makePress();
    Life* a = child<Life>("A");
    eng.Step();
    ASSERT_TRUE(cond->on);
    a->restart = true;
    eng.Step();
    EXPECT_FALSE(cond->on);
    EXPECT_FALSE(a->restart);
    eng.Step();
    EXPECT_TRUE(cond->on);
}

TEST_F(StateTest, WithoutStimulateTwiceTheFallingEdgeSendsNothing) {
    makePress();
    cond->stimulateTwice = false;
    Beat* a = child("A");
    eng.Step();
    a->value = false;
    eng.Step();
    EXPECT_FALSE(cond->on);
    EXPECT_TRUE(cond->old);
    EXPECT_EQ(block->runs, 1);
}

TEST_F(StateTest, ChildThatNeverReportsKeepsTheParentOff) {
    makePress();
    child("A");
    child("inactive")->node()->SetActive(false);
    child("disabled")->setEnabled(false);
    EXPECT_EQ(cond->StateChildren(), 3);
    eng.Run(3);
    EXPECT_FALSE(cond->on);
    EXPECT_TRUE(cond->inhibited);
    EXPECT_EQ(block->runs, 0);
}

// One child reporting twice in a frame (its per-frame step and a call of
// Reset() from a scene binding, here in the late step of the same frame)
// must not stand in for a sibling that never reported.
namespace {
struct LateReset : engine::Component {
    Life* beat = nullptr;
    bool restart = false;
    int frame = -1;  // the frame of the last repeated report
    void LateUpdate() override {
        if (!beat) return;
        beat->restart = restart;
        beat->Reset();
        frame = eng().clock.frameCount();
    }
    static engine::Engine& eng() { return *engine::Engine::current(); }
};
}  // namespace

TEST_F(StateTest, RepeatedReportsOfOneChildCountOnce) {
    makePress();
    Life* a = child<Life>("A");
    child<Life>("B")->setEnabled(false);
    auto* late = engine::Node::Create("late")->AddComponent<LateReset>();
    late->beat = a;
    eng.Step();
    // Both reports of A landed in the frame just stepped.
    ASSERT_EQ(late->frame, eng.clock.frameCount() - 1);
    EXPECT_EQ(cond->signal, 1);
    EXPECT_FALSE(cond->on);
    EXPECT_EQ(block->runs, 0);
    eng.Run(3);
    EXPECT_EQ(block->runs, 0);
    // An off report after an on one in the same frame still turns the tally to -1.
    late->restart = true;
    eng.Step();
    EXPECT_EQ(cond->signal, -1);
}

TEST_F(StateTest, ConditionWithoutParentConditionRunsItsTriggerAndStops) {
    engine::Node* root = engine::Node::Create("root");
    engine::Node* cell = engine::Node::Create("cell", root);
    cell->AddComponent<Life>();
    auto* t = cell->AddComponent<Trigger>();
    auto* r = cell->AddComponent<rt::Recorder>();
    t->func.emplace_back(r);
    eng.Run(2);
    EXPECT_EQ(r->runs, 2);
}

TEST_F(StateTest, DiagnosticsTexts) {
    makePress();
    cond->debug = true;
    Life* a = child<Life>("Life");
    a->debug = true;
    eng.Step();
    EXPECT_TRUE(log.has("Internal Stimulation\n"));
    EXPECT_TRUE(log.has("Upper Stimulation\n"));
    EXPECT_TRUE(log.has("Life(True) stimulates Press(1)\n"));
    EXPECT_TRUE(log.has("Press (engine.Node) = 1/1(False)True|False\n"));
    EXPECT_TRUE(log.has("Press reacts True\n"));
}

TEST_F(StateTest, NoDiagnosticsWithoutDebug) {
    makePress();
    child<Life>("Life");
    eng.Run(2);
    EXPECT_TRUE(log.all.empty());
}

TEST_F(StateTest, LifeVisibleFollowsTheFractalAndRendererVisibility) {
    engine::Node* cell = engine::Node::Create("v");
    cell->SetActive(false);
    auto* f = cell->AddComponent<fractal>();
    f->visible = false;
    auto* lv = cell->AddComponent<LifeVisible>();
    cell->SetActive(true);
    EXPECT_FALSE(lv->enabled());
    // Forced: re-evaluates one frame later.
    f->visible = true;
    lv->forced = true;
    lv->setEnabled(true);
    EXPECT_TRUE(lv->enabled());
    EXPECT_FALSE(lv->forced);
    f->visible = false;
    eng.Step();
    EXPECT_FALSE(lv->enabled());
    lv->OnBecameVisible();  // enabling runs the enable step: the fractal still hides it
    EXPECT_FALSE(lv->enabled());
    f->visible = true;
    lv->OnBecameVisible();
    EXPECT_TRUE(lv->enabled());
    lv->OnBecameInvisible();
    EXPECT_FALSE(lv->enabled());
}

// The lookups a stimulation keeps between frames follow every change of structure.
TEST_F(StateTest, KeptLookupsFollowStructureChanges) {
    makePress();
    Life* a = child<Life>("A");
    eng.Step();
    ASSERT_EQ(block->runs, 1);

    // A trigger added to the heartbeat's own cell is found.
    auto* own = a->node()->AddComponent<Trigger>();
    auto* ownBlock = a->node()->AddComponent<rt::Recorder>();
    own->func.emplace_back(ownBlock);
    eng.Step();
    EXPECT_EQ(ownBlock->runs, 1);
    EXPECT_EQ(block->runs, 2);

    // A second condition child: the parent waits for it.
    Beat* b = child("B");
    b->setEnabled(false);
    eng.Step();
    EXPECT_EQ(block->runs, 2);
    b->setEnabled(true);
    eng.Step();
    EXPECT_EQ(block->runs, 3);

    // Re-parented under another condition: the reports go there.
    engine::Node* other = engine::Node::Create("Other");
    auto* otherCond = other->AddComponent<State>();
    a->node()->SetParent(other);
    eng.Step();
    EXPECT_TRUE(otherCond->on);
    EXPECT_EQ(block->runs, 4);  // Press now has B alone

    // The parent's condition destroyed: the report ends at the cell.
    engine::Object::DestroyImmediate(otherCond);
    eng.Step();
    EXPECT_EQ(ownBlock->runs, 5);
}
