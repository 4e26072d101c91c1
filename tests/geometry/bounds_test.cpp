/*
 * Checks box arithmetic against hand-computed results: merging, turning, growing, fitting ratios,
 * exit points and jumps. Bounds take a centre and a full size, so a size of 1 reaches 0.5 to each
 * side. The tests work on literal values; the last one also needs an engine and a cell, because
 * the jump starts from a cell's position.
 */
#include <gtest/gtest.h>

#include "tests/geometry/expect.hpp"

#include <cmath>

#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"

using Brelum::Dodovav;
using engine::Bounds;
using engine::Quaternion;
using engine::Rect;
using engine::Vector3;

using geometry_tests::ExpectVec;

namespace {
}  // namespace

TEST(BoundsPure, MergeIgnoresZeroSizeBoxes) {
    Bounds unit({0, 0, 0}, {1, 1, 1});
    Bounds zeroFar({5, 5, 5}, {0, 0, 0});
    EXPECT_EQ(Dodovav::MergeBox(zeroFar, unit), unit);
    EXPECT_EQ(Dodovav::MergeBox(unit, zeroFar), unit);
    // The boxes span x from -0.5 to 0.5 and from 1.5 to 2.5, so the merge also covers the gap
    // between them: -0.5 to 2.5.
    Bounds m = Dodovav::MergeBox(unit, Bounds({2, 0, 0}, {1, 1, 1}));
    ExpectVec(m.center, {1, 0, 0});
    ExpectVec(m.size, {3, 1, 1});
    // A flat box (zero depth, not zero size) still counts.
    Bounds flat({0, 3, 0}, {1, 1, 0});
    ExpectVec(Dodovav::MergeBox(unit, flat).size, {1, 4, 1});
}

TEST(BoundsPure, RotateBoundsSize) {
    ExpectVec(Dodovav::RotateBoundsSize({2, 1, 0}, Quaternion::AngleAxis(90, {0, 0, 1})), {1, 2, 0});
    // Each turned extent is the sum of both projections: (2 + 1) * cos 45 = 2.1213.
    Vector3 r45 = Dodovav::RotateBoundsSize({2, 1, 0}, Quaternion::AngleAxis(45, {0, 0, 1}));
    EXPECT_NEAR(r45.x, 2.1213f, 1e-3f);
    EXPECT_NEAR(r45.y, 2.1213f, 1e-3f);
    ExpectVec(Dodovav::RotateBoundsSize({2, 1, 3}, Quaternion::identity()), {2, 1, 3});
}

TEST(BoundsPure, ExtendAndClosestFace) {
    Bounds b({1, 1, 1}, {2, 4, 6});
    // The amount is added once to the full size of each chosen axis, not once per side, so x goes
    // from 2 to 3.
    Bounds e = Dodovav::Extend(b, 1, true, false, true);
    ExpectVec(e.center, {1, 1, 1});
    ExpectVec(e.size, {3, 4, 7});
    ExpectVec(Dodovav::Extend(b, Vector3(1, 2, 3)).size, {3, 6, 9});
    // Arriving along +z meets the face at min z.
    ExpectVec(Dodovav::GetClosestBoundsPosition(b, {0, 0, 1}), {1, 1, -2});
    EXPECT_FLOAT_EQ(Dodovav::GetClosestBoundZPosition(b, {0, 0, -1}), 4);
}

TEST(BoundsPure, FittingRatios) {
    // The per-axis ratios are 2 and 1: fitting takes the smaller, extra fitting the larger.
    EXPECT_FLOAT_EQ(Dodovav::GetRatioToFit(Vector3(4, 2, 0), Vector3(2, 2, 0)), 1);
    EXPECT_FLOAT_EQ(Dodovav::GetRatioToExtraFit(Vector3(4, 2, 0), Vector3(2, 2, 0)), 2);
    EXPECT_FLOAT_EQ(Dodovav::GetRatioToFit(Bounds({}, {4, 2, 9}), Bounds({}, {2, 2, 1})), 1);
    EXPECT_FLOAT_EQ(Dodovav::GetRatioToFit(Rect(0, 0, 10, 5), Rect(3, 3, 2, 2)), 2.5f);
    EXPECT_FLOAT_EQ(Dodovav::GetRatioToExtraFit(Rect(0, 0, 10, 5), Rect(3, 3, 2, 2)), 5);
}

TEST(BoundsPure, ExitPointOfALineFromTheCentre) {
    Bounds b({0, 0, 0}, {4, 2, 0});
    // The half extents are 2 and 1. Target (10, 1) is scaled by min(2/10, 1/1) = 0.2, which gives
    // (2, 0.2).
    struct Case {
        Vector3 target, exit;
    } cases[] = {
        {{10, 1, 0}, {2, 0.2f, 0}},
        {{1, 10, 0}, {0.1f, 1, 0}},
        {{0, 0, 0}, {2, 1, 0}},     // at the centre: the positive corner
        {{-5, 0, 0}, {-2, 0, 0}},   // along an axis
        {{0, -3, 7}, {0, -1, 0}},
    };
    for (const Case& c : cases) ExpectVec(Dodovav::ClosestPointToCenter(b, c.target), c.exit);
    // Off-origin box keeps its centre's depth.
    Bounds moved({1, 1, 5}, {2, 2, 2});
    ExpectVec(Dodovav::ClosestPointToCenter(moved, {11, 1, 0}), {2, 1, 5});
}

TEST(BoundsPure, Rotated4DPositionJumpsTowardTheReference) {
    engine::Engine eng;
    engine::Node* cell = engine::Node::Create("cell");
    cell->transform()->setPosition({0, 0, 0});
    Bounds ref({5, -5, 0}, {3, 2, 1});
    // The step on x is the reference's width, 3, not the distance of 5.
    ExpectVec(Dodovav::Rotated4DPosition(cell, ref, true, false, false), {3, 0, 0});
    ExpectVec(Dodovav::Rotated4DPosition(cell, ref, true, true, true), {3, -2, 1});  // z: 0 counts as positive
    EXPECT_TRUE(cell->transform()->position() == Vector3(0, 0, 0));
}
