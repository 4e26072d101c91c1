#include <gtest/gtest.h>

#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "tests/examples/pointer_statics.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    examples::ResetPointerStatics();
}

engine::Vector3 At(const char* name) {
    engine::Node* n = engine::Node::Find(name);
    return n ? n->transform()->position() : engine::Vector3(-999, -999, -999);
}

}  // namespace

// A grid arranged at start, a list item removed by a click with the next one
// sliding into its place, and a card flicked to the right that slides on and
// brings the frame rate down when it comes to rest.
TEST(ListsExample, GridListAndSlidingCard) {
    ResetStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "lists.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "lists.json", error)) << error;

    eng.Run(2);
    const float grid[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    for (int i = 0; i < 5; ++i) {
        engine::Node* g = engine::Node::Find("G" + std::to_string(i));
        ASSERT_NE(g, nullptr);
        EXPECT_NEAR(g->transform()->localPosition().x, grid[i][0], 1e-5f) << i;
        EXPECT_NEAR(g->transform()->localPosition().y, grid[i][1], 1e-5f) << i;
    }

    eng.Run(8);  // frame 6: the middle item clicked
    EXPECT_EQ(engine::Node::Find("Item1"), nullptr);
    EXPECT_NEAR(At("Item2").y, 1, 1e-4f);  // one step short of touching the first item
    EXPECT_NEAR(At("Item0").y, 2, 1e-5f);

    eng.Run(11);  // up to frame 20: dragged two units to the right
    EXPECT_NEAR(At("Card").x, 6, 1e-4f);
    EXPECT_EQ(eng.clock.targetFrameRate, 300);
    eng.Run(19);  // released at frame 21: it slides 1.25 further and rests
    EXPECT_NEAR(At("Card").x, 7.25f, 1e-3f);
    EXPECT_NEAR(At("Card").y, -2, 1e-5f);
    EXPECT_EQ(eng.clock.targetFrameRate, 5);
    EXPECT_NE(log.text().find("Dispatching"), std::string::npos);
    EXPECT_NE(log.text().find("dX = (0.50, 0.00, 0.00)"), std::string::npos);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    ResetStatics();
}

TEST_F(Player, TheListsExampleIsPlayed) {
    std::string text;
    EXPECT_EQ(playExample("lists", 40, &text), 0);
    EXPECT_NE(text.find("Dispatching"), std::string::npos) << text;
    EXPECT_NE(text.find("dX = (0.50, 0.00, 0.00)"), std::string::npos);
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
