// The general number texts written by FormatDoubleTo / FormatFloatTo against a
// slow reference written the plain way: std::to_chars's shortest scientific
// text, taken apart and laid out again. The two must agree byte for byte on the
// edges where the layout changes (plain and scientific notation, whole numbers,
// zeros, subnormals, powers of ten and of two) and on a million random floats
// and doubles.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/value.hpp"

namespace {

using namespace engine;

// The reference: whole numbers as integers, then the shortest scientific text
// of the type, split into digits and exponent and laid out in the general form.
std::string Reference(double d, bool isFloat) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    const double whole = isFloat ? 16777216.0 : 1e15;
    if (d != 0 && d > -whole && d < whole && d == static_cast<double>(static_cast<std::int64_t>(d)))
        return std::to_string(static_cast<std::int64_t>(d));
    if (d == 0) return std::signbit(d) ? "-0" : "0";
    char sci[kNumberTextMax];
    const std::to_chars_result res =
        isFloat ? std::to_chars(sci, sci + sizeof sci, static_cast<float>(d), std::chars_format::scientific)
                : std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    char out[kNumberTextMax];
    return std::string(out, WriteGeneral(out, SplitScientific(sci, res.ptr), isFloat ? 9 : 15));
}

std::string_view Fast(char* buf, double d) { return {buf, static_cast<std::size_t>(FormatDoubleTo(buf, d) - buf)}; }
std::string_view Fast(char* buf, float f) { return {buf, static_cast<std::size_t>(FormatFloatTo(buf, f) - buf)}; }

std::string Bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    char hex[20];
    return std::string(hex, std::to_chars(hex, hex + sizeof hex, b, 16).ptr);
}
std::string Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    char hex[12];
    return std::string(hex, std::to_chars(hex, hex + sizeof hex, b, 16).ptr);
}

// Checks v and -v; returns false on the first disagreement (reported).
template <class F>
bool Agrees(F v) {
    constexpr bool isFloat = std::is_same_v<F, float>;
    for (const F x : {v, -v}) {
        char buf[kNumberTextMax];
        const std::string expected = Reference(x, isFloat);
        const std::string_view got = Fast(buf, x);
        if (got != expected) {
            ADD_FAILURE() << (isFloat ? "float " : "double ") << Bits(x) << ": " << got << " instead of " << expected;
            return false;
        }
    }
    return true;
}

// The values around one edge: the edge and `width` neighbours on each side.
template <class F>
void AddAround(std::vector<F>& to, F edge, int width) {
    to.push_back(edge);
    F up = edge, down = edge;
    for (int i = 0; i < width; ++i) {
        up = std::nextafter(up, std::numeric_limits<F>::infinity());
        down = std::nextafter(down, -std::numeric_limits<F>::infinity());
        to.push_back(up);
        to.push_back(down);
    }
}

// Every edge of the layout for type F, `width` neighbours each side.
template <class F>
std::vector<F> Edges(int width) {
    using L = std::numeric_limits<F>;
    std::vector<F> v = {F(0), L::quiet_NaN(), L::infinity(), L::max(), L::min(), L::denorm_min(), L::lowest(),
                        L::epsilon()};
    // Subnormals: the smallest, the largest, one in the middle.
    AddAround(v, L::denorm_min(), width);
    AddAround(v, std::nextafter(L::min(), F(0)), width);
    AddAround(v, L::min() / F(1024), width);
    AddAround(v, L::max(), width);
    // Plain and scientific notation meet at 1E-04 and 1E-05 (below) and at
    // 1E+09 / 1E+15 (above); whole numbers are integers below 2^24 / 1E+15;
    // 2^53 is where doubles stop holding every integer.
    for (F edge : {F(1e-5), F(1e-4), F(1e-3), F(1e8), F(1e9), F(1e10), F(16777216.0), F(1e14), F(1e15), F(1e16),
                   F(9007199254740992.0)})
        AddAround(v, edge, width);
    // Every power of ten in range and its neighbours: where the first digit's
    // exponent changes, and where the shortest text grows or shrinks by a digit.
    for (int e = L::min_exponent10 - 1; e <= L::max_exponent10; ++e) {
        const F p = static_cast<F>(std::pow(10.0L, e));
        if (p != 0 && std::isfinite(p)) AddAround(v, p, 3);
    }
    // Every power of two: the narrower rounding interval below it.
    for (int e = L::min_exponent - 1; e < L::max_exponent; ++e) AddAround(v, std::ldexp(F(1), e), 2);
    // Shortest texts of every length from 1 to the longest, and values near a
    // length change.
    for (double x : {0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 0.37, 12.34, 123.456, 1234.5677, 99999.99,
                     9.999999, 9.9999999, 9.99999999999999, 999999.94, 0.5, 0.25, 0.125, 123456.789,
                     999999999999999.9, 99999999999999.95, 12345678.9, 123456789.0, 987654321.5, 0.00012345678901234567})
        AddAround(v, static_cast<F>(x), 2);
    return v;
}

template <class F>
void CheckEdges() {
    for (const F x : Edges<F>(64))
        if (!Agrees(x)) return;
}

TEST(NumberText, AgreesWithTheReferenceOnEveryEdgeOfTheLayout) {
    CheckEdges<float>();
    CheckEdges<double>();
}

template <class F, class Word>
void CheckRandom(std::uint64_t seed, int count) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> exponent(-6.0, 17.0);
    for (int i = 0; i < count; ++i) {
        F x;
        if (i % 2 == 0) {
            // Any bit pattern: every exponent of the type alike, NaNs included.
            const Word b = static_cast<Word>(gen());
            std::memcpy(&x, &b, sizeof x);
        } else {
            // Magnitudes spread evenly over the plain range and just past it.
            x = static_cast<F>(std::pow(10.0, exponent(gen)));
        }
        if (!Agrees(x)) return;
    }
}

TEST(NumberText, AgreesWithTheReferenceOnAMillionRandomFloatsAndDoubles) {
    CheckRandom<float, std::uint32_t>(28, 1'000'000);
    CheckRandom<double, std::uint64_t>(2028, 1'000'000);
}

// The forms themselves, where the layout changes, so that the reference cannot
// drift with the code.
TEST(NumberText, GeneralFormsOnEitherSideOfTheEdges) {
    struct Case {
        double d;
        const char* dbl;
        const char* flt;
    };
    const Case cases[] = {
        {0.0001, "0.0001", "0.0001"},
        {0.00009999999999999999, "9.999999999999999E-05", "0.0001"},
        {0.000123, "0.000123", "0.000123"},
        {0.00001234, "1.234E-05", "1.234E-05"},
        {123456789.5, "123456789.5", "123456790"},
        {999999999.0, "999999999", "1E+09"},
        {16777217.0, "16777217", "16777216"},
        {16777218.5, "16777218.5", "16777218"},
        {999999999999999.9, "999999999999999.9", "1E+15"},
        {1e16, "1E+16", "1E+16"},
        {1.5e300, "1.5E+300", "Infinity"},
        {-2.5e-300, "-2.5E-300", "-0"},
        {5e-324, "5E-324", "0"},
        {1.401298464324817e-45, "1.401298464324817E-45", "1E-45"},
        {0.1 + 0.2, "0.30000000000000004", "0.3"},
        {-1234.5678, "-1234.5678", "-1234.5677"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbl);
        EXPECT_EQ(FormatDouble(c.d), c.dbl);
        EXPECT_EQ(FormatFloat(static_cast<float>(c.d)), c.flt);
    }
}

}  // namespace
