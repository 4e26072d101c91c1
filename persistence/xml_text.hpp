// Texts of the XML scene file that XML cannot hold as they are.
//
// XML 1.0 holds no control character but tab, line feed and carriage return,
// no U+FFFE or U+FFFF and no bytes that are not UTF-8, not even as character
// references. A text holding any of these (a value, a link's name, a cell's
// name) is written escaped, and its element says so with the attribute
// "escaped" = "True". In an escaped element's text and "name" attribute a
// backslash and two upper-case hexadecimal digits stand for one byte: every
// byte that XML cannot hold and every backslash are written so ("\01",
// "\5C"); every other byte stands as it is. A backslash of an escaped text
// that two hexadecimal digits do not follow reads as itself.
//
// Elements without the attribute hold their texts as they are, backslashes
// included: files written before texts were escaped read as they always did.
#pragma once

#include <string>
#include <string_view>

namespace Brelum::XmlText {

// Whether the text holds a byte XML cannot hold (it must then be escaped).
bool NeedsEscape(std::string_view text);
// The escaped form of a text.
std::string Escape(std::string_view text);
// The text an escaped form stands for.
std::string Unescape(std::string_view escaped);

// The attribute that marks an element whose texts are escaped, and its value.
inline constexpr const char* kAttribute = "escaped";
inline constexpr const char* kValue = "True";

}  // namespace Brelum::XmlText
