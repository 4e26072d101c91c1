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
// to screen B with its nested inset; two wheel steps zoom B's map under the
// pointer; a click on B's Back button returns to A,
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

    // Frames 13 and 15: two wheel steps forward with the pointer on B's Spot
    // zoom B's map by 1.1 each about the world point under the pointer; the
    // camera stays fitted to B's board, so the map grows on the screen.
    engine::Node* map = engine::Node::Find("Map");
    engine::Node* spot = engine::Node::Find("Spot");
    ASSERT_TRUE(map && spot);
    const engine::Vector3 pointed = b->ScreenToWorldPoint({550, 200, 10});
    EXPECT_NEAR(pointed.x, 101.5f, 1e-4f);
    EXPECT_NEAR(pointed.y, -1, 1e-4f);
    // frames to run, the map's scale, its x and y
    const double steps[][4] = {{3, 1.1, 99.85, 0.1}, {2, 1.21, 99.685, 0.21}};
    for (const auto& step0 : steps) {
        eng.Run(static_cast<int>(step0[0]));
        const double* step = step0 + 1;
        const engine::Vector3 scale = map->transform()->localScale();
        EXPECT_NEAR(scale.x, step[0], 1e-5) << step[0];
        EXPECT_NEAR(scale.y, step[0], 1e-5) << step[0];
        EXPECT_EQ(scale.z, 1) << step[0];
        const engine::Vector3 at = map->transform()->position();
        EXPECT_NEAR(at.x, step[1], 1e-4) << step[0];
        EXPECT_NEAR(at.y, step[2], 1e-4) << step[0];
        const engine::Vector3 under = spot->transform()->position();  // still under the pointer
        EXPECT_NEAR(under.x, pointed.x, 1e-4f) << step[0];
        EXPECT_NEAR(under.y, pointed.y, 1e-4f) << step[0];
        EXPECT_EQ(b->orthographicSize, 3) << step[0];
        ExpectRect(b->rect(), 0, 0, 1, 1, "B while zooming");
    }
    EXPECT_TRUE(b->enabled());
    EXPECT_EQ(Stack(), (std::vector<std::string>{"ScreenA", "ScreenB"}));

    eng.Run(5);  // frame 20: the click on BackButton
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

// The same scene through the headless player: its log tells each switch and
// each zoom step.
using ScreensPlayer = Player;
TEST_F(ScreensPlayer, ThePlayersLogShowsEachSwitchWithItsDepths) {
    std::string text;
    ASSERT_EQ(playExample("screens", 30, &text), 0);
    // In order: A at start; after B's switch the active cameras, highest depth
    // first (the inset, then B); the readout of B's Spot and camera when B
    // shows and after each of the two zoom steps: the Spot's centre stays
    // under the pointer, its corner moves out as the map grows by 1.1 a step,
    // the camera's size stays; A again after Back.
    const char* centre = "Spot (engine.BoxCollider) position (101.50, -1.00, 0.00) from Center";
    const char* size = "ScreenB size 3.00";
    size_t at = 0;
    for (const char* line : {">> ScreenA [1/1]", ">> Inset [2/2]", ">> ScreenB [1/2]",
                             centre, "position (102.00, -0.50, 0.00) from TopRight", size,
                             centre, "position (102.05, -0.45, 0.00) from TopRight", size, "zoom k=0.1",
                             centre, "position (102.11, -0.40, 0.00) from TopRight", size, "zoom k=0.1",
                             ">> ScreenA [1/1]"}) {
        size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << text;
        at = next + 1;
    }
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
