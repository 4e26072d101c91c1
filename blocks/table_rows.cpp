// Shared rows of text: the stores and the lists of rows.
#include "blocks/table_rows.hpp"

#include <algorithm>
#include <cstring>

namespace Brelum {

// ---------------- RowStore ----------------

namespace {
// Copies byte by byte because a number may start at any offset in the buffer, where a direct
// 32-bit read could be misaligned.
std::uint32_t ReadU32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// The next "|" in [p, end), or null. Fields are short: a byte loop over the
// first bytes costs less than the call.
inline const char* FindBar(const char* p, const char* end) {
    const char* stop = end - p > 16 ? p + 16 : end;
    for (; p < stop; ++p)
        if (*p == '|') return p;
    // Reached when the byte loop covered the whole range, or the range was empty; only longer
    // fields go on to memchr.
    if (p >= end) return nullptr;
    return static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(end - p)));
}
void WriteU32(std::string& out, std::uint32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}
}  // namespace

std::uint32_t RowStore::AddLine(std::string_view line) {
    std::uint32_t start = static_cast<std::uint32_t>(bytes_.size());
    bytes_.append(line);
    return AddSpan(start, static_cast<std::uint32_t>(line.size()));
}

// Appends the fields in one of two layouts and returns their span without registering it. Fields
// without "|" are joined by it: {"ab", "c"} becomes "ab|c", length 4. A field holding "|", or a
// row of no fields, needs the explicit layout, since a plain row always has at least one field.
// The views must not point into `bytes_`, which may reallocate while it grows.
std::optional<RowStore::Span> RowStore::write(const std::vector<std::string_view>& fields) {
    size_t total = 0;
    bool plain = !fields.empty();
    for (std::string_view f : fields) {
        total += f.size();
        if (plain && f.find('|') != std::string_view::npos) plain = false;
    }
    if (plain) {
        total += fields.size() - 1;
        // The top bit of `len` marks the explicit layout, so a row's length must stay below it.
        // Both size checks come before the first append, so a refused row leaves the buffer
        // unchanged.
        if (!fits(total) || total >= kExplicit) return std::nullopt;
        Span s{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(total)};
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) bytes_.push_back('|');
            bytes_.append(fields[i]);
        }
        return s;
    }
    // One word for the count and count + 1 boundaries. {"a|b", "c"} takes 16 header bytes (2, 0,
    // 3, 4), then "a|bc": 20 bytes in all.
    size_t header = 4 * (fields.size() + 2);
    if (!fits(total + header) || total + header >= kExplicit) return std::nullopt;
    Span s{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(total + header) | kExplicit};
    WriteU32(bytes_, static_cast<std::uint32_t>(fields.size()));
    std::uint32_t at = 0;
    WriteU32(bytes_, at);
    for (std::string_view f : fields) {
        at += static_cast<std::uint32_t>(f.size());
        WriteU32(bytes_, at);
    }
    for (std::string_view f : fields) bytes_.append(f);
    return s;
}

std::optional<std::uint32_t> RowStore::AddFields(const std::vector<std::string_view>& fields) {
    std::optional<Span> s = write(fields);
    if (!s) return std::nullopt;
    spans_.push_back(*s);
    return static_cast<std::uint32_t>(spans_.size() - 1);
}

bool RowStore::SetField(std::uint32_t id, size_t i, std::string_view text) {
    if (id >= spans_.size()) return false;
    std::vector<std::string_view> views;
    Fields(id, views);
    if (i >= views.size()) return false;
    // The new row is written into the same buffer: copy the old fields first.
    std::vector<std::string> copies(views.begin(), views.end());
    // `text` is copied before the write as well, so it may itself be a view into this store.
    copies[i] = std::string(text);
    std::vector<std::string_view> fields(copies.begin(), copies.end());
    std::optional<Span> s = write(fields);
    if (!s) return false;
    // The row number stays the same, so every holder of it sees the new text; the old bytes stay
    // in the buffer, unreferenced.
    spans_[id] = *s;
    return true;
}

size_t RowStore::FieldCount(std::uint32_t id) const {
    if (id >= spans_.size()) return 0;
    Span s = spans_[id];
    const char* p = bytes_.data() + s.start;
    if (s.len & kExplicit) return ReadU32(p);
    size_t n = 1;
    const char* end = p + s.len;
    while ((p = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(end - p))))) {
        ++n;
        ++p;
    }
    return n;
}

bool RowStore::Field(std::uint32_t id, size_t i, std::string_view& out) const {
    if (id >= spans_.size()) return false;
    Span s = spans_[id];
    const char* p = bytes_.data() + s.start;
    if (s.len & kExplicit) {
        std::uint32_t n = ReadU32(p);
        if (i >= n) return false;
        const char* base = p + 4 * (static_cast<size_t>(n) + 2);
        // Word 0 is the count, so boundary i is word i + 1. With boundaries 0, 3, 4, field 1 runs
        // from 3 to 4.
        std::uint32_t a = ReadU32(p + 4 * (i + 1)), b = ReadU32(p + 4 * (i + 2));
        out = std::string_view(base + a, b - a);
        return true;
    }
    const char* end = p + s.len;
    // Skips `i` bars from the row's start, so the cost grows with `i`; running out of bars means
    // the row is too short.
    for (size_t k = 0; k < i; ++k) {
        const char* bar = FindBar(p, end);
        if (!bar) return false;
        p = bar + 1;
    }
    const char* bar = FindBar(p, end);
    out = std::string_view(p, static_cast<size_t>((bar ? bar : end) - p));
    return true;
}

void RowStore::Fields(std::uint32_t id, std::vector<std::string_view>& out) const {
    out.clear();
    if (id >= spans_.size()) return;
    Span s = spans_[id];
    const char* p = bytes_.data() + s.start;
    if (s.len & kExplicit) {
        std::uint32_t n = ReadU32(p);
        const char* base = p + 4 * (static_cast<size_t>(n) + 2);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t a = ReadU32(p + 4 * (i + 1)), b = ReadU32(p + 4 * (i + 2));
            out.emplace_back(base + a, b - a);
        }
        return;
    }
    const char* end = p + s.len;
    for (;;) {
        const char* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(end - p)));
        // The stretch after the last bar is a field too, even when empty: "a|" gives "a" and "".
        out.emplace_back(p, static_cast<size_t>((bar ? bar : end) - p));
        if (!bar) break;
        p = bar + 1;
    }
}

// ---------------- Row ----------------

std::string Row::at(size_t i) const {
    std::string_view v;
    return field(i, v) ? std::string(v) : std::string();
}

// Returns copies, which stay valid when the store later grows or changes, unlike the views they
// are made from.
std::vector<std::string> Row::fields() const {
    std::vector<std::string> out;
    if (!store_) return out;
    std::vector<std::string_view> v;
    store_->Fields(id_, v);
    out.assign(v.begin(), v.end());
    return out;
}

// ---------------- Rows ----------------

std::uint32_t Rows::indexOf(const std::shared_ptr<RowStore>& s) {
    for (size_t i = stores_.size(); i-- > 0;)
        if (stores_[i] == s) return static_cast<std::uint32_t>(i);
    stores_.push_back(s);
    return static_cast<std::uint32_t>(stores_.size() - 1);
}

Row Rows::operator[](size_t i) const {
    if (i >= items_.size()) return Row();
    const Entry& e = items_[i];
    return Row(stores_[e.store], e.id);
}

void Rows::push_back(const Row& r) {
    // A null row has no store to refer to, so it is dropped and the list does not grow.
    if (r.isNull()) return;
    items_.push_back({indexOf(r.sharedStore()), r.id()});
}

void Rows::set(size_t i, const Row& r) {
    if (i >= items_.size() || r.isNull()) return;
    items_[i] = {indexOf(r.sharedStore()), r.id()};
}

Row Rows::Add(const std::vector<std::string_view>& fields) {
    // The explicit layout's size, which is the larger of the two, so the check holds whichever
    // layout the store picks.
    size_t need = 4 * (fields.size() + 2);
    for (std::string_view f : fields) need += f.size();
    // Rows already added keep their former store through `stores_`; only new rows go to the fresh
    // one.
    if (!own_ || !own_->fits(need)) own_ = std::make_shared<RowStore>();
    std::optional<std::uint32_t> id = own_->AddFields(fields);
    if (!id) return Row();  // a single row beyond the limit of a store
    Row r(own_, *id);
    push_back(r);
    return r;
}

Row Rows::Add(const std::vector<std::string>& fields) {
    std::vector<std::string_view> v(fields.begin(), fields.end());
    return Add(v);
}

void Rows::clear() {
    items_.clear();
    stores_.clear();
    // Without this the next Add would go on filling the old store, which other lists may still
    // share.
    own_.reset();
}

void Rows::reverse() { std::reverse(items_.begin(), items_.end()); }

std::shared_ptr<Rows> Rows::EmptyLike() const {
    auto out = std::make_shared<Rows>();
    // `own_` is not passed on, so rows added to the new list go to a store of its own.
    out->stores_ = stores_;
    return out;
}

std::shared_ptr<RowStore> Rows::TakeSoleStore() {
    // Any other list or Row holding the store raises its count, and so does this list's own
    // `own_`; a list still holding the store it fills through Add therefore returns null and stays
    // unchanged.
    if (stores_.size() != 1 || stores_[0].use_count() != 1) return nullptr;
    std::shared_ptr<RowStore> s = std::move(stores_[0]);
    clear();
    return s;
}

std::shared_ptr<Rows> Rows::Over(std::shared_ptr<RowStore> store, std::vector<Entry> entries) {
    auto out = std::make_shared<Rows>();
    out->stores_.push_back(std::move(store));
    out->items_ = std::move(entries);
    return out;
}

std::vector<std::string> Rows::Get(int i) const {
    // A negative or too large position gives an empty array, the latter through the null row from
    // operator[].
    if (i < 0) return {};
    return (*this)[static_cast<size_t>(i)].fields();
}

// Rows reach scene data as a list value: its length and each row as a copied array.
ENGINE_TYPE(Rows, engine::NoBase) {
    r.property("Count", &Rows::Count).method("Get", &Rows::Get);
}

}  // namespace Brelum
