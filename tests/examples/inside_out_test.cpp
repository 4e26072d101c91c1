#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/player_fixture.hpp"

#include "assembly/assembler.hpp"
#include "assembly/inverter.hpp"
#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/scene_file.hpp"
#include "runtime/fractal.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    Brelum::Assembler::ResetStatics();
    Brelum::Inverter::ResetStatics();
}

engine::Node* Cell(const std::string& name) {
    engine::Node* found = nullptr;
    for (engine::Node* root : engine::Engine::get().activeScene()->roots())
        root->ForEachInSubtree([&](engine::Node* n) {
            if (!found && n->name() == name) found = n;
        });
    return found;
}

engine::BoxCollider* BoxOf(const std::string& name) {
    engine::Node* n = Cell(name);
    return n ? n->GetComponent<engine::BoxCollider>() : nullptr;
}

bool Open(const std::string& name) { return Cell(name)->GetComponent<Brelum::fractal>()->IsExpanded(); }

const char* kBoxes[] = {"Table",          "Left",          "Left inside",   "Left content 1", "Left content 2",
                        "Left layer",     "Lid",           "Right",         "Right inside",   "Right content 1",
                        "Right content 2", "Right layer"};

}  // namespace

// Two cells side by side on a table, each with an inside world. A click
// opens the left one over ten frames, a click on the right one opens it and
// closes the left one, a last click on the right one's inside box closes it:
// every box is back where it started.
TEST(InsideOutExample, ClicksOpenACellOpenItsSiblingClosingTheFirstAndCloseItAgain) {
    ResetStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "inside_out.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "inside_out.json", error)) << error;
    std::map<std::string, engine::Bounds> start;
    std::map<std::string, engine::Node*> parents;
    for (const char* name : kBoxes) {
        engine::BoxCollider* b = BoxOf(name);
        ASSERT_TRUE(b) << name;
        start[name] = b->bounds();
        parents[name] = b->node()->parent();
    }
    auto width = [](const char* name) { return BoxOf(name)->bounds().size.x; };

    eng.Run(6);  // frames 0 to 5: the first click, in frame 5
    EXPECT_TRUE(Open("Left"));
    EXPECT_NEAR(width("Left inside"), 4.2f, 1e-3f) << "one step of ten";
    eng.Run(9);  // up to frame 14: the last step, then the re-stacking
    EXPECT_NEAR(width("Left inside"), 6, 1e-3f) << "its contents and the outside box, plus 2";
    EXPECT_TRUE(Brelum::Inverter::IsInternal(BoxOf("Lid"), BoxOf("Left"))) << "the lid went inside";
    EXPECT_NEAR(BoxOf("Left")->bounds().size.z, 1.2f, 1e-4f);
    EXPECT_EQ(Brelum::Inverter::expandedList.size(), 1u);

    eng.Run(16);  // up to frame 30: the second click in frame 20, then the left
                  // interior boxes back in their own place one frame after
    EXPECT_TRUE(Open("Right"));
    EXPECT_FALSE(Open("Left")) << "auto-collapsed";
    ASSERT_EQ(Brelum::Inverter::expandedList.size(), 1u);
    EXPECT_EQ(Brelum::Inverter::expandedList[0]->node(), Cell("Right"));
    for (const char* name : {"Left", "Left inside", "Lid", "Left layer", "Left content 1"})
        EXPECT_NEAR((BoxOf(name)->bounds().center - start[name].center).magnitude(), 0, 1e-3f) << name;

    eng.Run(19);  // up to frame 49: the last click in frame 35 closes the right cell
    EXPECT_FALSE(Open("Right"));
    EXPECT_TRUE(Brelum::Inverter::expandedList.empty());
    for (const char* name : kBoxes) {
        const engine::Bounds b = BoxOf(name)->bounds();
        EXPECT_NEAR((b.center - start[name].center).magnitude(), 0, 1e-3f) << name;
        EXPECT_NEAR((b.size - start[name].size).magnitude(), 0, 1e-3f) << name;
        EXPECT_EQ(BoxOf(name)->node()->parent(), parents[name]) << name;
    }
    const std::string& text = log.text();
    EXPECT_LT(text.find("Opening of Left"), text.find("Closing of Left"));
    EXPECT_LT(text.find("Closing of Left"), text.find("Closing of Right inside"));
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    ResetStatics();
}

// The same scene through the headless player, its log written to a file.
TEST_F(Player, TheInsideOutExamplesLogShowsEachOpeningAndClosing) {
    std::string text;
    ASSERT_EQ(playExample("inside_out", 50, &text), 0);
    size_t open = text.find("Opening of Left");
    size_t closeLeft = text.find("Closing of Left", open);
    size_t openRight = text.find("Opening of Right", open);
    size_t closeRight = text.find("Closing of Right inside", openRight);
    ASSERT_NE(open, std::string::npos) << text;
    ASSERT_NE(closeLeft, std::string::npos) << text;
    ASSERT_NE(closeRight, std::string::npos) << text;
    EXPECT_LT(closeLeft, openRight) << "the other branch starts closing first";
    // Each inside box ends back on its outside footprint.
    EXPECT_NE(text.find(" -> is : Center: (3.00, 0.00, 9.40), Extents: (2.00, 2.00, 0.50)", closeRight),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
