// Binder resolution: smart binding between two cells through the
// transmitters they expose, the order of match kinds, explicit resolution,
// the exposed transmitters of collapsed cells and aggregation.
#include "support.hpp"

#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/binder.hpp"
#include "runtime/fractal.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using engine::Node;
using engine::Value;

namespace Brelum::SmartFixture {
// A source block with a number output.
class Gauge : public Function {
public:
    float level = 0;
    void Trig() override {}
};
// A target block with a number, a text and a cell input.
class Panel : public Function {
public:
    float amount = 0;
    std::string label;
    engine::Ref<engine::Node> where;
    void Trig() override {}
};
// Registering the members by name is what lets a text such as "level" address them at run time.
ENGINE_TYPE(Gauge, Function) { r.field("level", &Gauge::level); }
ENGINE_TYPE(Panel, Function) {
    r.field("amount", &Panel::amount).field("label", &Panel::label).field("where", &Panel::where);
}
}  // namespace Brelum::SmartFixture

namespace {

using Brelum::SmartFixture::Gauge;
using Brelum::SmartFixture::Panel;

// Cell takes the object being addressed, which may be a component or a node, and Gene names the
// field on it. The transmitter itself stands on the first argument, which may be a different cell.
Transmitter* expose(Node* cell, engine::Object* object, const std::string& gene) {
    auto* t = cell->AddComponent<Transmitter>();
    t->Cell = engine::Ref<engine::Object>(object);
    t->Gene = gene;
    return t;
}

struct SmartTest : rt::RuntimeTest {
    // A binder drawn from one cell to another, on a binder cell of its own.
    Binder* drawn(Node* from, Node* to) {
        // The binder gets a cell apart from both ends, because a binder may not write to its own
        // cell.
        Node* n = Node::Create("binder");
        n->AddComponent<Trigger>();
        auto* b = n->AddComponent<Binder>();
        b->source = engine::Ref<engine::Object>(from);
        b->target = engine::Ref<engine::Object>(to);
        return b;
    }
    // A cell with a trigger that counts its runs.
    Node* cell(const std::string& name, rt::Recorder** block = nullptr) {
        Node* n = Node::Create(name);
        auto* t = n->AddComponent<Trigger>();
        auto* r = n->AddComponent<rt::Recorder>();
        // The recorder is in the trigger's list, so its run count shows how often the cell was
        // triggered. Callers that don't need the count leave block null.
        t->func.emplace_back(r);
        if (block) *block = r;
        return n;
    }
};

}  // namespace

TEST_F(SmartTest, ExplicitDirectMatchBindsTwoCells) {
    rt::Recorder* targetRuns = nullptr;
    Node* a = cell("A");
    Node* c = cell("C", &targetRuns);
    auto* gauge = a->AddComponent<Gauge>();
    auto* panel = c->AddComponent<Panel>();
    expose(a, gauge, "level");
    expose(c, panel, "amount");
    Binder* b = drawn(a, c);
    // debug must be set before Init, since the match messages checked below are logged while Init
    // runs.
    b->debug = true;
    // Init collects the transmitters of both cells and lists the possible matches. It remembers
    // the two cells in sCellNG and tCellNG; choosing a match is left to Check.
    b->Init();
    EXPECT_EQ(b->sCellNG.get(), a);
    EXPECT_EQ(b->tCellNG.get(), c);
    ASSERT_EQ(b->sD.size(), 1u);
    EXPECT_EQ(b->sT, (std::vector<std::string>{"System.Single"}));
    ASSERT_EQ(b->MatchesList.size(), 1u);
    EXPECT_TRUE(log.has("Source transmits System.Single"));
    EXPECT_TRUE(log.has(" *Explicit Direct Match"));

    // Check applies a match: source and target change from the drawn cells to the addressed
    // components, and the genes, cells and target trigger are filled in to suit.
    EXPECT_EQ(b->Check(), 0);
    EXPECT_EQ(b->source.get(), gauge);
    EXPECT_EQ(b->sGene, "level");
    EXPECT_EQ(b->target.get(), panel);
    EXPECT_EQ(b->tGene, "amount");
    EXPECT_EQ(b->sCell.get(), a);
    EXPECT_EQ(b->tCell.get(), c);
    EXPECT_EQ(b->tTrigger.get(), c->GetComponent<Trigger>());
    EXPECT_EQ(b->stat, 0);

    gauge->level = 2.5f;
    // The transfer copies the value and then triggers the target's cell once.
    b->Trig();
    EXPECT_EQ(panel->amount, 2.5f);
    EXPECT_EQ(targetRuns->runs, 1);
}

TEST_F(SmartTest, TheFirstMatchThatChecksIsApplied) {
    Node* a = cell("A");
    Node* c = cell("C");
    auto* gauge = a->AddComponent<Gauge>();
    expose(a, gauge, "level");
    Binder* b = drawn(a, c);
    // C's first transmitter addresses a number on the binder's own cell, which
    // no binder may write; its second a text, reached by conversion.
    auto* own = b->node()->AddComponent<Panel>();
    auto* panel = c->AddComponent<Panel>();
    expose(c, own, "amount");
    expose(c, panel, "label");
    b->Init();
    // Direct onto the number, conversion onto the text, then the source's cell onto the text.
    ASSERT_EQ(b->MatchesList.size(), 3u);
    // The last candidate offers the source cell itself in place of its number, ranked behind the
    // direct match and the conversion.
    EXPECT_EQ(b->MatchesList[2][0].first.asObject(), a);
    // The direct match comes first but would write to the binder's own cell, so it is passed over
    // for the conversion to text. The result is 0 although the second candidate was used: it
    // signals success and is not an index.
    EXPECT_EQ(b->Check(), 0);
    EXPECT_EQ(b->target.get(), panel);
    EXPECT_EQ(b->tGene, "label");
    gauge->level = 4;
    b->Trig();
    EXPECT_EQ(panel->label, "4");
    EXPECT_EQ(own->amount, 0);
}

TEST_F(SmartTest, ABinderOntoItsOwnCellIsImpossible) {
    Node* a = cell("A");
    auto* gauge = a->AddComponent<Gauge>();
    auto* panel = a->AddComponent<Panel>();
    expose(a, gauge, "level");
    expose(a, panel, "label");
    // Both ends are the same cell, so candidates can be found but none passes the check.
    Binder* b = drawn(a, a);
    b->Init();
    EXPECT_EQ(b->Check(), -1);
    EXPECT_EQ(b->stat, 0);  // what matched, kept for display
}

TEST_F(SmartTest, IndirectMatchesOnlyWhenImplicit) {
    Node* a = cell("A");
    Node* c = cell("C");
    auto* gauge = a->AddComponent<Gauge>();
    auto* panel = c->AddComponent<Panel>();
    expose(a, gauge, "level");
    expose(c, panel, "where");  // a cell input: no number matches, casts or converts to it
    Binder* b = drawn(a, c);
    // With implicit matching off, a number has no way to reach a cell input, so the candidate list
    // stays empty and Check returns -1.
    b->implicitSmartBinding = false;
    b->debug = true;
    b->Init();
    EXPECT_TRUE(b->MatchesList.empty());
    EXPECT_EQ(b->Check(), -1);
    EXPECT_TRUE(log.has("No SmartBinding match"));

    // A new binder has implicit matching on by default. It offers the cell that carries the source
    // transmitter, so the source becomes a itself and not the gauge.
    Binder* implicit = drawn(a, c);
    implicit->Init();
    ASSERT_EQ(implicit->MatchesList.size(), 1u);  // the cell the source transmitter stands on
    EXPECT_EQ(implicit->Check(), 0);
    EXPECT_EQ(implicit->source.get(), a);
    implicit->Trig();
    EXPECT_EQ(panel->where.get(), a);
}

TEST_F(SmartTest, SemanticOverlapKeepsTheFirstTransmitter) {
    Node* a = cell("A");
    auto* g1 = a->AddComponent<Gauge>();
    auto* g2 = a->AddComponent<Gauge>();
    auto* first = expose(a, g1, "level");
    expose(a, g2, "level");
    Node* c = cell("C");
    expose(c, c->AddComponent<Panel>(), "amount");
    Binder* b = drawn(a, c);
    b->debug = true;
    b->Init();
    // sD keeps one transmitter per type, the first one found, while sT records the type of each,
    // so two gauges give one entry in sD and two in sT.
    ASSERT_EQ(b->sD.size(), 1u);
    EXPECT_EQ(b->sD[0].second.get(), first);
    EXPECT_EQ(b->sT.size(), 2u);
    EXPECT_TRUE(log.has("Semantic Overlap"));
    // The spelling follows the logged text exactly, and the check fails if only one of the two is
    // changed.
    EXPECT_TRUE(log.has("Source alredy contains System.Single"));
    EXPECT_EQ(b->Check(), 0);
    EXPECT_EQ(b->source.get(), g1);
}

TEST_F(SmartTest, WorldExposesNothing) {
    Node* w = Node::Create("World");
    expose(w, w->AddComponent<Gauge>(), "level");
    // The name World alone shuts the cell out, even though it carries a valid transmitter.
    EXPECT_TRUE(Binder::GetExposedTransmitters(w).empty());
}

TEST_F(SmartTest, CollapsedCellExposesItsInsideTop) {
    // The level is static and shared, so it is set before the tree is built. At level 1 the inside
    // of order 2 becomes hidden, while A's part of order 1 stays visible.
    fractal::_systemicLevel = 1;
    Node* root = Node::Create("root");
    root->AddComponent<fractal>();
    Node* A = Node::Create("A", root);
    auto* fa = A->AddComponent<fractal>();
    fa->systemicOrder = 1;
    A->AddComponent<engine::BoxCollider>()->setSize({10, 10, 1});
    Node* I = Node::Create("I", A);
    auto* fi = I->AddComponent<fractal>();
    fi->systemicOrder = 2;
    fa->SetInside(fi);
    Node* deep = Node::Create("deep", I);
    deep->AddComponent<fractal>()->systemicOrder = 2;
    Node* deeper = Node::Create("deeper", deep);
    deeper->AddComponent<fractal>()->systemicOrder = 2;
    Node* part = Node::Create("part", A);  // a visible part of A, lying inside its box
    part->AddComponent<fractal>()->systemicOrder = 1;
    part->AddComponent<engine::BoxCollider>()->setSize({1, 1, 1});
    // Visibility is worked out here, so the orders, the boxes and the inside must all be in place
    // first. The two checks below guard the setup that the expected list depends on.
    root->GetComponent<fractal>()->SystemicUpdate();
    ASSERT_FALSE(fi->visible);
    ASSERT_TRUE(part->GetComponent<fractal>()->visible);

    auto* own = expose(A, A, "");
    auto* onInside = expose(I, I, "");
    auto* onTop = expose(deep, deep, "");
    expose(deeper, deeper, "");  // too deep inside
    auto* onPart = expose(part, part, "");
    auto list = Binder::GetExposedTransmitters(A);
    // The list holds A's own transmitter twice, then the inside, its direct child and the visible
    // part. Callers must cope with the repeat; deeper is left out because it lies two levels below
    // the inside.
    EXPECT_EQ(list, (std::vector<Transmitter*>{own, own, onInside, onTop, onPart}));

    // Expanded, a cell exposes only its own transmitters.
    fa->Expand();
    EXPECT_EQ(Binder::GetExposedTransmitters(A), (std::vector<Transmitter*>{own}));
    // The inside is its own real cell; other cells stand for what their transmitter points at.
    EXPECT_EQ(Binder::GetRealCell(I), I);
    Node* ref = Node::Create("ref");
    // ref carries a transmitter that points at A, so its real cell is A and not ref.
    expose(ref, A, "");
    EXPECT_EQ(Binder::GetRealCell(ref), A);
}

TEST_F(SmartTest, ExplicitResolutionThroughTheCellsTransmitters) {
    Node* a = cell("A");
    Node* c = cell("C");
    auto* gauge = a->AddComponent<Gauge>();
    auto* panel = c->AddComponent<Panel>();
    expose(a, gauge, "level");
    expose(c, panel, "label");
    Binder* b = drawn(a, c);
    // With smart binding off, Init itself replaces the drawn cells by what their transmitters
    // address, and Check has no candidates to choose from. A number may face a text here, since no
    // type matching takes place.
    b->isSmartBinding = false;
    b->debug = true;
    b->Init();
    EXPECT_EQ(b->sCellNG.get(), a);
    EXPECT_EQ(b->source.get(), gauge);
    EXPECT_EQ(b->sGene, "level");
    EXPECT_EQ(b->target.get(), panel);
    EXPECT_EQ(b->tGene, "label");
    EXPECT_EQ(b->tCell.get(), c);
    EXPECT_TRUE(log.has("Transmit Component"));
    EXPECT_EQ(b->Check(), 0);
    EXPECT_TRUE(log.has("SmartBinding disabled"));
}

TEST_F(SmartTest, ApplyLeavesAMissingSideAlone) {
    Node* a = cell("A");
    auto* gauge = a->AddComponent<Gauge>();
    Binder* b = drawn(a, nullptr);
    b->target.reset();
    // Values are passed for both sides, but the binder has no target, so the target object and its
    // gene are not taken over.
    b->Apply(Value(gauge), "level", Value(a), "x");
    EXPECT_EQ(b->source.get(), gauge);
    EXPECT_EQ(b->sGene, "level");
    EXPECT_EQ(b->target.get(), nullptr);
    EXPECT_EQ(b->tGene, "");
}

TEST_F(SmartTest, ResetsClearTheirSide) {
    Node* a = cell("A");
    Node* c = cell("C");
    expose(a, a->AddComponent<Gauge>(), "level");
    expose(c, c->AddComponent<Panel>(), "amount");
    Binder* b = drawn(a, c);
    // Init and Check run first so that both sides hold resolved values for the resets to clear.
    b->Init();
    b->Check();
    b->resetSource();
    EXPECT_EQ(b->source.get(), nullptr);
    EXPECT_EQ(b->sCell.get(), nullptr);
    EXPECT_EQ(b->sCellNG.get(), nullptr);
    // The matches pair both sides, so clearing the source alone already makes the whole list
    // invalid; the target itself stays.
    EXPECT_TRUE(b->MatchesList.empty());
    EXPECT_NE(b->target.get(), nullptr);
    b->resetTarget();
    EXPECT_EQ(b->target.get(), nullptr);
    EXPECT_EQ(b->tTrigger.get(), nullptr);
    // The type is held both as a pointer and as a name, and the two must be cleared together.
    EXPECT_EQ(b->tType, nullptr);
    EXPECT_EQ(b->_tType, "");
}

TEST_F(SmartTest, AggregateReparentsUnderTheTargetOrTheWorld) {
    Node* root = Node::Create("root");
    Node* world = Node::Create("World", root);
    Node* box = Node::Create("box", world);
    box->transform()->setPosition({1, 2, 3});
    Node* holder = Node::Create("holder", world);
    holder->transform()->setPosition({5, 0, 0});
    Binder* b = drawn(box, holder);
    // The source becomes a child of the target with its world position kept: under a holder at (5,
    // 0, 0), a box at (1, 2, 3) gets the local position (-4, 2, 3). Both ends of the binder are
    // emptied afterwards.
    b->Aggregate();
    EXPECT_EQ(box->parent(), holder);
    EXPECT_EQ(box->transform()->position(), engine::Vector3(1, 2, 3));  // world pose kept
    EXPECT_EQ(b->source.get(), nullptr);
    EXPECT_EQ(b->target.get(), nullptr);

    Binder* toWorld = drawn(box, nullptr);
    // Without a target the box goes to the World node, which moves it back out of holder.
    toWorld->Aggregate();
    EXPECT_EQ(box->parent(), world);
}
