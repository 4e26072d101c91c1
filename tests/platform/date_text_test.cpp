// Date texts from outside (scene files, conversions): every accepted form
// reads as before, and numbers too large for their part are refused.
#include <gtest/gtest.h>

#include "platform/value.hpp"

using namespace engine;

namespace {

TEST(DateText, TheAcceptedFormsAndTheirLimits) {
    // Each pair is an input and what ToString must return. The slash form puts the month first and
    // the dash form the year, and a missing time reads as midnight. The 30-digit fraction is
    // dropped together with its Z.
    const std::pair<const char*, const char*> good[] = {
        {"02/29/2024", "02/29/2024 00:00:00"},
        {"2/9/2024 7:05:09", "02/09/2024 07:05:09"},
        {" 2/ 9/ 2024  7: 5: 9", "02/09/2024 07:05:09"},
        {"2024-02-29", "02/29/2024 00:00:00"},
        {"2024-02-29T13:05:09", "02/29/2024 13:05:09"},
        {"2024-02-29T13:05:09.123456789012345678901234567890Z", "02/29/2024 13:05:09"},
        {"+2024-+02-+29", "02/29/2024 00:00:00"},
    };
    for (const auto& [text, shown] : good) {
        SCOPED_TRACE(text);
        auto d = DateTime::Parse(text);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->ToString(), shown);
    }
    // 99999999999 does not fit a 32-bit int and -2147483649 is one below its minimum.
    const char* bad[] = {
        "", "2024", "02/29/2024 ", "02/29/2024 13:05", "2024-02-29 13:05:09", "2024-02-29T13:05:09.5X",
        "99999999999/1/2024", "1/1/2024000000000", "2024-01-01T99999999999:00:00", "-2147483649-1-1",
        "2024/01/01",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DateTime::Parse(text));
    }
    // The explicit length 9 keeps the NUL after the eight visible characters, so it counts as
    // trailing text.
    EXPECT_FALSE(DateTime::Parse(std::string_view("2024-1-1\0", 9)));
}

}  // namespace
