#include "platform/json_text.hpp"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace engine {

namespace {

std::string shortLiteral(std::string_view s) {
    return s.size() <= 40 ? std::string(s) : std::string(s.substr(0, 40)) + "...";
}

// nlohmann::json's event reader, asked only for the first fault.
struct FirstFault {
    using json = nlohmann::json;
    bool failed = false;
    bool overflow = false;  // the text is JSON: a number too large was met
    std::size_t offset = 0;
    std::string what;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        failed = true;
        // The reader counts the bytes read up to the byte it stopped on: that
        // byte is the place, but for a number too large, the number's start.
        offset = position == 0 ? 0 : position - 1;
        if (e.id == 406 && !token.empty() && token.size() <= position) {
            // A number the grammar accepts and no number kind holds.
            offset = position - token.size();
            overflow = true;
            what = "the number " + shortLiteral(token) + " is too large for any number kind";
            return false;
        }
        what = e.what();
        // "[json.exception.parse_error.101] parse error at ...": the tag tells a reader nothing.
        if (!what.empty() && what[0] == '[') {
            std::size_t close = what.find("] ");
            if (close != std::string::npos) what.erase(0, close + 2);
        }
        // The reader quotes the token it stopped on, which may be the rest of a long line.
        if (what.size() > 200) what = what.substr(0, 200) + "...";
        return false;
    }
};

// The closing quote of the string that opens at `i` (or the text's end).
std::size_t stringEnd(std::string_view t, std::size_t i) {
    for (++i; i < t.size() && t[i] != '"'; ++i)
        if (t[i] == '\\') ++i;
    return i;
}

// The place in the document of the value that starts at `offset`, as a path
// of keys and indices ("cells[0].components[1].fields.x"): the text before it
// is scanned once, keeping one entry per open array or object. Only run on
// text the grammar accepts up to `offset`. A path of many levels keeps its
// first and last steps.
std::string pathAt(std::string_view t, std::size_t offset) {
    struct Level {
        bool object;
        bool expectKey;        // in an object: the next string is a key
        std::size_t index;     // in an array: the element under way
        std::string_view key;  // in an object: the last key read, escapes and all
    };
    std::vector<Level> open;
    offset = std::min(offset, t.size());
    for (std::size_t i = 0; i < offset; ++i) {
        const char c = t[i];
        if (c == '"') {
            const std::size_t end = stringEnd(t, i);
            if (!open.empty() && open.back().object && open.back().expectKey) {
                open.back().key = t.substr(i + 1, std::min(end, t.size()) - i - 1);
                open.back().expectKey = false;
            }
            i = end;
        } else if (c == '{') {
            open.push_back({true, true, 0, {}});
        } else if (c == '[') {
            open.push_back({false, false, 0, {}});
        } else if (c == '}' || c == ']') {
            if (!open.empty()) open.pop_back();
        } else if (c == ',' && !open.empty()) {
            if (open.back().object)
                open.back().expectKey = true;
            else
                ++open.back().index;
        }
    }
    std::vector<std::string> steps;
    steps.reserve(open.size());
    for (const Level& l : open) {
        if (!l.object) {
            steps.push_back("[" + std::to_string(l.index) + "]");
            continue;
        }
        std::string key;
        if (l.key.find('\\') == std::string_view::npos || !JsonText::Unescape(l.key, key)) key = std::string(l.key);
        steps.push_back(steps.empty() ? key : "." + key);
    }
    constexpr std::size_t kHead = 6, kTail = 3;
    std::string out;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (steps.size() > kHead + kTail + 2 && k == kHead) {
            // The tail starts at a key where it can: "... children[0].fields".
            k = steps.size() - kTail;
            if (steps[k][0] == '[') --k;
            out += " ... ";
            out += steps[k][0] == '.' ? steps[k].substr(1) : steps[k];
            continue;
        }
        out += steps[k];
    }
    return out;
}

// The limits simdjson adds to the grammar: nesting depth and integers of
// more than 64 bits. Only run on text the grammar accepts.
bool findLimit(std::string_view t, std::size_t& offset, std::string& what) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') {
            i = stringEnd(t, i);
        } else if (c == '[' || c == '{') {
            if (++depth > JsonText::kMaxDepth) {
                offset = i;
                what = "arrays and objects nest deeper than " + std::to_string(JsonText::kMaxDepth) + " levels";
                return true;
            }
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t j = i;
            bool whole = true;
            while (j < t.size() && (t[j] == '-' || t[j] == '+' || t[j] == '.' || t[j] == 'e' || t[j] == 'E' ||
                                    (t[j] >= '0' && t[j] <= '9'))) {
                if (t[j] == '.' || t[j] == 'e' || t[j] == 'E') whole = false;
                ++j;
            }
            std::string_view lit = t.substr(i, j - i);
            if (whole) {
                bool fits;
                if (lit[0] == '-') {
                    std::int64_t v;
                    auto r = std::from_chars(lit.data(), lit.data() + lit.size(), v);
                    fits = r.ec == std::errc() && r.ptr == lit.data() + lit.size();
                } else {
                    std::uint64_t v;
                    auto r = std::from_chars(lit.data(), lit.data() + lit.size(), v);
                    fits = r.ec == std::errc() && r.ptr == lit.data() + lit.size();
                }
                if (!fits) {
                    offset = i;
                    what = "the integer " + shortLiteral(lit) + " is too large for any integer kind";
                    return true;
                }
            }
            i = j - 1;
        }
    }
    return false;
}

}  // namespace

std::pair<std::size_t, std::size_t> JsonText::LineAndColumn(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return {line, col};
}

std::string_view JsonText::WithoutMark(std::string_view t) {
    if (t.size() >= 3 && t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.remove_prefix(3);
    return t;
}

bool JsonText::NestsDeeper(std::string_view t, std::size_t levels) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') {
            i = stringEnd(t, i);
        } else if (c == '[' || c == '{') {
            if (++depth > levels) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

bool JsonText::Unescape(std::string_view in, std::string& out) {
    out.clear();
    auto hex4 = [&](std::size_t at, unsigned& cp) {
        if (at + 4 > in.size()) return false;
        cp = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            const char h = in[k];
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return false;
            cp = cp * 16 + static_cast<unsigned>(d);
        }
        return true;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == in.size()) return false;
        switch (in[i]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp;
                if (!hex4(i + 1, cp)) return false;
                i += 4;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned lo;
                    if (i + 2 >= in.size() || in[i + 1] != '\\' || in[i + 2] != 'u' || !hex4(i + 3, lo) || lo < 0xDC00 ||
                        lo > 0xDFFF)
                        return false;
                    i += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else if (cp < 0x10000) {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xF0 | (cp >> 18));
                    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                break;
            }
            default: return false;
        }
    }
    return true;
}

std::optional<std::string> JsonText::Fault(std::string_view text) {
    text = WithoutMark(text);
    auto at = [&](std::size_t offset, const std::string& what) {
        auto [line, col] = LineAndColumn(text, offset);
        return std::to_string(line) + ":" + std::to_string(col) + ": " + what;
    };
    // Refusals of text that is JSON (a number no number kind holds, nesting
    // past the limit) also name the place in the document, which the text
    // before the fault gives.
    auto placed = [&](std::size_t offset, const std::string& what) {
        const std::string path = pathAt(text, offset);
        return at(offset, path.empty() ? what : path + ": " + what);
    };
    FirstFault fault;
    nlohmann::json::sax_parse(text.begin(), text.end(), &fault);
    if (fault.failed) {
        if (fault.overflow) return placed(fault.offset, fault.what);
        return at(fault.offset, "malformed JSON: " + fault.what);
    }
    std::size_t offset = 0;
    std::string what;
    if (findLimit(text, offset, what)) return placed(offset, what);
    return std::nullopt;
}

std::string JsonText::Explain(std::string_view text, simdjson::error_code code) {
    if (std::optional<std::string> fault = Fault(text)) return *fault;
    return std::string("malformed JSON: ") + simdjson::error_message(code);
}

}  // namespace engine
