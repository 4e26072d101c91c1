// Escaped texts of the XML scene file.
#include "persistence/xml_text.hpp"

#include "platform/storage.hpp"

namespace Brelum::XmlText {

namespace {

// The length of the run of bytes at text[i] that XML holds as they are, as one
// character (1 to 4 bytes), or 0 for a byte that must be escaped.
size_t Held(std::string_view text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    if (c < 0x80) return 1;
    const size_t len = engine::Storage::Utf8Length(text, i);
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters.
    if (len == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        static_cast<unsigned char>(text[i + 2]) >= 0xBE)
        return 0;
    return len;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool NeedsEscape(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80) {  // the common case: plain ASCII
            ++i;
            continue;
        }
        const size_t len = Held(text, i);
        if (len == 0) return true;
        i += len;
    }
    return false;
}

std::string Escape(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const size_t len = text[i] == '\\' ? 0 : Held(text, i);
        if (len == 0) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            out += '\\';
            out += digits[c >> 4];
            out += digits[c & 15];
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string Unescape(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        int hi, lo;
        if (escaped[i] == '\\' && i + 2 < escaped.size() && (hi = HexDigit(escaped[i + 1])) >= 0 &&
            (lo = HexDigit(escaped[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += escaped[i];
        }
    }
    return out;
}

}  // namespace Brelum::XmlText
