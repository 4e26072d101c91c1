/*
 * Tests the on-screen and physical typing blocks: Key, which edits a text buffer and cursor shared
 * by all its instances, and GetKey, which reads the text typed in a frame. Editing tests set the
 * shared buffer directly, call one edit and compare text and cursor, without stepping the engine.
 * The others feed the simulated input first and then step, so that the blocks see the keys or text
 * in that frame. Since the buffer is static, the fixture resets it around each test. The log is
 * captured throughout, because what gets written there is part of the behaviour under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/controls.hpp"
#include "blocks/keyboard.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/debugger.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using engine::KeyCode;
using engine::Node;

namespace {

// Stands in a trigger's list to show how many times the trigger fired.
class Counter : public Function {
public:
    int runs = 0;
    void Trig() override { ++runs; }
};

class Keyboard : public ::testing::Test {
protected:
    engine::Engine eng;
    // A reference into the engine's own service, so eng has to stay declared above it: members are
    // initialised in order of declaration.
    engine::Input& input = eng.service<engine::Input>();
    engine::LogCapture log;
    Key* key = nullptr;

    // The debugger's previous value and Key's buffer are static and outlive the engine of a single
    // test, so both are cleared before the first block is made.
    void SetUp() override {
        engine::Log::SetConsole(false);
        Debugger::frame.previous = engine::Value();
        Key::ResetStatics();
        key = Node::Create("keys")->AddComponent<Key>();
    }
    void TearDown() override {
        // Reset on the way out too, so that no text or cursor is left for a test outside this
        // fixture.
        Key::ResetStatics();
        engine::Log::SetConsole(true);
    }
    // Starts a new input frame after the press but does not step the engine: the key counts as
    // held for the next Write while no block is run by the frame loop.
    void Hold(KeyCode k) {
        input.PressKey(k);
        input.BeginFrame();
    }
    void Let(KeyCode k) {
        input.ReleaseKey(k);
        input.BeginFrame();
    }
    // Key acts on whatever its key field holds, so the field is set first. The result lands in the
    // static buffer, not in a return value.
    void Write(KeyCode k) {
        key->key = k;
        key->Write();
    }
    // Writes the statics directly and so bypasses the clamping done by At; the index is taken as
    // given, which lets a test place it between the halves of a character.
    void Buffer(const std::string& text, int index) {
        Key::_text = text;
        Key::_index = index;
    }
    // A password field that has the focus.
    engine::InputField* SecretField() {
        auto* field = Node::Create("password")->AddComponent<engine::InputField>();
        field->contentType = engine::InputField::ContentType::Password;
        // The content type alone is not enough for the password tests: the field must also be
        // active while the keys arrive.
        field->ActivateInputField();
        return field;
    }
};

}  // namespace

// The buffer and cursor through the edits of Write, one step after another.
TEST_F(Keyboard, BufferAndCursorFollowTheEdits) {
    // The rows form one continuous session: a row with index -1 starts from the text and cursor
    // left by the row above, so moving or removing a row changes the ones after it.
    struct Step {
        const char* what;
        std::string text;
        int index;  // before the step; -1 keeps the previous state
        KeyCode k;
        std::string expectText;
        int expectIndex;
    } steps[] = {
        {"backspace removes the letter before the cursor", "ab", 2, KeyCode::Backspace, "a", 1},
        {"home puts the cursor at 0", "", -1, KeyCode::Home, "a", 0},
        {"delete removes the letter at the cursor", "", -1, KeyCode::Delete, "", 0},
        {"backspace at 0 does nothing", "ab", 0, KeyCode::Backspace, "ab", 0},
        {"right arrow", "", -1, KeyCode::RightArrow, "ab", 1},
        {"right arrow", "", -1, KeyCode::RightArrow, "ab", 2},
        {"right arrow at the end stays", "", -1, KeyCode::RightArrow, "ab", 2},
        {"left arrow", "", -1, KeyCode::LeftArrow, "ab", 1},
        {"a letter goes in at the cursor", "", -1, KeyCode::X, "axb", 2},
        {"end", "", -1, KeyCode::End, "axb", 3},
        {"delete at the end does nothing", "", -1, KeyCode::Delete, "axb", 3},
        {"up and down arrows do nothing", "", -1, KeyCode::UpArrow, "axb", 3},
        {"a named key writes its name and moves by one", "", -1, KeyCode::Tab, "axbtab", 4},
        {"left arrow at 0 stays", "ab", 0, KeyCode::LeftArrow, "ab", 0},
    };
    for (const Step& s : steps) {
        if (s.index >= 0) Buffer(s.text, s.index);
        Write(s.k);
        EXPECT_EQ(Key::_text, s.expectText) << s.what;
        EXPECT_EQ(Key::_index, s.expectIndex) << s.what;
    }

    Buffer("abc", 1);
    // At clamps to the text: 5 becomes 3, the length of "abc", and -2 becomes 0.
    Key::At(5);
    EXPECT_EQ(Key::_index, 3);
    Key::At(-2);
    EXPECT_EQ(Key::_index, 0);
    Key::Insert("xy");  // two characters, one step of the cursor
    EXPECT_EQ(Key::_text, "xyabc");
    EXPECT_EQ(Key::_index, 1);
    Key::AtEnd();
    EXPECT_EQ(Key::_index, 5);
}

// Positions count 16-bit units: a character beyond the Basic Multilingual
// Plane is two of them and is never cut in half.
TEST_F(Keyboard, TwoUnitCharactersAreEditedWhole) {
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, two 16-bit units
    const std::string e = "\xC3\xA9";             // U+00E9, one unit
    Buffer("a" + grin + e, 0);
    // The string is 7 bytes long in UTF-8 but 4 units here: one for the letter, two for the pair
    // and one for the accented letter.
    EXPECT_EQ(Key::Length(), 4);
    Key::AtEnd();
    EXPECT_EQ(Key::_index, 4);

    struct Case {
        const char* what;
        int index;
        // Delete is the backspace edit and Suppr the forward one. Both are static, so a plain
        // function pointer can hold them.
        void (*edit)();
        std::string text;
        int after;
    } cases[] = {
        {"backspace after the pair removes both halves", 3, &Key::Delete, "a" + e, 1},
        {"backspace between the halves removes both", 2, &Key::Delete, "a" + e, 1},
        {"delete between the halves removes both", 2, &Key::Suppr, "a" + e, 1},
        {"delete before the pair removes both", 1, &Key::Suppr, "a" + e, 1},
        {"backspace after a one-unit character", 4, &Key::Delete, "a" + grin, 3},
    };
    for (const Case& c : cases) {
        Buffer("a" + grin + e, c.index);
        c.edit();
        EXPECT_EQ(Key::_text, c.text) << c.what;
        EXPECT_EQ(Key::_index, c.after) << c.what;
    }
    // An insert between the halves goes in front of the character.
    Buffer("a" + grin, 2);
    // The cursor at 2 first drops back to 1, where the pair begins; the letter goes in there and
    // the cursor ends at 2, still in front of the whole pair.
    Key::Insert("b");
    EXPECT_EQ(Key::_text, "ab" + grin);
    EXPECT_EQ(Key::_index, 2);
}

TEST_F(Keyboard, WriteInsertsByKeyCode) {
    struct Case {
        // A plain number, so that a row can also use a code without a named key, such as 1000,
        // which is written as its digits.
        int code;
        KeyCode held;  // None: nothing held
        std::string inserted;
    } cases[] = {
        {97, KeyCode::None, "a"},
        {97, KeyCode::LeftShift, "A"},
        {97, KeyCode::RightShift, "A"},
        {97, KeyCode::CapsLock, "A"},
        {122, KeyCode::None, "z"},
        {32, KeyCode::None, " "},
        {34, KeyCode::None, "\""},
        {36, KeyCode::None, "$"},
        {37, KeyCode::None, "percent"},  // no row of its own: the key's name
        {38, KeyCode::None, "&"},
        {48, KeyCode::LeftShift, "0"},  // printable keys ignore the shift
        {63, KeyCode::None, "?"},
        {64, KeyCode::None, "@"},
        {91, KeyCode::None, "["},
        {92, KeyCode::None, "\\"},
        {96, KeyCode::None, "`"},
        {256, KeyCode::None, "@"},
        {257, KeyCode::None, ":"},
        {258, KeyCode::None, "\\"},
        {259, KeyCode::None, "3"},
        {261, KeyCode::None, "5"},
        {265, KeyCode::None, "9"},
        {9, KeyCode::None, "tab"},
        {9, KeyCode::LeftShift, "TAB"},
        {123, KeyCode::None, "leftcurlybracket"},
        {266, KeyCode::None, "keypadperiod"},
        {270, KeyCode::None, "keypadplus"},
        {277, KeyCode::None, "insert"},
        {282, KeyCode::CapsLock, "F1"},
        {303, KeyCode::None, "rightshift"},
        {1000, KeyCode::None, "1000"},
        // Keys that write nothing.
        {0, KeyCode::None, ""},
        {13, KeyCode::None, ""},
        {27, KeyCode::None, ""},
        {273, KeyCode::None, ""},
        {274, KeyCode::None, ""},
        {304, KeyCode::None, ""},
        {306, KeyCode::None, ""},
        {308, KeyCode::None, ""},
        {313, KeyCode::None, ""},
    };
    for (const Case& c : cases) {
        if (c.held != KeyCode::None) Hold(c.held);
        // Emptied for each row, so the whole text afterwards is what this one key inserted.
        Buffer("", 0);
        Write(static_cast<KeyCode>(c.code));
        EXPECT_EQ(Key::_text, c.inserted) << c.code;
        // The cursor moves one step per Write, not per letter: "percent" leaves it at 1, and a key
        // that writes nothing leaves it at 0.
        EXPECT_EQ(Key::_index, c.inserted.empty() ? 0 : 1) << c.code;
        // Released before the next row, or a held shift or caps lock would turn the following
        // letters into capitals.
        if (c.held != KeyCode::None) Let(c.held);
    }
    // The at sign announces itself, debug or not.
    EXPECT_TRUE(log.contains("@ is entered"));
}

TEST_F(Keyboard, KeyIsOnWhileHeldAndGroupsSeeItsOwnLastAnswer) {
    Node* cell = Node::Create("A");
    auto* a = cell->AddComponent<Key>();
    a->key = KeyCode::A;
    auto* trigger = cell->AddComponent<Trigger>();
    auto* counter = cell->AddComponent<Counter>();
    trigger->func.push_back(counter);
    trigger->state = a;
    // The heartbeat that gets the trigger, and through it its Key, evaluated in each frame; the
    // Key under the group has none.
    Node::Create("Life", cell)->AddComponent<Life>();

    // A grouping control over a Key with a heartbeat, and over one without.
    Node* group = Node::Create("group");
    auto* control = group->AddComponent<Controllable>();
    Node* child = Node::Create("B", group);
    auto* b = child->AddComponent<Key>();
    b->key = KeyCode::B;

    std::vector<int> runs;
    std::vector<bool> pressed, groupPressed;
    for (int frame = 0; frame < 5; ++frame) {
        // Keys change before the step, so the frame being run already sees them: A is down in
        // frames 1 and 2 and up again from frame 3.
        if (frame == 1) {
            input.PressKey(KeyCode::A);
            input.PressKey(KeyCode::B);
        }
        if (frame == 3) input.ReleaseKey(KeyCode::A);
        eng.Step();
        runs.push_back(counter->runs);
        pressed.push_back(a->isPressed());
        groupPressed.push_back(control->isPressed());
    }
    // The trigger fires once in each frame in which A is held, so the count grows in frames 1 and
    // 2 and then stays at 2.
    EXPECT_EQ(runs, (std::vector<int>{0, 1, 2, 2, 2}));
    EXPECT_EQ(pressed, (std::vector<bool>{false, true, true, false, false}));
    // B is held from frame 1 but nothing evaluates it: the group never sees it.
    EXPECT_EQ(groupPressed, (std::vector<bool>{false, false, false, false, false}));

    // The instance copies follow the shared buffer at each evaluation.
    Key::Insert("q");
    // Insert changed only the shared buffer; the copy in the block is still the one from its last
    // evaluation.
    EXPECT_EQ(a->text, "");
    eng.Step();
    // A is no longer held here, so the copy is taken whenever the Key is evaluated, not just when
    // it is on.
    EXPECT_EQ(a->text, "q");
    EXPECT_EQ(a->index, 1);
    EXPECT_EQ(b->text, "");  // not evaluated
}

TEST_F(Keyboard, KeyDebugEntryNamesTheKey) {
    key->key = KeyCode::A;
    key->debug = true;
    Hold(KeyCode::A);
    // Asked directly, with no trigger or frame in between; with debug set, this call alone writes
    // the entry.
    EXPECT_TRUE(key->isOn());
    EXPECT_TRUE(log.contains("0 | A = True")) << log.text();
}

TEST_F(Keyboard, EditsRunByName) {
    const engine::TypeInfo* t = engine::Types::Find("Brelum.Key");
    ASSERT_NE(t, nullptr);
    key->key = KeyCode::H;
    std::string err;
    ASSERT_NE(t->method("Write"), nullptr);
    t->method("Write")->invoke(engine::Instance::Of(key), {}, &err);
    // Arguments travel as a list of Values. Write puts in "h" and leaves the cursor at 1, so "i"
    // lands after it; At then returns the cursor to 0.
    t->method("Insert")->invoke(engine::Instance::Of(key), {engine::Value(std::string("i"))}, &err);
    t->method("At")->invoke(engine::Instance::Of(key), {engine::Value(std::int32_t(0))}, &err);
    // One string collects the errors of all three calls, so it is checked once after the last.
    EXPECT_EQ(err, "");
    EXPECT_EQ(Key::_text, "hi");
    EXPECT_EQ(Key::_index, 0);
}

TEST_F(Keyboard, GetKeyGivesTheFramesTypedText) {
    auto* get = Node::Create("get")->AddComponent<GetKey>();
    get->debug = true;
    eng.Step();
    get->Trig();
    EXPECT_EQ(get->inputString, "");
    EXPECT_TRUE(get->isNullString);

    input.TypeText("h\xC3\xA9llo");
    // Typed text becomes readable with the next step, so Trig has to come after it.
    eng.Step();
    get->Trig();
    EXPECT_EQ(get->inputString, "h\xC3\xA9llo");
    EXPECT_FALSE(get->isNullString);
    EXPECT_TRUE(log.contains("h\xC3\xA9llo\n")) << log.text();

    // A frame in which nothing is typed: the text of the frame before is gone and the block
    // reports none.
    eng.Step();
    get->Trig();
    EXPECT_TRUE(get->isNullString);
}

// Nothing typed into a password field reaches the log: GetKey writes the
// text's length, Key hides which key is held, Write does not announce "@".
TEST_F(Keyboard, TypingIntoAPasswordFieldStaysOutOfTheLog) {
    // Must have the focus before anything is typed, as both the field's text and the hiding in the
    // log depend on it.
    engine::InputField* field = SecretField();
    auto* get = Node::Create("get")->AddComponent<GetKey>();
    get->debug = true;
    key->debug = true;
    key->key = KeyCode::S;

    // Seven characters but eight bytes, since the accented letter takes two; the length expected
    // in the log is 7.
    input.TypeText("s3cr\xC3\xA9t@");
    input.PressKey(KeyCode::S);
    eng.Step();
    get->Trig();
    EXPECT_TRUE(key->isOn());
    key->key = KeyCode::At;
    key->Write();

    EXPECT_EQ(field->text(), "s3cr\xC3\xA9t@");  // the field still gets it
    EXPECT_EQ(get->inputString, "s3cr\xC3\xA9t@");  // and so does the block
    EXPECT_FALSE(log.contains("s3cr")) << log.text();
    EXPECT_TRUE(log.contains("7 characters typed in a password field")) << log.text();
    // Checked while the field still has the focus: the same kind of entry is expected once it is
    // left.
    EXPECT_FALSE(log.contains("| S =")) << log.text();
    EXPECT_TRUE(log.contains("| * = True")) << log.text();
    EXPECT_FALSE(log.contains("@ is entered")) << log.text();

    // Once the field is left, the text and keys are written again.
    field->DeactivateInputField();
    input.TypeText("open");
    eng.Step();
    get->Trig();
    // S was pressed above and never released, so the Key is still on; isOn is called here only for
    // the entry it writes.
    key->key = KeyCode::S;
    key->isOn();
    EXPECT_TRUE(log.contains("open\n")) << log.text();
    EXPECT_TRUE(log.contains("| S = True")) << log.text();
}
