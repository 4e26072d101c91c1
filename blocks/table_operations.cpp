// Table operations.
#include "blocks/table_operations.hpp"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <unordered_set>

#include "blocks/file_loader.hpp"
#include "platform/log.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

// The separator goes only between fields, so one field stands alone and no fields give an empty
// text.
std::string Joined(const std::vector<std::string>& fields, const char* sep) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += sep;
        out += fields[i];
    }
    return out;
}

// A whole number of 32 bits, as the join reads keys.
std::optional<std::int64_t> Int32(std::string_view text) { return Converter::ParseInteger(text, INT32_MIN, INT32_MAX); }

// Builds a separate dictionary, so that a caller can add columns without changing the source
// table's headers. A null map gives an empty one.
engine::Dict<std::string, int> CopyOf(const engine::Dict<std::string, int>& map) {
    engine::Dict<std::string, int> out;
    if (!map.isNull())
        for (const std::string& k : map.Keys()) out.Set(k, map.Get(k, -1));
    return out;
}

// The row's field at `col`, or the empty text when the row is too short.
std::string_view FieldOr(const RowStore& s, std::uint32_t id, int col) {
    std::string_view v;
    // The sign is tested before the cast, as -1 would turn into a huge unsigned column.
    // ColumnIndex results can therefore be passed in unchecked.
    if (col < 0 || !s.Field(id, static_cast<size_t>(col), v)) return {};
    return v;
}

}  // namespace

// ---------------- LiCol ----------------

void LiCol::Trig() {
    // A bound table takes precedence: its rows replace `list`, and the column search is forced to
    // index even if it was set to last.
    if (DataObject* table = dataObject.get()) {
        if (!table->words) table->words = NewRows();
        list = table->words;
        columnSearchType = SearchType::index;
        if (!col_label.empty()) {
            int i = table->ColumnIndex(col_label);
            if (i < 0) {
                Debugger::LogError(Cat("Column ", col_label, " not found in ", table), node());
                column = 0;
                return;
            }
            // ColumnIndex counts from 0 and `column` from 1, so a label found at position 2 gives
            // column 3.
            column = i + 1;
        }
    }
    // The outputs are reset before the null and empty checks, so that a run without rows does not
    // show the row of an earlier one.
    end = 0;
    row.clear();
    value.clear();
    if (!list) {
        if (debug) Debugger::Log("Null Rows", node());
        return;
    }
    if (list->empty()) {
        if (debug) Debugger::Log("Empty Rows", node());
        return;
    }
    end = list->Count();
    int r = (lineSearchType == SearchType::last || line == -1) ? end : std::clamp(line, 1, end);
    row = (*list)[static_cast<size_t>(r - 1)].fields();
    // Unlike the line, the column is not clamped: in a row of three fields, column 3 reads the
    // third, while 0 and 4 give default_value. An empty row searched by last has c = 0 and so also
    // gives the default.
    int c = columnSearchType == SearchType::last ? static_cast<int>(row.size()) : column;
    value = c <= 0 || c > static_cast<int>(row.size()) ? default_value : row[static_cast<size_t>(c - 1)];
    if (debug) {
        Debugger::Log("row = ", Joined(row, " | "), node());
        Debugger::Log("value = ", value, node());
    }
}

void LiCol::Clear() {
    // The list is emptied in place. When it was taken from a bound table, that table loses its
    // rows too.
    if (list) list->clear();
}

// ---------------- Indexer ----------------

void Indexer::Trig() {
    end = 0;
    item = engine::Value();
    if (list.isNull()) {
        if (debug) Debugger::Log("Null Rows", node());
        return;
    }
    if (list.empty()) {
        if (debug) Debugger::Log("Empty Rows", node());
        return;
    }
    end = list.Count();
    if (debug)
        for (const engine::Value& v : list.storage()->items) Debugger::Log(v.ToString(), node());
    // The clamped position is written back to the field: with four items, index 9 becomes 4 and
    // stays 4 for later runs, even if the list grows.
    index = std::clamp(index, 1, end);
    item = list.storage()->items[static_cast<size_t>(index - 1)];
}

// ---------------- GetCol, SumCol ----------------

void GetCol::Trig() {
    // Without rows or with a negative index the run stops here and `col` keeps its earlier
    // content. The index counts from 0, unlike the column of LiCol.
    if (!words || index < 0) return;
    if (col.isNull()) col = engine::List<std::string>();
    col.Clear();
    for (const Rows::Entry& e : words->entries()) {
        // A row too short for the column adds an empty text instead of being skipped, so entry i
        // of `col` belongs to row i.
        std::string v(FieldOr(words->storeOf(e), e.id, index));
        if (debug) engine::Log::Info(v);
        col.values().emplace_back(std::move(v));
    }
}

// Maps each name to its position from 0: a header row of id, name gives id 0 and name 1. Trig()
// reads only `index`, so the caller has to look the position up in `headers` and set it.
void GetCol::GetHeaders(const std::vector<std::string>& headerRow) {
    headers = engine::Dict<std::string, int>();
    for (size_t i = 0; i < headerRow.size(); ++i) headers.Set(headerRow[i], static_cast<int>(i));
}

void SumCol::Trig() {
    ans = 0;
    if (!words) return;
    for (const Rows::Entry& e : words->entries()) {
        std::string_view v;
        // Rows without this field are skipped, and text that does not read as a number adds
        // nothing: the fields 2, x and 3 sum to 5. A negative index skips every row and leaves 0.
        if (index < 0 || !words->storeOf(e).Field(e.id, static_cast<size_t>(index), v)) continue;
        std::optional<float> f = RowTest::LooseFloat(v);
        if (debug) engine::Log::Info(Cat(v, " = ", f ? Text(*f) : std::string()));
        if (f) ans += *f;
    }
}

// ---------------- Merge ----------------

void Merge::Trig() {
    // An inner join of the base table with the key table: each base row takes the first key row
    // whose id equals its FK_Header field. The output table is not touched until the base, the
    // header and both other tables have been checked.
    DataObject* base = baseData.get();
    DataObject* keys = FKData.get();
    DataObject* out = outData.get();
    // A copy, because the key table's columns are added to it below and the base table must keep
    // its own headers.
    engine::Dict<std::string, int> merged = base ? CopyOf(base->headers) : engine::Dict<std::string, int>();
    if (merged.Count() == 0) {
        if (debug) Debugger::LogError(Cat(base, " is not initialized"), node());
        return;
    }
    int a = base->ColumnIndex(FK_Header);
    if (a < 0) {
        Debugger::LogError(Cat(FK_Header, " is not a header of ", base), node());
        return;
    }
    if (!keys || !out) {
        Debugger::LogError(Cat("Merge needs a key table and an output table: FKData ", keys, ", outData ", out), node());
        return;
    }
    const int n = merged.Count();
    int k = keys->ColumnIndex(id_header);
    if (k < 0) {
        // Joined on the key table's first column, as the table has no id column.
        Debugger::LogWarning(Cat(keys, " has no column ", id_header, ": its column 0 is taken as the key"), node());
        k = 0;
    }
    // The key table's columns, but the key, after the base columns.
    for (const std::string& name : keys->headers.Keys()) {
        int p = keys->headers.Get(name, -1);
        // The key column is left out because the base row already carries that number under
        // FK_Header.
        if (p == k) continue;
        if (!merged.Add(name, n - 1 + p))
            Debugger::LogWarning(Cat("Column ", name, " is in both tables: the base table's is kept"), node());
    }
    out->headers = merged;

    // Rows are gathered in a list of their own and handed over at the end, so the source rows stay
    // readable during the join even if the output is one of the source tables.
    RowsRef rows = NewRows();
    if (keys->words && !keys->words->empty() && base->words) {
        // The first key row of each id, and the first key row that is not a number:
        // the search of a base row fails when it reaches that row before a match.
        const Rows& kr = *keys->words;
        std::unordered_map<std::int64_t, size_t> first;
        // The row count stands for none: no real row index reaches it, so the comparison with
        // `match` below needs no extra flag.
        size_t firstBad = kr.size();
        for (size_t j = 0; j < kr.size(); ++j) {
            const Rows::Entry& e = kr.entries()[j];
            std::optional<std::int64_t> id = Int32(FieldOr(kr.storeOf(e), e.id, k));
            if (!id) {
                firstBad = std::min(firstBad, j);
                continue;
            }
            // emplace does not replace an existing entry, so the first of several equal ids wins:
            // key rows 5, 7, 5 map 5 to row 0.
            first.emplace(*id, j);
        }
        std::vector<std::string_view> fields, keyFields;
        const Rows& br = *base->words;
        for (size_t i = 0; i < br.size(); ++i) {
            const Rows::Entry& e = br.entries()[i];
            std::string_view keyText = FieldOr(br.storeOf(e), e.id, a);
            // Keys are compared as numbers, not as text. A value beyond 32 bits, such as
            // 3000000000, counts as unreadable and its row is left out with a warning.
            std::optional<std::int64_t> id = Int32(keyText);
            size_t match = kr.size();
            if (id) {
                auto it = first.find(*id);
                if (it != first.end()) match = it->second;
            }
            // With key rows 5, x, 7 firstBad is 1. Base key 5 matches row 0 and is joined. Base
            // key 7 matches row 2, behind the bad row, and is refused. Base key 9 has no match, so
            // match is 3 and it is refused with a warning too, rather than dropped silently.
            if (!id || firstBad < match) {
                Debugger::LogWarning(Cat("Row ", i, " : conversion to int32 fails on ", keyText), node());
                continue;
            }
            if (match == kr.size()) continue;  // an inner join: no key row, no merged row
            br.storeOf(e).Fields(e.id, fields);
            const Rows::Entry& ke = kr.entries()[match];
            kr.storeOf(ke).Fields(ke.id, keyFields);
            // The views are copied into strings here, as `fields` and `keyFields` are refilled for
            // the next row. Base row (7, a) and key row (7, red, big) with k = 0 give (7, a, red,
            // big).
            std::vector<std::string> joined(fields.begin(), fields.end());
            for (size_t p = 0; p < keyFields.size(); ++p)
                if (static_cast<int>(p) != k) joined.emplace_back(keyFields[p]);
            rows->Add(joined);
        }
    }
    out->words = rows;
    // Called last, once the table has both its new headers and its new rows.
    out->Filter();
}

// ---------------- MergeRow, ExcludeRows ----------------

std::vector<std::string> MergeRow::GetIndexes(const DataObject* table) {
    std::vector<std::string> out;
    if (!table || !table->words) return out;
    int c = table->ColumnIndex(idHeader);
    if (c < 0) return out;
    for (const Rows::Entry& e : table->words->entries()) out.emplace_back(FieldOr(table->words->storeOf(e), e.id, c));
    return out;
}

namespace {
// The common checks of MergeRow and ExcludeRows; false when the run stops.
bool Ready(const Function* block, const DataObject* out, const DataObject* data1, const DataObject* data2) {
    if (!out) {
        Debugger::LogError("The output table is missing", block->node());
        return false;
    }
    // The callers fill the output's headers from data1 just before this call, so empty headers
    // here mean that data1 is missing or has none. The check must therefore come after that
    // assignment.
    if (out->headers.isNull() || out->headers.Count() == 0) {
        if (block->debug) Debugger::LogError(Cat(data1, " is not initialized"), block->node());
        return false;
    }
    if (!out->headers.ContainsKey(MergeRow::idHeader)) {
        if (block->debug) Debugger::LogError(Cat(data2, " has no id column"), block->node());
        return false;
    }
    return true;
}
}  // namespace

void MergeRow::Trig() {
    DataObject* d1 = data1.get();
    DataObject* d2 = data2.get();
    DataObject* out = data.get();
    if (out) {
        out->headers = d1 ? CopyOf(d1->headers) : engine::Dict<std::string, int>();
        // Entries hold an id that is resolved through their list's storeOf(), so copied entries go
        // into a list made by EmptyLike() from their source. The copy keeps the rows added below
        // out of data1's own list.
        RowsRef rows = d1 && d1->words ? d1->words->EmptyLike() : NewRows();
        if (d1 && d1->words) rows->mutableEntries() = d1->words->entries();
        out->words = rows;
    }
    if (!Ready(this, out, d1, d2)) return;
    // With nothing to add, the output already holds the rows of data1 and is complete.
    if (!d2 || !d2->words || d2->words->empty()) return;
    std::vector<std::string> present = GetIndexes(d1);
    // A set makes each lookup cheap. It is not extended in the loop, so a row that was added does
    // not keep a later one out.
    std::unordered_set<std::string> ids(present.begin(), present.end());
    const int idAt = out->ColumnIndex(idHeader);
    std::vector<std::string> names = out->headers.Keys();
    std::vector<int> from(names.size());
    // Columns are matched by name, as data2 may lack some or order them differently. For output
    // columns id, name, size and data2 columns id, size, `from` is 0, -1, 1, and the -1 becomes an
    // empty field.
    for (size_t c = 0; c < names.size(); ++c) from[c] = d2->ColumnIndex(names[c]);
    const Rows& r2 = *d2->words;
    for (const Rows::Entry& e : r2.entries()) {
        const RowStore& s = r2.storeOf(e);
        if (ids.count(std::string(FieldOr(s, e.id, idAt)))) continue;
        std::vector<std::string> fields;
        fields.reserve(names.size());
        for (int c : from) fields.emplace_back(c < 0 ? std::string_view() : FieldOr(s, e.id, c));
        out->words->Add(fields);
    }
}

void ExcludeRows::Trig() {
    DataObject* d1 = data1.get();
    DataObject* d2 = data2.get();
    DataObject* out = data.get();
    if (out) out->headers = d1 ? d1->headers : engine::Dict<std::string, int>();
    // Passing this check also proves that data1 exists, since the output's headers would be empty
    // otherwise; data1 is used below without a further test.
    if (!Ready(this, out, d1, d2)) return;
    // Always a new list: sharing the first table's list would let a later run
    // empty it while refilling.
    RowsRef src = d1->words ? d1->words : NewRows();
    RowsRef kept = src->EmptyLike();
    if (!d2 || !d2->words || d2->words->empty()) {
        // With nothing to exclude, all rows of data1 are kept.
        kept->mutableEntries() = src->entries();
    } else {
        // With ids 1, 2, 3 in data1 and 2 in data2, rows 1 and 3 remain, in their order. If data2
        // has no id column the list is empty and no row is excluded.
        std::vector<std::string> excluded = GetIndexes(d2);
        std::unordered_set<std::string> ids(excluded.begin(), excluded.end());
        const int idAt = d1->ColumnIndex(idHeader);
        for (const Rows::Entry& e : src->entries())
            if (!ids.count(std::string(FieldOr(src->storeOf(e), e.id, idAt)))) kept->mutableEntries().push_back(e);
    }
    out->words = kept;
}

// ---------------- Filterer ----------------

std::string Filterer::DispRow(const engine::List<std::string>& row) { return Joined(row.ToVector(), " | "); }

// The filter texts are alternatives: the first one that passes decides. A null or empty filter
// accepts everything, and so does one made only of empty texts, as an unfilled form would give; a
// single filled text ends that exception.
bool Filterer::MultiValue(const std::string& value, const engine::List<std::string>& f) {
    if (f.isNull() || f.empty()) return true;
    bool allEmpty = true;
    for (size_t i = 0; i < f.size(); ++i) {
        std::string fv = f[i];
        if (!fv.empty()) allEmpty = false;
        if (debug) engine::Log::Info("value = " + value);
        bool pass = false;
        switch (criteria) {
            case Criteria::eq: pass = fv == value; break;
            case Criteria::ne: pass = fv != value; break;
            case Criteria::gt:
            case Criteria::lt:
            case Criteria::le:
            case Criteria::ge: {
                // Order comparisons are numeric, so 10 is greater than 9 although it sorts before
                // it as text. The row's value stands on the left: with gt, value 7 passes filter
                // text 5.
                std::optional<float> a = RowTest::LooseFloat(value), b = RowTest::LooseFloat(fv);
                if (!a || !b) break;  // no text comparison here: not a number never passes
                if (debug) {
                    engine::Log::Info(Cat(value, " > ", fv, " = ", *a > *b));
                    engine::Log::Info(Cat(value, " >= ", fv, " = ", *a >= *b));
                    engine::Log::Info(Cat(value, " != ", fv, " = ", *a != *b));
                }
                pass = criteria == Criteria::gt   ? *a > *b
                       : criteria == Criteria::lt ? *a < *b
                       : criteria == Criteria::le ? *a <= *b
                                                  : *a >= *b;
                break;
            }
            default: break;  // contains and contains1 do not exist here
        }
        if (pass) return true;
    }
    return allEmpty;
}

bool Filterer::ApplyFilter(const engine::List<std::string>& row) {
    // The column counts from 1. A row too short to have it is refused, and an index below 1
    // refuses every row, leaving only the header.
    if (index < 1 || static_cast<int>(row.size()) < index) return false;
    return MultiValue(row[static_cast<size_t>(index - 1)], filter);
}

void Filterer::Trig() {
    if (RowsIn.isNull()) {
        if (debug) engine::Log::Info("Null Rows");
        return;
    }
    if (RowsIn.empty()) {
        if (debug) engine::Log::Info("Empty Rows");
        return;
    }
    // The first row is taken as the header: it goes to the output without being tested, and the
    // loop starts at 1.
    header = RowsIn[0];
    if (debug) engine::Log::Info(DispRow(header));
    Rows = FileShape();
    Cols = FileShape();
    Rows.Add(header);
    int matches = 0;
    for (size_t i = 1; i < RowsIn.size(); ++i) {
        engine::List<std::string> row = RowsIn[i];
        if (row.isNull() || !ApplyFilter(row)) continue;
        ++matches;
        Rows.Add(row);
        if (debug) engine::Log::Info(DispRow(row));
        for (size_t j = 0; j < row.size(); ++j) {
            // j rises by one, so at most one column is missing at each step. A new column starts
            // with its header text, or an empty one when the row is longer than the header.
            if (j >= Cols.size()) {
                engine::List<std::string> column;
                column.Add(j < header.size() ? header[j] : std::string());
                Cols.Add(column);
            }
            Cols[j].Add(row[j]);
        }
    }
    if (debug)
        engine::Log::Info(Cat("> Filter = ", matches, " matches (out of ", RowsIn.size(), " records)"));
    // The header is counted: two matches give rows = 3. Columns are created only by matching rows,
    // so without a match rows is 1 and columns is 0.
    rows = Rows.Count();
    columns = Cols.Count();
}

// ---------------- Interpolate ----------------

namespace {
// Text that is not a number counts as 0 here, so a blank cell takes part in the interpolation as
// zero.
float Number(const std::string& text) { return RowTest::LooseFloat(text).value_or(0.0f); }
}  // namespace

void Interpolate::DispTable(const FileShape& rows) { FileLoader::LogRows(rows); }

// Returns the row of the lower key and leaves the relative position in `t`. Entry 0 is the header,
// and the keys have to ascend. For keys 10, 20, 40 and xv = 25, the result is row 2 with t = 5 /
// 20 = 0.25.
int Interpolate::Find(float xv, const engine::List<std::string>& key) {
    const int m = key.Count();
    // Two keys and the header make three entries; with fewer there is no interval to measure `t`
    // in.
    if (m < 3) {
        Debugger::LogError(Cat("Interpolate needs at least two key values, the key column has ", m - 1), node());
        return -1;
    }
    for (int p = 1; p + 1 <= m - 1; ++p) {
        float b = Number(key[static_cast<size_t>(p)]), a = Number(key[static_cast<size_t>(p + 1)]);
        // The lower bound is excluded and the upper included, so xv = 20 falls in the interval 10
        // to 20 with t = 1. The test also implies a > b, which keeps the division below from
        // having a zero divisor.
        if (b < xv && xv <= a) {
            t = (xv - b) / (a - b);
            return p;
        }
    }
    float last = Number(key[static_cast<size_t>(m - 1)]);
    // Above the last key the last interval is extended: for keys 10, 20, 40 and xv = 50, t = 30 /
    // 20 = 1.5, logged as +50%, and row 2 is returned.
    if (xv > last) {
        float b = Number(key[static_cast<size_t>(m - 2)]);
        t = (xv - b) / (last - b);
        if (debug)
            engine::Log::Warning(Cat("Sup Bound Extrapolation at +", Converter::RoundHalfEven((t - 1) * 100.0), "%"));
        return m - 2;
    }
    // Below the first key the first interval is extended: xv = 5 gives t = -0.5, logged as -50%. A
    // value equal to the first key also arrives here, with t = 0.
    float b = Number(key[1]), a = Number(key[2]);
    t = (xv - b) / (a - b);
    if (debug) engine::Log::Warning(Cat("Inf Bound Extrapolation at -", Converter::RoundHalfEven(-t * 100.0), "%"));
    return 1;
}

engine::List<float> Interpolate::Interp(float tv, const engine::List<std::string>& lower,
                                        const engine::List<std::string>& upper) {
    if (lower.size() != upper.size()) {
        if (debug) engine::Log::Error("Inconsistent table - Interpolation Impossible");
        return engine::List<float>::Null();
    }
    engine::List<float> out;
    // Output starts behind the key column; columns up to and including it are left out, so
    // outputs[0] belongs to column index + 1.
    for (size_t j = static_cast<size_t>(std::max(index, -1) + 1); j < lower.size(); ++j) {
        float b = Number(lower[j]), c = Number(upper[j]);
        // With tv = 0.25, 100 and 200 give 125; with an extrapolating tv = 1.5 they give 250. `y`
        // is a field and holds the last column's result after the loop.
        y = (1 - tv) * b + tv * c;
        out.Add(y);
        if (debug) engine::Log::Info(Cat("y = ", y, "(", b, " - ", c, ")"));
    }
    return out;
}

void Interpolate::Trig() {
    if (Cols.isNull() || Cols.empty() || Rows.isNull() || Rows.empty()) {
        if (debug)
            engine::Log::Info(Cols.isNull() ? "Null Cols" : Cols.empty() ? "Empty Cols" : Rows.isNull() ? "Null Rows" : "Empty Rows");
        return;
    }
    if (debug) {
        engine::Log::Info(Cat("> Data = ", Cols.size(), " columns"));
        engine::Log::Info(Cat("> Data = ", Rows.size(), " records"));
        DispTable(Rows);
    }
    if (index < 0 || static_cast<size_t>(index) >= Cols.size()) {
        Debugger::LogError(Cat("Interpolate has no key column ", index), node());
        return;
    }
    // Find() also sets `t`, so it has to run before Interp(). Its row number comes from the key
    // column in `Cols` and is used on `Rows`, so both must describe the same table with the header
    // at position 0.
    int r = Find(x, Cols[static_cast<size_t>(index)]);
    if (debug) engine::Log::Info(Cat("> interpolation x = ", x, " at row", r));
    // Stops on a failed search, and when `Rows` is shorter than the key column and has no upper
    // row; `outputs` then keeps its earlier value.
    if (r < 0 || static_cast<size_t>(r) + 1 >= Rows.size()) return;
    outputs = Interp(t, Rows[static_cast<size_t>(r)], Rows[static_cast<size_t>(r) + 1]);
}

// ---------------- registration ----------------

ENGINE_ENUM(LiCol::SearchType) { r.value("index", LiCol::SearchType::index).value("last", LiCol::SearchType::last); }

// `row`, `value` and `end` are results. `column` is an input that a run overwrites when a table
// and a label are set.
ENGINE_TYPE(LiCol, Function) {
    r.field("dataObject", &LiCol::dataObject)
        .field("list", &LiCol::list)
        .field("lineSearchType", &LiCol::lineSearchType)
        .field("columnSearchType", &LiCol::columnSearchType)
        .field("line", &LiCol::line)
        .field("col_label", &LiCol::col_label)
        .field("column", &LiCol::column)
        .field("row", &LiCol::row)
        .field("value", &LiCol::value)
        .field("end", &LiCol::end)
        .field("default_value", &LiCol::default_value)
        .method("Trig", &LiCol::Trig)
        .method("Clear", &LiCol::Clear)
        .method("OnBuild", &LiCol::OnBuild);
}
ENGINE_TYPE(Indexer, Function) {
    r.field("list", &Indexer::list)
        .field("index", &Indexer::index)
        .field("item", &Indexer::item)
        .field("end", &Indexer::end)
        .method("Trig", &Indexer::Trig);
}
ENGINE_TYPE(GetCol, Function) {
    r.field("words", &GetCol::words)
        .field("col", &GetCol::col)
        .field("header", &GetCol::header)
        .field("index", &GetCol::index)
        .field("headers", &GetCol::headers)
        .method("Trig", &GetCol::Trig)
        .method("GetHeaders", &GetCol::GetHeaders);
}
ENGINE_TYPE(SumCol, Function) {
    r.field("words", &SumCol::words).field("index", &SumCol::index).field("ans", &SumCol::ans).method("Trig", &SumCol::Trig);
}
ENGINE_TYPE(Merge, Function) {
    r.field("baseData", &Merge::baseData)
        .field("FKData", &Merge::FKData)
        .field("outData", &Merge::outData)
        .field("FK_Header", &Merge::FK_Header)
        .field("id_header", &Merge::id_header)
        .method("Trig", &Merge::Trig);
}
ENGINE_TYPE(MergeRow, Function) {
    r.constant("idHeader", MergeRow::idHeader)
        .field("data1", &MergeRow::data1)
        .field("data2", &MergeRow::data2)
        .field("data", &MergeRow::data)
        .method("Trig", &MergeRow::Trig);
}
ENGINE_TYPE(ExcludeRows, Function) {
    r.constant("idHeader", ExcludeRows::idHeader)
        .field("data1", &ExcludeRows::data1)
        .field("data2", &ExcludeRows::data2)
        .field("data", &ExcludeRows::data)
        .method("Trig", &ExcludeRows::Trig);
}
ENGINE_TYPE(Filterer, Function) {
    r.field("RowsIn", &Filterer::RowsIn)
        .field("Rows", &Filterer::Rows)
        .field("Cols", &Filterer::Cols)
        .field("header", &Filterer::header)
        .field("index", &Filterer::index)
        .field("filter", &Filterer::filter)
        .field("criteria", &Filterer::criteria)
        .field("filter1", &Filterer::filter1)
        .field("filter2", &Filterer::filter2)
        .field("filter3", &Filterer::filter3)
        .field("rows", &Filterer::rows)
        .field("columns", &Filterer::columns)
        .method("Trig", &Filterer::Trig)
        .method("DispRow", &Filterer::DispRow);
}
// `x` and `index` are inputs, while `t`, `y` and `outputs` are rewritten by a run that gets far
// enough to interpolate.
ENGINE_TYPE(Interpolate, Function) {
    r.field("Rows", &Interpolate::Rows)
        .field("Cols", &Interpolate::Cols)
        .field("t", &Interpolate::t)
        .field("x", &Interpolate::x)
        .field("y", &Interpolate::y)
        .field("outputs", &Interpolate::outputs)
        .field("index", &Interpolate::index)
        .method("Trig", &Interpolate::Trig)
        .method("DispTable", &Interpolate::DispTable);
}

}  // namespace Brelum
