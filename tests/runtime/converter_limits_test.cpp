// Conversions of outside text at their limits: date texts too long for the
// date parser are refused before they reach it; colours with channels that
// are not numbers have a defined text.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/converter.hpp"

using Brelum::Converter;
using Brelum::Culture;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ConverterLimits, DateTextsPastTheLimitsAreRefusedBeforeTheParser) {
    const std::string iso = "yyyy-MM-dd'T'HH:mm:ss.SSS";
    const Culture invariant;
    // At the limits: read (a long fraction is cut to the pattern's milliseconds).
    EXPECT_TRUE(Converter::ParseDate("2020-01-01T00:00:00." + repeat("1", 18), iso, invariant).has_value());
    EXPECT_TRUE(Converter::IsDateTextReadable(repeat(" ", 236) + "2020-01-01T00:00:00"));
    // Past them: not read at all. 40 fraction digits stopped the process inside ICU.
    const std::string refused[] = {
        "2020-01-01T00:00:00." + repeat("1", 19),
        "2020-01-01T00:00:00." + repeat("1", 40),
        "2020-01-01T00:00:00." + repeat("\xD9\xA1", 40),  // ARABIC-INDIC DIGIT ONE
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_FALSE(Converter::IsDateTextReadable(text));
        EXPECT_FALSE(Converter::ParseDate(text, iso, invariant).has_value());
        EXPECT_EQ(Converter::FromDateToTimeStamp(text, iso, ""), "");
        EXPECT_EQ(Converter::Ago(text), "");
    }
    const std::string tooLong = "2020-01-01T00:00:00.000" + repeat("Z", 234);
    EXPECT_FALSE(Converter::IsDateTextReadable(tooLong));
    EXPECT_FALSE(Converter::ParseDate(tooLong, iso + "'" + repeat("Z", 234) + "'", invariant).has_value());
    EXPECT_TRUE(Converter::ParseDate(tooLong.substr(1), "yyy-MM-dd'T'HH:mm:ss.SSS'" + repeat("Z", 234) + "'", invariant)
                    .has_value());
}

TEST(ConverterLimits, ColourChannelsThatAreNotNumbersCountAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Converter::ColorToHex(engine::Color(nan, 1, 0.5f, nan)), "00FF80");
    EXPECT_EQ(Converter::ColorToHex(engine::Color(inf, -inf, 2, 1)), "FF00FF");
}

}  // namespace
