#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "presentation/drawer.hpp"
#include "presentation/motion.hpp"

using Brelum::Motion;
using Brelum::Trajectory;
using engine::Node;
using engine::Vector3;

namespace {

void ExpectVec(Vector3 got, Vector3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << engine::ToString(got);
    EXPECT_NEAR(got.y, want.y, 1e-4f) << engine::ToString(got);
    EXPECT_NEAR(got.z, want.z, 1e-4f) << engine::ToString(got);
}

struct Recorder {
    std::vector<Vector3> values;
    Motion::TransformFunction f() {
        return [this](engine::Object*, Vector3 v, bool, bool, bool) { values.push_back(v); };
    }
};

}  // namespace

TEST(Trajectories, LinearSteps) {
    Trajectory t = Trajectory::Linear(4);
    ExpectVec(t.At(1, {0, 0, 0}, {4, 8, 0}), {1, 2, 0});
    ExpectVec(t.At(4, {0, 0, 0}, {4, 8, 0}), {4, 8, 0});
    // No steps counts as one.
    ExpectVec(Trajectory::Linear(0).At(1, {1, 1, 1}, {3, 3, 3}), {3, 3, 3});
    EXPECT_EQ(Trajectory::Linear(-2).Steps(), 1);
}

TEST(Motions, OneStepAtOnceSeveralOverFrames) {
    engine::Engine eng;
    Node* cell = Node::Create("cell");
    Recorder r;
    Motion::LaunchAnimation(r.f(), Trajectory::Linear(1), cell, {0, 0, 0}, {2, 0, 0}, true, true, true, false);
    ASSERT_EQ(r.values.size(), 1u);
    ExpectVec(r.values[0], {2, 0, 0});
    EXPECT_TRUE(cell->GetComponents<Motion>().empty());

    r.values.clear();
    Motion::LaunchAnimation(r.f(), Trajectory::Linear(3), cell, {0, 0, 0}, {3, 0, 0}, true, true, true, true);
    ASSERT_EQ(cell->GetComponents<Motion>().size(), 1u);
    EXPECT_TRUE(cell->GetComponent<Motion>()->running);
    EXPECT_EQ(r.values.size(), 1u);
    eng.Step();
    eng.Step();
    EXPECT_EQ(r.values.size(), 3u);
    eng.Step();  // the reset: one more frame, then the start value
    ASSERT_EQ(r.values.size(), 4u);
    ExpectVec(r.values[2], {3, 0, 0});
    ExpectVec(r.values[3], {0, 0, 0});
    eng.Step();
    EXPECT_TRUE(cell->GetComponents<Motion>().empty());

    // A motion without a cell to live on is none.
    EXPECT_EQ(Motion::NewMotion(r.f(), Trajectory::Linear(2), nullptr, {}, {}, true, true, true, false), nullptr);
    // A component's cell carries its motion; it does not run until asked.
    auto* box = cell->AddComponent<engine::BoxCollider>();
    Motion* m = Motion::NewMotion(r.f(), Trajectory::Linear(2), box, {}, {1, 1, 1}, true, true, true, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->node(), cell);
    EXPECT_FALSE(m->running);
    r.values.clear();
    m->Animate();
    eng.Run(3);
    EXPECT_EQ(r.values.size(), 2u);
    EXPECT_TRUE(cell->GetComponents<Motion>().empty());
}

// The two transform operations, on a cell's transform and on a box collider,
// turned or not: only the flagged axes change; a box keeps its world centre
// when it is resized, whatever its cell's rotation.
TEST(Motions, TransformOperationsMoveAndScaleTransformsAndBoxes) {
    engine::Engine eng;
    Node* cell = Node::Create("cell");
    cell->transform()->setPosition({1, 2, 3});
    Motion::TransformPosition(cell->transform(), {5, 6, 7}, true, true, false);
    ExpectVec(cell->transform()->position(), {5, 6, 3});
    Motion::TransformLossyScale(cell, {2, 3, 4}, true, false, true);
    ExpectVec(cell->transform()->lossyScale(), {2, 1, 4});

    for (float degrees : {0.0f, 30.0f}) {
        SCOPED_TRACE(degrees);
        Node* boxCell = Node::Create("box");
        boxCell->transform()->setPosition({1, 1, 0});
        boxCell->transform()->setRotation(engine::Quaternion::AngleAxis(degrees, {0, 0, 1}));
        auto* box = boxCell->AddComponent<engine::BoxCollider>();
        box->setSize({2, 2, 1});
        box->setCenter({1, 0, 0});
        Motion::TransformPosition(box, {10, 10, 0}, true, true, true);
        ExpectVec(boxCell->transform()->TransformPoint(box->center()), {10, 10, 0});
        // The unturned box's world size 2 x 2: a wanted 6 x 4 fits by 2.
        Motion::TransformLossyScale(box, {6, 4, 1}, true, true, false);
        const Vector3 scale = boxCell->transform()->localScale();
        if (degrees == 0) ExpectVec(scale, {2, 2, 1});
        EXPECT_NEAR(scale.x, scale.y, 1e-5f);
        EXPECT_GT(scale.x, 1.1f);
        ExpectVec(boxCell->transform()->TransformPoint(box->center()), {10, 10, 0});
        Node::DestroyImmediate(boxCell);
    }
    Motion::TransformPosition(nullptr, {1, 1, 1}, true, true, true);  // nothing to move
}

TEST(Drawers, RectangleBorderAndCollider) {
    engine::Engine eng;
    Node* cell = Node::Create("cell");
    auto* filter = cell->AddComponent<engine::MeshFilter>();
    auto* box = cell->AddComponent<engine::BoxCollider>();
    engine::Mesh* mesh = filter->mesh();
    Brelum::Drawer::Rectangle(mesh, engine::Bounds({1, 2, 0.5f}, {4, 2, 1}));
    ASSERT_EQ(mesh->vertices.size(), 4u);
    ExpectVec(mesh->vertices[0], {-1, 1, 0.5f});
    ExpectVec(mesh->vertices[2], {3, 3, 0.5f});
    Brelum::Drawer::AlignCollider(cell);
    ExpectVec(box->center(), {1, 2, 0.5f});
    ExpectVec(box->size(), {4, 2, 0.001f});

    engine::Mesh* border = Brelum::Drawer::Border(nullptr, engine::Bounds({7, 7, 0}, {4, 2, 0}), 0.2f);
    ASSERT_EQ(border->vertices.size(), 10u);
    EXPECT_EQ(border->triangles.size(), 24u);
    // Centred on the sides: the ribbon reaches 0.1 beyond and within them.
    ExpectVec(border->bounds().size, {4.2f, 2.2f, 0});
    ExpectVec(border->bounds().center, {0, 0, 0});
    // Closed: the last pair of points is the first one.
    ExpectVec(border->vertices[8], border->vertices[0]);
    ExpectVec(border->vertices[9], border->vertices[1]);
}
