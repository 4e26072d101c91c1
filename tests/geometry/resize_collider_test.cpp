#include <gtest/gtest.h>

#include "geometry/resize_collider.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "presentation/motion.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::ResizeCollider;
using engine::Bounds;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;
using geometry_tests::Listened;

namespace {

class FitTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    Listened container{"container"};
    engine::BoxCollider* box = nullptr;
    ResizeCollider* block = nullptr;
    void SetUp() override {
        box = container.cell->AddComponent<engine::BoxCollider>();
        box->setSize({1, 1, 3});
        box->setCenter({0, 0, 0.5f});
        block = container.cell->AddComponent<ResizeCollider>();
    }
    engine::BoxCollider* Child(const char* name, Vector3 local, Vector3 size) {
        Node* n = Node::Create(name, container.cell);
        n->transform()->setLocalPosition(local);
        auto* b = n->AddComponent<engine::BoxCollider>();
        b->setSize(size);
        return b;
    }
};

}  // namespace

TEST_F(FitTest, FitsTheContentWithABorderAndWidensAgainOnARerun) {
    EXPECT_FLOAT_EQ(block->borderWidth, 2);
    // No child: its own box is its content, plus the border (not in depth).
    block->Trig();
    EXPECT_EQ(block->target_collider.get(), box);
    ExpectVec(box->size(), {3, 3, 3});
    ExpectVec(box->center(), {0, 0, 0.5f});  // z off: depth centre kept
    EXPECT_EQ(container.count("size"), 1);
    // Its own box still counts: each run widens it again.
    block->Trig();
    ExpectVec(box->size(), {5, 5, 3});

    // Children: x from -1 to 6, y from -1 to 1, with the own box (5 by 5 about the origin) inside.
    engine::BoxCollider* a = Child("a", {0, 0, 0}, {2, 2, 1});
    engine::BoxCollider* b = Child("b", {5, 0, 0}, {2, 2, 1});
    engine::BoxCollider* off = Child("off", {-20, 0, 0}, {2, 2, 1});
    off->setEnabled(false);  // a disabled child does not count
    block->exceptedElements = {box};
    block->Trig();
    ExpectVec(box->size(), {9, 4, 3});
    ExpectVec(box->transform()->TransformPoint(box->center()), {2.5f, 0, 0.5f});
    (void)a;
    (void)b;

    // A disabled target collider is still fitted.
    box->setEnabled(false);
    block->borderWidth = 0;
    block->Trig();
    ExpectVec(box->size(), {7, 2, 3});
    block->Reset();
    EXPECT_TRUE(block->exceptedElements.empty());
}

TEST_F(FitTest, ContentInTheCellsFrameAndTheEdgeCases) {
    container.cell->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    container.cell->transform()->setLocalScale({2, 2, 1});
    Child("a", {1, 0, 0}, {1, 1, 1});  // local x 0.5 to 1.5: world 1 to 3 along y
    block->exceptedElements = {box};
    block->borderWidth = 0;
    block->Trig();
    ExpectVec(box->size(), {1, 1, 3});        // local units
    ExpectVec(box->center(), {1, 0, 0.5f});

    // Everything excepted: the error, and the collider itself as content.
    Node* other = Node::Create("other");
    auto* alone = other->AddComponent<engine::BoxCollider>();
    alone->setSize({2, 2, 2});
    Bounds b = ResizeCollider::ColliderBounds(alone, {}, {alone}, nullptr, 1);
    EXPECT_TRUE(log.contains("Attempt to get a ColliderBounds with no colliders, setting other (engine.BoxCollider) "
                             "bounds as default."))
        << log.text();
    ExpectVec(b.size, {3, 3, 2});
    // Additional colliders count although they are not below.
    Bounds with = ResizeCollider::ColliderBounds(alone, {box}, {}, nullptr, 0);
    EXPECT_GT(with.size.y, 2);

    // Zero-size bounds change nothing, at once or animated.
    ResizeCollider::AlignColliderToBounds(alone, Bounds({5, 5, 5}, {0, 0, 0}), 0);
    ExpectVec(alone->size(), {2, 2, 2});
    engine::TaskHandle t = alone->StartTask(ResizeCollider::AlignColliderToBoundsAnimated(alone, Bounds(), 4));
    EXPECT_TRUE(t.finished());
    ExpectVec(alone->size(), {2, 2, 2});

    // Without a box the block warns and stops.
    Node* bare = Node::Create("bare");
    auto* none = bare->AddComponent<ResizeCollider>();
    none->Trig();
    EXPECT_TRUE(log.contains("No collider to resize found in bare")) << log.text();
    // The motion operations ignore anything that is not a box collider.
    ResizeCollider::BoxColliderLossySize(bare, {9, 9, 9}, true, true, true);
    ResizeCollider::BoxColliderPosition(none, {9, 9, 9}, true, true, true);
}

TEST_F(FitTest, AnimatedFitsStepFramesAndLeaveNothingBehind) {
    Bounds goal({2, 0, 0.5f}, {5, 3, 3});
    // Five steps: the size and the centre move a fifth of the way each frame.
    ResizeCollider::AlignColliderToBounds(box, goal, true, true, false, true, true, 5);
    EXPECT_EQ(container.cell->GetComponents<Brelum::Motion>().size(), 2u);
    ExpectVec(box->size(), {1.8f, 1.4f, 3});
    eng.Step();
    ExpectVec(box->size(), {2.6f, 1.8f, 3});
    eng.Run(4);
    ExpectVec(box->size(), {5, 3, 3});
    ExpectVec(box->center(), {2, 0, 0.5f});
    EXPECT_TRUE(container.cell->GetComponents<Brelum::Motion>().empty());

    // One step: at once.
    ResizeCollider::AlignColliderToBounds(box, Bounds({0, 0, 0.5f}, {1, 1, 3}), 1);
    ExpectVec(box->size(), {1, 1, 3});
    EXPECT_TRUE(container.cell->GetComponents<Brelum::Motion>().empty());

    // The task form: the centre always moves, at its first step with one step.
    engine::TaskHandle once = block->StartTask(ResizeCollider::AlignColliderToBoundsAnimated(box, goal, 1));
    EXPECT_TRUE(once.finished());
    ExpectVec(box->center(), {2, 0, 0.5f});
    ExpectVec(box->size(), {5, 3, 3});
    eng.Step();  // the size motion removed itself: gone at the end of the frame
    EXPECT_TRUE(container.cell->GetComponents<Brelum::Motion>().empty());

    engine::TaskHandle slow = block->StartTask(
        ResizeCollider::AlignColliderToBoundsAnimated(box, Bounds({0, 0, 0.5f}, {1, 1, 3}), true, true, false, false, false, 4));
    EXPECT_FALSE(slow.finished());
    eng.Run(4);
    EXPECT_TRUE(slow.finished());
    ExpectVec(box->center(), {0, 0, 0.5f});
    ExpectVec(box->size(), {5, 3, 3});  // size off
    eng.Step();
    EXPECT_TRUE(container.cell->GetComponents<Brelum::Motion>().empty());
}
