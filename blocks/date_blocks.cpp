// Date blocks.
#include "blocks/date_blocks.hpp"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <climits>
#include <memory>

#include "platform/clock.hpp"
#include "runtime/converter.hpp"
#include "runtime/culture_text.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/utf8.hpp"

namespace Brelum {

namespace {

// Turns texts and the clock into calendar parts, Unix stamps and deadline answers, with results
// left as text or flags in the block's own fields. The anonymous helpers do day counting, strict
// digit reading and overflow-proof subtraction, while Converter does the parsing and formatting of
// dates. In DateConverter the methods share `timestamp`, `elapsed` and `inLimit`: ConvertToTS
// fills the stamp that Elapsed then judges, so it has to run first when the input is a date text.
// AtLeastOneElapsed does both steps itself for a list and overwrites the same fields.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"Janury", "February", "March",     "April",   "May",      "June",
                                   "July",   "August",   "September", "October", "November", "December"};

// 0 Sunday to 6 Saturday; 1 January of year 1 was a Monday.
int DayOfWeek(const engine::DateTime& d) {
    // Whole days since 1 January of year 1 are day 0, so the +1 puts Monday at index 1. Day 6
    // gives 7 % 7 = 0, a Sunday. The result indexes kDayNames directly.
    return static_cast<int>((d.ticks / engine::DateTime::kTicksPerDay + 1) % 7);
}

// Both tick counts are cut to whole days before subtracting, so the time of day cannot shift the
// result. The +1 makes it one-based: 1 February is 31 days after 1 January and gives 32.
int DayOfYear(const engine::DateTime& d) {
    std::optional<engine::DateTime> first = engine::DateTime::FromParts(d.year(), 1, 1);
    return static_cast<int>(d.ticks / engine::DateTime::kTicksPerDay - first->ticks / engine::DateTime::kTicksPerDay) + 1;
}

// Reads exactly `n` decimal digits; signs and spaces fail. There is no bounds check, so the caller
// must have made sure that `from + n` lies within the text. After a failure `out` may hold the
// digits read so far.
bool Digits(const std::string& s, size_t from, size_t n, int& out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// A time stamp as a 64-bit whole number (no 2038 limit).
std::optional<std::int64_t> ReadTimestamp(const std::string& text) {
    return Converter::ParseInteger(text, INT64_MIN, INT64_MAX);
}

// a - b without overflow, clamped to the 64-bit range.
std::int64_t Difference(std::int64_t a, std::int64_t b) {
    std::int64_t d;
    // Overflow needs operands of opposite sign, so the sign of `a` alone tells which end was
    // passed: negative minus positive falls below the minimum, the other case rises above the
    // maximum.
    if (__builtin_sub_overflow(a, b, &d)) return a < 0 ? INT64_MIN : INT64_MAX;
    return d;
}

// A bare cast could wrap and flip the sign; here 3000000000 becomes 2147483647.
int ClampInt(std::int64_t v) { return static_cast<int>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v); }

}  // namespace

std::string Date::Month(int m) { return m >= 1 && m <= 12 ? kMonthNames[m - 1] : ""; }

// Works as all or nothing: the outputs are assigned after every check has passed, so a missing
// field, a malformed text or a date FromParts rejects leaves the previous results standing.
// "05/03/2024" gives day "5" and month "3" without leading zeros, weekday "Tuesday", sweekday
// "Tue" and ssmonth "Mar".
void Date::Trig() {
    engine::InputField* field = date.get();
    if (!field) return;
    const std::string& t = field->text();
    int d = 0, m = 0, y = 0;
    // The length test must come first, since the index and Digits calls after it rely on ten bytes
    // being there.
    if (t.size() != 10 || t[2] != '/' || t[5] != '/' || !Digits(t, 0, 2, d) || !Digits(t, 3, 2, m) || !Digits(t, 6, 4, y))
        return;
    std::optional<engine::DateTime> when = engine::DateTime::FromParts(y, m, d);
    if (!when) return;
    day = std::to_string(d);
    month = std::to_string(m);
    year = std::to_string(y);
    weekday = kDayNames[DayOfWeek(*when)];
    sweekday = weekday.substr(0, 3);
    smonth = Month(m);
    ssmonth = smonth.substr(0, 3);
}

void DateConverter::Trig() {
    date = timestamp.empty() ? std::string() : Converter::FromTimeStampToDate(timestamp, format, "");
}

void DateConverter::ConvertToTS() {
    // A non-empty `formats` takes precedence, and `format` is then ignored.
    timestamp = formats.empty() ? Converter::FromDateToTimeStamp(date, format, culture)
                                : Converter::FromDateToTimeStamp(date, formats, culture);
}

// A stamp in the past gives a negative difference, so it is within any limit of zero or more:
// stamp 1000 at time 1300 gives -300. An unreadable stamp clears `inLimit` but leaves `elapsed`
// from the previous run.
void DateConverter::Elapsed() {
    std::optional<std::int64_t> ts = ReadTimestamp(timestamp);
    if (!ts) {
        Debugger::LogError("Error in elapsed", node());
        inLimit = false;
        return;
    }
    std::int64_t diff = Difference(*ts, engine::WallClock::NowUnixSeconds());
    elapsed = ClampInt(diff);
    // Compares the 64-bit difference, not the clamped `elapsed`; otherwise a far future stamp
    // would count as within a `maxElapsed` of 2147483647.
    inLimit = diff <= maxElapsed;
}

// Stops at the first date within the limit, leaving its stamp and difference in `timestamp` and
// `elapsed`. Without a match, `timestamp` holds the conversion of the last date tried. Dates are
// read with `format` alone, not `formats`.
void DateConverter::AtLeastOneElapsed() {
    inLimit = false;
    if (dates.isNull() || dates.empty()) return;
    for (size_t i = 0; i < dates.size(); ++i) {
        timestamp = Converter::FromDateToTimeStamp(dates[i], format, culture);
        std::optional<std::int64_t> ts = ReadTimestamp(timestamp);
        if (!ts) continue;  // an unreadable date is skipped
        std::int64_t diff = Difference(*ts, engine::WallClock::NowUnixSeconds());
        elapsed = ClampInt(diff);
        if (diff <= maxElapsed) {
            inLimit = true;
            break;
        }
    }
}

// The empty input also counts as short and becomes "0"; "7" becomes "07" and "12" is unchanged.
void DateParser::Trig() { output = Utf8::Count(input) <= 1 ? "0" + input : input; }

void GetTimestamp::Trig() {
    // The clock is read once, so the output and the debug line describe the same moment.
    std::int64_t now = engine::WallClock::NowUnixSeconds();
    engine::DateTime local = Converter::FromTimestampToDate(now);
    if (reference == "d")
        output = std::to_string(DayOfWeek(local));
    else if (reference == "y")
        output = std::to_string(DayOfYear(local));
    else
        output = std::to_string(now);
    if (debug) {
        // The caller owns the formatter that ICU creates, and creation can fail with null; the log
        // line then carries an empty time.
        std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kShort, icu::DateFormat::kMedium, CultureLocale(Converter::CurrentCulture())));
        std::string text;
        if (f) {
            icu::UnicodeString u;
            // UDate counts milliseconds, hence the factor 1000.
            f->format(static_cast<UDate>(now) * 1000.0, u);
            u.toUTF8String(text);
        }
        Debugger::Log("Current timestamp of : " + text, node());
    }
}

ENGINE_TYPE(Date, Function) {
    r.field("date", &Date::date)
        .field("weekday", &Date::weekday)
        .field("sweekday", &Date::sweekday)
        .field("day", &Date::day)
        .field("month", &Date::month)
        .field("smonth", &Date::smonth)
        .field("ssmonth", &Date::ssmonth)
        .field("year", &Date::year)
        .method("Trig", &Date::Trig)
        .method("Month", &Date::Month);
}
ENGINE_TYPE(DateConverter, Function) {
    r.field("timestamp", &DateConverter::timestamp)
        .field("date", &DateConverter::date)
        .field("format", &DateConverter::format)
        .field("formats", &DateConverter::formats)
        .field("culture", &DateConverter::culture)
        .field("elapsed", &DateConverter::elapsed)
        .field("maxElapsed", &DateConverter::maxElapsed)
        .field("inLimit", &DateConverter::inLimit)
        .field("dates", &DateConverter::dates)
        .method("Trig", &DateConverter::Trig)
        .method("ConvertToTS", &DateConverter::ConvertToTS)
        .method("Elapsed", &DateConverter::Elapsed)
        .method("AtLeastOneElapsed", &DateConverter::AtLeastOneElapsed);
}
ENGINE_TYPE(DateParser, Function) {
    r.field("input", &DateParser::input).field("output", &DateParser::output).method("Trig", &DateParser::Trig);
}
ENGINE_TYPE(GetTimestamp, Function) {
    r.field("output", &GetTimestamp::output).field("reference", &GetTimestamp::reference).method("Trig", &GetTimestamp::Trig);
}

}  // namespace Brelum
