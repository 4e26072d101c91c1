/*
 * Pads text to a width counted in code points, not bytes, and writes floats as short text. Both
 * pad functions measure with Length.
 */
#include "runtime/text_format.hpp"

#include "platform/value.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Brelum::TextFormat {

size_t Length(std::string_view s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é", two bytes long,
    // counts once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string PadLeft(std::string_view s, size_t width) {
    size_t n = Length(s);
    std::string out;
    // A text at or over the width comes back whole, never cut.
    if (n < width) out.assign(width - n, ' ');
    out += s;
    return out;
}

std::string PadRight(std::string_view s, size_t width) {
    std::string out(s);
    size_t n = Length(s);
    if (n < width) out.append(width - n, ' ');
    return out;
}

std::string Float(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    // Negative zero also equals 0, so its sign is dropped.
    if (f == 0) return "0";
    // Shortest round-trip digits in scientific form, then laid out.
    char sci[engine::kNumberTextMax];
    const std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific);
    char out[engine::kNumberTextMax];
    return std::string(out, engine::WriteGeneral(out, engine::SplitScientific(sci, r.ptr), 7));
}

}  // namespace Brelum::TextFormat
