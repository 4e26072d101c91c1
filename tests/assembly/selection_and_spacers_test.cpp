// Re-stacking a selection through a zone box, switching between the two cells
// of a pair, and filling the gaps between the boxes of a cell with spacers.
#include <algorithm>
#include <vector>

#include "assembly/selection_blocks.hpp"
#include "assembly/spacer_creator.hpp"
#include "inversion_scene.hpp"
#include "persistence/creator.hpp"

using Brelum::MultipleSelection;
using Brelum::SpacerCreator;
using Brelum::SwitchInsideOutside;
using namespace assembly_tests;

namespace {

// Two equal boxes side by side on the desk and a zone box away from them at x 20, wired to a
// MultipleSelection block. The member initialisers run after the base scene is built, so `desk`
// exists when they use it, and before the constructor body, which needs `a`, `b` and `zone`.
class Selection : public InversionScene {
protected:
    BoxCollider* a = FBox("A", {-3, 0, -0.6f}, {2, 2, 1}, desk->node());
    BoxCollider* b = FBox("B", {3, 0, -0.6f}, {2, 2, 1}, desk->node());
    BoxCollider* zone = FBox("Zone", {20, 0, -0.35f}, {1, 1, 0.5f}, desk->node());
    MultipleSelection* block = nullptr;

    Selection() {
        // The boxes' top faces lie at z -1.1, so a hand at -20 leaves plenty of height above them.
        // With no hand published, GetCeilingAlt gives back the box's own top face.
        Hands({-20});
        Update();
        Node* n = Node::Create("Selection", world);
        Frac(n);
        block = n->AddComponent<MultipleSelection>();
        block->zone = engine::Ref<BoxCollider>(zone);
        block->inverter = engine::Ref<Brelum::Inverter>(inverter);
        block->assembler = engine::Ref<Brelum::Assembler>(assembler);
        // B is listed before A, the reverse of the order they were made in, so the log checks can
        // tell selection order from creation order.
        block->selected_boxColliders = {engine::Ref<BoxCollider>(b), engine::Ref<BoxCollider>(a)};
    }
};

}  // namespace

TEST_F(Selection, TheSelectionEndsInsideTheZoneFittedToIt) {
    assembler->debug = true;
    block->Trig();
    for (BoxCollider* s : {a, b}) {
        EXPECT_EQ(s->node()->parent(), zone->node()) << s->name();
        EXPECT_TRUE(Brelum::Inverter::IsInternal(s, zone)) << s->name();
    }
    // A spans x -4 to -2 and B spans 2 to 4, so the fitted zone runs from -4 to 4: width 8, with
    // its centre moved from 20 to 0.
    EXPECT_NEAR(B(zone).size.x, 8, 1e-3f) << "the selection's width";
    EXPECT_NEAR(B(zone).center.x, 0, 1e-3f);
    EXPECT_NEAR(B(zone).size.z, 1.2f, 1e-3f) << "their depth plus 0.2";
    // Zone and boxes all start with their bottom face here (-0.35 + 0.25 and -0.6 + 0.5), so the
    // deeper zone has to grow upwards, not into the desk.
    EXPECT_NEAR(Z(zone).second, -0.1f, 1e-3f) << "resting on the desk";
    EXPECT_TRUE(Brelum::Assembler::liftedList.empty());
    // Equal depths keep the selection order, lifting and falling.
    const std::string& t = log.text();
    EXPECT_LT(t.find("LiftCollider : B"), t.find("LiftCollider : A"));
    EXPECT_LT(t.find("AssembleCollider : B"), t.find("AssembleCollider : A"));
}

TEST_F(Selection, WithoutAStackingServiceOnlyTheZoneIsInvertedTwice) {
    block->assembler.reset();
    const Bounds was = B(a);
    block->Trig();
    ExpectVec(B(a).center, was.center);
    // The zone starts 0.5 deep. With no content only the 0.2 margin is left, the same margin that
    // gives 1.2 around boxes of depth 1.
    EXPECT_NEAR(B(zone).size.z, 0.2f, 1e-3f) << "an empty box inverted";
    EXPECT_NEAR(B(zone).center.x, 20, 1e-3f) << "not placed";
}

TEST_F(Selection, AnEmptySelectionOnlyInvertsTheZoneAndLeavesOtherLiftedBoxes) {
    block->selected_boxColliders.clear();
    // A is lifted through the service and not by the block. A block that dropped everything on the
    // shared lifted list, instead of just its own selection, would fail the check after Trig.
    assembler->SmartLiftCollider(a);
    ASSERT_TRUE(Lifted(a));
    block->Trig();
    EXPECT_TRUE(Lifted(a)) << "not this block's to drop";
    EXPECT_NEAR(B(zone).size.z, 0.2f, 1e-3f);
    EXPECT_NEAR(B(zone).center.x, 20, 1e-3f);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(InversionScene, SwitchingGivesTheOtherCellOfAPair) {
    Pair p = MakePair("Cell", desk->node(), {4, 4, 1});
    BoxCollider* plain = FBox("Plain", {10, 0, -0.6f}, {1, 1, 1}, desk->node());
    Update();  // the inside cell is off while collapsed
    auto* block = Node::Create("Switch", world)->AddComponent<SwitchInsideOutside>();
    struct Row {
        Node* cell;
        bool onlyEnabled;
        Node* switched;
    };
    // With onlyEnabled off, the outside cell gives the inside one although that is off, and a cell
    // without a pair gives itself. The last row sets onlyEnabled and still switches, because the
    // outside cell is on.
    for (const Row& r : {Row{p.out(), false, p.in()}, Row{p.in(), false, p.out()}, Row{plain->node(), false, plain->node()},
                         Row{p.in(), true, p.out()}}) {
        block->cell = engine::Ref<Node>(r.cell);
        block->onlyEnabled = r.onlyEnabled;
        block->Trig();
        EXPECT_EQ(block->switchedCell.get(), r.switched) << r.cell->name();
    }
    p.in()->SetActive(false);
    block->cell = engine::Ref<Node>(p.out());
    block->onlyEnabled = true;
    block->Trig();
    EXPECT_EQ(block->switchedCell.get(), p.out()) << "the other cell is inactive";
    // switchedCell still holds the outside cell from the run before; a run without a cell must
    // leave that result alone instead of clearing it.
    block->cell.reset();
    block->Trig();
    EXPECT_EQ(block->switchedCell.get(), p.out()) << "no cell: kept";
}

namespace {

// A container box on the desk (20 by 20, x and y from -10 to 10) whose
// first-level boxes lie flat on it, and a spacer template off to the side.
class Spacers : public InversionScene {
protected:
    BoxCollider* container = FBox("Container", {0, 0, -0.6f}, {20, 20, 1}, desk->node());
    BoxCollider* model = FBox("Spacer", {100, 0, -1.45f}, {1, 1, 0.5f}, desk->node());
    SpacerCreator* block = nullptr;

    Spacers() {
        Hands({-20});
        Node* n = Node::Create("Spacers", world);
        Frac(n);
        block = n->AddComponent<SpacerCreator>();
        block->cell = engine::Ref<BoxCollider>(container);
        block->spacer = engine::Ref<Node>(model->node());
        block->creator = engine::Ref<Brelum::Creator>(n->AddComponent<Brelum::Creator>());
        block->assembler = engine::Ref<Brelum::Assembler>(assembler);
    }
    // A box resting on the container, by its x-y centre and size.
    BoxCollider* Item(const std::string& name, float x, float y, float w, float h) {
        // The container's top face is at z -1.1 and the item's bottom at -1.45 + 0.25 = -1.2, so
        // items lie 0.1 above it, at the same depth as the template. The container as parent makes
        // each item one of its first-level boxes.
        return FBox(name, {x, y, -1.45f}, {w, h, 0.5f}, container->node());
    }
    // The spacers made, in the order of their x, then y centres.
    std::vector<Bounds> Made() const {
        std::vector<Bounds> out;
        // Copies are recognised by the template's name, so the template itself has to be left out
        // by pointer. Renaming the model would make this find nothing.
        for (BoxCollider* c : world->GetComponentsInChildren<BoxCollider>(false))
            if (c != model && c->node()->name() == "Spacer") out.push_back(c->bounds());
        // Sorting lets the tests index the result without relying on the order in which the block
        // makes spacers. The y centre decides only when the x centres are exactly equal.
        std::sort(out.begin(), out.end(), [](const Bounds& l, const Bounds& r) {
            return l.center.x != r.center.x ? l.center.x < r.center.x : l.center.y < r.center.y;
        });
        return out;
    }
    static void ExpectFootprint(const Bounds& b, float x, float y, float w, float h) {
        EXPECT_NEAR(b.center.x, x, 1e-3f);
        EXPECT_NEAR(b.center.y, y, 1e-3f);
        EXPECT_NEAR(b.size.x, w, 1e-3f);
        EXPECT_NEAR(b.size.y, h, 1e-3f);
    }
};

}  // namespace

TEST_F(Spacers, AGapOfTwoGetsOneSpacerAsWideAsTheNarrowerBox) {
    Item("Low", 0, 0, 4, 2);   // top at y 1
    Item("High", 0.5f, 4, 2, 2);  // bottom at y 3
    block->Trig();
    const auto made = Made();
    ASSERT_EQ(made.size(), 1u);
    // Low covers x -2 to 2 and High -0.5 to 1.5, so they face each other over -0.5 to 1.5: width
    // 2, centre 0.5. In y the gap runs from 1 to 3. The direction is not set, so this also pins
    // the default scan along y.
    ExpectFootprint(made[0], 0.5f, 2, 2, 2);
    // Just the two items are collected; the container, the template and the new spacer are not
    // among them.
    EXPECT_EQ(block->boxColliders.size(), 2u);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Spacers, ScanCases) {
    struct Item_ {
        float x, y, w, h;
    };
    struct Row {
        const char* what;
        SpacerCreator::Direction direction;
        std::vector<Item_> items;
        size_t spacers;
    };
    using D = SpacerCreator::Direction;
    // The gaps behind the counts: in the first row the faces are at y 1 and 1.05, too close for a
    // spacer. The three stacked boxes leave gaps at 1 to 3 and 5 to 7. The diagonal pair covers x
    // -1 to 1 and 1.05 to 3.05, so no line along y meets both.
    const std::vector<Row> rows{
        {"boxes 0.05 apart touch", D::Vertical, {{0, 0, 4, 2}, {0, 2.05f, 4, 2}}, 0},
        {"three stacked: the middle one hides the top one from the bottom one", D::Vertical,
         {{0, 0, 4, 2}, {0, 4, 4, 2}, {0, 8, 4, 2}}, 2},
        {"two side by side above a wide one", D::Vertical, {{0, 0, 10, 2}, {-3, 4, 2, 2}, {3, 4, 2, 2}}, 2},
        {"diagonal neighbours do not face each other", D::Vertical, {{0, 0, 2, 2}, {2.05f, 4, 2, 2}}, 0},
        {"left to right", D::Horizontal, {{-5, 0, 2, 4}, {5, 1, 2, 2}}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<Node*> made;
        for (const Item_& i : r.items) made.push_back(Item("Item", i.x, i.y, i.w, i.h)->node());
        block->direction = r.direction;
        block->Trig();
        EXPECT_EQ(Made().size(), r.spacers);
        // The facing sides are at x -4 and 4, giving width 8 around 0. The boxes share y 0 to 2,
        // giving height 2 around 1.
        if (r.direction == D::Horizontal && !Made().empty()) ExpectFootprint(Made()[0], 0, 1, 8, 2);
        // Items and spacers both have to go before the next row, or its scan and its count would
        // include them. The template is spared because later rows copy it.
        for (Node* n : made) engine::Object::DestroyImmediate(n);
        for (BoxCollider* c : world->GetComponentsInChildren<BoxCollider>(false))
            if (c != model && c->node()->name() == "Spacer") engine::Object::DestroyImmediate(c->node());
    }
}

TEST_F(Spacers, VirtualEdgesFillTheGapsToTheCellsEdgesAndAreOffAfterTheScan) {
    Item("Middle", 0, 0, 4, 2);
    std::vector<BoxCollider*> edges;
    // The edges start as unit boxes at the container's centre, under the world root and switched
    // off. Their final place and size come from the block.
    for (int i = 0; i < 4; ++i) {
        BoxCollider* v = FBox("Edge", {0, 0, -0.6f}, {1, 1, 1}, world);
        v->setEnabled(false);
        edges.push_back(v);
    }
    block->virtualBoxCollider1 = engine::Ref<BoxCollider>(edges[0]);
    block->virtualBoxCollider2 = engine::Ref<BoxCollider>(edges[1]);
    block->virtualBoxCollider3 = engine::Ref<BoxCollider>(edges[2]);
    block->virtualBoxCollider4 = engine::Ref<BoxCollider>(edges[3]);
    block->useVirtual = true;
    block->Trig();
    const auto made = Made();
    ASSERT_EQ(made.size(), 2u);
    // Middle covers y -1 to 1 and the container -10 to 10, which leaves 9 on either side, centred
    // at -5.5 and 5.5. The scan runs along y, so the gaps to the left and right edges stay open.
    ExpectFootprint(made[0], 0, -5.5f, 4, 9);  // from the bottom edge
    ExpectFootprint(made[1], 0, 5.5f, 4, 9);   // to the top edge
    for (BoxCollider* v : edges) EXPECT_FALSE(v->enabled());
    ExpectFootprint(edges[2]->bounds(), 0, 10, 20, 0.001f);  // the top edge, flat

    // Without a template, a copier or a stacking service nothing is made,
    // and the edges still go off.
    for (BoxCollider* c : world->GetComponentsInChildren<BoxCollider>(false))
        if (c != model && c->node()->name() == "Spacer") engine::Object::DestroyImmediate(c->node());
    // The spacers of the first run were just destroyed, so an empty result here speaks for this
    // run alone.
    block->creator.reset();
    block->Trig();
    EXPECT_TRUE(Made().empty());
    for (BoxCollider* v : edges) EXPECT_FALSE(v->enabled());
}
