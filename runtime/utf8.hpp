// UTF-8 texts as sequences of characters (code points), for blocks that count
// or edit characters rather than bytes. Invalid bytes read as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace Brelum::Utf8 {

std::u32string Decode(std::string_view s);
std::string Encode(std::u32string_view s);
void Append(std::string& out, char32_t c);
// Number of characters.
size_t Count(std::string_view s);

}  // namespace Brelum::Utf8
