#include <gtest/gtest.h>

#include <string>

#include "geometry/piner.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::Piner;
using engine::BoxCollider;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;
using Ref = Brelum::ColliderPosition::Ref;

namespace {

class PinerTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;

    // A box cell at a world position (local to `parent` when given) with a box of `size`.
    BoxCollider* Box(const char* name, Vector3 position, Vector3 size, Node* parent = nullptr) {
        Node* n = Node::Create(name, parent);
        n->transform()->setPosition(position);
        auto* b = n->AddComponent<BoxCollider>();
        b->setSize(size);
        return b;
    }
    static void Ability(BoxCollider* b, const char* text) { Brelum::Varevor::Ability_::AddAbility(b->node(), text); }
    static float Lo(BoxCollider* b) { return b->bounds().min().x; }
    static float Hi(BoxCollider* b) { return b->bounds().max().x; }
    static float Bottom(BoxCollider* b) { return b->bounds().min().y; }
    static float Top(BoxCollider* b) { return b->bounds().max().y; }

    // The container of the pinning example: 4 wide, a fixed box 1 wide flush
    // left and a resizable box 3 wide flush right, touching.
    struct Example {
        BoxCollider *container, *fixed, *variable;
    };
    Example MakeExample(Quaternion turn = Quaternion::identity()) {
        Example e;
        e.container = Box("container", {0, 0, 0}, {4, 2, 1});
        Node* c = e.container->node();
        Ability(e.container, "Filter Pinive");
        e.fixed = Box("fixed", {-1.5f, 0, 0}, {1, 2, 1}, c);
        e.variable = Box("variable", {0.5f, 0, 0}, {3, 2, 1}, c);
        Ability(e.variable, "Filter Sizeable");
        c->transform()->setRotation(turn);
        return e;
    }
};

}  // namespace

TEST_F(PinerTest, TheContainerExample) {
    Example e = MakeExample();
    Piner piner(e.container->node(), Ref::Left, true, false, false, true);
    EXPECT_EQ(piner.colliderRef, Ref::Left);
    ExpectVec(piner.minimalSize, {0.5f, 0.5f, 0.5f});
    ASSERT_EQ(piner.LeftPinables.size(), 2u);
    EXPECT_EQ(piner.LeftPinables[0].first.get(), e.fixed);
    EXPECT_EQ(piner.LeftPinables[0].second.get(), e.container);
    EXPECT_EQ(piner.LeftPinables[1].first.get(), e.variable);
    EXPECT_EQ(piner.LeftPinables[1].second.get(), e.fixed);
    Piner* member = piner.LeftChainMembers.Get(e.variable);
    ASSERT_NE(member, nullptr);
    EXPECT_FLOAT_EQ(member->sizeableLenght, 3);
    EXPECT_FLOAT_EQ(member->chainLenght, 4);
    EXPECT_FLOAT_EQ(member->GetFixLenght(), 1);

    piner.ResizeAndPin({1.5f, 1, 1}, Ref::Left);  // 4 to 6 about the left side
    EXPECT_FLOAT_EQ(Lo(e.container), -2);
    EXPECT_FLOAT_EQ(Hi(e.container), 4);
    EXPECT_FLOAT_EQ(Lo(e.fixed), -2);
    EXPECT_FLOAT_EQ(Hi(e.fixed), -1);
    EXPECT_FLOAT_EQ(Lo(e.variable), -1);
    EXPECT_FLOAT_EQ(Hi(e.variable), 4);
    // Steps repeat without drift, and go back.
    piner.ResizeAndPin({1.5f, 1, 1}, Ref::Left);
    EXPECT_FLOAT_EQ(Hi(e.variable), 4);
    piner.ResizeAndPin({1, 1, 1}, Ref::Left);
    EXPECT_FLOAT_EQ(Hi(e.container), 2);
    EXPECT_FLOAT_EQ(Lo(e.variable), -1);
    EXPECT_FLOAT_EQ(Hi(e.variable), 2);
}

TEST_F(PinerTest, ATurnedTargetPinsAlongItsTurnedAxis) {
    Example e = MakeExample(Quaternion::AngleAxis(90, {0, 0, 1}));
    // Its own left side is the world box's bottom.
    Piner piner(e.container->node(), Ref::Left, true, false, false, true);
    EXPECT_EQ(piner.colliderRef, Ref::Bottom);
    EXPECT_EQ(piner.BottomPinables.size(), 2u);
    piner.ResizeAndPin({1.5f, 1, 1}, Ref::Left);
    EXPECT_NEAR(Bottom(e.container), -2, 1e-5f);
    EXPECT_NEAR(Top(e.container), 4, 1e-5f);
    EXPECT_NEAR(Bottom(e.fixed), -2, 1e-5f);
    EXPECT_NEAR(Top(e.fixed), -1, 1e-5f);
    EXPECT_NEAR(Bottom(e.variable), -1, 1e-5f);
    EXPECT_NEAR(Top(e.variable), 4, 1e-5f);
    EXPECT_NEAR(e.variable->size().x, 5, 1e-5f);  // its own x is the world's y
}

TEST_F(PinerTest, NeighboursFollowOnTheMovingSide) {
    BoxCollider* room = Box("room", {0, 0, 0}, {40, 40, 1});
    Node* r = room->node();
    BoxCollider* target = Box("target", {0, 0, 0}, {2, 2, 1}, r);
    BoxCollider* right = Box("right", {2, 0, 0}, {2, 2, 1}, r);
    BoxCollider* further = Box("further", {4, 0.5f, 0}, {2, 2, 1}, r);
    BoxCollider* left = Box("left", {-2, 0, 0}, {2, 2, 1}, r);

    Piner piner(target->node(), Ref::Left, true, true, false, false);
    EXPECT_TRUE(Piner::IsContainedInPinables(right, target, piner.LeftPinables));
    EXPECT_TRUE(Piner::IsContainedInPinables(further, right, piner.LeftPinables));
    // The target itself follows its left neighbour, which follows it on the right.
    EXPECT_TRUE(Piner::IsContainedInPinables(target, left, piner.LeftPinables));
    EXPECT_TRUE(Piner::IsContainedInPinables(left, target, piner.RightPinables));

    piner.ResizeAndPin({2, 1, 1}, true, false, false, Ref::Left);
    EXPECT_FLOAT_EQ(Hi(target), 3);
    EXPECT_FLOAT_EQ(Lo(right), 3);     // met the new right edge
    EXPECT_FLOAT_EQ(Lo(further), 5);   // and the box beyond followed
    EXPECT_FLOAT_EQ(Hi(left), -1);     // the fixed edge: no move
    EXPECT_FLOAT_EQ(Bottom(further), -0.5f);
}

TEST_F(PinerTest, CornersGrazesAndExcludedBoxesAreNotPinned) {
    BoxCollider* room = Box("room", {0, 0, 0}, {40, 40, 1});
    Node* r = room->node();
    BoxCollider* target = Box("target", {0, 0, 0}, {2, 2, 1}, r);
    BoxCollider* corner = Box("corner", {2, 2, 0}, {2, 2, 1}, r);       // touches at a corner only
    BoxCollider* grazing = Box("grazing", {-2, 1.9f, 0}, {2, 2, 1}, r);  // overlaps by 0.1 only
    BoxCollider* stuck = Box("stuck", {2, 0, 0}, {2, 2, 1}, r);
    Ability(stuck, "Filter Not Movable");
    BoxCollider* hidden = Box("hidden", {0, 2, 0}, {2, 2, 1}, r);
    hidden->setEnabled(false);
    BoxCollider* away = Box("away", {0, -2, 0}, {2, 2, 1}, r);
    away->node()->SetActive(false);

    Piner piner(target->node(), Ref::Left, true, true, false, false);
    for (auto* list : {&piner.LeftPinables, &piner.RightPinables, &piner.BottomPinables, &piner.TopPinables})
        EXPECT_TRUE(list->empty());
    piner.ResizeAndPin({2, 2, 1}, true, true, false, Ref::BottomLeft);
    EXPECT_FLOAT_EQ(Hi(target), 3);
    EXPECT_FLOAT_EQ(Top(target), 3);
    for (BoxCollider* b : {corner, stuck}) EXPECT_FLOAT_EQ(Lo(b), 1) << b->node()->name();
    for (BoxCollider* b : {grazing}) EXPECT_FLOAT_EQ(Lo(b), -3) << b->node()->name();
    for (BoxCollider* b : {hidden, away}) EXPECT_FLOAT_EQ(Lo(b), -1) << b->node()->name();
}

TEST_F(PinerTest, FlushChildrenArePinnedOnlyByAPiniveTarget) {
    BoxCollider* outer = Box("outer", {0, 0, 0}, {20, 20, 1});
    BoxCollider* target = Box("target", {0, 0, 0}, {4, 2, 1}, outer->node());
    BoxCollider* flushRight = Box("flushRight", {1.5f, 0, 0}, {1, 1, 1}, target->node());
    BoxCollider* flushLeft = Box("flushLeft", {-1.5f, 0, 0}, {1, 1, 1}, target->node());
    {
        Piner piner(target->node(), Ref::Left, true, false, false, true);
        EXPECT_TRUE(piner.RightPinables.empty());
        piner.ResizeAndPin({2, 1, 1}, Ref::Left);
        EXPECT_FLOAT_EQ(Hi(flushRight), 2);
    }
    // Without a box above, with the neighbours asked for, the target is its own container.
    target->node()->SetParent(nullptr);
    target->setSize({4, 2, 1});
    target->setCenter({0, 0, 0});
    {
        Piner piner(target->node(), Ref::Left, true, false, false, false);
        ASSERT_EQ(piner.RightPinables.size(), 1u);
        piner.ResizeAndPin({2, 1, 1}, Ref::Left);
        EXPECT_FLOAT_EQ(Hi(target), 6);
        EXPECT_FLOAT_EQ(Hi(flushRight), 6);  // moved with the new right edge
        EXPECT_FLOAT_EQ(Lo(flushLeft), -2);  // the left side is fixed
    }
    target->setSize({4, 2, 1});
    target->setCenter({0, 0, 0});
    flushRight->node()->transform()->setPosition({1.5f, 0, 0});
    Ability(target, "Filter Pinive");
    Piner piner(target->node(), Ref::Center, true, false, false, true);
    EXPECT_EQ(piner.colliderRef, Ref::Top);  // a wide box's nearest side middle
    piner.ResizeAndPin({2, 1, 1}, Ref::Center);  // resized about its centre all the same
    EXPECT_FLOAT_EQ(Lo(target), -4);
    EXPECT_FLOAT_EQ(Hi(target), 4);
    EXPECT_FLOAT_EQ(Hi(flushRight), 4);
    EXPECT_FLOAT_EQ(Lo(flushLeft), -4);
}

TEST_F(PinerTest, NarrowBoxesFacingEachOtherBothWaysEnd) {
    BoxCollider* room = Box("room", {0, 0, 0}, {10, 10, 1});
    BoxCollider* target = Box("target", {0, 0, 0}, {1, 1, 1}, room->node());
    BoxCollider* a = Box("a", {0.525f, 0, 0}, {0.05f, 1, 1}, room->node());
    BoxCollider* b = Box("b", {0.575f, 0, 0}, {0.05f, 1, 1}, room->node());
    Piner piner(target->node(), Ref::Left, true, false, false, false);
    // The side list is circular: a follows b and b follows a.
    EXPECT_TRUE(Piner::IsContainedInPinables(a, b, piner.LeftPinables));
    EXPECT_TRUE(Piner::IsContainedInPinables(b, a, piner.LeftPinables));
    // The step ends: each pair is pinned once. Both boxes moved on with the new edge.
    piner.ResizeAndPin({2, 1, 1}, Ref::Left);
    EXPECT_FLOAT_EQ(Hi(target), 1.5f);
    EXPECT_GE(Lo(a), 1.5f - 1e-5f);
    EXPECT_GE(Lo(b), 1.5f - 1e-5f);
    EXPECT_LE(Hi(b), 1.7f);
}

TEST_F(PinerTest, ATargetWithoutABoxIsReportedAndNothingChanges) {
    Node* bare = Node::Create("bare");
    BoxCollider* neighbour = Box("neighbour", {1, 0, 0}, {1, 1, 1});
    Piner piner(bare, Ref::Left, true, true, false, false);
    EXPECT_TRUE(log.contains("Piner: bare has no box collider to resize and pin")) << log.text();
    EXPECT_FALSE(piner.sizer.has_value());
    piner.ResizeAndPin({2, 2, 1}, Ref::Left);
    piner.Pin(nullptr, Ref::Left, nullptr);
    EXPECT_FLOAT_EQ(Lo(neighbour), 0.5f);
    Piner none(nullptr, Ref::Left, true, true, false, false);
    none.ResizeAndPin({2, 2, 1}, Ref::Left);
}

TEST_F(PinerTest, MinimumAndMaximumRestraint) {
    Example e = MakeExample();
    Piner piner(e.container->node(), Ref::Left, true, false, false, true);
    ExpectVec(piner.RestrainScaleToMinSize({0.3f, 2, 0.1f}, {1, 1, 1}), {0.7f, 2, 0.5f});
    ExpectVec(piner.RestrainScaleToMinSize({-0.3f, 2, 0}, {1, 1, 1}), {0.7f, 2, 0.5f});  // crossed the fixed point
    ExpectVec(Piner::RestrainScaleToMinSize({-0.3f, -2, 0.2f}, {0.5f, 0.5f, 0.5f}, {-1, 1, -1}),
              {-0.5f, 0.5f, -0.5f});
    ExpectVec(Piner::RestrainScaleToMaxSize({3, -1, 0.5f}, {2, 2, 2}, {1, 1, 1}), {2, 2, 0.5f});
    ExpectVec(Piner::RestrainScaleToMaxSize({-3, 1, 0}, {2, 2, 2}, {-1, 1, 1}), {-2, 1, 0});
    piner.minimalSize = {0, 1, 0};
    ExpectVec(piner.RestrainScaleToMinSize({0.1f, 0.1f, 0.1f}, {1, 1, 1}), {0.1f, 1.2f, 0.1f});

    // What the children need: the fixed box and the resizable one's own minimum.
    Ability(e.container, "Filter Sizeable");
    Piner sized(e.container->node(), Ref::Left, true, false, false, true);
    sized.InitMinimalSize();
    ExpectVec(sized.minimalSize, {1.5f, 0.5f, 0.5f});
}

TEST_F(PinerTest, ABoxPinnedUnderTwoReferencesKeepsItsFirstMember) {
    BoxCollider* container = Box("container", {0, 0, 0}, {4, 2, 1});
    Ability(container, "Filter Pinive");
    Node* c = container->node();
    BoxCollider* upper = Box("upper", {-1.5f, 0.5f, 0}, {1, 1, 1}, c);
    BoxCollider* lower = Box("lower", {-1.5f, -0.5f, 0}, {1, 1, 1}, c);
    BoxCollider* wide = Box("wide", {0.5f, 0, 0}, {3, 2, 1}, c);
    Ability(wide, "Filter Sizeable");
    Piner piner(c, Ref::Left, true, false, false, true);
    EXPECT_EQ(Piner::GetByTargetInPinables(wide, piner.LeftPinables).size(), 2u);
    EXPECT_EQ(piner.LeftChainMembers.size(), 3u);  // upper, wide, lower
    ASSERT_NE(piner.LeftChainMembers.Get(wide), nullptr);
    EXPECT_FLOAT_EQ(piner.LeftChainMembers.Get(wide)->sizeableLenght, 3);
    piner.ResizeAndPin({1.5f, 1, 1}, Ref::Left);
    EXPECT_FLOAT_EQ(Lo(wide), -1);
    EXPECT_FLOAT_EQ(Hi(wide), 4);
    EXPECT_FLOAT_EQ(Lo(upper), -2);
    EXPECT_FLOAT_EQ(Lo(lower), -2);
}

TEST_F(PinerTest, DiagnosticDumps) {
    Example e = MakeExample();
    Piner piner(e.container->node(), Ref::Left, true, false, false, true);
    EXPECT_FALSE(log.contains("ANALYSE"));
    piner.debug = true;
    piner.Init(true);
    EXPECT_TRUE(log.contains("ANALYSE bord gauche : Dans container :\n")) << log.text();
    EXPECT_TRUE(log.contains(" - gauche de variable collé à fixed\n"));
    EXPECT_TRUE(log.contains("ANALYSE bord droit : Dans container :\n"));
    EXPECT_TRUE(log.contains(" - droit de fixed collé à variable\n"));
    EXPECT_TRUE(log.contains("CHAINE bord gauche : Dans container :\n"));
    EXPECT_TRUE(log.contains(" - variable chainé par le gauche : 3 / 4\n"));
    // The dumps go top, bottom, left, right.
    EXPECT_LT(log.text().find("ANALYSE bord haut"), log.text().find("ANALYSE bord bas"));
    EXPECT_LT(log.text().find("ANALYSE bord bas"), log.text().find("ANALYSE bord gauche"));
    EXPECT_LT(log.text().find("ANALYSE bord gauche"), log.text().find("ANALYSE bord droit"));
}

TEST_F(PinerTest, ChainWalksAndLengths) {
    Example e = MakeExample();
    Vector3 v = Vector3::zero();
    EXPECT_TRUE(Piner::IsPartOfChainInReference(e.fixed, e.container, Ref::Right, v, ""));
    ExpectVec(v, {3, 2, 1});  // the resizable box at the far end counted
    v = Vector3::zero();
    EXPECT_TRUE(Piner::IsPartOfChainInReference(e.variable, e.container, Ref::Left, v, ""));
    ExpectVec(v, {3, 2, 1});
    // An ability the last box lacks (and a container that is not pinive): no chain, and the sum is dropped.
    Brelum::Varevor::Ability_::RemoveAbility(e.container->node(), "Filter Pinive");
    v = {1, 1, 1};
    EXPECT_FALSE(Piner::IsPartOfChainInReference(e.variable, e.container, Ref::Right, v, "Filter Other"));
    ExpectVec(v, {0, 0, 0});
    // A row that stops short of the side leads nowhere.
    e.variable->setSize({2.5f, 2, 1});
    v = Vector3::zero();
    EXPECT_FALSE(Piner::IsPartOfChainInReference(e.fixed, e.container, Ref::Right, v, ""));
    ExpectVec(v, {0, 0, 0});
    EXPECT_FLOAT_EQ(Piner::GetChainLenght(e.fixed, e.container, Ref::Left), 4);
    // Outside the reference: the room between it and the container's sides.
    BoxCollider* room = Box("room", {0, 0, 0}, {20, 4, 1});
    e.container->node()->SetParent(room->node());
    BoxCollider* beyond = Box("beyond", {5, 0, 0}, {2, 2, 1}, room->node());
    EXPECT_FLOAT_EQ(Piner::GetChainLenght(beyond, e.container, Ref::Left), 8);
    EXPECT_TRUE(Piner::IsVariable(e.variable->node()));
    Ability(e.variable, "Not Variable Here");
    EXPECT_FALSE(Piner::IsVariable(e.variable->node()));
    EXPECT_FALSE(Piner::IsVariable(e.fixed->node()));
}

// A box pinned to two boxes that both move meets each of them in turn; each
// time it moves it takes its own follower along, so the follower ends flush
// with where the box ends, not where the first reference put it.
TEST_F(PinerTest, ABoxThatMovesTwiceTakesItsFollowersTwice) {
    BoxCollider* room = Box("room", {0, 0, 0}, {40, 40, 1});
    Node* r = room->node();
    BoxCollider* target = Box("target", {0, 0, 0}, {2, 2, 1}, r);
    // Two boxes on the target's right whose right edges are 0.05 apart (3 and 3.05).
    BoxCollider* upper = Box("upper", {2, 0.5f, 0}, {2, 1, 1}, r);
    BoxCollider* lower = Box("lower", {2.025f, -0.5f, 0}, {2.05f, 1, 1}, r);
    // A tall box touching both (within the 0.1 tolerance), and its follower.
    BoxCollider* tall = Box("tall", {4.05f, 0, 0}, {2, 2, 1}, r);
    BoxCollider* follower = Box("follower", {6.05f, 0, 0}, {2, 2, 1}, r);
    Piner piner(target->node(), Ref::Left, true, false, false, false);
    ASSERT_TRUE(Piner::IsContainedInPinables(tall, upper, piner.LeftPinables));
    ASSERT_TRUE(Piner::IsContainedInPinables(tall, lower, piner.LeftPinables));
    ASSERT_TRUE(Piner::IsContainedInPinables(follower, tall, piner.LeftPinables));
    ASSERT_EQ(Piner::GetByTargetInPinables(follower, piner.LeftPinables).size(), 1u);

    for (float k : {2.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "factor " << k);
        piner.ResizeAndPin({k, 1, 1}, Ref::Left);
        const float edge = -1 + 2 * k;
        EXPECT_NEAR(Lo(upper), edge, 1e-5f);
        EXPECT_NEAR(Lo(lower), edge, 1e-5f);
        // The last reference met (lower) places the tall box, and its follower follows it there.
        EXPECT_NEAR(Lo(tall), Hi(lower), 1e-5f);
        EXPECT_NEAR(Lo(follower), Hi(tall), 1e-5f);
    }
}
