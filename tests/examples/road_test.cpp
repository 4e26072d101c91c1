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

// The bundled example: a pressed cell whose sum a binder writes into a text field.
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
    auto* plus = engine::Node::Find("Press")->GetComponent<Brelum::PLUS>();
    ASSERT_NE(plus, nullptr);

    eng.Run(10);  // frames 0 to 9: the button is up
    EXPECT_EQ(field->text(), "0");
    EXPECT_FALSE(log.contains("40 + 2 = 42"));
    eng.Step();  // frame 10: the button goes down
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
    eng.Run(5);
    EXPECT_EQ(field->text(), "cleared");
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    Brelum::SwitchCamera::ResetStatics();
}
