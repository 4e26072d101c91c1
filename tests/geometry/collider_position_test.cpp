/*
 * Pins down how nine reference points of a box are located, searched for and used to decide
 * whether boxes touch. The tests build on each other: a table fixes the meaning of each point,
 * then come positions on turned and scaled cells, searches from a position or direction back to a
 * point, overlap and edge tests, and finally walks from box to box through touching sides.
 * Expected values follow from the box literals, so changing a size or centre means working out its
 * row again. Several rows sit exactly on a tolerance or a tie, and those settle which way the
 * comparison falls.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "geometry/collider_position.hpp"
#include "geometry/tile.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "tests/geometry/expect.hpp"

using Brelum::ColliderPosition;
using engine::Bounds;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;
using Ref = ColliderPosition::Ref;

// The three nine-point enumerations cannot be mixed up.
static_assert(!std::is_convertible_v<Ref, Brelum::Dodovav2::Anchor::Position>);
static_assert(!std::is_convertible_v<Brelum::Dodovav2::Anchor::Position, Ref>);
static_assert(!std::is_convertible_v<Brelum::Pivot, Ref>);
// Without a conversion to int, the tests need explicit casts to print a point in a trace or to
// build the out-of-range value 12.
static_assert(!std::is_convertible_v<Ref, int>);

namespace {

// Gives each test its own engine and log capture. The engine is declared first, so it is built
// before the capture and destroyed after it.
class BoxTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    // A box of the given world centre and size, unturned, child of `parent` when given.
    engine::BoxCollider* Box(const char* name, Vector3 center, Vector3 size, Node* parent = nullptr) {
        Node* n = Node::Create(name, parent);
        // Sets the world position, not the local one, so the given centre holds under a parent
        // too. The size is the world size as long as the parent is unscaled.
        n->transform()->setPosition(center);
        auto* b = n->AddComponent<engine::BoxCollider>();
        b->setSize(size);
        return b;
    }
};

// Holds the nine real points and leaves out None, which has no position to round-trip.
const Ref kAll[] = {Ref::Left, Ref::TopLeft, Ref::Top, Ref::TopRight, Ref::Right,
                    Ref::BottomRight, Ref::Bottom, Ref::BottomLeft, Ref::Center};

}  // namespace

TEST_F(BoxTest, TheReferencePointTable) {
    // The direction marks the axes a point uses, without sign, so Left and Right share (1, 0, 0).
    // The axis is 0 as soon as x takes part, 1 for Top and Bottom, and -1 where there is no point.
    // The offset is a fraction of the full size. The last row shows that an undefined value
    // behaves like None.
    struct Row {
        Ref r;
        Vector3 direction;
        int axis;
        Ref opposite;
        Vector3 offset;
        const char* name;
    } rows[] = {
        {Ref::Left, {1, 0, 0}, 0, Ref::Right, {-0.5f, 0, 0}, "Left"},
        {Ref::TopLeft, {1, 1, 0}, 0, Ref::BottomRight, {-0.5f, 0.5f, 0}, "TopLeft"},
        {Ref::Top, {0, 1, 0}, 1, Ref::Bottom, {0, 0.5f, 0}, "Top"},
        {Ref::TopRight, {1, 1, 0}, 0, Ref::BottomLeft, {0.5f, 0.5f, 0}, "TopRight"},
        {Ref::Right, {1, 0, 0}, 0, Ref::Left, {0.5f, 0, 0}, "Right"},
        {Ref::BottomRight, {1, 1, 0}, 0, Ref::TopLeft, {0.5f, -0.5f, 0}, "BottomRight"},
        {Ref::Bottom, {0, 1, 0}, 1, Ref::Top, {0, -0.5f, 0}, "Bottom"},
        {Ref::BottomLeft, {1, 1, 0}, 0, Ref::TopRight, {-0.5f, -0.5f, 0}, "BottomLeft"},
        {Ref::Center, {1, 1, 0}, 0, ColliderPosition::None, {0, 0, 0}, "Center"},
        {ColliderPosition::None, {0, 0, 0}, -1, ColliderPosition::None, {0, 0, 0}, ""},
        {static_cast<Ref>(12), {0, 0, 0}, -1, ColliderPosition::None, {0, 0, 0}, ""},
    };
    // An off-origin box with three different sizes exposes a swapped axis or a forgotten centre.
    // Its TopLeft is (1 - 2, 2 + 1, 3) = (-1, 3, 3).
    const Bounds box({1, 2, 3}, {4, 2, 6});
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.r));
        ExpectVec(ColliderPosition::GetRefDirection(row.r), row.direction);
        EXPECT_EQ(ColliderPosition::GetRefAxis(row.r), row.axis);
        EXPECT_EQ(ColliderPosition::GetOppositeRef(row.r), row.opposite);
        EXPECT_EQ(ColliderPosition::ToString(row.r), row.name);
        ExpectVec(ColliderPosition::GetBoundedPosition(box, row.r), box.center + Vector3::Scale(row.offset, box.size));
    }
    // The list holds the four sides, not the diagonal corners, and the comparison also fixes their
    // order.
    const std::vector<Ref> sides{Ref::Left, Ref::Right, Ref::Bottom, Ref::Top};
    EXPECT_EQ(ColliderPosition::GetCorners(), sides);
    // Equal addresses show that both calls return the same stored list rather than a fresh copy.
    EXPECT_EQ(&ColliderPosition::GetCorners(), &ColliderPosition::GetCorners());

    // The relation runs one way: TopLeft contains Left, but Left does not contain TopLeft. A point
    // is composed of itself, and Center is not made up of the sides.
    struct Composed {
        Ref current, reference;
        bool yes;
    } composed[] = {{Ref::TopLeft, Ref::Left, true},      {Ref::TopLeft, Ref::Top, true},
                    {Ref::Left, Ref::TopLeft, false},     {Ref::Center, Ref::Center, true},
                    {Ref::BottomRight, Ref::Right, true}, {Ref::BottomRight, Ref::Bottom, true},
                    {Ref::BottomRight, Ref::Top, false},  {Ref::Top, Ref::Top, true},
                    {Ref::Center, Ref::Left, false},      {Ref::BottomLeft, Ref::Center, false}};
    for (const Composed& c : composed)
        EXPECT_EQ(ColliderPosition::IsComposedOf(c.current, c.reference), c.yes)
            << static_cast<int>(c.current) << " of " << static_cast<int>(c.reference);
}

TEST_F(BoxTest, PositionsFollowTheCellsTransform) {
    engine::BoxCollider* b = Box("b", {2, 0, 1}, {2, 1, 1});
    b->setCenter({0.5f, 0, 0});
    // The collider's centre offset moves the box to x = 2.5, and half the width of 2 brings the
    // right side to 3.5.
    ExpectVec(ColliderPosition::GetPosition(b, Ref::TopRight), {3.5f, 0.5f, 1});
    // Turned a quarter about z and scaled: the local offset turns and scales with the cell.
    b->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    b->transform()->setLocalScale({2, 1, 1});
    // The local right point is 0.5 + 1 = 1.5 along x. Scaling doubles it to 3 and the quarter turn
    // points it up, so it lands 3 above the cell at (2, 0, 1).
    ExpectVec(ColliderPosition::GetPosition(b, Ref::Right), {2, 3, 1});
    // The overall position turns the unrotated world box about the cell's
    // position and lands on the collider's own point, centre offset included.
    for (Ref r : kAll) ExpectVec(ColliderPosition::GetOverallPosition(b, r), ColliderPosition::GetPosition(b, r));
    // The unturned right point is (2, 0, 0); a quarter turn about the given pivot, here the
    // origin, takes it to (0, 2, 0).
    ExpectVec(ColliderPosition::GetOverallPosition(Bounds({1, 0, 0}, {2, 2, 0}), {0, 0, 0},
                                                   Quaternion::AngleAxis(90, {0, 0, 1}), Ref::Right),
              {0, 2, 0});

    // The block publishes a point and, with debug, logs it.
    auto* block = b->node()->AddComponent<ColliderPosition>();
    EXPECT_EQ(block->reference, Ref::Center);
    block->Trig();  // no collider: nothing
    ExpectVec(block->position, {0, 0, 0});
    block->collider = b;
    block->reference = Ref::Right;
    block->debug = true;
    block->Trig();
    ExpectVec(block->position, {2, 3, 1});
    // The expected text fixes the log format too: cell name, collider type, two decimals and the
    // name of the point.
    EXPECT_TRUE(log.contains("b (engine.BoxCollider) position (2.00, 3.00, 1.00) from Right")) << log.text();
}

TEST_F(BoxTest, CornerSearchesRoundTripWithTheirTieRule) {
    // With the centre excluded, the nearest side midpoint wins. In the 4 by 2 box, Top and Bottom
    // are both 1 away and Top has the lower value; in the 2 by 4 box Left ties with Right; in the
    // square all four sides tie and Left comes first.
    struct Shape {
        Vector3 size;
        Ref centre;  // what the excluded centre falls back to
    } shapes[] = {{{4, 2, 1}, Ref::Top}, {{2, 4, 1}, Ref::Left}, {{2, 2, 1}, Ref::Left}};
    for (const Shape& s : shapes) {
        engine::BoxCollider* b = Box("s", {0, 0, 0}, s.size);
        Bounds bounds = b->bounds();
        for (Ref r : kAll) {
            // The two flags restrict the search to the diagonal corners and admit the centre, in
            // that order. With both off, the eight outer points compete, so each must find itself
            // again.
            Ref back = ColliderPosition::ClosestCornerFromPoint(ColliderPosition::GetPosition(b, r), bounds, false, false);
            EXPECT_EQ(back, r == Ref::Center ? s.centre : r) << static_cast<int>(r);
            // This maps a point of the box's own frame to the matching point of its world bounds;
            // the reverse form goes back. On an unturned box the two frames agree, so outer points
            // map to themselves.
            EXPECT_EQ(ColliderPosition::GetClosestCorner(b, r), r == Ref::Center ? s.centre : r);
            // The centre gives no direction: the first point with non-negative offsets, Top.
            EXPECT_EQ(ColliderPosition::ReverseGetClosestCorner(b, r), r == Ref::Center ? Ref::Top : r)
                << static_cast<int>(r);
        }
        EXPECT_EQ(ColliderPosition::ClosestCornerFromPoint({0, 0, 0}, bounds, false, true), Ref::Center);
        // Four equal corners: the lowest value wins.
        EXPECT_EQ(ColliderPosition::ClosestCornerFromPoint({0, 0, 0}, bounds, true, false), Ref::TopLeft);
        // Deactivated so that the boxes of earlier passes, which share the origin, do not stay
        // active beside the next one.
        b->node()->SetActive(false);
    }

    // A box turned a quarter: its own Right is the world box's Top.
    engine::BoxCollider* turned = Box("t", {0, 0, 0}, {4, 2, 1});
    // The world bounds are now 2 wide and 4 tall. Own point (x, y) lands at (-y, x): Right (2, 0)
    // goes to (0, 2), the world Top, and BottomLeft (-2, -1) goes to (1, -2), the world
    // BottomRight.
    turned->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    EXPECT_EQ(ColliderPosition::GetClosestCorner(turned, Ref::Right), Ref::Top);
    EXPECT_EQ(ColliderPosition::GetClosestCorner(turned, Ref::BottomLeft), Ref::BottomRight);
    EXPECT_EQ(ColliderPosition::ReverseGetClosestCorner(turned, Ref::Top), Ref::Right);
    EXPECT_EQ(ColliderPosition::ReverseGetClosestCorner(turned, Ref::BottomRight), Ref::BottomLeft);

    // Along world x the turned box's own Bottom lies furthest ahead.
    EXPECT_EQ(ColliderPosition::ClosestCornerFromDirection({0, 0, 0}, {1, 0, 0}, turned, false, false), Ref::Bottom);
    // With corners only, the box's own BottomRight (2, -1) lands at (1, 2), the one corner ahead
    // on both world axes.
    EXPECT_EQ(ColliderPosition::ClosestCornerFromDirection({0, 0, 0}, {1, 1.5f, 0}, turned, true, false),
              Ref::BottomRight);
    // A zero direction keeps the points with non-negative x and y offsets, first in value order.
    engine::BoxCollider* flat = Box("f", {0, 0, 0}, {4, 2, 1});
    EXPECT_EQ(ColliderPosition::ClosestCornerFromDirection({0, 0, 0}, {0, 0, 0}, flat, false, false), Ref::Top);
    // Admitting the centre changes nothing here: its zero offsets qualify, but Top comes earlier
    // in value order.
    EXPECT_EQ(ColliderPosition::ClosestCornerFromDirection({0, 0, 0}, {0, 0, 0}, flat, false, true), Ref::Top);
    // Among the four corners, TopRight alone has no negative offset.
    EXPECT_EQ(ColliderPosition::ClosestCornerFromDirection({0, 0, 0}, {0, 0, 0}, flat, true, false), Ref::TopRight);
    // A point beyond every reference point leaves none ahead.
    EXPECT_EQ(ColliderPosition::ClosestCornerFromDirection({10, 10, 0}, {1, 1, 0}, flat, false, false),
              ColliderPosition::None);
    EXPECT_EQ(ColliderPosition::ClosestCornerFromDirection({0, 0, 0}, {1, 1, 0}, nullptr, false, false),
              ColliderPosition::None);
}

TEST_F(BoxTest, OverlapsAreStrict) {
    const Bounds a({0, 0, 0}, {2, 2, 0});
    // Horizontal overlap means the boxes share a stretch of y and so could touch sideways;
    // vertical overlap means they share a stretch of x. The first row shares the full height but
    // no x, hence true and false. The shared stretch must exceed epsilon: 0.2 passes against 0.1,
    // while exactly 0.1 does not.
    struct Case {
        Bounds other;
        float epsilon;
        bool horizontal, vertical;
    } cases[] = {
        {Bounds({3, 0, 0}, {2, 2, 0}), 0.1f, true, false},      // side by side
        {Bounds({2, 2, 0}, {2, 2, 0}), 0, false, false},         // corner touch
        {Bounds({1.9f, 1.9f, 0}, {2, 2, 0}), 0.1f, false, false},  // overlap of exactly 0.1
        {Bounds({1.8f, 1.8f, 0}, {2, 2, 0}), 0.1f, true, true},
        {Bounds({0, 0, 0}, {0.5f, 0.5f, 0}), 0.1f, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColliderPosition::HasHorizontalOverlap(a, c.other, c.epsilon), c.horizontal) << ToString(c.other);
        EXPECT_EQ(ColliderPosition::HasVerticalOverlap(a, c.other, c.epsilon), c.vertical) << ToString(c.other);
        EXPECT_EQ(ColliderPosition::HasOverlap(a, c.other, 0, c.epsilon), c.horizontal);
        // Axis 0 picks the horizontal test. Index 7 is no real axis and still ends in the vertical
        // test instead of failing.
        EXPECT_EQ(ColliderPosition::HasOverlap(a, c.other, 7, c.epsilon), c.vertical);
        EXPECT_EQ(ColliderPosition::HasOverlap(a, c.other, Vector3(0, 1, 0), c.epsilon), c.vertical);
        EXPECT_EQ(ColliderPosition::HasOverlap(a, c.other, Vector3(1, 0, 0), c.epsilon), c.horizontal);
    }
    // The last argument picks the compared axis: false compares x, where the centres are 0.1
    // apart, and true compares y, where they are 5 apart.
    EXPECT_TRUE(ColliderPosition::IsCentered(a, Bounds({0.1f, 5, 0}, {1, 1, 0}), false));
    EXPECT_FALSE(ColliderPosition::IsCentered(a, Bounds({0.1f, 5, 0}, {1, 1, 0}), true));
    EXPECT_TRUE(ColliderPosition::IsInDirection(a, Bounds({-2, 0, 0}, {2, 2, 0}), Ref::Left, 0.1f));
    EXPECT_FALSE(ColliderPosition::IsInDirection(a, Bounds({-2, 0, 0}, {2, 2, 0}), Ref::Right, 0.1f));
    // The boxes are a full unit apart here, so lying in a direction does not require touching.
    EXPECT_TRUE(ColliderPosition::IsInDirection(a, Bounds({0, 3, 0}, {2, 2, 0}), Ref::Top, 0.1f));
    EXPECT_TRUE(ColliderPosition::IsInDirection(a, Bounds({0, -3, 0}, {2, 2, 0}), Ref::Bottom, 0.1f));
    // A diagonal reference yields false even though the box does lie on the left.
    EXPECT_FALSE(ColliderPosition::IsInDirection(a, Bounds({-2, 0, 0}, {2, 2, 0}), Ref::TopLeft, 0.1f));
}

TEST_F(BoxTest, SideAndFacingBonds) {
    const Bounds a({0, 0, 0}, {2, 2, 0});  // x from -1 to 1, y from -1 to 1
    // sideBond is the result of the form with one side: some edge of the other box lies near the
    // tested edge, with no need for overlap, so a corner touch counts. bond is the result of the
    // form with two sides: the named edge of the other box must match, and the boxes must share
    // more than 0.1 along that edge. For the box flush inside on the left, both left edges are at
    // -1, so Left with Left bonds, while its right edge at 0 fails.
    struct Case {
        const char* what;
        Bounds other;
        Ref side, otherSide;
        bool sideBond, bond;
    } cases[] = {
        {"right neighbour", Bounds({2, 0, 0}, {2, 2, 0}), Ref::Right, Ref::Left, true, true},
        {"right neighbour, same side", Bounds({2, 0, 0}, {2, 2, 0}), Ref::Right, Ref::Right, true, false},
        {"corner touch", Bounds({2, 2, 0}, {2, 2, 0}), Ref::Right, Ref::Left, true, false},
        {"overlap of exactly 0.1", Bounds({2, 1.9f, 0}, {2, 2, 0}), Ref::Right, Ref::Left, true, false},
        {"overlap of 0.2", Bounds({2, 1.8f, 0}, {2, 2, 0}), Ref::Right, Ref::Left, true, true},
        {"gap of 0.1", Bounds({2.1f, 0, 0}, {2, 2, 0}), Ref::Right, Ref::Left, true, true},
        {"gap of 0.2", Bounds({2.2f, 0, 0}, {2, 2, 0}), Ref::Right, Ref::Left, false, false},
        {"flush inside on the left", Bounds({-0.5f, 0, 0}, {1, 1, 0}), Ref::Left, Ref::Left, true, true},
        {"flush inside, facing asked", Bounds({-0.5f, 0, 0}, {1, 1, 0}), Ref::Left, Ref::Right, true, false},
        {"corner reference tests the left edge", Bounds({-2, 0, 0}, {2, 2, 0}), Ref::TopLeft, Ref::BottomRight, true, true},
        {"above", Bounds({0, 2, 0}, {2, 2, 0}), Ref::Top, Ref::Bottom, true, true},
        {"above, tested on the left", Bounds({0, 2, 0}, {2, 2, 0}), Ref::Left, Ref::Right, true, false},
        {"centre", Bounds({0, 0, 0}, {2, 2, 0}), Ref::Center, Ref::Center, false, false},
        {"not a side pair", Bounds({2, 0, 0}, {2, 2, 0}), Ref::Right, Ref::Top, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The extra 1e-6 keeps the row with a gap of 0.1 from depending on float rounding at the
        // limit.
        EXPECT_EQ(ColliderPosition::IsBonded(a, c.other, c.side, 0.1f + 1e-6f), c.sideBond);
        EXPECT_EQ(ColliderPosition::IsBonded(a, c.other, c.side, c.otherSide, 0.1f + 1e-6f), c.bond);
    }
    // The overlap tolerance stays 0.1 whatever the edge tolerance.
    EXPECT_FALSE(ColliderPosition::IsBonded(a, Bounds({2, 1.95f, 0}, {2, 2, 0}), Ref::Right, Ref::Left, 5));
    // The collider forms read the world bounds.
    engine::BoxCollider* p = Box("p", {0, 0, 0}, {2, 2, 1});
    engine::BoxCollider* q = Box("q", {2, 0, 0}, {2, 2, 1});
    EXPECT_TRUE(ColliderPosition::IsBonded(p, q, Ref::Right, Ref::Left, 0.1f));
    // Seen from q the shared edge at x = 1 is its left side, so the relation holds from either
    // box.
    EXPECT_TRUE(ColliderPosition::IsBonded(q, p, Ref::Left, 0.1f));
}

TEST_F(BoxTest, ChainWalksInsideAContainer) {
    // The container spans x from -3 to 3. Inside it, a covers -3 to -2, b covers -2 to 0 and d
    // covers 0 to 3, so neighbours share an edge and d also reaches the container's right side.
    // The box called lone sits well above and touches none of them.
    engine::BoxCollider* source = Box("container", {0, 0, 0}, {6, 2, 1});
    Node* c = source->node();
    engine::BoxCollider* a = Box("a", {-2.5f, 0, 0}, {1, 1, 1}, c);
    engine::BoxCollider* b = Box("b", {-1, 0, 0}, {2, 1, 1}, c);
    engine::BoxCollider* d = Box("d", {1.5f, 0, 0}, {3, 1, 1}, c);
    engine::BoxCollider* lone = Box("lone", {0, 5, 0}, {1, 1, 1}, c);
    // From a, rightwards: a -> b -> d.
    EXPECT_TRUE(ColliderPosition::IsChainedBondedInSource(a, d, source, Ref::Right, 0.1f));
    // A direct neighbour counts as a chain of one step.
    EXPECT_TRUE(ColliderPosition::IsChainedBondedInSource(a, b, source, Ref::Right, 0.1f));
    EXPECT_FALSE(ColliderPosition::IsChainedBondedInSource(a, lone, source, Ref::Right, 0.1f));
    // The walk follows the given side alone: nothing lies to the right of d, so a can be reached
    // from it only by walking left.
    EXPECT_FALSE(ColliderPosition::IsChainedBondedInSource(d, a, source, Ref::Right, 0.1f));
    EXPECT_TRUE(ColliderPosition::IsChainedBondedInSource(d, a, source, Ref::Left, 0.1f));
    // d's right side lies on the container's right side: a reaches it.
    EXPECT_TRUE(ColliderPosition::IsChainedBondedToSource(a, source, Ref::Right, 0.1f));
    // The starting box may itself touch the container's side, in which case no step is needed.
    EXPECT_TRUE(ColliderPosition::IsChainedBondedToSource(d, source, Ref::Right, 0.1f));
    EXPECT_FALSE(ColliderPosition::IsChainedBondedToSource(lone, source, Ref::Right, 0.1f));

    // The only box inside a container yields false, even flush with its side.
    engine::BoxCollider* single = Box("single", {20, 0, 0}, {2, 2, 1});
    // Both right edges are at x = 21, so the false result comes from the missing neighbours and
    // not from a gap.
    engine::BoxCollider* inner = Box("inner", {20.5f, 0, 0}, {1, 1, 1}, single->node());
    EXPECT_FALSE(ColliderPosition::IsChainedBondedToSource(inner, single, Ref::Right, 0.1f));
}

TEST_F(BoxTest, ChainWalksEndOnBoxesFacingEachOtherBothWays) {
    engine::BoxCollider* source = Box("container", {0, 0, 0}, {6, 2, 1});
    Node* c = source->node();
    // Narrower than the tolerance and touching: each faces the other on both sides.
    engine::BoxCollider* a = Box("a", {0.025f, 0, 0}, {0.05f, 1, 1}, c);
    // Covers x from 0.05 to 0.1. Its right edge is just 0.1 from the left edge of a, within the
    // tolerance, so a walk to the right can lead from a to b and back to a.
    engine::BoxCollider* b = Box("b", {0.075f, 0, 0}, {0.05f, 1, 1}, c);
    engine::BoxCollider* far = Box("far", {2.5f, 0, 0}, {1, 1, 1}, c);
    // These two assertions establish the loop. If either failed, the checks below could pass
    // without ever meeting a cycle, so the test stops here instead.
    ASSERT_TRUE(ColliderPosition::IsBonded(a, b, Ref::Right, Ref::Left, 0.1f));
    ASSERT_TRUE(ColliderPosition::IsBonded(b, a, Ref::Right, Ref::Left, 0.1f));
    // The walk has to end although a and b keep leading to each other. The box called far starts
    // at x = 2, out of reach from b, so the answer is false.
    EXPECT_FALSE(ColliderPosition::IsChainedBondedInSource(a, far, source, Ref::Right, 0.1f));
    // Only far touches the container's right side at x = 3, and the loop never gets there.
    EXPECT_FALSE(ColliderPosition::IsChainedBondedToSource(a, source, Ref::Right, 0.1f));
}
