// The direct reading of plain decimal texts ("[sign]digits[.digits]") must give
// exactly what the full reading gives: the full way is forced by a blank around
// the text (no longer plain), and the C library's reader is a third opinion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <random>
#include <string>

#include "runtime/converter.hpp"

using Brelum::Converter;

namespace {

// The same double, bit for bit (so -0 and 0 differ).
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double CReader(const std::string& text) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text.c_str(), nullptr, c);
}

// The plain text read directly and the same text read the full way agree.
void ExpectBothWaysAgree(const std::string& text) {
    SCOPED_TRACE(text);
    std::optional<double> direct = Converter::ParsePlainDecimal(text);
    std::optional<double> full = Converter::ParseDouble(" " + text + " ");
    ASSERT_TRUE(full.has_value());
    if (direct) {
        EXPECT_TRUE(SameBits(*direct, *full)) << *direct << " against " << *full;
    }
    EXPECT_TRUE(SameBits(*Converter::ParseDouble(text), *full));
    EXPECT_TRUE(SameBits(*full, CReader(text))) << *full;
}

}  // namespace

TEST(PlainDecimal, TextsWhereTheDirectAndTheFullWayMustAgree) {
    const char* texts[] = {
        "0", "-0", "+0", "0.0", "-0.0", "00", "007", "1", "-1", "+1", "2", "10", "12345", "-12345", "0.1", "0.2",
        "0.3", "-0.5", "1.5", "1.", "-1.", ".5", "-.5", "+.25", "3.14159265358979", "0.000001", "0.0000001",
        "123.456", "999999999999999", "1000000000000000", "9007199254740991", "9007199254740992",
        "9007199254740993",  // 2^53 + 1: rounds to even, past the exact significands
        "9007199254740994", "18446744073709551615", "18446744073709551616", "1234567890123456789",
        "12345678901234567890", "1.7976931348623157", "0.1234567890123456789012345",
        "0.0000000000000000000001",   // 22 fraction digits
        "0.00000000000000000000001",  // 23
        "1.0000000000000000000000001", "4503599627370496.5", "4503599627370497.5", "2.2250738585072014",
        "123456789012345678901234567890.123", "-98765.4321", "000000000000000000000000000001.5",
        "1.00000000000000000000", "100000000000000000000000", "0.1000000000000000055511151231257827",
    };
    for (const char* t : texts) ExpectBothWaysAgree(t);
}

TEST(PlainDecimal, RandomPlainTextsAgree) {
    std::mt19937 gen(20261228);
    std::uniform_int_distribution<int> digit(0, 9), len(0, 24), coin(0, 3);
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        if (coin(gen) == 0) t += '-';
        const int intDigits = len(gen), fracDigits = coin(gen) == 0 ? 0 : len(gen);
        for (int k = 0; k < intDigits; ++k) t += static_cast<char>('0' + digit(gen));
        if (fracDigits > 0 || intDigits == 0) {
            t += '.';
            for (int k = 0; k < std::max(fracDigits, 1); ++k) t += static_cast<char>('0' + digit(gen));
        }
        ExpectBothWaysAgree(t);
        if (HasFailure()) break;
    }
}

TEST(PlainDecimal, OtherFormsAreLeftToTheFullWay) {
    // Not plain: the direct reading gives nothing; the full reading gives what it always gave.
    struct Case {
        const char* text;
        std::optional<double> full;
    } cases[] = {
        {"", std::nullopt},
        {" 1", 1.0},
        {"1 ", 1.0},
        {"1,000", 1000.0},
        {"1,5", 15.0},
        {"1e3", 1000.0},
        {"1.5E-2", 0.015},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"+.", std::nullopt},
        {"--1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1-", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"NaN", std::nan("")},
        {"-Infinity", -HUGE_VAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(Converter::ParsePlainDecimal(c.text).has_value());
        std::optional<double> full = Converter::ParseDouble(c.text);
        ASSERT_EQ(full.has_value(), c.full.has_value());
        if (!full) continue;
        if (std::isnan(*c.full)) {
            EXPECT_TRUE(std::isnan(*full));
        } else {
            EXPECT_EQ(*full, *c.full);
        }
    }
}

TEST(PlainDecimal, PlainTextsBeyondTheRangeReadAsBefore) {
    // Beyond the largest double: no value either way; below the smallest: its nearest value.
    const std::string huge = "1" + std::string(400, '0');
    EXPECT_FALSE(Converter::ParsePlainDecimal(huge).has_value());
    EXPECT_FALSE(Converter::ParseDouble(huge).has_value());
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_FALSE(Converter::ParsePlainDecimal(tiny).has_value());
    std::optional<double> t = Converter::ParseDouble(tiny);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, 0.0);
    const std::string denormal = "0." + std::string(320, '0') + "5";
    EXPECT_TRUE(SameBits(*Converter::ParseDouble(denormal), CReader(denormal)));
}

TEST(PlainDecimal, TextsOnEitherSideOfEighteenCharactersAfterTheSign) {
    // Up to 18 characters after the sign the digits are gathered without the
    // overflow check; from 19 on with it. Both ways must read exactly.
    const char* texts[] = {
        "000000000000012345", "-000000000000012345", "0000000000000012345", "0.0000000000000001",
        "+0.0000000000000001", "0.00000000000000001", "900719925474099.25", "9007199254740.9925",
        "90071992547409.925", "999999999999999999", "99999999999999999.9", "9999999999999999999",
        "1000000000000000000", "-10000000000000000.0", "00000000000000000001", "9007199254740992.0",
        "9007199254740993.0", "123456789012345678", "1234567890123456789",
    };
    for (const char* t : texts) {
        ExpectBothWaysAgree(t);
        EXPECT_TRUE(Converter::ParsePlainDecimal(t).has_value()) << t;
    }
}
