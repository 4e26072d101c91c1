/*
 * Builds delimited text in two ways: by escaping a string and surrounding it with quotes or
 * brackets, and by joining the elements of a collection through a composite format. The quoting
 * methods all pass through Escape, then Surrounded. The FormatKeyValue, FormatKey and FormatValue
 * overloads only choose which elements count and which values fill the holes; join places the
 * separators and Compose renders each element. A format that cannot be applied ends in an
 * exception, not in partial text.
 */
#include "persistence/formatter.hpp"

#include <stdexcept>

#include "runtime/check.hpp"
#include "runtime/composite_format.hpp"

namespace Brelum {

namespace {

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
    // An empty search text would match at every position without moving `at` forward, so the loop
    // would never end.
    if (what.empty()) return;
    std::string out;
    out.reserve(s.size());
    size_t at = 0;
    // One pass over the source text: the search resumes after each match and never looks at
    // inserted text, so a replacement may contain the text it replaces.
    for (size_t hit = s.find(what); hit != std::string::npos; hit = s.find(what, at)) {
        out.append(s, at, hit - at);
        out += with;
        at = hit + what.size();
    }
    out.append(s, at, std::string::npos);
    s = std::move(out);
}

// Writes each element through `format` with its separators; `element(i, out)` fills
// the hole values of element i and returns false to skip it.
template <class Each>
std::string join(size_t count, std::string_view sep0, std::string_view format, std::string_view sep, Each element) {
    // sep0 goes before the first element actually written, not before element 0, and nothing
    // closes the text. With sep0 "(", format "{0}" and sep ",", the values a, a skipped one and b
    // give "(a,b". When no element is written the result is empty, without sep0.
    std::string out;
    bool first = true;
    std::vector<engine::Value> holes;
    for (size_t i = 0; i < count; ++i) {
        holes.clear();
        // Skipping happens before a separator is added, so a skipped element leaves no stray one.
        if (!element(i, holes)) continue;
        out += first ? sep0 : sep;
        first = false;
        out += Formatter::Compose(format, holes);
    }
    return out;
}

}  // namespace

// ---------------- escaping and quoting ----------------

std::string Formatter::Escape(std::string_view str, std::string_view c, OptText escapeChar) {
    std::string out(str);
    // Without an escape text the character escapes itself by doubling: for ' the text it's becomes
    // it''s, while a backslash as escape text gives it\'s.
    std::string with = std::string(escapeChar ? *escapeChar : c);
    with += c;
    replaceAll(out, c, with);
    return out;
}

// The text is inserted as it stands; callers that need escaping do it first, so that the outer
// delimiters stay unescaped.
std::string Formatter::Surrounded(std::string_view str, std::string_view c, OptText endChar) {
    std::string out(c);
    out += str;
    out += endChar ? *endChar : c;
    return out;
}

std::string Formatter::Quoted(std::string_view str, OptText escapeChar) {
    return Surrounded(Escape(str, "'", escapeChar), "'");
}
std::string Formatter::AntiQuoted(std::string_view str, OptText escapeChar) {
    return Surrounded(Escape(str, "`", escapeChar), "`");
}
std::string Formatter::DoubleQuoted(std::string_view str, OptText escapeChar) {
    return Surrounded(Escape(str, "\"", escapeChar), "\"");
}

std::string Formatter::Escape(std::string_view str, const std::vector<std::string>& chars, OptText escapeChar) {
    std::string out(str);
    std::optional<std::string> esc;
    if (escapeChar) {
        esc = std::string(*escapeChar);
        // Existing escape texts are doubled before the loop adds new ones; done afterwards, this
        // would double the added ones as well. With a backslash, a\<b becomes a\\\<b.
        replaceAll(out, *esc, *esc + *esc);
    }
    for (const std::string& c : chars) {
        // The choice lasts for the rest of the loop. For "<" and ">" without an escape text, a<b>
        // becomes a<<b<>, which MarkedUp then wraps as <a<<b<>>.
        if (!esc) esc = c;  // without an escape text the first one escapes them all
        replaceAll(out, c, *esc + c);
    }
    return out;
}

std::string Formatter::MarkedUp(std::string_view str, OptText escapeChar) {
    return Surrounded(Escape(str, std::vector<std::string>{"<", ">"}, escapeChar), "<", ">");
}
std::string Formatter::SquareBracketed(std::string_view str, OptText escapeChar) {
    return Surrounded(Escape(str, std::vector<std::string>{"[", "]"}, escapeChar), "[", "]");
}
std::string Formatter::CurlyBracketed(std::string_view str, OptText escapeChar) {
    return Surrounded(Escape(str, std::vector<std::string>{"{", "}"}, escapeChar), "{", "}");
}
std::string Formatter::RoundBracketed(std::string_view str, OptText escapeChar) {
    return Surrounded(Escape(str, std::vector<std::string>{"(", ")"}, escapeChar), "(", ")");
}

// ---------------- joining ----------------

namespace {
// The entries of a text dictionary through `format`, the holes chosen by `holes`.
template <class Holes>
std::string joinEntries(const Formatter::TextDictionary& args, std::string_view sep0, std::string_view format,
                        std::string_view sep, bool nullIncluded, Holes holes) {
    // A null dictionary gives the same empty text as one without entries, and its storage is never
    // touched.
    if (args.isNull()) return "";
    const auto& entries = args.storage()->entries();
    return join(entries.size(), sep0, format, sep, [&](size_t i, std::vector<engine::Value>& out) {
        const auto& [k, v] = entries[i];
        // The filter looks at the value alone, whichever holes the caller fills.
        if (!nullIncluded && Check::isNull(v)) return false;
        out = holes(k, v);
        return true;
    });
}
}  // namespace

// Hole 0 is the key and hole 1 the value. With sep0 "?", format "{0}={1}" and sep "&", the entries
// a:1 and b:2 give "?a=1&b=2".
std::string Formatter::FormatKeyValue(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                      std::string_view sep, bool nullIncluded) {
    return joinEntries(args, sep0, format, sep, nullIncluded, [](const engine::Value& k, const engine::Value& v) {
        return std::vector<engine::Value>{k, v};
    });
}

// Only the key reaches the format, yet a key whose value is null is still dropped unless
// nullIncluded is set.
std::string Formatter::FormatKey(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                 std::string_view sep, bool nullIncluded) {
    return joinEntries(args, sep0, format, sep, nullIncluded,
                       [](const engine::Value& k, const engine::Value&) { return std::vector<engine::Value>{k}; });
}

// The value is hole 0 here, not hole 1 as in FormatKeyValue, so a format cannot be moved between
// the two unchanged.
std::string Formatter::FormatValue(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                   std::string_view sep, bool nullIncluded) {
    return joinEntries(args, sep0, format, sep, nullIncluded,
                       [](const engine::Value&, const engine::Value& v) { return std::vector<engine::Value>{v}; });
}

std::string Formatter::FormatValue(const std::vector<std::string>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded) {
    return join(args.size(), sep0, format, sep, [&](size_t i, std::vector<engine::Value>& holes) {
        // An empty string plays the part of null for plain strings: a, "" and b give two elements
        // unless nullIncluded is set.
        if (!nullIncluded && args[i].empty()) return false;
        holes = {engine::Value(args[i])};
        return true;
    });
}

std::string Formatter::FormatValue(const engine::List<std::string>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded) {
    // Tested before ToVector; a null list yields empty text, like an empty one.
    if (args.isNull()) return "";
    return FormatValue(args.ToVector(), sep0, format, sep, nullIncluded);
}

std::string Formatter::FormatValue(const std::vector<engine::Value>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded) {
    return join(args.size(), sep0, format, sep, [&](size_t i, std::vector<engine::Value>& holes) {
        if (!nullIncluded && Check::isNull(args[i])) return false;
        holes = {args[i]};
        return true;
    });
}

// Integers have no null state, so there is no filter and a zero is written like any other number.
std::string Formatter::FormatValue(const std::vector<std::int32_t>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep) {
    return join(args.size(), sep0, format, sep, [&](size_t i, std::vector<engine::Value>& holes) {
        holes = {engine::Value(args[i])};
        return true;
    });
}

// ---------------- composite formats ----------------

std::string Formatter::Compose(std::string_view format, const std::vector<engine::Value>& args) {
    std::string error;
    std::optional<std::string> text = CompositeFormat::Format(format, args, &error);
    // The exception leaves through join and the calling Format method, and the text gathered so
    // far is lost. As join calls this only for elements it writes, a malformed format goes
    // unnoticed while the collection is empty or wholly skipped.
    if (!text) throw std::invalid_argument("Input string was not in a correct format: " + error);
    return *text;
}

}  // namespace Brelum
