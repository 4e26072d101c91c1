// Table operations: blocks that read, join and narrow the tables other blocks
// produce. Two table shapes meet here:
//   data-table shape (blocks/data_object.hpp): `headers`, column name to
//     zero-based position, and `words`, the shared rows. LiCol, GetCol,
//     SumCol, Merge, MergeRow and ExcludeRows read it.
//   file shape (blocks/file_loader.hpp): `Rows`, one list of fields per line,
//     the header row first, and `Cols`, one list per column, each starting
//     with its header. Filterer and Interpolate read it; Indexer reads any list.
// The blocks never change a row they did not make: a join builds new rows, an
// exclusion a new list (so the first table of ExcludeRows never loses rows).
#pragma once

#include <string>
#include <vector>

#include "blocks/data_object.hpp"
#include "blocks/list_blocks.hpp"
#include "blocks/table_rows.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"
#include "runtime/shell_aids.hpp"

namespace Brelum {

using FileShape = engine::List<engine::List<std::string>>;

// One cell of a table: row `line` (1-based, -1 the last), column `column`
// (1-based) or the column named `col_label`.
class LiCol : public Function, public IPreBuild {
public:
    enum class SearchType : std::int32_t { index = 0, last = 1 };
    engine::Ref<DataObject> dataObject;
    RowsRef list = NewRows();
    SearchType lineSearchType = SearchType::index;
    SearchType columnSearchType = SearchType::index;
    int line = 0;
    std::string col_label;
    int column = 0;
    std::vector<std::string> row;
    std::string value;
    int end = 0;
    std::string default_value;

    void Trig() override;
    // Empties `list` (the rows of `dataObject` too, when it is that table's list).
    void Clear();
    void OnBuild() override { Clear(); }
};

// Element `index` (1-based, clamped) of any list.
class Indexer : public Function {
public:
    AnyList list;
    int index = 0;
    engine::Value item;
    int end = 0;
    void Trig() override;
};

// Field `index` (0-based) of every row.
class GetCol : public Function {
public:
    RowsRef words = NewRows();
    engine::List<std::string> col;
    std::string header;  // a setting the block carries and does not read
    int index = -1;
    engine::Dict<std::string, int> headers;
    void Trig() override;
    void GetHeaders(const std::vector<std::string>& headerRow);
};

// The sum of field `index` (0-based) of every row, read as numbers.
class SumCol : public Function {
public:
    RowsRef words = NewRows();
    int index = 0;
    float ans = 0;
    void Trig() override;
};

// Joins a key table into a base table on a foreign key (an inner join on
// whole numbers): each base row gets the fields of the first key row whose id
// equals its `FK_Header` field.
class Merge : public Function {
public:
    engine::Ref<DataObject> baseData, FKData, outData;
    std::string FK_Header;
    std::string id_header = "id";
    void Trig() override;
};

// The first table's rows followed by the second table's rows whose id the
// first lacks, laid out in the first table's columns.
class MergeRow : public Function {
public:
    static inline const std::string idHeader = "id";
    engine::Ref<DataObject> data1, data2, data;
    void Trig() override;
    // The values of the table's "id" column, one per row; empty without one.
    static std::vector<std::string> GetIndexes(const DataObject* table);
};

// The first table's rows whose id does not occur in the second.
class ExcludeRows : public Function {
public:
    static inline const std::string idHeader = "id";
    engine::Ref<DataObject> data1, data2, data;
    void Trig() override;
    static std::vector<std::string> GetIndexes(const DataObject* table) { return MergeRow::GetIndexes(table); }
};

// The rows of the file shape whose field `index` (1-based) passes the filter.
class Filterer : public Function {
public:
    FileShape RowsIn;
    FileShape Rows;
    FileShape Cols;
    engine::List<std::string> header;
    int index = 1;
    engine::List<std::string> filter;
    Criteria criteria = Criteria::eq;
    engine::List<std::string> filter1, filter2, filter3;  // carried, not read
    int rows = 0, columns = 0;

    void Trig() override;
    bool ApplyFilter(const engine::List<std::string>& row);
    // The data table's row test with eq, ne and the numeric gt, lt, le, ge only.
    bool MultiValue(const std::string& value, const engine::List<std::string>& filter);
    static std::string DispRow(const engine::List<std::string>& row);
};

// Linear interpolation in a table sorted by its key column `index`.
class Interpolate : public Function {
public:
    FileShape Rows;
    FileShape Cols;
    float t = 0, x = 0, y = 0;
    engine::List<float> outputs;
    int index = 0;

    void Trig() override;
    // The row whose key is the lower bound of x; sets `t`.
    int Find(float x, const engine::List<std::string>& key);
    // The fields after the key, interpolated between two rows; none when they differ in length.
    engine::List<float> Interp(float t, const engine::List<std::string>& lower, const engine::List<std::string>& upper);
    void DispTable(const FileShape& rows);
};

}  // namespace Brelum
