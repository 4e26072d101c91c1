// The binder's kept hop: after one checked run a binder between plain members
// reads, converts and writes without checking again. Every change of its ends,
// of their genes or of the scene's structure must be seen on the next run, and
// a binding that has become impossible must be reported as on a checked run.
#include <cmath>
#include <limits>

#include "support.hpp"

#include "platform/render.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "platform/value.hpp"
#include "runtime/binder.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;

namespace Brelum::KeptHopFixture {

class Source : public Function {
public:
    float a = 0, b = 0;
    double wide = 0;
    int count = 0;
    bool flag = false;
    std::string word;
    void Trig() override {}
};

class Sink : public Function {
public:
    std::string text;
    float number = 0;
    int runs = 0;
    void Trig() override { ++runs; }
};

}  // namespace Brelum::KeptHopFixture

namespace Brelum::KeptHopFixture {
ENGINE_TYPE(Source, Function) {
    r.field("a", &Source::a).field("b", &Source::b).field("wide", &Source::wide).field("count", &Source::count).field(
        "word", &Source::word).field("flag", &Source::flag);
}
ENGINE_TYPE(Sink, Function) { r.field("text", &Sink::text).field("number", &Sink::number); }
}  // namespace Brelum::KeptHopFixture

namespace {

using Brelum::KeptHopFixture::Sink;
using Brelum::KeptHopFixture::Source;

struct KeptHopTest : rt::RuntimeTest {
    engine::Node *a = nullptr, *c = nullptr;
    Source* src = nullptr;
    Sink* sink = nullptr;
    Binder* b = nullptr;
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        a = engine::Node::Create("A");
        a->AddComponent<Trigger>();
        src = a->AddComponent<Source>();
        c = engine::Node::Create("C");
        auto* t = c->AddComponent<Trigger>();
        sink = c->AddComponent<Sink>();
        t->func.emplace_back(sink);
        t->threshold = 0;  // every hop runs the target
        engine::Node* n = engine::Node::Create("binder");
        n->SetActive(false);
        n->AddComponent<Trigger>();
        b = n->AddComponent<Binder>();
        b->source = engine::Ref<engine::Object>(src);
        b->sGene = "a";
        b->sCell = engine::Ref<engine::Node>(a);
        b->target = engine::Ref<engine::Object>(sink);
        b->tGene = "text";
        b->tCell = engine::Ref<engine::Node>(c);
        n->SetActive(true);
        eng.Step();
    }
};

TEST_F(KeptHopTest, NumbersBecomeTheirInvariantTextOnEveryHop) {
    struct Case {
        const char* gene;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"a", 1, "1"},           {"a", 5.5, "5.5"},          {"a", -0.0, "-0"},        {"a", 16777216, "16777216"},
        {"a", 123456792, "123456790"}, {"a", 1e9, "1E+09"}, {"a", 0.0001, "0.0001"},  {"a", 1e-5, "1E-05"},
        {"a", 0.37, "0.37"},     {"wide", 0.1, "0.1"},       {"wide", 1e15, "1E+15"},  {"wide", 999999999999999, "999999999999999"},
        {"wide", -2.5e-7, "-2.5E-07"}, {"count", -42, "-42"}, {"a", 7, "7"},
    };
    for (const Case& k : cases) {
        b->sGene = k.gene;
        src->a = static_cast<float>(k.value);
        src->wide = k.value;
        // Only values an int holds (converting 1e15 to int is undefined).
        if (std::abs(k.value) <= std::numeric_limits<int>::max()) src->count = static_cast<int>(k.value);
        b->Trig();
        b->Trig();  // the second run goes through the kept hop
        EXPECT_EQ(b->status, 0) << k.gene << " " << k.value;
        EXPECT_EQ(sink->text, k.text) << k.gene << " " << k.value;
        // The same text as the boxed value's own form.
        const engine::Value boxed = std::string(k.gene) == "a"      ? engine::Value(src->a)
                                    : std::string(k.gene) == "wide" ? engine::Value(src->wide)
                                                                    : engine::Value(src->count);
        EXPECT_EQ(sink->text, boxed.ToString()) << k.gene << " " << k.value;
    }
}

// The binder's `content` holds the value of its last hop, with the source's own
// type, whatever type it held before (the kept hop writes into it in place).
TEST_F(KeptHopTest, TheCarriedValueIsKeptWithTheSourcesTypeOnEveryHop) {
    src->a = 2.5f;
    src->wide = 0.1;
    src->count = -7;
    src->flag = true;
    src->word = "w";
    struct Case {
        const char* sGene;
        const char* tGene;
        engine::Value expected;
    };
    const Case cases[] = {
        {"a", "text", engine::Value(2.5f)},      {"wide", "text", engine::Value(0.1)},
        {"count", "text", engine::Value(-7)},    {"a", "number", engine::Value(2.5f)},
        {"word", "text", engine::Value(std::string("w"))}, {"count", "text", engine::Value(-7)},
        {"a", "text", engine::Value(2.5f)},      {"flag", "text", engine::Value(true)},
        {"wide", "text", engine::Value(0.1)},    {"a", "number", engine::Value(2.5f)},
    };
    for (const Case& k : cases) {
        b->sGene = k.sGene;
        b->tGene = k.tGene;
        for (int run = 0; run < 3; ++run) {  // checked, then kept twice
            b->Trig();
            EXPECT_EQ(b->status, 0) << k.sGene << " run " << run;
            EXPECT_EQ(b->content, k.expected) << k.sGene << " into " << k.tGene << " run " << run;
            EXPECT_EQ(b->content.kind(), k.expected.kind()) << k.sGene << " run " << run;
        }
    }
    // A new value in the source is the new content, in place.
    src->a = 3.75f;
    b->Trig();
    EXPECT_EQ(b->content, engine::Value(3.75f));
    EXPECT_EQ(sink->number, 3.75f);
    // Content written from outside between hops (it is a public field) is
    // replaced by the next hop's value, of the source's type.
    for (const char* tGene : {"number", "text"}) {
        b->tGene = tGene;
        b->Trig();
        b->Trig();
        b->content = engine::Value(std::string("written"));
        b->Trig();
        EXPECT_EQ(b->content, engine::Value(3.75f)) << tGene;
        b->content = engine::Value(1.5);
        b->Trig();
        EXPECT_EQ(b->content, engine::Value(3.75f)) << tGene;
    }
}

TEST_F(KeptHopTest, EveryChangeOfAnEndIsSeenAndFailuresAreReportedEachRun) {
    src->a = 2;
    b->Trig();
    b->Trig();
    ASSERT_EQ(sink->text, "2");
    const int runs = sink->runs;

    // Another gene on the target: the new member is written.
    b->tGene = "number";
    src->a = 3;
    b->Trig();
    EXPECT_EQ(b->status, 0);
    EXPECT_EQ(sink->number, 3.0f);
    EXPECT_EQ(sink->text, "2");

    // A gene that names nothing: the write fails, and is told, on every run; the target is not run.
    b->tGene = "missing";
    log.clear();
    for (int i = 0; i < 2; ++i) EXPECT_ANY_THROW(b->Trig());
    EXPECT_EQ(log.count("The type of missing is null"), 2);
    EXPECT_EQ(sink->runs, runs + 1);

    // Back to the text, then another source object on another gene.
    b->tGene = "text";
    auto* other = a->AddComponent<Source>();
    other->b = 8.25f;
    b->source = engine::Ref<engine::Object>(other);
    b->sGene = "b";
    b->Trig();
    b->Trig();
    EXPECT_EQ(sink->text, "8.25");

    // A text source into the text: carried as it is.
    other->word = "hello";
    b->sGene = "word";
    b->Trig();
    b->Trig();
    EXPECT_EQ(sink->text, "hello");

    // The target destroyed: impossible, nothing written anywhere.
    engine::Object::DestroyImmediate(sink);
    b->Trig();
    EXPECT_EQ(b->status, -1);
}

TEST_F(KeptHopTest, ATextPropertyIsWrittenThroughItsSetterOnEveryHop) {
    // The target is an input field's text, a property: each hop goes through its
    // setter, so the field shows the text, cuts it to its limit and tells every
    // change once, on the checked run and on the kept ones alike.
    auto* field = c->AddComponent<engine::InputField>();
    auto* shown = engine::Node::Create("Shown", c)->AddComponent<engine::Text>();
    field->textComponent = shown;
    std::vector<std::string> changes;
    field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
    b->target = engine::Ref<engine::Object>(field);
    b->tGene = "text";
    struct Step {
        const char* gene;
        float a;
        double wide;
        const char* word;
        int limit;
        const char* text;
    } steps[] = {
        {"word", 0, 0, "hello", 0, "hello"}, {"word", 0, 0, "hello", 0, "hello"},  {"word", 0, 0, "héllo", 4, "héll"},
        {"word", 0, 0, "", 0, ""},           {"a", 8.25f, 0, "", 0, "8.25"},       {"a", 8.25f, 0, "", 0, "8.25"},
        {"a", -0.0f, 0, "", 0, "-0"},        {"wide", 0, 0.1, "", 0, "0.1"},       {"wide", 0, 1e15, "", 0, "1E+15"},
        {"wide", 0, 123456.5, "", 3, "123"}, {"word", 0, 0, "world", 0, "world"},
    };
    std::vector<std::string> expected;
    for (const Step& k : steps) {
        b->sGene = k.gene;
        src->a = k.a;
        src->wide = k.wide;
        src->word = k.word;
        field->characterLimit = k.limit;
        for (int run = 0; run < 2; ++run) {  // the second run of each step goes through the kept hop
            b->Trig();
            EXPECT_EQ(b->status, 0) << k.gene << " " << k.text;
            EXPECT_EQ(field->text(), k.text) << k.gene;
            EXPECT_EQ(shown->text(), k.text) << k.gene;
        }
        if (expected.empty() ? std::string(k.text) != "" : expected.back() != k.text) expected.push_back(k.text);
    }
    EXPECT_EQ(changes, expected);
}

TEST_F(KeptHopTest, AHopIntoATriggersGateTakesTheGateOnEveryRun) {
    // A truth value written into the target trigger's "on" makes the source cell the
    // trigger's inhibitor and clears its condition, on the kept runs as on the checked one.
    Trigger* gate = c->GetComponent<Trigger>();
    auto* cond = c->AddComponent<State>();
    b->sGene = "flag";
    b->target = engine::Ref<engine::Object>(gate);
    b->tGene = "on";
    for (bool flag : {true, true, false, false, true}) {
        gate->state = engine::Ref<State>(cond);
        gate->inhibitor.reset();
        src->flag = flag;
        b->Trig();
        EXPECT_EQ(b->status, 1) << flag;
        EXPECT_EQ(gate->on, flag);
        EXPECT_EQ(gate->inhibitor.get(), a) << flag;
        EXPECT_EQ(gate->state.get(), nullptr) << flag;
    }
}

TEST_F(KeptHopTest, AnEndThatIsANewObjectInTheOldOnesPlaceIsSeen) {
    // The kept ends are known by their liveness: an object made where a destroyed one
    // sat (the pools hand its memory out again) is another end, read afresh.
    src->a = 2;
    b->Trig();
    b->Trig();
    ASSERT_EQ(sink->text, "2");
    bool sameAddress = false;
    for (int i = 0; i < 8 && !sameAddress; ++i) {
        Source* old = src;
        engine::Object::DestroyImmediate(old);
        eng.Step();  // the memory goes back to the pool
        src = a->AddComponent<Source>();
        sameAddress = src == old;
        src->a = static_cast<float>(10 + i);
        b->source = engine::Ref<engine::Object>(src);
        b->Trig();
        b->Trig();
        EXPECT_EQ(b->status, 0);
        EXPECT_EQ(sink->text, std::to_string(10 + i));
    }
    // Another object of the same class on the same gene, side by side with the first.
    auto* other = a->AddComponent<Source>();
    other->a = 99;
    b->source = engine::Ref<engine::Object>(other);
    b->Trig();
    EXPECT_EQ(sink->text, "99");
    b->source = engine::Ref<engine::Object>(src);
    b->Trig();
    EXPECT_EQ(sink->text, std::to_string(static_cast<int>(src->a)));
}

TEST(RenderRegistry, AddAndRemoveKeepTheOrderOfAdding) {
    engine::Engine eng;
    engine::Log::SetConsole(false);
    std::vector<engine::MeshRenderer*> rs;
    for (int i = 0; i < 4; ++i) rs.push_back(engine::Node::Create("r")->AddComponent<engine::MeshRenderer>());
    auto& reg = eng.service<engine::RenderService>();
    auto order = [&] {
        std::vector<int> out;
        for (engine::Renderer* r : reg.renderers())
            for (int i = 0; i < 4; ++i)
                if (r == rs[static_cast<size_t>(i)]) out.push_back(i);
        return out;
    };
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
    rs[1]->setEnabled(false);
    rs[1]->setEnabled(false);  // once only
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 3}));
    rs[1]->setEnabled(true);
    rs[0]->setEnabled(false);
    EXPECT_EQ(order(), (std::vector<int>{2, 3, 1}));
    reg.add(rs[2]);  // already listed: no second entry
    EXPECT_EQ(order(), (std::vector<int>{2, 3, 1}));
    engine::Object::DestroyImmediate(rs[3]->node());
    EXPECT_EQ(order(), (std::vector<int>{2, 1}));
    EXPECT_EQ(reg.renderers().size(), 2u);
}

}  // namespace
