#include <gtest/gtest.h>

#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/controls.hpp"
#include "blocks/operators.hpp"
#include "blocks/pointer.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"

// The bundled example: the screen's camera is switched on at start; a click
// on the pressed cell, seen through the pointer, has its sum written by a
// binder into a text field; a click on empty space fires nothing.
TEST(RoadOfOneEvent, ThePlayersSceneFileCarriesAClickIntoTheTextField) {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    const std::string dir = std::string(BRELUM_SOURCE_DIR) + "/examples/";
    engine::Engine eng;
    engine::Input& input = eng.service<engine::Input>();
    std::string error;
    ASSERT_TRUE(input.LoadScript(dir + "road.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(dir + "road.json", error)) << error;

    engine::Node* result = engine::Node::Find("Result");
    ASSERT_NE(result, nullptr);
    auto* field = result->GetComponent<engine::InputField>();
    ASSERT_NE(field, nullptr);
    engine::Node* press = engine::Node::Find("Press");
    auto* plus = press->GetComponent<Brelum::PLUS>();
    ASSERT_NE(plus, nullptr);
    auto* pointer = engine::Node::Find("Pointer")->GetComponent<Brelum::MousePointer>();
    ASSERT_NE(pointer, nullptr);

    eng.Step();  // frame 0: the screen switch runs at start
    ASSERT_TRUE(Brelum::SwitchCamera::activeCameras.has_value());
    ASSERT_EQ(Brelum::SwitchCamera::activeCameras->size(), 1u);
    EXPECT_EQ((*Brelum::SwitchCamera::activeCameras)[0]->node()->name(), "root");
    EXPECT_EQ(Brelum::SwitchCamera::main->node()->name(), "root");
    EXPECT_EQ(pointer->Cell.get(), press);  // the pointer rests on the cell, through the camera

    eng.Run(9);  // frames 1 to 9: the button is up
    EXPECT_EQ(field->text(), "0");
    EXPECT_FALSE(log.contains("40 + 2 = 42"));
    eng.Step();  // frame 10: the button goes down over the cell
    EXPECT_EQ(plus->output, "42");
    EXPECT_EQ(field->text(), "42");
    EXPECT_EQ(field->textComponent->text(), "42");
    EXPECT_TRUE(log.contains("40 + 2 = 42"));

    // The road runs once per frame while the button is held, and no more after.
    field->setText("cleared");
    eng.Step();
    EXPECT_EQ(field->text(), "42");
    eng.Run(9);  // up to frame 20, where the button goes up
    field->setText("cleared");
    eng.Run(5);  // frame 25: the pointer moves to empty space
    EXPECT_EQ(field->text(), "cleared");
    EXPECT_EQ(pointer->Cell.get(), nullptr);

    // Frames 30 to 34: the button is held again, over nothing: nothing fires.
    eng.Run(10);
    EXPECT_EQ(field->text(), "cleared");
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
}
