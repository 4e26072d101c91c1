/*
 * Pins down the exact text that Formatter's static helpers return. The cases cover quoting and
 * bracketing, joining of arrays, engine lists and dictionaries, number output per system language,
 * composite formats and the mapping of key-value pairs. The tests hand over literal input and
 * compare the whole result, so a change of one separator, escape or pad character fails. The
 * fixture adds nothing of its own to the shared persistence fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/formatter.hpp"
#include "platform/language.hpp"
#include "platform/node.hpp"
#include "support.hpp"

using namespace Brelum;
using engine::Value;

namespace {
struct Format : pt::PersistenceTest {};
}  // namespace

TEST_F(Format, EscapesQuotesAndBrackets) {
    // Without an escape argument the quote doubles itself; with one, the escape goes in front.
    // Brackets differ: the opening one escapes both, so "[x]" gives "[" + "[[" + "x" + "[]" + "]".
    // A given escape is escaped too, which turns a\< into a\\\<.
    struct Case {
        std::string got, want;
    } cases[] = {
        {Formatter::Quoted("it's"), "'it''s'"},
        {Formatter::Quoted("it's", "\\"), "'it\\'s'"},
        {Formatter::Quoted(""), "''"},
        {Formatter::AntiQuoted("a`b"), "`a``b`"},
        {Formatter::DoubleQuoted("say \"hi\""), "\"say \"\"hi\"\"\""},
        {Formatter::DoubleQuoted("say \"hi\"", "\\"), "\"say \\\"hi\\\"\""},
        {Formatter::Escape("a-b-c", "-", "\\"), "a\\-b\\-c"},
        {Formatter::Escape("aa", "a"), "aaaa"},
        {Formatter::Escape("abc", "", "x"), "abc"},
        {Formatter::Surrounded("x", "<", ">"), "<x>"},
        {Formatter::Surrounded("x", "|"), "|x|"},
        // The list form: the first text escapes them all when none is given.
        {Formatter::MarkedUp("a<b>"), "<a<<b<>>"},
        {Formatter::MarkedUp("a<b>", "\\"), "<a\\<b\\>>"},
        {Formatter::MarkedUp("a\\<", "\\"), "<a\\\\\\<>"},
        {Formatter::SquareBracketed("[x]"), "[[[x[]]"},
        {Formatter::CurlyBracketed("{x}"), "{{{x{}}"},
        {Formatter::RoundBracketed("f(x)"), "(f((x())"},
        {Formatter::Escape("<a>", std::vector<std::string>{">", "<"}), "><a>>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(Format, JoinsArraysListsAndDictionariesWithSeparators) {
    // The opening text is written once, before the first item, and nothing closes the result. The
    // last argument decides whether empty items count: false drops them together with their
    // separators.
    std::vector<std::string> texts{"", "a", "", "b"};
    EXPECT_EQ(Formatter::FormatValue(texts, "[", "{0}", ", ", false), "[a, b");
    EXPECT_EQ(Formatter::FormatValue(texts, "[", "{0}", ", ", true), "[, a, , b");
    // No items means no opening text either, even with empty items allowed.
    EXPECT_EQ(Formatter::FormatValue(std::vector<std::string>{}, "[", "{0}", ", ", true), "");
    EXPECT_EQ(Formatter::FormatValue(std::vector<std::int32_t>{1, 2, 3}, "[", "{0}", ", "), "[1, 2, 3");
    // Alignment works inside the item format: -7 takes two characters, so width 4 puts two spaces
    // before it.
    EXPECT_EQ(Formatter::FormatValue(std::vector<std::int32_t>{-7}, "", "<{0,4}>", ","), "<  -7>");
    EXPECT_EQ(Formatter::FormatValue(engine::List<std::string>{"x", "", "y"}, "", "'{0}'", "+", false), "'x'+'y'");
    EXPECT_EQ(Formatter::FormatValue(engine::List<std::string>::Null(), "", "{0}", "+", true), "");

    Formatter::TextDictionary d;
    d.Set("x", "1");
    d.Set("y", "");
    d.Set("z", "3");
    EXPECT_EQ(Formatter::FormatKeyValue(d, "?", "{0}={1}", "&", false), "?x=1&z=3");
    EXPECT_EQ(Formatter::FormatKeyValue(d, "?", "{0}={1}", "&", true), "?x=1&y=&z=3");
    // Only keys are printed here, yet the filter still looks at the value: y is dropped because
    // its value is empty.
    EXPECT_EQ(Formatter::FormatKey(d, "", "{0}", ",", false), "x,z");
    EXPECT_EQ(Formatter::FormatKey(d, "", "{0}", ",", true), "x,y,z");
    EXPECT_EQ(Formatter::FormatValue(d, "(", "{0}", ",", false), "(1,3");
    EXPECT_EQ(Formatter::FormatKeyValue(Formatter::TextDictionary::Null(), "?", "{0}={1}", "&", true), "");

    // Objects: nothing, the empty text and a destroyed object are missing.
    auto* gone = engine::Node::Create("gone");
    engine::Object::DestroyImmediate(gone);
    auto* kept = engine::Node::Create("kept");
    // Items 0, 2 and 3 count as missing, so four of the seven are joined when empties are off.
    std::vector<Value> objects{Value(), Value(2), Value(""), Value(gone), Value(1.5f), Value(kept), Value(true)};
    EXPECT_EQ(Formatter::FormatValue(objects, "", "{0}", "|", false),
              "2|1.5|" + Value(kept).ToString() + "|True");
    // Only the start is compared: an empty first item, the separator, then 2 and its separator.
    EXPECT_EQ(Formatter::FormatValue(objects, "", "{0}", "|", true).substr(0, 3), "|2|");
}

TEST_F(Format, NumbersAreWrittenInTheCurrentCulture) {
    // The language affects the decimal mark but adds no digit grouping, as 1000 shows. Switching
    // back below must take effect on the next call, so the culture cannot be cached.
    engine::Device::setSystemLanguage(engine::SystemLanguage::French);
    std::vector<Value> v{Value(1.5f), Value(0.25), Value(12)};
    EXPECT_EQ(Formatter::FormatValue(v, "", "{0}", " ", true), "1,5 0,25 12");
    EXPECT_EQ(Formatter::FormatValue(std::vector<std::int32_t>{1000}, "", "{0}", ""), "1000");
    engine::Device::setSystemLanguage(engine::SystemLanguage::English);
    EXPECT_EQ(Formatter::FormatValue(v, "", "{0}", " ", true), "1.5 0.25 12");
}

TEST_F(Format, CompositeFormatsAlignAndEscapeBraces) {
    EXPECT_EQ(Formatter::Compose("{0,5}|{1,-3}|{{x}}", {Value("a"), Value("b")}), "    a|b  |{x}");
    EXPECT_EQ(Formatter::Compose("{1}{0}{1}", {Value("a"), Value("b")}), "bab");
    EXPECT_EQ(Formatter::FormatValue(std::vector<std::int32_t>{255, 16}, "", "{0:X}", " "), "FF 10");
    // With two arguments the valid indexes are 0 and 1, so {2} throws just as the malformed braces
    // do.
    for (const char* bad : {"{2}", "{", "}", "{x}", "{0,}", "{-1}"})
        EXPECT_THROW(Formatter::Compose(bad, {Value("a"), Value("b")}), std::invalid_argument) << bad;
}

TEST_F(Format, ModifyKeyValueMapsKeysAndValues) {
    std::vector<std::pair<std::string, int>> d{{"a", 1}, {"b", 2}};
    auto up = Formatter::ModifyKeyValue(d, [](const std::string& k) { return k + k; }, [](int v) { return v * 10; });
    EXPECT_EQ(up, (std::vector<std::pair<std::string, int>>{{"aa", 10}, {"bb", 20}}));
    // A mapping that is left out keeps its side unchanged.
    EXPECT_EQ(Formatter::ModifyKeyValue(d), d);
    EXPECT_TRUE(Formatter::ModifyKeyValue(std::vector<std::pair<std::string, int>>{}).empty());
    // Both keys map to "same", and a duplicate key throws instead of overwriting the first pair.
    EXPECT_THROW(Formatter::ModifyKeyValue(d, [](const std::string&) { return std::string("same"); }),
                 std::invalid_argument);
}
