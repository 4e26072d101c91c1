// Composite formats and the number forms of their format items.
#include "runtime/composite_format.hpp"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "runtime/culture_text.hpp"

namespace Brelum {

namespace {

std::string Utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The culture's number symbols.
struct Symbols {
    // These defaults serve the invariant culture and are also the fallback when ICU cannot load a
    // culture's own symbols, so SymbolsOf has a full set to return either way.
    std::string decimal = ".", group = ",", minus = "-", percent = "%", permille = "\u2030", nan = "NaN",
                infinity = "Infinity";
};

Symbols SymbolsOf(const Culture& c) {
    Symbols s;
    if (c.invariant()) return s;
    UErrorCode st = U_ZERO_ERROR;
    icu::DecimalFormatSymbols d(CultureLocale(c), st);
    if (U_FAILURE(st)) return s;
    using D = icu::DecimalFormatSymbols;
    // ICU holds symbols as UTF-16 while the output is UTF-8. A symbol may take several bytes,
    // which is why the fields are strings and the code appends them instead of writing single
    // characters.
    s.decimal = Utf8(d.getSymbol(D::kDecimalSeparatorSymbol));
    s.group = Utf8(d.getSymbol(D::kGroupingSeparatorSymbol));
    s.minus = Utf8(d.getSymbol(D::kMinusSignSymbol));
    s.percent = Utf8(d.getSymbol(D::kPercentSymbol));
    s.permille = Utf8(d.getSymbol(D::kPerMillSymbol));
    s.nan = Utf8(d.getSymbol(D::kNaNSymbol));
    s.infinity = Utf8(d.getSymbol(D::kInfinitySymbol));
    return s;
}

// A number held exactly as decimal digits: value = (neg ? -1 : 1) * 0.digits * 10^point,
// that is `point` digits before the decimal point. No leading zeros; empty digits is zero.
struct Dec {
    // -123.45 is held as neg, digits "12345" and point 3; 0.005 as digits "5" and point -2. neg
    // can stay set on a zero, from a negative zero or after rounding, so code that writes a sign
    // must also test isZero.
    bool neg = false;
    std::string digits;
    int point = 0;
    bool isZero() const { return digits.empty(); }
};

void Normalize(Dec& d) {
    // "007.50" arrives as digits "00750" with point 3. Dropping two leading zeros moves the point
    // to 1, dropping the trailing zero leaves it there, and "75" with point 1 is 7.5. A zero gets
    // point 0.
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
    d.digits.erase(0, lead);
    d.point -= static_cast<int>(lead);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.point = 0;
}

// From a plain decimal text "-123.4500".
Dec FromText(std::string_view t) {
    // The decimal point is taken out and remembered as the length of the integer part, so ".5" and
    // "5." read as well. Nothing is checked: the text must hold only a sign, digits and one point,
    // without exponent or separators.
    Dec d;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        d.neg = t[0] == '-';
        t.remove_prefix(1);
    }
    size_t dot = t.find('.');
    std::string_view ip = t.substr(0, dot), fp = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    d.digits = std::string(ip) + std::string(fp);
    d.point = static_cast<int>(ip.size());
    Normalize(d);
    return d;
}

// The exact value of a finite double.
Dec FromDouble(double v) {
    // A finite double is a whole number times a power of two, so k binary places need exactly k
    // decimal places. For 0.375 the shifting leaves mant 3 and e2 -3, and to_chars with three
    // places writes "0.375" with nothing rounded. Later rounding then works on the true value:
    // 1.005 is really 1.00499..., so two decimals give 1.00.
    Dec d;
    if (v == 0) {
        d.neg = std::signbit(v);
        return d;
    }
    int exp = 0;
    double m = std::frexp(std::fabs(v), &exp);
    std::uint64_t mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
    int e2 = exp - 53;
    while (mant != 0 && (mant & 1) == 0) {
        mant >>= 1;
        ++e2;
    }
    int frac = e2 < 0 ? -e2 : 0;
    // The largest double has 309 digits before the point; 330 holds them with the sign and the
    // point, on top of the fraction.
    std::string buf(static_cast<size_t>(frac) + 330, '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, frac);
    buf.resize(static_cast<size_t>(r.ptr - buf.data()));
    return FromText(buf);
}

Dec FromInteger(bool neg, std::uint64_t mag) {
    Dec d;
    d.neg = neg;
    d.digits = std::to_string(mag);
    d.point = static_cast<int>(d.digits.size());
    Normalize(d);
    return d;
}

// Rounds to `n` significant digits, midpoints away from zero.
void RoundSignificant(Dec& d, int n) {
    // The first dropped digit decides alone, which is enough because the digits are exact. A carry
    // runs left over nines: 0.999 to two digits goes from "99" to "00", and the inserted 1 with
    // the point raised by one makes it 1. With n 0 only the carry can remain, so 7 becomes 10.
    if (n < 0) n = 0;
    if (static_cast<int>(d.digits.size()) <= n) return;
    bool up = d.digits[static_cast<size_t>(n)] >= '5';
    d.digits.resize(static_cast<size_t>(n));
    if (up) {
        int i = n - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    Normalize(d);
}

// Rounds to `n` digits after the decimal point, midpoints away from zero.
void RoundFraction(Dec& d, int n) {
    if (d.isZero()) return;
    // keep is how many significant digits survive. Below zero, the value is under a tenth of the
    // last place and becomes zero: 0.004 to one decimal has point -2 and keep -1.
    int keep = d.point + n;
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    // Here the first digit stands just after the last kept place, so the result is either zero or
    // one unit of that place. 0.05 to one decimal has point -1; its 5 rounds up, and digits "1"
    // with point 0 are 0.1. RoundSignificant is not needed for this case.
    if (keep == 0) {
        bool up = d.digits[0] >= '5';
        d.digits = up ? "1" : "";
        d.point = up ? d.point + 1 : 0;
        Normalize(d);
        return;
    }
    RoundSignificant(d, keep);
}

// Digits before the point (at least "0") and exactly `frac` digits after it.
void Split(const Dec& d, int frac, std::string& ip, std::string& fp) {
    ip.clear();
    fp.clear();
    // Places outside the stored digits are zeros, both the trimmed ones before the point and those
    // a negative point puts after it: 0.05 (digits "5", point -1) with two places gives "0" and
    // "05". Digits beyond frac are cut without rounding, so callers round first or choose frac to
    // cover them.
    for (int i = 0; i < d.point; ++i) ip.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
    if (ip.empty()) ip.push_back('0');
    for (int i = 0; i < frac; ++i) {
        int k = d.point + i;
        fp.push_back(k >= 0 && k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(k)] : '0');
    }
}

std::string Group(const std::string& ip, const std::string& sep) {
    std::string out;
    int n = static_cast<int>(ip.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes in where the number of digits still to come is a multiple of three: in
        // "1234567" before the 2 and before the 5. The culture changes the separator but not the
        // group size.
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out.push_back(ip[static_cast<size_t>(i)]);
    }
    return out;
}

// A format item's number: an integer of its kind, or a floating value, or an exact decimal.
struct Number {
    // kind tells which fields count. The source form is kept because D, X and the shortest forms
    // need the integer, its width or the floating kind; the other forms start from exact(). That
    // call needs a finite value, which FormatNumber tests before anything else.
    enum Kind { Integer, Single, Double, Decimal } kind = Integer;
    bool neg = false;
    std::uint64_t mag = 0;       // Integer
    int bits = 32;               // Integer: the width, for X of a negative number
    double d = 0;                // Single, Double
    std::string decimalText;     // Decimal
    bool finite() const { return (kind != Single && kind != Double) || std::isfinite(d); }
    Dec exact() const {
        switch (kind) {
            case Integer: return FromInteger(neg, mag);
            case Decimal: return FromText(decimalText);
            default: return FromDouble(d);
        }
    }
};

std::optional<Number> NumberOf(const engine::Value& v) {
    using K = engine::Value::Kind;
    Number n;
    auto sint = [&](std::int64_t x, int bits) {
        n.kind = Number::Integer;
        n.neg = x < 0;
        // Adding 1 before the negation keeps the smallest 64-bit value from overflowing. For -128
        // it gives 127 + 1 = 128.
        n.mag = x < 0 ? static_cast<std::uint64_t>(-(x + 1)) + 1 : static_cast<std::uint64_t>(x);
        n.bits = bits;
    };
    auto uint = [&](std::uint64_t x, int bits) {
        n.kind = Number::Integer;
        n.mag = x;
        n.bits = bits;
    };
    switch (v.kind()) {
        case K::SByte: sint(*v.get<std::int8_t>(), 8); break;
        case K::Int16: sint(*v.get<std::int16_t>(), 16); break;
        case K::Int32: sint(*v.get<std::int32_t>(), 32); break;
        case K::Int64: sint(*v.get<std::int64_t>(), 64); break;
        case K::Byte: uint(*v.get<std::uint8_t>(), 8); break;
        case K::UInt16: uint(*v.get<std::uint16_t>(), 16); break;
        case K::UInt32: uint(*v.get<std::uint32_t>(), 32); break;
        case K::UInt64: uint(*v.get<std::uint64_t>(), 64); break;
        case K::Float:
            n.kind = Number::Single;
            // A float widens to double without loss. The kind Single records that it was a float,
            // so the shortest text is later sought for a float and not for the longer double.
            n.d = *v.get<float>();
            n.neg = std::signbit(n.d);
            break;
        case K::Double:
            n.kind = Number::Double;
            n.d = *v.get<double>();
            n.neg = std::signbit(n.d);
            break;
        case K::Decimal:
            n.kind = Number::Decimal;
            n.decimalText = v.get<engine::Decimal>()->ToString();
            n.neg = v.get<engine::Decimal>()->negative();
            break;
        // Kinds outside the list, such as booleans, texts and enum values, are no numbers here;
        // FormatValue writes them by their own text.
        default: return std::nullopt;
    }
    return n;
}

std::string Localize(std::string_view invariant, const Symbols& s) {
    // The minus of an exponent is replaced as well as the leading one. The input must therefore be
    // a bare number text, in which "." and "-" have no other meaning.
    std::string out;
    for (char ch : invariant) {
        if (ch == '.') out += s.decimal;
        else if (ch == '-') out += s.minus;
        else out.push_back(ch);
    }
    return out;
}

std::string NonFinite(const Number& n, const Symbols& s) {
    if (std::isnan(n.d)) return s.nan;
    return n.d < 0 ? s.minus + s.infinity : s.infinity;
}

// A value that has rounded to zero loses its sign: -0.001 with F2 is "0.00".
std::string Sign(const Dec& d, const Symbols& s) { return d.neg && !d.isZero() ? s.minus : std::string(); }

// "E+ddd" style exponent.
std::string Exponent(int e, char letter, int minDigits, bool plusSign, const Symbols& s) {
    // minDigits is a lower bound: -7 with three digits gives "E-007", and a longer exponent is
    // written whole. plusSign has a say only for zero and positive exponents.
    std::string digits = std::to_string(e < 0 ? -e : e);
    while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
    std::string out(1, letter);
    if (e < 0) out += s.minus;
    else if (plusSign) out += "+";
    return out + digits;
}

std::string Scientific(Dec d, int precision, char letter, int minExpDigits, bool trimZeros, const Symbols& s) {
    // One digit stands before the point, so precision 2 keeps three: 1234.5 (point 4) becomes
    // "123", the exponent is 4 - 1 = 3 and the text "1.23E+003". The exponent is taken after the
    // rounding, since a carry such as 9.99 to 10 raises the point.
    RoundSignificant(d, precision + 1);
    int e = d.isZero() ? 0 : d.point - 1;
    std::string mant = d.digits.empty() ? "0" : d.digits;
    while (static_cast<int>(mant.size()) < precision + 1) mant.push_back('0');
    if (trimZeros)
        while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
    std::string out = Sign(d, s) + mant.substr(0, 1);
    if (mant.size() > 1) out += s.decimal + mant.substr(1);
    return out + Exponent(e, letter, minExpDigits, true, s);
}

// The percent and currency forms take the culture's own pattern from ICU.
std::optional<std::string> IcuForm(const Number& n, bool currency, int precision, const Culture& c) {
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale loc = c.invariant() ? icu::Locale("en_US_POSIX") : CultureLocale(c);
    std::unique_ptr<icu::NumberFormat> f(currency ? icu::NumberFormat::createCurrencyInstance(loc, st)
                                                  : icu::NumberFormat::createPercentInstance(loc, st));
    if (U_FAILURE(st) || !f) return std::nullopt;
    f->setMinimumFractionDigits(precision);
    f->setMaximumFractionDigits(precision);
    // ICU's default sends halves to the even neighbour; this setting sends them away from zero, as
    // the rounding in this file does.
    f->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    // The number reaches ICU as decimal text and not as a double, so none of its digits are lost:
    // 1234.5 goes over as "0.12345E4", straight from the digits and the point of Dec.
    Dec d = n.exact();
    std::string text;
    if (d.neg) text.push_back('-');
    if (d.isZero()) {
        text.push_back('0');
    } else {
        text.append("0.").append(d.digits).push_back('E');
        text.append(std::to_string(d.point));
    }
    icu::Formattable num(icu::StringPiece(text), st);
    if (U_FAILURE(st)) return std::nullopt;
    icu::UnicodeString out;
    f->format(num, out, st);
    if (U_FAILURE(st)) return std::nullopt;
    return Utf8(out);
}

// ---------------- custom forms: 0 # . , % E0 'literal' ; ----------------

std::vector<std::string> Sections(std::string_view spec) {
    // Quotes and escapes are copied with their marks because Custom reads the chosen section again
    // and needs them to tell literals from digit places. "0;'a;b'" has two sections, as the quoted
    // semicolon does not split. Even an empty text gives one section, so sections[0] exists.
    std::vector<std::string> out(1);
    char quote = 0;
    for (size_t i = 0; i < spec.size(); ++i) {
        char ch = spec[i];
        if (quote) {
            if (ch == quote) quote = 0;
            out.back().push_back(ch);
        } else if (ch == '\\' && i + 1 < spec.size()) {
            // The escaped character is taken along with its backslash, so that an escaped ; does
            // not split and an escaped quote does not open a literal.
            out.back().push_back(ch);
            out.back().push_back(spec[++i]);
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            out.back().push_back(ch);
        } else if (ch == ';') {
            out.emplace_back();
        } else {
            out.back().push_back(ch);
        }
    }
    return out;
}

struct Token {
    // The parts of a section in writing order. Digit places carry no digit yet: which digits they
    // get is known only once the whole section is read.
    enum Kind { Digit0, DigitHash, Point, Literal, Exp } kind;
    std::string text;  // Literal: the text; Exp: letter, sign rule and digit count below
    char expLetter = 'E';
    bool expPlus = false;
    int expDigits = 1;
};

// The work goes in passes: choose a section, read it into tokens while counting places, scale and
// round the number to those places, then walk the tokens to write. Writing cannot start during the
// reading, because a later percent sign, comma or fraction place still changes the digits.
std::string Custom(const Number& n, std::string_view spec, const Symbols& s) {
    std::vector<std::string> sections = Sections(spec);
    Dec value = n.exact();
    const std::string* section = &sections[0];
    bool negSection = false;
    // A section of its own for negative numbers brings its own marks, so the minus is left out: -5
    // with "0;(0)" gives "(5)". If that section is empty, the first one is used and the minus
    // comes back.
    if (value.neg && !value.isZero() && sections.size() >= 2 && !sections[1].empty()) {
        section = &sections[1];
        negSection = true;
    } else if (value.isZero() && sections.size() >= 3 && !sections[2].empty()) {
        section = &sections[2];
    }
    // Tokens and the layout of the digits.
    std::vector<Token> tokens;
    bool seenPoint = false, grouping = false, anyDigit = false;
    int scale = 0;  // powers of ten
    // The places count both 0 and #. intZeros runs from the first 0 to the point and fracZeros
    // from the point to the last 0: these must be filled even with zeros. "#0#.0##" gives 3
    // integer places with 2 zeros, and 3 fraction places with 1.
    int intPlaces = 0, intZeros = 0, fracPlaces = 0, fracZeros = 0;
    bool firstZeroSeen = false;
    int pendingCommas = 0;
    std::string_view f = *section;
    for (size_t i = 0; i < f.size(); ++i) {
        char ch = f[i];
        auto literal = [&](std::string t) {
            if (pendingCommas && !seenPoint) pendingCommas = 0;
            tokens.push_back({Token::Literal, std::move(t)});
        };
        if (ch == '0' || ch == '#') {
            // What a comma means depends on what follows it. Between digit places it asks for
            // grouping; directly before the point or at the end it divides by a thousand. 1234567
            // with "0," has its point moved from 7 to 4 and is written as 1235.
            if (pendingCommas) {
                if (!seenPoint && anyDigit) grouping = true;
                pendingCommas = 0;
            }
            anyDigit = true;
            if (!seenPoint) {
                ++intPlaces;
                if (ch == '0') firstZeroSeen = true;
                if (firstZeroSeen) ++intZeros;
            } else {
                ++fracPlaces;
                if (ch == '0') fracZeros = fracPlaces;
            }
            tokens.push_back({ch == '0' ? Token::Digit0 : Token::DigitHash, ""});
        } else if (ch == '.') {
            // A further point in the section is skipped and adds no separator.
            if (!seenPoint) {
                scale -= 3 * pendingCommas;
                pendingCommas = 0;
                seenPoint = true;
                tokens.push_back({Token::Point, ""});
            }
        } else if (ch == ',') {
            if (!seenPoint) ++pendingCommas;
        } else if (ch == '%') {
            scale += 2;
            literal(s.percent);
        } else if (f.substr(i, 3) == "\u2030") {
            // The sign takes three bytes in UTF-8; the comparison covers them together and i then
            // steps over the other two.
            scale += 3;
            literal(s.permille);
            i += 2;
        } else if ((ch == 'E' || ch == 'e') && i + 1 < f.size() &&
                   (f[i + 1] == '0' || ((f[i + 1] == '+' || f[i + 1] == '-') && i + 2 < f.size() && f[i + 2] == '0'))) {
            // This is reached only when a 0 follows the letter, directly or after a sign; an E
            // inside a word is plain text. "E+0" shows a plus on positive exponents, "E-0" and
            // "E0" show none.
            Token t{Token::Exp, ""};
            t.expLetter = ch;
            size_t j = i + 1;
            if (f[j] == '+' || f[j] == '-') {
                t.expPlus = f[j] == '+';
                ++j;
            }
            int digits = 0;
            while (j < f.size() && f[j] == '0') {
                ++digits;
                ++j;
            }
            t.expDigits = digits;
            tokens.push_back(t);
            // j stands after the last 0; the loop's own increment makes up for the step back.
            i = j - 1;
        } else if (ch == '\\' && i + 1 < f.size()) {
            literal(std::string(1, f[++i]));
        } else if (ch == '\'' || ch == '"') {
            size_t end = f.find(ch, i + 1);
            // A quote that is not closed runs to the end of the section.
            if (end == std::string_view::npos) end = f.size();
            literal(std::string(f.substr(i + 1, end - i - 1)));
            i = end;
        } else {
            literal(std::string(1, ch));
        }
    }
    if (!seenPoint) scale -= 3 * pendingCommas;
    // Scaling by a power of ten only moves the point, so no digit is lost before the rounding.
    value.point += scale;

    bool scientific = false;
    int exponent = 0;
    for (const Token& t : tokens)
        if (t.kind == Token::Exp) scientific = true;
    if (scientific) {
        int lead = intPlaces > 0 ? intPlaces : 1;
        // The number is shifted to fill the integer places and the shift becomes the exponent.
        // 12345 with "0.00E+0" has lead 1 and exponent 5 - 1 = 4, and 1.2345 rounds to 1.23. With
        // "00.0E+0" lead is 2, and the result is "12.3E+3".
        if (!value.isZero()) {
            exponent = value.point - lead;
            value.point = lead;
        }
        RoundFraction(value, fracPlaces);
        // For 9.996 with "0.00E+0" the rounding gives 10 with point 2; the point returns to 1, the
        // exponent rises to 1 and the text is "1.00E+1".
        if (!value.isZero() && value.point > lead) {  // rounding carried into a new digit
            ++exponent;
            value.point = lead;
        }
    } else {
        RoundFraction(value, fracPlaces);
    }
    std::string ip, fp;
    Split(value, fracPlaces, ip, fp);
    // The single 0 that Split supplies is not a digit to show by itself: "#.0" writes 0.5 as ".5",
    // while "0.0" gets its 0 from the padding that follows.
    if (ip == "0") ip.clear();
    while (static_cast<int>(ip.size()) < intZeros) ip.insert(ip.begin(), '0');
    // Trailing zeros are cut back no further than the last 0 place: 1.5 with "0.0##" is split with
    // "500" after the point, which shrinks to "5".
    int keepFrac = fracPlaces;
    while (keepFrac > fracZeros && fp[static_cast<size_t>(keepFrac) - 1] == '0') --keepFrac;
    fp.resize(static_cast<size_t>(keepFrac));
    // Grouping comes after the padding so that the filled zeros are grouped too: 12 with "0,000"
    // gives "0,012".
    if (grouping) ip = Group(ip, s.group);

    // Lay the digits out: integer digits right to left into the integer places
    // (the leftmost place takes what is left; grouped digits all go to it),
    // fraction digits left to right.
    std::vector<std::string> places(static_cast<size_t>(std::max(intPlaces, 0)));
    if (!places.empty()) {
        if (grouping) {
            places[0] = ip;
        } else {
            // 12345 with "0-00" has three places: 5 and 4 go to the last two, the first takes
            // "123", and the text is "123-45". When the number is shorter than the places, those
            // on the left stay empty.
            int len = static_cast<int>(ip.size());
            for (int k = intPlaces - 1, idx = len - 1; k >= 1; --k, --idx)
                if (idx >= 0) places[static_cast<size_t>(k)] = std::string(1, ip[static_cast<size_t>(idx)]);
            int lead = len - (intPlaces - 1);
            if (lead > 0) places[0] = ip.substr(0, static_cast<size_t>(lead));
        }
    }
    std::string out;
    int intSeen = 0, fracSeen = 0;
    bool inFrac = false;
    for (const Token& t : tokens) {
        switch (t.kind) {
            case Token::Digit0:
            case Token::DigitHash:
                if (!inFrac) {
                    out += places[static_cast<size_t>(intSeen++)];
                } else {
                    if (fracSeen < static_cast<int>(fp.size())) out.push_back(fp[static_cast<size_t>(fracSeen)]);
                    ++fracSeen;
                }
                break;
            case Token::Point:
                if (intPlaces == 0 && !scientific) out += ip;  // no integer place: the digits go before the point
                inFrac = true;
                // A fraction that was cut to nothing takes the separator with it: 3 with "0.##" is
                // "3".
                if (!fp.empty()) out += s.decimal;
                break;
            case Token::Literal: out += t.text; break;
            case Token::Exp:
                out += Exponent(exponent, t.expLetter, t.expDigits, t.expPlus, s);
                inFrac = true;
                break;
        }
    }
    bool allZero = value.isZero();
    // The minus stands before the whole text, leading literals included.
    if (value.neg && !allZero && !negSection) out = s.minus + out;
    return out;
}

std::optional<std::string> FormatNumber(const Number& n, std::string_view spec, const Culture& c, std::string* error) {
    Symbols s = SymbolsOf(c);
    // Infinities and NaN are written before the format is read, so D and X give no error for them,
    // and the code below may ask for exact digits.
    if (!n.finite()) return NonFinite(n, s);
    auto fail = [&](const std::string& what) -> std::optional<std::string> {
        if (error) *error = what;
        return std::nullopt;
    };
    // Standard form: one letter and an optional precision of up to two digits.
    char letter = spec.empty() ? 'G' : spec[0];
    int precision = -1;
    bool standard = spec.empty();
    if (!spec.empty() && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
        std::string_view rest = spec.substr(1);
        // A letter followed only by digits counts as a standard form even when the letter is
        // unknown, which ends in the error at the bottom; a letter followed by anything else is a
        // custom form. Nine digits is the limit because such a number fits an int, so stoi does
        // not throw.
        bool digits = rest.size() <= 9;
        for (char ch : rest) digits = digits && ch >= '0' && ch <= '9';
        if (digits) {
            standard = true;
            if (!rest.empty()) precision = std::stoi(std::string(rest));
        }
    }
    if (!standard) return Custom(n, spec, s);
    char up = static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter);
    Dec d = n.exact();
    std::string ip, fp;
    switch (up) {
        case 'F':
        case 'N': {
            // Rounding comes before the grouping, as a carry can add an integer digit: 999.999
            // with N2 rounds to 1000.00 and is then written as "1,000.00" in the invariant
            // culture.
            int p = precision < 0 ? 2 : precision;
            RoundFraction(d, p);
            Split(d, p, ip, fp);
            if (up == 'N') ip = Group(ip, s.group);
            return Sign(d, s) + ip + (p > 0 ? s.decimal + fp : std::string());
        }
        case 'D': {
            if (n.kind != Number::Integer) return fail("The format D is for whole numbers");
            // The precision counts digits without the sign: -5 with D3 gives "-005".
            std::string t = std::to_string(n.mag);
            while (precision > 0 && static_cast<int>(t.size()) < precision) t.insert(t.begin(), '0');
            return (n.neg && n.mag ? s.minus : std::string()) + t;
        }
        case 'X': {
            if (n.kind != Number::Integer) return fail("The format X is for whole numbers");
            std::uint64_t v = n.mag;
            if (n.neg) {
                // This is the two's complement at the value's own width. For -1 the magnitude less
                // 1 is 0, its complement has 64 ones, and the mask leaves 32 of them for an Int32:
                // "FFFFFFFF". The test on bits is needed because a shift by 64 is undefined.
                v = ~(n.mag - 1);
                if (n.bits < 64) v &= (std::uint64_t(1) << n.bits) - 1;
            }
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
            std::string t(buf, r.ptr);
            for (char& ch : t)
                if (letter == 'X' && ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
            while (precision > 0 && static_cast<int>(t.size()) < precision) t.insert(t.begin(), '0');
            return t;
        }
        case 'E': return Scientific(d, precision < 0 ? 6 : precision, letter, 3, false, s);
        case 'G':
        case 'R': {
            // R ignores its precision, and G with no precision or with 0 takes the same way.
            if (precision <= 0 || up == 'R') {
                // The shortest text that reads back as the same number.
                if (n.kind == Number::Single) return Localize(engine::FormatFloat(static_cast<float>(n.d)), s);
                if (n.kind == Number::Double) return Localize(engine::FormatDouble(n.d), s);
                if (n.kind == Number::Integer) return (n.neg && n.mag ? s.minus : std::string()) + std::to_string(n.mag);
                return Localize(n.decimalText, s);
            }
            RoundSignificant(d, precision);
            int e = d.isZero() ? 0 : d.point - 1;
            // G counts significant digits. 1234.5 with G3 rounds to "123"; its exponent 3 is not
            // below 3, so it is written "1.23E+03", while G5 gives "1234.5". Small numbers stay in
            // fixed form down to exponent -4, so 0.0001 is written out.
            if (e > -5 && e < precision) {
                int frac = std::max(0, static_cast<int>(d.digits.size()) - d.point);
                Split(d, frac, ip, fp);
                return Sign(d, s) + ip + (frac > 0 ? s.decimal + fp : std::string());
            }
            return Scientific(d, precision - 1, letter == 'g' ? 'e' : 'E', 2, true, s);
        }
        case 'P':
        case 'C': {
            std::optional<std::string> t = IcuForm(n, up == 'C', precision < 0 ? 2 : precision, c);
            if (!t) return fail("The culture has no form for the format " + std::string(spec));
            return t;
        }
        default: return fail("Unknown number format " + std::string(spec));
    }
}

}  // namespace

std::optional<std::string> CompositeFormat::FormatValue(const engine::Value& v, std::string_view spec,
                                                        const Culture& culture, std::string* error) {
    // The kind decides: null is the empty text whatever the format, a number follows the format,
    // and any other value is written by its own ToString with the format left unread.
    if (v.isNull()) return std::string();
    if (std::optional<Number> n = NumberOf(v)) return FormatNumber(*n, spec, culture, error);
    return v.ToString();
}

// The format is walked once from left to right. Texts of the values are appended and not scanned
// again, so braces inside them are copied as they are. One bad item gives up the whole result,
// including what was already written.
std::optional<std::string> CompositeFormat::Format(std::string_view format, const std::vector<engine::Value>& args,
                                                   const Culture& culture, std::string* error) {
    auto fail = [&](const std::string& what) -> std::optional<std::string> {
        if (error) *error = what;
        return std::nullopt;
    };
    std::string out;
    size_t i = 0;
    while (i < format.size()) {
        char ch = format[i];
        // The brace that closes an item is stepped over together with the item, so a } met here is
        // either half of a pair or unmatched.
        if (ch == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            return fail("Input string was not in a correct format: unmatched } at " + std::to_string(i));
        }
        if (ch != '{') {
            out.push_back(ch);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // The item ends at the first }, so its number format cannot hold a brace, not even in
        // quotes.
        size_t close = format.find('}', i);
        if (close == std::string_view::npos)
            return fail("Input string was not in a correct format: unmatched { at " + std::to_string(i));
        std::string_view item = format.substr(i + 1, close - i - 1);
        if (item.find('{') != std::string_view::npos)
            return fail("Input string was not in a correct format: { inside an item at " + std::to_string(i));
        // The colon is looked for first and the comma only in front of it. In "{0:#,##0}" the
        // comma therefore belongs to the number format and is not taken as an alignment.
        size_t colon = item.find(':');
        std::string_view head = item.substr(0, colon);
        std::string_view spec = colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
        size_t comma = head.find(',');
        std::string_view idx = head.substr(0, comma);
        while (!idx.empty() && idx.back() == ' ') idx.remove_suffix(1);
        int index = -1;
        // from_chars takes no leading blank and no plus sign, and the whole text must be used up,
        // so "{ 0}", "{+1}" and "{1a}" are bad items. A number too large for an int is caught
        // through ec.
        auto r = std::from_chars(idx.data(), idx.data() + idx.size(), index);
        if (idx.empty() || r.ec != std::errc() || r.ptr != idx.data() + idx.size() || index < 0)
            return fail("Input string was not in a correct format: bad item {" + std::string(item) + "}");
        if (index >= static_cast<int>(args.size()))
            return fail("Index (zero based) must be greater than or equal to zero and less than the size of the "
                        "argument list: {" + std::string(item) + "}");
        int align = 0;
        if (comma != std::string_view::npos) {
            std::string_view a = head.substr(comma + 1);
            while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
            while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
            auto ra = std::from_chars(a.data(), a.data() + a.size(), align);
            if (a.empty() || ra.ec != std::errc() || ra.ptr != a.data() + a.size())
                return fail("Input string was not in a correct format: bad alignment {" + std::string(item) + "}");
        }
        std::optional<std::string> text = FormatValue(args[static_cast<size_t>(index)], spec, culture, error);
        // FormatValue has already stored its message, so fail is not called again.
        if (!text) return std::nullopt;
        // A positive alignment puts the spaces before the text, a negative one after it: "abc" in
        // "{0,8}" gets five spaces in front. A text longer than the width is not cut.
        size_t width = static_cast<size_t>(align < 0 ? -align : align);
        size_t len = 0;
        // This counts code points and not bytes. Continuation bytes in UTF-8 begin with the bits
        // 10 and are passed over, so a two-byte letter takes one column.
        for (unsigned char c : *text) len += (c & 0xC0) != 0x80;
        if (len < width) {
            std::string pad(width - len, ' ');
            *text = align < 0 ? *text + pad : pad + *text;
        }
        out += *text;
        i = close + 1;
    }
    return out;
}

}  // namespace Brelum
