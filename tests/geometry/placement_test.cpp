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
