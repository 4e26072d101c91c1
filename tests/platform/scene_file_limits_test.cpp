// Scene files at their limits: nesting, numbers for each member kind, JSON
// the reader refuses, repeated keys, names with hints. Each limit is tried at
// its bound (loads) and one past it (refused with its error, nothing made).
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>

#include "platform/engine.hpp"
#include "platform/nearest_names.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/types.hpp"

using namespace engine;

namespace {

// Feeds scene text to SceneFile and checks either the nodes it makes or the error it gives. The
// registered component Kinds offers one member per number kind, and small builders wrap a value or
// a depth of nesting into a complete scene. expectRefused starts a new Engine for each case, so an
// empty scene afterwards proves that the refused text left nothing behind. Errors in the JSON text
// carry a line and column; errors in the scene it describes carry only a place such as
// cells[0].layer. The last test calls NearestNames directly and needs no Engine.
enum class Small : std::int8_t { A = 1, B = 2 };

// One member of each number kind.
struct Kinds : Component {
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    Decimal dec;
    Vector3 v;
    Color32 c32;
    Small small = Small::A;
    // Takes a number of any kind the reader can hold, but not an array: the nesting tests below
    // rely on that refusal.
    Value any;
    std::string s;
};

}  // namespace

// A text must match one of these names, but a number is checked only against the underlying type:
// 127 loads although no value is named for it, and 128 is refused.
ENGINE_ENUM(Small) { r.value("A", Small::A).value("B", Small::B); }
ENGINE_TYPE(Kinds, engine::Component) {
    // These names are the keys a scene writes under "fields", and they appear in the expected
    // errors and hints, so renaming one changes both.
    r.field("i8", &Kinds::i8)
        .field("u8", &Kinds::u8)
        .field("i32", &Kinds::i32)
        .field("u32", &Kinds::u32)
        .field("i64", &Kinds::i64)
        .field("u64", &Kinds::u64)
        .field("f", &Kinds::f)
        .field("d", &Kinds::d)
        .field("dec", &Kinds::dec)
        .field("v", &Kinds::v)
        .field("c32", &Kinds::c32)
        .field("small", &Kinds::small)
        .field("any", &Kinds::any)
        .field("s", &Kinds::s);
}

namespace {

// The value goes in as raw JSON, so a caller who wants a string must supply its quotes. The fixed
// text before the field's name is 57 characters long, which gives the columns expected below: the
// value of "d" starts at column 62, that of "u64" at 64.
std::string withField(const std::string& field, const std::string& value) {
    return R"({"cells": [{"components": [{"type": "Kinds", "fields": {")" + field + "\": " + value + "}}]}]}";
}

// Cells nested `levels` deep, one child each.
std::string nested(int levels) {
    // The first loop opens every cell and gives all but the innermost a children array; the second
    // closes those arrays and their cells. The last cell closes itself, so levels - 1 closings are
    // enough: two levels give {"cells": [{"name": "n", "children": [{"name": "n"}]}]}.
    std::string s = R"({"cells": [)";
    for (int i = 0; i < levels; ++i) s += i + 1 < levels ? R"({"name": "n", "children": [)" : R"({"name": "n"})";
    for (int i = 0; i + 1 < levels; ++i) s += "]}";
    return s + "]}";
}

// The place of the innermost cell of nested(levels). Levels count from 1, so 3 gives
// cells[0].children[0].children[0].
std::string deepPlace(int levels) {
    std::string s = "cells[0]";
    for (int i = 1; i < levels; ++i) s += ".children[0]";
    return s;
}

// A scene text and the beginning of the error it must give.
struct Bad {
    std::string text, error;
};

void expectRefused(const std::vector<Bad>& cases) {
    for (const auto& [text, msg] : cases) {
        // The deeply nested texts are long, so the trace shows only their start.
        SCOPED_TRACE(text.substr(0, 200));
        Engine eng;
        std::string err;
        std::vector<Node*> roots;
        EXPECT_FALSE(SceneFile::LoadText(text, "bad.json", err, &roots));
        // Only the beginning is compared, so a case may leave out the tail of a long message, but
        // text added at the end goes unnoticed.
        EXPECT_EQ(err.rfind(msg, 0), 0u) << err;
        EXPECT_TRUE(roots.empty());
        EXPECT_EQ(eng.activeScene()->rootCount(), 0);
    }
}

// The Engine argument is not read; it makes the caller keep one alive for the loaded nodes. The
// result is null when the load made no root, so callers assert on it before reading a member.
Kinds* loadKinds(Engine&, const std::string& text) {
    std::string err;
    std::vector<Node*> roots;
    EXPECT_TRUE(SceneFile::LoadText(text, "good.json", err, &roots)) << err;
    return roots.empty() ? nullptr : roots[0]->GetComponent<Kinds>();
}

TEST(SceneFileLimits, CellsNestUpToTheLimitAndNoDeeper) {
    {
        Engine eng;
        std::string err;
        std::vector<Node*> roots;
        ASSERT_TRUE(SceneFile::LoadText(nested(SceneFile::kMaxDepth), "deep.json", err, &roots)) << err;
        // The root is itself level 1, so the count starts there and not at 0.
        int depth = 1;
        for (Node* n = roots[0]; n->childCount() > 0; n = n->GetChild(0)) ++depth;
        EXPECT_EQ(depth, SceneFile::kMaxDepth);
    }
    // The error must name the first cell that is too deep, the one at level 257, and not the root
    // or its last good ancestor.
    expectRefused({
        {nested(SceneFile::kMaxDepth + 1),
         "bad.json: " + deepPlace(SceneFile::kMaxDepth + 1) + ": cells nest deeper than 256 levels"},
    });
}

TEST(SceneFileLimits, TextNestedThousandsDeepIsRefusedWithItsPlace) {
    // Nested cells and nested arrays alike stop at the reader's nesting limit,
    // without deep recursion and without keeping a text per level.
    std::string arrays = withField("any", std::string(5000, '[') + std::string(5000, ']'));
    // Both texts must fail at the same column, which shows that the reader stops at its limit
    // however much text follows.
    for (int levels : {3000, 30000}) {
        SCOPED_TRACE(levels);
        Engine eng;
        std::string err;
        std::string text = nested(levels);
        EXPECT_FALSE(SceneFile::LoadText(text, "deep.json", err));
        // Level 1 of the text is the file's object, 2 the cells' array, then two per cell.
        std::size_t at = 0;
        // Finds the expected column by counting opening brackets until the 1025th. As at moves on
        // once more after that bracket, it ends as a column counted from 1. Cell k opens at level
        // 2k + 1, so the bracket belongs to cell 512, and the text's limit is reported although
        // the cells passed their own limit of 256 long before.
        for (int depth = 0; depth <= 1024; ++at)
            if (text[at] == '[' || text[at] == '{') ++depth;
        // The place of a path this long keeps its first and last steps.
        EXPECT_EQ(err, "deep.json:1:" + std::to_string(at) +
                           ": cells[0].children[0].children[0] ... children[0].children[0]: arrays and objects nest "
                           "deeper than 1024 levels");
        EXPECT_EQ(eng.activeScene()->rootCount(), 0);
    }
    Engine eng;
    std::string err;
    EXPECT_FALSE(SceneFile::LoadText(arrays, "deep.json", err));
    EXPECT_NE(err.find(": arrays and objects nest deeper than 1024 levels"), std::string::npos) << err;
}

TEST(SceneFileLimits, NumbersFitTheirMembersKindAtTheBounds) {
    Engine eng;
    // Most pairs stand on a bound. 1e-50 is below the smallest float but still loads, since only
    // numbers too large are out of range. The largest Decimal is written as a string because, as a
    // bare integer, it would exceed the 64 bits the reader holds.
    const std::pair<const char*, const char*> good[] = {
        {"i8", "-128"}, {"i8", "127"}, {"u8", "255"}, {"i32", "-2147483648"}, {"i32", "2147483647"},
        {"u32", "4294967295"}, {"i64", "-9223372036854775808"}, {"u64", "18446744073709551615"},
        {"f", "3.4028234663852886e38"}, {"f", "-3.4028234663852886e38"}, {"f", "1e-50"},
        {"d", "1.7976931348623157e308"}, {"dec", "\"79228162514264337593543950335\""}, {"dec", "7.9e28"},
        {"v", "[3.4e38, -3.4e38, 0]"}, {"c32", "[0, 255, 0, 255]"}, {"small", "127"}, {"small", "\"B\""},
        {"any", "18446744073709551615"},
    };
    for (const auto& [field, value] : good) {
        SCOPED_TRACE(std::string(field) + " = " + value);
        Kinds* k = loadKinds(eng, withField(field, value));
        ASSERT_NE(k, nullptr);
    }
    // Loading alone does not prove the value, so three bounds are read back and must be exact,
    // without rounding or wrapping.
    Kinds* k = loadKinds(eng, withField("f", "3.4028234663852886e38"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->f, FLT_MAX);
    k = loadKinds(eng, withField("u64", "18446744073709551615"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->u64, UINT64_MAX);
    k = loadKinds(eng, withField("i64", "-9223372036854775808"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->i64, INT64_MIN);
}

TEST(SceneFileLimits, NumbersPastTheirMembersKindAreRefused) {
    const std::string at = "bad.json: cells[0].components[0].fields.";
    // Two stages can refuse a number. One the reader holds but the member cannot, such as 3.5e38
    // for a float, is reported by place alone and printed from its value, as 3.5e+38. One the
    // reader cannot hold at all is reported with line and column and quoted as written, cut after
    // 40 digits when it is long.
    expectRefused({
        {withField("i8", "128"), at + "i8: 128 is out of range for System.SByte (-128 to 127)"},
        {withField("i8", "-129"), at + "i8: -129 is out of range for System.SByte (-128 to 127)"},
        {withField("u8", "256"), at + "u8: 256 is out of range for System.Byte (0 to 255)"},
        {withField("u8", "-1"), at + "u8: -1 is out of range for System.Byte (0 to 255)"},
        {withField("i32", "2147483648"), at + "i32: 2147483648 is out of range for System.Int32"},
        {withField("i32", "-2147483649"), at + "i32: -2147483649 is out of range for System.Int32"},
        {withField("u32", "4294967296"), at + "u32: 4294967296 is out of range for System.UInt32"},
        {withField("i64", "9223372036854775808"), at + "i64: 9223372036854775808 is out of range for System.Int64"},
        {withField("u64", "-1"), at + "u64: -1 is out of range for System.UInt64"},
        {withField("f", "3.5e38"), at + "f: 3.5e+38 is out of range for System.Single"},
        {withField("f", "-1e39"), at + "f: -1e+39 is out of range for System.Single"},
        {withField("v", "[0, 1e300, 0]"), at + "v[1]: 1e+300 is out of range for System.Single"},
        {withField("dec", "1e29"), at + "dec: 1e+29 is out of range for System.Decimal"},
        {withField("small", "128"), at + "small: 128 is out of range for System.SByte"},
        {withField("c32", "[0, 256, 0, 0]"), at + "c32: expected an array of 4 integers from 0 to 255"},
        {R"({"cells": [{"layer": 32}]})", "bad.json: cells[0].layer: expected an integer from 0 to 31"},
        {R"({"cells": [{"transform": {"scale": [1, 1e39, 1]}}]})",
         "bad.json: cells[0].transform.scale[1]: 1e+39 is out of range for System.Single"},
        {R"({"cells": [{"transform": {"position": [1e300, 0, 0]}}]})",
         "bad.json: cells[0].transform.position[0]: 1e+300 is out of range for System.Single"},
        // Literals no number of the reader holds: refused where they stand.
        // The text is JSON: the refusal gives the line and column and the place in the scene.
        {withField("d", "1e309"),
         "bad.json:1:62: cells[0].components[0].fields.d: the number 1e309 is too large for any number kind"},
        {withField("u64", "18446744073709551616"),
         "bad.json:1:64: cells[0].components[0].fields.u64: the integer 18446744073709551616 is too large for any "
         "integer kind"},
        {withField("any", "-9223372036854775809"),
         "bad.json:1:64: cells[0].components[0].fields.any: the integer -9223372036854775809 is too large for any "
         "integer kind"},
        {withField("any", "1" + std::string(400, '0')),
         "bad.json:1:64: cells[0].components[0].fields.any: the number 1" + std::string(39, '0') +
             "... is too large for any number kind"},
        {R"({"cells": [{"layer": 1e400}]})", "bad.json:1:22: cells[0].layer: the number 1e400 is too large"},
        {"{\n  \"cells\": [\n    {\"name\": \"a\", \"children\": [{}, {\"transform\": {\"position\": [0, -1e999, 0]}}]}\n  ]\n}",
         "bad.json:3:67: cells[0].children[1].transform.position[1]: the number -1e999 is too large"},
        {R"({"cells": [{"name": "a\"b", "components": [{"type": "Kinds", "fields": {"x\"y": [1, 2e400]}}]}]})",
         "bad.json:1:85: cells[0].components[0].fields.x\"y[1]: the number 2e400 is too large"},
    });
}

TEST(SceneFileLimits, OtherRefusedTextAndRepeatedKeys) {
    // Only the first two are faults of the JSON text and give a column; a repeated key is
    // well-formed JSON, so it is reported by its place in the scene. In the second, the bad byte
    // is the 22nd.
    expectRefused({
        {"", "bad.json:1:1: malformed JSON: parse error at line 1, column 1"},
        {"{\"cells\": [{\"name\": \"\xFF\"}]}", "bad.json:1:22: malformed JSON: parse error"},
        {R"({"cells": [{"name": "a", "name": "b"}]})", "bad.json: cells[0]: duplicate key 'name'"},
        {R"({"cells": [], "cells": []})", "bad.json: duplicate key 'cells'"},
        {R"({"cells": [{"components": [{"type": "Kinds", "fields": {"i8": 1, "i8": 2}}]}]})",
         "bad.json: cells[0].components[0].fields: duplicate key 'i8'"},
        {R"({"name": 3, "cells": []})", "bad.json: name: expected a string, found an integer"},
        {R"({"cells": [{"components": [{"type": "Kinds", "fields": {"small": "C"}}]}]})",
         "bad.json: cells[0].components[0].fields.small: Small has no value 'C'"},
    });
    // A byte-order mark and a "$schema" key are taken.
    Engine eng;
    std::string err;
    EXPECT_TRUE(SceneFile::LoadText("\xEF\xBB\xBF{\"$schema\": \"scene.schema.json\", \"cells\": [{}]}", "bom.json", err))
        << err;
}

TEST(SceneFileLimits, UnknownNamesGetTheNearestRegisteredOnes) {
    // A difference of case alone still earns a hint, and a type's hint gives its full name. Names
    // equally near are all offered: "i3" becomes "i32" by adding one character and "i8" by
    // changing one.
    expectRefused({
        {R"({"cells": [{"components": [{"type": "BoxColider"}]}]})",
         "bad.json: cells[0].components[0].type: unknown type 'BoxColider'; did you mean 'engine.BoxCollider'?"},
        {R"({"cells": [{"components": [{"type": "engine.boxcollider"}]}]})",
         "bad.json: cells[0].components[0].type: unknown type 'engine.boxcollider'; did you mean 'engine.BoxCollider'?"},
        {R"({"cells": [{"components": [{"type": "engine.BoxCollider", "fields": {"sise": [1, 1, 1]}}]}]})",
         "bad.json: cells[0].components[0].fields.sise: engine.BoxCollider has no member 'sise'; did you mean 'size'?"},
        {R"({"cells": [{"components": [{"type": "Kinds", "fields": {"u9": 1}}]}]})",
         "bad.json: cells[0].components[0].fields.u9: Kinds has no member 'u9'; did you mean 'u8'?"},
        {R"({"cells": [{"components": [{"type": "Kinds", "fields": {"i3": 1}}]}]})",
         "bad.json: cells[0].components[0].fields.i3: Kinds has no member 'i3'; did you mean 'i32' or 'i8'?"},
        {R"({"cells": [{"components": [{"type": "Kinds", "fields": {"small": "b"}}]}]})",
         "bad.json: cells[0].components[0].fields.small: Small has no value 'b'; did you mean 'B'?"},
        {R"({"cells": [{"components": [{"type": "Xyzzyplugh"}]}]})",
         "bad.json: cells[0].components[0].type: unknown type 'Xyzzyplugh'"},
    });
    // expectRefused would accept a hint after the expected text, so the absence of one is checked
    // here on the whole message.
    Engine eng;
    std::string err;
    EXPECT_FALSE(SceneFile::LoadText(R"({"cells": [{"components": [{"type": "Xyzzyplugh"}]}]})", "bad.json", err));
    EXPECT_EQ(err.find("did you mean"), std::string::npos) << err;
}

// Refused as text that is not JSON, the column pointing at `fault` (the
// reader stops at the first byte it cannot take: inside an escape for a bad
// escape).
void expectFaultAt(const std::string& text, const std::string& fault) {
    Engine eng;
    std::string err;
    EXPECT_FALSE(SceneFile::LoadText(text, "bad.json", err));
    EXPECT_EQ(eng.activeScene()->rootCount(), 0);
    // The last occurrence counts, so fault must be long enough to be the wanted one; that is why
    // many cases give everything up to the end of the text.
    const std::size_t at = text.rfind(fault);
    ASSERT_NE(at, std::string::npos);
    const std::string where = "bad.json:1:";
    ASSERT_EQ(err.rfind(where, 0), 0u) << err;
    // stoul stops at the colon after the column, so the rest of the message does no harm.
    const std::size_t col = std::stoul(err.substr(where.size()));
    EXPECT_GE(col, at + 1) << err;
    EXPECT_LE(col, at + 7) << err;
    EXPECT_NE(err.find("malformed JSON"), std::string::npos) << err;
}

// The reader walks the file once, forward, and reads each component's fields
// on their own: what it passes over must still be JSON, and a fault of the
// text is told before a fault of the scene, wherever each stands.
TEST(SceneFileLimits, TextIsCheckedWholeWhereverItsFaultStands) {
    struct Case {
        std::string text;
        std::string fault;  // the text from the byte the error must point at
    };
    // Raw strings keep the backslashes, so the reader itself meets the bad escapes. The cases
    // cover text after the end, faults within field values, bad escapes and halves of surrogate
    // pairs, and then scenes whose own fault, an unknown type or layer 99, stands ahead of the
    // fault in the text.
    const Case cases[] = {
        {R"({"cells": []} x)", "x"},
        {R"({"cells": []} {})", "{}"},
        {R"({"cells": []}})", "}"},
        {withField("i8", "1,"), "}}]}]}"},
        {withField("any", "[1 2]"), "2]"},
        {withField("s", R"("a\x")"), R"(\x")"},
        {R"({"cells": [{"name": "a\x"}]})", R"(\x"}]})"},
        {R"({"cells": [{"name": "\udc00"}]})", R"(\udc00"}]})"},
        {R"({"cells": [{"name": "\ud800x"}]})", R"(\ud800x"}]})"},
        {R"({"cells": [{"tag": "\u00e"}]})", R"(\u00e"}]})"},
        // The unknown type stands first; the fault of the text wins.
        {R"({"cells": [{"components": [{"type": "Nope"}]}], "name": [1 2]})", "2]}"},
        {R"({"cells": [{"layer": 99, "children": [{"name": "a" "b"}]}]})", R"("b"}]}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectFaultAt(c.text, c.fault);
    }
}

TEST(SceneFileLimits, EscapedKeysAndTextsReadAsTheirCharacters) {
    Engine eng;
    std::string err;
    std::vector<Node*> roots;
    ASSERT_TRUE(SceneFile::LoadText(R"({"cells": [{"n\u0061me": "A\u00e9\ud83d\ude00\"\\", "t\u0061g": "T\/t",
        "components": [{"type": "Kinds", "\u0069d": "k", "fields": {"\u0073": "x\ny"}}],
        "children": [{"name": "plain"}]}]})",
                                    "good.json", err, &roots))
        << err;
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->name(), "A\xC3\xA9\xF0\x9F\x98\x80\"\\");
    EXPECT_EQ(roots[0]->tag(), "T/t");
    // The child stands after all the escapes, so the reader must have kept its place through them.
    EXPECT_EQ(roots[0]->GetChild(0)->name(), "plain");
    ASSERT_NE(roots[0]->GetComponent<Kinds>(), nullptr);
    EXPECT_EQ(roots[0]->GetComponent<Kinds>()->s, "x\ny");
}

TEST(SceneFileLimits, AFieldNestsUpToTheTextsLimitCountedFromTheFilesTop) {
    // The fields object of a root cell's component stands at level 6 of the
    // text: its value may nest 1018 arrays more (level 1024), and no more.
    auto arrays = [](int n) { return withField("any", std::string(n, '[') + std::string(n, ']')); };
    Engine eng;
    std::string err;
    // At level 1024 the text itself is accepted, so the error comes from the member and has no
    // line or column. One array more and the reader stops first.
    EXPECT_FALSE(SceneFile::LoadText(arrays(1018), "deep.json", err));
    EXPECT_EQ(err, "deep.json: cells[0].components[0].fields.any: an array cannot be given to a member of any value");
    EXPECT_FALSE(SceneFile::LoadText(arrays(1019), "deep.json", err));
    // The 7 skips the quoted key, its colon and the space, and lands on the first bracket; 1018
    // more reach the one at level 1025.
    const std::size_t at = arrays(1019).find("\"any\": ") + 7 + 1018;  // the 1019th bracket
    EXPECT_EQ(err, "deep.json:1:" + std::to_string(at + 1) +
                       ": cells[0].components[0].fields.any ... [0][0][0][0]: arrays and objects nest deeper than 1024 "
                       "levels");
    // One level of cells deeper, two levels of text deeper.
    const std::string child = R"({"cells": [{"children": [{"components": [{"type": "Kinds", "fields": {"any": )" +
                              std::string(1016, '[') + std::string(1016, ']') + "}}]}]}]}";
    // The fields object now stands at level 8, so 1016 arrays reach 1024 and 1017 are one too
    // many.
    EXPECT_FALSE(SceneFile::LoadText(child, "deep.json", err));
    EXPECT_EQ(err, "deep.json: cells[0].children[0].components[0].fields.any: an array cannot be given to a member of any value");
    const std::string deeper = R"({"cells": [{"children": [{"components": [{"type": "Kinds", "fields": {"any": )" +
                               std::string(1017, '[') + std::string(1017, ']') + "}}]}]}]}";
    EXPECT_FALSE(SceneFile::LoadText(deeper, "deep.json", err));
    EXPECT_NE(err.find(": arrays and objects nest deeper than 1024 levels"), std::string::npos) << err;
}

TEST(SceneFileLimits, AFolderIsNotASceneFile) {
    Engine eng;
    // The temporary folder is a path that exists and is a folder, so the refusal is not about a
    // missing file.
    std::string dir = std::filesystem::temp_directory_path().string();
    std::string err;
    EXPECT_FALSE(SceneFile::Load(dir, err));
    EXPECT_EQ(err, dir + ": is a folder, not a scene file");
}

}  // namespace

TEST(NearestNames, AFullNameIsComparedByWhatFollowsItsNamespace) {
    const std::vector<std::string> names = {"Brelum.AND", "Brelum.App", "Brelum.COS", "Brelum.Keys",
                                            "Brelum.Life", "engine.BoxCollider", "engine.Text"};
    struct Case {
        const char* wanted;
        std::vector<std::string> nearest;
    };
    // The same change of namespace is near enough in a name of 18 characters, Brelum.BoxCollider,
    // but too far in Brelum.Text with 11. Within one namespace only the last part counts: "Key" is
    // one edit from "Keys", while "Kez" is two away and gets nothing.
    const Case cases[] = {
        // Three edits from "AND", "App" and "COS": not near, though the whole
        // names are only three edits apart.
        {"Brelum.Kez", {}},
        {"Brelum.Key", {"Brelum.Keys"}},
        {"Brelum.Lief", {"Brelum.Life"}},
        {"brelum.and", {"Brelum.AND"}},
        // Another namespace: the whole name counts.
        {"Brelum.BoxCollider", {"engine.BoxCollider"}},
        {"Brelum.Text", {}},
    };
    // The whole lists are compared, so an extra name or another order fails too.
    for (const Case& c : cases) EXPECT_EQ(NearestNames(c.wanted, names), c.nearest) << c.wanted;
}
