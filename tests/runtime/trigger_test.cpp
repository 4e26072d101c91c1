// The trigger: the gate rows, the watchdog, the block list with frame-stepped
// blocks, the nerves, wiring and clean-up, and the edge record.
#include "support.hpp"

#include "platform/node.hpp"
#include "runtime/binder.hpp"
#include "runtime/events.hpp"
#include "runtime/identity.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using rt::RuntimeTest;

namespace {

struct TriggerTest : RuntimeTest {
    std::vector<std::string> rec;

    struct Wired {
        engine::Node* cell;
        Trigger* trigger;
        rt::Recorder* block;
    };
    Wired make(const std::string& name, engine::Node* parent = nullptr) {
        engine::Node* n = engine::Node::Create(name, parent);
        auto* t = n->AddComponent<Trigger>();
        auto* b = n->AddComponent<rt::Recorder>();
        b->record = &rec;
        b->label = name;
        t->func.emplace_back(b);
        return {n, t, b};
    }
};

// One row of the gate: the fields before the call and what the call answers and consumes.
struct GateCase {
    const char* what;
    bool useState, stateOn, stimulusIsState, inhibited;
    int inhibitor;   // 0 none, 1 cell X
    int controller;  // 0 none, 1 cell X
    int stimulator;  // 0 none, 1 cell X, 2 cell Y
    bool onBefore;
    bool result, onAfter, stimulusConsumed, stimulatorConsumed;
};

const GateCase kGate[] = {
    // row 1: the controlling condition itself, or any stimulation when not inhibited
    {"1 own condition on", true, true, true, true, 0, 0, 0, false, true, true, true, false},
    {"1 own condition off", true, false, true, true, 0, 0, 0, true, false, false, true, false},
    {"1 not inhibited takes the value", true, true, false, false, 0, 0, 2, false, true, true, false, false},
    // row 1': a binder's stimulation (no stimulus) of an inhibited trigger
    {"1' refused", true, true, false, true, 0, 0, 2, true, false, false, false, false},
    // row 2: the inhibitor passes with the unchanged `on`
    {"2 inhibitor, on", false, false, false, true, 1, 0, 1, true, true, true, false, false},
    {"2 inhibitor, off", false, false, false, true, 1, 0, 1, false, false, false, false, false},
    // row 2': someone else; `on` is kept
    {"2' other cell", false, false, false, true, 1, 0, 2, true, false, true, false, false},
    // row 3: no controller
    {"3 spontaneous", false, false, false, true, 0, 0, 2, false, true, true, false, false},
    // row 4: the controller, consumed
    {"4 sequence", false, false, false, true, 0, 1, 1, false, true, true, false, true},
    // row 5: anyone else
    {"5 other cell", false, false, false, true, 0, 1, 2, true, false, false, false, false},
    {"5 no stimulator", false, false, false, true, 0, 1, 0, true, false, false, false, false},
};

}  // namespace

TEST_F(TriggerTest, GateRows) {
    for (const GateCase& c : kGate) {
        SCOPED_TRACE(c.what);
        engine::Node* x = engine::Node::Create("X");
        engine::Node* y = engine::Node::Create("Y");
        engine::Node* cell = engine::Node::Create("T");
        auto* cond = cell->AddComponent<State>();
        auto* t = cell->AddComponent<Trigger>();
        cond->on = c.stateOn;
        if (c.useState) t->state = cond;
        if (c.stimulusIsState) t->stimulus = cond;
        t->inhibited = c.inhibited;
        if (c.inhibitor) t->inhibitor = x;
        if (c.controller) t->controller = x;
        if (c.stimulator == 1) t->stimulator = x;
        if (c.stimulator == 2) t->stimulator = y;
        t->on = c.onBefore;
        const bool hadStimulus = t->stimulus.get() != nullptr;
        const bool hadStimulator = t->stimulator.get() != nullptr;

        EXPECT_EQ(t->IsOn(), c.result);
        EXPECT_EQ(t->on, c.onAfter);
        if (hadStimulus) {
            EXPECT_EQ(t->stimulus.get() == nullptr, c.stimulusConsumed);
        }
        if (hadStimulator) {
            EXPECT_EQ(t->stimulator.get() == nullptr, c.stimulatorConsumed);
        }
    }
}

TEST_F(TriggerTest, GateDiagnosticsOnlyWithDebug) {
    auto w = make("T");
    engine::Node* x = engine::Node::Create("X");
    w.trigger->controller = x;
    w.trigger->IsOn();
    EXPECT_TRUE(log.all.empty());
    w.trigger->debug = true;
    w.trigger->IsOn();
    EXPECT_TRUE(log.has("T (engine.Node) cannot be stimulated by null because it is controlled by X (engine.Node)\n"));
    EXPECT_TRUE(log.has("Stimulator null\n"));
    EXPECT_TRUE(log.has("Controller X (engine.Node)\n"));
}

TEST_F(TriggerTest, WatchdogAcrossFramesAtThresholdsOneThreeAndZero) {
    struct Row {
        int threshold;
        std::vector<int> runsAfterEachCall;  // over four calls in one frame
    };
    const Row rows[] = {
        {1, {1, 1, 1, 1}},
        {3, {0, 0, 1, 1}},
        {0, {1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.threshold);
        auto w = make("T");
        auto n = make("N");
        w.trigger->nerves.emplace_back(n.trigger);
        w.trigger->threshold = row.threshold;
        n.trigger->threshold = 0;
        for (int frame = 0; frame < 2; ++frame) {
            const int base = w.block->runs;
            const int nerveBase = n.block->runs;
            for (int call = 0; call < 4; ++call) {
                w.trigger->Trig();
                EXPECT_EQ(w.block->runs - base, row.runsAfterEachCall[call]);
                EXPECT_EQ(n.block->runs - nerveBase, row.runsAfterEachCall[call]);  // nerves only after the blocks ran
            }
            eng.Step();
        }
    }
}

TEST_F(TriggerTest, WatchdogWarningsWithDebug) {
    auto w = make("T");
    w.trigger->debug = true;
    w.trigger->Trig();
    w.trigger->Trig();
    EXPECT_TRUE(log.has("T Acts\n"));
    EXPECT_TRUE(log.has(" | Warning | T has already acted during this frame (0)"));
    EXPECT_TRUE(log.has("        0 |         | Internal Parallel EDA\nSerial ? True"));
    EXPECT_TRUE(log.has("        0 |         | _________________\nT (rt.Recorder)"));
    log.clear();
    w.trigger->threshold = 3;
    eng.Step();
    w.trigger->Trig();
    EXPECT_TRUE(log.has(" | Warning | Integrate stimulation 1/3"));
    w.trigger->threshold = 0;
    w.trigger->Trig();
    EXPECT_TRUE(log.has(" | Warning | Watchdog has been desactivated"));
}

TEST_F(TriggerTest, ListWithoutFrameSteppedBlockRunsWithinTheCall) {
    auto w = make("T");
    auto* b = w.cell->AddComponent<rt::Recorder>();
    b->record = &rec;
    b->label = "B";
    w.trigger->func.emplace_back(nullptr);  // missing elements are skipped
    w.trigger->func.emplace_back(b);
    auto n = make("N");
    w.trigger->nerves.emplace_back(n.trigger);
    w.trigger->Trig();
    EXPECT_EQ(rec, (std::vector<std::string>{"T", "B", "N"}));
}

TEST_F(TriggerTest, FrameSteppedBlockInTheMiddleIsAwaited) {
    auto w = make("T");
    auto* p = w.cell->AddComponent<rt::Waiter>();
    p->record = &rec;
    p->label = "P";
    p->frames = 2;
    auto* b = w.cell->AddComponent<rt::Recorder>();
    b->record = &rec;
    b->label = "B";
    w.trigger->func.emplace_back(p);
    w.trigger->func.emplace_back(b);
    auto n = make("N");
    w.trigger->nerves.emplace_back(n.trigger);
    EXPECT_TRUE(w.trigger->IsPTrigger());

    w.trigger->Trig();
    EXPECT_EQ(rec, (std::vector<std::string>{"T", "P:start"}));
    eng.Step();
    EXPECT_EQ(rec.size(), 2u);
    eng.Step();
    EXPECT_EQ(rec, (std::vector<std::string>{"T", "P:start", "P:end", "B", "N"}));
}

TEST_F(TriggerTest, DeactivatingTheCellMidWaitStopsTheRest) {
    auto w = make("T");
    auto* p = w.cell->AddComponent<rt::Waiter>();
    p->record = &rec;
    p->label = "P";
    auto* b = w.cell->AddComponent<rt::Recorder>();
    b->record = &rec;
    b->label = "B";
    w.trigger->func.emplace_back(p);
    w.trigger->func.emplace_back(b);
    auto n = make("N");
    w.trigger->nerves.emplace_back(n.trigger);
    w.trigger->Trig();
    eng.Step();
    w.cell->SetActive(false);
    eng.Run(4);
    EXPECT_EQ(rec, (std::vector<std::string>{"T", "P:start"}));
    // An inactive trigger ignores stimulations.
    w.trigger->Trig();
    EXPECT_EQ(rec.size(), 2u);
}

TEST_F(TriggerTest, NervesGetTheStimulatorAndTheOwnCondition) {
    auto up = make("Up");
    auto* cond = up.cell->AddComponent<State>();
    auto down = make("Down");
    down.trigger->controller = up.cell;  // passes only a stimulation by Up (row 4)
    up.trigger->nerves.emplace_back(down.trigger);
    eng.Step();  // Start caches the own condition
    EXPECT_EQ(up.trigger->stimulusState.get(), cond);
    up.trigger->Trig();
    EXPECT_EQ(down.block->runs, 1);
    EXPECT_EQ(down.trigger->stimulus.get(), cond);
    EXPECT_EQ(down.trigger->stimulator.get(), nullptr);  // consumed by row 4
}

TEST_F(TriggerTest, NerveThatIsNoTriggerIsReportedAndStillRun) {
    auto w = make("T");
    auto* other = engine::Node::Create("O")->AddComponent<rt::Recorder>();
    w.trigger->nerves.emplace_back(other);
    w.trigger->Trig();
    EXPECT_EQ(other->runs, 1);
    EXPECT_TRUE(log.has(" | Error   | Undefined Nerve detected Recorder"));
}

namespace {
// A frame-stepped block that raises, at once or after waiting `frames` frames.
struct Raiser : PFunction {
    std::vector<std::string>* record = nullptr;
    int frames = 0;
    engine::Task Do() override {
        if (record) record->push_back("R:start");
        for (int i = 0; i < frames; ++i) co_await engine::NextFrame{};
        throw std::runtime_error("raised by the block");
    }
};
// A plain block that raises.
struct Thrower : Function {
    void Trig() override { throw std::runtime_error("raised by the block"); }
};
// Counts its per-frame steps: shows that the frame goes on.
struct Ticker : engine::Component {
    int ticks = 0;
    void Update() override { ++ticks; }
};
}  // namespace

// A frame-stepped run that meets an error stops there: the rest of the list
// and the nerves never run, the error is logged, and the frame goes on.
TEST_F(TriggerTest, FrameSteppedRunStopsAtAnError) {
    struct Case {
        const char* what;
        int raiseAfter;  // frames the raising block waits; -1: a plain block raises after a waiting one
    };
    const Case cases[] = {{"frame-stepped block raises at once", 0},
                          {"frame-stepped block raises after two frames", 2},
                          {"plain block raises after a frame-stepped one", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        log.clear();
        auto w = make("T");
        w.trigger->func.clear();
        if (c.raiseAfter >= 0) {
            auto* r = w.cell->AddComponent<Raiser>();
            r->record = &rec;
            r->frames = c.raiseAfter;
            w.trigger->func.emplace_back(r);
        } else {
            auto* p = w.cell->AddComponent<rt::Waiter>();
            p->record = &rec;
            p->label = "P";
            p->frames = 1;
            w.trigger->func.emplace_back(p);
            w.trigger->func.emplace_back(w.cell->AddComponent<Thrower>());
        }
        w.trigger->func.emplace_back(w.block);
        auto n = make("N");
        w.trigger->nerves.emplace_back(n.trigger);
        auto* ticker = engine::Node::Create("ticker")->AddComponent<Ticker>();
        eng.Step();
        const int ticks = ticker->ticks;
        w.trigger->Trig();
        eng.Run(4);  // the raise comes within these frames
        EXPECT_TRUE(log.has("raised by the block"));
        EXPECT_EQ(log.count("raised by the block"), 1);
        EXPECT_EQ(w.block->runs, 0) << "the rest of the list ran";
        EXPECT_EQ(n.block->runs, 0) << "the nerves ran";
        EXPECT_EQ(ticker->ticks, ticks + 4) << "the frames went on";
        // The trigger is not stuck: a run without the raising block goes through.
        w.trigger->func = {engine::Ref<Function>(w.block)};
        w.trigger->Trig();
        EXPECT_EQ(w.block->runs, 1);
        EXPECT_EQ(n.block->runs, 1);
        engine::Object::Destroy(w.cell);
        engine::Object::Destroy(n.cell);
        eng.Step();
    }
}

// A long chain of triggers whose watchdogs are on is no loop: it runs whole.
// A chain as long without watchdog is stopped, and the error says what it found.
TEST_F(TriggerTest, LongChainsRunWithTheWatchdogOn) {
    constexpr int kLength = Trigger::kMaxDepth + 44;
    struct Case {
        const char* what;
        int offEvery;  // every n-th trigger has its watchdog off (0: none)
        int runs;      // triggers of the chain that run
    };
    const Case cases[] = {{"watchdog on everywhere", 0, kLength},
                          {"watchdog off on every other trigger", 2, kLength},
                          {"watchdog off everywhere", 1, Trigger::kMaxDepth}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        std::vector<Wired> chain;
        for (int i = 0; i < kLength; ++i) {
            chain.push_back(make("C" + std::to_string(i)));
            if (c.offEvery && i % c.offEvery == 0) chain.back().trigger->threshold = 0;
            if (i) chain[i - 1].trigger->nerves.emplace_back(chain.back().trigger);
        }
        eng.Step();
        chain.front().trigger->Trig();
        int ran = 0;
        for (const Wired& w : chain) ran += w.block->runs;
        EXPECT_EQ(ran, c.runs);
        if (c.runs == kLength) {
            EXPECT_FALSE(log.has("stimulation refused"));
        } else {
            EXPECT_EQ(log.count("stimulation refused"), 1);
            EXPECT_TRUE(log.has("runs of triggers without watchdog nested too deep"));
            EXPECT_FALSE(log.has("a loop of stimulations"));
        }
        for (const Wired& w : chain) engine::Object::Destroy(w.cell);
        eng.Step();
    }
}

// Only a nesting far beyond what scenes wire is refused whatever the
// watchdogs say, to keep the stack whole; the error says what it found.
TEST_F(TriggerTest, NestingBeyondAnyScenesIsRefused) {
    const int length = Trigger::kMaxNesting + 10;
    std::vector<Wired> chain;
    for (int i = 0; i < length; ++i) {
        chain.push_back(make("C" + std::to_string(i)));
        if (i) chain[i - 1].trigger->nerves.emplace_back(chain.back().trigger);
    }
    chain.front().trigger->Trig();
    int ran = 0;
    for (const Wired& w : chain) ran += w.block->runs;
    EXPECT_EQ(ran, Trigger::kMaxNesting);
    EXPECT_EQ(log.count("stimulation refused: trigger runs nested too deep"), 1);
}

// A cycle of triggers whose watchdogs are off must end, not overflow the stack.
TEST_F(TriggerTest, CycleWithWatchdogOffIsStopped) {
    auto a = make("A");
    auto b = make("B");
    a.trigger->nerves.emplace_back(b.trigger);
    b.trigger->nerves.emplace_back(a.trigger);
    a.trigger->threshold = 0;
    b.trigger->threshold = 0;
    a.trigger->Trig();
    EXPECT_EQ(a.block->runs, Trigger::kMaxReentry);
    EXPECT_EQ(b.block->runs, Trigger::kMaxReentry);
    EXPECT_EQ(log.count("stimulation refused"), 1);
    // With the default watchdog the same cycle runs each trigger once per frame.
    a.trigger->threshold = 1;
    b.trigger->threshold = 1;
    eng.Step();
    a.trigger->Trig();
    EXPECT_EQ(a.block->runs, Trigger::kMaxReentry + 1);
    EXPECT_EQ(b.block->runs, Trigger::kMaxReentry + 1);
}

TEST_F(TriggerTest, SelfStimulationWithWatchdogOffIsStopped) {
    auto a = make("A");
    a.trigger->nerves.emplace_back(a.trigger);
    a.trigger->threshold = 0;
    a.trigger->Trig();
    EXPECT_EQ(a.block->runs, Trigger::kMaxReentry);
    eng.Step();
    a.trigger->nerves.clear();
    a.trigger->Trig();  // nothing is left over from the refused run
    EXPECT_EQ(a.block->runs, Trigger::kMaxReentry + 1);
}

TEST_F(TriggerTest, TracerSwitchesDebugOffAfterOneRun) {
    auto w = make("T");
    w.trigger->debug = true;
    w.trigger->tracer = true;
    w.trigger->Trig();
    EXPECT_FALSE(w.trigger->debug);
    EXPECT_FALSE(w.trigger->tracer);
}

TEST_F(TriggerTest, AddToCleansUpAndAddsOnce) {
    auto w = make("T");
    auto a = make("A");
    auto gone = make("G");
    w.trigger->nerves.emplace_back(gone.trigger);
    w.trigger->nerves.emplace_back(nullptr);
    engine::Object::DestroyImmediate(gone.cell);
    w.trigger->AddToNerves(a.trigger);
    w.trigger->AddToNerves(a.trigger);
    w.trigger->AddToNerves(nullptr);
    ASSERT_EQ(w.trigger->nerves.size(), 1u);
    EXPECT_EQ(w.trigger->nerves[0].get(), a.trigger);
    w.trigger->AddToStimulators(a.trigger);
    EXPECT_EQ(w.trigger->stimulators.size(), 1u);
}

TEST_F(TriggerTest, DestroyRemovesTheWiredBinderCellsButNotModelsNorItsOwnCell) {
    auto w = make("T");
    auto b1 = make("Binder1");
    auto b2 = make("Binder2");
    auto* id = b2.cell->AddComponent<Identity>();
    id->source = id;  // a model
    w.trigger->nerves.emplace_back(b1.trigger);
    w.trigger->nerves.emplace_back(b2.trigger);
    // A listener on the trigger's own cell joins its stimulators when an event reaches it.
    auto* listener = w.cell->AddComponent<OnEvent>();
    w.trigger->stimulators.emplace_back(listener);
    engine::Ref<engine::Node> c1(b1.cell), c2(b2.cell), own(w.cell);
    w.trigger->Destroy();
    eng.Step();
    EXPECT_FALSE(c1);
    EXPECT_TRUE(c2);
    EXPECT_TRUE(own);
    EXPECT_TRUE(log.has("T has attempted to delete a model Binder2 (engine.Node)"));
}

TEST_F(TriggerTest, DestroyingTheCellRemovesBothBinderCells) {
    auto w = make("T");
    auto b1 = make("Binder1");
    auto b2 = make("Binder2");
    w.trigger->nerves.emplace_back(b1.trigger);
    w.trigger->stimulators.emplace_back(b2.trigger);
    engine::Ref<engine::Node> c1(b1.cell), c2(b2.cell);
    engine::Object::Destroy(w.cell);
    eng.Step();
    EXPECT_FALSE(c1);
    EXPECT_FALSE(c2);
}

TEST_F(TriggerTest, ShadowConnectionCleanUpKeepsOnlyBinderBackedWiring) {
    auto w = make("T");
    auto backed = make("BinderCell");
    auto* binder = backed.cell->AddComponent<Binder>();
    binder->sCell = w.cell;
    binder->tCell = w.cell;
    auto stray = make("Stray");
    w.trigger->nerves = {engine::Ref<Function>(backed.trigger), engine::Ref<Function>(stray.trigger), nullptr};
    w.trigger->stimulators = {engine::Ref<Function>(backed.trigger), engine::Ref<Function>(stray.trigger)};
    auto* own = w.cell->AddComponent<OnEvent>();
    own->source = w.trigger;
    auto other = make("Other");
    auto* foreign = w.cell->AddComponent<OnEvent>();
    foreign->source = other.trigger;
    w.trigger->events = {engine::Ref<Function>(own), engine::Ref<Function>(foreign)};
    w.trigger->ShadowConnectionCleanUp();
    ASSERT_EQ(w.trigger->nerves.size(), 2u);
    EXPECT_EQ(w.trigger->nerves[0].get(), backed.trigger);
    EXPECT_EQ(w.trigger->nerves[1].get(), nullptr);
    ASSERT_EQ(w.trigger->stimulators.size(), 1u);
    ASSERT_EQ(w.trigger->events.size(), 1u);
    EXPECT_EQ(w.trigger->events[0].get(), own);
    EXPECT_EQ(log.count("Shadow Connection"), 1);
}

TEST_F(TriggerTest, GetInhibitorIsTheSourceOfTheFirstControllingBinder) {
    auto w = make("T");
    auto data = make("Data");
    auto* db = data.cell->AddComponent<Binder>();
    db->target = w.trigger;
    db->tGene = "text";
    auto ctl = make("Control");
    auto* cb = ctl.cell->AddComponent<Binder>();
    engine::Node* src = engine::Node::Create("Source");
    cb->target = w.trigger;
    cb->tGene = "on";
    cb->sCell = src;
    EXPECT_EQ(w.trigger->GetInhibitor(), nullptr);
    w.trigger->stimulators = {engine::Ref<Function>(data.trigger), engine::Ref<Function>(ctl.trigger)};
    EXPECT_EQ(w.trigger->GetInhibitor(), src);
}

TEST_F(TriggerTest, EdgeRecord) {
    auto* cond = engine::Node::Create("c")->AddComponent<State>();
    const bool values[] = {false, true, true, false};
    struct Row {
        TriggerType type;
        std::vector<bool> answers;
    };
    const Row rows[] = {
        {TriggerType::OnEnter, {false, true, false, false}},
        {TriggerType::OnStay, {false, false, true, false}},
        {TriggerType::OnExit, {false, false, false, true}},
        {TriggerType::OnOn, {false, false, false, false}},
        {TriggerType::OnOff, {false, false, false, false}},
    };
    for (const Row& row : rows) {
        TriggerEvent e;
        e.state = cond;
        e.trigger = row.type;
        for (int i = 0; i < 4; ++i) {
            cond->on = values[i];
            EXPECT_EQ(e.isOn(), row.answers[i]) << static_cast<int>(row.type) << " call " << i;
            EXPECT_EQ(e.on, row.answers[i]);
        }
    }
    TriggerEvent e;
    eng.Step();
    e.SaveState();
    EXPECT_TRUE(e.continuous);  // last 0, frame 1
    eng.Step();
    EXPECT_TRUE(e.isContinuous());
    eng.Run(2);
    EXPECT_FALSE(e.isContinuous());
}

// The block and nerve lists a run keeps between frames follow edits of the lists.
TEST_F(TriggerTest, KeptListsFollowEdits) {
    auto w = make("T");
    auto n1 = make("N1");
    auto n2 = make("N2");
    w.trigger->nerves.emplace_back(n1.trigger);
    auto* other = w.cell->AddComponent<rt::Recorder>();
    eng.Run(2);
    w.trigger->Trig();
    eng.Step();
    // Replaced in place, with no change of the scene's structure in between.
    const auto version = engine::Engine::structureVersion();
    w.trigger->func[0] = other;
    w.trigger->nerves[0] = n2.trigger;
    w.trigger->Trig();
    EXPECT_EQ(engine::Engine::structureVersion(), version);
    EXPECT_EQ(w.block->runs, 1);
    EXPECT_EQ(other->runs, 1);
    EXPECT_EQ(n1.block->runs, 1);
    EXPECT_EQ(n2.block->runs, 1);
    eng.Step();
    // An element destroyed is skipped; a frame-stepped block put in makes the list wait.
    engine::Object::DestroyImmediate(other);
    auto* p = w.cell->AddComponent<rt::Waiter>();
    p->frames = 1;
    w.trigger->func.emplace_back(p);
    EXPECT_TRUE(w.trigger->IsPTrigger());
    w.trigger->Trig();
    EXPECT_EQ(n2.block->runs, 1);
    eng.Step();
    EXPECT_EQ(n2.block->runs, 2);
}
