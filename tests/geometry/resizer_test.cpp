#include <gtest/gtest.h>

#include <string>

#include "geometry/resizer.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/scene_camera.hpp"

using namespace Brelum;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::Box;
using geometry_tests::ExpectVec;
using geometry_tests::SceneCamera;

namespace {

class EdgeHandles : public ::testing::Test {
protected:
    engine::Engine eng;
    SceneCamera camera{eng};
    engine::Input& input = eng.service<engine::Input>();
    void Pointer(Vector3 world) {
        input.SetMousePosition(camera.Pixel(world));
        input.BeginFrame();
    }
    static float ZAngle(Node* n) { return n->transform()->eulerAngles().z; }
};

}  // namespace

// ---------------- ReSizer ----------------

TEST_F(EdgeHandles, ReSizerFollowsOneEdgeWithoutResizing) {
    engine::BoxCollider* zone = Box("zone", {0, 0, 0}, {4, 4, 1});
    engine::BoxCollider* target = Box("target", {0, 3, 0}, {2, 1, 1});
    auto* r = Node::Create("own")->AddComponent<ReSizer>();
    r->Target = target;
    r->Zone = zone;
    r->Top = true;
    r->Init();
    // The zone grows upward by 1.5: its top moves up 1.5, its bottom stays.
    zone->setSize({4, 5.5f, 1});
    zone->setCenter({0, 0.75f, 0});
    r->Trig();
    ExpectVec(target->transform()->position(), {0, 4.5f, 0});
    ExpectVec(target->transform()->localScale(), {1, 1, 1});
    r->Trig();  // from the start again: no drift
    ExpectVec(target->transform()->position(), {0, 4.5f, 0});
}

TEST_F(EdgeHandles, ReSizerStretchesWithTwoOppositeEdges) {
    engine::BoxCollider* zone = Box("zone", {0, 0, 0}, {4, 4, 1});
    engine::BoxCollider* target = Box("target", {1, 0, 0}, {2, 1, 1});
    auto* r = Node::Create("own")->AddComponent<ReSizer>();
    r->Target = target;
    r->Zone = zone;
    r->Left = r->Right = true;
    r->Init();
    zone->setSize({6, 4, 1});  // widened by 1 on each side
    r->Trig();
    ExpectVec(target->transform()->localScale(), {(2 + 2) / 2.0f, 1, 1});
    ExpectVec(target->transform()->position(), {1, 0, 0});  // centre kept
    ExpectVec(r->dH, {2, 1, 1});
}

TEST_F(EdgeHandles, ReSizerWithoutBoxesOrStartReportsAndChangesNothing) {
    engine::LogCapture log;
    engine::BoxCollider* target = Box("target", {1, 0, 0}, {2, 1, 1});
    auto* r = Node::Create("own")->AddComponent<ReSizer>();
    r->Target = target;
    r->Top = r->Bottom = r->Left = r->Right = true;
    r->Init();  // no zone
    r->Trig();
    EXPECT_TRUE(log.contains("ReSizer: a target box and a zone box are needed"));
    r->Zone = Box("zone", {0, 0, 0}, {4, 4, 1});
    log.clear();
    r->Trig();  // never started: the start values would divide by zero
    EXPECT_TRUE(log.contains("ReSizer: Init() has not recorded a start"));
    ExpectVec(target->transform()->position(), {1, 0, 0});
    ExpectVec(target->transform()->localScale(), {1, 1, 1});
}

// ---------------- Rotate ----------------

TEST_F(EdgeHandles, RotateAQuarterTurnAboutTheBoxCentre) {
    engine::BoxCollider* box = Box("target", {0, 0, 0}, {2, 1, 1});
    box->setCenter({1, 0, 0});  // the pivot is the box's centre, not the cell's position
    auto* r = Node::Create("own")->AddComponent<Rotate>();
    r->Target = box->node();
    Pointer({3, 0, 0});
    r->Init();
    ExpectVec(r->center, {1, 0, 0});
    Pointer({3, 2, 0});  // 45 degrees, then 90, counter-clockwise
    r->Follow();
    EXPECT_NEAR(r->angle, 45, 1e-3f);
    Pointer({1, 2, 0});
    r->Follow();
    r->Follow();  // the same pointer again turns nothing more
    EXPECT_NEAR(r->angle, 90, 1e-3f);
    EXPECT_NEAR(ZAngle(box->node()), 90, 1e-3f);
    ExpectVec(box->transform()->position(), {1, -1, 0});  // turned about the pivot
    ExpectVec(box->bounds().center, {1, 0, 0});
    Pointer({-1, 0, 0});  // past the quarter turn: the angle goes on to 180
    r->Follow();
    EXPECT_NEAR(ZAngle(box->node()), 180, 1e-3f);
}

TEST_F(EdgeHandles, RotateSnapsToTheRightAngleWithinTheThreshold) {
    struct Case {
        float start, drag;  // degrees: the target's angle at the press, the pointer's turn
        bool magnetism;
        float want;         // the target's angle after the step
    } cases[] = {
        {0, 86, true, 90},    // 4 degrees short lands on the right angle
        {0, 86, false, 86},
        {30, 56, true, 90},   // the absolute angle snaps, not the drag
        {0, 84, true, 84},    // 6 degrees short is beyond the threshold
        {0, 357, true, 0},    // snaps onto 360, a full turn
        {0, 183, true, 180},
    };
    for (const Case& c : cases) {
        Node* t = Node::Create("t");
        t->transform()->setRotation(Quaternion::AngleAxis(c.start, {0, 0, 1}));
        auto* r = Node::Create("own")->AddComponent<Rotate>();
        r->Target = t;
        r->magnetism = c.magnetism;
        Pointer({2, 0, 0});
        r->Init();
        float a = c.drag * 3.1415927f / 180;
        Pointer({2 * std::cos(a), 2 * std::sin(a), 0});
        r->Follow();
        float got = ZAngle(t);
        if (got > 359.9f) got -= 360;
        EXPECT_NEAR(got, c.want, 1e-2f) << c.start << " + " << c.drag;
    }
}

TEST_F(EdgeHandles, RotateStartedOnThePivotTakesTheFirstStepAsItsStart) {
    Node* t = Node::Create("t");
    auto* r = Node::Create("own")->AddComponent<Rotate>();
    r->Target = t;
    Pointer({0, 0, 0});
    r->Init();
    ExpectVec(r->x0, {0, 0, 0});
    Pointer({0, 2, 0});
    r->Follow();  // sets the start direction: no turn
    EXPECT_NEAR(r->angle, 0, 1e-4f);
    Pointer({-2, 0, 0});
    r->Follow();
    EXPECT_NEAR(ZAngle(t), 90, 1e-3f);
}

TEST_F(EdgeHandles, RotateByAHandleAndAboutTheHorizontalAxis) {
    Node* t = Node::Create("t");
    Node* handle = Node::Create("handle");
    auto* r = Node::Create("own")->AddComponent<Rotate>();
    r->Target = t;
    r->Source = handle;
    handle->transform()->setPosition({5, 0, 0});
    r->Init();
    handle->transform()->setPosition({0, 5, 0});  // a quarter turn from x, whatever the pointer
    Pointer({-3, -3, 0});
    r->Follow();
    EXPECT_NEAR(ZAngle(t), 90, 1e-3f);

    // About x: the pivot at the pointer's depth (the camera's plane), the
    // pointer moved from above it to below it is a half turn in the y-z plane.
    Node* u = Node::Create("u");
    u->transform()->setPosition({0, 0, -10});
    auto* x = Node::Create("own2")->AddComponent<Rotate>();
    x->Target = u;
    x->zRot = false;
    x->xRot = true;
    x->magnetism = true;  // no snapping about x
    Pointer({0, 2, 0});
    x->Init();
    Pointer({0, -2, 0});
    x->Follow();
    EXPECT_NEAR(x->angle, 180, 1e-3f);
    ExpectVec(u->transform()->forward(), {0, 0, -1});
}

// ---------------- ReSizePicture ----------------

TEST_F(EdgeHandles, ReSizePictureEnlargesSmallPicturesTowardsTheLimits) {
    struct Case {
        int w, h;
        float factor;  // over the world scale of one
    } cases[] = {{375, 250, 2}, {1000, 100, 1}, {750, 100, 1}, {100, 100, 5}};
    Node* model = Node::Create("model");
    Node* parent = Node::Create("parent");
    parent->transform()->setLocalScale({2, 4, 1});
    for (const Case& c : cases) {
        Node* t = Node::Create("t", parent);
        t->transform()->setLocalScale({3, 3, 3});
        auto* tex = engine::Texture2D::Create(c.w, c.h);
        t->AddComponent<engine::SpriteRenderer>()->setSprite(
            engine::Sprite::Create(tex, {0, 0, static_cast<float>(c.w), static_cast<float>(c.h)}));
        auto* r = Node::Create("own")->AddComponent<ReSizePicture>();
        r->Target = t;
        r->Model = model;
        r->Trig();
        ExpectVec(t->transform()->lossyScale(), {c.factor, c.factor, c.factor});
    }
    // Without a parent the target takes the model's scale first.
    model->transform()->setLocalScale({0.5f, 0.5f, 1});
    Node* root = Node::Create("root-picture");
    auto* tex = engine::Texture2D::Create(375, 250);
    root->AddComponent<engine::SpriteRenderer>()->setSprite(engine::Sprite::Create(tex, {0, 0, 375, 250}));
    auto* r = Node::Create("own")->AddComponent<ReSizePicture>();
    r->Target = root;
    r->Model = model;
    r->Trig();
    ExpectVec(root->transform()->localScale(), {1, 1, 2});
}

TEST_F(EdgeHandles, ReSizePictureWithoutAPictureReportsAndKeepsTheScale) {
    engine::LogCapture log;
    Node* t = Node::Create("t", Node::Create("parent"));
    t->transform()->setLocalScale({3, 3, 3});
    t->AddComponent<engine::SpriteRenderer>();  // no sprite
    auto* r = Node::Create("own")->AddComponent<ReSizePicture>();
    r->Target = t;
    r->Model = Node::Create("model");
    r->Trig();
    EXPECT_TRUE(log.contains("ReSizePicture: the target shows no picture"));
    ExpectVec(t->transform()->localScale(), {3, 3, 3});
}
