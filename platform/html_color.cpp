/*
 * Converts colours to and from hexadecimal text through one packed form, a 32-bit value with red
 * in the top byte and alpha in the lowest. Writing sends channels one by one through
 * AppendChannel. Parsing takes either the name table or the digit path, and both end in FromRgba,
 * the one place where bytes become floats.
 */
#include "platform/html_color.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

int Channel(float v) {
    // Under the default rounding mode, 0.5 gives 127.5, which goes to 128 and is written as "80".
    const float scaled = std::nearbyint(v * 255.0f);
    if (!(scaled > 0)) return 0;  // NaN too
    // The limit is applied before the cast because converting a float too large for int is
    // undefined.
    return scaled >= 255 ? 255 : static_cast<int>(scaled);
}

void AppendChannel(std::string& out, float v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int c = Channel(v);
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Named {
    const char* name;
    std::uint32_t rgba;
};
// Names must be lower case, since the parser lowers its input before comparing, and no longer than
// its 16-character limit.
constexpr Named kNames[] = {
    {"black", 0x000000ff},     {"blue", 0x0000ffff},    {"brown", 0xa52a2aff},   {"cyan", 0x00ffffff},
    {"aqua", 0x00ffffff},      {"darkblue", 0x0000a0ff}, {"fuchsia", 0xff00ffff}, {"magenta", 0xff00ffff},
    {"green", 0x008000ff},     {"grey", 0x808080ff},    {"gray", 0x808080ff},    {"lightblue", 0xadd8e6ff},
    {"lime", 0x00ff00ff},      {"maroon", 0x800000ff},  {"navy", 0x000080ff},    {"olive", 0x808000ff},
    {"orange", 0xffa500ff},    {"purple", 0x800080ff},  {"red", 0xff0000ff},     {"silver", 0xc0c0c0ff},
    {"teal", 0x008080ff},      {"white", 0xffffffff},   {"yellow", 0xffff00ff},
};

Color FromRgba(std::uint32_t v) {
    return Color(static_cast<float>((v >> 24) & 255) / 255.0f, static_cast<float>((v >> 16) & 255) / 255.0f,
                 static_cast<float>((v >> 8) & 255) / 255.0f, static_cast<float>(v & 255) / 255.0f);
}

}  // namespace

std::string ColorUtility::ToHtmlStringRGBA(const Color& c) {
    std::string out;
    out.reserve(8);
    AppendChannel(out, c.r);
    AppendChannel(out, c.g);
    AppendChannel(out, c.b);
    AppendChannel(out, c.a);
    return out;
}

std::string ColorUtility::ToHtmlStringRGB(const Color& c) {
    std::string out;
    out.reserve(6);
    AppendChannel(out, c.r);
    AppendChannel(out, c.g);
    AppendChannel(out, c.b);
    return out;
}

bool ColorUtility::TryParseHtmlString(std::string_view text, Color& out) {
    if (text.empty()) return false;
    if (text[0] != '#') {
        // Rejects long input before it is copied.
        if (text.size() > 16) return false;
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        for (const Named& n : kNames)
            if (lower == n.name) {
                out = FromRgba(n.rgba);
                return true;
            }
        return false;
    }
    const std::string_view digits = text.substr(1);
    const size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    // Digits are checked before anything is built, so the loops below can use Hex without meeting
    // its -1.
    for (char ch : digits)
        if (Hex(ch) < 0) return false;
    std::uint32_t rgba = 0;
    if (n == 3 || n == 4) {
        // Multiplying by 17 doubles a digit: a is 10, and 170 is 0xaa. "#1af" gives 0x11aaff here.
        for (char ch : digits) rgba = (rgba << 8) | static_cast<std::uint32_t>(Hex(ch) * 17);
    } else {
        for (size_t i = 0; i < n; i += 2)
            rgba = (rgba << 8) | static_cast<std::uint32_t>(Hex(digits[i]) * 16 + Hex(digits[i + 1]));
    }
    // Without alpha digits only 24 bits are filled; this shift moves red to the top byte, so
    // 0x11aaff becomes 0x11aaffff.
    if (n == 3 || n == 6) rgba = (rgba << 8) | 0xff;
    out = FromRgba(rgba);
    return true;
}

}  // namespace engine
