/*
 * Turns text into URL-escaped form and back, one byte at a time. Escape reserves a string and lets
 * AppendEscaped fill it; AppendEscaped looks each byte up in a table built at compile time, while
 * Unescape needs no table and reads its digits through HexDigit.
 */
#include "platform/url_escape.hpp"

#include <array>

namespace engine {

namespace {

// Bytes written as "%xx".
constexpr std::array<bool, 256> EscapedBytes() {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = b < 32 || b > 126;
    // The cast keeps the index from going negative where char is signed.
    for (char c : std::string_view("@&;:<=>?\"'/\\!#%+$,{}|^[]`")) t[static_cast<unsigned char>(c)] = true;
    return t;
}
constexpr std::array<bool, 256> kEscaped = EscapedBytes();

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A blank becomes "+" before the table is asked, while a real plus sign is in the table and
// becomes "%2b", so the two stay apart.
void Url::AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ') {
            out += '+';
        } else if (kEscaped[b]) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
}

std::string Url::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

std::string Url::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter "A".
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace engine
