// Destroying cells: whole cells at the end of the frame, children at once, and
// a cell between stacked boxes whose neighbours are lifted and fall back.
#include <gtest/gtest.h>

#include "persistence/destructor.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/transmitter.hpp"
#include "tests/assembly/inversion_scene.hpp"

namespace {

using namespace assembly_tests;
using Brelum::Destructor;

// The block is aimed at Holder, but the children it may remove are those of Real, reached through
// Holder's transmitter. Real is created without a parent, so destroying Holder alone leaves Real
// and its three children alive.
class Destruction : public StackingService {
protected:
    // A cell whose transmitter designates `Real`, which holds three children.
    Node* holder = Node::Create("Holder");
    Node* real = Node::Create("Real");
    Node* kids[3] = {Node::Create("A", real), Node::Create("B", real), Node::Create("C", real)};
    Destructor* block = Node::Create("Destroyer")->AddComponent<Destructor>();

    Destruction() {
        holder->AddComponent<Brelum::Trigger>();
        real->AddComponent<Brelum::Trigger>();
        for (Node* k : kids) k->AddComponent<Brelum::Trigger>();
        holder->AddComponent<Brelum::Transmitter>()->Cell = engine::Ref<engine::Object>(real);
        block->Cell = engine::Ref<Node>(holder);
    }
};

// The two only... fields are the inputs; the last three are the expected outcome. A holder that
// goes at once is also gone after the frame, so such a row sets both holder flags.
struct FlagCase {
    const char* name;
    bool onlyChildren, onlyCell;
    bool holderGoesAtOnce, holderGoesAtFrameEnd, childrenGoAtOnce;
};

class DestructionFlags : public Destruction, public ::testing::WithParamInterface<FlagCase> {};

// The state is checked twice, straight after Trig and again after one engine step, because that
// gap is what separates immediate destruction from destruction at the end of the frame.
TEST_P(DestructionFlags, ChooseWhatGoesAndWhen) {
    const FlagCase& c = GetParam();
    Counter* destructchildren = Listen(real, "destructchildren");
    Counter* deselect[3] = {Listen(kids[0], "deselect"), Listen(kids[1], "deselect"), Listen(kids[2], "deselect")};
    Counter* holderDeselect = Listen(holder, "deselect");
    block->onlyChildren = c.onlyChildren;
    block->onlyCell = c.onlyCell;
    const engine::Ref<Node> holderRef(holder);  // read after the frame has released what it destroyed
    block->Trig();
    EXPECT_EQ(Brelum::Check::isNull(holder), c.holderGoesAtOnce);
    EXPECT_FALSE(Brelum::Check::isNull(real));  // the designated cell itself stays
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Brelum::Check::isNull(kids[i]), c.childrenGoAtOnce);
        EXPECT_EQ(deselect[i]->runs, c.childrenGoAtOnce ? 1 : 0);
    }
    // The event goes to Real, the parent, once for the whole set of children, while each child
    // gets its own deselect.
    EXPECT_EQ(destructchildren->runs, c.childrenGoAtOnce ? 1 : 0);
    // Holder hears deselect during Trig itself, even in the NoFlag row where it is still alive
    // until the step.
    EXPECT_EQ(holderDeselect->runs, c.childrenGoAtOnce ? 0 : 1);
    if (c.childrenGoAtOnce) {
        EXPECT_EQ(real->childCount(), 0);
    }
    eng.Step();
    EXPECT_EQ(Brelum::Check::isNull(holderRef), c.holderGoesAtFrameEnd);
    EXPECT_EQ(real->childCount(), c.childrenGoAtOnce ? 0 : 3);
}

// With both flags set, onlyChildren wins and Holder survives. The last row has onlyCell but no
// assembler, so Holder goes at once with no neighbours handled. The lambda turns each row's name
// into the test name suffix, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Table, DestructionFlags,
                         ::testing::Values(FlagCase{"OnlyChildren", true, false, false, false, true},
                                           FlagCase{"NoFlag", false, false, false, true, false},
                                           FlagCase{"BothFlagsOnlyChildrenWins", true, true, false, false, true},
                                           FlagCase{"OnlyCellWithoutStacking", false, true, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Destruction, ACellDestroyedAtTheEndOfTheFrameIsStillFoundLaterInThatFrame) {
    // A block later in the same frame looks for the cell by name and reads it.
    struct Looker : Brelum::Function {
        int found = 0;
        void Trig() override { found += Node::Find("Holder") != nullptr ? 1 : 0; }
    };
    Node* cell = Node::Create("Runner");
    auto* t = cell->AddComponent<Brelum::Trigger>();
    t->threshold = 0;
    auto* looker = cell->AddComponent<Looker>();
    // The destroying block is listed ahead of the looker, so the search by name happens after the
    // destruction was requested. In the other order the test would prove nothing.
    t->func.emplace_back(block);
    t->func.emplace_back(looker);
    const engine::Ref<Node> holderRef(holder);
    t->Trig();
    EXPECT_EQ(looker->found, 1);
    EXPECT_FALSE(Brelum::Check::isNull(holderRef));
    EXPECT_EQ(Node::Find("Holder"), holder);
    eng.Step();
    EXPECT_TRUE(Brelum::Check::isNull(holderRef));
    EXPECT_EQ(Node::Find("Holder"), nullptr);
}

// The same block is triggered twice and only Real's ability changes in between, which shows that
// the filter is tested on the designated cell and not on Holder.
TEST_F(Destruction, AnAbilityFilterTheRealCellFailsKeepsEverything) {
    block->onlyChildren = true;
    block->ability = engine::Ref<Brelum::Varevor::Ability>(Filter("Removable"));
    block->Trig();
    EXPECT_EQ(real->childCount(), 3);
    Brelum::Varevor::Ability_::AddAbility(real, "Removable");
    block->Trig();
    EXPECT_EQ(real->childCount(), 0);
}

TEST_F(Destruction, AMissingCellChangesNothingAndTheDebugLineIsPlain) {
    block->Cell.reset();
    block->debug = true;
    block->Trig();
    EXPECT_NE(log.text().find(" | Destroy null"), std::string::npos) << log.text();
    EXPECT_EQ(real->childCount(), 3);
    EXPECT_FALSE(Brelum::Check::isNull(holder));
}

// Destruct is called on the parent while the listed fractal sits on its child, so the clean-up has
// to cover descendants. The list is emptied during the call, although the fractal itself lives
// until the step.
TEST_F(Destruction, ADestroyedCellLeavesTheExpandedList) {
    auto* f = kids[0]->AddComponent<Brelum::fractal>();
    f->outside = engine::Ref<Brelum::fractal>(f);
    const engine::Ref<Brelum::fractal> fRef(f);
    Brelum::Inverter::expandedList.emplace_back(f);
    Destructor::Destruct(real, false);
    EXPECT_TRUE(Brelum::Inverter::expandedList.empty());
    EXPECT_FALSE(Brelum::Check::isNull(fRef));  // still there until the frame ends
    eng.Step();
    EXPECT_TRUE(Brelum::Check::isNull(fRef));
}

// A cell C on a table, with boxes standing on it (its first-level children).
class StackedNeighbours : public StackingService {
protected:
    BoxCollider* table = Slab("Table", 0, {10, 10, 1}, world);
    // Up is towards smaller z and resting boxes keep a gap of 0.1: the table's top face is at 0,
    // so the cell's bottom is at -0.1, and its top at -1.1 puts the boxes' bottoms at -1.2.
    BoxCollider* cell = Slab("Cell", -0.1f - 1, {6, 6, 1}, world);  // z -1.1 .. -0.1
    // Two boxes side by side on the cell, of different heights.
    BoxCollider* thin = Slab("Thin", -1.2f - 0.5f, {2, 2, 0.5f}, cell->node(), -2, 0);  // z -1.7 .. -1.2
    BoxCollider* thick = Slab("Thick", -1.2f - 2, {2, 2, 2}, cell->node(), 2, 0);      // z -3.2 .. -1.2
    Destructor* block = Node::Create("Destroyer")->AddComponent<Destructor>();

    StackedNeighbours() {
        Hands({-20});
        block->Cell = engine::Ref<Node>(cell->node());
        block->onlyCell = true;
        block->assembler = engine::Ref<Brelum::Assembler>(assembler);
    }
};

// Both bottoms are at -1.2, so depth shows only higher up: Thin's top at -1.7 is deeper than
// Thick's at -3.2, hence Thin comes first.
TEST_F(StackedNeighbours, TheNeighboursAreLiftedDeepestFirstAndFallBackIntoTheGap) {
    std::vector<std::string> lifted;
    // Watch the lifted list as the cell goes: its order is the lifting order.
    struct Watch : Brelum::Function {
        std::vector<std::string>* out;
        void Trig() override {
            for (const auto& r : Brelum::Assembler::liftedList)
                if (r.get()) out->push_back(r->node()->name());
        }
    };
    auto* w = cell->node()->AddComponent<Brelum::Trigger>();
    Node* l = Node::Create("Watcher");
    auto* lt = l->AddComponent<Brelum::Trigger>();
    auto* watch = l->AddComponent<Watch>();
    watch->out = &lifted;
    lt->func.emplace_back(watch);
    // The list is empty again once Trig returns, so it has to be sampled midway. The cell's
    // deselect event comes while the boxes are lifted; a second one would add the names again and
    // fail the exact comparison.
    auto* on = l->AddComponent<Brelum::OnEvent>();
    on->type = "deselect";
    on->SetSource(cell->node());
    (void)w;

    block->Trig();
    EXPECT_TRUE(Brelum::Check::isNull(cell));
    EXPECT_EQ(lifted, (std::vector<std::string>{"Thin", "Thick"}));
    EXPECT_TRUE(Brelum::Assembler::liftedList.empty());
    // Both rest on the table now, 0.1 above its top face, inside it.
    EXPECT_NEAR(Bottom(thin), Top(table) - 0.1f, 1e-4f);
    // Each bottom moves from -1.2 to -0.1, a fall of 1.1: the cell's thickness of 1 plus one gap
    // of 0.1.
    EXPECT_NEAR(Bottom(thick), Top(table) - 0.1f, 1e-4f);
    EXPECT_EQ(thin->node()->parent(), table->node());
    EXPECT_EQ(thick->node()->parent(), table->node());
}

// Only Thin is given the ability the filter asks for, so one run covers both outcomes.
TEST_F(StackedNeighbours, ANeighbourThatCannotBeStackedIsDetachedToTheWorldRoot) {
    assembler->filterAssemblable = engine::Ref<Brelum::Varevor::Ability>(Filter("Assemblable"));
    assembler->SetStatics();
    Able(thin, "Assemblable");
    // Taken before the trigger, since the parent changes from the cell to the world root and the
    // box must keep its height through that change.
    const float thickBottom = Bottom(thick);
    block->Trig();
    EXPECT_TRUE(Brelum::Check::isNull(cell));
    EXPECT_EQ(thick->node()->parent(), world);  // detached where it stood, not lifted
    EXPECT_NEAR(Bottom(thick), thickBottom, 1e-4f);
    EXPECT_NEAR(Bottom(thin), Top(table) - 0.1f, 1e-4f);  // lifted and fallen back
    EXPECT_EQ(thin->node()->parent(), table->node());
}

// onlyCell is still set, but with no assembler nothing lifts or detaches the boxes, so they are
// still children of the cell when it is destroyed.
TEST_F(StackedNeighbours, WithoutAStackingServiceTheCellStillGoesAtOnce) {
    block->assembler.reset();
    block->Trig();
    EXPECT_TRUE(Brelum::Check::isNull(cell));
    EXPECT_TRUE(Brelum::Check::isNull(thin));  // its children went with it
}

}  // namespace
