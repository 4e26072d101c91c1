#include "persistence/table_text.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "persistence/formatter.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

namespace {

// Compiled field expressions, one per pattern text, kept for the process (main thread).
struct Compiled {
    pcre2_code* code = nullptr;
    std::string error;
    Compiled() = default;
    Compiled(Compiled&& o) noexcept : code(o.code), error(std::move(o.error)) { o.code = nullptr; }
    Compiled(const Compiled&) = delete;
    ~Compiled() { pcre2_code_free(code); }
};

const Compiled& compiled(const std::string& pattern) {
    static std::unordered_map<std::string, Compiled> cache;
    auto it = cache.find(pattern);
    if (it != cache.end()) return it->second;
    Compiled c;
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
    int err = 0;
    PCRE2_SIZE offset = 0;
    // A line start is also found after a line feed that ends the text: a blank last
    // line is one empty field, as a blank line between rows is, so that a table whose
    // last value is empty is read back whole.
    c.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                           PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_EXTENDED, &err, &offset, ctx);
    pcre2_compile_context_free(ctx);
    if (!c.code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        c.error = std::string(reinterpret_cast<char*>(buf)) + " at " + std::to_string(offset);
    } else {
        pcre2_jit_compile(c.code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is unavailable
    }
    return cache.emplace(pattern, std::move(c)).first->second;
}

bool isSpaceAt(std::string_view s, size_t i, size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        len = 1;
        return true;
    }
    // The other white-space characters of Unicode, in UTF-8.
    static const char* const wide[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                       "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
                                       "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
                                       "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const char* w : wide) {
        size_t n = std::strlen(w);
        if (s.compare(i, n, w) == 0) {
            len = n;
            return true;
        }
    }
    return false;
}

std::string_view trimmed(std::string_view s) {
    size_t b = 0, len = 0;
    while (b < s.size() && isSpaceAt(s, b, len)) b += len;
    size_t e = s.size();
    while (e > b) {
        // Step back to the start of the last character.
        size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!isSpaceAt(s, start, len) || start + len != e) break;
        e = start;
    }
    return s.substr(b, e - b);
}

// The value with every pair of double quotes made one.
void appendUnquoted(std::string& out, std::string_view v) {
    size_t q = v.find("\"\"");
    if (q == std::string_view::npos) {
        out.append(v);
        return;
    }
    size_t at = 0;
    for (; q != std::string_view::npos; q = v.find("\"\"", at)) {
        out.append(v, at, q - at + 1);
        at = q + 2;
    }
    out.append(v, at, std::string_view::npos);
}

}  // namespace

namespace Serialization {

std::string TableFormat::pattern() const { throw std::logic_error("TableFormat.pattern is not implemented"); }

namespace {

// Hands every field value the compiled expression finds in `text` to `each`,
// as it stands in the text (doubled quotes still doubled). False, logged, when
// the expression does not compile or a match fails on the text: the caller then
// has only part of the fields and must not take them for the whole text.
template <class Each>
bool forEachField(const std::string& pattern, std::string_view text, Each&& each) {
    const Compiled& c = compiled(pattern);
    if (!c.code) {
        Debugger::LogError("The field expression does not compile: " + c.error);
        return false;
    }
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(c.code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const size_t n = text.size();
    PCRE2_SIZE start = 0;
    uint32_t options = 0;
    uint32_t groups = 0;  // the value is the expression's last group
    pcre2_pattern_info(c.code, PCRE2_INFO_CAPTURECOUNT, &groups);
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    for (;;) {
        int rc = pcre2_match(c.code, subject, n, start, options, md, nullptr);
        // The compiled form's stack holds a quoted value of about two thousand
        // characters; a longer one is matched again by the interpreter, whose
        // frames live on the heap.
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = pcre2_match(c.code, subject, n, start, options | PCRE2_NO_JIT, md, nullptr);
        if (rc < 0) {
            if (rc != PCRE2_ERROR_NOMATCH) {
                PCRE2_UCHAR buf[256];
                pcre2_get_error_message(rc, buf, sizeof buf);
                Debugger::LogError("The field expression failed on the text: " + std::string(reinterpret_cast<char*>(buf)));
                pcre2_match_data_free(md);
                return false;
            }
            if (options == 0) break;
            // No non-empty match where the last empty one was: move on one character.
            options = 0;
            if (start >= n) break;
            ++start;
            continue;
        }
        if (groups > 0 && static_cast<uint32_t>(rc) > groups && ov[2 * groups] != PCRE2_UNSET)
            each(text.substr(ov[2 * groups], ov[2 * groups + 1] - ov[2 * groups]));
        else
            each(std::string_view());
        // After an empty match, look for a non-empty one at the same place first.
        options = ov[0] == ov[1] ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        start = ov[1];
    }
    pcre2_match_data_free(md);
    return true;
}

}  // namespace

std::vector<std::string> TableFormat::Fields(std::string_view text, bool trim) const {
    std::vector<std::string> out;
    forEachField(pattern(), text, [&](std::string_view v) {
        std::string value;
        appendUnquoted(value, v);
        if (trim) value = std::string(trimmed(value));
        out.push_back(std::move(value));
    });
    return out;
}

std::shared_ptr<TextTable> TableFormat::Import(std::string_view raw) const {
    std::string expression;
    try {
        expression = pattern();
    } catch (const std::exception& e) {
        Debugger::LogError(std::string("Import impossible: ") + e.what());
        return nullptr;
    }
    std::string_view all = raw;
    // A final line end is dropped whole: "\n", or "\r\n".
    if (!EOL.empty() && all.size() >= EOL.size() && all.compare(all.size() - EOL.size(), EOL.size(), EOL) == 0) {
        all.remove_suffix(EOL.size());
        if (EOL == "\n" && !all.empty() && all.back() == '\r') all.remove_suffix(1);
    }
    // Every "\r\n" becomes "\n"; the text is only copied when it holds one.
    std::string converted;
    if (all.find("\r\n") != std::string_view::npos) {
        converted.reserve(all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') continue;
            converted += all[i];
        }
        all = converted;
    }
    size_t split = EOL.empty() ? std::string_view::npos : all.find(EOL);
    std::string_view headerLine = all.substr(0, split);

    auto table = std::make_shared<TextTable>();
    if (!raw.empty() && !forEachField(expression, headerLine, [&](std::string_view v) {
            std::string name;
            appendUnquoted(name, v);
            table->headers.emplace_back(trimmed(name));
        }))
        return nullptr;
    if (table->headers.empty()) {
        Debugger::LogError("Invalid CSV Format");
        return nullptr;
    }
    if (split == std::string_view::npos) return table;
    // The values go straight into their rows, a row made at its first field;
    // the last row keeps empty fields where the text ends early.
    const size_t w = table->headers.size();
    size_t j = w;
    const bool whole = forEachField(expression, all.substr(split + EOL.size()), [&](std::string_view v) {
        if (j == w) {
            table->data.emplace_back(w);
            j = 0;
        }
        appendUnquoted(table->data.back()[j++], v);
    });
    if (!whole) return nullptr;  // a table cut short is no table
    return table;
}

}  // namespace Serialization

std::string WriteTableText(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                           const Serialization::CSVFormat& format) {
    const std::string sep = format.SEP();
    // Every name quoted, its quotes escaped as a field's are.
    std::vector<std::string> names;
    names.reserve(headers.size());
    for (const std::string& h : headers) names.push_back(Formatter::Escape(h, format.SEP_COLUMN, format.ESC_COLUMN));
    std::string out = Formatter::FormatValue(names, format.SEP_COLUMN,
                                             "{0}" + format.SEP_COLUMN, sep + format.SEP_COLUMN, true);
    for (const auto& row : rows) {
        out += format.EOL;
        for (size_t j = 0; j < row.size(); ++j) {
            if (j) out += sep;
            if (row[j].empty()) continue;  // a missing field is written as nothing
            out += Formatter::Surrounded(Formatter::Escape(row[j], format.SEP_COLUMN, format.ESC_COLUMN),
                                         format.SEP_COLUMN);
        }
    }
    out += format.EOL;
    return out;
}

std::string WriteTableLog(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
    const std::string bar = "________________\n";
    std::string out = "Table " + std::to_string(rows.size()) + " x " + std::to_string(headers.size()) + "\n";
    out += bar + "Headers\n";
    for (const std::string& h : headers) out += h + "\n";
    out += "\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        out += bar + "Row " + std::to_string(i + 1) + "\n";
        for (const std::string& f : rows[i]) out += "--------\n" + f + "\n";
    }
    out += bar;
    return out;
}

}  // namespace Brelum
