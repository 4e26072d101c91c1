// Culture-aware comparison, collation keys and lower case through ICU.
#include "runtime/culture_text.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <memory>

namespace Brelum {

namespace {

// One collator per culture and thread (ICU collators are not shared across threads).
icu::Collator* CollatorFor(const Culture& c) {
    thread_local std::unique_ptr<icu::Collator> collator;
    thread_local std::string name = "\x01";
    thread_local bool failed = false;
    if (c.name != name) {
        UErrorCode err = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(CultureLocale(c), err));
        failed = U_FAILURE(err) || !collator;
        if (failed) collator.reset();
        name = c.name;
    }
    return collator.get();
}

bool IsAscii(std::string_view s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

// Cultures whose lower case of plain ASCII letters differs from the byte-wise one.
bool SpecialCasing(const Culture& c) {
    std::string_view n = c.name;
    auto lang = n.substr(0, n.find('-'));
    return lang == "tr" || lang == "az" || lang == "lt";
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

int CultureText::Compare(std::string_view a, std::string_view b) { return Compare(a, b, Converter::CurrentCulture()); }

int CultureText::Compare(std::string_view a, std::string_view b, const Culture& c) {
    icu::Collator* coll = CollatorFor(c);
    if (!coll) return Sign(a.compare(b));
    UErrorCode err = U_ZERO_ERROR;
    UCollationResult r = coll->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                           icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), err);
    if (U_FAILURE(err)) return Sign(a.compare(b));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

namespace {
std::string KeyOf(icu::Collator* coll, std::string_view s, std::vector<uint8_t>& buf) {
    if (!coll) return std::string(s);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    if (buf.size() < 64) buf.resize(64);
    int32_t n = coll->getSortKey(u, buf.data(), static_cast<int32_t>(buf.size()));
    if (n > static_cast<int32_t>(buf.size())) {
        buf.resize(static_cast<size_t>(n));
        n = coll->getSortKey(u, buf.data(), n);
    }
    // The key ends with a zero byte that adds nothing to the order.
    if (n > 0 && buf[static_cast<size_t>(n) - 1] == 0) --n;
    return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n > 0 ? n : 0));
}
}  // namespace

std::string CultureText::SortKey(std::string_view s) {
    std::vector<uint8_t> buf;
    return KeyOf(CollatorFor(Converter::CurrentCulture()), s, buf);
}

std::vector<std::string> CultureText::SortKeys(const std::vector<std::string_view>& texts) {
    icu::Collator* coll = CollatorFor(Converter::CurrentCulture());
    std::vector<uint8_t> buf;
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (std::string_view t : texts) out.push_back(KeyOf(coll, t, buf));
    return out;
}

std::string CultureText::Lower(std::string_view s) { return Lower(s, Converter::CurrentCulture()); }

std::string CultureText::Lower(std::string_view s, const Culture& c) {
    if (IsAscii(s) && !SpecialCasing(c)) {
        std::string out(s);
        for (char& ch : out)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(CultureLocale(c));
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool CultureText::EndsWith(std::string_view text, std::string_view suffix) {
    if (suffix.empty()) return true;
    if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) return true;
    // Under the culture a different sequence of characters can compare equal
    // (a precomposed letter and its decomposed form): try every tail of the text.
    Culture c = Converter::CurrentCulture();
    size_t i = text.size();
    while (i > 0) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;  // start of a character
        if (Compare(text.substr(i), suffix, c) == 0) return true;
    }
    return false;
}

}  // namespace Brelum
