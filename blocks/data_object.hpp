// The data table: a block that reads a table text (blocks/table_text.hpp),
// or takes over the table of another data table, and then narrows,
// de-duplicates, extracts and orders its rows.
//
// The table is `headers` (column name to zero-based position) and `words`
// (the rows, blocks/table_rows.hpp). Every run rebuilds it from scratch and
// runs the filter chain, in this order:
//   1. `filter1` becomes position 0 of `filter`;
//   2. `filtered_col`: the rows whose value there passes the row test;
//   3. `multi_filtered_col`: the rows that pass on any of these columns,
//      joined in column order, each row once (by identity);
//   4. `unique_col`: the first row of each value;
//   5. `extract`: the values of `extract_col`, in the order of this point;
//   6. `ordered_col`: a stable sort by the culture's text order, or with
//      `isNumeric` by the values left-padded with "0" (whole numbers by size);
//   7. `reverse`; 8. `n`, the number of rows.
// The row test (MultiValue) passes a value when any filter value passes it by
// `criteria`, or when every filter value is empty. The chain never changes a
// row; it builds new lists of rows, so tables that share rows stay whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/table_rows.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"
#include "runtime/shell_aids.hpp"

namespace Brelum {

enum class Criteria : std::int32_t { eq = 0, gt = 1, lt = 2, le = 3, ge = 4, ne = 5, contains = 6, contains1 = 7 };

class DataObject : public Function, public IPreBuild {
public:
    std::string rawData;
    engine::Ref<DataObject> dataObject;
    engine::Dict<std::string, int> headers;
    RowsRef words = NewRows();
    int n = 0;
    std::string filtered_col;
    std::string filter1;
    engine::List<std::string> filter;
    engine::List<std::string> multi_filtered_col;
    Criteria criteria = Criteria::eq;
    std::string ordered_col;
    bool isNumeric = false;
    std::string unique_col;
    std::string extract_col;
    bool fromData = true;
    engine::List<std::string> extract = engine::List<std::string>::Null();
    bool reverse = false;

    void Trig() override;
    void Filter();
    RowsRef FilterCol(const std::string& column);
    bool MultiValue(const std::string& value, const engine::List<std::string>& filter) const;
    bool Contains1(const std::string& contained, const std::string& container) const;
    static std::string ReplaceChars(const std::string& text);
    void Clear();
    void OnBuild() override { Clear(); }
    void Dump();

    // The position of a column, or -1.
    int ColumnIndex(const std::string& name) const;
    // The column names by position ("" where the header line had an empty field).
    std::vector<std::string> HeaderLine() const;
};

// The row test of one run, prepared once for many values: the filter values
// with their lower-case, simplified and numeric forms.
class RowTest {
public:
    RowTest(Criteria criteria, const std::vector<std::string>& filters);
    bool operator()(std::string_view value) const;
    // The loose number of a text: the empty text is 0, "true" and "false" are 1 and 0.
    static std::optional<float> LooseFloat(std::string_view text);

private:
    struct Value {
        std::string text, lower, simple;
        std::optional<float> number;
    };
    Criteria criteria_;
    std::vector<Value> filters_;
    bool allEmpty_ = true;
};

}  // namespace Brelum
