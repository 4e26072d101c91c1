// The data table and its filter chain.
#include "blocks/data_object.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_set>

#include "blocks/table_text.hpp"
#include "platform/log.hpp"
#include "runtime/converter.hpp"
#include "runtime/culture_text.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/utf8.hpp"

namespace Brelum {

// ---------------- the row test ----------------

std::optional<float> RowTest::LooseFloat(std::string_view t) {
    // An empty cell counts as 0 in ordered comparisons, so it passes `lt` 5 and fails `gt` 0.
    if (t.empty()) return 0.0f;
    // Folds only ASCII capitals of the text, so the word passed in must already be lower case.
    auto is = [&](std::string_view word) {
        if (t.size() != word.size()) return false;
        for (size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    };
    if (is("true")) return 1.0f;
    if (is("false")) return 0.0f;
    // Text that is not a number gives no value, which makes the row test compare as text instead.
    return Converter::ParseFloat(t);
}

RowTest::RowTest(Criteria criteria, const std::vector<std::string>& filters) : criteria_(criteria) {
    for (const std::string& f : filters) {
        Value v;
        v.text = f;
        // The folded and parsed forms are prepared once per filter, and only for the criteria that
        // read them, so testing many rows repeats none of this work.
        if (criteria == Criteria::contains || criteria == Criteria::contains1) v.lower = CultureText::Lower(f);
        // Lowering comes first because ReplaceChars maps only the lower-case accented letters; a
        // capital É would otherwise keep its accent.
        if (criteria == Criteria::contains1) v.simple = DataObject::ReplaceChars(v.lower);
        if (criteria == Criteria::gt || criteria == Criteria::lt || criteria == Criteria::le || criteria == Criteria::ge)
            v.number = LooseFloat(f);
        // A single non-empty filter is enough to turn off the pass-all answer at the end of the
        // test.
        if (!f.empty()) allEmpty_ = false;
        filters_.push_back(std::move(v));
    }
}

bool RowTest::operator()(std::string_view value) const {
    if (filters_.empty()) return true;
    // The filters are alternatives under each criterion: the first one that passes accepts the
    // value, and the rest are not tried.
    switch (criteria_) {
        case Criteria::eq:
            for (const Value& f : filters_)
                if (value == f.text) return true;
            break;
        case Criteria::ne:
            for (const Value& f : filters_)
                if (value != f.text) return true;
            break;
        case Criteria::contains: {
            std::string lower = CultureText::Lower(value);
            // An empty filter is found at position 0 of every text, so one empty entry in the list
            // accepts all values.
            for (const Value& f : filters_)
                if (lower.find(f.lower) != std::string::npos) return true;
            break;
        }
        case Criteria::contains1: {
            // Both sides are reduced the same way: "Hôtel-Dieu" becomes "hoteldieu", and the
            // filter "hotel d" becomes "hoteld", which it contains.
            std::string simple = DataObject::ReplaceChars(CultureText::Lower(value));
            for (const Value& f : filters_)
                if (simple.find(f.simple) != std::string::npos) return true;
            break;
        }
        default: {
            // Each filter chooses its own comparison: by number when both sides parse, otherwise
            // as text. The value "10" is greater than the filter "9" because 10 > 9, although as
            // text it would come before it.
            std::optional<float> a = LooseFloat(value);
            for (const Value& f : filters_) {
                bool pass;
                if (a && f.number) {
                    float x = *a, y = *f.number;
                    pass = criteria_ == Criteria::gt   ? x > y
                           : criteria_ == Criteria::lt ? x < y
                           : criteria_ == Criteria::le ? x <= y
                                                       : x >= y;
                } else {
                    // Only the sign of the result matters, and equal texts give 0, which passes
                    // `le` and `ge`.
                    int c = CultureText::Compare(value, f.text);
                    pass = criteria_ == Criteria::gt   ? c > 0
                           : criteria_ == Criteria::lt ? c < 0
                           : criteria_ == Criteria::le ? c <= 0
                                                       : c >= 0;
                }
                if (pass) return true;
            }
            break;
        }
    }
    // Reached when no filter accepted the value. If all filters are empty, nothing was really
    // asked for, so the value passes: `eq` with a single empty filter keeps every value, not just
    // the empty ones.
    return allEmpty_;
}

// ---------------- DataObject ----------------

namespace {

std::vector<std::string> Texts(const engine::List<std::string>& l) {
    std::vector<std::string> out;
    out.reserve(l.size());
    for (size_t i = 0; i < l.size(); ++i) out.push_back(l[i]);
    return out;
}

// Whether every value is plain ASCII digits (the empty text included).
bool AllDigits(const std::vector<std::string_view>& values) {
    for (std::string_view v : values)
        for (char c : v)
            if (c < '0' || c > '9') return false;
    return true;
}

std::string_view StripZeros(std::string_view v) {
    // "007" becomes "7" and "000" becomes the empty text, which the sort below treats as 0. The
    // result is a view into the same characters.
    size_t i = 0;
    while (i < v.size() && v[i] == '0') ++i;
    return v.substr(i);
}

}  // namespace

std::string DataObject::ReplaceChars(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Separators are dropped, not replaced, so "a-b", "a_b" and "ab" all compare equal.
        if (c == ' ' || c == '-' || c == '_') continue;
        // é è ê (C3 A9, A8, AA), à â (C3 A0, A2), ô (C3 B4)
        if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < text.size()) {
            // The bounds check before this keeps a lone C3 at the end of the text from reading
            // past it.
            unsigned char d = static_cast<unsigned char>(text[i + 1]);
            char r = d == 0xA9 || d == 0xA8 || d == 0xAA ? 'e' : d == 0xA0 || d == 0xA2 ? 'a' : d == 0xB4 ? 'o' : 0;
            if (r) {
                out.push_back(r);
                ++i;
                continue;
            }
        }
        // Bytes without a mapping pass through one at a time, so ç (C3 A7) comes out as the same
        // two bytes.
        out.push_back(c);
    }
    return out;
}

bool DataObject::Contains1(const std::string& contained, const std::string& container) const {
    // Does not change case, unlike the contains1 criterion, so callers that want to ignore case
    // must lower both texts first.
    return ReplaceChars(container).find(ReplaceChars(contained)) != std::string::npos;
}

bool DataObject::MultiValue(const std::string& value, const engine::List<std::string>& f) const {
    // A null list means no filter at all, matching how RowTest treats an empty one.
    if (f.isNull()) return true;
    return RowTest(criteria, Texts(f))(value);
}

int DataObject::ColumnIndex(const std::string& name) const {
    int i = -1;
    // A null header table and an unknown name both give -1, which callers must check before using
    // the index as a column number.
    if (headers.isNull() || !headers.TryGetValue(name, i)) return -1;
    return i;
}

std::vector<std::string> DataObject::HeaderLine() const {
    std::vector<std::string> out;
    if (headers.isNull()) return out;
    for (const std::string& k : headers.Keys()) {
        int i = headers.Get(k, -1);
        if (i < 0) continue;
        // Keys may come in any column order, so the line grows as needed and unnamed columns stay
        // empty. Headers id = 0 and name = 2 give "id", "", "name".
        if (static_cast<size_t>(i) >= out.size()) out.resize(static_cast<size_t>(i) + 1);
        out[static_cast<size_t>(i)] = k;
    }
    return out;
}

RowsRef DataObject::FilterCol(const std::string& column) {
    // Leaves `words` untouched and returns a new list of entries. An entry is a store number and a
    // row id, so the result must keep the same stores in the same order, which is why it starts
    // from EmptyLike(). An unknown column yields no rows, not all of them.
    RowsRef src = words ? words : NewRows();
    RowsRef out = src->EmptyLike();
    int col = ColumnIndex(column);
    if (col < 0) return out;
    RowTest test(criteria, filter.isNull() ? std::vector<std::string>{} : Texts(filter));
    const auto& stores = src->stores();
    auto& dst = out->mutableEntries();
    std::string_view v;
    // A row too short to have the column is dropped, even when the test would accept any value.
    for (const Rows::Entry& e : src->entries())
        if (stores[e.store]->Field(e.id, static_cast<size_t>(col), v) && test(v)) dst.push_back(e);
    return out;
}

void DataObject::Filter() {
    if (!words) words = NewRows();
    // 1. filter1 is always the first filter value.
    if (filter.isNull()) filter = engine::List<std::string>();
    // The later entries are kept: with filter1 "new", a filter of "old", "b" becomes "new", "b".
    if (filter.empty())
        filter.Add(filter1);
    else
        filter.Set(0, filter1);

    // 2. One filtered column.
    if (!filtered_col.empty()) words = FilterCol(filtered_col);

    // 3. Several columns: a row passes on any of them, and stays once.
    if (!multi_filtered_col.isNull() && !multi_filtered_col.empty()) {
        // Works on the rows left by the single-column step, with the same filters. Rows come out
        // grouped by the first column that accepted them: if column A accepts rows 1 and 3 and
        // column B rows 1 and 2, the result is 1, 3, 2.
        RowsRef joined = words->EmptyLike();
        std::unordered_set<std::uint64_t> seen;
        for (const std::string& column : Texts(multi_filtered_col)) {
            if (column.empty()) continue;
            RowsRef part = FilterCol(column);
            // The key holds the store number in the high 32 bits and the row id in the low 32, so
            // equal ids in different stores stay distinct: store 1, row 5 gives 4294967301.
            for (const Rows::Entry& e : part->entries())
                if (seen.insert((std::uint64_t(e.store) << 32) | e.id).second) joined->mutableEntries().push_back(e);
        }
        words = joined;
    }

    // Each step reads the stores of the list it walks: a step that replaces
    // `words` may free the list before, and the stores it held with it.
    std::string_view v;

    // 4. The first row of each value of the unique column.
    if (int col = unique_col.empty() ? -1 : ColumnIndex(unique_col); col >= 0) {
        const auto& stores = words->stores();
        RowsRef kept = words->EmptyLike();
        // Holds views into the row text, not copies, so `words` must not be replaced until the
        // loop has ended.
        std::unordered_set<std::string_view> seen;
        for (const Rows::Entry& e : words->entries()) {
            // A row too short for the column has no value to repeat: it stays.
            if (!stores[e.store]->Field(e.id, static_cast<size_t>(col), v) || seen.insert(v).second)
                kept->mutableEntries().push_back(e);
        }
        words = kept;
    }

    // 5. The extracted column, in the order before sorting.
    extract = engine::List<std::string>();
    if (int col = extract_col.empty() ? -1 : ColumnIndex(extract_col); col >= 0) {
        const auto& stores = words->stores();
        auto& items = extract.values();
        items.reserve(words->size());
        // Adds one item per row, empty for a row too short, so item i belongs to row i at this
        // point. The sorting and reversing below do not move the items.
        for (const Rows::Entry& e : words->entries())
            items.emplace_back(stores[e.store]->Field(e.id, static_cast<size_t>(col), v) ? std::string(v) : std::string());
    }

    // 6. Ordering, stable.
    if (int col = ordered_col.empty() ? -1 : ColumnIndex(ordered_col); col >= 0) {
        const auto& stores = words->stores();
        const auto& entries = words->entries();
        std::vector<std::string_view> values;
        values.reserve(entries.size());
        bool failed = isNumeric && entries.empty();  // no longest value to pad to
        for (const Rows::Entry& e : entries) {
            // One row without the column cancels the ordering altogether; the rows then keep their
            // present order and a warning is logged.
            if (!stores[e.store]->Field(e.id, static_cast<size_t>(col), v)) {
                failed = true;
                break;
            }
            values.push_back(v);
        }
        if (failed) {
            Debugger::LogWarning("Error in ordering words", node());
        } else {
            // Row positions are sorted instead of the rows, so each comparison can look up its key
            // by index and entries are moved once at the end.
            std::vector<std::uint32_t> order(entries.size());
            std::iota(order.begin(), order.end(), 0u);
            if (isNumeric && AllDigits(values)) {
                // Padded with zeros to one length, digit texts sort by their value:
                // as whole numbers when they fit 64 bits, else by length and digits.
                bool small = true;
                std::vector<std::string_view> keys(values.size());
                for (size_t i = 0; i < values.size(); ++i) {
                    keys[i] = StripZeros(values[i]);
                    // Any 19-digit number fits in 64 unsigned bits, whose maximum,
                    // 18446744073709551615, has 20 digits. One longer key moves the whole column
                    // to the comparison by length.
                    small = small && keys[i].size() <= 19;
                }
                if (small) {
                    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(values.size());
                    for (size_t i = 0; i < keys.size(); ++i) {
                        std::uint64_t v = 0;
                        // An all-zero text has an empty key and stays 0, while "042" arrives as
                        // "42" and gives 42.
                        for (char c : keys[i]) v = v * 10 + static_cast<std::uint64_t>(c - '0');
                        keyed[i] = {v, static_cast<std::uint32_t>(i)};
                    }
                    // Compares the number only, so rows of equal value, such as "7" and "07", keep
                    // their order.
                    std::stable_sort(keyed.begin(), keyed.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                    for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
                } else {
                    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                        const std::string_view &x = keys[a], &y = keys[b];
                        // With leading zeros gone, the longer number is the larger one. At equal
                        // length, byte order of the digits is numeric order.
                        if (x.size() != y.size()) return x.size() < y.size();
                        return std::memcmp(x.data(), y.data(), x.size()) < 0;
                    });
                }
            } else {
                // Declared outside the numeric branch because `texts` holds views into these
                // strings until the sort keys are built.
                std::vector<std::string> padded;
                std::vector<std::string_view> texts = values;
                if (isNumeric) {
                    size_t longest = 0;
                    for (std::string_view t : values) longest = std::max(longest, Utf8::Count(t));
                    padded.reserve(values.size());
                    // Zeros in front line up values that are not pure digits: "7a" and "12b"
                    // become "07a" and "12b", so 7a sorts first, where unpadded text would put it
                    // last. The subtraction cannot go below zero, as `longest` is the maximum of
                    // the same counts.
                    for (std::string_view t : values) padded.push_back(std::string(longest - Utf8::Count(t), '0') + std::string(t));
                    for (size_t i = 0; i < values.size(); ++i) texts[i] = padded[i];
                }
                // One key is built per row, so the sort compares ready-made keys and does not
                // repeat the culture rules at each comparison.
                std::vector<std::string> keys = CultureText::SortKeys(texts);
                std::stable_sort(order.begin(), order.end(),
                                 [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
            }
            std::vector<Rows::Entry> sorted;
            sorted.reserve(order.size());
            // `entries` refers into the current `words`, so the sorted copy must be complete
            // before `words` is replaced.
            for (std::uint32_t i : order) sorted.push_back(entries[i]);
            RowsRef out = words->EmptyLike();
            out->mutableEntries() = std::move(sorted);
            words = out;
        }
    }

    // 7. Reverse last.
    if (reverse) {
        RowsRef out = words->EmptyLike();
        // Applies with or without an ordering column. After a sort it also flips rows with equal
        // keys, so they end up opposite to their earlier order.
        out->mutableEntries().assign(words->entries().rbegin(), words->entries().rend());
        words = out;
    }
    n = words->Count();
}

void DataObject::Trig() {
    if (fromData) {
        // The table is rebuilt from scratch: let the old rows go first, so that
        // two copies of a large table never live at once (tables that took the
        // rows over keep their own references); when no one else holds them,
        // their memory takes the new rows.
        std::shared_ptr<RowStore> spare = words ? words->TakeSoleStore() : nullptr;
        words = NewRows();
        std::string error;
        std::optional<TableText::Table> t = TableText::Read(rawData, &error, std::move(spare));
        // Reset before the result is checked, so a failed read leaves no column names from the
        // previous table.
        headers = engine::Dict<std::string, int>();
        if (!t) {
            Debugger::LogError(error, node());
            words = NewRows();
        } else {
            if (t->header)
                for (size_t i = 0; i < t->header->size(); ++i) {
                    const std::string& name = (*t->header)[i];
                    // An unnamed column gets no key, but i still counts it, so the columns after
                    // it keep their true positions.
                    if (name.empty()) continue;
                    // For the header line id, name, id, the table holds id = 0 and name = 1; the
                    // third column cannot be reached by name.
                    if (!headers.Add(name, static_cast<int>(i)))
                        Debugger::LogWarning(Cat("Column ", name, " appears twice in the header line: the first is kept"), node());
                }
            words = t->rows;
        }
    } else {
        rawData.clear();
        // Without a source object the current rows and headers stay, and Filter() then works on
        // the result of the previous run.
        if (DataObject* src = dataObject.get()) {
            if (!src->headers.isNull()) {
                // Filled key by key into a new dictionary, so that clearing or changing these
                // headers leaves the source's alone.
                engine::Dict<std::string, int> copy;
                for (const std::string& k : src->headers.Keys()) copy.Set(k, src->headers.Get(k, -1));
                headers = copy;
            }
            if (src->words) {
                // Copies the source's entry list as it stands, after whatever filtering the source
                // has done, while the row text stays in the shared stores. Filtering here does not
                // alter the source's list, and the source must have run first for its rows to be
                // current.
                RowsRef taken = src->words->EmptyLike();
                taken->mutableEntries() = src->words->entries();
                words = taken;
            }
        }
    }
    // Runs after a failed read too, on an empty list, so that n and extract are brought in line
    // with it.
    Filter();
    if (debug) Dump();
}

void DataObject::Clear() {
    rawData.clear();
    // Either container may still be null before the first run; creating it here leaves an empty
    // table, not a missing one.
    if (headers.isNull()) headers = engine::Dict<std::string, int>();
    headers.Clear();
    if (!words) words = NewRows();
    words->clear();
}

void DataObject::Dump() {
    if (!headers.isNull())
        for (const std::string& k : headers.Keys()) Debugger::Log(Cat("header[", headers.Get(k, -1), "]"), k);
    if (!words) return;
    std::vector<std::string_view> fields;
    for (size_t i = 0; i < words->size(); ++i) {
        const Rows::Entry& e = words->entries()[i];
        // The same vector is passed for every row to reuse its memory; its views are read before
        // the next row is fetched.
        words->storeOf(e).Fields(e.id, fields);
        for (size_t j = 0; j < fields.size(); ++j) Debugger::Log(Cat("i = ", i, " - j = ", j), fields[j]);
    }
}

ENGINE_ENUM(Criteria) {
    r.value("eq", Criteria::eq)
        .value("gt", Criteria::gt)
        .value("lt", Criteria::lt)
        .value("le", Criteria::le)
        .value("ge", Criteria::ge)
        .value("ne", Criteria::ne)
        .value("contains", Criteria::contains)
        .value("contains1", Criteria::contains1);
}

// Contains1, MultiValue, ColumnIndex and HeaderLine are not registered here, so they are reached
// only by direct C++ calls.
ENGINE_TYPE(DataObject, Function) {
    r.field("rawData", &DataObject::rawData)
        .field("dataObject", &DataObject::dataObject)
        .field("headers", &DataObject::headers)
        .field("words", &DataObject::words)
        .field("n", &DataObject::n)
        .field("filtered_col", &DataObject::filtered_col)
        .field("filter1", &DataObject::filter1)
        .field("filter", &DataObject::filter)
        .field("multi_filtered_col", &DataObject::multi_filtered_col)
        .field("criteria", &DataObject::criteria)
        .field("ordered_col", &DataObject::ordered_col)
        .field("isNumeric", &DataObject::isNumeric)
        .field("unique_col", &DataObject::unique_col)
        .field("extract_col", &DataObject::extract_col)
        .field("fromData", &DataObject::fromData)
        .field("extract", &DataObject::extract)
        .field("reverse", &DataObject::reverse)
        .method("Trig", &DataObject::Trig)
        .method("Filter", &DataObject::Filter)
        .method("FilterCol", &DataObject::FilterCol)
        .method("Clear", &DataObject::Clear)
        .method("OnBuild", &DataObject::OnBuild)
        .method("Dump", &DataObject::Dump)
        .method("ReplaceChars", &DataObject::ReplaceChars);
}

}  // namespace Brelum
