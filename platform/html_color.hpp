// HTML colour texts: a colour written as eight hexadecimal digits RRGGBBAA,
// and read back from the forms web pages use.
//
// Writing takes each channel times 255 to the nearest integer (halves to
// even), limited to 0 to 255, as two upper-case hexadecimal digits.
// Reading accepts "#" followed by 3, 4, 6 or 8 hexadecimal digits (RGB, RGBA,
// RRGGBB, RRGGBBAA; a missing alpha is opaque; a single digit d stands for
// dd) and, without "#", the colour names black, blue, brown, cyan (aqua),
// darkblue, fuchsia (magenta), green, grey (gray), lightblue, lime, maroon,
// navy, olive, orange, purple, red, silver, teal, white and yellow, in any
// case. Anything else does not parse and leaves the colour untouched.
#pragma once

#include <string>
#include <string_view>

#include "platform/math.hpp"

namespace engine {

class ColorUtility {
public:
    // "RRGGBBAA".
    static std::string ToHtmlStringRGBA(const Color& c);
    // "RRGGBB".
    static std::string ToHtmlStringRGB(const Color& c);
    // False, with `out` unchanged, when the text is no HTML colour.
    static bool TryParseHtmlString(std::string_view text, Color& out);
};

}  // namespace engine
