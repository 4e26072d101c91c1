#include "persistence/formatter.hpp"

#include <cmath>

#include "runtime/check.hpp"
#include "runtime/converter.hpp"
#include "runtime/text_format.hpp"

namespace Brelum {

namespace {

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    std::string out;
    out.reserve(s.size());
    size_t at = 0;
    for (size_t hit = s.find(what); hit != std::string::npos; hit = s.find(what, at)) {
        out.append(s, at, hit - at);
        out += with;
        at = hit + what.size();
    }
    out.append(s, at, std::string::npos);
    s = std::move(out);
}

// Writes each element through `format` with its separators; `element(i, out)` fills
// the hole texts of element i and returns false to skip it.
template <class Each>
std::string join(size_t count, std::string_view sep0, std::string_view format, std::string_view sep, Each element) {
    std::string out;
    bool first = true;
    std::vector<std::string> holes;
    for (size_t i = 0; i < count; ++i) {
        holes.clear();
        if (!element(i, holes)) continue;
        out += first ? sep0 : sep;
        first = false;
        std::vector<std::string_view> views(holes.begin(), holes.end());
        out += Formatter::Compose(format, views);
    }
    return out;
}

}  // namespace

// ---------------- escaping and quoting ----------------

std::string Formatter::Escape(std::string_view str, std::string_view c, OptText escapeChar) {
    std::string out(str);
    std::string with = std::string(escapeChar ? *escapeChar : c);
    with += c;
    replaceAll(out, c, with);
    return out;
}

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
        replaceAll(out, *esc, *esc + *esc);
    }
    for (const std::string& c : chars) {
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
    if (args.isNull()) return "";
    const auto& entries = args.storage()->entries();
    return join(entries.size(), sep0, format, sep, [&](size_t i, std::vector<std::string>& out) {
        const auto& [k, v] = entries[i];
        if (!nullIncluded && Check::isNull(v)) return false;
        out = holes(k.ToString(), v.ToString());
        return true;
    });
}
}  // namespace

std::string Formatter::FormatKeyValue(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                      std::string_view sep, bool nullIncluded) {
    return joinEntries(args, sep0, format, sep, nullIncluded, [](std::string k, std::string v) {
        return std::vector<std::string>{std::move(k), std::move(v)};
    });
}

std::string Formatter::FormatKey(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                 std::string_view sep, bool nullIncluded) {
    return joinEntries(args, sep0, format, sep, nullIncluded,
                       [](std::string k, std::string) { return std::vector<std::string>{std::move(k)}; });
}

std::string Formatter::FormatValue(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                   std::string_view sep, bool nullIncluded) {
    return joinEntries(args, sep0, format, sep, nullIncluded,
                       [](std::string, std::string v) { return std::vector<std::string>{std::move(v)}; });
}

std::string Formatter::FormatValue(const std::vector<std::string>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded) {
    return join(args.size(), sep0, format, sep, [&](size_t i, std::vector<std::string>& holes) {
        if (!nullIncluded && args[i].empty()) return false;
        holes = {args[i]};
        return true;
    });
}

std::string Formatter::FormatValue(const engine::List<std::string>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded) {
    if (args.isNull()) return "";
    return FormatValue(args.ToVector(), sep0, format, sep, nullIncluded);
}

std::string Formatter::FormatValue(const std::vector<engine::Value>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded) {
    return join(args.size(), sep0, format, sep, [&](size_t i, std::vector<std::string>& holes) {
        if (!nullIncluded && Check::isNull(args[i])) return false;
        holes = {CultureText(args[i])};
        return true;
    });
}

std::string Formatter::FormatValue(const std::vector<std::int32_t>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep) {
    return join(args.size(), sep0, format, sep, [&](size_t i, std::vector<std::string>& holes) {
        holes = {CultureText(static_cast<std::int64_t>(args[i]))};
        return true;
    });
}

// ---------------- composite formats ----------------

std::string Formatter::CultureText(std::int64_t v) {
    Culture c = Converter::CurrentCulture();
    if (c.invariant()) return std::to_string(v);
    return Converter::FormatGeneral(static_cast<double>(v), c);
}

std::string Formatter::CultureText(const engine::Value& v) {
    using K = engine::Value::Kind;
    if (v.isInteger()) {
        if (v.kind() == K::UInt64) return Converter::FormatGeneral(v.asDouble(), Converter::CurrentCulture());
        return CultureText(v.asInt64());
    }
    if (v.kind() == K::Float || v.kind() == K::Double) {
        // The shortest text of the value's own precision, then the culture's marks.
        std::string inv = v.kind() == K::Float ? engine::FormatFloat(*v.get<float>()) : engine::FormatDouble(*v.get<double>());
        auto d = engine::ParseDouble(inv);
        Culture c = Converter::CurrentCulture();
        if (!d || c.invariant() || !std::isfinite(*d)) return inv;
        return Converter::FormatGeneral(*d, c);
    }
    return v.ToString();
}

std::string Formatter::Compose(std::string_view format, const std::vector<std::string_view>& args) {
    std::string out;
    out.reserve(format.size() + 16);
    size_t i = 0, n = format.size();
    while (i < n) {
        char ch = format[i];
        if (ch == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            throw std::invalid_argument("Input string was not in a correct format: a lone '}'");
        }
        if (ch != '{') {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        // {index[,alignment][:format]}
        size_t close = format.find('}', i);
        if (close == std::string_view::npos)
            throw std::invalid_argument("Input string was not in a correct format: an unclosed '{'");
        std::string_view hole = format.substr(i + 1, close - i - 1);
        std::string_view spec = hole.substr(0, hole.find(':'));
        std::string_view index = spec.substr(0, spec.find(','));
        auto idx = Converter::ParseInteger(index, 0, 1000000);
        if (!idx || index.empty() || index.find_first_not_of(" 0123456789") != std::string_view::npos)
            throw std::invalid_argument("Input string was not in a correct format: {" + std::string(hole) + "}");
        if (static_cast<size_t>(*idx) >= args.size())
            throw std::invalid_argument("Index (zero based) must be less than the size of the argument list: {" +
                                        std::string(hole) + "}");
        std::string_view text = args[static_cast<size_t>(*idx)];
        long width = 0;
        if (size_t comma = spec.find(','); comma != std::string_view::npos) {
            auto w = Converter::ParseInteger(spec.substr(comma + 1), -100000, 100000);
            if (!w) throw std::invalid_argument("Input string was not in a correct format: {" + std::string(hole) + "}");
            width = static_cast<long>(*w);
        }
        if (width > 0)
            out += TextFormat::PadLeft(text, static_cast<size_t>(width));
        else if (width < 0)
            out += TextFormat::PadRight(text, static_cast<size_t>(-width));
        else
            out += text;
        i = close + 1;
    }
    return out;
}

}  // namespace Brelum
