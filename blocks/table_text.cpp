// Reading the table text.
#include "blocks/table_text.hpp"

#include <algorithm>
#include <cstring>

namespace Brelum {

namespace {

constexpr std::string_view kEncodedBreak = "%0D%0A";

// The end of the line that starts at `pos`: the next line feed not preceded by a backslash.
size_t LineEnd(std::string_view text, size_t pos) {
    // Only the one byte before a line feed is looked at. In the bytes a, backslash, line feed, b,
    // line feed, the hit at 2 is passed over, the search resumes at 3 and 4 is returned. Without a
    // further unescaped line feed the result is the text's size, which callers take as the end.
    const char* base = text.data();
    size_t n = text.size();
    while (pos < n) {
        const void* hit = std::memchr(base + pos, '\n', n - pos);
        if (!hit) return n;
        size_t q = static_cast<size_t>(static_cast<const char*>(hit) - base);
        // The test for 0 comes first because a line feed at the very start has no byte before it
        // to read.
        if (q == 0 || base[q - 1] != '\\') return q;
        pos = q + 1;
    }
    return n;
}

// Replaces "%0D%0A" by a line feed inside [p, p + len); returns the new length.
size_t DecodeInPlace(char* p, size_t len) {
    // The write index never passes the read index, since a step writes one byte and reads one or
    // six, so no unread byte is overwritten. "a%0D%0Ab" shrinks from 8 bytes to 3. The match is
    // case-sensitive, and the bytes after the new length are leftovers the caller must drop.
    size_t r = 0, w = 0;
    while (r < len) {
        if (p[r] == '%' && len - r >= kEncodedBreak.size() && std::memcmp(p + r, kEncodedBreak.data(), kEncodedBreak.size()) == 0) {
            p[w++] = '\n';
            r += kEncodedBreak.size();
        } else {
            p[w++] = p[r++];
        }
    }
    return w;
}

}  // namespace

std::vector<std::string> TableText::SplitFields(std::string_view line) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        // There is one more field than there are bars: "1||10|" gives "1", "", "10" and "", and an
        // empty line gives one empty field.
        size_t bar = line.find('|', pos);
        out.emplace_back(line.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos));
        if (bar == std::string_view::npos) break;
        pos = bar + 1;
    }
    return out;
}

std::string TableText::DecodeLineBreaks(std::string_view line) {
    std::string s(line);
    s.resize(DecodeInPlace(s.data(), s.size()));
    return s;
}

std::vector<std::string> TableText::Lines(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        size_t end = LineEnd(text, pos);
        out.emplace_back(text.substr(pos, end - pos));
        // A text ending in a line feed yields a last empty line: for "a\nb\n" the third pass
        // starts at 4, the size, and adds "". GetHeaders and Words skip such lines.
        if (end >= text.size()) break;
        pos = end + 1;
    }
    return out;
}

std::optional<std::vector<std::string>> TableText::GetHeaders(const std::vector<std::string>& lines) {
    // The header is split as it stands, so a "%0D%0A" in it is kept, unlike in the rows.
    for (const std::string& l : lines)
        if (!l.empty()) return SplitFields(l);
    return std::nullopt;
}

RowsRef TableText::Words(const std::vector<std::string>& lines) {
    RowsRef rows = NewRows();
    auto store = std::make_shared<RowStore>();
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        // A line that no longer fits starts a new store, so one list of rows can span several
        // stores.
        if (!store->fits(lines[i].size())) store = std::make_shared<RowStore>();
        std::uint32_t id = store->AddLine(lines[i]);
        std::string& bytes = store->bytes();
        // The new line's bytes lie at the end of the store, so its start is counted back from
        // there. That is also why the resize below cuts off only this line's leftovers.
        size_t start = bytes.size() - lines[i].size();
        size_t len = DecodeInPlace(bytes.data() + start, lines[i].size());
        if (len != lines[i].size()) {
            bytes.resize(start + len);
            // The span was recorded with the undecoded length and must shrink together with the
            // bytes.
            store->ShortenSpan(id, static_cast<std::uint32_t>(len));
        }
        rows->push_back(Row(store, id));
    }
    return rows;
}

std::optional<TableText::Table> TableText::Read(std::string_view text, std::string* error,
                                                std::shared_ptr<RowStore> reuse) {
    // This limit comes before the casts of positions and lengths to 32 bits further down, which
    // rely on it.
    if (text.size() > RowStore::kMaxBytes) {
        if (error) *error = "The table text holds " + std::to_string(text.size()) + " bytes, more than the 4 GiB a table can read";
        return std::nullopt;
    }
    Table t;
    std::shared_ptr<RowStore> store = reuse ? std::move(reuse) : std::make_shared<RowStore>();
    store->Reset();
    std::string& bytes = store->bytes();
    bytes.assign(text.data(), text.size());
    // Room for every row at once, from the line length of the text's start.
    size_t sample = std::min<size_t>(bytes.size(), 1 << 16);
    // Counting from 1 avoids a division by zero. With 1,000,000 bytes and 1,023 line feeds in the
    // 65,536 sampled, a line averages 64 bytes, so 15,625 + 16 rows plus an eighth gives 17,596. A
    // wrong guess affects only the reserved memory.
    size_t sampleLines = 1;
    for (size_t i = 0; i < sample; ++i) sampleLines += bytes[i] == '\n';
    size_t expected = bytes.size() / std::max<size_t>(1, sample / sampleLines) + 16;
    expected += expected / 8;
    store->reserveRows(expected);
    std::vector<Rows::Entry> entries;
    entries.reserve(expected);

    // This pointer stays valid because the loop below rewrites bytes in place and never resizes
    // the string.
    const char* base = bytes.data();
    const size_t size = bytes.size();
    // The next "%" of the text: lines before it need no decoding.
    auto nextPercent = [&](size_t from) {
        const void* p = from < size ? std::memchr(base + from, '%', size - from) : nullptr;
        return p ? static_cast<size_t>(static_cast<const char*>(p) - base) : size;
    };
    size_t percent = nextPercent(0);
    size_t pos = 0;
    bool first = true;
    for (;;) {
        size_t end = LineEnd(bytes, pos);
        size_t len = end - pos;
        if (len > 0) {
            // The header is taken before any decoding, because after an empty first line the same
            // line is also a row and is rewritten below.
            if (!t.header) t.header = SplitFields(std::string_view(bytes).substr(pos, len));
            if (!first) {
                if (percent < end) len = DecodeInPlace(bytes.data() + pos, len);
                entries.push_back({0, store->AddSpan(static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(len))});
            }
        }
        // Moving on even after a skipped line keeps `percent` at or beyond the next line's start,
        // so one comparison tells whether that line holds a "%".
        if (percent < end) percent = nextPercent(end);
        first = false;
        if (end >= size) break;
        pos = end + 1;
    }
    t.rows = Rows::Over(std::move(store), std::move(entries));
    return t;
}

}  // namespace Brelum
