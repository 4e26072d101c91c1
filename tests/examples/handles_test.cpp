#include <gtest/gtest.h>

#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "geometry/scale.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/scene_file.hpp"
#include "tests/examples/pointer_statics.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    examples::ResetPointerStatics();
    Brelum::Scale::_filter_magnet = nullptr;
}

engine::Bounds BoundsOf(const char* name) {
    return engine::Node::Find(name)->GetComponent<engine::BoxCollider>()->bounds();
}

void ExpectXY(engine::Vector3 got, float x, float y) {
    EXPECT_NEAR(got.x, x, 1e-4f) << engine::ToString(got);
    EXPECT_NEAR(got.y, y, 1e-4f) << engine::ToString(got);
}

}  // namespace

// The handles example: the Box's top-right corner handle dragged from the
// input script; the box grows from its fixed bottom-left corner, its corner
// snaps to the Neighbour's left side, and the pinned Label follows the corner.
TEST(HandlesExample, TheDraggedCornerSnapsAndThePinnedLabelFollows) {
    ResetStatics();
    engine::Log::SetConsole(false);
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "handles.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "handles.json", error)) << error;

    eng.Run(8);  // frames 0 to 7: pressed at 6, the first step at 7
    ExpectXY(BoundsOf("Box").min(), -2, -2);
    ExpectXY(BoundsOf("Box").max(), 59 / 60.0f, 12 / 60.0f);
    EXPECT_FALSE(log.contains("ALIGNEMENTS:"));

    eng.Run(2);  // frames 8 and 9: the corner reaches (2.95, 0.6) and snaps to x = 3
    ExpectXY(BoundsOf("Box").min(), -2, -2);
    ExpectXY(BoundsOf("Box").max(), 3, 0.6f);
    ExpectXY(BoundsOf("Label").min(), 2, 0.1f);
    ExpectXY(BoundsOf("Label").max(), 3, 0.6f);
    EXPECT_TRUE(log.contains("(5.00, 2.60, 0.50)")) << log.text();  // the new size, from the fixed corner
    EXPECT_TRUE(log.contains(" x: Neighbour")) << log.text();
    EXPECT_TRUE(log.contains("Align Reference is Neighbour")) << log.text();
    EXPECT_TRUE(log.contains("Label (engine.BoxCollider) position (2.50, 0.35, 0.00) from Center")) << log.text();
    EXPECT_NE(engine::Node::Find("GuideX")->GetComponent<engine::MeshFilter>()->sharedMesh(), nullptr);

    eng.Run(5);  // held at 10, released at 11: the box stays as it snapped
    ExpectXY(BoundsOf("Box").max(), 3, 0.6f);
    EXPECT_FALSE(log.contains("| Error")) << log.text();
    engine::Log::SetConsole(true);
    ResetStatics();
}

using HandlesPlayer = Player;

TEST_F(HandlesPlayer, ThePlayersLogShowsTheSnapTheSizeAndTheLabel) {
    std::string text;
    ASSERT_EQ(playExample("handles", 15, &text), 0);
    const size_t snap = text.find(" x: Neighbour");
    const size_t size = text.find("(5.00, 2.60, 0.50)", snap == std::string::npos ? 0 : snap);
    const size_t label = text.find("Label (engine.BoxCollider) position (2.50, 0.35, 0.00) from Center");
    ASSERT_NE(snap, std::string::npos) << text;
    EXPECT_NE(size, std::string::npos) << text;  // the snap comes first, then the size it gives
    EXPECT_NE(label, std::string::npos) << text;
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
