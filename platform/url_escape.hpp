// URL escaping of texts, as web forms and the scene diff paths use it.
//
// Escape writes the text's UTF-8 bytes with a blank as "+", and every byte
// below 32 or above 126, or that is one of the reserved characters
//   @ & ; : < = > ? " ' / \ ! # % + $ , { } | ^ [ ] `
// as "%" and two lower-case hexadecimal digits; all other bytes stay as they
// are. Unescape reverses it: "+" is a blank and "%" with two hexadecimal
// digits (either case) is that byte; a "%" not followed by two hexadecimal
// digits stays as it is. Texts are UTF-8 throughout, so the bytes Unescape
// gives are the decoded text.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class Url {
public:
    static std::string Escape(std::string_view text);
    static void AppendEscaped(std::string& out, std::string_view text);
    static std::string Unescape(std::string_view text);
};

}  // namespace engine
