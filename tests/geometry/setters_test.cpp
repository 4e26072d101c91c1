/*
 * Checks the static setters of Dodovav that move, scale or reparent a cell and can raise an event
 * for it. The tests apply a setter to a cell, mostly one wrapped in Listened, then compare the
 * resulting transform and read how often an event was counted. The counters run on through a test,
 * so a later expectation includes the earlier calls.
 */
#include <gtest/gtest.h>

#include "tests/geometry/expect.hpp"

#include <map>
#include <string>

#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::Dodovav;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::Listened;

using geometry_tests::ExpectVec;

namespace {


class Setters : public ::testing::Test {
protected:
    engine::Engine eng;
};

}  // namespace

TEST_F(Setters, PositionWithAxisFlagsFiresOnceEvenWithoutChange) {
    Listened a("a");
    a.cell->transform()->setPosition({1, 2, 3});
    // The flags let only x through, so y and z keep their 2 and 3, and the call still counts as
    // one position event.
    Dodovav::SetPosition(a.cell, {9, 9, 9}, true, false, false, true);
    ExpectVec(a.cell->transform()->position(), {9, 2, 3});
    EXPECT_EQ(a.count("position"), 1);
    Dodovav::SetPosition(a.cell, {9, 2, 3}, true);
    EXPECT_EQ(a.count("position"), 2);
    Dodovav::SetPosition(a.cell, {0, 0, 0}, false);
    EXPECT_EQ(a.count("position"), 2);
    EXPECT_EQ(a.count("scale"), 0);
}

TEST_F(Setters, TranslationFollowsTheCellsOwnAxes) {
    Listened a("a");
    a.cell->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    // After the quarter turn the cell's x axis points along world y, so the same vector moves it
    // up here and to the right in the world form below.
    Dodovav::ApplyTranslation(a.cell, {1, 0, 0}, true);
    ExpectVec(a.cell->transform()->position(), {0, 1, 0});
    Dodovav::ApplyWorldTranslation(a.cell, {1, 0, 0}, true);
    ExpectVec(a.cell->transform()->position(), {1, 1, 0});
    EXPECT_EQ(a.count("position"), 2);
}

TEST_F(Setters, ScalesAreCorrected) {
    Listened a("a");
    struct Case {
        Vector3 in, want;
    } cases[] = {
        {{0, 1, 1e12f}, {1, 1, 1}},
        {{2, -3, 0.5f}, {2, -3, 0.5f}},
        {{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 4}, {1, 1, 4}},
    };
    for (const Case& c : cases) {
        // Zero, NaN, infinity and a huge value are each replaced by 1, component by component,
        // while a negative scale passes unchanged. The comparison is exact, so a value merely
        // close to 1 would fail.
        Dodovav::SetLocalScale(a.cell, c.in, true);
        EXPECT_TRUE(a.cell->transform()->localScale().exactlyEquals(c.want));
    }
    EXPECT_EQ(a.count("scale"), 3);
}

TEST_F(Setters, LossyScaleUnderAScaledParent) {
    Node* parent = Node::Create("parent");
    parent->transform()->setLocalScale({2, 4, 1});
    Listened child("child", parent);
    Dodovav::SetLossyScale(child.cell, Vector3(1, 1, 1), true);
    ExpectVec(child.cell->transform()->localScale(), {0.5f, 0.25f, 1});
    ExpectVec(child.cell->transform()->lossyScale(), {1, 1, 1});

    // Only x changes: a world scale of 6 under the parent's 2 means a local x of 3.
    Dodovav::SetLossyScale(child.cell, Vector3(6, 6, 6), true, false, false, true);
    ExpectVec(child.cell->transform()->lossyScale(), {6, 1, 1});

    Node* source = Node::Create("source");
    source->transform()->setLocalScale({4, 8, 3});
    Dodovav::SetLossyScale(child.cell, source, true);
    ExpectVec(child.cell->transform()->lossyScale(), {4, 8, 3});
    EXPECT_EQ(child.count("scale"), 3);

    // A root cell takes the source's world scale as its local scale.
    Node* root = Node::Create("root");
    Dodovav::SetLossyScale(root, source, false);
    ExpectVec(root->transform()->localScale(), {4, 8, 3});

    // The normalized scale is one over the parent's world scale, whatever the child's own scale is
    // at the time. Reading it changes nothing; NormalizeScale applies it.
    ExpectVec(Dodovav::GetNormalizedScale(child.cell), {0.5f, 0.25f, 1});
    Dodovav::NormalizeScale(child.cell, true);
    ExpectVec(child.cell->transform()->lossyScale(), {1, 1, 1});
}

TEST_F(Setters, RecursiveEventsReachTheSubtreeButNeedATriggerOnTheCell) {
    Listened parent("parent");
    Listened child("child", parent.cell);
    Dodovav::SetPosition(parent.cell, {1, 0, 0}, true);
    EXPECT_EQ(parent.count("position"), 1);
    EXPECT_EQ(child.count("position"), 1);

    // A cell without a trigger fires nothing, even when its children carry triggers.
    Node* bare = Node::Create("bare");
    Listened under("under", bare);
    Dodovav::SetPosition(bare, {1, 0, 0}, true);
    Dodovav::SetLocalScale(bare, {2, 2, 2}, true);
    EXPECT_EQ(under.count("position"), 0);
    EXPECT_EQ(under.count("scale"), 0);
}

TEST_F(Setters, AncesterKeepsTheWorldPoseAndFiresAggregate) {
    Node* parent = Node::Create("parent");
    parent->transform()->setPosition({5, 0, 0});
    parent->transform()->setRotation(Quaternion::AngleAxis(30, {0, 0, 1}));
    parent->transform()->setLocalScale({2, 2, 2});
    Listened a("a");
    a.cell->transform()->setPosition({1, 2, 3});
    Dodovav::SetAncester(a.cell, parent, true);
    EXPECT_EQ(a.cell->parent(), parent);
    // The world pose survives because the local values absorb the parent's: the local scale, for
    // example, becomes 0.5 under a parent of 2. Since the cell has not moved in the world,
    // aggregate is raised and position is not.
    ExpectVec(a.cell->transform()->position(), {1, 2, 3});
    ExpectVec(a.cell->transform()->lossyScale(), {1, 1, 1});
    EXPECT_TRUE(a.cell->transform()->rotation() == Quaternion::identity());
    EXPECT_EQ(a.count("aggregate"), 1);
    EXPECT_EQ(a.count("position"), 0);
}
