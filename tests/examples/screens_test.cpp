#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "runtime/trigger.hpp"
#include "tests/player_fixture.hpp"

using Brelum::SwitchCamera;
using engine::Camera;

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    Brelum::Touch::ResetStatics();
}

Camera* CameraOf(const char* name) {
    engine::Node* n = engine::Node::Find(name);
    return n ? n->GetComponent<Camera>() : nullptr;
}

std::vector<std::string> Stack() {
    std::vector<std::string> out;
    for (const auto& t : SwitchCamera::screens) out.push_back(t.get() ? t->node()->name() : "none");
    return out;
}

std::vector<std::string> Active() {
    std::vector<std::string> out;
    if (SwitchCamera::activeCameras)
        for (const auto& c : *SwitchCamera::activeCameras) out.push_back(c->node()->name());
    return out;
}

void ExpectRect(const engine::Rect& r, float x, float y, float w, float h, const char* what) {
    EXPECT_NEAR(r.x, x, 1e-4f) << what;
    EXPECT_NEAR(r.y, y, 1e-4f) << what;
    EXPECT_NEAR(r.width, w, 1e-4f) << what;
    EXPECT_NEAR(r.height, h, 1e-4f) << what;
}

}  // namespace

// Screen A is switched to at start and fitted to the screen; a click switches
// to screen B with its nested inset; a click on B's Back button returns to A,
// which is then alone on the screen stack.
TEST(ScreensExample, AClickSwitchesToTheNextScreenAndBackReturns) {
    ResetStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "screens.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "screens.json", error)) << error;
    Camera* a = CameraOf("ScreenA");
    Camera* b = CameraOf("ScreenB");
    Camera* inset = CameraOf("Inset");
    ASSERT_TRUE(a && b && inset);

    eng.Step();  // frame 0: A's switch runs at start
    EXPECT_TRUE(a->enabled());
    EXPECT_FALSE(b->enabled());
    EXPECT_FALSE(inset->enabled());
    EXPECT_EQ(a->depth, 1);
    EXPECT_EQ(SwitchCamera::main.get(), a);
    EXPECT_EQ(a->node()->tag(), "MainCamera");
    EXPECT_EQ(a->orthographicSize, 3);  // the 8 by 6 board fills the 800 by 600 screen
    ExpectRect(a->rect(), 0, 0, 1, 1, "A");
    EXPECT_EQ(a->pixelHeight(), 600);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"ScreenA"}));
    EXPECT_TRUE(log.contains(">> ScreenA [1/1]"));
    EXPECT_TRUE(log.contains("Camera ViewPort (x:0.00, y:0.00, width:1.00, height:1.00)"));

    eng.Run(10);  // frame 10: the click on GoToB
    EXPECT_FALSE(a->enabled());
    EXPECT_TRUE(b->enabled());
    EXPECT_TRUE(inset->enabled());
    EXPECT_EQ(b->depth, 1);
    EXPECT_EQ(inset->depth, 2);
    EXPECT_EQ(a->depth, 0);
    EXPECT_EQ(SwitchCamera::main.get(), b);
    EXPECT_EQ(inset->node()->tag(), "Untagged");
    EXPECT_EQ(Active(), (std::vector<std::string>{"Inset", "ScreenB"}));
    EXPECT_EQ(Stack(), (std::vector<std::string>{"ScreenA", "ScreenB"}));
    // The inset shows its detail in the part of the device its frame covers:
    // the upper right quarter of B's board.
    ExpectRect(inset->rect(), 0.5f, 0.5f, 0.5f, 0.5f, "inset");
    EXPECT_EQ(inset->transform()->position(), (engine::Vector3{200, 0, 0}));
    EXPECT_TRUE(log.contains(">> ScreenB [1/2]"));
    EXPECT_TRUE(log.contains(">> Inset [2/2]"));

    eng.Run(10);  // frame 20: the click on BackButton
    EXPECT_TRUE(a->enabled());
    EXPECT_FALSE(b->enabled());
    EXPECT_FALSE(inset->enabled());
    EXPECT_EQ(SwitchCamera::main.get(), a);
    EXPECT_EQ(Active(), (std::vector<std::string>{"ScreenA"}));
    EXPECT_EQ(Stack(), (std::vector<std::string>{"ScreenA"}));

    eng.Run(5);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"ScreenA"}));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    ResetStatics();
}

// The same scene through the headless player: its log tells each switch.
using ScreensPlayer = Player;
TEST_F(ScreensPlayer, ThePlayersLogShowsEachSwitchWithItsDepths) {
    std::string text;
    ASSERT_EQ(playExample("screens", 30, &text), 0);
    // In order: A at start; after B's switch the active cameras, highest depth
    // first (the inset, then B); A again after Back.
    size_t at = 0;
    for (const char* line : {">> ScreenA [1/1]", ">> Inset [2/2]", ">> ScreenB [1/2]", ">> ScreenA [1/1]"}) {
        size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << text;
        at = next + 1;
    }
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
