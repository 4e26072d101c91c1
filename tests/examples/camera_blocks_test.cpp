#include <gtest/gtest.h>

#include <string>

#include "assembly/assembler.hpp"
#include "assembly/camera_blocks.hpp"
#include "assembly/switch_camera.hpp"
#include "assembly/variable_target.hpp"
#include "blocks/pointer.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/scene_file.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    Brelum::Assembler::ResetStatics();
}

engine::Node* Cell(const char* name) { return engine::Node::Find(name); }

template <class T>
T* Of(const char* name) {
    engine::Node* n = Cell(name);
    return n ? n->GetComponent<T>() : nullptr;
}

void ExpectXY(engine::Vector3 got, float x, float y) {
    EXPECT_NEAR(got.x, x, 1e-3f) << engine::ToString(got);
    EXPECT_NEAR(got.y, y, 1e-3f) << engine::ToString(got);
}

}  // namespace

// The pointer chooses a target among the boxes, the wheel zooms the world
// under the pointer, keys open the map's levels (the overview camera sizes
// itself from the map, its marker keeps its size on screen, its picture is
// cut to the top right corner) and recentre the main camera.
TEST(CameraBlocksExample, TargetsZoomMapLevelsAndRecentring) {
    ResetStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "camera_blocks.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "camera_blocks.json", error)) << error;
    auto* chooser = Of<Brelum::VariableTarget>("Chooser");
    auto* map = Of<Brelum::MiniMap>("Map");
    auto* overview = Of<engine::Camera>("Overview");
    engine::Camera* main = Of<engine::Camera>("root");
    engine::Node* world = Cell("World");
    engine::Node* a = Cell("A");
    engine::Node* b = Cell("B");
    ASSERT_TRUE(chooser && map && overview && main && world && a && b);
    engine::Node* marker = Cell("Marker");
    ASSERT_TRUE(marker);

    eng.Run(3);  // frames 0 to 2: the pointer rests on A, which is targetable
    EXPECT_EQ(chooser->variableTarget.get(), a);
    EXPECT_NEAR(overview->orthographicSize, 6, 1e-5f);
    EXPECT_NEAR(marker->transform()->localScale().x, 1.5f, 1e-5f);
    const engine::Rect cut = overview->rect();
    EXPECT_NEAR(cut.x, 0.7f, 1e-5f);
    EXPECT_NEAR(cut.width, 0.3f, 1e-5f);
    EXPECT_NEAR(cut.height, 0.3f, 1e-5f);
    ExpectXY(Cell("Backdrop")->transform()->position(), 0, 0);
    EXPECT_NEAR(Cell("Backdrop")->transform()->position().z, -10 + 50 - 0.001f, 1e-4f);

    eng.Run(2);  // frames 3 and 4: on B, which is not
    EXPECT_EQ(chooser->variableTarget.get(), nullptr);

    eng.Run(4);  // up to frame 8: one wheel step out over B's centre
    EXPECT_NEAR(world->transform()->localScale().x, 1.1f, 1e-5f);
    ExpectXY(b->transform()->position(), 4, -2);  // still under the pointer
    ExpectXY(a->transform()->position(), 4 + 1.1f * -7, -2 + 1.1f * 4);
    eng.Run(2);  // frame 10: and one back in
    EXPECT_NEAR(world->transform()->localScale().x, 0.99f, 1e-5f);
    ExpectXY(b->transform()->position(), 4, -2);

    eng.Run(5);  // up to frame 15: M opened level 2
    EXPECT_TRUE(map->LV2State);
    EXPECT_TRUE(map->LV2->activeSelf());
    EXPECT_NEAR(overview->orthographicSize, 2, 1e-5f);  // the plate at height 1: kMin
    EXPECT_NEAR(marker->transform()->localScale().x, 0.5f, 1e-5f);
    eng.Run(3);  // up to frame 18: N opened level 3
    EXPECT_TRUE(map->LV3State);
    EXPECT_NEAR(map->LV30->transform()->localPosition().x, 100, 1e-5f);
    eng.Run(3);  // up to frame 21: M closed level 2, and level 3 with it
    EXPECT_FALSE(map->LV2State);
    EXPECT_FALSE(map->LV3State);
    EXPECT_FALSE(map->LV30->activeSelf());
    EXPECT_NEAR(overview->orthographicSize, 6, 1e-5f);

    eng.Run(4);  // frame 24: R starts the glide onto B
    const engine::Vector3 start = main->transform()->position();
    EXPECT_GT(start.x, 0);
    EXPECT_LT(start.x, 4);
    eng.Run(10);
    ExpectXY(main->transform()->position(), 4, -2);
    EXPECT_NEAR(main->transform()->position().z, -10, 1e-5f);
    // A reference cube of 4.5 in the world box of 12 x 8 (zoomed to 0.99) filled to 75 %.
    EXPECT_NEAR(main->transform()->lossyScale().y, 4.5f / (8 * 0.99f * 0.75f), 1e-5f);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    ResetStatics();
}

// The same scene through the headless player: its log shows the choices and
// the zoom steps.
using CameraBlocksPlayer = Player;

TEST_F(CameraBlocksPlayer, ItsLogShowsTheChoicesAndTheZoomSteps) {
    std::string text;
    ASSERT_EQ(playExample("camera_blocks", 40, &text), 0);
    size_t onA = text.find("Changed to : A (engine.Node)");
    size_t onB = text.find("Init variable target from : B (engine.Node)");
    size_t refused = text.find("Changed to : null", onB);
    size_t zoom = text.find("zoom k=0.1", refused);
    ASSERT_NE(onA, std::string::npos) << text;
    EXPECT_LT(onA, onB);
    EXPECT_NE(refused, std::string::npos) << text;
    EXPECT_NE(zoom, std::string::npos) << text;
    EXPECT_NE(text.find("zoom k=0.1", zoom + 1), std::string::npos) << "two steps\n" << text;
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
