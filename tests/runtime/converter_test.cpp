// Converter: tables of conversions with the invariant culture, and the
// culture-aware forms through ICU.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include <unicode/timezone.h>

#include "platform/log.hpp"
#include "platform/engine.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"

using Brelum::Converter;

namespace {

// Pins the process time zone for date tests and restores it afterwards.
class TimeZoneScope {
public:
    // createDefault hands over a copy that the caller owns, so it has to be taken before the body
    // replaces the default. adoptDefault then takes ownership of the new zone, which is why it is
    // not kept here.
    explicit TimeZoneScope(const char* id) : old_(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    }
    // Giving `old_` back also gives up its ownership, so it must not be deleted here as well.
    ~TimeZoneScope() { icu::TimeZone::adoptDefault(old_); }

private:
    icu::TimeZone* old_;
};

// Sets the device language for the length of a block and puts the former one back at its end. The
// language is process-wide state from which the converter derives its current culture, so a test
// that left it changed would alter the results of later ones.
class LanguageScope {
public:
    explicit LanguageScope(engine::SystemLanguage l) : old_(engine::Device::systemLanguage()) {
        engine::Device::setSystemLanguage(l);
    }
    ~LanguageScope() { engine::Device::setSystemLanguage(old_); }

private:
    engine::SystemLanguage old_;
};

}  // namespace

// Blanks, tabs and line ends around the number are accepted, but not between the sign and the
// digits. Separators, fractions and exponents give no value, even where the number would be whole,
// as in "1e3".
TEST(ConverterText, IntegersTable) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> i32;
    };
    const Case cases[] = {
        {"0", 0},           {"42", 42},         {"  -17 ", -17},          {"+5", 5},
        {"\t12\n", 12},     {"1.5", std::nullopt}, {"1,000", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
        {"-2147483648", -2147483648LL}, {"-2147483649", std::nullopt}, {"1e3", std::nullopt},
        {"12a", std::nullopt}, {"- 1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Converter::ParseInteger(c.text, INT32_MIN, INT32_MAX), c.i32) << c.text;
    // The magnitude of this minimum is one more than INT64_MAX, so gathering the digits as a
    // positive int64 and negating at the end would overflow. The next line gives the same digits
    // without the sign, and those are out of range.
    EXPECT_EQ(Converter::ParseInteger("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
    EXPECT_EQ(Converter::ParseInteger("9223372036854775808", INT64_MIN, INT64_MAX), std::nullopt);
    EXPECT_EQ(Converter::ParseUnsigned("18446744073709551615", UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(Converter::ParseUnsigned("18446744073709551616", UINT64_MAX), std::nullopt);
    EXPECT_EQ(Converter::ParseUnsigned("-1", UINT64_MAX), std::nullopt);
    // The minus sign is not refused in itself: "-0" is zero and fits, while "-1" lies below the
    // unsigned range.
    EXPECT_EQ(Converter::ParseUnsigned("-0", UINT64_MAX), 0u);
    EXPECT_EQ(Converter::ParseUnsigned("65536", 65535), std::nullopt);
}

TEST(ConverterText, IntegerBoundsOfEitherSign) {
    // Bounds that do not straddle zero: a positive minimum, a negative maximum.
    struct Case {
        const char* text;
        // Both bounds are inclusive: 5 and 10 are read in [5, 10], and [7, 7] still accepts 7.
        // With the minimum above the maximum, as in [2, 1], the text "1" gives no value.
        std::int64_t min, max;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"5", 5, 10, 5},          {"10", 5, 10, 10},         {"4", 5, 10, std::nullopt},
        {"0", 5, 10, std::nullopt}, {"-0", 5, 10, std::nullopt}, {"-7", 5, 10, std::nullopt},
        {"-5", -10, -5, -5},      {"-10", -10, -5, -10},     {"-4", -10, -5, std::nullopt},
        {"0", -10, -5, std::nullopt}, {"3", -10, -5, std::nullopt}, {"-11", -10, -5, std::nullopt},
        {"9223372036854775807", -10, -5, std::nullopt},
        {"-9223372036854775808", 1, INT64_MAX, std::nullopt},
        {"-0", -3, 3, 0},         {"7", 7, 7, 7},            {"1", 2, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Converter::ParseInteger(c.text, c.min, c.max), c.value)
            << c.text << " in [" << c.min << ", " << c.max << "]";
}

// A comma before the decimal point is skipped wherever it stands, so "1,5" is 15 and not one and a
// half; after the point, as in "1.5,0", it makes the text unreadable. A number too large for a
// double gives no value, whereas the word "Infinity" gives the infinite one.
TEST(ConverterText, FloatingTable) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1.5", 1.5},       {" -2.25 ", -2.25},  {"1,5", 15.0},        {"1,000.5", 1000.5},
        {"1e3", 1000.0},    {"1E-2", 0.01},      {".5", 0.5},          {"5.", 5.0},
        {"abc", std::nullopt}, {"1.2.3", std::nullopt}, {"", std::nullopt}, {"1e", std::nullopt},
        {"1e400", std::nullopt}, {"-1e400", std::nullopt}, {"1.5,0", std::nullopt},
        {"Infinity", HUGE_VAL}, {"-Infinity", -HUGE_VAL},
    };
    for (const auto& c : cases) EXPECT_EQ(Converter::ParseDouble(c.text), c.value) << c.text;
    // NaN is unequal to itself, so it cannot be a row of the table above, which compares with
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(*Converter::ParseDouble("NaN")));
    // Beyond single precision: no value as a float, a value as a double.
    EXPECT_EQ(Converter::ParseFloat("1e39"), std::nullopt);
    EXPECT_EQ(Converter::ParseFloat("12.5"), 12.5f);
    EXPECT_EQ(Converter::ParseDouble("1e39"), 1e39);
}

// The result is a normalised text, not a number: leading zeros go, so " 007 " becomes "7", but
// trailing ones after the point stay, as in "12.50". A sign behind the digits is moved to the
// front, and a sign at both ends is refused.
TEST(ConverterText, DecimalAndBoolTable) {
    EXPECT_EQ(Converter::ParseDecimalText("12.50"), "12.50");
    EXPECT_EQ(Converter::ParseDecimalText(" 007 "), "7");
    EXPECT_EQ(Converter::ParseDecimalText("5-"), "-5");
    EXPECT_EQ(Converter::ParseDecimalText("-5-"), std::nullopt);
    EXPECT_EQ(Converter::ParseDecimalText("1,234.5"), "1234.5");
    EXPECT_EQ(Converter::ParseDecimalText("1e3"), std::nullopt);  // no exponent for decimals
    // This is 2^96 - 1, the largest value that fits 96 bits, and it is still read. One more gives
    // no value.
    EXPECT_EQ(Converter::ParseDecimalText("79228162514264337593543950335"), "79228162514264337593543950335");
    EXPECT_EQ(Converter::ParseDecimalText("79228162514264337593543950336"), std::nullopt);
    EXPECT_EQ(Converter::ParseBool(" TRUE "), true);
    EXPECT_EQ(Converter::ParseBool("False"), false);
    EXPECT_EQ(Converter::ParseBool("1"), std::nullopt);
    EXPECT_EQ(Converter::ParseBool("yes"), std::nullopt);
}

TEST(ConverterText, RoundingHalvesToEven) {
    // The inputs ending in .5 are exact in binary, so they are true midpoints. Note the difference
    // from the F0 number form, which turns 2.5 into 3: here it becomes 2.
    const std::pair<double, double> cases[] = {{1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.49, 0}, {-0.51, -1}};
    for (auto [in, out] : cases) EXPECT_EQ(Converter::RoundHalfEven(in), out) << in;
}

// A hash is exactly 64 hexadecimal digits in either case. The row with 63 digits and a "g" has the
// right length and fails on the last character alone, and a missing text is refused without
// raising.
TEST(ConverterHex, HexaStringsAndHashes) {
    std::string h64(64, 'A'), h63(63, 'a'), h65(65, 'f');
    EXPECT_TRUE(Converter::IsHash(h64));
    EXPECT_FALSE(Converter::IsHash(h63));
    EXPECT_FALSE(Converter::IsHash(h65));
    EXPECT_FALSE(Converter::IsHash(std::nullopt));
    EXPECT_FALSE(Converter::IsHash(std::string(63, 'a') + "g"));
    EXPECT_TRUE(Converter::IsHexaString("0aF9"));
    // The optional second argument is a length the text is checked against: the four digits pass
    // with 4 and fail with 3.
    EXPECT_TRUE(Converter::IsHexaString("0aF9", 4));
    EXPECT_FALSE(Converter::IsHexaString("0aF9", 3));
    EXPECT_FALSE(Converter::IsHexaString("0x12"));
    EXPECT_FALSE(Converter::IsHexaString(std::nullopt));
    // The place of the F matters: "Fzz" passes, while "zF" fails. The characters after it need not
    // be hexadecimal digits.
    EXPECT_TRUE(Converter::IsHash65("Fzz"));
    EXPECT_FALSE(Converter::IsHash65("zF"));
    EXPECT_FALSE(Converter::IsHash65(""));
    EXPECT_FALSE(Converter::IsHash65(std::nullopt));
}

// Goes through all 256 byte values, so both digits of each byte are tried with every value. Each
// byte gives two lower-case digits with a leading zero kept; without it 1 would shift every later
// pair.
TEST(ConverterHex, BytesRoundTrip) {
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    std::string hex = Converter::BinToHex(all);
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    EXPECT_EQ(hex.substr(hex.size() - 4), "feff");
    EXPECT_EQ(Converter::HexToBin(hex), all);
    EXPECT_EQ(Converter::BinToHex({}), "");
    EXPECT_TRUE(Converter::HexToBin("").empty());
}

TEST(ConverterHex, UpperCaseDigitsReadAsTheirValue) {
    // Upper-case digits give the same bytes as lower-case ones.
    EXPECT_EQ(Converter::HexToBin("ABCDEF"), (std::vector<std::uint8_t>{0xab, 0xcd, 0xef}));
    EXPECT_EQ(Converter::HexToBin("ABCDEF"), Converter::HexToBin("abcdef"));
    // A character that is not a digit gives -1, which cannot be confused with a digit's value from
    // 0 to 15. The letter g is the first one past the valid range in both cases.
    const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1}, {'G', -1}, {' ', -1}};
    for (auto [c, v] : digits) EXPECT_EQ(Converter::GetHexVal(c), v) << c;
}

TEST(ConverterHex, OddLengthRaisesAndBadDigitGivesNoBytes) {
    try {
        Converter::HexToBin("abc");
        // Reached only if the call returns normally. Without it the test would pass when nothing
        // is raised.
        FAIL() << "no error raised";
    } catch (const Brelum::ConversionError& e) {
        EXPECT_STREQ(e.what(), "The binary key cannot have an odd number of digits");
    }
    // Two characters pass the length check, so the failure comes from the digits and raises
    // nothing. The empty result is the same as for an empty text, so a caller who must tell the
    // two apart has to check the text first.
    EXPECT_TRUE(Converter::HexToBin("zz").empty());
}

// The leading # is optional. Six digits give full opacity; eight add the alpha channel, where 80
// is 128 of 255. Other lengths, a bad digit or a missing text give white.
TEST(ConverterColor, HexToColorTable) {
    struct Case {
        std::optional<std::string_view> text;
        engine::Color colour;
        bool valid;
    };
    const Case cases[] = {
        {"#FF0000", {1, 0, 0, 1}, true},
        {"00ff00", {0, 1, 0, 1}, true},
        {"ff000080", {1, 0, 0, 128.0f / 255.0f}, true},
        {"#0000FFFF", {0, 0, 1, 1}, true},
        {"#FFF", engine::Color::white(), false},
        {"", engine::Color::white(), false},
        {std::nullopt, engine::Color::white(), false},
        {"#GG0000", engine::Color::white(), false},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the warning of an earlier row from satisfying a later
        // check. The debug flag is static, so it is switched off right after the call and the next
        // tests start without it.
        engine::LogCapture log;
        Converter::debug = true;
        engine::Color got = Converter::HexToColor(c.text);
        Converter::debug = false;
        EXPECT_EQ(got, c.colour) << (c.text ? std::string(*c.text) : "(missing)");
        EXPECT_EQ(log.contains("Invalid hexastring color code"), !c.valid);
    }
    engine::LogCapture quiet;
    Converter::HexToColor("#FFF");
    EXPECT_FALSE(quiet.contains("Invalid hexastring color code"));  // only with the debug flag
}

// The invalid colour warning is a log entry of the system, with its frame and level columns.
TEST(ConverterColor, InvalidColourIsAFramedWarning) {
    engine::Engine eng;
    eng.Run(3);
    // The debugger's frame record is static and may hold what an earlier test left. Emptying it
    // makes the logged line depend on this engine alone, whose three frames give the 3 in a column
    // nine characters wide.
    Brelum::Debugger::frame.previous = engine::Value();
    engine::LogCapture log;
    Converter::debug = true;
    Converter::HexToColor("#FFF");
    Converter::debug = false;
    EXPECT_TRUE(log.contains("        3 | Warning | Invalid hexastring color code")) << log.text();
}

TEST(ConverterColor, ColorToHex) {
    EXPECT_EQ(Converter::ColorToHex(engine::Color32{255, 0, 0, 255}), "FF0000");
    // Alpha is left out of the text: this colour has alpha 0 and still gives its six digits. Small
    // channels keep their leading zero, as 0x0c does.
    EXPECT_EQ(Converter::ColorToHex(engine::Color32{0x12, 0xab, 0x0c, 0}), "12AB0C");
    EXPECT_EQ(Converter::ColorToHex(engine::Color::red()), "FF0000");
    // These channels fall on whole byte steps, 51, 102 and 153 of 255, giving "336699", so
    // rounding to bytes loses nothing on the way back. Other fractions, such as 0.5, would return
    // slightly changed.
    EXPECT_EQ(Converter::HexToColor("#" + Converter::ColorToHex(engine::Color(0.2f, 0.4f, 0.6f))),
              engine::Color(0.2f, 0.4f, 0.6f));
}

// The unit moves up only once the number is past a power of 1000: 1000000 is still "1000 k" and
// 1000001 is "1 M". Division cuts the rest off, so 1999999 is also "1 M". Below the first step the
// unit is empty but its blank stays. T is the last unit, so the largest number keeps a long count
// in front of it.
TEST(ConverterSizes, SmartSizeTable) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 "},
        {1000, "1000 "},
        {1001, "1 k"},
        {1000000, "1000 k"},
        {1000001, "1 M"},
        {1999999, "1 M"},
        {1000000000, "1000 M"},
        {1000000001, "1 G"},
        {1000000000000ULL, "1000 G"},
        {1000000000001ULL, "1 T"},
        {UINT64_MAX, "18446744 T"},
    };
    for (auto [n, text] : cases) EXPECT_EQ(Converter::SmartSize(n), text) << n;
}

TEST(ConverterSizes, AroundTable) {
    LanguageScope english(engine::SystemLanguage::English);
    const std::pair<double, const char*> cases[] = {
        {0, "0 m"}, {12.5, "12 m"}, {13.5, "14 m"}, {999.7, "1000 m"}, {1000, "1 km"}, {2500, "2 km"}, {3500, "4 km"}, {1234567, "1235 km"},
    };
    for (auto [m, text] : cases) EXPECT_EQ(Converter::Around(m), text) << m;
}

TEST(ConverterTimes, HourAndMinuteInTheCurrentCulture) {
    {
        LanguageScope english(engine::SystemLanguage::English);
        // The result is the remainder after division by 24, with the fraction and the sign kept:
        // 25 gives 1, -25 gives -1 and 23.5 stays. Text that is no number counts as 0, "true" as
        // 1, and "1,5" as 15, since the comma is a group separator.
        const std::pair<const char*, const char*> hours[] = {
            {"25", "1"}, {"23.5", "23.5"}, {"48", "0"}, {"-25", "-1"}, {"abc", "0"}, {"", "0"}, {"true", "1"}, {"1,5", "15"},
        };
        for (auto [in, out] : hours) EXPECT_EQ(Converter::Hour(in), out) << in;
        EXPECT_EQ(Converter::Minute("61.25"), "1.25");
        EXPECT_EQ(Converter::Minute("59"), "59");
    }
    // The culture affects the writing, not the reading: the input still has a point, and the
    // result, 25.5 less 24, is written with a comma.
    LanguageScope french(engine::SystemLanguage::French);
    EXPECT_EQ(Converter::Hour("25.5"), "1,5");
}

TEST(ConverterDates, UnixSecondsNow) {
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // The two clocks are read one after the other, so a second may pass in between; the margin
    // absorbs that.
    EXPECT_LE(std::llabs(Converter::GetNowTS() - now), 2);
}

// The zone is pinned because the result is local time. Text that is no number counts as 0 seconds
// and gives the first day of 1970.
TEST(ConverterDates, TimeStampToDateTable) {
    TimeZoneScope utc("UTC");
    struct Case {
        const char* seconds;
        const char* text;
    };
    const Case cases[] = {
        {"0", "1970-01-01 00:00:00"},
        {"86400", "1970-01-02 00:00:00"},
        {"1700000000", "2023-11-14 22:13:20"},
        {"2147483647", "2038-01-19 03:14:07"},
        // After January 2038 the date is kept (not 1970).
        {"2147483648", "2038-01-19 03:14:08"},
        {"4102444800", "2100-01-01 00:00:00"},
        {"-86400", "1969-12-31 00:00:00"},
        {"abc", "1970-01-01 00:00:00"},
        {"", "1970-01-01 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Converter::FromTimeStampToDate(c.seconds, "yyyy-MM-dd HH:mm:ss", "en-US"), c.text) << c.seconds;
    // This many seconds is some three million years. The result is an empty text, unlike
    // unreadable input, which gives 1970.
    EXPECT_EQ(Converter::FromTimeStampToDate("99999999999999", "yyyy", "en-US"), "");  // beyond year 9999
}

TEST(ConverterDates, TimeStampsInLocalTimeAndCulture) {
    TimeZoneScope paris("Europe/Paris");
    // Paris was one hour ahead of UTC in January 1970, so second 0 shows as 01:00 there.
    EXPECT_EQ(Converter::FromTimeStampToDate("0", "yyyy-MM-dd HH:mm", "fr-FR"), "1970-01-01 01:00");
    EXPECT_EQ(Converter::FromTimeStampToDate("0", "d MMMM yyyy", "fr-FR"), "1 janvier 1970");
    EXPECT_EQ(Converter::FromTimeStampToDate("0", "d MMMM yyyy", "en-US"), "1 January 1970");
    // A date without a zone is local time; one with a zone is taken at that zone.
    EXPECT_EQ(Converter::FromDateToTimeStamp("1970-01-01 01:00", "yyyy-MM-dd HH:mm", "fr-FR"), "0");
    EXPECT_EQ(Converter::FromDateToTimeStamp("1970-01-01 00:00 +0000", "yyyy-MM-dd HH:mm Z", "fr-FR"), "0");
    // Without a time the date means midnight in Paris, which is 23:00 UTC on the day before: 86400
    // - 3600 = 82800.
    EXPECT_EQ(Converter::FromDateToTimeStamp("2 janvier 1970", "d MMMM yyyy", "fr-FR"), "82800");
}

// A failure gives an empty text and not "0", so it stays distinct from the first second of 1970.
// The format must cover the whole text, so a tail is refused, and month 13 is not rolled over into
// the next year.
TEST(ConverterDates, DateToTimeStampTable) {
    TimeZoneScope utc("UTC");
    struct Case {
        const char* date;
        const char* format;
        const char* seconds;
    };
    const Case cases[] = {
        {"2023-11-14 22:13:20", "yyyy-MM-dd HH:mm:ss", "1700000000"},
        {"2100-01-01", "yyyy-MM-dd", "4102444800"},
        {"1969-12-31 23:59:59", "yyyy-MM-dd HH:mm:ss", "-1"},
        {"14/11/2023", "dd/MM/yyyy", "1699920000"},
        {"2023-11-14", "dd/MM/yyyy", ""},             // does not match
        {"2023-11-14 22:13:20 tail", "yyyy-MM-dd HH:mm:ss", ""},
        {"2023-13-40", "yyyy-MM-dd", ""},             // no such day
        {"", "yyyy-MM-dd", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Converter::FromDateToTimeStamp(c.date, c.format, "en-US"), c.seconds) << c.date;
    // With a list, a format that does not match is passed over: the first fails on the dots and
    // the second reads the date.
    EXPECT_EQ(Converter::FromDateToTimeStamp("14.11.2023", std::vector<std::string>{"yyyy-MM-dd", "dd.MM.yyyy"}, "de-DE"),
              "1699920000");
}

TEST(ConverterDates, AgoTable) {
    TimeZoneScope utc("UTC");
    using namespace std::chrono;
    std::int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Builds a date text the given number of days ago; a negative number lies ahead. The text
    // holds whole seconds and the clock runs on during the test, so the cases stay at least a
    // tenth of a day, 8640 seconds, away from each limit.
    auto daysBack = [&](double d) {
        std::int64_t ms = now - static_cast<std::int64_t>(d * 86400000.0);
        return Converter::FormatDate(ms, "EEE, dd MMM yyyy HH:mm:ss Z", Brelum::Culture{"en-US"});
    };
    // Weeks are seven days and the count is cut, so 13.1 days is still one week. Months begin at
    // 28 days, but the second one starts at 60, counted in steps of 30, and 359.1 days gives 11.
    // From 360 days on there is no count.
    const std::pair<double, const char*> cases[] = {
        {-2, "Coming Soon"},   {-0.5, "Today"},        {0.1, "Today"},          {1.1, "Yesterday"},
        {2.1, "2 days ago"},   {6.9, "6 days ago"},    {7.1, "1 week ago"},     {13.1, "1 week ago"},
        {14.1, "2 weeks ago"}, {27.9, "3 weeks ago"},  {28.1, "1 month ago"},   {59.1, "1 month ago"},
        {60.1, "2 months ago"}, {359.1, "11 months ago"}, {360.1, "long time ago"},
    };
    for (auto [d, text] : cases) EXPECT_EQ(Converter::Ago(daysBack(d)), text) << d << " " << daysBack(d);
}

// Covers the forms feeds use, with a zone name, an offset or no weekday, and the ISO forms with
// and without a time. A text that matches none of the known forms gives an empty text, not an
// error.
TEST(ConverterDates, AgoReadsFeedAndIsoForms) {
    TimeZoneScope utc("UTC");
    EXPECT_EQ(Converter::Ago("Mon, 02 Jan 2006 15:04:05 GMT"), "long time ago");
    EXPECT_EQ(Converter::Ago("Mon, 02 Jan 2006 15:04:05 -0700"), "long time ago");
    EXPECT_EQ(Converter::Ago("2 Jan 2006 15:04:05 +0000"), "long time ago");
    EXPECT_EQ(Converter::Ago("2006-01-02T15:04:05Z"), "long time ago");
    EXPECT_EQ(Converter::Ago("2999-01-02"), "Coming Soon");
    EXPECT_EQ(Converter::Ago("not a date"), "");
}

TEST(ConverterCultures, CulturesByNameAndFromTheDeviceLanguage) {
    EXPECT_EQ(Converter::GetCultureInfo("fr-FR").name, "fr-FR");
    EXPECT_EQ(Converter::GetCultureInfo("de").name, "de");
    // An unknown name falls back to the invariant culture instead of raising.
    EXPECT_TRUE(Converter::GetCultureInfo("zz-ZZ").invariant());
    const std::pair<engine::SystemLanguage, const char*> cases[] = {
        {engine::SystemLanguage::French, "fr-FR"},   {engine::SystemLanguage::English, "en-US"},
        {engine::SystemLanguage::German, "de-DE"},   {engine::SystemLanguage::Japanese, "ja-JP"},
        {engine::SystemLanguage::Chinese, "zh-CN"},  {engine::SystemLanguage::ChineseSimplified, ""},
        {engine::SystemLanguage::Unknown, ""},
    };
    for (auto [lang, name] : cases) {
        LanguageScope scope(lang);
        EXPECT_EQ(Converter::SystemCulture().name, name) << engine::SystemLanguageName(lang);
        // An empty name asks for the culture of the device language, not for the invariant one.
        // The two coincide only where the language has no culture of its own, as in the rows with
        // an empty name.
        EXPECT_EQ(Converter::GetCultureInfo("").name, name);
    }
}

// Languages without a code of their own, such as Polish here, fall back to "en". This differs from
// the culture lookup, where an unknown language gives the invariant culture.
TEST(ConverterCultures, LanguageCodesTable) {
    using L = engine::SystemLanguage;
    const std::pair<L, const char*> cases[] = {
        {L::Arabic, "ar"},  {L::Chinese, "zh"},   {L::Dutch, "nl"},   {L::French, "fr"},      {L::German, "de"},
        {L::Greek, "el"},   {L::Hebrew, "he"},    {L::Italian, "it"}, {L::Japanese, "ja"},    {L::Korean, "ko"},
        {L::Portuguese, "pt"}, {L::Russian, "ru"}, {L::Spanish, "es"}, {L::Swedish, "sv"},    {L::Turkish, "tr"},
        {L::English, "en"}, {L::ChineseSimplified, "en"}, {L::ChineseTraditional, "en"}, {L::Polish, "en"},
        {L::Unknown, "en"},
    };
    for (auto [lang, code] : cases) EXPECT_EQ(Converter::SystemLanguageToIsoCode(lang), code) << engine::SystemLanguageName(lang);
    // The call without an argument reads the device language, so it has to be set first.
    LanguageScope scope(L::Italian);
    EXPECT_EQ(Converter::SystemLanguageToIsoCode(), "it");
}

TEST(ConverterLists, DictionaryAndArrayShapes) {
    // The first cell of a row is the key and the others are its values. The empty row has no key
    // and is skipped, and the two rows for "a" become one entry, so four rows give two.
    std::vector<std::vector<std::string>> rows = {{"a", "1", "2"}, {"b"}, {}, {"a", "3"}};
    auto d = Converter::ToDictionary(rows);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].first, "a");  // a later row replaces the earlier one in its place
    EXPECT_EQ(d[0].second, (std::vector<std::string>{"3"}));
    EXPECT_EQ(d[1].first, "b");
    EXPECT_TRUE(d[1].second.empty());
    // Puts each key back in front of its values. It does not restore the first rows: the replaced
    // "1" and "2" and the empty row are gone.
    auto back = Converter::ToArray(d);
    EXPECT_EQ(back, (std::vector<std::vector<std::string>>{{"a", "3"}, {"b"}}));
}
