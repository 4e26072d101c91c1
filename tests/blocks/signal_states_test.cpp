#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "blocks/signal_states.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/content.hpp"
#include "tests/blocks/frames.hpp"

using namespace Brelum;
using engine::Node;

namespace {

struct SignalStates : frames::Fixture {
    // A cell carrying condition T, a trigger gated by it with one stamping block,
    // and (optionally) a heartbeat child that makes T live every frame.
    template <class T>
    std::pair<T*, frames::Mark*> Conditioned(const std::string& label, bool heartbeat) {
        Node* cell = Node::Create(label);
        T* state = cell->AddComponent<T>();
        auto* t = cell->AddComponent<Trigger>();
        t->state = state;
        frames::Mark* m = AddMark(cell, label);
        t->func.push_back(m);
        if (heartbeat) Node::Create("Life", cell)->AddComponent<Life>();
        return {state, m};
    }
};

}  // namespace

TEST_F(SignalStates, SignalStimulatesOnceInTheNextStepAndClears) {
    auto [signal, mark] = Conditioned<Signal>("signal", false);
    eng.Run(2);
    EXPECT_EQ(mark->runs, 0);
    signal->on = true;
    signal->on = true;  // set twice before the next frame: still one stimulation
    eng.Step();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"signal@2"}));
    EXPECT_FALSE(signal->on);
    EXPECT_FALSE(signal->isOn());
    eng.Run(2);
    EXPECT_EQ(mark->runs, 1);
}

TEST_F(SignalStates, SwitcherFollowsItsSwitchesAndNeverStimulates) {
    auto [sw, mark] = Conditioned<Switcher>("switcher", false);
    const engine::TypeInfo* type = engine::TypeOf<Switcher>();
    auto call = [&](const char* name) { type->method(name)->invoke(engine::Instance::Of(sw)); };
    EXPECT_FALSE(sw->isOn());
    call("Switch");
    EXPECT_TRUE(sw->isOn());
    call("SwitchOFF");
    EXPECT_FALSE(sw->isOn());
    call("SwitchON");
    call("SwitchON");
    EXPECT_TRUE(sw->isOn());
    call("Switch");
    EXPECT_FALSE(sw->isOn());
    eng.Run(3);
    EXPECT_EQ(mark->runs, 0);
}

TEST_F(SignalStates, BeginStimulatesOnceAtStartAndEnableAtEveryEnable) {
    auto [begin, beginMark] = Conditioned<Begin>("begin", false);
    auto [enable, enableMark] = Conditioned<Enable>("enable", false);
    GetOwn<Trigger>(enable->node())->threshold = 0;  // several enables in one frame each act
    // Enable acts in its enable step, at once when added to an active cell: before its trigger was added.
    EXPECT_TRUE(Runs().empty());
    EXPECT_TRUE(log.contains("hello"));
    eng.Run(3);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"begin@0:2"}));
    EXPECT_TRUE(begin->on);
    EXPECT_TRUE(enable->on);
    enable->Live();  // a later evaluation turns it off
    EXPECT_FALSE(enable->on);

    record.clear();
    enable->setEnabled(false);
    enable->setEnabled(true);
    enable->node()->SetActive(false);
    enable->node()->SetActive(true);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"enable@3:0", "enable@3:0"}));
    int hellos = 0;
    for (size_t at = log.text().find("hello"); at != std::string::npos; at = log.text().find("hello", at + 1)) ++hellos;
    EXPECT_EQ(hellos, 3);  // written whatever the debug flag says
    // A reset in the authoring editor starts Begin again.
    record.clear();
    begin->OnEditorReset();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"begin@3:0"}));
}

TEST_F(SignalStates, OnChangeIsOnAtTheFirstCellAndAtEachOtherCell) {
    auto [change, mark] = Conditioned<OnChange>("change", true);
    change->stimulateTwice = false;  // count the evaluations that are on
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    struct Step {
        Node* cell;
        bool on;
    } script[] = {{nullptr, false}, {a, true}, {a, false}, {a, false}, {b, true}, {b, false}, {a, true}};
    int frame = 0;
    for (const Step& s : script) {
        SCOPED_TRACE(frame++);
        change->Cell = s.cell;
        const int before = mark->runs;
        eng.Step();
        EXPECT_EQ(change->on, s.on);
        EXPECT_EQ(mark->runs - before, s.on ? 1 : 0);
    }
}

TEST_F(SignalStates, EventDrivenStateLatchesOnEnterEdgesAndTheExitWins) {
    auto [latch, mark] = Conditioned<EventDrivenState>("latch", true);
    auto* enter = Node::Create("enter")->AddComponent<State>();
    auto* exit = Node::Create("exit")->AddComponent<State>();
    latch->Enter = enter;
    latch->Exit = exit;
    latch->debug = true;
    struct Step {
        bool enter, exit, latched;
    } script[] = {
        {false, false, false}, {true, false, true},  {true, false, true}, {false, false, true},
        {false, true, false},  {false, false, false}, {true, true, false},  // both rise between two evaluations
        {true, false, false},  {false, false, false}, {true, false, true},
    };
    int frame = 0;
    for (const Step& s : script) {
        SCOPED_TRACE(frame++);
        enter->on = s.enter;
        exit->on = s.exit;
        eng.Step();
        EXPECT_EQ(latch->on, s.latched);
    }
    EXPECT_TRUE(log.contains("6 | Enter State >enter (Brelum.State) = True(False-True)"));
    EXPECT_TRUE(log.contains("6 | Exit State >exit (Brelum.State) = True(False-True)"));
    EXPECT_TRUE(log.contains("6 | EventDrivenState >latch (engine.Node) = False(Enter=True Exit=True)"));

    // A missing Exit never clears the latch; OnStay edges follow the state while it holds.
    latch->Exit.reset();
    latch->EnterEvent = TriggerType::OnStay;
    enter->on = true;
    eng.Run(2);
    EXPECT_TRUE(latch->on);
}

TEST_F(SignalStates, HasChangedAnswersWhetherTheCellIsAnotherOne) {
    auto* block = Node::Create("block")->AddComponent<HasChanged>();
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    struct Run {
        Node* cell;
        bool ans;
    } runs[] = {{nullptr, false}, {a, true}, {a, false}, {b, true}, {nullptr, false}, {b, false}, {a, true}};
    for (const Run& r : runs) {
        block->Cell = r.cell;
        block->ans = !r.ans;
        block->Trig();
        EXPECT_EQ(block->ans, r.ans);
    }
}

TEST_F(SignalStates, HasEvolvedSeesTheSameCellAgainWithinItsTime) {
    auto* block = Node::Create("block")->AddComponent<HasEvolved>();
    Node* a = Node::Create("a");
    block->obj = a;
    struct Case {
        int framesApart;  // at 60 frames a second
        float timeScale;
        bool ans;
    } cases[] = {{30, 1, true}, {120, 1, false}, {60, 1, true},
                 {30, 4, false},  // half a second of frames is two seconds of scaled time
                 {120, 0.25f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesApart);
        eng.clock.timeScale = c.timeScale;
        block->_obj.reset();
        block->Trig();  // another cell than at the previous run: `ans` keeps its value
        EXPECT_FALSE(block->ans);
        eng.Run(c.framesApart);
        block->Trig();
        EXPECT_EQ(block->ans, c.ans);
        eng.Step();  // true until the next frame
        EXPECT_FALSE(block->ans);
    }
    block->debug = true;
    block->Trig();
    EXPECT_TRUE(log.contains("a (engine.Node) | a (engine.Node)"));
}

TEST_F(SignalStates, EventOldGivesTheLegacyEdgesOfItsBoundInput) {
    auto* block = Node::Create("block")->AddComponent<EventOld>();
    struct Step {
        bool run;  // the block runs in this frame
        bool state;
        bool enter, stay, exit;
    } script[] = {
        {true, true, true, false, false},  {true, true, false, true, false},  {true, true, false, true, false},
        {false, true, false, false, false}, {true, true, true, true, false},  // a frame without a run: enter again
        {true, false, false, false, true},  {true, false, false, false, false},
    };
    for (TriggerType kind : {TriggerType::OnEnter, TriggerType::OnStay, TriggerType::OnExit}) {
        SCOPED_TRACE(static_cast<int>(kind));
        block->trigger = kind;
        block->previous = block->current = false;
        block->last = -5;
        int frame = 0;
        for (const Step& s : script) {
            SCOPED_TRACE(frame++);
            if (s.run) {
                block->state = s.state;
                block->Trig();
                const bool want = kind == TriggerType::OnEnter ? s.enter : kind == TriggerType::OnStay ? s.stay : s.exit;
                EXPECT_EQ(block->on, want);
            }
            eng.Step();
        }
    }
    block->inhibited = true;
    block->trigger = TriggerType::OnStay;
    block->Trig();
    EXPECT_FALSE(block->on);
}

TEST_F(SignalStates, AstreinteCountsTheDutyInsideTheNightWindow) {
    auto* block = Node::Create("block")->AddComponent<Astreinte>();
    struct Case {
        int from, to, start, end, resume;
        int newResume, delta;
    } cases[] = {
        {20, 28, 22, 30, 32, 38, 6},
        {20, 28, 10, 18, 32, 32, 6},  // before the window: the recovery keeps its previous value
        {20, 28, 18, 24, 25, 29, 4},
        {20, 28, 29, 31, 33, 33, 4},  // after the window
    };
    for (const Case& c : cases) {
        block->limiteVingtHeure = c.from;
        block->limiteQuatreHeure = c.to;
        block->astreinteDebut = c.start;
        block->astreinteFin = c.end;
        block->repriseTravail = c.resume;
        block->Trig();
        EXPECT_EQ(block->nouvelleReprise, c.newResume);
        EXPECT_EQ(block->deltaRecup, c.delta);
    }
}

// ---------------- TrigOnDestroy ----------------

namespace {

// Counts the lifecycle calls of every probe by label.
struct Calls {
    std::map<std::string, int> disable, destroy;
};

struct Probe : engine::Component {
    Calls* calls = nullptr;
    std::string label;
    void OnDisable() override { ++calls->disable[label]; }
    void OnDestroy() override { ++calls->destroy[label]; }
};

// A block that writes what it sees of its cell, and can destroy an object at once.
struct Witness : Function {
    std::vector<std::string>* seen = nullptr;
    engine::Ref<engine::Object> victim;
    bool destroyVictim = false;
    void Trig() override {
        Node* cell = node();
        std::string s = engine::IsAlive(cell) ? cell->name() : std::string("<missing cell>");
        if (auto* c = cell ? cell->GetComponent<Content>() : nullptr) s += " holds " + c->value.ToString();
        if (auto* t = cell ? GetOwn<Trigger>(cell) : nullptr) s += t->isActiveAndEnabled() ? " live" : " idle";
        seen->push_back(s);
        if (destroyVictim) engine::Object::DestroyImmediate(victim.get());
    }
};

}  // namespace

TEST_F(SignalStates, TrigOnDestroyRunsItsFunctionThenItsTriggerOnAWholeCell) {
    std::vector<std::string> seen;
    for (bool trigOnDestroyFirst : {true, false}) {
        SCOPED_TRACE(trigOnDestroyFirst);
        seen.clear();
        Node* cell = Node::Create("doomed");
        TrigOnDestroy* tod = trigOnDestroyFirst ? cell->AddComponent<TrigOnDestroy>() : nullptr;
        auto* trigger = cell->AddComponent<Trigger>();
        if (!tod) tod = cell->AddComponent<TrigOnDestroy>();
        cell->AddComponent<Content>()->value = engine::Value("42");
        auto* inList = cell->AddComponent<Witness>();
        inList->seen = &seen;
        trigger->func.push_back(inList);
        auto* fn = Node::Create("function")->AddComponent<Witness>();
        fn->seen = &seen;
        tod->function = fn;
        eng.Step();
        EXPECT_TRUE(seen.empty());  // TrigOnDestroy's Trig does nothing
        tod->Trig();
        EXPECT_TRUE(seen.empty());

        engine::Ref<Node> gone(cell);
        engine::Object::Destroy(cell);
        EXPECT_TRUE(seen.empty());
        eng.Step();  // destroyed at the end of the frame
        EXPECT_EQ(seen, (std::vector<std::string>{"function", "doomed holds 42 live"}));
        EXPECT_TRUE(Check::isNull(gone));
    }
    // Destroyed alone, it runs the trigger of its cell, which lives on.
    seen.clear();
    Node* cell = Node::Create("survivor");
    auto* trigger = cell->AddComponent<Trigger>();
    auto* w = cell->AddComponent<Witness>();
    w->seen = &seen;
    trigger->func.push_back(w);
    auto* tod = cell->AddComponent<TrigOnDestroy>();
    engine::Object::DestroyImmediate(tod);
    EXPECT_EQ(seen, (std::vector<std::string>{"survivor live"}));
    EXPECT_FALSE(Check::isNull(cell));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(SignalStates, TrigOnDestroyMayDestroyFromInsideItsDestruction) {
    // parent > doomed (trigger, probe, TrigOnDestroy, probe, witness, probe) > child (probe).
    enum Victim { OwnCell, Parent, SiblingComponent, Child, OwnTrigger, Itself };
    for (Victim v : {OwnCell, Parent, SiblingComponent, Child, OwnTrigger, Itself}) {
        SCOPED_TRACE(static_cast<int>(v));
        Calls calls;
        std::vector<std::string> seen;
        Node* parent = Node::Create("parent");
        Node* doomed = Node::Create("doomed", parent);
        auto probe = [&](Node* n, const std::string& label) {
            auto* p = n->AddComponent<Probe>();
            p->calls = &calls;
            p->label = label;
            return p;
        };
        probe(parent, "parent");
        // An earlier sibling destroyed from inside must not make the walk skip the next component.
        auto* trigger = doomed->AddComponent<Trigger>();
        Probe* sibling = probe(doomed, "first");
        auto* tod = doomed->AddComponent<TrigOnDestroy>();
        probe(doomed, "second");
        auto* w = doomed->AddComponent<Witness>();
        w->seen = &seen;
        trigger->func.push_back(w);
        probe(doomed, "third");
        Node* child = Node::Create("child", doomed);
        probe(child, "child");
        switch (v) {
            case OwnCell: w->victim = doomed; break;
            case Parent: w->victim = parent; break;
            case SiblingComponent: w->victim = sibling; break;
            case Child: w->victim = child; break;
            case OwnTrigger: w->victim = trigger; break;
            case Itself: w->victim = tod; break;
        }
        w->destroyVictim = true;
        eng.Step();

        engine::Ref<Node> doomedRef(doomed), childRef(child), parentRef(parent);
        engine::Object::DestroyImmediate(doomed);
        EXPECT_EQ(seen.size(), 1u);
        // Every probe of the destroyed subtree got OnDisable and OnDestroy exactly once, and reads missing.
        for (const char* label : {"first", "second", "third", "child"}) {
            SCOPED_TRACE(label);
            EXPECT_EQ(calls.disable[label], 1);
            EXPECT_EQ(calls.destroy[label], 1);
        }
        EXPECT_TRUE(Check::isNull(doomedRef));
        EXPECT_TRUE(Check::isNull(childRef));
        const bool parentGone = v == Parent;
        EXPECT_EQ(Check::isNull(parentRef), parentGone);
        EXPECT_EQ(calls.destroy["parent"], parentGone ? 1 : 0);
        eng.Run(2);  // memory released at the end of the frame; nothing runs on the dead
        if (!parentGone) {
            EXPECT_EQ(parent->childCount(), 0);
            engine::Object::DestroyImmediate(parent);
        }
        EXPECT_EQ(log.errorCount(), 0) << log.errors();
    }
}
