// Input scripts at their limits: every number is checked before it is used,
// and a line past a limit is refused with its line number.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>

#include "platform/engine.hpp"
#include "platform/input.hpp"

using namespace engine;

namespace {

// 3.4028234e38 rounds to the largest float. Numbers too small for a float are not errors: 1e-400
// becomes 0, and 1e-50 is accepted as well. A leading plus sign is allowed.
TEST(InputScriptLimits, NumbersAtTheirBoundsAreTaken) {
    Engine eng;
    Input& in = eng.service<Input>();
    std::string err;
    ASSERT_TRUE(in.LoadScriptText("0 screen 100000 1 3.4028234e38\n"
                                  "0 pointer -3.4028234e38 +1e-400\n"
                                  "0 wheel 1e-50\n"
                                  "0 safearea 0 0 100000 1\n",
                                  err, "s"))
        << err;
    // The events wait for their frame, so nothing can be read back until frame 0 has run.
    eng.Step();
    EXPECT_EQ(in.screenWidth(), 100000);
    EXPECT_EQ(in.screenHeight(), 1);
    EXPECT_EQ(in.dpi(), FLT_MAX);
    EXPECT_EQ(in.mousePosition().x, -FLT_MAX);
    EXPECT_EQ(in.mousePosition().y, 0);
}

TEST(InputScriptLimits, NumbersPastTheirBoundsRefuseTheLine) {
    Engine eng;
    Input& in = eng.service<Input>();
    const std::pair<const char*, const char*> bad[] = {
        {"0 screen 1e30 600\n", "s:1: screen: 1e30 is out of range (width and height are from 1 to 100000 pixels)"},
        {"0 screen 800 100001\n", "s:1: screen: 100001 is out of range (width and height are from 1 to 100000 pixels)"},
        {"# two\n0 screen 800 600 1e39\n", "s:2: screen: 1e39 is out of range for a number"},
        {"0 pointer 1e39 0\n", "s:1: pointer: 1e39 is out of range for a number"},
        {"0 pointer 0 -1e999\n", "s:1: pointer: -1e999 is out of range for a number"},
        {"0 wheel 4e38\n", "s:1: wheel: 4e38 is out of range for a number"},
        {"0 touch 1 began 0 1e40\n", "s:1: touch: 1e40 is out of range for a number"},
        {"0 dpi 1e39\n", "s:1: dpi: 1e39 is out of range for a number"},
        {"0 safearea 0 0 1e39 1\n", "s:1: safearea: 1e39 is out of range for a number"},
        {"0 pointer nan 0\n", "s:1: pointer needs <x> <y>"},
        {"0 pointer inf 0\n", "s:1: pointer needs <x> <y>"},
        {"0 touch 99999999999 began 0 0\n", "s:1: touch needs <id> <phase> <x> <y>"},
        {"99999999999 quit\n", "s:1: bad frame number '99999999999'"},
        {"0 keydown 99999999999\n", "s:1: unknown key '99999999999'"},
    };
    for (const auto& [text, msg] : bad) {
        SCOPED_TRACE(text);
        std::string err;
        EXPECT_FALSE(in.LoadScriptText(text, err, "s"));
        EXPECT_EQ(err, msg);
    }
    // Frame 0 is the frame most of the refused lines were meant for, so an event left in the queue
    // would take effect in this step. 1920 is the width the engine starts with.
    eng.Step();
    EXPECT_EQ(in.screenWidth(), 1920);  // nothing of a refused script applies
}

// A folder must be refused with a message of its own, not taken for an empty script. The message
// begins with the path as it was passed in.
TEST(InputScriptLimits, AFolderIsNotAnInputScript) {
    Engine eng;
    std::string dir = std::filesystem::temp_directory_path().string(), err;
    EXPECT_FALSE(eng.service<Input>().LoadScript(dir, err));
    EXPECT_EQ(err, dir + ": is a folder, not an input script");
}

}  // namespace
