/*
 * Checks two text services that depend on a culture: filling .NET-style format items such as
 * "{0:F2}" from a list of values, and comparing, lowering and sorting text. The format tests run
 * tables through one call, which gives either the finished text or no value together with an error
 * text. The good tables assert that a result exists before reading it, and a separate list of
 * broken formats checks the failing side. The last test covers the culture-aware text functions,
 * including the sort keys that stand in for direct comparison.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/composite_format.hpp"
#include "runtime/culture_text.hpp"

using namespace Brelum;
using engine::Value;

TEST(CompositeFormat, NumberFormsByCulture) {
    const Culture inv{}, en{"en-US"}, fr{"fr-FR"}, de{"de-DE"};
    struct Case {
        const char* format;
        Value v;
        Culture c;
        const char* out;
    } cases[] = {
        {"{0}", Value(3.5), inv, "3.5"},
        {"{0}", Value(0.1f), en, "0.1"},
        {"{0}", Value(1e15), inv, "1E+15"},
        {"{0}", Value(-2.5), fr, "-2,5"},
        {"{0:F}", Value(3.14159f), en, "3.14"},
        {"{0:F}", Value(3.14159f), fr, "3,14"},
        {"{0:F0}", Value(2.5), inv, "3"},      // midpoints away from zero
        {"{0:F0}", Value(-2.5), inv, "-3"},
        {"{0:F2}", Value(2.675), inv, "2.67"},  // the binary value lies below the midpoint
        {"{0:F2}", Value(0.125), inv, "0.13"},
        {"{0:F3}", Value(7), inv, "7.000"},
        {"{0:N}", Value(1234567.891), en, "1,234,567.89"},
        {"{0:N0}", Value(1234.5), de, "1.235"},
        {"{0:N1}", Value(-999.96), en, "-1,000.0"},
        {"{0:D5}", Value(42), inv, "00042"},
        {"{0:D}", Value(-42), inv, "-42"},
        {"{0:X}", Value(255), inv, "FF"},
        {"{0:x4}", Value(255), inv, "00ff"},
        {"{0:X}", Value(-1), inv, "FFFFFFFF"},
        {"{0:E}", Value(12345.678), inv, "1.234568E+004"},
        {"{0:e2}", Value(0.000123), inv, "1.23e-004"},
        {"{0:G3}", Value(12345.0), inv, "1.23E+04"},
        {"{0:G3}", Value(0.5), inv, "0.5"},
        {"{0:R}", Value(0.1), inv, "0.1"},
        {"{0:P}", Value(0.125), en, "12.50%"},
        {"{0:0.00}", Value(3.14159), inv, "3.14"},
        {"{0:#,##0.0}", Value(1234.56), en, "1,234.6"},
        {"{0:00}", Value(7), inv, "07"},
        {"{0:#.##}", Value(0.5), inv, ".5"},
        {"{0:0%}", Value(0.25), inv, "25%"},
        {"{0:0.0;(0.0)}", Value(-1.25), inv, "(1.3)"},
        {"{0:0.0;(0.0);zero}", Value(0.0), inv, "zero"},
        {"{0:'#'0}", Value(5), inv, "#5"},
        {"{0:0.0E+00}", Value(12345.0), inv, "1.2E+04"},
        {"{0:#,#,}", Value(1234567), en, "1,235"},  // a comma before the end scales by 1000
        {"{0:F}", Value(std::nan("")), inv, "NaN"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<std::string> s = CompositeFormat::Format(c.format, {c.v}, c.c, &error);
        // An ASSERT and not an EXPECT, because the next line dereferences the optional, which is
        // undefined when it is empty.
        ASSERT_TRUE(s.has_value()) << c.format << " " << c.v.ToString() << ": " << error;
        EXPECT_EQ(*s, c.out) << c.format << " " << c.v.ToString() << " in " << c.c.name;
    }
}

// A positive width pads on the left, a negative one on the right, and the width applies after the
// number form: 1.25 with F1 becomes "1.3", then one blank fills it to four characters. A missing
// value gives an empty text, not an error.
TEST(CompositeFormat, ItemsBracesAndAlignment) {
    const Culture inv{};
    struct Case {
        const char* format;
        std::vector<Value> args;
        const char* out;
    } cases[] = {
        {"{0} and {1}", {Value("a"), Value(2)}, "a and 2"},
        {"{{0}} is {0}", {Value("x")}, "{0} is x"},
        {"[{0,5}]", {Value("ab")}, "[   ab]"},
        {"[{0,-5}]", {Value("ab")}, "[ab   ]"},
        {"[{0,4:F1}]", {Value(1.25)}, "[ 1.3]"},
        {"{0}{0}", {Value(true)}, "TrueTrue"},
        {"<{0}>", {Value()}, "<>"},
        {"{0:F2}", {Value("text")}, "text"},  // a text ignores the number form
        {"no items", {}, "no items"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<std::string> s = CompositeFormat::Format(c.format, c.args, inv, &error);
        ASSERT_TRUE(s.has_value()) << c.format << ": " << error;
        EXPECT_EQ(*s, c.out) << c.format;
    }
    // All of these are tried with the single argument 1.5. So "{1}" points past the end of the
    // list, and "{0:D}" fails because D, which accepts 42 above, is refused for a number with a
    // fraction.
    for (const char* bad : {"{0", "0}", "{1}", "{x}", "{0:Q}", "{0,a}", "{-1}", "{0:D}"}) {
        std::string error;
        EXPECT_FALSE(CompositeFormat::Format(bad, {Value(1.5)}, inv, &error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(CultureText, CompareLowerAndEndsWith) {
    const Culture en{"en-US"}, tr{"tr-TR"};
    EXPECT_LT(CultureText::Compare("apple", "Banana", en), 0);  // not byte order
    EXPECT_LT(CultureText::Compare("a", "A", en), 0);
    // A precomposed é and an e followed by a combining acute accent differ in bytes but compare as
    // equal.
    EXPECT_EQ(CultureText::Compare("\xC3\xA9", "e\xCC\x81", en), 0);
    EXPECT_GT(CultureText::Compare("b", "a", en), 0);
    EXPECT_EQ(CultureText::Lower("ÉTÉ Abc", en), "été abc");
    EXPECT_EQ(CultureText::Lower("I", tr), "\xC4\xB1");  // the dotless i
    EXPECT_EQ(CultureText::Lower("I", en), "i");
    EXPECT_TRUE(CultureText::EndsWith("x@b.fr", "@b.fr"));
    EXPECT_FALSE(CultureText::EndsWith("x@b.fr", "@B.fr"));
    // Keys come back in the order of the input, one for each text, so keys[1] belongs to "A" and
    // keys[2] to "a". Comparing two keys with < must give the order that the texts have.
    std::vector<std::string> keys = CultureText::SortKeys({"b", "A", "a", "\xC3\xA9"});
    EXPECT_LT(keys[2], keys[1]);  // a before A
    EXPECT_LT(keys[1], keys[0]);  // A before b
    EXPECT_LT(keys[2], keys[3]);  // a before é
}
