// The invariant texts of numbers and their parsing: the general form the base
// library writes by default (shortest round-trip digits, plain notation for
// moderate magnitudes, "d.dddE+XX" beyond them, "NaN", "Infinity"), the pieces
// other general forms are laid out from (SplitScientific, WriteGeneral), and the
// invariant readers of numbers.
//
// Every binder hop and text block that shows a number comes through
// FormatDoubleTo / FormatFloatTo, so they are written for speed: the shortest
// digits come as one integer and a decimal exponent from fmt's shortest-digit
// search, and the text is laid out from them once, with fixed-size copies into
// the caller's buffer (which is why it must hold kNumberTextMax bytes).
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/value.hpp"

namespace engine {

namespace {

// Copies 16 bytes: one load and one store.
[[gnu::always_inline]] inline void Copy16(char* to, const char* from) { std::memcpy(to, from, 16); }

// Shortest round-trip digits of a finite, non-zero magnitude: the significand
// and the decimal exponent of its last digit. fmt's search (Dragonbox) gives
// the shortest digits that read back to the same value, the nearest of them
// when there are several, as std::to_chars does, and strips trailing zeros;
// the number-text tests hold the layout to std::to_chars's digits.
template <class F>
[[gnu::always_inline]] inline std::uint64_t ShortestDigits(F magnitude, int& exponent) {
    const auto dec = fmt::detail::dragonbox::to_decimal(magnitude);
    exponent = dec.exponent;
    return dec.significand;
}

constexpr std::uint64_t kPow10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

// Decimal digits of v (1 for 0).
[[gnu::always_inline]] inline int DigitCount(std::uint64_t v) {
    const int t = ((64 - __builtin_clzll(v | 1)) * 1233) >> 12;  // about log10(2) per bit
    return t + (v >= kPow10[t]);
}

// The eight decimal digits of v < 10^8, leading zeros included, as ASCII
// bytes, the first digit in the lowest byte: the two halves of four digits,
// then pairs, then single digits are split in parallel lanes of one word.
[[gnu::always_inline]] inline std::uint64_t EightDigits(std::uint64_t v) {
    std::uint64_t x = (v / 10000) | ((v % 10000) << 32);
    std::uint64_t t = ((x * 10486) >> 20) & 0x0000007F0000007FULL;  // / 100 in each 32-bit lane
    x = t | ((x - 100 * t) << 16);
    t = ((x * 103) >> 10) & 0x000F000F000F000FULL;  // / 10 in each 16-bit lane
    x = t | ((x - 10 * t) << 8);
    return x | 0x3030303030303030ULL;
}

__extension__ typedef unsigned __int128 Text16;  // up to 16 bytes of text, the first in the lowest byte

// A text of at most 16 bytes into `out` by one 16-byte store, so that the
// caller's loads of its words come straight from that store.
[[gnu::always_inline]] inline void Store16(char* out, Text16 t) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_set_epi64x(static_cast<long long>(static_cast<std::uint64_t>(t >> 64)),
                                    static_cast<long long>(static_cast<std::uint64_t>(t))));
#else
    std::memcpy(out, &t, 16);
#endif
}

// The general form of a finite, non-zero number in plain notation when it
// takes at most 16 bytes, laid out in registers; null when it does not (the
// scientific forms and the long texts).
template <class F>
[[gnu::always_inline]] inline char* LayOutShortPlain(char* out, F v, int sciFrom) {
    int exp = 0;
    const std::uint64_t s = ShortestDigits(std::fabs(v), exp);
    const int n = DigitCount(s);
    const int first = n - 1 + exp;  // exponent of the first digit
    if (first >= sciFrom || first < -4 || n > 14) return nullptr;
    const Text16 digits = n <= 8 ? Text16(EightDigits(s) >> (8 * (8 - n)))
                                 : Text16(EightDigits(s / 100000000) >> (8 * (16 - n))) |
                                       (Text16(EightDigits(s % 100000000)) << (8 * (n - 8)));
    Text16 t;
    int len;
    if (first < 0) {
        // "0.", up to three zeros, the digits.
        const int lead = 1 - first;
        len = lead + n;
        if (len > 15) return nullptr;
        t = Text16(0x303030302E30ULL & ((1ULL << (8 * lead)) - 1)) | (digits << (8 * lead));
    } else if (n <= first + 1) {
        // A whole number: the digits and zeros up to the point.
        len = first + 1;
        const Text16 zeros = ((Text16(1) << (8 * len)) - 1) & ~((Text16(1) << (8 * n)) - 1);
        t = digits | (zeros & ((Text16(0x3030303030303030ULL) << 64) | 0x3030303030303030ULL));
    } else {
        const int whole = first + 1;  // digits before the point
        len = n + 1;
        t = (digits & ((Text16(1) << (8 * whole)) - 1)) | (Text16('.') << (8 * whole)) |
            ((digits >> (8 * whole)) << (8 * whole + 8));
    }
    if (std::signbit(v)) {
        t = (t << 8) | '-';
        ++len;
    }
    Store16(out, t);
    return out + len;
}

// The general form of a finite, non-zero number from its shortest digits:
// plain notation while the exponent of the first digit lies in [-4, sciFrom),
// else "d.dddE+XX" with at least two exponent digits. `out` has room for
// kNumberTextMax bytes; bytes after the returned end may be written.
template <class F>
char* LayOutGeneral(char* out, F v, int sciFrom) {
    int exp = 0;
    const std::uint64_t significand = ShortestDigits(std::fabs(v), exp);
    // Digits first, into a zeroed buffer wide enough for the 16-byte copies.
    char digits[32] = {};
    const int n = static_cast<int>(std::to_chars(digits, digits + 20, significand).ptr - digits);
    const int first = n - 1 + exp;  // exponent of the first digit
    char* o = out;
    if (std::signbit(v)) *o++ = '-';
    if (first >= sciFrom || first < -4) {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = '.';
            Copy16(o, digits + 1);  // at most 16 more digits
            o += n - 1;
        }
        *o++ = 'E';
        *o++ = first < 0 ? '-' : '+';
        const int a = first < 0 ? -first : first;
        if (a < 10) *o++ = '0';
        return std::to_chars(o, o + 4, a).ptr;
    }
    if (first < 0) {
        // "0." and up to three zeros, then every digit.
        std::memcpy(o, "0.000", 5);
        o += 1 - first;
        Copy16(o, digits);
        Copy16(o + 16, digits + 16);
        return o + n;
    }
    const int whole = first + 1;  // digits before the point, at most 15
    Copy16(o, digits);
    if (n <= whole) {
        // A whole number: its digits and the zeros up to the point.
        Copy16(o + 16, digits + 16);
        std::memcpy(o + n, "0000000000000000", 16);
        return o + whole;
    }
    o[whole] = '.';
    Copy16(o + whole + 1, digits + whole);  // at most 16 digits after the point
    return o + n + 1;
}

// The base library's general form of a float or a double.
template <class F>
char* FormatGeneralTo(char* out, F v) {
    constexpr bool isFloat = std::is_same_v<F, float>;
    auto put = [out](const char* text, std::size_t n) {
        std::memcpy(out, text, n);
        return out + n;
    };
    if (std::isnan(v)) return put("NaN", 3);
    if (std::isinf(v)) return v > 0 ? put("Infinity", 8) : put("-Infinity", 9);
    // A whole number below the point where the spacing of the type passes 1 (2^24
    // for float, and below 1E+15 for double): its shortest digits are its integer
    // digits, and its general form is the integer's text.
    const double d = v;
    const double whole = isFloat ? 16777216.0 : 1e15;
    if (d != 0 && d > -whole && d < whole && d == static_cast<double>(static_cast<std::int64_t>(d)))
        return std::to_chars(out, out + kNumberTextMax, static_cast<std::int64_t>(d)).ptr;
    if (v == 0) return std::signbit(v) ? put("-0", 2) : put("0", 1);
    if (char* end = LayOutShortPlain(out, v, isFloat ? 9 : 15)) return end;
    return LayOutGeneral(out, v, isFloat ? 9 : 15);
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}
}  // namespace


SciDigits SplitScientific(const char* begin, const char* end) {
    SciDigits d;
    const char* p = begin;
    if (p < end && *p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e' && *p != 'E'; ++p)
        if (*p != '.' && d.count < static_cast<int>(sizeof d.digits)) d.digits[d.count++] = *p;
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    if (d.count == 0) d.digits[d.count++] = '0';
    if (p < end) {
        ++p;  // 'e'
        bool negExp = false;
        if (p < end && (*p == '+' || *p == '-')) negExp = *p++ == '-';
        int e = 0;
        std::from_chars(p, end, e);
        d.exponent = negExp ? -e : e;
    }
    return d;
}

char* WriteGeneral(char* out, const SciDigits& d, int sciFrom) {
    const int exp = d.exponent, n = d.count;
    if (d.negative) *out++ = '-';
    if (exp >= sciFrom || exp < -4) {
        *out++ = d.digits[0];
        if (n > 1) {
            *out++ = '.';
            std::memcpy(out, d.digits + 1, static_cast<size_t>(n - 1));
            out += n - 1;
        }
        *out++ = 'E';
        *out++ = exp < 0 ? '-' : '+';
        const int a = exp < 0 ? -exp : exp;
        if (a < 10) *out++ = '0';
        return std::to_chars(out, out + 8, a).ptr;
    }
    if (exp < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -exp - 1; ++i) *out++ = '0';
        std::memcpy(out, d.digits, static_cast<size_t>(n));
        return out + n;
    }
    const int intLen = exp + 1;
    if (n <= intLen) {
        std::memcpy(out, d.digits, static_cast<size_t>(n));
        out += n;
        for (int i = n; i < intLen; ++i) *out++ = '0';
        return out;
    }
    std::memcpy(out, d.digits, static_cast<size_t>(intLen));
    out += intLen;
    *out++ = '.';
    std::memcpy(out, d.digits + intLen, static_cast<size_t>(n - intLen));
    return out + (n - intLen);
}

char* FormatDoubleTo(char* out, double d) { return FormatGeneralTo(out, d); }
char* FormatFloatTo(char* out, float f) { return FormatGeneralTo(out, f); }

std::string FormatDouble(double d) {
    char buf[kNumberTextMax];
    return std::string(buf, FormatGeneralTo(buf, d));
}
std::string FormatFloat(float f) {
    char buf[kNumberTextMax];
    return std::string(buf, FormatGeneralTo(buf, f));
}

std::optional<double> ParseDouble(std::string_view s) {
    s = TrimView(s);
    if (s.empty()) return std::nullopt;
    if (s == "NaN") return std::nan("");
    if (s == "Infinity" || s == "+Infinity") return HUGE_VAL;
    if (s == "-Infinity") return -HUGE_VAL;
    if (s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || (s.front() == '-' && s.size() > 1 && s[1] == '+')) return std::nullopt;
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity (underflow gives zero), as the base library parses.
        bool neg = s.front() == '-';
        std::string tmp(s);
        double v = std::strtod(tmp.c_str(), nullptr);
        if (std::isinf(v)) return neg ? -HUGE_VAL : HUGE_VAL;
        return v;
    }
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return d;
}

std::optional<float> ParseFloat(std::string_view s) {
    auto d = ParseDouble(s);
    if (!d) return std::nullopt;
    return static_cast<float>(*d);
}

std::optional<std::int64_t> ParseInt64(std::string_view s) {
    s = TrimView(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::uint64_t> ParseUInt64(std::string_view s) {
    s = TrimView(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
    std::uint64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace engine
