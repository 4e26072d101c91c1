// Date blocks: split a date into its parts and names, convert between date
// texts and Unix time stamps, test deadlines, and read the current time.
//
// Time stamps are Unix seconds written as decimal text, read as 64-bit
// whole numbers (a 32-bit reading would fail for every date from 03:14:08
// UTC on 19 January 2038). "Now" and the time zone are the platform's
// (engine::WallClock), the culture is the device's current one, so tests can
// fix all three. The conversions are Converter's.
#pragma once

#include <string>
#include <vector>

#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

// The parts of the date typed in a text input as exactly "dd/MM/yyyy".
class Date : public Function {
public:
    engine::Ref<engine::InputField> date;
    std::string weekday, sweekday, day, month, smonth, ssmonth, year;
    void Trig() override;
    // The month's name (1 to 12), or the empty text.
    static std::string Month(int m);
};

class DateConverter : public Function {
public:
    std::string timestamp;
    std::string date;
    std::string format = "dd/MM/yyyy HH:mm:ss";
    std::vector<std::string> formats;
    std::string culture;
    int elapsed = 0;
    int maxElapsed = 0;
    bool inLimit = true;
    engine::List<std::string> dates;

    // `date` from `timestamp`, written by the device's culture.
    void Trig() override;
    // `timestamp` from `date`, read with `formats` (or `format`) in `culture`.
    void ConvertToTS();
    // `elapsed` = timestamp - now; `inLimit` = elapsed <= maxElapsed.
    void Elapsed();
    // Whether any of `dates` is within `maxElapsed` of now.
    void AtLeastOneElapsed();
};

// A one-character input gets a leading zero.
class DateParser : public Function {
public:
    std::string input, output;
    void Trig() override;
};

// The current Unix time; with `reference` "d" the day of the week, "y" the day of the year.
class GetTimestamp : public Function {
public:
    std::string output;
    std::string reference;
    void Trig() override;
};

}  // namespace Brelum
