#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/keyboard.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"
#include "tests/examples/pointer_statics.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    examples::ResetPointerStatics();
    Brelum::Key::ResetStatics();
}

}  // namespace

// The typing and dragging example: "hello" typed into the focused field, then
// the card dragged 3 units to the right, following the pointer frame by frame.
TEST(TypingAndDragExample, TheFieldGetsTheTextAndTheCardFollowsThePointer) {
    ResetStatics();
    engine::Log::SetConsole(false);
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "typing_and_drag.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "typing_and_drag.json", error)) << error;
    auto* field = engine::Node::Find("Name")->GetComponent<engine::InputField>();
    engine::Node* card = engine::Node::Find("Card");
    auto* drag = card->GetComponent<Brelum::Drag>();

    eng.Run(10);  // frames 0 to 9: one letter a frame from frame 5
    EXPECT_EQ(field->text(), "hello");
    EXPECT_TRUE(field->isFocused());
    for (const char* letter : {"\nh\n", "\ne\n", "\nl\n", "\no\n"}) EXPECT_TRUE(log.contains(letter)) << letter;

    eng.Run(7);  // frames 10 to 16: the pointer rests on the card, pressed at 16
    EXPECT_TRUE(card->transform()->position().exactlyEquals({0, -1, 0}));
    EXPECT_FALSE(drag->on);
    EXPECT_FALSE(log.contains("Drag Card"));

    // Frames 17 to 22: half a unit a frame, the card under the pointer.
    for (int step = 1; step <= 6; ++step) {
        eng.Step();
        EXPECT_TRUE(drag->on) << step;
        EXPECT_NEAR(card->transform()->position().x, 0.5f * static_cast<float>(step), 1e-4f) << step;
        EXPECT_NEAR(card->transform()->position().y, -1, 1e-4f) << step;
        EXPECT_NEAR(card->transform()->position().z, 0, 1e-4f) << step;
    }
    eng.Step();  // frame 23: still held, still
    EXPECT_TRUE(drag->on);
    eng.Step();  // frame 24: released
    EXPECT_FALSE(drag->on);
    log.clear();
    eng.Run(5);
    EXPECT_NEAR(card->transform()->position().x, 3, 1e-4f);
    EXPECT_FALSE(log.contains("Drag Card"));
    EXPECT_EQ(field->text(), "hello");
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    engine::Log::SetConsole(true);
    ResetStatics();
}

TEST(TypingAndDragExample, ThePlayersLogShowsTheTextAndTheDragsFrames) {
    const std::string logFile = ::testing::TempDir() + "typing_and_drag_example.log";
    std::remove(logFile.c_str());
    const std::string cmd = std::string("'") + BRELUM_PLAYER + "' '" + kDir + "typing_and_drag.json' --input '" + kDir +
                            "typing_and_drag.input' --frames 30 --log '" + logFile + "' 2>/dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(logFile);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // The letters in the frames they were typed.
    size_t at = 0;
    for (const char* letter : {"h", "e", "l", "l", "o"}) {
        at = text.find(std::string("Typing (Brelum.GetKey)\n") + letter + "\n", at);
        ASSERT_NE(at, std::string::npos) << letter << "\n" << text;
        ++at;
    }
    // The drag: one entry a frame from the first move to the last held frame.
    int drags = 0;
    for (size_t p = text.find("Drag Card"); p != std::string::npos; p = text.find("Drag Card", p + 1)) ++drags;
    EXPECT_EQ(drags, 7) << text;
    EXPECT_NE(text.find("(3.00, -1.00, 0.00) offset with mouse from (0.00, 0.00, -10.00)"), std::string::npos);
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
    std::remove(logFile.c_str());
}
