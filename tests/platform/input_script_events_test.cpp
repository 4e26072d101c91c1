// The input-script events that drive the keyboard, touch and gesture
// conditions: relative pointer moves and the fixed frame step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/input.hpp"

using namespace engine;

// Lines start with the frame they belong to, and the two moves of frame 1 add up: 100 + 10 + 0.5 =
// 110.5 and 50 - 5 = 45.
TEST(InputScriptEvents, MoveAndTimestepDriveTheFrames) {
    Engine eng;
    Input& in = eng.service<Input>();
    std::string err;
    ASSERT_TRUE(in.LoadScriptText("0 pointer 100 50\n"
                                  "1 move 10 -5\n"
                                  "1 move 0.5 0\n"
                                  "2 timestep 0.25\n"
                                  "2 keydown 97\n"
                                  "3 keyup A\n"
                                  "3 text hi\n"
                                  "4 timestep 2\n",
                                  err))
        << err;
    std::vector<std::string> seen;
    // Runs once per frame and records the state the scripted events left behind. The substr calls
    // cut the digits off without rounding, so 0.016667 shows as 0.016.
    eng.AddHook(Phase::FrameHooks, [&] {
        Vector3 p = in.mousePosition();
        seen.push_back(std::to_string(eng.clock.frameCount()) + " t=" + std::to_string(eng.clock.time()).substr(0, 5) +
                       " x=" + std::to_string(p.x).substr(0, 5) + " y=" + std::to_string(p.y).substr(0, 4) +
                       (in.GetKey(KeyCode::A) ? " A" : "") + (in.inputString().empty() ? "" : " " + in.inputString()));
    });
    eng.Run(6);
    const double first = 1.0 / 60.0;  // the clock's own step until the script sets one
    // Frames 0 and 1 advance the clock by 1/60 each, frames 2 and 3 by 0.25, frames 4 and 5 by 2.
    // The total includes the step after frame 5, which is why it is 2 more than the last time
    // recorded below.
    EXPECT_NEAR(eng.clock.time(), 2 * first + 0.25 + 0.25 + 2 + 2, 1e-6);
    // Key 97 and the name A mean the same key: keydown 97 in frame 2 shows as A, and keyup A
    // releases it in frame 3. The text hi lasts for that one frame.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "0 t=0.000 x=100.0 y=50.0",
                        "1 t=0.016 x=110.5 y=45.0",
                        "2 t=0.033 x=110.5 y=45.0 A",  // the new step starts at the end of this frame
                        "3 t=0.283 x=110.5 y=45.0 hi",
                        "4 t=0.533 x=110.5 y=45.0",
                        "5 t=2.533 x=110.5 y=45.0",
                    }));
}

TEST(InputScriptEvents, BadMovesAndStepsNameTheLine) {
    Engine eng;
    Input& in = eng.service<Input>();
    // The third argument of LoadScriptText is the name put before the line number in a message. A
    // missing, zero, negative or too large timestep gets the same message, while a move with one
    // number or a non-number is told which arguments it needs.
    const std::pair<const char*, const char*> bad[] = {
        {"0 move 1\n", "s:1: move needs <dx> <dy>"},
        {"0 move 1 x\n", "s:1: move needs <dx> <dy>"},
        {"0 timestep 0\n", "s:1: timestep needs a number of seconds above 0 and at most 3600"},
        {"0 timestep -0.5\n", "s:1: timestep needs a number of seconds above 0 and at most 3600"},
        {"0 timestep 3601\n", "s:1: timestep needs a number of seconds above 0 and at most 3600"},
        {"0 timestep\n", "s:1: timestep needs a number of seconds above 0 and at most 3600"},
    };
    for (const auto& [text, msg] : bad) {
        std::string err;
        EXPECT_FALSE(in.LoadScriptText(text, err, "s")) << text;
        EXPECT_EQ(err, msg);
    }
    // The upper bound itself is accepted, so 3600 loads where 3601 is refused.
    std::string err;
    EXPECT_TRUE(in.LoadScriptText("0 timestep 3600\n", err, "s")) << err;
}
