// Binder: wiring at start, carrying a value from one cell to another and
// running the target's trigger; control bindings; impossible bindings.
#include "support.hpp"

#include "platform/types.hpp"
#include "runtime/binder.hpp"
#include "runtime/content.hpp"
#include "runtime/state.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using engine::Value;

namespace Brelum::BinderFixture {

class Out : public Function {
public:
    float output = 0;
    void Trig() override {}
};

class In : public Function {
public:
    std::string text;
    engine::Ref<engine::Node> where;
    engine::Ref<rt::Recorder> recorder;
    void Trig() override {}
};

}  // namespace Brelum::BinderFixture

namespace Brelum::BinderFixture {
ENGINE_TYPE(Out, Function) { r.field("output", &Out::output); }
ENGINE_TYPE(In, Function) { r.field("text", &In::text).field("where", &In::where).field("recorder", &In::recorder); }
}  // namespace Brelum::BinderFixture
ENGINE_TYPE(rt::Recorder, Brelum::Function) { r.field("runs", &rt::Recorder::runs); }

namespace {

using Brelum::BinderFixture::In;
using Brelum::BinderFixture::Out;

struct BinderTest : rt::RuntimeTest {
    std::vector<std::string> rec;
    struct Side {
        engine::Node* cell;
        Trigger* trigger;
        rt::Recorder* block;
    };
    Side cell(const std::string& name) {
        engine::Node* n = engine::Node::Create(name);
        auto* t = n->AddComponent<Trigger>();
        auto* b = n->AddComponent<rt::Recorder>();
        b->record = &rec;
        b->label = name;
        t->func.emplace_back(b);
        return {n, t, b};
    }
    // A binder cell with its trigger running the binder.
    Binder* binder(engine::Object* source, const std::string& sGene, engine::Node* sCell, engine::Object* target,
                   const std::string& tGene, engine::Node* tCell) {
        engine::Node* n = engine::Node::Create("binder");
        n->SetActive(false);  // set up first; enabling wires it
        auto* t = n->AddComponent<Trigger>();
        auto* b = n->AddComponent<Binder>();
        t->func.emplace_back(b);
        b->source = engine::Ref<engine::Object>(source);
        b->sGene = sGene;
        b->sCell = engine::Ref<engine::Node>(sCell);
        b->target = engine::Ref<engine::Object>(target);
        b->tGene = tGene;
        b->tCell = engine::Ref<engine::Node>(tCell);
        n->SetActive(true);
        return b;
    }
};

TEST_F(BinderTest, DataBindingCarriesTheValueAndRunsTheTarget) {
    Side a = cell("A"), c = cell("C");
    auto* out = a.cell->AddComponent<Out>();
    auto* in = c.cell->AddComponent<In>();
    Binder* b = binder(out, "output", a.cell, in, "text", c.cell);
    // Wired when enabled: the binder cell's trigger is a nerve of A and a stimulator of C.
    ASSERT_EQ(a.trigger->nerves.size(), 1u);
    EXPECT_EQ(a.trigger->nerves[0].get(), b->GetComponent<Trigger>());
    ASSERT_EQ(c.trigger->stimulators.size(), 1u);
    eng.Step();  // starting wires again: no duplicates
    EXPECT_EQ(a.trigger->nerves.size(), 1u);
    EXPECT_EQ(c.trigger->stimulators.size(), 1u);

    out->output = 5.5f;
    a.trigger->Trig();
    EXPECT_EQ(b->status, 0);
    EXPECT_EQ(in->text, "5.5");
    EXPECT_EQ(rec, (std::vector<std::string>{"A", "C"}));  // the target's trigger ran after the write
    EXPECT_EQ(c.trigger->stimulator.get(), a.cell);
    EXPECT_EQ(b->connectorMaterial, "");  // no connector renderer on this binder cell
}

TEST_F(BinderTest, ValueCarriedFromContentToContent) {
    Side a = cell("A"), c = cell("C");
    auto* from = a.cell->AddComponent<Content>();
    auto* to = c.cell->AddComponent<Content>();
    from->value = Value("hello");
    Binder* b = binder(from, "value", a.cell, to, "value", c.cell);
    a.trigger->Trig();
    EXPECT_EQ(b->status, 0);
    EXPECT_EQ(to->value, Value("hello"));
    EXPECT_EQ(c.block->runs, 1);
    // Without `stimulator` the value is written and the target does not run.
    b->stimulator = false;
    from->value = Value(7);
    eng.Step();
    a.trigger->Trig();
    EXPECT_EQ(to->value, Value(7));
    EXPECT_EQ(c.block->runs, 1);
}

TEST_F(BinderTest, ControlBindingIntoOnTakesTheGate) {
    Side a = cell("A"), c = cell("C");
    auto* out = a.cell->AddComponent<Content>();
    out->value = Value("true");
    auto* cond = c.cell->AddComponent<State>();
    c.trigger->state = engine::Ref<State>(cond);
    Binder* b = binder(out, "value", a.cell, c.trigger, "on", c.cell);
    a.trigger->Trig();
    EXPECT_EQ(b->status, 1);
    EXPECT_TRUE(c.trigger->on);
    EXPECT_EQ(c.trigger->inhibitor.get(), a.cell);
    EXPECT_EQ(c.trigger->state.get(), nullptr);
    EXPECT_EQ(c.block->runs, 1);
    // A false value shuts the gate.
    out->value = Value("false");
    eng.Step();
    a.trigger->Trig();
    EXPECT_FALSE(c.trigger->on);
    EXPECT_EQ(c.block->runs, 1);
}

TEST_F(BinderTest, ControlBindingIntoStateGivesTheStimulus) {
    Side a = cell("A"), c = cell("C");
    auto* cond = a.cell->AddComponent<State>();
    cond->on = true;
    Binder* b = binder(cond, "", a.cell, c.trigger, "state", c.cell);
    c.trigger->inhibited = true;
    a.trigger->Trig();
    EXPECT_EQ(b->status, 1);
    EXPECT_EQ(c.trigger->state.get(), cond);
    EXPECT_EQ(c.block->runs, 1);  // the gate passed with the condition's value
}

TEST_F(BinderTest, ComponentIntoCellMemberBecomesItsCell) {
    Side a = cell("A"), c = cell("C");
    auto* out = a.cell->AddComponent<Out>();
    auto* in = c.cell->AddComponent<In>();
    Binder* b = binder(out, "", a.cell, in, "where", c.cell);
    a.trigger->Trig();
    EXPECT_EQ(b->status, 0);
    EXPECT_EQ(in->where.get(), a.cell);
}

TEST_F(BinderTest, SmartConversionThatFindsNothingIsImpossible) {
    Side a = cell("A"), c = cell("C");
    engine::Node* plain = engine::Node::Create("plain");  // carries no Recorder
    auto* in = c.cell->AddComponent<In>();
    in->recorder = engine::Ref<rt::Recorder>(c.block);
    Binder* b = binder(plain, "", a.cell, in, "recorder", c.cell);
    b->debug = true;
    a.trigger->Trig();
    EXPECT_EQ(b->status, -1);
    EXPECT_EQ(in->recorder.get(), c.block);  // the target keeps its value
    EXPECT_EQ(c.block->runs, 0);             // and is not run
    EXPECT_TRUE(log.has("Smart Conversion Impossible"));
    EXPECT_TRUE(log.has("Binding impossible"));
    // A cell that has the component converts to it.
    auto* rec2 = plain->AddComponent<rt::Recorder>();
    eng.Step();
    a.trigger->Trig();
    EXPECT_EQ(b->status, 0);
    EXPECT_EQ(in->recorder.get(), rec2);
}

TEST_F(BinderTest, ImpossibleBindings) {
    Side a = cell("A"), c = cell("C");
    auto* out = a.cell->AddComponent<Out>();
    auto* in = c.cell->AddComponent<In>();
    // The binder's own cell as source or target.
    Binder* self = binder(out, "output", a.cell, in, "text", c.cell);
    self->debug = true;
    auto* ownOut = self->node()->AddComponent<Out>();
    Value content;
    EXPECT_EQ(self->CheckUnitaire(Value(ownOut), "output", Value(in), "text", content), -1);
    EXPECT_TRUE(log.has("Auto-Binding impossible sur source"));
    EXPECT_EQ(self->CheckUnitaire(Value(out), "output", Value(ownOut), "output", content), -1);
    EXPECT_TRUE(log.has("Auto-Binding impossible sur target"));
    // Missing sides.
    EXPECT_EQ(self->CheckUnitaire(Value(), "output", Value(in), "text", content), -1);
    // A cell dropped on a whole cell; a transmitter dropped on a cell re-points the cell's transmitter.
    EXPECT_EQ(self->CheckUnitaire(Value(a.cell), "", Value(c.cell), "", content), -1);
    engine::Node* x = engine::Node::Create("x");
    auto* tr = a.cell->AddComponent<Transmitter>();
    tr->Cell = engine::Ref<engine::Object>(x);
    tr->Gene = "layer";
    EXPECT_EQ(self->CheckUnitaire(Value(tr), "", Value(c.cell), "", content), -1);
    auto* ct = c.cell->GetComponent<Transmitter>();
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->Cell.get(), x);
    EXPECT_EQ(ct->Gene, "layer");
    // A whole component as target.
    EXPECT_EQ(self->CheckUnitaire(Value(out), "", Value(in), "", content), -1);
    EXPECT_TRUE(self->IsInvalid() == false);
    self->sCell = engine::Ref<engine::Node>(self->node());
    EXPECT_TRUE(self->IsInvalid());
}

TEST_F(BinderTest, InvalidStoredStatusIsNotWired) {
    Side a = cell("A"), c = cell("C");
    auto* out = a.cell->AddComponent<Out>();
    auto* in = c.cell->AddComponent<In>();
    engine::Node* n = engine::Node::Create("binder");
    n->SetActive(false);
    n->AddComponent<Trigger>();
    auto* b = n->AddComponent<Binder>();
    b->status = -1;
    b->source = engine::Ref<engine::Object>(out);
    b->sCell = engine::Ref<engine::Node>(a.cell);
    b->target = engine::Ref<engine::Object>(in);
    b->tCell = engine::Ref<engine::Node>(c.cell);
    n->SetActive(true);
    EXPECT_TRUE(a.trigger->nerves.empty());
    EXPECT_TRUE(c.trigger->stimulators.empty());
}

TEST_F(BinderTest, DestroyingAControlBinderHandsTheInhibitionOn) {
    Side a = cell("A"), c = cell("C");
    auto* out = a.cell->AddComponent<Content>();
    out->value = Value("true");
    Binder* b = binder(out, "value", a.cell, c.trigger, "on", c.cell);
    a.trigger->Trig();
    ASSERT_EQ(c.trigger->inhibitor.get(), a.cell);
    engine::Object::DestroyImmediate(b->node());
    EXPECT_EQ(c.trigger->inhibitor.get(), nullptr);
    for (auto& s : c.trigger->stimulators) EXPECT_EQ(s.get(), nullptr);
}

// An empty Content bound to a text clears it: none is written, as the empty text.
TEST_F(BinderTest, EmptyContentClearsATextMember) {
    Side a = cell("A"), c = cell("C");
    auto* from = a.cell->AddComponent<Content>();
    auto* in = c.cell->AddComponent<In>();
    in->text = "old";
    Binder* b = binder(from, "value", a.cell, in, "text", c.cell);
    eng.Step();  // the content mirrors its (missing) value
    a.trigger->Trig();
    EXPECT_EQ(b->status, 0);
    EXPECT_EQ(in->text, "");
    EXPECT_EQ(c.block->runs, 1);
    EXPECT_EQ(log.count("Error"), 0);
}

// A target gene that names no component of the target cell (a member of the
// cell itself, such as "active") cannot be written: the binding is
// impossible, told once with the cell and the gene, however often it runs.
TEST_F(BinderTest, GeneThatNamesNoComponentOfTheCellIsReportedOnce) {
    Side a = cell("A"), c = cell("C");
    auto* out = a.cell->AddComponent<Out>();
    Binder* b = binder(out, "output", a.cell, c.cell, "active", c.cell);
    for (int frame = 0; frame < 3; ++frame) {
        a.trigger->Trig();
        eng.Step();
    }
    EXPECT_EQ(b->status, -1);
    EXPECT_EQ(c.block->runs, 0);  // nothing written, the target not run
    EXPECT_EQ(log.count("Error"), 1);
    EXPECT_TRUE(log.has("Binding impossible: the cell C (engine.Node) has no component active"));
    EXPECT_FALSE(log.has("Object reference not set"));
    // Another gene that names nothing is told again; a gene that names a component is not.
    b->tGene = "visible";
    a.trigger->Trig();
    EXPECT_EQ(log.count("has no component visible"), 1);
    eng.Step();
    c.cell->AddComponent<In>();
    b->tGene = "In";
    a.trigger->Trig();
    EXPECT_EQ(log.count("has no component"), 2);
}

}  // namespace
