#include <gtest/gtest.h>

#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"
#include "platform/scene_file.hpp"
#include "tests/examples/pointer_statics.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    examples::ResetPointerStatics();
}

float ZAngle(const char* name) { return engine::Node::Find(name)->transform()->eulerAngles().z; }

}  // namespace

// The picture is turned by dragging its rotate handle round it; the turn
// snaps to the right angle, the selection frame turns with it.
TEST(PlacementExample, TheHandleTurnsThePictureWhichSnapsToTheRightAngle) {
    ResetStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "placement.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "placement.json", error)) << error;

    eng.Run(21);  // frames 0 to 20: pressed at 16, dragged to 30 degrees
    EXPECT_NEAR(ZAngle("Picture"), 30, 0.01f);
    EXPECT_TRUE(log.contains("col center (0.00, 0.00, 0.00)")) << log.text();
    eng.Step();  // 60 degrees: beyond the threshold of every right angle
    EXPECT_NEAR(ZAngle("Picture"), 60, 0.01f);
    eng.Step();  // 86 degrees: snapped
    EXPECT_NEAR(ZAngle("Picture"), 90, 1e-3f);
    EXPECT_TRUE(log.contains("Picture (engine.BoxCollider) position (-0.50, 1.50, 0.00) from TopRight")) << log.text();

    eng.Run(6);  // released at 24; the pointer moves on alone
    EXPECT_NEAR(ZAngle("Picture"), 90, 1e-3f);
    // The selection frame lies on the picture, turned with it, its outline the
    // picture's unturned 3 by 1 box; its bars stand on the unturned sides.
    engine::Node* frame = engine::Node::Find("Frame");
    EXPECT_NEAR(frame->transform()->eulerAngles().z, 90, 1e-3f);
    engine::Mesh* outline = frame->GetComponent<engine::MeshFilter>()->sharedMesh();
    ASSERT_NE(outline, nullptr);
    EXPECT_NEAR(outline->bounds().size.x, 3, 1e-4f);
    EXPECT_NEAR(outline->bounds().size.y, 1, 1e-4f);
    EXPECT_NEAR(engine::Node::Find("LeftBar")->transform()->localPosition().x, -1.5f, 1e-4f);
    EXPECT_NEAR(engine::Node::Find("RightBar")->transform()->localScale().x, 1, 1e-4f);
    EXPECT_EQ(log.errorCount(), 0);
    ResetStatics();
}

using PlacementPlayer = Player;

TEST_F(PlacementPlayer, ThePlayersLogShowsTheTurnedCorner) {
    std::string text;
    ASSERT_EQ(playExample("placement", 30, &text), 0);
    size_t press = text.find("col center (0.00, 0.00, 0.00)");
    size_t snapped = text.find("Picture (engine.BoxCollider) position (-0.50, 1.50, 0.00) from TopRight");
    ASSERT_NE(press, std::string::npos) << text;
    ASSERT_NE(snapped, std::string::npos) << text;
    EXPECT_LT(press, snapped);
}
