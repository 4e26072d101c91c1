// Inverting a box along depth, and the single-frame expansion and collapse of
// cell pairs with the re-stacking around them.
#include <algorithm>
#include <vector>

#include "geometry/dodovav.hpp"
#include "inversion_scene.hpp"
#include "runtime/ability.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"

using Brelum::Inverter;
using Brelum::fractal;
using namespace assembly_tests;

namespace {

class Inversion : public InversionScene {};


}  // namespace

// A box with its top face at z 0, an optional stack resting on it (a child
// box whose bottom face is 0.1 above the top face) and an optional content
// box inside it (a child whose bottom face lies at `content`).
TEST_F(Inversion, InvertingABoxSwapsItsStackAndItsContentsAndFitsItsDepth) {
    struct Row {
        const char* what;
        float depth, stack, content;                  // 0: none
        float depthAfter, topAfter;                   // of the box
        float stackBottomAfter, contentBottomAfter;   // bottom faces
    };
    const std::vector<Row> rows{
        {"an empty box", 1, 0, 0, 0.2f, 0.8f, 0, 0},
        // grows to 3.2 first (the stack rises 2.2), then the stack crosses
        // 3.2 away from the camera and the content 3.2 toward it
        {"a box of depth 1 under a stack of 3", 1, 3, 0.9f, 3.2f, -2.2f, 0.9f, -2.3f},
        // the stack crosses 5 away, the content 5 toward the camera, then the
        // box shrinks to 1.2 and the content follows its top face by 3.8
        {"a box of depth 5 under a stack of 1", 5, 1, 4.9f, 1.2f, 3.8f, 4.9f, 3.7f},
        // 0.05 under the top face counts as inside: crosses toward the camera
        {"a child 0.05 under the top face", 1, 0, 0.05f, 0.2f, 0.8f, 0, 0.05f - 1 + 0.8f},
        // 0.04 under the top face rests on it: crosses away from the camera
        {"a child 0.04 under the top face", 1, 0, 0.04f, 0.2f, 0.8f, 0, 1.04f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BoxCollider* box = Box("Box", {0, 0, r.depth / 2}, {4, 4, r.depth}, world);
        BoxCollider* stack = r.stack ? Box("Stack", {0, 0, -0.1f - r.stack / 2}, {2, 2, r.stack}, box->node()) : nullptr;
        BoxCollider* content = r.content ? Box("Content", {0, 0, r.content - 0.25f}, {1, 1, 0.5f}, box->node()) : nullptr;
        Inverter::PhysicInvert(box, Inverter::kInversion, false);
        EXPECT_NEAR(B(box).size.z, r.depthAfter, 1e-4f);
        EXPECT_NEAR(Z(box).first, r.topAfter, 1e-4f);
        EXPECT_NEAR(Z(box).second, r.depth, 1e-4f) << "the bottom face stays";
        if (stack) {
            EXPECT_NEAR(Z(stack).second, r.stackBottomAfter, 1e-4f);
        }
        if (content) {
            EXPECT_NEAR(Z(content).second, r.contentBottomAfter, 1e-4f);
        }
        engine::Object::DestroyImmediate(box->node());
    }
}

TEST_F(Inversion, TheEnvelopeMovesATurnedCellOnTopAlongTheWorldDepth) {
    // A box of depth 5 with a turned content: once on top it follows the top
    // face down by 3.8 along the world's depth, not along its own axes.
    BoxCollider* box = Box("Box", {0, 0, 2.5f}, {4, 4, 5}, world);
    Box("Stack", {0, 0, -0.6f}, {2, 2, 1}, box->node());
    Node* turned = Node::Create("Turned", box->node());
    turned->transform()->setPosition({1, 1, 4.5f});
    turned->transform()->setRotation(Quaternion::AngleAxis(90, {1, 0, 0}));  // its own z is the world's y
    Frac(turned);
    Frac(box->node());
    Inverter::PhysicInvert(box, Inverter::kInversion, false);
    ExpectVec(turned->transform()->position(), {1, 1, 4.5f - 5 + 3.8f});
}

TEST_F(Inversion, VisualsShowOnlyOnBoxesOnTopOfTheirParentAndNotBelowAHiddenOne) {
    BoxCollider* box = Box("Box", {0, 0, 0.5f}, {10, 10, 1}, world);
    BoxCollider* onTop = Box("OnTop", {0, 0, -0.6f}, {4, 4, 1}, box->node());
    BoxCollider* inside = Box("Inside", {3, 3, 0.5f}, {2, 2, 0.5f}, box->node());
    BoxCollider* onInside = Box("OnInside", {3, 3, -0.3f}, {1, 1, 0.2f}, inside->node());  // on top of Inside
    auto visual = [](BoxCollider* b) {
        Node* v = Node::Create("Visual", b->node());
        Brelum::Varevor::Ability_::AddAbility(v, "Visual");
        return v;
    };
    Node* v1 = visual(onTop);
    Node* v2 = visual(inside);
    Node* v3 = visual(onInside);
    auto* filter = Filter("Visual");
    Inverter::ApplyVisualInvertion(box, filter, true);
    EXPECT_TRUE(v1->activeSelf());
    EXPECT_FALSE(v2->activeSelf());
    EXPECT_FALSE(v3->activeSelf()) << "below a hidden visual every visual hides";
    Inverter::ApplyVisualInvertion(box, filter, false);
    EXPECT_FALSE(v1->activeSelf());
}


TEST_F(PairOnDesk, ExpandingSwapsThePairFitsTheInsideBoxAndInvertsTheOutsideBox) {
    inverter->Expand(p.out());
    EXPECT_TRUE(p.fo->IsExpanded());
    EXPECT_EQ(p.in()->parent(), desk->node()) << "re-assembled onto the desk";
    EXPECT_EQ(p.out()->parent(), p.in());
    EXPECT_TRUE(p.inside->enabled()) << "the inside world is switched on";
    // The inside box holds its contents and the outside box, plus the border.
    ExpectVec(B(p.inside).size, {6, 6, 1});
    // The stack went inside the outside box, which grew to its depth plus
    // 0.2 (bottom face kept); the layer came on top.
    EXPECT_NEAR(B(p.outside).size.z, 1.2f, 1e-4f);
    EXPECT_NEAR(Z(p.outside).second, -0.1f, 1e-4f);
    EXPECT_NEAR(Z(onTop).second, -0.2f, 1e-4f);
    EXPECT_NEAR(Z(layer).second, -1.4f, 1e-4f);
    EXPECT_TRUE(Marked());
    EXPECT_TRUE(Listed());
    EXPECT_TRUE(Inverter::topBoxColliderDict.Contains(p.out()));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(PairOnDesk, ARoundTripRestoresPlacesParentsListsAndAbility) {
    const Snapshot before = Take();
    inverter->Expand(p.out());
    inverter->Collapse(p.out());
    EXPECT_FALSE(p.fo->IsExpanded());
    ExpectSame(before, Take());
    EXPECT_FALSE(p.inside->enabled()) << "the inside world is off again";
    EXPECT_FALSE(Marked());
    EXPECT_FALSE(Listed());
    EXPECT_EQ(Inverter::topBoxColliderDict.Count(), 0);
    EXPECT_TRUE(Brelum::Assembler::liftedList.empty());
    EXPECT_EQ(log.errorCount(), 0) << log.errors();

    // The inside cell stands for its pair as well.
    inverter->Expand(p.in());
    inverter->Collapse(p.in());
    ExpectSame(before, Take());
}

TEST_F(PairOnDesk, ExpandingAnOpenPairOrCollapsingAClosedOneChangesNothing) {
    const Snapshot closed = Take();
    inverter->Collapse(p.out());
    ExpectSame(closed, Take());
    inverter->Expand(p.out());
    const Snapshot open = Take();
    inverter->Expand(p.out());  // once inverted again the stack would come back out
    ExpectSame(open, Take());
    inverter->Collapse(p.out());
    ExpectSame(closed, Take());
}

TEST_F(PairOnDesk, WithoutAStackingServiceThePairStillClosesAgain) {
    inverter->assembler.reset();
    const Snapshot before = Take();
    inverter->Expand(p.out());
    EXPECT_TRUE(log.contains("Assembler is null in inverter"));
    EXPECT_TRUE(p.fo->IsExpanded()) << "swapped and fitted, nothing lifted or inverted";
    ExpectVec(B(p.inside).size, {6, 6, 1});
    EXPECT_NEAR(B(p.outside).size.z, 1, 1e-4f);
    EXPECT_TRUE(Marked());
    EXPECT_FALSE(Listed());
    log.clear();
    inverter->Collapse(p.out());
    EXPECT_TRUE(log.contains("Assembler is null in inverter"));
    EXPECT_FALSE(p.fo->IsExpanded());
    EXPECT_FALSE(Marked());
    EXPECT_EQ(p.in()->parent(), p.out());
    ExpectSame(before, Take());
}

TEST_F(InversionScene, NeighboursOnTheOutsideBoxFallAsItOpensAndComeBackOnItAsItCloses) {
    Hands({-20});
    Pair p = MakePair("Cell", desk->node(), {4, 4, 1});
    FBox("Layer", {0, 0, -0.6f}, {4, 4, 0.8f}, p.out());
    // Resting on the cell but aggregated into the desk: not part of the cell.
    BoxCollider* guest = FBox("Guest", {0, 0, -1.45f}, {1, 1, 0.5f}, desk->node());
    Update();
    const Bounds before = B(guest);
    inverter->Expand(p.out());
    const Inverter::Colliders tops = Inverter::topBoxColliderDict.Get(p.out());
    EXPECT_NE(std::find(tops.begin(), tops.end(), guest), tops.end());
    EXPECT_NEAR(Z(guest).second, -0.1f, 1e-4f) << "fell onto the desk";
    inverter->Collapse(p.out());
    ExpectVec(B(guest).center, before.center);
    EXPECT_TRUE(guest->node()->IsChildOf(p.out())) << "assembled into the cell it rests on";
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(InversionScene, CollapsingClosesTheNestedOpenPairsOfItsOutsidePartInnermostFirst) {
    Hands({-20});
    Pair a = MakePair("A", desk->node(), {12, 12, 1});
    Pair b = MakePair("B", a.out(), {8, 8, 1}, -1.2f);
    Pair c = MakePair("C", b.out(), {4, 4, 1}, -2.3f);
    Pair inner = MakePair("D", c.in(), {1, 1, 0.5f}, -3.4f);  // in C's inside world: left open
    // Opened in the hierarchy only, innermost first, and listed.
    for (Pair* x : {&c, &b, &a, &inner}) {
        x->fo->Expand();
        Inverter::AddInExpandedList(x->out());
    }
    Update();
    inverter->debug = true;
    log.clear();
    inverter->Collapse(a.out());
    for (Pair* x : {&a, &b, &c}) EXPECT_FALSE(x->fo->IsExpanded()) << x->out()->name();
    EXPECT_TRUE(inner.fo->IsExpanded()) << "a pair of an inside world stays open";
    // The inversions back, in order: the innermost first.
    const std::string& t = log.text();
    const size_t pc = t.find("4D rotation C"), pb = t.find("4D rotation B"), pa = t.find("4D rotation A");
    ASSERT_NE(pc, std::string::npos);
    EXPECT_LT(pc, pb);
    EXPECT_LT(pb, pa);
    EXPECT_EQ(t.find("4D rotation D"), std::string::npos);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(InversionScene, FloatingBoxesBelowAnOpenedCellFallThroughTheRecogniser) {
    Hands({-20});
    Pair p = MakePair("Cell", desk->node(), {4, 4, 1});
    // Once the empty cell is inverted it is 0.2 deep: the box inside it floats.
    p.inside->setCenter({0, 0, 0.4f});  // a thin inside box at the bottom of the cell
    p.inside->setSize({4, 4, 0.2f});
    BoxCollider* floating = FBox("Floating", {0, 0, -0.75f}, {1, 1, 0.5f}, p.out());
    Update();
    inverter->Expand(p.out());
    EXPECT_GE(registry.upgrades, 1);
    EXPECT_TRUE(log.contains("Levitation of Floating"));
    EXPECT_NEAR(Z(floating).second, Z(p.outside).first - 0.1f, 1e-4f) << "rests on the thin box";
}
