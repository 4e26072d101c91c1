/*
 * Converts between texts, engine values, dates, colours and hexadecimal strings. Number texts are
 * read by the same rules in each culture: helpers check the form, and the Parse functions give a
 * number or nothing. Conversions between values widen the source with numberOf and then pass the
 * range checks of fitInt or numberToFloating. ToNumeric adds loose rules for empty, true, false
 * and missing values, and ChangeType and isNumeric rest on it. ICU does the dates, the cultures
 * and the culture's way of writing numbers, using a default time zone that is replaced when the
 * platform's zone changes.
 */
#include "runtime/converter.hpp"
#include "runtime/culture_text.hpp"

#include <charconv>
#include <cstring>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

// A name that ICU cannot read as a language tag ends in the same locale as the invariant culture,
// so callers get a usable locale and have no error to handle.
icu::Locale CultureLocale(const Culture& c) {
    if (c.invariant()) return icu::Locale("en_US_POSIX");
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale l = icu::Locale::forLanguageTag(c.name, st);
    if (U_FAILURE(st) || l.isBogus()) return icu::Locale("en_US_POSIX");
    return l;
}

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Plain
// comparisons are used so that the process locale has no say.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Only the letters A to Z are folded; other bytes, those of accented letters included, must match
// exactly. That is enough for the fixed English words it is used with here.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Reads "[sign]digits" (already trimmed) into a sign and a magnitude; false on any other form
// or when the magnitude does not fit 64 bits.
bool readInteger(std::string_view s, bool& negative, std::uint64_t& magnitude) {
    negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::uint64_t m = 0;
    for (char c : s) {
        if (!isDigit(c)) return false;
        unsigned d = static_cast<unsigned>(c - '0');
        // This is the overflow test, made before the multiplication because unsigned arithmetic
        // would wrap silently. At m = 1844674407370955161 the digit 5 still passes and gives the
        // largest 64-bit value, while 6 lowers the bound by one and is refused.
        if (m > (UINT64_MAX - d) / 10) return false;
        m = m * 10 + d;
    }
    magnitude = m;
    return true;
}

// The C locale, for strtod: the process locale must not change how numbers read.
locale_t cLocale() {
    // The locale is created on the first call and kept for the life of the process, so it is not
    // created again for each number.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// A number's text on the stack: long enough for every number met in practice;
// a longer text goes through a std::string instead.
struct NumberText {
    static constexpr size_t kCap = 64;
    char data[kCap];
    size_t n = 0;
    // There is no bounds check. The buffer holds because parseFloating uses it only for texts of
    // at most kCap characters, and cleanFloatInto writes no more than one character for each one
    // it reads.
    void push_back(char c) { data[n++] = c; }
    void insert(char* at, char c) {
        // The ranges overlap by all but one character, which memmove allows and memcpy does not.
        std::memmove(at + 1, at, static_cast<size_t>(data + n - at));
        *at = c;
        ++n;
    }
    char* begin() { return data; }
};

// Checks the floating-point form and gives the text a number parser reads (group
// separators dropped) in `out` (a std::string, or a NumberText when the text fits).
// `allowExponent` false and `allowTrailingSign` true give the decimal form.
template <class Out>
bool cleanFloatInto(std::string_view s, bool allowExponent, bool allowTrailingSign, Out& out) {
    if (s.empty()) return false;
    size_t i = 0;
    bool leadingSign = false;
    if (s[i] == '+' || s[i] == '-') {
        // A plus is accepted but not copied, because std::from_chars refuses a leading plus.
        if (s[i] == '-') out.push_back('-');
        leadingSign = true;
        ++i;
    }
    int digits = 0;
    while (i < s.size() && (isDigit(s[i]) || s[i] == ',')) {
        // Commas are dropped wherever they stand in the integer part, and group sizes are not
        // checked: "1,234" reads 1234 and "1,23" reads 123. They do not count as digits, so a text
        // of commas alone fails below. After the point a comma ends the digits and makes the text
        // malformed.
        if (s[i] != ',') {
            out.push_back(s[i]);
            ++digits;
        }
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        out.push_back('.');
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            out.push_back(s[i++]);
            ++digits;
        }
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass while "." does not.
    if (digits == 0) return false;
    if (allowExponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        out.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
        int expDigits = 0;
        while (i < s.size() && isDigit(s[i])) {
            out.push_back(s[i++]);
            ++expDigits;
        }
        // An exponent letter without digits, as in "1e" or "1e+", makes the whole text malformed;
        // the part before it is not used.
        if (expDigits == 0) return false;
    }
    // "12-" becomes "-12". The sign must be the very last character, and a text that already has a
    // leading sign is refused, since its last character then stays unread.
    if (allowTrailingSign && !leadingSign && i + 1 == s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') out.insert(out.begin(), '-');
        ++i;
    }
    // Whatever is left unread makes the text malformed. Callers must drop the output in that case,
    // because it may already hold a part of the number.
    return i == s.size();
}

std::optional<std::string> cleanFloatText(std::string_view text, bool allowExponent, bool allowTrailingSign) {
    std::string_view s = trim(text);
    std::string out;
    out.reserve(s.size());
    if (!cleanFloatInto(s, allowExponent, allowTrailingSign, out)) return std::nullopt;
    return out;
}

// The invariant floating-point text read by std::from_chars, without a temporary
// string for texts that fit the stack buffer. None when malformed or beyond the
// range of T; an underflow reads as its nearest value, as strtod gives it.
template <class T>
std::optional<T> parseFloating(std::string_view text) {
    std::string_view s = trim(text);
    NumberText buf;
    std::string heap;
    const char* b;
    const char* e;
    // The cleaned text is at most as long as the trimmed one, so the length is tested before the
    // cleaning.
    if (s.size() <= NumberText::kCap) {
        if (!cleanFloatInto(s, true, false, buf)) return std::nullopt;
        b = buf.data;
        e = buf.data + buf.n;
    } else {
        if (!cleanFloatInto(s, true, false, heap)) return std::nullopt;
        b = heap.data();
        e = b + heap.size();
    }
    T v{};
    const std::from_chars_result r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == e) return v;
    // from_chars reports the same error for too large and too small and leaves v alone, so strtod
    // is asked to tell the two apart. Any other error means a malformed text.
    if (r.ec != std::errc::result_out_of_range) return std::nullopt;
    // Out of range: beyond the largest magnitude (none) or below the smallest (its nearest value).
    std::string text0(b, e);
    // strtod sets errno on a range error but does not clear it on success, so an older value would
    // be mistaken for its own.
    errno = 0;
    char* end = nullptr;
    if constexpr (std::is_same_v<T, float>)
        v = strtof_l(text0.c_str(), &end, cLocale());
    else
        v = strtod_l(text0.c_str(), &end, cLocale());
    // ERANGE together with an infinity means too large: "1e400" gives none. ERANGE without it is
    // an underflow, so "1e-400" gives the small value or zero that strtod returned.
    if (errno == ERANGE && std::isinf(v)) return std::nullopt;
    return v;
}

std::optional<double> specialFloat(std::string_view s) {
    // These words contain no digits, so cleanFloatInto would refuse them; the callers must ask
    // here first. The text must already be trimmed.
    if (equalsNoCase(s, "NaN")) return std::nan("");
    if (equalsNoCase(s, "Infinity") || equalsNoCase(s, "+Infinity")) return HUGE_VAL;
    if (equalsNoCase(s, "-Infinity")) return -HUGE_VAL;
    return std::nullopt;
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

icu::Locale toLocale(const Culture& c) { return CultureLocale(c); }

std::string languageTag(const icu::Locale& l) {
    UErrorCode st = U_ZERO_ERROR;
    std::string tag = l.toLanguageTag<std::string>(st);
    // The result is the empty text when ICU cannot write the locale as a language tag.
    return U_FAILURE(st) ? std::string() : tag;
}

// Text to a number by the loose rules: the empty text is "0", "true" and "false" are 1 and 0.
std::string_view looseNumberText(std::string_view text) {
    if (text.empty()) return "0";
    if (equalsNoCase(text, "false")) return "0";
    if (equalsNoCase(text, "true")) return "1";
    // The result is a view of the caller's text and is valid only as long as that text lives.
    return text;
}

// The range of the platform's date-time: years 1 to 9999, as Unix seconds.
constexpr std::int64_t kMinUnixSeconds = -62135596800LL;
constexpr std::int64_t kMaxUnixSeconds = 253402300799LL;

}  // namespace

void Converter::warning(const std::string& text) { engine::Log::Warning(text); }

// ---------------- numbers and booleans ----------------

std::optional<std::int64_t> Converter::ParseInteger(std::string_view text, std::int64_t min, std::int64_t max) {
    bool neg;
    std::uint64_t m;
    if (!readInteger(trim(text), neg, m)) return std::nullopt;
    // The magnitude first fits a 64-bit integer; the value then lies within both bounds,
    // whatever their signs (a positive minimum, a negative maximum).
    std::int64_t v;
    if (neg) {
        // The negative side reaches one further than the positive one, to 9223372036854775808.
        if (m > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
        // Negating m - 1 and then taking 1 away reaches the smallest 64-bit value without passing
        // through its magnitude, which a signed integer cannot hold. Zero is set apart because m -
        // 1 would wrap for "-0".
        v = m == 0 ? 0 : -static_cast<std::int64_t>(m - 1) - 1;
    } else {
        if (m > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        v = static_cast<std::int64_t>(m);
    }
    if (v < min || v > max) return std::nullopt;
    return v;
}

std::optional<std::uint64_t> Converter::ParseUnsigned(std::string_view text, std::uint64_t max) {
    bool neg;
    std::uint64_t m;
    if (!readInteger(trim(text), neg, m)) return std::nullopt;
    // Any other negative text is refused and does not wrap round to a large unsigned number.
    if (neg && m != 0) return std::nullopt;  // "-0" reads 0
    if (m > max) return std::nullopt;
    return m;
}

// A short way for the commonest form, an optional sign and digits with at most one point. Blanks,
// commas, exponents and words give none, which here means only that this form does not fit;
// ParseDouble then tries the general readers on the same text.
std::optional<double> Converter::ParsePlainDecimal(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* const digitsBegin = p;
    // The digits gathered exactly while they fit 64 bits (below 10^19). A text
    // of at most 18 characters after the sign cannot reach 10^18: its digits
    // are gathered without the check.
    constexpr std::uint64_t kGatherBelow = 1000000000000000000ULL;  // 10^18
    // m gathers the digits of both runs as if there were no point, and fraction counts those after
    // it: "12.75" gives m = 1275 and fraction = 2, and the value is 1275 / 100.
    std::uint64_t m = 0;
    bool gathered = true;
    int fraction = 0;
    const bool unchecked = end - p <= 18;
    // The digits from p on; returns how many were read.
    auto gatherRun = [&]() {
        const char* const from = p;
        if (unchecked) {
            // The subtraction is unsigned, so characters below '0' wrap to large numbers and one
            // comparison finds both ends of the digit range.
            for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) m = m * 10 + d;
        } else {
            for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) {
                // Below 10^18 another digit keeps m under 10^19, which fits 64 bits. Once a digit
                // is dropped, m no longer stands for the text, and gathered keeps it from being
                // used.
                if (m < kGatherBelow) m = m * 10 + d;
                else gathered = false;
            }
        }
        return static_cast<int>(p - from);
    };
    gatherRun();
    const char* const intEnd = p;
    if (p != end && *p == '.') {
        ++p;
        fraction = gatherRun();
    }
    const bool anyDigit = intEnd != digitsBegin || fraction != 0;
    if (!anyDigit || p != end) return std::nullopt;  // not the plain form
    // A significand and a power of ten that are both exact doubles: one
    // correctly rounded division gives the correctly rounded value, as any
    // exact reader does.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Whole numbers up to 2^53 and powers of ten up to 10^22 are exact as doubles, so only the
    // division rounds. Beyond either limit a second rounding could change the last bit, and the
    // text is read again below.
    if (gathered && m <= (std::uint64_t{1} << 53) && fraction <= 22) {
        const double v = static_cast<double>(m) / kPow10[fraction];
        // The sign is applied to the double and not to m, so "-0" keeps its negative zero.
        return negative ? -v : v;
    }
    // Longer texts: the exact reader on the text itself (it takes a leading "-", not "+").
    double v = 0;
    // For a negative text one step back from the first digit lands on the minus. After a plus the
    // reading starts at the digits.
    const char* from = negative ? digitsBegin - 1 : digitsBegin;
    const std::from_chars_result r = std::from_chars(from, end, v, std::chars_format::fixed);
    if (r.ec == std::errc() && r.ptr == end) return v;
    // A plain text beyond the range of a double also ends here, and ParseDouble lets parseFloating
    // decide between none and the nearest small value.
    return std::nullopt;
}

std::optional<double> Converter::ParseDouble(std::string_view text) {
    // The quick form is tried on the untrimmed text, as most of its work is lost only when a blank
    // or another form turns up; the trimmed text then goes to the words and last to the general
    // reader.
    if (auto plain = ParsePlainDecimal(text)) return plain;
    std::string_view s = trim(text);
    if (auto sp = specialFloat(s)) return sp;
    return parseFloating<double>(s);
}

std::optional<float> Converter::ParseFloat(std::string_view text) {
    // The text is read straight as a float. Going through ParseDouble and narrowing the result
    // would round twice and could end on the neighbouring float.
    std::string_view s = trim(text);
    if (auto sp = specialFloat(s)) return static_cast<float>(*sp);
    return parseFloating<float>(s);
}

std::optional<std::string> Converter::ParseDecimalText(std::string_view text) {
    // The decimal form allows a trailing sign and no exponent: "12.50-" reads as -12.50, "1e3"
    // gives none.
    auto clean = cleanFloatText(text, false, true);
    if (!clean) return std::nullopt;
    // Canonical form: no leading zeros in the integer part, no trailing point.
    std::string s = *clean;
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.erase(0, 1);
    auto dot = s.find('.');
    std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fp = dot == std::string::npos ? "" : s.substr(dot + 1);
    size_t nz = ip.find_first_not_of('0');
    // "00012.50" becomes "12.50": zeros at the end of the fraction are kept. An empty integer part
    // turns into "0", so ".5" becomes "0.5".
    ip = nz == std::string::npos ? "0" : ip.substr(nz);
    // A 28-digit decimal holds magnitudes below 79228162514264337593543950336.
    static const std::string kMax = "79228162514264337593543950335";
    // With the leading zeros gone, a longer text is a larger number, and texts of equal length
    // compare as their numbers do. The integer part can thus be checked without any wide
    // arithmetic.
    if (ip.size() > kMax.size() || (ip.size() == kMax.size() && ip > kMax)) return std::nullopt;
    // The minus survives only when some digit is not zero, so "-0.00" becomes "0.00".
    std::string out = neg && (ip != "0" || fp.find_first_not_of('0') != std::string::npos) ? "-" : "";
    out += ip;
    if (!fp.empty()) out += "." + fp;
    return out;
}

std::optional<bool> Converter::ParseBool(std::string_view text) {
    std::string_view s = trim(text);
    if (equalsNoCase(s, "true")) return true;
    if (equalsNoCase(s, "false")) return false;
    return std::nullopt;
}

// ---------------- values of any kind ----------------

namespace {

using engine::Types;
using engine::Value;
using K = Value::Kind;

// A number held by a value, in the widest form of its kind.
struct Number {
    // form tells which of the four fields holds the number; the others keep their defaults. Four
    // forms are needed because no single one holds every Int64, UInt64, double and decimal
    // exactly.
    enum Form { Signed, Unsigned, Floating, Dec } form = Signed;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double f = 0;
    engine::Decimal d;
};

std::optional<Number> numberOf(const Value& v) {
    Number n;
    switch (v.kind()) {
        case K::SByte: n.i = *v.get<std::int8_t>(); return n;
        case K::Int16: n.i = *v.get<std::int16_t>(); return n;
        case K::Int32: n.i = *v.get<std::int32_t>(); return n;
        case K::Int64: n.i = *v.get<std::int64_t>(); return n;
        case K::Byte: n.form = Number::Unsigned; n.u = *v.get<std::uint8_t>(); return n;
        case K::UInt16: n.form = Number::Unsigned; n.u = *v.get<std::uint16_t>(); return n;
        case K::UInt32: n.form = Number::Unsigned; n.u = *v.get<std::uint32_t>(); return n;
        case K::UInt64: n.form = Number::Unsigned; n.u = *v.get<std::uint64_t>(); return n;
        case K::Float: n.form = Number::Floating; n.f = *v.get<float>(); return n;
        case K::Double: n.form = Number::Floating; n.f = *v.get<double>(); return n;
        case K::Decimal: n.form = Number::Dec; n.d = *v.get<engine::Decimal>(); return n;
        // Enum values and booleans count as signed whole numbers, a boolean as 1 or 0. Characters
        // are left out and give none, so convertNumber treats them before it calls this.
        case K::Enum: n.i = v.get<engine::EnumValue>()->value; return n;
        case K::Bool: n.i = *v.get<bool>() ? 1 : 0; return n;
        default: return std::nullopt;
    }
}

// Rounds a decimal to an integer, halves to the even neighbour; none when beyond 64 bits.
std::optional<std::int64_t> roundDecimal(const engine::Decimal& d) {
    auto t = d.ToInt64();
    if (!t) return std::nullopt;
    // What remains after the whole part decides: 2.5 leaves 0.5 on an even 2 and stays 2, 3.5
    // leaves 0.5 on an odd 3 and becomes 4, and 2.6 becomes 3.
    auto frac = engine::Decimal::Subtract(d, engine::Decimal(*t));
    if (!frac) return std::nullopt;
    engine::Decimal mag = frac->negative() ? -*frac : *frac;
    static const engine::Decimal half = *engine::Decimal::Parse("0.5");
    int c = engine::Decimal::Compare(mag, half);
    // The direction comes from d and not from its whole part, which is 0 for -0.7 and has no sign.
    std::int64_t step = d.negative() ? -1 : 1;
    if (c > 0 || (c == 0 && (*t % 2 != 0))) {
        // A step beyond either end of the 64-bit range would overflow, so it gives none.
        if ((step > 0 && *t == INT64_MAX) || (step < 0 && *t == INT64_MIN)) return std::nullopt;
        *t += step;
    }
    return t;
}

// The integer kinds by their range.
struct IntTarget {
    // min is signed and max unsigned so that one structure can describe both Int64 and UInt64. For
    // the unsigned kinds min is 0, and textTo uses that to choose the reader.
    K kind;
    std::int64_t min;
    std::uint64_t max;
};

std::optional<IntTarget> intTarget(const engine::TypeInfo* t) {
    if (t == Types::SByte()) return IntTarget{K::SByte, INT8_MIN, INT8_MAX};
    if (t == Types::Byte()) return IntTarget{K::Byte, 0, UINT8_MAX};
    if (t == Types::Int16()) return IntTarget{K::Int16, INT16_MIN, INT16_MAX};
    if (t == Types::UInt16()) return IntTarget{K::UInt16, 0, UINT16_MAX};
    // An enum type takes the range and the kind of Int32, so a conversion to it gives an Int32
    // value.
    if (t == Types::Int32() || (t && t->isEnum())) return IntTarget{K::Int32, INT32_MIN, INT32_MAX};
    if (t == Types::UInt32()) return IntTarget{K::UInt32, 0, UINT32_MAX};
    if (t == Types::Int64()) return IntTarget{K::Int64, INT64_MIN, INT64_MAX};
    if (t == Types::UInt64()) return IntTarget{K::UInt64, 0, UINT64_MAX};
    return std::nullopt;
}

Value makeInt(K kind, bool negative, std::uint64_t magnitude) {
    // No range is checked here; fitInt has done that before the call. The signed form is used for
    // the signed kinds only, so a large UInt64 magnitude is returned from magnitude itself and not
    // through s.
    std::int64_t s = negative ? (magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1)
                              : static_cast<std::int64_t>(magnitude);
    switch (kind) {
        case K::SByte: return Value(static_cast<std::int8_t>(s));
        case K::Byte: return Value(static_cast<std::uint8_t>(magnitude));
        case K::Int16: return Value(static_cast<std::int16_t>(s));
        case K::UInt16: return Value(static_cast<std::uint16_t>(magnitude));
        case K::Int32: return Value(static_cast<std::int32_t>(s));
        case K::UInt32: return Value(static_cast<std::uint32_t>(magnitude));
        case K::Int64: return Value(s);
        default: return Value(magnitude);
    }
}

// A sign and magnitude inside the target's range, as a value of the target's kind.
Value fitInt(const IntTarget& t, bool negative, std::uint64_t magnitude) {
    if (negative && magnitude != 0) {
        // This is the magnitude of min, computed so that the smallest Int64 does not overflow. For
        // SByte it is 127 + 1 = 128, so -128 fits and -129 gives null. For unsigned targets it is
        // 0, which refuses every negative number but zero.
        std::uint64_t limit = t.min < 0 ? static_cast<std::uint64_t>(-(t.min + 1)) + 1 : 0;
        if (magnitude > limit) return Value();
    } else if (magnitude > t.max) {
        return Value();
    }
    return makeInt(t.kind, negative, magnitude);
}

Value numberToInt(const Number& n, const IntTarget& t) {
    switch (n.form) {
        case Number::Signed:
            return fitInt(t, n.i < 0, n.i < 0 ? static_cast<std::uint64_t>(-(n.i + 1)) + 1 : static_cast<std::uint64_t>(n.i));
        case Number::Unsigned: return fitInt(t, false, n.u);
        case Number::Floating: {
            if (!std::isfinite(n.f)) return Value();
            // In the default rounding mode halves go to the even neighbour, as in roundDecimal:
            // 2.5 becomes 2 and 3.5 becomes 4.
            double r = std::nearbyint(n.f);
            // Casting a double outside the range of the integer type is undefined, so such values
            // give null before any cast.
            if (r >= 18446744073709551616.0 || r < -9223372036854775808.0) return Value();
            if (r < 0) return fitInt(t, true, static_cast<std::uint64_t>(-(r + 1)) + 1);
            return fitInt(t, false, static_cast<std::uint64_t>(r));
        }
        case Number::Dec: {
            auto r = roundDecimal(n.d);
            if (!r) return Value();
            Number s;
            s.i = *r;
            // The rounded decimal is now an ordinary signed number, and the second call applies
            // the range of the target to it.
            return numberToInt(s, t);
        }
    }
    return Value();
}

Value numberToFloating(const Number& n, const engine::TypeInfo* t) {
    double d = n.form == Number::Signed     ? static_cast<double>(n.i)
               : n.form == Number::Unsigned ? static_cast<double>(n.u)
               : n.form == Number::Floating ? n.f
                                            : n.d.ToDouble();
    if (t == Types::Double()) return Value(d);
    if (t == Types::Single()) {
        // A finite number too large for a float gives null and does not turn into infinity.
        // Infinities and NaN of the source pass through.
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(FLT_MAX)) return Value();
        return Value(static_cast<float>(d));
    }
    // Decimal.
    if (n.form == Number::Dec) return Value(n.d);
    // Whole numbers go to the decimal directly and not through d, because a double holds only 53
    // bits and would change the last digits of large ones.
    if (n.form == Number::Signed) return Value(engine::Decimal(n.i));
    if (n.form == Number::Unsigned) return Value(engine::Decimal::FromUInt64(n.u));
    auto dec = engine::Decimal::FromDouble(d);
    return dec ? Value(*dec) : Value();
}

bool isFloatingTarget(const engine::TypeInfo* t) {
    // Decimal is counted here because numberToFloating handles it as well.
    return t == Types::Single() || t == Types::Double() || t == Types::DecimalType();
}

// A text to a number or bool target by the invariant rules; null when it does not read.
Value textTo(std::string_view s, const engine::TypeInfo* t) {
    if (t == Types::Bool()) {
        auto b = Converter::ParseBool(s);
        return b ? Value(*b) : Value();
    }
    if (t == Types::Single()) {
        auto f = Converter::ParseFloat(s);
        return f ? Value(*f) : Value();
    }
    if (t == Types::Double()) {
        auto d = Converter::ParseDouble(s);
        return d ? Value(*d) : Value();
    }
    if (t == Types::DecimalType()) {
        auto text = Converter::ParseDecimalText(s);
        if (!text) return Value();
        auto d = engine::Decimal::Parse(*text);
        return d ? Value(*d) : Value();
    }
    if (auto it = intTarget(t)) {
        // The signed kinds, whose max fits an Int64, go through ParseInteger; the others need the
        // full unsigned range. The readers have applied the range already, so fitInt only builds a
        // value of the right kind. A text such as "12.5" gives null for a whole-number target,
        // while the number 12.5 is rounded.
        if (it->min < 0) {
            auto v = Converter::ParseInteger(s, it->min, static_cast<std::int64_t>(it->max));
            if (!v) return Value();
            return fitInt(*it, *v < 0, *v < 0 ? static_cast<std::uint64_t>(-(*v + 1)) + 1 : static_cast<std::uint64_t>(*v));
        }
        auto v = Converter::ParseUnsigned(s, it->max);
        return v ? fitInt(*it, false, *v) : Value();
    }
    return Value();
}

bool isNumberTarget(const engine::TypeInfo* t) {
    return t == Types::Bool() || isFloatingTarget(t) || intTarget(t).has_value();
}

// Number, bool and char values to a number or bool target.
Value convertNumber(const Value& v, const engine::TypeInfo* t) {
    if (v.kind() == K::Char) {
        // A character converts to the integer kinds only (its code).
        auto it = intTarget(t);
        if (!it) return Value();
        // 'A' gives 65 for an Int32. A code above the target's range, such as 300 for a Byte,
        // gives null.
        return fitInt(*it, false, *v.get<char16_t>());
    }
    auto n = numberOf(v);
    if (!n) return Value();
    // Any number other than zero is true. NaN is unequal to zero and so is true as well.
    if (t == Types::Bool()) {
        switch (n->form) {
            case Number::Signed: return Value(n->i != 0);
            case Number::Unsigned: return Value(n->u != 0);
            case Number::Floating: return Value(n->f != 0);
            case Number::Dec: return Value(!n->d.isZero());
        }
    }
    if (isFloatingTarget(t)) return numberToFloating(*n, t);
    if (auto it = intTarget(t)) return numberToInt(*n, *it);
    return Value();
}

std::string typeName(const Value& v) {
    const engine::TypeInfo* t = v.type();
    return t ? t->fullName() : std::string("null");
}

}  // namespace

Value Converter::GeneralConversion(const Value& value, const engine::TypeInfo* type) {
    if (!type || value.isNull()) return Value();
    const engine::TypeInfo* from = value.type();
    // A value that already fits the type is returned unchanged, so this test comes before the
    // conversions that would rebuild it.
    if (from && (from == type || from->isAssignableTo(type))) return value;
    if (type == Types::String()) return Value(value.ToString());
    if (isNumberTarget(type) || type->isEnum()) {
        // Texts are refused for number targets in this function; reading them belongs to
        // ToNumeric, which does not send them here.
        if (value.kind() == K::String) return Value();
        return convertNumber(value, type);
    }
    if (type == Types::Char()) {
        if (const std::string* s = value.get<std::string>()) {
            // One character (one UTF-16 unit).
            icu::UnicodeString u = icu::UnicodeString::fromUTF8(*s);
            // A character outside the basic plane, such as most emoji, takes two UTF-16 units and
            // gives null, as do the empty text and longer ones.
            return u.length() == 1 ? Value(static_cast<char16_t>(u.charAt(0))) : Value();
        }
        auto n = numberOf(value);
        // Only whole numbers can be character codes. Booleans are shut out by hand because
        // numberOf reports them as signed numbers.
        if (n && value.kind() != K::Bool && (n->form == Number::Signed || n->form == Number::Unsigned)) {
            // The range of UInt16 is the range of char16_t, so 65 gives 'A' while -1 and 70000
            // give null.
            Value c = numberToInt(*n, IntTarget{K::UInt16, 0, UINT16_MAX});
            if (auto p = c.get<std::uint16_t>()) return Value(static_cast<char16_t>(*p));
        }
        return Value();
    }
    if (type == Types::DateTimeType()) {
        if (const std::string* s = value.get<std::string>()) {
            auto d = engine::DateTime::Parse(*s);
            return d ? Value(*d) : Value();
        }
    }
    return Value();
}

// The conversion used for loosely typed data. The words are replaced first, then a missing value
// becomes zero or false, then number targets are served and the rest goes to GeneralConversion.
// The original value is left alone and appears in the warning.
Value Converter::ToNumeric(const Value& value, const engine::TypeInfo* type) {
    Value v = value;
    bool boolTarget = type == Types::Bool();
    if (const std::string* s = value.get<std::string>()) {
        std::string_view t = *s;
        // The words are compared without trimming. For a Bool target true and false stay booleans;
        // for the others they become "1" and "0", which the readers below understand.
        if (t.empty()) v = Value("0");
        else if (equalsNoCase(t, "false")) v = boolTarget ? Value(false) : Value("0");
        else if (equalsNoCase(t, "true")) v = boolTarget ? Value(true) : Value("1");
    }
    Value out;
    if (type && v.isNull()) {
        if (boolTarget) out = Value(false);
        else if (isNumberTarget(type) || type->isEnum()) out = convertNumber(Value(std::int32_t(0)), type->isEnum() ? Types::Int32() : type);
        else return Value();  // a missing value stays missing
    } else if (type && (isNumberTarget(type) || type->isEnum())) {
        // Enum targets are converted as Int32, so the result holds a plain number and not an enum
        // value.
        const engine::TypeInfo* target = type->isEnum() ? Types::Int32() : type;
        out = v.kind() == K::String ? textTo(*v.get<std::string>(), target) : convertNumber(v, target);
    } else {
        out = GeneralConversion(v, type);
    }
    // Reached with null only when a conversion failed; the missing value that stays missing has
    // returned earlier without a warning.
    if (out.kind() == K::Null && debug)
        engine::Log::Warning("Converter cannot convert " + value.ToString() + "(" + typeName(value) + ") -->" +
                             (type ? type->fullName() : std::string("null")));
    return out;
}

Value Converter::ChangeType(const Value& value, const engine::TypeInfo* type) {
    if (type == Types::String()) return value.isNull() ? Value() : Value(value.ToString());
    // String has been dealt with above, so isNumeric decides by the type alone and does not look
    // at the empty text passed to it. Targets it does not list, such as Char or a date, give null.
    if (isNumeric(type, Value(""))) return ToNumeric(value, type);
    if (debug)
        engine::Log::Error("Converter cannot convert " + value.ToString() + "(" + typeName(value) + ") -->" +
                           (type ? type->fullName() : std::string("null")));
    return Value();
}

bool Converter::isNumeric(const engine::TypeInfo* type, const Value& value) {
    if (!type) return false;
    // For a String type the answer depends on whether the value's text reads as a number; for the
    // other types the value plays no part.
    if (type == Types::String()) {
        if (value.isNull()) return isNumeric(std::optional<std::string_view>());
        if (const std::string* s = value.get<std::string>()) return isNumeric(*s);
        return isNumeric(value.ToString());
    }
    if (type == Types::Bool() || type == Types::Single() || type == Types::Double() || type == Types::DecimalType() ||
        type == Types::Int16() || type == Types::Int32() || type == Types::Int64() || type == Types::UInt16() ||
        type == Types::UInt32() || type == Types::UInt64())
        return true;
    return type->isEnum();
}

bool Converter::isNumeric(std::optional<std::string_view> text) {
    bool saved = debug;
    // ToNumeric warns through the same debug setting, so it is switched off for the test and must
    // be put back afterwards.
    debug = false;  // a test, not a conversion: nothing to report
    // Numeric means that ToNumeric can make a Single of the text, by its loose rules: the empty
    // text and "true" pass, and so does an absent text. A number beyond the range of a float, such
    // as "1e50", does not.
    bool ok = text ? ToNumeric(Value(*text), Types::Single()).kind() != K::Null : true;
    debug = saved;
    return ok;
}

bool Converter::isNumeric(const Value& value) {
    switch (value.kind()) {
        case K::Null: return false;
        // A text is judged by its content, the other kinds by the kind alone.
        case K::String: return isNumeric(*value.get<std::string>());
        case K::Bool: case K::Float: case K::Double: case K::Decimal: case K::Int16: case K::Int32:
        case K::Int64: case K::UInt16: case K::UInt32: case K::UInt64: case K::Enum:
            return !value.isNull();
        default: return false;
    }
}

engine::DateTime Converter::FromTimestampToDate(std::int64_t seconds) {
    // The time is held within years 1 to 9999 twice, here and again after the zone's offset, which
    // can carry a time near either end past it.
    seconds = std::clamp(seconds, kMinUnixSeconds, kMaxUnixSeconds);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    std::int32_t raw = 0, dst = 0;
    UErrorCode st = U_ZERO_ERROR;
    // The false says that the time given is UTC. ICU returns the zone's offset and its summer-time
    // part separately, both in milliseconds, so they are added and divided by 1000: in a zone one
    // hour ahead, second 0 becomes 3600, or 01:00 on 1 January 1970.
    zone->getOffset(static_cast<UDate>(seconds) * 1000.0, false, raw, dst, st);
    std::int64_t local = seconds + (U_SUCCESS(st) ? (raw + dst) / 1000 : 0);
    local = std::clamp(local, kMinUnixSeconds, kMaxUnixSeconds);
    constexpr std::int64_t kEpochTicks = 621355968000000000LL;  // 1970-01-01 in ticks since year 1
    return engine::DateTime{kEpochTicks + local * engine::DateTime::kTicksPerSecond, engine::DateTimeKind::Local};
}

// ---------------- hexadecimal and colours ----------------

bool Converter::IsHexaString(std::optional<std::string_view> text, int length) {
    if (!text) return false;
    // Length 0 stands for any length, so the empty text passes with it. A negative length is
    // treated as zero characters and fits only the empty text.
    size_t n = length == 0 ? text->size() : static_cast<size_t>(length < 0 ? 0 : length);
    if (text->size() != n) return false;
    for (char c : *text)
        if (GetHexVal(c) < 0) return false;
    return true;
}

bool Converter::IsHash(std::optional<std::string_view> text) { return text && IsHexaString(text, 64) && text->size() == 64; }

bool Converter::IsHash65(std::optional<std::string_view> text) {
    return text && !text->empty() && GetHexVal(text->front()) >= 0;
}

std::string Converter::BinToHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// -1 marks a character that is not a hexadecimal digit; callers test for it before they combine
// digits.
int Converter::GetHexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::uint8_t> Converter::HexToBin(std::string_view text) {
    // An odd length throws, whereas a wrong digit gives an empty result and a warning under debug.
    // An empty input also gives an empty result, so a caller that must tell the two apart has to
    // check the text first.
    if (text.size() % 2 != 0) throw ConversionError("The binary key cannot have an odd number of digits");
    std::vector<std::uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = GetHexVal(text[2 * i]), lo = GetHexVal(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            if (debug) warning("Converter cannot read the hexadecimal text " + std::string(text));
            return {};
        }
        // "4f" gives 4 and 15, and 4 * 16 + 15 = 79.
        out[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
    return out;
}

std::string Converter::ColorToHex(engine::Color32 c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Alpha is not written, so a colour read back from this text by HexToColor is opaque.
    for (std::uint8_t b : {c.r, c.g, c.b}) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string Converter::ColorToHex(engine::Color c) {
    // Channels are clamped to 0..1; a channel that is not a number counts as 0.
    auto byte = [](float f) {
        // Clamping does not remove NaN, and casting it to an integer is undefined, so it is caught
        // first.
        if (std::isnan(f)) return std::uint8_t{0};
        // 0.5 gives 127.5, which rounds to 128 and is written "80".
        float v = std::round(std::clamp(f, 0.0f, 1.0f) * 255.0f);
        return static_cast<std::uint8_t>(v);
    };
    return ColorToHex(engine::Color32{byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
}

engine::Color Converter::HexToColor(std::optional<std::string_view> text) {
    std::string_view s = text ? *text : std::string_view();
    // One leading # is optional and is taken off before the length is checked.
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (text && (s.size() == 6 || s.size() == 8) && IsHexaString(s)) {
        auto pair = [&](size_t i) { return static_cast<float>(GetHexVal(s[i]) * 16 + GetHexVal(s[i + 1])) / 255.0f; };
        // Two digits make one channel: "#FF8000" gives 1, 128 / 255 and 0. Six digits leave alpha
        // at 1, eight supply it.
        return engine::Color(pair(0), pair(2), pair(4), s.size() == 8 ? pair(6) : 1.0f);
    }
    if (debug) Debugger::LogWarning("Invalid hexastring color code");
    // White is the answer for an absent or malformed text as well as for a real white, so the
    // result alone does not show a failure.
    return engine::Color::white();
}

// ---------------- sizes, distances, times ----------------

std::string Converter::SmartSize(std::uint64_t count) {
    // Each limit belongs to the smaller unit and the division cuts: 1000 gives "1000 ", 1001 gives
    // "1 k" and 1999999 gives "1 M". The space stays at the end when there is no prefix.
    if (count <= 1000ULL) return std::to_string(count) + " ";
    if (count <= 1000000ULL) return std::to_string(count / 1000ULL) + " k";
    if (count <= 1000000000ULL) return std::to_string(count / 1000000ULL) + " M";
    if (count <= 1000000000000ULL) return std::to_string(count / 1000000000ULL) + " G";
    return std::to_string(count / 1000000000000ULL) + " T";
}

std::string Converter::FormatGeneral(double v, const Culture& c) {
    UErrorCode st = U_ZERO_ERROR;
    // Grouping is off and the precision unlimited, so the culture affects the decimal separator,
    // the minus and the digits, but no digit is rounded away: 1234.5 is "1234,5" in German.
    auto fmt = icu::number::NumberFormatter::withLocale(toLocale(c))
                   .grouping(UNUM_GROUPING_OFF)
                   .precision(icu::number::Precision::unlimited());
    icu::UnicodeString u = fmt.formatDouble(v, st).toString(st);
    // When ICU fails, the number is still written, with the six decimals of std::to_string.
    if (U_FAILURE(st)) return std::to_string(v);
    return utf8(u);
}

std::string Converter::Around(double metres) {
    Culture c = CurrentCulture();
    // The unit is chosen before the rounding, so a distance just under 1000 stays in metres even
    // when it rounds up to 1000.
    if (metres < 1000) return FormatGeneral(RoundHalfEven(metres), c) + " m";
    return FormatGeneral(RoundHalfEven(metres / 1000), c) + " km";
}

std::string Converter::Hour(const std::string& text) {
    auto v = ParseDouble(looseNumberText(text));
    // A text that cannot be read counts as 0. fmod keeps fractions and the sign: "25.5" gives 1.5
    // and "-1" stays -1.
    return FormatGeneral(std::fmod(v.value_or(0.0), 24.0), CurrentCulture());
}

std::string Converter::Minute(const std::string& text) {
    auto v = ParseDouble(looseNumberText(text));
    // The same steps as in Hour with 60 as the bound, so "75" gives 15.
    return FormatGeneral(std::fmod(v.value_or(0.0), 60.0), CurrentCulture());
}

std::int64_t Converter::GetNowTS() { return engine::WallClock::NowUnixSeconds(); }

namespace {
// The date formats and local times follow the platform's time zone: when it
// changes, ICU's default zone is replaced ("" goes back to the host's zone,
// which the platform has just restored in TZ).
const int kZoneHook = engine::WallClock::AddZoneListener([](const std::string& name) {
    // This runs on each change of the platform's zone. Later date formats pick up the new default
    // when they are created, so nothing else has to be told.
    icu::TimeZone* zone = name.empty() ? icu::TimeZone::detectHostTimeZone()
                                       : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name));
    // ICU takes over ownership of the zone with this call, so it must not be deleted here.
    if (zone) icu::TimeZone::adoptDefault(zone);
});
}  // namespace

// ---------------- dates ----------------

bool Converter::IsDateTextReadable(std::string_view text) {
    // The length is tested first; it bounds the conversion and the walk that follow.
    if (text.size() > kMaxDateText) return false;
    // Runs of digits of any script: ICU's parser divides by a power of ten
    // that overflows past about 35 digits of a fraction.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    int run = 0;
    // The steps go by whole code points, so a digit stored as two UTF-16 units counts once.
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        // Any other character starts the count anew: the limit concerns each unbroken run and not
        // the sum of digits.
        run = u_isdigit(u.char32At(i)) ? run + 1 : 0;
        if (run > kMaxDateDigits) return false;
    }
    return true;
}

// Gives milliseconds since 1970, or none. The date is taken in ICU's default zone unless the
// pattern itself reads a zone from the text.
std::optional<std::int64_t> Converter::ParseDate(const std::string& date, const std::string& format, const Culture& c) {
    if (!IsDateTextReadable(date)) {
        // The warning shows only the first 40 bytes, so an overlong text does not fill the log.
        if (debug) warning("Converter does not read a date text this long: " + date.substr(0, 40) + "...");
        return std::nullopt;
    }
    UErrorCode st = U_ZERO_ERROR;
    icu::SimpleDateFormat fmt(icu::UnicodeString::fromUTF8(format), toLocale(c), st);
    if (U_FAILURE(st)) return std::nullopt;
    // A lenient parser would roll 32 January over into 1 February; now such a date fails.
    fmt.setLenient(false);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(date);
    icu::ParsePosition pos(0);
    UDate d = fmt.parse(u, pos);
    // The pattern must use up the whole text. Without the second test a date followed by other
    // characters would pass, and callers that try several patterns would stop at one that is too
    // short.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
    return static_cast<std::int64_t>(std::floor(d));
}

std::string Converter::FormatDate(std::int64_t unixMillis, const std::string& format, const Culture& c) {
    UErrorCode st = U_ZERO_ERROR;
    icu::SimpleDateFormat fmt(icu::UnicodeString::fromUTF8(format), toLocale(c), st);
    // A pattern that ICU cannot use gives the empty text.
    if (U_FAILURE(st)) return "";
    icu::UnicodeString out;
    fmt.format(static_cast<UDate>(unixMillis), out);
    return utf8(out);
}

std::string Converter::FromTimeStampToDate(const std::string& text, const std::string& format, const std::string& culture) {
    // Seconds are read as a 64-bit integer, so time stamps after January 2038 keep their date.
    std::int64_t seconds = ParseInteger(looseNumberText(text), INT64_MIN, INT64_MAX).value_or(0);
    // The check also keeps the multiplication by 1000 below within 64 bits.
    if (seconds < kMinUnixSeconds || seconds > kMaxUnixSeconds) {
        if (debug) warning("Converter cannot convert " + text + " to a date");
        return "";
    }
    return FormatDate(seconds * 1000, format, GetCultureInfo(culture));
}

std::string Converter::FromDateToTimeStamp(const std::string& date, const std::string& format, const std::string& culture) {
    return FromDateToTimeStamp(date, std::vector<std::string>{format}, culture);
}

std::string Converter::FromDateToTimeStamp(const std::string& date, const std::vector<std::string>& formats,
                                           const std::string& culture) {
    Culture c = GetCultureInfo(culture);
    // The formats are tried in the order given and the first that reads the whole date wins, so
    // put the preferred reading of an ambiguous date first.
    for (const auto& f : formats) {
        if (auto ms = ParseDate(date, f, c)) {
            // Milliseconds are rounded down and not toward zero, so times before 1970 fall in the
            // right second: -1500 gives -(2499 / 1000) = -2, and -1000 gives -1.
            std::int64_t s = *ms >= 0 ? *ms / 1000 : -((-*ms + 999) / 1000);
            return std::to_string(s);
        }
    }
    return "";
}

std::string Converter::Ago(const std::string& date) {
    // The publication-date forms of feeds first, then the current culture's own forms.
    static const char* const patterns[] = {
        "EEE, d MMM yyyy HH:mm:ss zzz", "EEE, d MMM yyyy HH:mm:ss Z", "EEE, d MMM yyyy HH:mm zzz",
        "EEE, d MMM yyyy HH:mm Z",      "d MMM yyyy HH:mm:ss zzz",    "d MMM yyyy HH:mm:ss Z",
        "EEE, d MMM yyyy",              "yyyy-MM-dd'T'HH:mm:ss.SSSXXX", "yyyy-MM-dd'T'HH:mm:ssXXX",
        "yyyy-MM-dd'T'HH:mm:ss.SSS",    "yyyy-MM-dd'T'HH:mm:ss",      "yyyy-MM-dd HH:mm:ss",
        "yyyy-MM-dd HH:mm",             "yyyy-MM-dd"};
    std::string text(trim(date));
    std::optional<std::int64_t> when;
    // Month and day names in the fixed patterns are read as English whatever the device's culture
    // is.
    Culture english{"en-US"};
    for (const char* p : patterns)
        if ((when = ParseDate(text, p, english))) break;
    // ParseDate has refused an unreadable text once for each pattern; the test is repeated because
    // this part calls ICU's parser directly.
    if (!when && IsDateTextReadable(text)) {
        icu::Locale loc = toLocale(CurrentCulture());
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        for (auto ds : {icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::DateFormat::kLong}) {
            // Date with time is tried before date alone, for the short, medium and long styles in
            // turn. A form counts only if it reads the text to its end.
            for (bool withTime : {true, false}) {
                std::unique_ptr<icu::DateFormat> f(withTime ? icu::DateFormat::createDateTimeInstance(ds, ds, loc)
                                                            : icu::DateFormat::createDateInstance(ds, loc));
                if (!f) continue;
                icu::ParsePosition pos(0);
                UDate d = f->parse(u, pos);
                if (pos.getErrorIndex() < 0 && pos.getIndex() == u.length()) {
                    when = static_cast<std::int64_t>(d);
                    break;
                }
            }
            if (when) break;
        }
    }
    if (!when) {
        if (debug) warning("Converter cannot read the date " + date);
        return "";
    }
    std::int64_t now = engine::WallClock::NowUnixMillis();
    // Days are spans of 24 hours and not calendar days, so something from yesterday evening is
    // still "Today" this morning. Because of the cut toward zero, a date less than a day ahead
    // also gives 0, and only a full day or more ahead is "Coming Soon".
    std::int64_t d = (now - *when) / 86400000LL;  // whole days, cut toward zero
    if (d < 0) return "Coming Soon";
    if (d == 0) return "Today";
    if (d == 1) return "Yesterday";
    if (d < 7) return std::to_string(d) + " days ago";
    // Days 7 to 13 are one week, 14 to 27 two or three weeks, 28 to 59 one month, and 60 to 359
    // two to eleven months of 30 days. The tests rely on their order, each one taking up where the
    // last ended.
    if (d < 14) return std::to_string(d / 7) + " week ago";
    if (d < 28) return std::to_string(d / 7) + " weeks ago";
    if (d < 60) return "1 month ago";
    if (d < 360) return std::to_string(d / 30) + " months ago";
    return "long time ago";
}

// ---------------- cultures and languages ----------------

Culture Converter::GetCultureInfo(const std::string& name) {
    if (name.empty()) return SystemCulture();
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale l = icu::Locale::forLanguageTag(name, st);
    if (U_SUCCESS(st) && !l.isBogus() && l.getLanguage()[0] != '\0') {
        // Known exactly when ICU has data for its language.
        int32_t n = 0;
        const icu::Locale* all = icu::Locale::getAvailableLocales(n);
        // Only the language is compared, so a tag with an unusual region is accepted when ICU
        // knows the language. The name returned is ICU's own spelling of the tag and may differ
        // from the text passed in.
        for (int32_t i = 0; i < n; ++i)
            if (std::string_view(all[i].getLanguage()) == l.getLanguage()) return Culture{languageTag(l)};
    }
    if (debug) warning("Unknown culture " + name + ", the invariant culture is used");
    return Culture{};
}

Culture Converter::SystemCulture() {
    static std::mutex m;
    static std::map<engine::SystemLanguage, Culture> cache;
    engine::SystemLanguage lang = engine::Device::systemLanguage();
    // The lock is held during the search as well, so two threads cannot scan the locales for the
    // same language at once.
    std::lock_guard<std::mutex> lock(m);
    auto it = cache.find(lang);
    if (it != cache.end()) return it->second;
    std::string wanted = engine::SystemLanguageName(lang);
    Culture found;  // no culture of that English name: the invariant culture
    int32_t n = 0;
    const icu::Locale* all = icu::Locale::getAvailableLocales(n);
    for (int32_t i = 0; i < n; ++i) {
        icu::UnicodeString display;
        icu::Locale neutral(all[i].getLanguage());
        neutral.getDisplayName(icu::Locale::getEnglish(), display);
        // The platform gives an English language name, so each locale is cut down to its language
        // and compared by the English name ICU has for it. The two spellings must match exactly.
        if (utf8(display) != wanted) continue;
        UErrorCode st = U_ZERO_ERROR;
        icu::Locale likely = neutral;
        // ICU fills in the likeliest script and region: "en" becomes English in Latin script for
        // the US. Only the region is taken over, which gives "en-US".
        likely.addLikelySubtags(st);
        icu::Locale specific(neutral.getLanguage(), U_SUCCESS(st) ? likely.getCountry() : "");
        found = Culture{languageTag(specific)};
        break;
    }
    // The result is stored even when no locale matched, so an unknown language is not searched for
    // again.
    cache.emplace(lang, found);
    return found;
}

std::string Converter::SystemLanguageToIsoCode(engine::SystemLanguage language) {
    using L = engine::SystemLanguage;
    switch (language) {
        case L::Arabic: return "ar";
        case L::Chinese: return "zh";
        case L::Dutch: return "nl";
        case L::French: return "fr";
        case L::German: return "de";
        case L::Greek: return "el";
        case L::Hebrew: return "he";
        case L::Italian: return "it";
        case L::Japanese: return "ja";
        case L::Korean: return "ko";
        case L::Portuguese: return "pt";
        case L::Russian: return "ru";
        case L::Spanish: return "es";
        case L::Swedish: return "sv";
        case L::Turkish: return "tr";
        // A language outside the list is reported as English, so the caller cannot tell it from a
        // device that is set to English.
        default: return "en";
    }
}

}  // namespace Brelum
