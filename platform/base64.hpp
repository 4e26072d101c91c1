// Standard Base64 (RFC 4648, "+" and "/", "=" padding), over OpenSSL.
//
// Decoding is strict: white space (blanks, tabs, line breaks) is ignored, and
// anything else that is not of the alphabet, a length that is not a multiple
// of four, or padding anywhere but at the end gives no bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Base64 {
public:
    static std::string Encode(std::string_view bytes);
    static std::optional<std::string> Decode(std::string_view text);
};

}  // namespace engine
