#include <gtest/gtest.h>

#include <string>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/scene_file.hpp"

namespace {

float Lo(const char* name) { return engine::Node::Find(name)->GetComponent<engine::BoxCollider>()->bounds().min().x; }
float Hi(const char* name) { return engine::Node::Find(name)->GetComponent<engine::BoxCollider>()->bounds().max().x; }

}  // namespace

// The pinning example: a container fitted to the screen's ratio, widened when
// the input script turns the screen, its pinned boxes following it.
TEST(PinningExample, TheTurnedScreenWidensTheContainerAndItsBoxesFollow) {
    const std::string dir = std::string(BRELUM_SOURCE_DIR) + "/examples/";
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(dir + "pinning.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(dir + "pinning.json", error)) << error;

    eng.Run(10);  // frames 0 to 9: a 4:3 screen, the 4 by 3 container already fits
    EXPECT_FLOAT_EQ(Lo("Container"), -2);
    EXPECT_FLOAT_EQ(Hi("Container"), 2);
    EXPECT_FALSE(log.contains("position"));

    eng.Step();  // frame 10: the screen turns 8:3
    EXPECT_FLOAT_EQ(Lo("Container"), -4);
    EXPECT_FLOAT_EQ(Hi("Container"), 4);
    EXPECT_FLOAT_EQ(Lo("Left"), -4);    // fixed, 1 wide, kept on the left side
    EXPECT_FLOAT_EQ(Hi("Left"), -3);
    EXPECT_FLOAT_EQ(Lo("Middle"), -3);  // resizable: takes what the fixed boxes leave
    EXPECT_FLOAT_EQ(Hi("Middle"), 3);
    EXPECT_FLOAT_EQ(Lo("Right"), 3);    // fixed, kept on the right side
    EXPECT_FLOAT_EQ(Hi("Right"), 4);
    EXPECT_TRUE(log.contains("Left (engine.BoxCollider) position (-3.50, 0.00, 0.00) from Center")) << log.text();
    EXPECT_TRUE(log.contains("Middle (engine.BoxCollider) position (3.00, 0.00, 0.00) from Right"));
    EXPECT_TRUE(log.contains("Right (engine.BoxCollider) position (3.50, 0.00, 0.00) from Center"));

    // The container fits the new ratio exactly: nothing moves any more.
    log.clear();
    eng.Run(5);
    EXPECT_FALSE(log.contains("position")) << log.text();
    EXPECT_FLOAT_EQ(Hi("Right"), 4);
    EXPECT_EQ(log.errorCount(), 0);
}
