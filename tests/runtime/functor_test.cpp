// Invocation by name: Functor, PFunctor awaited by a trigger, RemoteTrig gating, AddDNA.
#include "support.hpp"

#include "platform/types.hpp"
#include "runtime/ability.hpp"
#include "runtime/functor.hpp"
#include "runtime/shell_aids.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;

namespace Brelum::FunctorFixture {

class Target : public engine::Component {
public:
    int calls = 0;
    int last = 0;
    std::vector<std::string>* record = nullptr;
    void Poke() {
        ++calls;
        if (record) record->push_back("poke");
    }
    void Take(int x) { last = x; }
    void Fail() { throw std::runtime_error("inside"); }
    void Twice() {}
    void Twice(int) {}
    engine::Task Slow() {
        if (record) record->push_back("slow:start");
        for (int i = 0; i < 3; ++i) co_await engine::NextFrame{};
        if (record) record->push_back("slow:end");
    }
    void Hidden() { ++calls; }  // not declared to the registry
};

}  // namespace Brelum::FunctorFixture

namespace Brelum::FunctorFixture {
ENGINE_TYPE(Target, engine::Component) {
    r.method("Poke", &Target::Poke)
        .method("Take", &Target::Take)
        .method("Fail", &Target::Fail)
        .method("Twice", static_cast<void (Target::*)()>(&Target::Twice))
        .method("Twice", static_cast<void (Target::*)(int)>(&Target::Twice))
        .method("Slow", &Target::Slow);
}
}  // namespace Brelum::FunctorFixture

namespace {

using Brelum::FunctorFixture::Target;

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
    m->input = 2.5f;
    auto* f = cell->AddComponent<Functor>();
    f->DNA = engine::Ref<engine::Component>(m);
    f->Method = "MaFonction";
    f->Trig();
    EXPECT_EQ(m->output, 5.0f);
}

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
        trigger->func = {engine::Ref<Function>(f), engine::Ref<Function>(after)};
        eng.Step();
        trigger->Trig();
        EXPECT_TRUE(log.has(c.text)) << c.method;
        EXPECT_EQ(rec, (std::vector<std::string>{"after"})) << c.method;
    }
    EXPECT_EQ(target->calls, 0);
}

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

TEST_F(FunctorTest, PlainOperationHoldsTheListOneFrame) {
    block<PFunctor>("Poke");
    trigger->Trig();
    EXPECT_EQ(rec, (std::vector<std::string>{"poke"}));
    eng.Step();
    eng.Step();
    EXPECT_EQ(rec, (std::vector<std::string>{"poke", "after"}));
}

TEST_F(FunctorTest, UnknownFrameSteppedOperationEndsAtOnce) {
    block<PFunctor>("Nothing");
    trigger->Trig();
    EXPECT_TRUE(log.has("Nothing is not known in "));
    eng.Step();
    EXPECT_EQ(rec, (std::vector<std::string>{"after"}));
}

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
    t->controller = engine::Ref<engine::Node>(other);
    rt->Trig();
    EXPECT_EQ(block->runs, 1);
}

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
    t->Trig();
    EXPECT_EQ(block->runs, 2);
}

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
    RemoteTrig::_RemoteTrig(other, nullptr, true);
    EXPECT_EQ(block->runs, 1);
}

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
    dst->GetComponent<Category>()->type = {"a"};
    add->Trig();
    EXPECT_EQ(dst->GetComponent<Category>()->type, (std::vector<std::string>{"a", "a", "b"}));
}

}  // namespace
