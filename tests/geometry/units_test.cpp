/*
 * Converts between world units and hundredths of an inch on a simulated screen, and scales cells
 * to a wanted real size or to the camera's view. The fixture sets up a screen and an orthographic
 * camera, which a component on the same cell publishes as the process-wide main camera; the
 * conversions depend on that camera and on the screen's dpi. Listening cells count the events that
 * a resize fires. The last tests take the main camera away and check that cells keep their scale.
 */
#include <gtest/gtest.h>

#include "assembly/switch_camera.hpp"
#include "geometry/dodovav.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::Dodovav;
using Brelum::SwitchCamera;
using engine::Node;
using engine::Vector3;
using geometry_tests::Listened;

namespace {

// The default tolerance of 0.001 absorbs rounding but is too coarse to tell 0 from 0.001; such
// checks need an exact comparison.
void ExpectVec(Vector3 got, Vector3 want, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps) << engine::ToString(got);
    EXPECT_NEAR(got.y, want.y, eps) << engine::ToString(got);
    EXPECT_NEAR(got.z, want.z, eps) << engine::ToString(got);
}

// 800 x 600 pixels, orthographic size 5: 60 pixels per world unit.
class Units : public ::testing::Test {
protected:
    engine::Engine eng;
    // Bound to a service of the engine, so it has to be declared after eng, which is constructed
    // first.
    engine::Input& input = eng.service<engine::Input>();
    engine::Camera* cam = nullptr;
    void SetUp() override {
        // The main camera is static and outlives a single test, so it is cleared before the scene
        // is built and again in TearDown.
        SwitchCamera::ResetStatics();
        input.SetScreen(800, 600, 0);
        Node* n = Node::Create("root");
        n->transform()->setPosition({0, 0, -10});
        cam = n->AddComponent<engine::Camera>();
        cam->orthographic = true;
        // Half of the visible height: 10 units fill 600 pixels.
        cam->orthographicSize = 5;
        n->AddComponent<SwitchCamera>();  // the cell named "root" gives the main camera
    }
    void TearDown() override { SwitchCamera::ResetStatics(); }
};

}  // namespace

TEST_F(Units, RealSizeWithAndWithoutDpi) {
    // The conversions below depend on this camera, so the test stops here if it was not published.
    ASSERT_EQ(SwitchCamera::main.get(), cam);
    // Hundredths of an inch are units * 60 / dpi * 100. At 192 dpi, 1.6 units are 96 pixels, half
    // an inch, so 50. At 48 dpi, -0.8 units are -48 pixels, one inch with its sign kept.
    struct Case {
        float dpi;
        Vector3 world, irl;
    } cases[] = {
        {0, {1.6f, 0, 0}, {100, 0, 0}},   // 96 pixels; no dpi counts as 96
        {96, {1.6f, 0, 0}, {100, 0, 0}},
        {192, {1.6f, 3.2f, 0}, {50, 100, 0}},
        {48, {-0.8f, 0, 0}, {-100, 0, 0}},
    };
    for (const Case& c : cases) {
        input.SetDpi(c.dpi);
        ExpectVec(Dodovav::WorldVectorToIRL(c.world), c.irl);
        ExpectVec(Dodovav::IRLToWorldVector(c.irl), c.world);
    }
    input.SetDpi(0);
    // One inch is 96 pixels without a dpi, and 96 / 60 = 1.6 units.
    EXPECT_NEAR(Dodovav::IRLToWorldDistance(100), 1.6f, 1e-4f);
    Node* n = Node::Create("n");
    n->transform()->setLocalScale({2, 1, 1});
    // The cell's scale of 2 turns the local 0.8 into 1.6 world units before the conversion.
    ExpectVec(Dodovav::LocalVectorToIRL(n, {0.8f, 0, 0}), {100, 0, 0});
}

TEST_F(Units, ScaleIRLOfCollidersAndCells) {
    Node* n = Node::Create("n");
    Node* child = Node::Create("child", n);
    auto* box = child->AddComponent<engine::BoxCollider>();
    box->setSize({1.6f, 3.2f, 1});
    // The depth goes through the camera too: one world unit of distance is 100/96.
    ExpectVec(Dodovav::ScaleIRL(box), {100, 200, 100.0f / 96});
    // The cell has no collider itself; the one on its child is found and measured.
    ExpectVec(Dodovav::ScaleIRL(n), {100, 200, 100.0f / 96});
    ExpectVec(Dodovav::ScaleIRL(Node::Create("empty")), {0, 0, 0});
}

TEST_F(Units, SetScaleIRL) {
    Listened a("a");
    auto* box = a.cell->AddComponent<engine::BoxCollider>();
    box->setSize({1.6f, 0.8f, 1});  // 100 x 50 hundredths of an inch

    // A depth alone does not count as a wanted size, only x and y do. The last argument asks for
    // the scale event, and even so none is fired.
    Dodovav::SetScaleIRL(box, Vector3(0, 0, 5), false, true);  // no wanted size: nothing happens
    ExpectVec(a.cell->transform()->localScale(), {1, 1, 1});
    EXPECT_EQ(a.count("scale"), 0);

    // The zero y takes over the wanted x. The box measures 100 by 50, so the factors are 1.5 and
    // 3, and the depth is left alone.
    Dodovav::SetScaleIRL(box, Vector3(150, 0, 0), false, true);  // 1.5 by 1.5 inches
    ExpectVec(Dodovav::ScaleIRL(box), {150, 150, 100.0f / 96});
    EXPECT_EQ(a.count("scale"), 1);

    // Back to scale 1, so that the box measures 100 by 50 again and the next factors can be
    // compared with that.
    a.cell->transform()->setLocalScale({1, 1, 1});
    Dodovav::SetScaleIRL(box, Vector3(150, 150, 0), true, false);  // uniform until the larger side fits
    // The factors would be 150 / 100 = 1.5 and 150 / 50 = 3; the smaller one is used for both
    // sides, giving 150 by 75.
    ExpectVec(Dodovav::ScaleIRL(box), {150, 75, 100.0f / 96});
    // Still the one event from before, because the last call passed false.
    EXPECT_EQ(a.count("scale"), 1);

    a.cell->transform()->setLocalScale({1, 1, 1});
    // Filling in works the other way too: the zero x takes over the 25 given for y.
    Dodovav::SetBoxColliderScaleIRL(a.cell, Vector3(0, 25, 0), false, false);
    ExpectVec(Dodovav::ScaleIRL(box), {25, 25, 100.0f / 96});

    // A cell without collider is measured by its world scale.
    Node* bare = Node::Create("bare");
    bare->transform()->setLocalScale({1.6f, 1.6f, 1});
    Dodovav::SetScaleIRL(bare, Vector3(50, 0, 0), false, false);
    // A scale of 1.6 measures 100 hundredths of an inch, so a wanted 50 halves it to 0.8 on both
    // axes.
    ExpectVec(bare->transform()->localScale(), {0.8f, 0.8f, 1});
    // The bounds passed in replace the measurement: 1.6 units count as 100, so 200 doubles the
    // current 0.8.
    Dodovav::SetScaleIRL(bare, engine::Bounds({}, {1.6f, 1.6f, 0}), Vector3(200, 0, 0), false, false);
    ExpectVec(bare->transform()->localScale(), {1.6f, 1.6f, 1});
    // A zero current size makes the ratio infinite: the scale is corrected to 1.
    Dodovav::SetScaleIRL(bare, Vector3(0, 10, 0), Vector3(50, 50, 0), false, false);
    // For y, 50 / 10 = 5 and 5 * 1.6 = 8.
    ExpectVec(bare->transform()->localScale(), {1, 8, 1});
}

TEST_F(Units, SetSizeKeepsABoxOpenAndFiresOnTheCellOnly) {
    Listened parent("parent");
    Listened child("child", parent.cell);
    auto* box = parent.cell->AddComponent<engine::BoxCollider>();
    Dodovav::SetSize(box, {2, 0, -1}, true);
    // Zero and negative sides are raised to 0.001. The comparison is exact because ExpectVec's
    // tolerance would accept 0 as well.
    EXPECT_TRUE(box->size().exactlyEquals({2, 0.001f, 0.001f}));
    // A NaN fails every ordering comparison, so a plain test for too small a side would let it
    // through.
    Dodovav::SetSize(box, {std::numeric_limits<float>::quiet_NaN(), 3, 4}, false);
    EXPECT_TRUE(box->size().exactlyEquals({0.001f, 3, 4}));
    // Two calls were made, but only the first asked for the event.
    EXPECT_EQ(parent.count("size"), 1);
    EXPECT_EQ(child.count("size"), 0);
}

TEST_F(Units, ConstantScaleFollowsTheOrthographicSize) {
    Node* n = Node::Create("n");
    n->transform()->setLocalScale({3, 4, 0});
    Dodovav::ConstantScale(n, 50, false);  // 5 / 50 times the unit-length scale
    // {3, 4, 0} has length 5, so the unit vector is {0.6, 0.8, 0}, times 0.1. The zero depth comes
    // out as 1.
    ExpectVec(n->transform()->localScale(), {0.06f, 0.08f, 1});
    n->transform()->setLocalScale({3, 4, 0});
    Dodovav::ConstantScale(n, 50, 0.05f, false);
    // The factor in effect is the 0.05 passed in instead of 5 / 50 = 0.1.
    ExpectVec(n->transform()->localScale(), {0.03f, 0.04f, 1});

    Node* parent = Node::Create("parent");
    parent->transform()->setLocalScale({2, 2, 2});
    Node* c = Node::Create("c", parent);
    Dodovav::NormalizeConstantScale(c, 2.5f, 10, false);
    // 5 / 2.5 = 2 is reached in world scale; the parent already contributes 2, leaving a local
    // scale of 1.
    ExpectVec(c->transform()->lossyScale(), {2, 2, 2});

    SwitchCamera::main.reset();
    n->transform()->setLocalScale({3, 4, 1});
    Dodovav::ConstantScale(n, 50, 1, false);
    Dodovav::ConstantScale(n, 50, false);
    // Without a main camera both forms of the call leave the scale untouched.
    ExpectVec(n->transform()->localScale(), {3, 4, 1});
    engine::LogCapture log;
    ExpectVec(Dodovav::WorldVectorToIRL({1, 1, 1}), {0, 0, 0});
    EXPECT_TRUE(log.contains("WorldVectorToIRL: no main camera"));
}

// Without a main camera real sizes cannot be measured: every entry of
// real-size scaling leaves the cell as it is and says so, fires nothing.
TEST_F(Units, RealSizeScalingWithoutAMainCameraLeavesTheCell) {
    Listened a("a");
    a.cell->transform()->setLocalScale({2, 3, 4});
    auto* box = a.cell->AddComponent<engine::BoxCollider>();
    auto* renderer = a.cell->AddComponent<engine::MeshRenderer>();
    // The camera component still exists in the scene; only the published reference is gone, and
    // that is enough to refuse.
    SwitchCamera::main.reset();
    engine::LogCapture log;
    struct Entry {
        const char* what;
        // A plain function pointer suffices because the lambdas below capture nothing; each
        // receives all three targets and uses the one its overload needs.
        void (*run)(engine::Node*, engine::BoxCollider*, engine::Renderer*);
    };
    const Entry entries[] = {
        {"collider", [](engine::Node*, engine::BoxCollider* b, engine::Renderer*) {
             Dodovav::SetScaleIRL(b, Vector3(150, 0, 0), false, true);
         }},
        {"renderer", [](engine::Node*, engine::BoxCollider*, engine::Renderer* r) {
             Dodovav::SetScaleIRL(r, Vector3(150, 0, 0), false, true);
         }},
        {"cell", [](engine::Node* c, engine::BoxCollider*, engine::Renderer*) {
             Dodovav::SetScaleIRL(c, Vector3(150, 0, 0), true, true);
         }},
        {"cell and bounds", [](engine::Node* c, engine::BoxCollider*, engine::Renderer*) {
             Dodovav::SetScaleIRL(c, engine::Bounds({}, {1, 1, 1}), Vector3(150, 0, 0), false, true);
         }},
        {"first collider", [](engine::Node* c, engine::BoxCollider*, engine::Renderer*) {
             Dodovav::SetBoxColliderScaleIRL(c, Vector3(150, 0, 0), false, true);
         }},
        {"first renderer", [](engine::Node* c, engine::BoxCollider*, engine::Renderer*) {
             Dodovav::SetRendererScaleIRL(c, Vector3(150, 0, 0), false, true);
         }},
    };
    for (const Entry& e : entries) {
        // Cleared for every entry, so an error logged by an earlier one cannot satisfy the check.
        log.clear();
        e.run(a.cell, box, renderer);
        ExpectVec(a.cell->transform()->localScale(), {2, 3, 4});
        EXPECT_TRUE(log.contains(" | Error   | SetScaleIRL: no main camera")) << e.what;
        EXPECT_FALSE(log.contains("WorldVectorToIRL")) << e.what;  // one error, from the entry
    }
    // All six entries asked for the scale event, so a count of zero shows that they gave up before
    // firing.
    EXPECT_EQ(a.count("scale"), 0);
}
