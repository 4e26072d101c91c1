#include "runtime/converter.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "platform/log.hpp"

namespace Brelum {

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Reads "[sign]digits" (already trimmed) into a sign and a magnitude; false on any other form
// or when the magnitude does not fit 64 bits.
bool readInteger(std::string_view s, bool& negative, std::uint64_t& magnitude) {
    negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::uint64_t m = 0;
    for (char c : s) {
        if (!isDigit(c)) return false;
        unsigned d = static_cast<unsigned>(c - '0');
        if (m > (UINT64_MAX - d) / 10) return false;
        m = m * 10 + d;
    }
    magnitude = m;
    return true;
}

// The C locale, for strtod: the process locale must not change how numbers read.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Checks the floating-point form and gives the text strtod reads (group separators dropped).
// `allowExponent` false and `allowTrailingSign` true give the decimal form.
std::optional<std::string> cleanFloatText(std::string_view text, bool allowExponent, bool allowTrailingSign) {
    std::string_view s = trim(text);
    if (s.empty()) return std::nullopt;
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    bool leadingSign = false;
    if (s[i] == '+' || s[i] == '-') {
        if (s[i] == '-') out.push_back('-');
        leadingSign = true;
        ++i;
    }
    int digits = 0;
    while (i < s.size() && (isDigit(s[i]) || s[i] == ',')) {
        if (s[i] != ',') {
            out.push_back(s[i]);
            ++digits;
        }
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        out.push_back('.');
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            out.push_back(s[i++]);
            ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    if (allowExponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        out.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
        int expDigits = 0;
        while (i < s.size() && isDigit(s[i])) {
            out.push_back(s[i++]);
            ++expDigits;
        }
        if (expDigits == 0) return std::nullopt;
    }
    if (allowTrailingSign && !leadingSign && i + 1 == s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') out.insert(out.begin(), '-');
        ++i;
    }
    if (i != s.size()) return std::nullopt;
    return out;
}

std::optional<double> specialFloat(std::string_view s) {
    if (equalsNoCase(s, "NaN")) return std::nan("");
    if (equalsNoCase(s, "Infinity") || equalsNoCase(s, "+Infinity")) return HUGE_VAL;
    if (equalsNoCase(s, "-Infinity")) return -HUGE_VAL;
    return std::nullopt;
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

icu::Locale toLocale(const Culture& c) {
    if (c.invariant()) return icu::Locale("en_US_POSIX");
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale l = icu::Locale::forLanguageTag(c.name, st);
    if (U_FAILURE(st) || l.isBogus()) return icu::Locale("en_US_POSIX");
    return l;
}

std::string languageTag(const icu::Locale& l) {
    UErrorCode st = U_ZERO_ERROR;
    std::string tag = l.toLanguageTag<std::string>(st);
    return U_FAILURE(st) ? std::string() : tag;
}

// Text to a number by the loose rules: the empty text is "0", "true" and "false" are 1 and 0.
std::string_view looseNumberText(std::string_view text) {
    if (text.empty()) return "0";
    if (equalsNoCase(text, "false")) return "0";
    if (equalsNoCase(text, "true")) return "1";
    return text;
}

// The range of the platform's date-time: years 1 to 9999, as Unix seconds.
constexpr std::int64_t kMinUnixSeconds = -62135596800LL;
constexpr std::int64_t kMaxUnixSeconds = 253402300799LL;

}  // namespace

void Converter::warning(const std::string& text) { engine::Log::Warning(text); }

// ---------------- numbers and booleans ----------------

std::optional<std::int64_t> Converter::ParseInteger(std::string_view text, std::int64_t min, std::int64_t max) {
    bool neg;
    std::uint64_t m;
    if (!readInteger(trim(text), neg, m)) return std::nullopt;
    if (neg) {
        std::uint64_t limit = min < 0 ? static_cast<std::uint64_t>(-(min + 1)) + 1 : 0;
        if (m > limit) return std::nullopt;
        return m == 0 ? 0 : -static_cast<std::int64_t>(m - 1) - 1;
    }
    if (m > static_cast<std::uint64_t>(max)) return std::nullopt;
    return static_cast<std::int64_t>(m);
}

std::optional<std::uint64_t> Converter::ParseUnsigned(std::string_view text, std::uint64_t max) {
    bool neg;
    std::uint64_t m;
    if (!readInteger(trim(text), neg, m)) return std::nullopt;
    if (neg && m != 0) return std::nullopt;  // "-0" reads 0
    if (m > max) return std::nullopt;
    return m;
}

std::optional<double> Converter::ParseDouble(std::string_view text) {
    std::string_view s = trim(text);
    if (auto sp = specialFloat(s)) return sp;
    auto clean = cleanFloatText(s, true, false);
    if (!clean) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = strtod_l(clean->c_str(), &end, cLocale());
    if (errno == ERANGE && std::isinf(v)) return std::nullopt;  // beyond the range of double
    return v;                                                    // an underflow reads as its nearest value
}

std::optional<float> Converter::ParseFloat(std::string_view text) {
    std::string_view s = trim(text);
    if (auto sp = specialFloat(s)) return static_cast<float>(*sp);
    auto clean = cleanFloatText(s, true, false);
    if (!clean) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    float v = strtof_l(clean->c_str(), &end, cLocale());
    if (errno == ERANGE && std::isinf(v)) return std::nullopt;
    return v;
}

std::optional<std::string> Converter::ParseDecimalText(std::string_view text) {
    auto clean = cleanFloatText(text, false, true);
    if (!clean) return std::nullopt;
    // Canonical form: no leading zeros in the integer part, no trailing point.
    std::string s = *clean;
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.erase(0, 1);
    auto dot = s.find('.');
    std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fp = dot == std::string::npos ? "" : s.substr(dot + 1);
    size_t nz = ip.find_first_not_of('0');
    ip = nz == std::string::npos ? "0" : ip.substr(nz);
    // A 28-digit decimal holds magnitudes below 79228162514264337593543950336.
    static const std::string kMax = "79228162514264337593543950335";
    if (ip.size() > kMax.size() || (ip.size() == kMax.size() && ip > kMax)) return std::nullopt;
    std::string out = neg && (ip != "0" || fp.find_first_not_of('0') != std::string::npos) ? "-" : "";
    out += ip;
    if (!fp.empty()) out += "." + fp;
    return out;
}

std::optional<bool> Converter::ParseBool(std::string_view text) {
    std::string_view s = trim(text);
    if (equalsNoCase(s, "true")) return true;
    if (equalsNoCase(s, "false")) return false;
    return std::nullopt;
}

// ---------------- hexadecimal and colours ----------------

bool Converter::IsHexaString(std::optional<std::string_view> text, int length) {
    if (!text) return false;
    size_t n = length == 0 ? text->size() : static_cast<size_t>(length < 0 ? 0 : length);
    if (text->size() != n) return false;
    for (char c : *text)
        if (GetHexVal(c) < 0) return false;
    return true;
}

bool Converter::IsHash(std::optional<std::string_view> text) { return text && IsHexaString(text, 64) && text->size() == 64; }

bool Converter::IsHash65(std::optional<std::string_view> text) {
    return text && !text->empty() && GetHexVal(text->front()) >= 0;
}

std::string Converter::BinToHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

int Converter::GetHexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::uint8_t> Converter::HexToBin(std::string_view text) {
    if (text.size() % 2 != 0) throw ConversionError("The binary key cannot have an odd number of digits");
    std::vector<std::uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = GetHexVal(text[2 * i]), lo = GetHexVal(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            if (debug) warning("Converter cannot read the hexadecimal text " + std::string(text));
            return {};
        }
        out[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
    return out;
}

std::string Converter::ColorToHex(engine::Color32 c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : {c.r, c.g, c.b}) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string Converter::ColorToHex(engine::Color c) {
    auto byte = [](float f) {
        float v = std::round(std::clamp(f, 0.0f, 1.0f) * 255.0f);
        return static_cast<std::uint8_t>(v);
    };
    return ColorToHex(engine::Color32{byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
}

engine::Color Converter::HexToColor(std::optional<std::string_view> text) {
    std::string_view s = text ? *text : std::string_view();
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (text && (s.size() == 6 || s.size() == 8) && IsHexaString(s)) {
        auto pair = [&](size_t i) { return static_cast<float>(GetHexVal(s[i]) * 16 + GetHexVal(s[i + 1])) / 255.0f; };
        return engine::Color(pair(0), pair(2), pair(4), s.size() == 8 ? pair(6) : 1.0f);
    }
    if (debug) warning("Invalid hexastring color code");
    return engine::Color::white();
}

// ---------------- sizes, distances, times ----------------

std::string Converter::SmartSize(std::uint64_t count) {
    if (count <= 1000ULL) return std::to_string(count) + " ";
    if (count <= 1000000ULL) return std::to_string(count / 1000ULL) + " k";
    if (count <= 1000000000ULL) return std::to_string(count / 1000000ULL) + " M";
    if (count <= 1000000000000ULL) return std::to_string(count / 1000000000ULL) + " G";
    return std::to_string(count / 1000000000000ULL) + " T";
}

std::string Converter::FormatGeneral(double v, const Culture& c) {
    UErrorCode st = U_ZERO_ERROR;
    auto fmt = icu::number::NumberFormatter::withLocale(toLocale(c))
                   .grouping(UNUM_GROUPING_OFF)
                   .precision(icu::number::Precision::unlimited());
    icu::UnicodeString u = fmt.formatDouble(v, st).toString(st);
    if (U_FAILURE(st)) return std::to_string(v);
    return utf8(u);
}

std::string Converter::Around(double metres) {
    Culture c = CurrentCulture();
    if (metres < 1000) return FormatGeneral(RoundHalfEven(metres), c) + " m";
    return FormatGeneral(RoundHalfEven(metres / 1000), c) + " km";
}

std::string Converter::Hour(const std::string& text) {
    auto v = ParseDouble(looseNumberText(text));
    return FormatGeneral(std::fmod(v.value_or(0.0), 24.0), CurrentCulture());
}

std::string Converter::Minute(const std::string& text) {
    auto v = ParseDouble(looseNumberText(text));
    return FormatGeneral(std::fmod(v.value_or(0.0), 60.0), CurrentCulture());
}

std::int64_t Converter::GetNowTS() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// ---------------- dates ----------------

std::optional<std::int64_t> Converter::ParseDate(const std::string& date, const std::string& format, const Culture& c) {
    UErrorCode st = U_ZERO_ERROR;
    icu::SimpleDateFormat fmt(icu::UnicodeString::fromUTF8(format), toLocale(c), st);
    if (U_FAILURE(st)) return std::nullopt;
    fmt.setLenient(false);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(date);
    icu::ParsePosition pos(0);
    UDate d = fmt.parse(u, pos);
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
    return static_cast<std::int64_t>(std::floor(d));
}

std::string Converter::FormatDate(std::int64_t unixMillis, const std::string& format, const Culture& c) {
    UErrorCode st = U_ZERO_ERROR;
    icu::SimpleDateFormat fmt(icu::UnicodeString::fromUTF8(format), toLocale(c), st);
    if (U_FAILURE(st)) return "";
    icu::UnicodeString out;
    fmt.format(static_cast<UDate>(unixMillis), out);
    return utf8(out);
}

std::string Converter::FromTimeStampToDate(const std::string& text, const std::string& format, const std::string& culture) {
    // Seconds are read as a 64-bit integer, so time stamps after January 2038 keep their date.
    std::int64_t seconds = ParseInteger(looseNumberText(text), INT64_MIN, INT64_MAX).value_or(0);
    if (seconds < kMinUnixSeconds || seconds > kMaxUnixSeconds) {
        if (debug) warning("Converter cannot convert " + text + " to a date");
        return "";
    }
    return FormatDate(seconds * 1000, format, GetCultureInfo(culture));
}

std::string Converter::FromDateToTimeStamp(const std::string& date, const std::string& format, const std::string& culture) {
    return FromDateToTimeStamp(date, std::vector<std::string>{format}, culture);
}

std::string Converter::FromDateToTimeStamp(const std::string& date, const std::vector<std::string>& formats,
                                           const std::string& culture) {
    Culture c = GetCultureInfo(culture);
    for (const auto& f : formats) {
        if (auto ms = ParseDate(date, f, c)) {
            std::int64_t s = *ms >= 0 ? *ms / 1000 : -((-*ms + 999) / 1000);
            return std::to_string(s);
        }
    }
    return "";
}

std::string Converter::Ago(const std::string& date) {
    // The publication-date forms of feeds first, then the current culture's own forms.
    static const char* const patterns[] = {
        "EEE, d MMM yyyy HH:mm:ss zzz", "EEE, d MMM yyyy HH:mm:ss Z", "EEE, d MMM yyyy HH:mm zzz",
        "EEE, d MMM yyyy HH:mm Z",      "d MMM yyyy HH:mm:ss zzz",    "d MMM yyyy HH:mm:ss Z",
        "EEE, d MMM yyyy",              "yyyy-MM-dd'T'HH:mm:ss.SSSXXX", "yyyy-MM-dd'T'HH:mm:ssXXX",
        "yyyy-MM-dd'T'HH:mm:ss.SSS",    "yyyy-MM-dd'T'HH:mm:ss",      "yyyy-MM-dd HH:mm:ss",
        "yyyy-MM-dd HH:mm",             "yyyy-MM-dd"};
    std::string text(trim(date));
    std::optional<std::int64_t> when;
    Culture english{"en-US"};
    for (const char* p : patterns)
        if ((when = ParseDate(text, p, english))) break;
    if (!when) {
        icu::Locale loc = toLocale(CurrentCulture());
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        for (auto ds : {icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::DateFormat::kLong}) {
            for (bool withTime : {true, false}) {
                std::unique_ptr<icu::DateFormat> f(withTime ? icu::DateFormat::createDateTimeInstance(ds, ds, loc)
                                                            : icu::DateFormat::createDateInstance(ds, loc));
                if (!f) continue;
                icu::ParsePosition pos(0);
                UDate d = f->parse(u, pos);
                if (pos.getErrorIndex() < 0 && pos.getIndex() == u.length()) {
                    when = static_cast<std::int64_t>(d);
                    break;
                }
            }
            if (when) break;
        }
    }
    if (!when) {
        if (debug) warning("Converter cannot read the date " + date);
        return "";
    }
    using namespace std::chrono;
    std::int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::int64_t d = (now - *when) / 86400000LL;  // whole days, cut toward zero
    if (d < 0) return "Coming Soon";
    if (d == 0) return "Today";
    if (d == 1) return "Yesterday";
    if (d < 7) return std::to_string(d) + " days ago";
    if (d < 14) return std::to_string(d / 7) + " week ago";
    if (d < 28) return std::to_string(d / 7) + " weeks ago";
    if (d < 60) return "1 month ago";
    if (d < 360) return std::to_string(d / 30) + " months ago";
    return "long time ago";
}

// ---------------- cultures and languages ----------------

Culture Converter::GetCultureInfo(const std::string& name) {
    if (name.empty()) return SystemCulture();
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale l = icu::Locale::forLanguageTag(name, st);
    if (U_SUCCESS(st) && !l.isBogus() && l.getLanguage()[0] != '\0') {
        // Known exactly when ICU has data for its language.
        int32_t n = 0;
        const icu::Locale* all = icu::Locale::getAvailableLocales(n);
        for (int32_t i = 0; i < n; ++i)
            if (std::string_view(all[i].getLanguage()) == l.getLanguage()) return Culture{languageTag(l)};
    }
    if (debug) warning("Unknown culture " + name + ", the invariant culture is used");
    return Culture{};
}

Culture Converter::SystemCulture() {
    static std::mutex m;
    static std::map<engine::SystemLanguage, Culture> cache;
    engine::SystemLanguage lang = engine::Device::systemLanguage();
    std::lock_guard<std::mutex> lock(m);
    auto it = cache.find(lang);
    if (it != cache.end()) return it->second;
    std::string wanted = engine::SystemLanguageName(lang);
    Culture found;  // no culture of that English name: the invariant culture
    int32_t n = 0;
    const icu::Locale* all = icu::Locale::getAvailableLocales(n);
    for (int32_t i = 0; i < n; ++i) {
        icu::UnicodeString display;
        icu::Locale neutral(all[i].getLanguage());
        neutral.getDisplayName(icu::Locale::getEnglish(), display);
        if (utf8(display) != wanted) continue;
        UErrorCode st = U_ZERO_ERROR;
        icu::Locale likely = neutral;
        likely.addLikelySubtags(st);
        icu::Locale specific(neutral.getLanguage(), U_SUCCESS(st) ? likely.getCountry() : "");
        found = Culture{languageTag(specific)};
        break;
    }
    cache.emplace(lang, found);
    return found;
}

std::string Converter::SystemLanguageToIsoCode(engine::SystemLanguage language) {
    using L = engine::SystemLanguage;
    switch (language) {
        case L::Arabic: return "ar";
        case L::Chinese: return "zh";
        case L::Dutch: return "nl";
        case L::French: return "fr";
        case L::German: return "de";
        case L::Greek: return "el";
        case L::Hebrew: return "he";
        case L::Italian: return "it";
        case L::Japanese: return "ja";
        case L::Korean: return "ko";
        case L::Portuguese: return "pt";
        case L::Russian: return "ru";
        case L::Spanish: return "es";
        case L::Swedish: return "sv";
        case L::Turkish: return "tr";
        default: return "en";
    }
}

}  // namespace Brelum
