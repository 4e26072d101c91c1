/*
 * Checks the date components by setting their text fields, calling them and comparing the texts
 * and numbers they leave. Date splits a typed date, DateParser pads a number, GetTimestamp reads
 * the current time, and DateConverter turns time stamps into dates and back and measures the
 * distance to now. Current time and zone come from WallClock, which the tests set before the call
 * that reads them. The clock is fixed in milliseconds, while the components' time stamps are in
 * seconds, hence the factor 1000.
 */
#include <gtest/gtest.h>

#include <string>

#include "blocks/date_blocks.hpp"
#include "platform/clock.hpp"
#include "platform/engine.hpp"
#include "platform/language.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/ui.hpp"

using namespace Brelum;
using engine::Node;
using engine::WallClock;

namespace {

// Clock, time zone and culture fixed for every test, and given back after.
class DateBlocks : public ::testing::Test {
protected:
    engine::Engine eng;
    // Only the zone is set here; a test that depends on the current time calls Fix itself.
    void SetUp() override { WallClock::SetTimeZone("UTC"); }
    void TearDown() override {
        // Release undoes Fix, and the empty name gives up the zone that was set. Both are static
        // state that would otherwise reach the next test.
        WallClock::Release();
        WallClock::SetTimeZone("");
        engine::Device::setSystemLanguage(engine::SystemLanguage::English);
    }
    // Each call makes a new node, so two blocks of one test never share a node.
    template <class T>
    T* Block() {
        return Node::Create("block")->AddComponent<T>();
    }
};

}  // namespace

TEST_F(DateBlocks, DateSplitsOnlyTheExactForm) {
    auto* field = Node::Create("field")->AddComponent<engine::InputField>();
    auto* d = Block<Date>();
    d->date = field;
    field->setText("05/03/2021");
    d->Trig();
    // Day and month lose their leading zero in the result, although the input form demands it.
    EXPECT_EQ(d->day, "5");
    EXPECT_EQ(d->month, "3");
    EXPECT_EQ(d->year, "2021");
    EXPECT_EQ(d->weekday, "Friday");
    EXPECT_EQ(d->sweekday, "Fri");
    EXPECT_EQ(d->smonth, "March");
    EXPECT_EQ(d->ssmonth, "Mar");
    // Single digits, a day that does not exist, other separators, a short year, letters and an
    // empty text are all refused, and the results of the last good date stay in place.
    for (const char* bad : {"5/3/2021", "31/02/2021", "05-03-2021", "05/03/21", "aa/bb/cccc", ""}) {
        field->setText(bad);
        d->Trig();
        EXPECT_EQ(d->day, "5") << bad;
        EXPECT_EQ(d->weekday, "Friday") << bad;
    }
    field->setText("01/01/2000");
    d->Trig();
    EXPECT_EQ(d->weekday, "Saturday");
    EXPECT_EQ(d->smonth, "Janury");  // the month table's own spelling
    EXPECT_EQ(d->ssmonth, "Jan");
    d->date = nullptr;
    d->Trig();  // no control: nothing
    EXPECT_EQ(d->day, "1");
    EXPECT_EQ(Date::Month(12), "December");
    // Months count from 1, and a number outside 1 to 12 gives an empty text.
    EXPECT_EQ(Date::Month(0), "");
    EXPECT_EQ(Date::Month(13), "");
}

TEST_F(DateBlocks, DateParserAddsALeadingZero) {
    auto* p = Block<DateParser>();
    // One zero is put before any text shorter than two characters, so the empty text becomes 0 and
    // not 00. Length is counted in characters: é takes two bytes in UTF-8 but still gets its zero.
    for (auto [in, out] : {std::pair{"7", "07"}, {"12", "12"}, {"", "0"}, {"2024", "2024"}, {"é", "0é"}}) {
        p->input = in;
        p->Trig();
        EXPECT_EQ(p->output, out) << in;
    }
}

// The current time and its local day come from the platform's clock and zone.
TEST_F(DateBlocks, GetTimestampReadsThePlatformsClockAndZone) {
    auto* g = Block<GetTimestamp>();
    // An empty reference gives the time in seconds, d the weekday with Sunday as 0, and y the day
    // of the year starting at 1: 7 March 2021 is 31 + 28 + 7 = 66.
    struct Case {
        std::int64_t now;
        const char* zone;
        const char* reference;
        const char* output;
    } cases[] = {
        {1615118400, "UTC", "", "1615118400"},        // Sunday 7 March 2021, 12:00 UTC
        {1615118400, "UTC", "d", "0"},
        {1615118400, "UTC", "y", "66"},
        {1615073400, "UTC", "d", "6"},               // Saturday 6 March, 23:30 UTC ...
        {1615073400, "Europe/Paris", "d", "0"},      // ... is Sunday in Paris
        {1615073400, "Europe/Paris", "y", "66"},
        {4102444800, "UTC", "", "4102444800"},       // 1 January 2100: after 2038
        {4102444800, "UTC", "y", "1"},
        {4102444800, "UTC", "d", "5"},
    };
    for (const Case& c : cases) {
        WallClock::Fix(c.now * 1000);
        WallClock::SetTimeZone(c.zone);
        g->reference = c.reference;
        g->Trig();
        EXPECT_EQ(g->output, c.output) << c.now << " " << c.zone << " " << c.reference;
    }
    engine::LogCapture log;
    g->debug = true;
    WallClock::SetTimeZone("UTC");
    // The loop left the clock in the year 2100, so it is set again. The log line writes the month
    // first.
    WallClock::Fix(1615118400LL * 1000);
    g->Trig();
    EXPECT_TRUE(log.contains("Current timestamp of : 3/7/21, 12:00:00"));
}

TEST_F(DateBlocks, DateConverterConvertsBothWays) {
    // Trig goes from timestamp to date, ConvertToTS from date to timestamp, both by way of the
    // local zone.
    auto* dc = Block<DateConverter>();
    dc->format = "yyyy-MM-dd HH:mm";
    dc->timestamp = "0";
    dc->Trig();
    EXPECT_EQ(dc->date, "1970-01-01 00:00");
    // In January Paris is one hour ahead of UTC, so the same time stamp now reads 01:00.
    WallClock::SetTimeZone("Europe/Paris");
    dc->Trig();
    EXPECT_EQ(dc->date, "1970-01-01 01:00");
    dc->timestamp = "4102444800";  // after 2038
    dc->Trig();
    EXPECT_EQ(dc->date, "2100-01-01 01:00");
    // An empty time stamp clears the date instead of leaving the last one.
    dc->timestamp = "";
    dc->Trig();
    EXPECT_EQ(dc->date, "");

    // Dates are read in the local zone, so UTC is needed again for midnight to give 1614902400.
    WallClock::SetTimeZone("UTC");
    dc->format = "dd/MM/yyyy HH:mm:ss";
    dc->date = "05/03/2021 00:00:00";
    dc->ConvertToTS();
    EXPECT_EQ(dc->timestamp, "1614902400");
    // The first of these forms does not fit the date below and the second does. A form without a
    // time means midnight, hence the same time stamp as before.
    dc->formats = {"yyyy-MM-dd", "dd.MM.yyyy"};
    dc->date = "05.03.2021";
    dc->ConvertToTS();
    EXPECT_EQ(dc->timestamp, "1614902400");
    // An unreadable date clears the time stamp, so no stale value remains.
    dc->date = "never";
    dc->ConvertToTS();
    EXPECT_EQ(dc->timestamp, "");
}

// Time stamps are 64-bit: a deadline after January 2038 is measured, not an error.
TEST_F(DateBlocks, ElapsedReadsTimestampsAsSixtyFourBits) {
    auto* dc = Block<DateConverter>();
    // Elapsed is the time stamp minus now, positive for the future. It is within the limit when it
    // is not greater than maxElapsed, so 60 against 60 counts and so does any past time with a
    // limit of 0. Blanks around the number are accepted.
    struct Case {
        std::int64_t now;
        const char* timestamp;
        int maxElapsed;
        int elapsed;
        bool inLimit;
    } cases[] = {
        {1000000000, "1000000100", 50, 100, false},
        {1000000000, "1000000100", 200, 100, true},
        {1000000000, " 999999900 ", 0, -100, true},   // in the past
        {2200000000, "2200000060", 60, 60, true},     // 2039
        {2147483600, "2147483700", 0, 100, false},    // across 19 January 2038
        {1000000000, "99999999999999", 0, 2147483647, false},  // far future: the difference is clamped
    };
    engine::LogCapture log;
    for (const Case& c : cases) {
        WallClock::Fix(c.now * 1000);
        dc->timestamp = c.timestamp;
        dc->maxElapsed = c.maxElapsed;
        dc->Elapsed();
        EXPECT_EQ(dc->elapsed, c.elapsed) << c.timestamp;
        EXPECT_EQ(dc->inLimit, c.inLimit) << c.timestamp;
    }
    EXPECT_FALSE(log.contains("Error in elapsed")) << log.text();
    dc->timestamp = "soon";
    // Set to true first, so that the false below can only come from Elapsed itself.
    dc->inLimit = true;
    dc->Elapsed();
    EXPECT_TRUE(log.contains("| Error   | Error in elapsed"));
    EXPECT_FALSE(dc->inLimit);
}

TEST_F(DateBlocks, AtLeastOneElapsedSkipsUnreadableDates) {
    auto* dc = Block<DateConverter>();
    dc->format = "dd/MM/yyyy";
    WallClock::Fix(1614902400LL * 1000);  // 5 March 2021, 00:00 UTC
    dc->maxElapsed = 86400;
    // The unreadable text is skipped, 10 March is 432000 seconds away and too far, and 6 March is
    // exactly at the limit of 86400. If the walk went on to 5 March, elapsed would be 0.
    dc->dates = engine::List<std::string>{"bad", "10/03/2021", "06/03/2021", "05/03/2021"};
    dc->AtLeastOneElapsed();
    EXPECT_TRUE(dc->inLimit);
    EXPECT_EQ(dc->elapsed, 86400);  // the walk stops at the first date within the limit
    EXPECT_EQ(dc->timestamp, "1614988800");
    dc->dates = engine::List<std::string>{"10/03/2021", "bad"};
    dc->AtLeastOneElapsed();
    EXPECT_FALSE(dc->inLimit);
    dc->dates = engine::List<std::string>{};
    // Set to true first: an empty list must reset it.
    dc->inLimit = true;
    dc->AtLeastOneElapsed();
    EXPECT_FALSE(dc->inLimit);
    // After 2038 too.
    WallClock::Fix(2200000000LL * 1000);
    // Midnight of this day is 83200 seconds before the fixed time, a negative distance and so
    // within the limit.
    dc->dates = engine::List<std::string>{"18/09/2039"};
    dc->AtLeastOneElapsed();
    EXPECT_TRUE(dc->inLimit);
}
