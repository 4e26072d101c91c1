/*
 * Checks the vector and number helpers of Dodovav against small values worked out by hand. The
 * tests share only the constants and the tolerance helper below, so they can run in any order.
 * Exact comparison is used where a component is picked or copied, and a tolerance where roots or
 * rotations round the result. Much of the attention goes to limits: NaN, infinity, signed zero,
 * thresholds and empty input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"

using Brelum::Dodovav;
using engine::Quaternion;
using engine::Vector3;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The tolerance is absolute and applies to each axis. A NaN component fails, since NaN is never
// near a number.
void ExpectVec(Vector3 got, Vector3 want, float eps = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}
}  // namespace

// Zero is replaced by 1 but is not reported as incorrect, so the two functions disagree on it by
// design of the table. A magnitude of 1e11 is still accepted, 2e11 is not, and negative values are
// replaced by positive 1.
TEST(Arithmetic, CorrectFloatAndIncorrect) {
    struct Case {
        float in, corrected;
        bool incorrect;
    } cases[] = {
        {0, 1, false},   {-2, -2, false},   {2e11f, 1, true},  {-2e11f, 1, true}, {1e11f, 1e11f, false},
        {kInf, 1, true}, {-kInf, 1, true}, {kNaN, 1, true},   {0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dodovav::CorrectFloat(c.in), c.corrected) << c.in;
        EXPECT_EQ(Dodovav::IsIncorrect(c.in), c.incorrect) << c.in;
    }
    Vector3 s = Dodovav::CorrectScale({0, kNaN, 3});
    EXPECT_TRUE(s.exactlyEquals({1, 1, 3}));
    // One bad component is enough to make the whole vector incorrect.
    EXPECT_TRUE(Dodovav::IsIncorrect(Vector3(0, 0, kInf)));
    EXPECT_FALSE(Dodovav::IsIncorrect(Vector3(0, 0, 0)));
}

TEST(Arithmetic, SignsMinMaxAndClosest) {
    EXPECT_TRUE(Dodovav::Sign(Vector3(0, -0.5f, 2)).exactlyEquals({1, -1, 1}));
    // NaN gives -1, as a "not below zero" test would, because every ordered comparison with NaN is
    // false.
    EXPECT_EQ(Dodovav::Sign(kNaN), -1);

    // The magnitude comes from the first vector and the sign from the second, so -3 stays -3
    // instead of flipping.
    Vector3 s = Dodovav::SetSignOf({2, -3, 0}, {-1, -1, -1});
    EXPECT_TRUE(s.exactlyEquals({-2, -3, 0}));
    // The comparison above treats -0 and 0 as equal, so the sign bit needs its own check.
    EXPECT_TRUE(std::signbit(s.z));  // 0 is negated to -0

    // A NaN on either side yields vect2's component.
    Vector3 mn = Dodovav::Min({1, kNaN, 5}, {2, 7, kNaN});
    EXPECT_EQ(mn.x, 1);
    EXPECT_EQ(mn.y, 7);
    // The order of the arguments matters: the valid 5 in the first vector is lost to the NaN in
    // the second.
    EXPECT_TRUE(std::isnan(mn.z));
    Vector3 mx = Dodovav::Max({1, kNaN, 5}, {2, 7, 4});
    EXPECT_EQ(mx.x, 2);
    EXPECT_EQ(mx.y, 7);
    EXPECT_EQ(mx.z, 5);

    // On x, both 1 and 3 are at distance 1 from 2, and the tie goes to the first vector. On z, 2
    // matches exactly and wins.
    EXPECT_TRUE(Dodovav::ClosestToValue({1, 1, 1}, {3, -1, 2}, 2).exactlyEquals({1, 1, 2}));
    EXPECT_TRUE(Dodovav::div({1, 4, 9}, {2, 2, 3}).exactlyEquals({0.5f, 2, 3}));
    EXPECT_TRUE(std::isinf(Dodovav::div({1, 0, 0}, {0, 1, 1}).x));
    EXPECT_TRUE(Dodovav::X({1, 2, 3}, 9).exactlyEquals({9, 2, 3}));
    EXPECT_TRUE(Dodovav::Z({1, 2, 3}, 9).exactlyEquals({1, 2, 9}));
}

TEST(Arithmetic, RestrictAndAxisTest) {
    Vector3 V{1, 2, 3}, U{-1, -2, -3};
    // A set flag takes the component from V, a cleared one from U.
    EXPECT_TRUE(Dodovav::Restrict(V, U, true, false, true).exactlyEquals({1, -2, 3}));
    // With a vector as the selector, an axis counts when its magnitude exceeds 0.0005. The limit
    // itself is excluded, so x comes from U, while -1 selects V's y.
    EXPECT_TRUE(Dodovav::Restrict(V, U, Vector3(0.0005f, -1, 0)).exactlyEquals({-1, 2, -3}));
    EXPECT_TRUE(Dodovav::Restrict(V, U, Vector3(0.00051f, 0, -0.002f)).exactlyEquals({1, -2, 3}));
    EXPECT_FALSE(Dodovav::AxisSet(0.0005f));
    EXPECT_TRUE(Dodovav::AxisSet(-0.00051f));
    EXPECT_FALSE(Dodovav::AxisSet(kNaN));
}

// The flags are turned as axes, and an axis is set when a turned one has a part along it, whatever
// the sign. A quarter turn about y sends x to minus z, so x and y become y and z.
TEST(Arithmetic, RotateRestrict) {
    struct Case {
        bool x, y, z;
        Quaternion q;
        bool ex, ey, ez;
    } cases[] = {
        {true, false, false, Quaternion::AngleAxis(90, {0, 0, 1}), false, true, false},
        {true, false, false, Quaternion::AngleAxis(45, {0, 0, 1}), true, true, false},
        {true, true, false, Quaternion::AngleAxis(90, {0, 1, 0}), false, true, true},
        {false, false, false, Quaternion::AngleAxis(33, {1, 1, 0}), false, false, false},
        {true, false, true, Quaternion::identity(), true, false, true},
    };
    for (const Case& c : cases) {
        // The call changes its flags in place, so it works on copies of the constant case.
        bool x = c.x, y = c.y, z = c.z;
        Dodovav::RotateRestrict(x, y, z, c.q);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
        EXPECT_EQ(z, c.ez);
    }
}

// A flagged axis must differ by less than 0.01, with the limit itself excluded. Unflagged axes are
// ignored, so with no flags any two vectors are equal.
TEST(Arithmetic, Equal) {
    EXPECT_TRUE(Dodovav::Equal({0, 0, 0}, {0.009f, 5, 0}, true, false, false));
    EXPECT_FALSE(Dodovav::Equal({0, 0, 0}, {0.009f, 5, 0}, true, true, false));
    EXPECT_TRUE(Dodovav::Equal({0, 0, 0}, {100, 5, -7}, false, false, false));
    EXPECT_FALSE(Dodovav::Equal({0, 0, 0}, {0.01f, 0, 0}, true, true, true));
    EXPECT_FALSE(Dodovav::Equal({kNaN, 0, 0}, {0, 0, 0}, true, false, false));
}

// Angles are measured in the xy plane, so depth is ignored and (3, 0, 4) gives 0. The upper bound
// needs care: for a y of -1e-7 the angle is about -0.000006 degrees, and adding 360 in float
// rounds to exactly 360.
TEST(Arithmetic, Angles) {
    struct Case {
        Vector3 u;
        float deg;
    } cases[] = {
        {{1, 0, 0}, 0},   {{0, 1, 0}, 90},   {{-1, 0, 0}, 180}, {{0, -1, 0}, 270},
        {{1, 1, 0}, 45},  {{-1, 1, 0}, 135}, {{-1, -1, 0}, 225}, {{1, -1, 0}, 315},
        {{3, 0, 4}, 0},
    };
    for (const Case& c : cases) {
        float a = Dodovav::Angle(c.u);
        EXPECT_NEAR(a, c.deg, 1e-3f) << engine::ToString(c.u);
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    // From V to U, counter-clockwise.
    EXPECT_NEAR(Dodovav::Angle({0, 1, 0}, {1, 1, 0}), 45, 1e-3f);
    // The first vector is at 45 degrees and the second at 90, so the difference of -45 wraps to
    // 315.
    EXPECT_NEAR(Dodovav::Angle({1, 1, 0}, {0, 1, 0}), 315, 1e-3f);
    // Just below the x axis stays in [0, 360).
    EXPECT_LT(Dodovav::Angle({1, -1e-7f, 0}), 360.0f);
}

TEST(Arithmetic, PerpendicularsAndRotationAboutReference) {
    ExpectVec(Dodovav::Ortho({2, 0, 5}), {0, 1, 0});
    ExpectVec(Dodovav::Ortho({0, -3, 0}), {1, 0, 0});
    // A straight line is widened across it; a right-angle corner along the bisector's normal.
    ExpectVec(Dodovav::Width({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), {0, 1, 0});
    // The two segments have the left normals (0, 1) and (-1, 0). Their sum (-1, 1), brought to
    // length 1, is (-h, h).
    float h = std::sqrt(0.5f);
    ExpectVec(Dodovav::Width({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), {-h, h, 0});

    // The offset from the reference is (1, 0), which turns to (0, 1) and lands on (1, 2) once the
    // reference is added back.
    Quaternion q90 = Quaternion::AngleAxis(90, {0, 0, 1});
    ExpectVec(Dodovav::RotatePositionAroundRef({2, 1, 0}, q90, {1, 1, 0}), {1, 2, 0});

    engine::Engine eng;
    engine::Node* ref = engine::Node::Create("ref");
    ref->transform()->setPosition({1, 1, 0});
    // This undoes the rotation above but keeps the reference's position: the offset (0, 1) turns
    // back to (1, 0), giving (2, 1) and not the local (1, 0).
    ref->transform()->setRotation(q90);
    // (1, 2) lies along the reference's own x axis: seen unrotated it is at (2, 1).
    ExpectVec(Dodovav::GetPositionRelativeToRef({1, 2, 0}, ref), {2, 1, 0});
}

TEST(Arithmetic, ArraysCutIntoRows) {
    std::vector<int> five{1, 2, 3, 4, 5};
    auto rows = Dodovav::ToArray(five, 2);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0], (std::vector<int>{1, 2}));
    // Five values in rows of two need three rows, and the last is filled up with a default value.
    EXPECT_EQ((*rows)[2], (std::vector<int>{5, 0}));

    auto m = Dodovav::ToMatrix(five, 2);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rows, 3);
    EXPECT_EQ(m->cols, 2);
    // Cells are filled row by row: row 1, column 1 is index 1 * 2 + 1 = 3, which holds 4.
    EXPECT_EQ(m->at(1, 1), 4);
    EXPECT_EQ(m->at(2, 1), 0);

    auto back = Dodovav::ToArray(&*m);
    ASSERT_TRUE(back);
    // The filler stays on the way back, since the matrix does not record how many values were
    // given.
    EXPECT_EQ(*back, *rows);

    // A width of zero or below gives no result, which differs from the empty input further down:
    // that yields a result with no rows.
    EXPECT_FALSE(Dodovav::ToArray(five, 0));
    EXPECT_FALSE(Dodovav::ToMatrix(five, 0));
    EXPECT_FALSE(Dodovav::ToArray(five, -2));
    EXPECT_FALSE(Dodovav::ToMatrix(five, -1));
    EXPECT_FALSE(Dodovav::ToArray(static_cast<const Brelum::Matrix2D<int>*>(nullptr)));
    auto empty = Dodovav::ToArray(std::vector<std::string>{}, 3);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}
