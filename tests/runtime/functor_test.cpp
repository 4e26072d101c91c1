// Invocation by name: Functor, PFunctor awaited by a trigger, RemoteTrig gating, AddDNA.
#include "support.hpp"

#include "platform/types.hpp"
#include "runtime/ability.hpp"
#include "blocks/operators.hpp"
#include "runtime/functor.hpp"
#include "runtime/state.hpp"
#include "runtime/shell_aids.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;

namespace Brelum::FunctorFixture {

// The target of the calls by name. Its operations cover the different outcomes: a plain call, a
// missing argument, an exception, an ambiguous name, a frame-stepped task and a name left out of
// the registry.
class Target : public engine::Component {
public:
    int calls = 0;
    int last = 0;
    // Shared with the recorder of the fixture, so one list shows the sequence of calls across
    // components. It stays null until a test sets it, hence the checks before each write.
    std::vector<std::string>* record = nullptr;
    void Poke() {
        ++calls;
        if (record) record->push_back("poke");
    }
    void Take(int x) { last = x; }
    void Fail() { throw std::runtime_error("inside"); }
    void Twice() {}
    void Twice(int) {}
    // A coroutine that writes its first entry as soon as it is started and its second after three
    // awaited frames. The gap between the two shows whether a caller waits for it.
    engine::Task Slow() {
        if (record) record->push_back("slow:start");
        for (int i = 0; i < 3; ++i) co_await engine::NextFrame{};
        if (record) record->push_back("slow:end");
    }
    void Hidden() { ++calls; }  // not declared to the registry
};

// One operation declared at several class levels: an override, a hiding
// declaration, and a class that overloads the name itself.
class Base : public engine::Component {
public:
    std::vector<std::string>* record = nullptr;
    virtual void Step() { if (record) record->push_back("base"); }
};
class Overrider : public Base {
public:
    void Step() override { if (record) record->push_back("overrider"); }
};
class Hider : public Base {
public:
    void Step() { if (record) record->push_back("hider"); }  // a second declaration, not an override
};
// Neither declares nor registers Step, so a call by name has to climb to Hider, and must stop
// there before it reaches Base.
class HiderChild : public Hider {};
// Registers the name twice at its own level, once without and once with an argument. That makes
// the name ambiguous, whereas one declaration per level is not.
class Overloader : public Base {
public:
    void Step() override { if (record) record->push_back("overloader"); }
    void Step(int) {}
};

}  // namespace Brelum::FunctorFixture

namespace Brelum::FunctorFixture {
// Names registered here are the ones a call by name can find. The casts on Twice choose one
// overload each, since the address of an overloaded member is not unique without them.
ENGINE_TYPE(Target, engine::Component) {
    r.method("Poke", &Target::Poke)
        .method("Take", &Target::Take)
        .method("Fail", &Target::Fail)
        .method("Twice", static_cast<void (Target::*)()>(&Target::Twice))
        .method("Twice", static_cast<void (Target::*)(int)>(&Target::Twice))
        .method("Slow", &Target::Slow);
}
// Each class registers its own Step and names its parent type, so a look-up on an Overrider meets
// the name at two levels and has to choose between them.
ENGINE_TYPE(Base, engine::Component) { r.method("Step", &Base::Step); }
ENGINE_TYPE(Overrider, Base) { r.method("Step", &Overrider::Step); }
ENGINE_TYPE(Hider, Base) { r.method("Step", &Hider::Step); }
ENGINE_TYPE(HiderChild, Hider) {}
ENGINE_TYPE(Overloader, Base) {
    r.method("Step", static_cast<void (Overloader::*)()>(&Overloader::Step))
        .method("Step", static_cast<void (Overloader::*)(int)>(&Overloader::Step));
}
}  // namespace Brelum::FunctorFixture

namespace {

using Brelum::FunctorFixture::Target;

// Trigger, target and recorder sit on one cell, and target and recorder write to the same list. An
// "after" entry means that the trigger went on past the block under test, and its place in the
// list shows when.
struct FunctorTest : rt::RuntimeTest {
    std::vector<std::string> rec;
    engine::Node* cell = nullptr;
    Trigger* trigger = nullptr;
    Target* target = nullptr;
    rt::Recorder* after = nullptr;
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        cell = engine::Node::Create("cell");
        trigger = cell->AddComponent<Trigger>();
        target = cell->AddComponent<Target>();
        target->record = &rec;
        after = cell->AddComponent<rt::Recorder>();
        after->record = &rec;
        after->label = "after";
    }
    // Adds a block of the given type aimed at the target and queues it ahead of the recorder. It
    // appends to the trigger's list, so a test that calls it repeatedly must clear the list in
    // between.
    template <class F>
    F* block(const std::string& method) {
        auto* f = cell->AddComponent<F>();
        f->DNA = engine::Ref<engine::Component>(target);
        f->Method = method;
        trigger->func.emplace_back(f);
        trigger->func.emplace_back(after);
        return f;
    }
};

TEST_F(FunctorTest, InvokesByNameAndTheListGoesOn) {
    block<Functor>("Poke");
    trigger->Trig();
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(rec, (std::vector<std::string>{"poke", "after"}));
    // The sample component doubles its input when invoked by name.
    auto* m = cell->AddComponent<MonADN>();
    // The value 2.5 doubles to 5.0, and both are exact in binary floating point, so the plain
    // comparison holds. The Functor is triggered directly here, without a trigger's list.
    m->input = 2.5f;
    auto* f = cell->AddComponent<Functor>();
    f->DNA = engine::Ref<engine::Component>(m);
    f->Method = "MaFonction";
    f->Trig();
    EXPECT_EQ(m->output, 5.0f);
}

// A Functor turns every failure in this table into a log entry and lets the list go on, so the
// recorder runs in each case. PFunctor behaves differently when its operation raises, as a later
// test shows.
TEST_F(FunctorTest, FailuresAreLoggedAndTheNextBlockRuns) {
    struct Case {
        const char* method;
        bool missingTarget;
        const char* text;
    };
    const Case cases[] = {
        {"Nothing", false, "Nothing is not known in "},
        {"Hidden", false, "Hidden is not known in "},  // only registered operations are reached
        {"Poke", true, "functor error in Poke of null"},
        {"Take", false, "functor error in Take of "},    // needs an argument
        {"Fail", false, "functor error in Fail of cell (Brelum.FunctorFixture.Target)\ninside"},  // raises inside
        {"Twice", false, "functor error in Twice of "},  // several of that name
    };
    for (const auto& c : cases) {
        rec.clear();
        log.clear();
        auto* f = cell->AddComponent<Functor>();
        f->DNA = engine::Ref<engine::Component>(c.missingTarget ? nullptr : target);
        f->Method = c.method;
        // The list is replaced and not extended, so Functors from earlier cases stay on the cell
        // but are not run again.
        trigger->func = {engine::Ref<Function>(f), engine::Ref<Function>(after)};
        eng.Step();
        trigger->Trig();
        EXPECT_TRUE(log.has(c.text)) << c.method;
        EXPECT_EQ(rec, (std::vector<std::string>{"after"})) << c.method;
    }
    // Poke and Hidden both raise this counter. Zero proves that the unregistered operation was not
    // reached and that the case with the null target did not fall back on another component.
    EXPECT_EQ(target->calls, 0);
}

// An operation registered at several class levels runs its most derived
// declaration; only a class that declares the name twice itself is ambiguous.
TEST_F(FunctorTest, MostDerivedDeclarationWins) {
    using namespace Brelum::FunctorFixture;
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas below can convert to because they capture
        // nothing.
        engine::Component* (*make)(engine::Node*);
        const char* ran;  // nullptr: ambiguous
    };
    const Case cases[] = {
        {"base alone", [](engine::Node* n) -> engine::Component* { return n->AddComponent<Base>(); }, "base"},
        {"override", [](engine::Node* n) -> engine::Component* { return n->AddComponent<Overrider>(); }, "overrider"},
        {"hiding", [](engine::Node* n) -> engine::Component* { return n->AddComponent<Hider>(); }, "hider"},
        {"inherited hiding", [](engine::Node* n) -> engine::Component* { return n->AddComponent<HiderChild>(); },
         "hider"},
        {"own overloads", [](engine::Node* n) -> engine::Component* { return n->AddComponent<Overloader>(); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        log.clear();
        // All the classes in the table derive from Base, so the cast is valid and gives one way to
        // set the record for each of them.
        auto* component = static_cast<Base*>(c.make(cell));
        component->record = &rec;
        auto* f = cell->AddComponent<Functor>();
        f->DNA = engine::Ref<engine::Component>(component);
        f->Method = "Step";
        trigger->func = {engine::Ref<Function>(f), engine::Ref<Function>(after)};
        eng.Step();
        trigger->Trig();
        if (c.ran) {
            EXPECT_EQ(rec, (std::vector<std::string>{c.ran, "after"}));
            // The message after the check is evaluated when the check fails, so front() is not
            // called on an empty log when there are no errors.
            EXPECT_EQ(log.count("Error"), 0) << log.texts().front();
        } else {
            // The ambiguous call runs neither overload, and the list still goes on to the
            // recorder.
            EXPECT_EQ(rec, (std::vector<std::string>{"after"}));
            EXPECT_TRUE(log.has("functor error in Step of "));
            EXPECT_TRUE(log.has("Ambiguous match"));
        }
    }
}

// The system's own operations declared at several levels: a block's Trig,
// a heartbeat's Reset, and the frame-stepped Reset of LifeVisible.
TEST_F(FunctorTest, OverriddenOperationsOfTheSystemAreReached) {
    auto* plus = cell->AddComponent<PLUS>();
    // The operands are texts but are added as numbers: "40" and "2" give "42", where joining them
    // would give "402".
    plus->x = "40";
    plus->y = "2";
    auto* f = cell->AddComponent<Functor>();
    f->DNA = engine::Ref<engine::Component>(plus);
    f->Method = "Trig";
    f->Trig();
    EXPECT_EQ(plus->output, "42");

    engine::Node* beat = engine::Node::Create("beat");
    auto* life = beat->AddComponent<Life>();
    auto* beatTrigger = beat->AddComponent<Trigger>();
    auto* beatBlock = beat->AddComponent<rt::Recorder>();
    beatTrigger->func.emplace_back(beatBlock);
    beatTrigger->threshold = 0;
    // The same Functor is pointed at another component, so target and name are looked up when it
    // runs and are not fixed by its first call.
    f->DNA = engine::Ref<engine::Component>(life);
    f->Method = "Reset";  // Life's, over State's
    f->Trig();
    // The recorder belongs to the trigger on the cell of the Life, so its single run shows that
    // Reset, called by name, stimulated that trigger.
    EXPECT_EQ(beatBlock->runs, 1);
    EXPECT_TRUE(life->on);

    // LifeVisible's Reset is frame-stepped: a PFunctor holds the list one frame for it.
    auto* visible = beat->AddComponent<LifeVisible>();
    auto* p = cell->AddComponent<PFunctor>();
    p->DNA = engine::Ref<engine::Component>(visible);
    p->Method = "Reset";
    trigger->func = {engine::Ref<Function>(p), engine::Ref<Function>(after)};
    eng.Step();
    // Cleared after the frame step, so the error count at the end covers the run of the PFunctor
    // alone.
    log.clear();
    trigger->Trig();
    EXPECT_TRUE(rec.empty());
    eng.Step();
    EXPECT_EQ(rec, (std::vector<std::string>{"after"}));
    EXPECT_EQ(log.count("Error"), 0);
}

// The task starts within Trig and then waits three frames. After two steps the list is still held;
// after four the task has ended and the recorder has run, in that sequence.
TEST_F(FunctorTest, FrameSteppedOperationHoldsTheList) {
    block<PFunctor>("Slow");
    trigger->Trig();
    EXPECT_EQ(rec, (std::vector<std::string>{"slow:start"}));
    eng.Step();
    eng.Step();
    EXPECT_EQ(rec.size(), 1u);
    eng.Step();
    eng.Step();
    EXPECT_EQ(rec, (std::vector<std::string>{"slow:start", "slow:end", "after"}));
}

// Even an operation that finishes at once makes a PFunctor hold the list: "poke" is there straight
// after Trig, while "after" needs frames to pass.
TEST_F(FunctorTest, PlainOperationHoldsTheListOneFrame) {
    block<PFunctor>("Poke");
    trigger->Trig();
    EXPECT_EQ(rec, (std::vector<std::string>{"poke"}));
    eng.Step();
    eng.Step();
    EXPECT_EQ(rec, (std::vector<std::string>{"poke", "after"}));
}

// A PFunctor lets the error of its operation end its task: the trigger
// waiting for it stops there, and the frame goes on.
TEST_F(FunctorTest, FrameSteppedOperationThatRaisesStopsTheList) {
    for (const char* method : {"Fail", "Take", "Twice"}) {  // raises inside; needs an argument; ambiguous
        SCOPED_TRACE(method);
        rec.clear();
        log.clear();
        block<PFunctor>(method);
        // A second trigger hangs on the nerves of the first. It shows that the failure stops what
        // follows the list as well as the rest of the list.
        auto* down = engine::Node::Create("down")->AddComponent<Trigger>();
        auto* downBlock = down->node()->AddComponent<rt::Recorder>();
        down->func.emplace_back(downBlock);
        trigger->nerves = {engine::Ref<Function>(down)};
        eng.Step();
        trigger->Trig();
        // Three frames are more than the two in which a held list goes on after a plain operation,
        // so an empty record means the list was stopped and not merely late.
        eng.Run(3);
        EXPECT_TRUE(rec.empty()) << "the rest of the list ran";
        EXPECT_EQ(downBlock->runs, 0) << "the nerves ran";
        EXPECT_TRUE(log.has(std::string("Exception in task 'Do'")));
        // block() appends, so without clearing the next method would run behind the failed one of
        // this pass.
        trigger->func.clear();
        trigger->nerves.clear();
    }
}

// An unknown name is reported during Trig and does not raise. In contrast to an operation that
// fails, the list continues and the recorder has run after one step.
TEST_F(FunctorTest, UnknownFrameSteppedOperationEndsAtOnce) {
    block<PFunctor>("Nothing");
    trigger->Trig();
    EXPECT_TRUE(log.has("Nothing is not known in "));
    eng.Step();
    EXPECT_EQ(rec, (std::vector<std::string>{"after"}));
}

// The caller, the remote cell and a third cell are separate nodes, because the gate of a trigger
// depends on which cell the stimulation comes from. The third has no trigger and serves as the
// stranger in these tests.
struct RemoteTest : rt::RuntimeTest {
    engine::Node *remote = nullptr, *other = nullptr;
    Trigger* t = nullptr;
    rt::Recorder* block = nullptr;
    RemoteTrig* rt = nullptr;
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        remote = engine::Node::Create("remote");
        t = remote->AddComponent<Trigger>();
        block = remote->AddComponent<rt::Recorder>();
        t->func.emplace_back(block);
        t->threshold = 0;
        other = engine::Node::Create("other");
        rt = engine::Node::Create("caller")->AddComponent<RemoteTrig>();
        rt->Cell = engine::Ref<engine::Node>(remote);
    }
};

// The condition is off and the inhibitor names another cell, so either could refuse the run. A
// forced run passes both and must leave them set as before, or the next ordinary stimulation would
// meet an open gate.
TEST_F(RemoteTest, ForcedRunPutsTheGateBack) {
    auto* cond = remote->AddComponent<State>();
    cond->on = false;
    t->state = engine::Ref<State>(cond);
    t->inhibitor = engine::Ref<engine::Node>(other);
    rt->Trig();
    EXPECT_EQ(block->runs, 1);
    EXPECT_EQ(t->state.get(), cond);
    EXPECT_EQ(t->inhibitor.get(), other);
    // Without forcing, the gate decides: the condition is off.
    rt->forced = false;
    rt->Trig();
    EXPECT_EQ(block->runs, 1);
    // A controller set on the trigger still refuses a forced run from elsewhere.
    rt->forced = true;
    // The forced run sets aside the condition and the inhibitor but not the controller, so the
    // count stays at 1.
    t->controller = engine::Ref<engine::Node>(other);
    rt->Trig();
    EXPECT_EQ(block->runs, 1);
}

// With inhibition on, the caller runs the trigger and also makes itself its inhibitor and one of
// its stimulators. From then on the caller still gets through, as the second run shows, and the
// other cell does not.
TEST_F(RemoteTest, InhibitionTakesControlOfTheGate) {
    rt->inhibition = true;
    rt->Trig();
    EXPECT_EQ(block->runs, 1);
    EXPECT_EQ(t->inhibitor.get(), rt->node());
    ASSERT_EQ(t->stimulators.size(), 1u);
    rt->Trig();
    EXPECT_EQ(t->stimulators.size(), 1u);  // joins once
    EXPECT_EQ(block->runs, 2);
    // Another cell's stimulation is refused from now on.
    t->stimulator = engine::Ref<engine::Node>(other);
    // The stimulator was set to the other cell just before, so this direct call counts as coming
    // from there and the gate refuses it.
    t->Trig();
    EXPECT_EQ(block->runs, 2);
}

// The caller runs the trigger if the remote cell carries the ability named by able. The first
// attempt is refused and the count stays 0; once the ability is added, the same call goes through.
TEST_F(RemoteTest, AbilityGatesTheRun) {
    auto* able = engine::Node::Create("Remote")->AddComponent<Varevor::Ability>();
    able->Convert();  // the filter is named after its cell
    rt->able = engine::Ref<Varevor::Ability>(able);
    rt->Trig();
    EXPECT_EQ(block->runs, 0);
    Varevor::Ability_::AddAbility(remote, "Remote");
    rt->Trig();
    EXPECT_EQ(block->runs, 1);
    // Missing cells and triggers do nothing.
    RemoteTrig::_RemoteTrig(static_cast<engine::Node*>(nullptr), nullptr, true);
    // This cell exists but has no trigger, the second way in which the static form can find
    // nothing to run.
    RemoteTrig::_RemoteTrig(other, nullptr, true);
    EXPECT_EQ(block->runs, 1);
}

// The texts of the source are added behind those the target already has, and the target gets a
// Category if it lacks one. Without a Category on the source nothing is created.
TEST_F(RemoteTest, AddDNACopiesCategoryTexts) {
    engine::Node* src = engine::Node::Create("src");
    engine::Node* dst = engine::Node::Create("dst");
    auto* add = engine::Node::Create("adder")->AddComponent<AddDNA>();
    add->Source = engine::Ref<engine::Node>(src);
    add->Target = engine::Ref<engine::Node>(dst);
    add->Trig();  // no Category on the source: nothing
    EXPECT_EQ(dst->GetComponent<Category>(), nullptr);
    src->AddComponent<Category>()->type = {"a", "b"};
    add->Trig();
    ASSERT_NE(dst->GetComponent<Category>(), nullptr);
    EXPECT_EQ(dst->GetComponent<Category>()->type, (std::vector<std::string>{"a", "b"}));
    // Duplicates are kept: a target holding "a" and a source holding "a" and "b" end up as "a",
    // "a", "b". Repeated runs therefore make the list longer.
    dst->GetComponent<Category>()->type = {"a"};
    add->Trig();
    EXPECT_EQ(dst->GetComponent<Category>()->type, (std::vector<std::string>{"a", "a", "b"}));
}

}  // namespace
