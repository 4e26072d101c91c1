// Loose conversions that let any value be wired to any field.
//
// Numbers are read and written with the invariant culture ("." decimal
// point, "," group separator, "-" minus). Conversions never throw on bad
// input: they give no value (std::nullopt, or a null value), with a
// diagnostic when `Converter::debug` is set. The two exceptions are
// HexToBin on a text of odd length and the typed ToNumeric<T> for a number
// type, which raise ConversionError.
//
// The culture-aware operations (Hour, Minute, Around, Ago, the dated time
// stamps, cultures) go through ICU.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/language.hpp"
#include "platform/math.hpp"

namespace engine {
class Sprite;
class TypeInfo;
}  // namespace engine
#include "platform/types.hpp"
#include "platform/value.hpp"

namespace Brelum {

// Raised by the two conversions that report their failure to the caller.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A culture by its BCP-47 name ("fr-FR"); the empty name is the invariant culture.
struct Culture {
    std::string name;
    bool invariant() const { return name.empty(); }
    bool operator==(const Culture&) const = default;
};

class Converter {
public:
    // Switches the converter's diagnostics on; no operation of the system sets it.
    static inline bool debug = false;

    // ---- Numbers and booleans from text (invariant culture) ----
    // Optional blanks, an optional leading sign, decimal digits, optional blanks.
    static std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max);
    static std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max);
    // Optional blanks and sign, digits with "," group separators (ignored) in the
    // integer part, optional "." and fraction, optional exponent; "NaN",
    // "Infinity", "-Infinity". A value beyond the type's range gives no value.
    static std::optional<double> ParseDouble(std::string_view text);
    // A plain decimal text ("[sign]digits[.digits]", no blanks, separators or
    // exponent) read straight, with the same value ParseDouble gives it; none for
    // every other form (which ParseDouble then reads the full way) and for a
    // plain text whose value lies beyond the double's range.
    static std::optional<double> ParsePlainDecimal(std::string_view text);
    static std::optional<float> ParseFloat(std::string_view text);
    // As ParseDouble without exponent; a trailing sign is accepted. Gives the
    // canonical decimal text: an optional "-", digits, optionally "." and digits.
    static std::optional<std::string> ParseDecimalText(std::string_view text);
    // "True" or "False" in any case, blanks around allowed.
    static std::optional<bool> ParseBool(std::string_view text);
    // Rounds to the nearest integer, halves to the even neighbour.
    static double RoundHalfEven(double v) { return std::nearbyint(v); }

    // ---- Values of any kind to a type ----
    // The value converted to `type` (see converter.cpp for the rules), or a null value.
    // Texts: the empty text reads "0"; "true" and "false" (any case) read as the
    // booleans for a bool target, else as "1" and "0". A missing value gives 0 for
    // the number types and false for bool. An enumeration target gives an Int32.
    static engine::Value ToNumeric(const engine::Value& value, const engine::TypeInfo* type);
    // ToNumeric as a C++ number; raises ConversionError when no value results.
    template <class T>
    static T ToNumeric(const engine::Value& value);
    // The text form for a text target; ToNumeric for a numeric one; otherwise a null
    // value (and, with `debug`, an error on the platform's log).
    static engine::Value ChangeType(const engine::Value& value, const engine::TypeInfo* type);
    static bool isNumeric(const engine::TypeInfo* type, const engine::Value& value);
    // True when the text converts to a float; a missing text (std::nullopt) converts to 0.
    static bool isNumeric(std::optional<std::string_view> text);
    static bool isNumeric(const char* text) { return isNumeric(std::optional<std::string_view>(text)); }
    static bool isNumeric(const std::string& text) { return isNumeric(std::optional<std::string_view>(text)); }
    // A text that converts, or a value of a number, bool or enumeration type.
    static bool isNumeric(const engine::Value& value);
    // The platform's general conversion of a value to a type: the value itself when it
    // already is of the type, its text for the text type, a date from a text, and the
    // conversions between numbers; a null value otherwise.
    static engine::Value GeneralConversion(const engine::Value& value, const engine::TypeInfo* type);
    // 1970-01-01 00:00:00 UTC plus the seconds, as a local date and time.
    static engine::DateTime FromTimestampToDate(std::int64_t seconds);

    // ---- Hexadecimal, colours ----
    // A missing text (std::nullopt) is never hexadecimal.
    static bool IsHexaString(std::optional<std::string_view> text, int length = 0);
    static bool IsHash(std::optional<std::string_view> text);
    static bool IsHash65(std::optional<std::string_view> text);
    static std::string BinToHex(const std::vector<std::uint8_t>& bytes);
    // Raises ConversionError("The binary key cannot have an odd number of digits").
    // A text holding a character that is not a hexadecimal digit gives no bytes.
    static std::vector<std::uint8_t> HexToBin(std::string_view text);
    // The value of one hexadecimal digit of either case; -1 for any other character.
    static int GetHexVal(char c);
    // Red, green and blue as two upper-case hexadecimal digits each; no "#", no alpha.
    static std::string ColorToHex(engine::Color32 c);
    static std::string ColorToHex(engine::Color c);
    // "#RRGGBB", "RRGGBB", "RRGGBBAA" (either case); anything else is opaque white.
    static engine::Color HexToColor(std::optional<std::string_view> text);

    // ---- Sizes, distances, times, dates, languages ----
    static std::string SmartSize(std::uint64_t count);
    static std::string Around(double metres);
    // Days between now and a date text: "Today", "3 days ago", "Coming Soon" ...
    // A text that is not a date gives the empty text.
    static std::string Ago(const std::string& date);
    static std::string Hour(const std::string& text);
    static std::string Minute(const std::string& text);
    static std::int64_t GetNowTS();
    // Date texts longer than kMaxDateText bytes, or with a run of more than
    // kMaxDateDigits digits (of any script), are not read: no date needs them,
    // and ICU's parser fails on long fractions.
    static constexpr std::size_t kMaxDateText = 256;
    static constexpr int kMaxDateDigits = 18;
    static bool IsDateTextReadable(std::string_view text);
    // Milliseconds since 1970-01-01 00:00:00 UTC of a date text read with a custom
    // date format in a culture; nullopt when the text does not match (or is not
    // readable, above).
    static std::optional<std::int64_t> ParseDate(const std::string& date, const std::string& format, const Culture& c);
    static std::string FormatDate(std::int64_t unixMillis, const std::string& format, const Culture& c);
    static std::string FromTimeStampToDate(const std::string& text, const std::string& format, const std::string& culture);
    static std::string FromDateToTimeStamp(const std::string& date, const std::string& format, const std::string& culture);
    static std::string FromDateToTimeStamp(const std::string& date, const std::vector<std::string>& formats,
                                           const std::string& culture);
    static Culture GetCultureInfo(const std::string& name);
    static Culture SystemCulture();
    // The culture the device formats with: the system culture.
    static Culture CurrentCulture() { return SystemCulture(); }
    static std::string SystemLanguageToIsoCode(engine::SystemLanguage language);
    static std::string SystemLanguageToIsoCode() { return SystemLanguageToIsoCode(engine::Device::systemLanguage()); }

    // A number written by a culture's general number format (no grouping,
    // shortest form that reads back the same).
    static std::string FormatGeneral(double v, const Culture& c);

    // ---- List shapes ----
    // A dictionary keeps its entries in the order their keys first came.
    template <class T>
    using Dictionary = std::vector<std::pair<T, std::vector<T>>>;
    template <class T>
    static Dictionary<T> ToDictionary(const std::vector<std::vector<T>>& rows);
    template <class T>
    static std::vector<std::vector<T>> ToArray(const Dictionary<T>& dictionary);

    // The sprite resource named after the type's full name (enumerations use
    // the 32-bit integer's), else the sprite "unknown"; none when that is missing too.
    static engine::Sprite* Type2Sprite(const engine::TypeInfo* type);

private:
    static void warning(const std::string& text);
};

template <class T>
T Converter::ToNumeric(const engine::Value& value) {
    static_assert(std::is_arithmetic_v<T>, "ToNumeric<T> converts to a number type");
    engine::Value v = ToNumeric(value, engine::TypeOf<T>());
    T out{};
    if (v.kind() == engine::Value::Kind::Null || !engine::ValueTraits<T>::unbox(v, out))
        throw ConversionError("Converter cannot convert " + value.ToString() + " to " +
                              engine::TypeOf<T>()->fullName());
    return out;
}

template <class T>
Converter::Dictionary<T> Converter::ToDictionary(const std::vector<std::vector<T>>& rows) {
    Dictionary<T> out;
    for (const auto& row : rows) {
        if (row.empty()) continue;  // a row without cells has no key
        std::vector<T> values(row.begin() + 1, row.end());
        bool replaced = false;
        for (auto& entry : out)
            if (entry.first == row.front()) {
                entry.second = std::move(values);  // a later row replaces, in place
                replaced = true;
                break;
            }
        if (!replaced) out.emplace_back(row.front(), std::move(values));
    }
    return out;
}

template <class T>
std::vector<std::vector<T>> Converter::ToArray(const Dictionary<T>& dictionary) {
    std::vector<std::vector<T>> out;
    out.reserve(dictionary.size());
    for (const auto& [k, v] : dictionary) {
        std::vector<T> row;
        row.reserve(v.size() + 1);
        row.push_back(k);
        row.insert(row.end(), v.begin(), v.end());
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace Brelum
