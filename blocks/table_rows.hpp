// Rows of text as the data-table blocks share them.
//
// A table's rows are read once from a table text and then passed from block
// to block: a data table filters them into new lists, another table takes
// them over, a column block reads one field of each. So a row is shared by
// reference and never copied, and a list of rows (`Rows`) is a list of
// references. Rows are told apart by identity: two rows with equal texts are
// still two rows.
//
// Storage is compact because tables get large (a million rows of eight
// fields). A `RowStore` keeps the bytes of many rows in one buffer; a row is
// a span of it. Rows read from a table text keep their line as it stands and
// are split at "|" when a field is asked for, so a row costs eight bytes in
// its store and eight in each list that holds it. Rows built by code (joins,
// added columns) are stored with their field boundaries, so a field may hold
// any text. Changing a field (`SetField`) rewrites the row at the end of its
// store, in place for every list that holds it.
//
// Views (`std::string_view`) into a store stay valid until that store next
// gains or changes a row. A store holds at most 4 GiB of text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace Brelum {

class RowStore : public std::enable_shared_from_this<RowStore> {
public:
    static constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFull;

    // The row's fields split at "|"; a row of no bytes has one empty field.
    std::uint32_t AddLine(std::string_view line);
    // A row of these fields; none when the store is full.
    std::optional<std::uint32_t> AddFields(const std::vector<std::string_view>& fields);
    // Rewrites row `id` with field `i` replaced (false when the row is too short or the store full).
    bool SetField(std::uint32_t id, size_t i, std::string_view text);

    size_t FieldCount(std::uint32_t id) const;
    // False when the row has no field `i`.
    bool Field(std::uint32_t id, size_t i, std::string_view& out) const;
    // Every field, in order.
    void Fields(std::uint32_t id, std::vector<std::string_view>& out) const;
    size_t rowCount() const { return spans_.size(); }
    size_t byteCount() const { return bytes_.size(); }
    bool fits(size_t moreBytes) const { return bytes_.size() + moreBytes <= kMaxBytes; }

    // ---- for the table text reader ----
    std::string& bytes() { return bytes_; }
    // Forgets every row, keeping the memory for the next text.
    void Reset() {
        bytes_.clear();
        spans_.clear();
    }
    void reserveRows(size_t n) { spans_.reserve(n); }
    // A row over bytes [start, start + len) already in the buffer, split at "|".
    std::uint32_t AddSpan(std::uint32_t start, std::uint32_t len) {
        spans_.push_back({start, len});
        return static_cast<std::uint32_t>(spans_.size() - 1);
    }
    void ShortenSpan(std::uint32_t id, std::uint32_t len) { spans_[id].len = len; }

private:
    // A row's bytes. With kExplicit in `len`, they begin with the field count and
    // count + 1 boundaries (32-bit, relative to the first field byte), then the fields.
    struct Span {
        std::uint32_t start, len;
    };
    static constexpr std::uint32_t kExplicit = 0x80000000u;
    std::string bytes_;
    std::vector<Span> spans_;
    std::optional<Span> write(const std::vector<std::string_view>& fields);
};

// One row: a shared reference to its store and its number there.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<RowStore> store, std::uint32_t id) : store_(std::move(store)), id_(id) {}
    bool isNull() const { return !store_; }
    size_t size() const { return store_ ? store_->FieldCount(id_) : 0; }
    // False when the row has no field `i`.
    bool field(size_t i, std::string_view& out) const { return store_ && store_->Field(id_, i, out); }
    // Field `i`, or the empty text beyond the row's end.
    std::string at(size_t i) const;
    std::vector<std::string> fields() const;
    RowStore* store() const { return store_.get(); }
    const std::shared_ptr<RowStore>& sharedStore() const { return store_; }
    std::uint32_t id() const { return id_; }
    friend bool operator==(const Row& a, const Row& b) { return a.store_ == b.store_ && a.id_ == b.id_; }

private:
    std::shared_ptr<RowStore> store_;
    std::uint32_t id_ = 0;
};

// A list of rows, held by reference like every list value.
class Rows {
public:
    struct Entry {
        std::uint32_t store, id;  // index in stores(), row number in that store
    };

    size_t size() const { return items_.size(); }
    int Count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    Row operator[](size_t i) const;
    void push_back(const Row& r);
    // A new row of these fields, appended to this list (stored in a store of its own).
    Row Add(const std::vector<std::string_view>& fields);
    Row Add(const std::vector<std::string>& fields);
    void clear();
    void reverse();
    // Replaces the row at position i (another row, or a changed copy).
    void set(size_t i, const Row& r);

    // Fast paths for the table blocks: the entries read against stores().
    const std::vector<Entry>& entries() const { return items_; }
    const std::vector<std::shared_ptr<RowStore>>& stores() const { return stores_; }
    std::vector<Entry>& mutableEntries() { return items_; }
    // A new empty list that reads the same stores, so `entries()` of this
    // list can be copied into it unchanged.
    std::shared_ptr<Rows> EmptyLike() const;
    // The store of a list that holds rows of one store only and is the only
    // holder of it (so it can be reset and reused); none otherwise.
    std::shared_ptr<RowStore> TakeSoleStore();
    // A list over one store: these entries (store index 0) in this order.
    static std::shared_ptr<Rows> Over(std::shared_ptr<RowStore> store, std::vector<Entry> entries);
    const RowStore& storeOf(const Entry& e) const { return *stores_[e.store]; }

    // The row's fields as a copied array (for scene data and diagnostics).
    std::vector<std::string> Get(int i) const;

private:
    std::vector<std::shared_ptr<RowStore>> stores_;
    std::vector<Entry> items_;
    std::shared_ptr<RowStore> own_;  // where Add writes
    std::uint32_t indexOf(const std::shared_ptr<RowStore>& s);
};

using RowsRef = std::shared_ptr<Rows>;

inline RowsRef NewRows() { return std::make_shared<Rows>(); }

}  // namespace Brelum
