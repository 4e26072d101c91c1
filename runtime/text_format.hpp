// Small text helpers for the shell's tables and reports: padding counted in
// characters (UTF-8 code points) and the short text form of a float.
#pragma once

#include <string>
#include <string_view>

namespace Brelum::TextFormat {

// Number of characters (code points) of a UTF-8 text.
size_t Length(std::string_view s);
// Right-aligns, respectively left-aligns, the text in `width` characters.
std::string PadLeft(std::string_view s, size_t width);
std::string PadRight(std::string_view s, size_t width);
// The shortest text that reads back as the same float: fixed notation for
// magnitudes from 1e-4 up to below 1e7, otherwise "1.5E-06" style.
std::string Float(float f);

}  // namespace Brelum::TextFormat
