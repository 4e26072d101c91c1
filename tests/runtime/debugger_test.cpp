// The diagnostic log: entry formats byte for byte, the per-frame separator,
// and the information level of every entry.
#include "support.hpp"

#include "platform/node.hpp"
#include "runtime/observer.hpp"

using namespace Brelum;
using rt::RuntimeTest;

namespace {
// An empty fixture that only gives these tests their own suite name; the engine and the captured
// log come from RuntimeTest.
struct DebuggerTest : RuntimeTest {};
}  // namespace

// Order matters throughout, since the whole list of entries is compared. A call with one message
// writes the plain form, while a second text brings in the frame and level columns.
TEST_F(DebuggerTest, FramesAreSeparatedAndEntriesStampedByteForByte) {
    engine::Node* cell = engine::Node::Create("Press");
    Debugger::Log("alpha");                      // first entry of the run
    Debugger::Log("beta", cell);                 // the cell is not written
    Debugger::Log("gamma", "detail");            // frame column, blank level column
    Debugger::LogWarning("warn", cell);
    Debugger::LogError("bad", 42, cell);
    // The step moves the frame from 0 to 1, so the next entry is preceded by a new separator pair.
    eng.Step();
    Debugger::LogWarning("next", std::string("frame"));
    Debugger::LogError(true);

    // The separator takes two entries: blank lines, then the rule with the frame number. In the
    // columned form the frame is right-aligned to nine characters and the level padded to seven,
    // the length of "Warning". Extra values follow on a new line, and a cell passed last leaves no
    // trace.
    const std::vector<std::string> expected = {
        "\n\n",
        "_________________\n            0",
        "alpha\n",
        "beta\n",
        "        0 |         | gamma\ndetail",
        "        0 | Warning | warn",
        "        0 | Error   | bad\n42",
        "\n\n",
        "_________________\n            1",
        "        1 | Warning | next\nframe",
        "        1 | Error   | True",
    };
    EXPECT_EQ(log.texts(), expected);
    // Warnings and errors also go out at information level; their severity is visible only in the
    // text column.
    for (auto& [level, text] : log.all) EXPECT_EQ(level, engine::LogLevel::Info) << text;
}

TEST_F(DebuggerTest, SeparatorOnlyOncePerFrameAndColumnsAligned) {
    eng.Run(7);
    Debugger::LogError("e");
    Debugger::LogWarning("w");
    Debugger::Log("i", 1.5);
    // Two separator entries plus three messages make five. The assertion stops the test here,
    // because the lines below index into the list.
    ASSERT_EQ(log.all.size(), 5u);
    EXPECT_EQ(log.all[1].second, "_________________\n            7");
    EXPECT_EQ(log.all[2].second, "        7 | Error   | e");
    EXPECT_EQ(log.all[3].second, "        7 | Warning | w");
    EXPECT_EQ(log.all[4].second, "        7 |         | i\n1.5");
    // The message texts of all levels start in one column.
    EXPECT_EQ(log.all[2].second.find("| e"), log.all[4].second.find("| i"));
}

// The Format calls return the text that would be logged, and they do not trigger the frame
// separator either.
TEST_F(DebuggerTest, FormattingOperationsWriteNothing) {
    EXPECT_EQ(Debugger::LogFormat("x"), "        0 |         | x");
    EXPECT_EQ(Debugger::LogWarningFormat("x"), "        0 | Warning | x");
    EXPECT_EQ(Debugger::LogErrorFormat("x"), "        0 | Error   | x");
    // A lone plain message ends with a line break; with a second part the break moves between the
    // two and none follows.
    EXPECT_EQ(Debugger::LogPlainFormat("x"), "x\n");
    EXPECT_EQ(Debugger::LogPlainFormat("x", "y"), "x\ny");
    EXPECT_TRUE(log.all.empty());
}

TEST_F(DebuggerTest, TextFormsOfValues) {
    engine::Node* cell = engine::Node::Create("Box");
    EXPECT_EQ(Text(true), "True");
    EXPECT_EQ(Text(false), "False");
    EXPECT_EQ(Text(-3), "-3");
    EXPECT_EQ(Text(0.5), "0.5");
    EXPECT_EQ(Text(1e20), "1E+20");
    EXPECT_EQ(Text(cell), "Box (engine.Node)");
    engine::Object::DestroyImmediate(cell);
    // The pointer itself is unchanged, but Text checks whether the object is still alive and
    // prints "null" for a destroyed one.
    EXPECT_EQ(Text(cell), "null");
    EXPECT_EQ(Cat("Life(", true, ") stimulates ", "Press(", 1, ")"), "Life(True) stimulates Press(1)");
}

// OnChange compares and then stores the new value, while IsChanging only compares. That is why 7
// still counts as changing and `previous` stays 6.
TEST(Observer, ReportsEachChangeOnce) {
    Varevor::Observer o;
    EXPECT_TRUE(o.OnChange(5));
    EXPECT_FALSE(o.OnChange(5));
    EXPECT_TRUE(o.OnChange(6));
    EXPECT_FALSE(o.IsChanging(6));
    EXPECT_TRUE(o.IsChanging(7));
    EXPECT_EQ(o.previous, engine::Value(6));  // IsChanging stores nothing
}

// A null never equals the stored null, so repeating it reports a change each time. Empty text is a
// value of its own, and texts compare by content, not by object.
TEST(Observer, NullIsAlwaysAChangeAndTypesMatter) {
    Varevor::Observer o;
    EXPECT_TRUE(o.OnChange(engine::Value()));
    EXPECT_TRUE(o.OnChange(engine::Value()));
    EXPECT_EQ(o.previous.kind(), engine::Value::Kind::Null);
    EXPECT_TRUE(o.OnChange(engine::Value("")));
    EXPECT_FALSE(o.OnChange(engine::Value("")));
    EXPECT_TRUE(o.OnChange(engine::Value(5)));
    EXPECT_TRUE(o.OnChange(engine::Value(5.0)));  // a double 5 is not the integer 5
    EXPECT_TRUE(o.OnChange(engine::Value(std::string("ab"))));
    EXPECT_FALSE(o.OnChange(engine::Value(std::string("ab"))));
}

TEST(Observer, ObjectObserverSeesDestruction) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    engine::Node* n = engine::Node::Create("n");
    Varevor::ObjectObserver o;
    EXPECT_TRUE(o.OnChange(engine::Value(n)));
    EXPECT_FALSE(o.OnChange(engine::Value(n)));
    // The boxed value is made before the destruction, so the observer can be given the same
    // reference afterwards without boxing a dead pointer.
    engine::Value held(n);
    engine::Object::DestroyImmediate(n);
    // The reference is the one already stored; only its object died. That counts as one change and
    // then settles, unlike the plain null above.
    EXPECT_TRUE(o.OnChange(held));
    EXPECT_FALSE(o.OnChange(held));
    engine::Log::SetConsole(true);
}

TEST(Observer, DebugLogsTheChange) {
    // The console switch is global, so it is turned back on at the end for the tests that follow.
    engine::Log::SetConsole(false);
    rt::Entries log;
    Varevor::Observer o;
    o.debug = true;
    o.OnChange(engine::Value(1));
    o.OnChange(engine::Value(2));
    EXPECT_TRUE(log.has(" | Warning | Observed value has changed\nfrom 1 to 2"));
    engine::Log::SetConsole(true);
}
