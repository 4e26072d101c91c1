#include <gtest/gtest.h>

#include <string>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/ui.hpp"

// Text typed in a frame goes to the input field that has the focus, and only to it.
TEST(TypedText, GoesToTheFocusedInputField) {
    engine::Engine eng;
    auto* a = engine::Node::Create("a")->AddComponent<engine::InputField>();
    auto* b = engine::Node::Create("b")->AddComponent<engine::InputField>();
    std::string changed;
    a->onValueChanged.AddListener([&](const std::string& t) { changed = t; });
    engine::Input& input = eng.service<engine::Input>();
    std::string error;
    ASSERT_TRUE(input.LoadScriptText("1 text ab\n2 text c\n3 text d\n4 text e\n", error)) << error;
    eng.Step();  // frame 0: nothing typed
    a->ActivateInputField();
    eng.Step();  // frame 1
    EXPECT_EQ(a->text(), "ab");
    EXPECT_EQ(changed, "ab");
    EXPECT_EQ(b->text(), "");
    b->ActivateInputField();  // the focus moves with the selection
    eng.Step();  // frame 2
    EXPECT_EQ(a->text(), "ab");
    EXPECT_EQ(b->text(), "c");
    b->readOnly = true;
    eng.Step();  // frame 3
    EXPECT_EQ(b->text(), "c");
    b->readOnly = false;
    b->DeactivateInputField();
    eng.Step();  // frame 4: no field has the focus
    EXPECT_EQ(b->text(), "c");
    EXPECT_EQ(input.inputString(), "e");
}
