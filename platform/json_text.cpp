#include "platform/json_text.hpp"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace engine {

namespace {

// nlohmann::json's event reader, asked only for the first fault.
struct FirstFault {
    using json = nlohmann::json;
    bool failed = false;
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
        if (e.id == 406 && !token.empty() && token.size() <= position) offset = position - token.size();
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

std::string shortLiteral(std::string_view s) {
    return s.size() <= 40 ? std::string(s) : std::string(s.substr(0, 40)) + "...";
}

// The limits simdjson adds to the grammar: nesting depth and integers of
// more than 64 bits. Only run on text the grammar accepts.
bool findLimit(std::string_view t, std::size_t& offset, std::string& what) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') {
            for (++i; i < t.size() && t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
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

std::string_view withoutMark(std::string_view t) {
    if (t.size() >= 3 && t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.remove_prefix(3);
    return t;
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

std::string JsonText::Explain(std::string_view text, simdjson::error_code code) {
    text = withoutMark(text);
    auto at = [&](std::size_t offset, const std::string& what) {
        auto [line, col] = LineAndColumn(text, offset);
        return std::to_string(line) + ":" + std::to_string(col) + ": " + what;
    };
    FirstFault fault;
    nlohmann::json::sax_parse(text.begin(), text.end(), &fault);
    if (fault.failed) return at(fault.offset, "malformed JSON: " + fault.what);
    std::size_t offset = 0;
    std::string what;
    if (findLimit(text, offset, what)) return at(offset, what);
    return std::string("malformed JSON: ") + simdjson::error_message(code);
}

bool JsonText::Parse(simdjson::dom::document& doc, const simdjson::padded_string& text, std::string_view name,
                     simdjson::dom::element& root, std::string& error) {
    std::string_view t = withoutMark(std::string_view(text.data(), text.size()));
    simdjson::dom::parser parser;
    simdjson::error_code code = parser.allocate(t.size(), kMaxDepth);
    if (code == simdjson::SUCCESS) code = parser.parse_into_document(doc, t.data(), t.size(), false).get(root);
    if (code == simdjson::SUCCESS) return true;
    if (code == simdjson::CAPACITY || code == simdjson::MEMALLOC) {
        error = std::string(name) + ": the text is too large to read (" + std::to_string(t.size()) + " bytes)";
        return false;
    }
    std::string why = Explain(std::string_view(text.data(), text.size()), code);
    error = std::string(name) + (why[0] >= '0' && why[0] <= '9' ? ":" : ": ") + why;
    return false;
}

}  // namespace engine
