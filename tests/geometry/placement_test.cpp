#include <gtest/gtest.h>

#include "geometry/placement.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "tests/geometry/expect.hpp"

using Brelum::FitToScreen;
using engine::Node;
using engine::Vector3;
using geometry_tests::ExpectVec;

namespace {

class FitToScreenTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::Input& input = eng.service<engine::Input>();
    Node* cell = Node::Create("cell");
    engine::BoxCollider* box = cell->AddComponent<engine::BoxCollider>();
    FitToScreen* fit = cell->AddComponent<FitToScreen>();
    void SetUp() override {
        box->setSize({4, 2, 1});
        fit->cells = {cell};
    }
};

}  // namespace

TEST_F(FitToScreenTest, GrowsOneAxisAboutTheCentre) {
    fit->aspectRatio = {4, 1};  // off a mobile platform the setting gives the ratio
    fit->onlyGrowth = true;
    fit->Trig();
    ExpectVec(box->size(), {8, 2, 1});
    ExpectVec(box->center(), {0, 0, 0});
    fit->aspectRatio = {1, 1};  // a narrower ratio grows the height instead
    fit->Trig();
    ExpectVec(box->size(), {8, 8, 1});
    // Already at the ratio: untouched, also with a growth factor.
    fit->growFactor = 0.5f;
    fit->Trig();
    ExpectVec(box->size(), {8, 8, 1});
}

TEST_F(FitToScreenTest, TheDevicesScreenOnMobileAndTheSafeArea) {
    input.SetMobile(true);
    input.SetScreen(1080, 2340);  // about 0.46: on a tall phone the target is that over 0.9
    fit->horizontal = true;
    fit->safeArea = true;
    fit->Trig();
    EXPECT_NEAR(box->size().x / box->size().y, (1080.0f / 2340.0f) / 0.9f, 1e-5f);
    EXPECT_NEAR(box->size().y, 2, 1e-6f);  // without onlyGrowth the chosen axis shrinks
    // Cells without a box are skipped.
    fit->cells.push_back(Node::Create("bare"));
    fit->Trig();
}

// With onlyGrowth the axis is chosen so that the box only grows, whatever the
// ratio: wider targets widen it, narrower ones heighten it.
TEST_F(FitToScreenTest, OnlyGrowthNeverShrinksAndHonoursTheSafeArea) {
    fit->onlyGrowth = true;
    struct Case {
        bool mobile;
        int w, h;           // the device's screen on a mobile platform
        Vector3 ratio;      // aspectRatio elsewhere
        bool safe;
        float target;       // the ratio reached
    } cases[] = {
        {false, 0, 0, {3, 1, 0}, false, 3},
        {false, 0, 0, {1, 2, 0}, false, 0.5f},
        {false, 0, 0, {1, 2, 0}, true, 0.5f / 0.9f},  // 0.5 is a tall screen: room is left
        {false, 0, 0, {3, 1, 0}, true, 3},            // a wide one is not
        {true, 1080, 2340, {9, 1, 0}, true, (1080.0f / 2340.0f) / 0.9f},
        {true, 2340, 1080, {1, 9, 0}, true, 2340.0f / 1080.0f},
    };
    for (const Case& c : cases) {
        box->setSize({4, 2, 1});
        input.SetMobile(c.mobile);
        if (c.mobile) input.SetScreen(c.w, c.h);
        fit->aspectRatio = {c.ratio.x, c.ratio.y};
        fit->safeArea = c.safe;
        fit->Trig();
        EXPECT_GE(box->size().x, 4 - 1e-5f);
        EXPECT_GE(box->size().y, 2 - 1e-5f);
        EXPECT_NEAR(box->size().x / box->size().y, c.target, 1e-4f) << c.target;
    }
}
