#include <gtest/gtest.h>

#include "geometry/alignment.hpp"
#include "geometry/scale.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/handles_scene.hpp"

using Brelum::Alignment;
using Brelum::Scale;
using engine::BoxCollider;
using engine::Node;
using engine::Vector3;
using geometry_tests::ExpectVec;
using Ref = Brelum::ColliderPosition::Ref;

TEST(MagnetVector, SnapsAxisByAxisWithinTheStrictBound) {
    struct Case {
        const char* what;
        Vector3 vect, reference;
        float magnet;
        bool ratio;
        Vector3 want;
        bool x, y;
    } cases[] = {
        {"x within reach", {1.9f, 1, 7}, {2, 5, 0}, 0.2f, false, {2, 1, 7}, true, false},
        {"signs differ", {1.9f, 1, 0}, {-2, 5, 0}, 0.2f, false, {1.9f, 1, 0}, false, false},
        {"zero counts as positive", {0, 1, 0}, {0.1f, 5, 0}, 0.2f, false, {0.1f, 1, 0}, true, false},
        {"exactly the magnet away", {1.5f, 1, 0}, {1, 5, 0}, 0.5f, false, {1.5f, 1, 0}, false, false},
        {"just within", {1.5f, 1, 0}, {1, 5, 0}, 0.5001f, false, {1, 1, 0}, true, false},
        {"both axes, no ratio", {2, 1, 0}, {2.1f, 1.1f, 0}, 0.2f, false, {2.1f, 1.1f, 0}, true, true},
        {"ratio follows x", {2, 1, 0}, {2.1f, 5, 0}, 0.2f, true, {2.1f, 1.05f, 0}, true, false},
        // x snaps to 2.1 (y 1.05), then y is in reach and wins: x = 1.1 * 2.
        {"ratio, y snaps last", {2, 1, 0}, {2.1f, 1.1f, 0}, 0.2f, true, {2.2f, 1.1f, 0}, true, true},
        {"negative side", {-1.9f, -1, 0}, {-2, -1.1f, 0}, 0.2f, false, {-2, -1.1f, 0}, true, true},
        {"no magnet", {2, 1, 0}, {2, 1, 0}, 0, false, {2, 1, 0}, false, false},
    };
    for (const Case& c : cases) {
        bool x = false, y = false;
        Vector3 got = Scale::MagnetVector(c.vect, c.reference, c.magnet, c.ratio, x, y);
        SCOPED_TRACE(c.what);
        ExpectVec(got, c.want, 1e-5f);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // The flags are only ever set.
    bool x = true, y = true;
    Scale::MagnetVector({5, 5, 0}, {1, 1, 0}, 0.1f, false, x, y);
    EXPECT_TRUE(x);
    EXPECT_TRUE(y);
}

namespace {

// A 12 by 8 container holding the scaled box T (2 by 2, lower left corner at
// (-2, -2), fixed there) and a tall neighbour N whose left side is x = 3.
class ScaleDrag : public geometry_tests::HandlesScene {
protected:
    BoxCollider *container = nullptr, *target = nullptr, *neighbour = nullptr;
    Scale* scale = nullptr;
    Alignment* guideX = nullptr;
    Alignment* guideY = nullptr;

    void SetUp() override {
        HandlesScene::SetUp();
        container = Box("Container", {0, 0, 0}, {12, 8, 1});
        target = Box("T", {-1, -1, 0}, {2, 2, 1}, container->node());
        neighbour = Box("N", {4, 0, 0}, {2, 8, 1}, container->node());
        Node* handle = Node::Create("Handle");
        scale = handle->AddComponent<Scale>();
        scale->Target = target->node();
        scale->colliderReference = Ref::BottomLeft;
        scale->magnet = 10;  // 0.16 world units
        guideX = Guide("GuideX", true);
        guideY = Guide("GuideY", false);
        scale->_xAlignment = guideX;
        scale->_yAlignment = guideY;
    }
    Alignment* Guide(const char* name, bool vertical) {
        Node* n = Node::Create(name);
        n->AddComponent<engine::MeshFilter>();
        n->AddComponent<engine::MeshRenderer>();
        auto* a = n->AddComponent<Alignment>();
        a->vertical = vertical;
        return a;
    }
    // Presses the dragged corner (top right) and moves the pointer to (x, y).
    void Drag(float x, float y) {
        PointAt(0, 0);
        scale->Init();
        PointAt(x, y);
        scale->Follow();
    }
    Vector3 Lo() const { return target->bounds().min(); }
    Vector3 Hi() const { return target->bounds().max(); }
    static bool Shown(Alignment* g) { return g->node()->GetComponent<engine::MeshFilter>()->sharedMesh() != nullptr; }
};

}  // namespace

TEST_F(ScaleDrag, TheCornerSnapsToTheNeighboursSideAndTheGuideShowsIt) {
    Drag(2.9f, 2.9f);  // the drag vector (4.9, 4.9) keeps its diagonal; x is 0.1 from the side x = 3
    ExpectVec(Lo(), {-2, -2, -0.5f});
    ExpectVec(Hi(), {3, 3, 0.5f});
    ExpectVec(target->transform()->lossyScale(), {2.5f, 2.5f, 1});
    EXPECT_EQ(guideX->Reference.get(), neighbour);
    EXPECT_EQ(guideX->Target.get(), target);
    EXPECT_FLOAT_EQ(guideX->position.x, 3);
    EXPECT_TRUE(Shown(guideX));
    // With the ratio kept, the x snap carries y along: N is the y guide box too.
    EXPECT_EQ(guideY->Reference.get(), neighbour);
    EXPECT_FLOAT_EQ(guideY->position.y, 4);
    // A second step at the same pointer gives the same box: nothing drifts.
    scale->Follow();
    ExpectVec(Hi(), {3, 3, 0.5f});
    ExpectVec(target->transform()->position(), {0.5f, 0.5f, 0});
    EXPECT_FALSE(log.contains("| Error")) << log.text();
}

TEST_F(ScaleDrag, OutOfReachOrRefusedTheCornerFollowsThePointer) {
    struct Case {
        const char* what;
        float magnet;
        const char* ability;   // on the neighbour
        bool filterTarget;     // a magnet filter the target does not pass
    } cases[] = {
        {"magnet 0", 0, nullptr, false},
        {"not magnetive", 10, "Filter Not Magnetive", false},
        {"target outside the filter", 10, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scale::_filter_magnet = nullptr;
        Brelum::Varevor::Ability_::RemoveAbility(neighbour->node(), "Filter Not Magnetive");
        scale->magnet = c.magnet;
        if (c.ability) Ability(neighbour->node(), c.ability);
        if (c.filterTarget) {
            Scale::_filter_magnet = Filter("Filter Magnetic");
            Ability(neighbour->node(), "Filter Magnetic");
        }
        guideX->Reference = neighbour;  // shown before: the step takes it away
        Drag(2.9f, 2.9f);
        ExpectVec(Hi(), {2.9f, 2.9f, 0.5f}, 1e-3f);
        EXPECT_EQ(guideX->Reference.get(), nullptr);
        EXPECT_FALSE(Shown(guideX));
        // Back to the press size for the next case.
        PointAt(0, 0);
        scale->Follow();
        ExpectVec(Hi(), {0, 0, 0.5f}, 1e-4f);
    }
}

TEST_F(ScaleDrag, AcrossTheFixedPointNothingIsMirrored) {
    Drag(-4, -4);  // the dragged corner 2 below and left of the fixed one: the factor is -1
    ExpectVec(target->transform()->lossyScale(), {1, 1, 1}, 1e-4f);
    ExpectVec(Lo(), {-2, -2, -0.5f}, 1e-4f);
    ExpectVec(Hi(), {0, 0, 0.5f}, 1e-4f);
}

TEST_F(ScaleDrag, LaterChildrenSeeTheSnappedVector) {
    // Two boxes in reach of the dragged x: each snaps the vector in child
    // order, so the last of them in child order has the final say.
    scale->ratio = false;
    BoxCollider* a = Box("A", {3.55f, -3.5f, 0}, {1, 1, 1}, container->node());  // left side 3.05
    BoxCollider* b = Box("B", {3.45f, 3.5f, 0}, {1, 1, 1}, container->node());   // left side 2.95
    neighbour->node()->SetActive(false);
    b->node()->SetAsFirstSibling();  // B, then A
    Drag(3, 0);
    EXPECT_NEAR(Hi().x, 3.05f, 1e-4f);
    EXPECT_EQ(guideX->Reference.get(), a);
    a->node()->SetAsFirstSibling();  // A, then B
    target->transform()->setLocalScale({1, 1, 1});  // back to the box before the drag
    target->transform()->setPosition({-1, -1, 0});
    Drag(3, 0);
    EXPECT_NEAR(Hi().x, 2.95f, 1e-4f);
    EXPECT_EQ(guideX->Reference.get(), b);
}

TEST_F(ScaleDrag, ASnapCanBringAnotherBoxIntoReach) {
    // A 1 by 3 box fixed at its lower left (-4, -4); with the ratio kept, the
    // x snap to A's side at x = -2 lifts the dragged corner from y = 1.7 to
    // y = 2, within reach of C's bottom at y = 2.1, which then snaps y.
    neighbour->node()->SetActive(false);
    target->node()->transform()->setPosition({-3.5f, -2.5f, 0});
    target->setSize({1, 3, 1});
    container->setSize({11, 9, 1});
    Box("A", {-1.5f, -3, 0}, {1, 1, 1}, container->node());
    BoxCollider* c = Box("C", {3, 2.6f, 0}, {1, 1, 1}, container->node());
    PointAt(-3, -1);  // the dragged corner
    scale->Init();
    PointAt(-2.1f, 1.7f);
    scale->Follow();
    EXPECT_NEAR(Hi().y, 2.1f, 1e-4f);
    EXPECT_NEAR(Hi().x, -4 + 6.1f / 3, 1e-4f);
    EXPECT_EQ(guideY->Reference.get(), c);
}

TEST_F(ScaleDrag, ATextFieldKeepsItsScaleAndItsBoxGrows) {
    target->node()->AddComponent<engine::InputField>();
    scale->magnet = 0;
    Drag(1, 1);
    ExpectVec(target->transform()->lossyScale(), {1, 1, 1});
    ExpectVec(target->size(), {3, 3, 1}, 1e-4f);
    ExpectVec(Lo(), {-2, -2, -0.5f}, 1e-4f);
}

TEST_F(ScaleDrag, WithoutABoxColliderTheDragIsRefusedAndNothingChanges) {
    Node* bare = Node::Create("Bare");
    bare->transform()->setPosition({1, 1, 0});
    scale->Target = bare;
    Drag(3, 3);
    EXPECT_TRUE(log.contains("| Error   | Scale: Bare")) << log.text();
    ExpectVec(bare->transform()->lossyScale(), {1, 1, 1});
    ExpectVec(bare->transform()->position(), {1, 1, 0});
}

TEST_F(ScaleDrag, AChildScalesWithItsBox) {
    BoxCollider* child = Box("Child", {-1.5f, -0.5f, 0}, {1, 1, 1}, target->node());  // flush top left
    scale->magnet = 0;
    Drag(2, 2);  // twice the size
    ExpectVec(child->bounds().min(), {-2, 0, -0.5f}, 1e-4f);
    ExpectVec(child->bounds().max(), {0, 2, 0.5f}, 1e-4f);
}

TEST_F(ScaleDrag, AScreenWithoutDpiConvertsTheMagnetAt96) {
    input.SetDpi(0);
    Drag(2.9f, 2.9f);  // 0.1 from the side, within 10 real units (0.16 world units at 96 dpi)
    ExpectVec(Hi(), {3, 3, 0.5f}, 1e-4f);
}

TEST_F(ScaleDrag, ABoxTheDraggedBoxIsPinnedToDoesNotAttractIt) {
    Brelum::Piner::Pinables pinned{{target, neighbour}};
    Brelum::Piner::Pinables others{{neighbour, target}};  // the other way round: the neighbour follows the box
    struct Case {
        Scale::PinablesList lists;
        bool snaps;
    } cases[] = {{{}, true}, {{&others}, true}, {{&others, &pinned}, false}};
    for (const Case& c : cases) {
        Vector3 v = Scale::MagnetScaleVector({4.9f, 4.9f, 0}, target, Ref::BottomLeft, 10, true, guideX, nullptr, true,
                                             true, false, c.lists);
        EXPECT_EQ(v.x == 5, c.snaps) << engine::ToString(v);
        EXPECT_EQ(guideX->Reference.get() == neighbour, c.snaps);
    }
}

TEST_F(ScaleDrag, APublishedMagnetFilterChoosesTheBoxesThatAttract) {
    Brelum::Varevor::Ability* filter = Filter("Filter Magnetic");
    scale->filter_magnet = filter;
    Ability(target->node(), "Filter Magnetic");
    Drag(2.9f, 2.9f);  // Init publishes the filter; the neighbour does not carry it
    EXPECT_EQ(Scale::_filter_magnet.get(), filter);
    ExpectVec(Hi(), {2.9f, 2.9f, 0.5f}, 1e-3f);
    Ability(neighbour->node(), "Filter Magnetic");
    target->transform()->setLocalScale({1, 1, 1});  // back to the box before the drag
    target->transform()->setPosition({-1, -1, 0});
    Drag(2.9f, 2.9f);
    EXPECT_NEAR(Hi().x, 3, 1e-4f);
}
