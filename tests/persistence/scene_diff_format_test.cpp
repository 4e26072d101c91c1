// The texts of the zipped scene diffs: paths, component indexes, vectors,
// colours and the JSON writer.
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "persistence/json_writer.hpp"
#include "persistence/scene_diff_format.hpp"
#include "runtime/content.hpp"
#include "runtime/state.hpp"
#include "support.hpp"

namespace {

namespace sd = Brelum::SceneDiff;
using Brelum::JsonNode;
using Brelum::JsonWriter;
using engine::Node;

// Pins down the exact texts that scene diffs are made of and, where a reader exists, that the text
// leads back to the same value. The first tests build small cell trees and resolve paths and
// component indexes both ways; the middle ones do the same for vectors and colours; the last ones
// compare what JsonWriter gives for nodes and boxed values. Most of them walk a table of cases and
// print the failing text. The fixture adds nothing of its own to the persistence test base, so a
// test depends only on what it builds itself.
struct DiffFormat : pt::PersistenceTest {};

// A path climbs with one ".." per level to the common ancestor and then goes down by name. From
// odd to deep that is three steps up (Twin, A, Top) and then "B/Deep". A cell's path to itself is
// the empty text.
TEST_F(DiffFormat, PathsBetweenCellsAndBack) {
    Node* top = Node::Create("Top");
    Node* a = Node::Create("A", top);
    // The rank behind "#" counts only siblings of the same name. The second Twin is the third
    // child of A, with Other in between, yet its path is "Twin#1".
    Node* twin0 = Node::Create("Twin", a);
    Node* other = Node::Create("Other", a);
    Node* twin1 = Node::Create("Twin", a);
    // This name holds a slash, a blank and a hash, which would otherwise be read as path syntax.
    // They are written as %2f, + and %23, so the real rank "#1" of the parent stays distinct from
    // the "#1" in the name.
    Node* odd = Node::Create("a/b #1", twin1);
    Node* b = Node::Create("B", top);
    Node* deep = Node::Create("Deep", b);
    struct Case {
        Node* from;
        Node* to;
        std::string path;
    } cases[] = {
        {a, a, ""},
        {a, twin0, "Twin"},
        {a, twin1, "Twin#1"},
        {a, other, "Other"},
        {twin1, odd, "a%2fb+%231"},
        {a, odd, "Twin#1/a%2fb+%231"},
        {odd, a, "../.."},
        {odd, deep, "../../../B/Deep"},
        {deep, twin1, "../../A/Twin#1"},
        {top, odd, "A/Twin#1/a%2fb+%231"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sd::PathBetween(c.from, c.to), c.path) << c.from->name() << " -> " << c.to->name();
        // The same row is resolved backwards, so the escaping and the rank must be undone exactly
        // to reach the very same cell.
        EXPECT_EQ(sd::NodeByPath(c.from, c.path), c.to) << c.path;
    }
    // The first of its name gets an empty suffix rather than "#0", while a cell without a parent
    // gets no suffix at all. Callers have to tell the empty text from nullopt.
    EXPECT_EQ(sd::SiblingSuffix(twin0), "");
    EXPECT_EQ(sd::SiblingSuffix(twin1), "#1");
    EXPECT_EQ(sd::SiblingSuffix(top), std::nullopt);  // no parent
    EXPECT_EQ(sd::PathBetween(nullptr, a), std::nullopt);
    EXPECT_EQ(sd::PathBetween(a, nullptr), std::nullopt);
}

TEST_F(DiffFormat, CellsWithoutCommonAncestorGiveAPathThatNeverResolves) {
    Node* top1 = Node::Create("One");
    Node* leaf1 = Node::Create("Leaf", top1);
    Node* top2 = Node::Create("Two");
    Node* leaf2 = Node::Create("Leaf", top2);
    // The climb goes one step past the root of the first tree and then names the root of the
    // second.
    EXPECT_EQ(sd::PathBetween(leaf1, leaf2), "../../Two/Leaf");
    // Resolving stops at the second "..": One has no parent, so the result is null although the
    // path text itself could be built.
    EXPECT_EQ(sd::NodeByPath(leaf1, "../../Two/Leaf"), nullptr);
}

TEST_F(DiffFormat, PathsThatLeadNowhere) {
    Node* top = Node::Create("Top");
    Node* a = Node::Create("A", top);
    Node::Create("Twin", a);
    // From A these paths climb above the root, ask for a second Twin that does not exist, or carry
    // a rank that is empty, no number, negative or too large for 32 bits. One path is good on
    // purpose, to show that going down and up again works.
    for (const char* path : {"..//..", "../..", "Twin#1", "Twin#", "Twin#x", "Twin#-1", "Twin#99999999999", "Missing",
                             "Twin/..", "Twin/../Twin/x"}) {
        const bool resolves = std::string(path) == "Twin/..";
        EXPECT_EQ(sd::NodeByPath(a, path) != nullptr, resolves) << path;
    }
    EXPECT_EQ(sd::NodeByPath(a, "Twin/.."), a);
    // An empty path means the starting cell, so without a start even that gives null.
    EXPECT_EQ(sd::NodeByPath(nullptr, ""), nullptr);
}

// The order of the AddComponent calls sets the ranks. An index is the type name plus the number of
// earlier components on the cell that are of that type or derive from it.
TEST_F(DiffFormat, ComponentIndexesCountTheTypeAndItsDerivedTypes) {
    Node* cell = Node::Create("Cell");
    auto* c0 = cell->AddComponent<Brelum::Content>();
    auto* derived = cell->AddComponent<Brelum::LifeAncester>();
    auto* c1 = cell->AddComponent<Brelum::Content>();
    // LifeAncester derives from Life and was added before, so it takes rank 0 in the count for
    // Life and this block becomes "Brelum.Life#1".
    auto* life = cell->AddComponent<Brelum::Life>();
    struct Case {
        engine::Component* c;
        std::string index;
    } cases[] = {
        {c0, "Brelum.Content"},
        {c1, "Brelum.Content#1"},
        {derived, "Brelum.LifeAncester"},
        {life, "Brelum.Life#1"},  // the derived block before it counts
        {cell->transform(), "engine.Transform"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sd::ComponentIndex(c.c), c.index);
        EXPECT_EQ(sd::ComponentByIndex(cell, c.index), c.c) << c.index;
    }
    // "Brelum.Life" is the derived block's rank: not of the named type.
    EXPECT_EQ(sd::ComponentByIndex(cell, "Brelum.Life"), nullptr);
    // A rank past the last component, an empty or non-numeric rank, a type name with no component
    // and the empty text all give null instead of the nearest match.
    for (const char* index : {"Brelum.Content#2", "Brelum.Content#", "Brelum.Content#a", "Brelum.Nothing", ""})
        EXPECT_EQ(sd::ComponentByIndex(cell, index), nullptr) << index;
    EXPECT_EQ(sd::ComponentIndex(nullptr), std::nullopt);
}

TEST_F(DiffFormat, VectorTextsBothWays) {
    EXPECT_EQ(sd::Vector3Text({1.5f, 0, -2.25f}), "(1.5, 0, -2.25)");
    // Floats are written with at most seven significant digits. 12345678 has eight, so it is
    // rounded and takes an exponent, and reading it back gives a slightly different number.
    EXPECT_EQ(sd::Vector2Text({1e-7f, 12345678.f}), "(1E-07, 1.234568E+07)");
    EXPECT_EQ(sd::QuaternionText({0, 0.7071068f, 0, 0.7071068f}), "(0, 0.7071068, 0, 0.7071068)");
    EXPECT_EQ(sd::Vector3Text({1.0f / 3.0f, 100000, 0.0001f}), "(0.3333333, 100000, 0.0001)");

    EXPECT_EQ(sd::ParseVector3("(1.5, 0, -2.25)"), (engine::Vector3{1.5f, 0, -2.25f}));
    EXPECT_EQ(sd::ParseVector3(" 1 ,2,3 , 4"), (engine::Vector3{1, 2, 3}));  // no parentheses, a fourth part
    EXPECT_EQ(sd::ParseVector2("(1E-07, 2)"), (engine::Vector2{1e-7f, 2}));
    const std::optional<engine::Quaternion> q = sd::ParseQuaternion("(0, 1, 0, 0)");
    // Stops the test here if parsing failed, because the next line dereferences the optional.
    ASSERT_TRUE(q);
    EXPECT_EQ(q->y, 1);
    // Too few parts, a part that is no number, an empty part and blanks in place of commas are
    // refused as a whole; no half-filled vector comes out.
    for (const char* bad : {"(1, 2)", "(1, x, 3)", "", "(", "(1,,3)", "1.5 2 3"})
        EXPECT_EQ(sd::ParseVector3(bad), std::nullopt) << bad;
}

TEST_F(DiffFormat, ColourTexts) {
    // A channel is scaled to 255 and rounded: 0.5 gives 127.5, which becomes 128, or 80 in hex.
    EXPECT_EQ(sd::ColorText({1, 0, 0.5f, 1}), "#FF0080FF");
    const std::optional<engine::Color> c = sd::ParseColor("#FF008080");
    ASSERT_TRUE(c);
    // Compared as text, since 128/255 is not exactly 0.5 and a comparison of floats would need a
    // tolerance.
    EXPECT_EQ(sd::ColorText(*c), "#FF008080");
    EXPECT_EQ(sd::ParseColor("FF008080"), std::nullopt);
}

TEST_F(DiffFormat, AssetKeysOfEntryNames) {
    EXPECT_EQ(sd::AssetKeyOfEntry("StreamingAssets/abc"), "abc");
    EXPECT_EQ(sd::AssetKeyOfEntry("StreamingAssets/sub/abc.bin"), "abc");
    // Only the last extension is cut off, so a key may itself contain dots.
    EXPECT_EQ(sd::AssetKeyOfEntry("StreamingAssets/a.b.c"), "a.b");
    EXPECT_EQ(sd::AssetKeyOfEntry("StreamingAssets/"), "");
}

TEST_F(DiffFormat, JsonNumbersInTheGeneralFormat) {
    struct Case {
        JsonNode node;
        std::string text;
    } cases[] = {
        {JsonNode(1e-7f), "1E-07"},
        {JsonNode(1.5f), "1.5"},
        {JsonNode(0.1f), "0.1"},  // 7 digits, not the float's 9
        {JsonNode(-0.0f), "-0"},
        {JsonNode(123456789.0f), "1.234568E+08"},
        {JsonNode(0.0001f), "0.0001"},
        {JsonNode(0.00001f), "1E-05"},
        {JsonNode(0.1), "0.1"},
        {JsonNode(1.0 / 3.0), "0.333333333333333"},
        {JsonNode(1e15), "1E+15"},
        {JsonNode(123456789012345.0), "123456789012345"},
        {JsonNode(std::int64_t{-9007199254740993}), "-9007199254740993"},
        {JsonNode(std::numeric_limits<float>::quiet_NaN()), "\"NaN\""},
        {JsonNode(-std::numeric_limits<double>::infinity()), "\"-Infinity\""},
    };
    // Floats carry up to 7 digits and doubles up to 15, so 123456789012345 stays plain while 1e15
    // needs an exponent. The integer row is one past 2^53 in size and would lose its last digit on
    // a detour through double. NaN and infinity have no JSON number and become quoted texts.
    for (const Case& c : cases) EXPECT_EQ(JsonWriter::ToText(c.node), c.text);
}

TEST_F(DiffFormat, JsonTextsArePureAscii) {
    struct Case {
        std::string text, json;
    } cases[] = {
        {"\xc3\xa9", "\"\\u00e9\""},
        {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},  // beyond the basic plane: a surrogate pair
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x7f", 2), "\"\\u0001\\u007f\""},
        {"\xff" "a\xc3", "\"\\ufffda\\ufffd\""},  // bytes that are no UTF-8
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // an encoded surrogate is no UTF-8 either
    };
    for (const Case& c : cases) {
        const std::string json = JsonWriter::ToText(JsonNode(c.text));
        EXPECT_EQ(json, c.json);
        // Printable ASCII runs from 32 to 126, which is why 127 is escaped in the table along with
        // the control characters.
        for (char ch : json) EXPECT_TRUE(ch >= 32 && ch <= 126) << json;
    }
    // Valid UTF-8 comes back whole through a standard reader.
    EXPECT_EQ(nlohmann::json::parse(JsonWriter::ToText(JsonNode("\xc3\xa9\xf0\x9f\x98\x80\n"))).get<std::string>(),
              "\xc3\xa9\xf0\x9f\x98\x80\n");
}

TEST_F(DiffFormat, JsonObjectsKeepTheirKeyOrderWithoutBlanks) {
    EXPECT_EQ(JsonWriter::ToText(JsonNode::Object()), "{}");
    EXPECT_EQ(JsonWriter::ToText(JsonNode::List()), "[]");
    JsonNode o = JsonNode::Object();
    o.set("z", 1);
    o.set("a", JsonNode::List());
    // listAt gives access to the list inside the object, so these pushes show up in the text of o.
    o.listAt("a").push(true);
    o.listAt("a").push(nullptr);
    o.listAt("a").push("t");
    o.set("m", 2.5f);
    o.set("z", 3);  // replaced in place
    EXPECT_EQ(JsonWriter::ToText(o), R"({"z":3,"a":[true,null,"t"],"m":2.5})");
    EXPECT_EQ(o.find("m")->number(), 2.5);
    // A missing key gives a null pointer, which differs from a key that holds a JSON null.
    EXPECT_EQ(o.find("none"), nullptr);
    const nlohmann::json back = nlohmann::json::parse(JsonWriter::ToText(o));
    EXPECT_EQ(back["a"][2], "t");
}

TEST_F(DiffFormat, JsonTextsOfBoxedValues) {
    engine::Value list = engine::Value::NewList(engine::Types::ObjectType());
    list.asList()->items = {engine::Value(1), engine::Value("x"), engine::Value(0.5f), engine::Value()};
    // JSON keys must be texts, so the integer keys 7 and 8 come out as "7" and "8".
    engine::Value dict = engine::Value::NewDictionary(engine::Types::Int32(), engine::Types::ObjectType());
    dict.asDict()->set(engine::Value(7), engine::Value(true));
    dict.asDict()->set(engine::Value(8), list);
    Node* cell = Node::Create("Cell");
    struct Case {
        engine::Value v;
        std::string json;
    } cases[] = {
        {engine::Value(), "null"},
        {engine::Value(false), "false"},
        {engine::Value(std::uint8_t{200}), "200"},
        {engine::Value(std::uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {engine::Value(1e-7f), "1E-07"},
        {engine::Value(2.0 / 3.0), "0.666666666666667"},
        {engine::Value(*engine::Decimal::Parse("-12.50")), "-12.50"},
        {engine::Value("t\xc3\xa9"), "\"t\\u00e9\""},
        {engine::Value(u'c'), "\"c\""},
        {engine::Value(engine::Vector3{1, 2, 3}), "\"" + engine::Value(engine::Vector3{1, 2, 3}).ToString() + "\""},
        {list, R"([1,"x",0.5,null])"},
        {dict, R"({"7":true,"8":[1,"x",0.5,null]})"},
        {engine::Value(cell), "\"" + engine::Value(cell).ToString() + "\""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(JsonWriter::WriteValue(c.v, out));
        EXPECT_EQ(out, c.json);
    }
    // A list that holds itself has no JSON text, and nothing of it is written.
    list.asList()->items.push_back(list);
    // Filled beforehand to show that a failed write leaves the caller's text as it was, without a
    // half-written list at its end.
    std::string out = "kept";
    std::string error;
    EXPECT_FALSE(JsonWriter::WriteValue(list, out, &error));
    EXPECT_EQ(out, "kept");
    // The self-containing list is caught by a limit on depth, and the message says so.
    EXPECT_NE(error.find("deeper"), std::string::npos);
    list.asList()->items.clear();  // the cycle would keep the list alive
}

}  // namespace
