// The rules of the data table's filter chain, checked on a result: shared by
// the data-table suite (every combination of the chain's settings over a few
// tables) and the data_table fuzz target (any text with any settings).
//
// CheckDataTable reads the text into a table with no step set (the input
// rows), takes those rows over into a second table that runs the chain with
// the given settings, and reads the text a third time into a table that runs
// the same chain from the text. It then checks, in order:
//   - the result's rows are rows of the input (by identity), none twice;
//   - before ordering they are exactly the input rows that pass the filter
//     (the row test on `filtered_col`, then any of `multi_filtered_col`,
//     joined in column order), less every row after the first of each value
//     of `unique_col` (a row too short for that column stays);
//   - `extract` is the `extract_col` value of each of those rows, in that
//     order ("" for a row too short for the column);
//   - with `ordered_col`, the rows are those rows sorted stably by the
//     culture's text order of that column (with `isNumeric`, of the values
//     left-padded with "0" to the longest), or left as they were when a row
//     lacks the column or the table is empty under `isNumeric`;
//   - `reverse` reverses the whole order last; `n` counts the rows;
//   - the table that ran from the text holds the same texts and extract.
// Each check names the rule it found broken; "" when every rule holds.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/data_object.hpp"
#include "platform/node.hpp"
#include "runtime/culture_text.hpp"
#include "runtime/utf8.hpp"

namespace tables {

struct ChainSettings {
    std::string filtered_col;
    std::string filter1;
    std::vector<std::string> filter;  // position 0 is replaced by filter1
    std::vector<std::string> multi_filtered_col;
    Brelum::Criteria criteria = Brelum::Criteria::eq;
    std::string unique_col;
    std::string extract_col;
    std::string ordered_col;
    bool isNumeric = false;
    bool reverse = false;
};

namespace rules {

inline void Apply(Brelum::DataObject* t, const ChainSettings& s) {
    t->filtered_col = s.filtered_col;
    t->filter1 = s.filter1;
    t->filter = engine::List<std::string>();
    for (const std::string& f : s.filter) t->filter.Add(f);
    t->multi_filtered_col = engine::List<std::string>();
    for (const std::string& c : s.multi_filtered_col) t->multi_filtered_col.Add(c);
    t->criteria = s.criteria;
    t->unique_col = s.unique_col;
    t->extract_col = s.extract_col;
    t->ordered_col = s.ordered_col;
    t->isNumeric = s.isNumeric;
    t->reverse = s.reverse;
}

inline std::vector<Brelum::Row> RowList(const Brelum::RowsRef& rows) {
    std::vector<Brelum::Row> out;
    for (size_t i = 0; i < rows->size(); ++i) out.push_back((*rows)[i]);
    return out;
}

}  // namespace rules

inline std::string CheckDataTable(const std::string& text, const ChainSettings& s) {
    using Brelum::DataObject;
    using Brelum::Row;
    // The three tables live on cells of their own, gone when the check ends.
    struct Cells {
        std::vector<engine::Node*> made;
        DataObject* Table(const char* name) {
            made.push_back(engine::Node::Create(name));
            return made.back()->AddComponent<DataObject>();
        }
        ~Cells() {
            for (engine::Node* n : made) engine::Object::DestroyImmediate(n);
        }
    } cells;
    auto* input = cells.Table("input");
    input->rawData = text;
    input->Trig();
    auto* view = cells.Table("view");
    view->fromData = false;
    view->dataObject = input;
    rules::Apply(view, s);
    view->Trig();
    auto* read = cells.Table("read");
    read->rawData = text;
    rules::Apply(read, s);
    read->Trig();

    const std::vector<Row> rows = rules::RowList(input->words);
    const std::vector<Row> got = rules::RowList(view->words);
    auto column = [&](const std::string& name) { return name.empty() ? -1 : input->ColumnIndex(name); };
    auto field = [](const Row& r, int col, std::string_view& v) { return col >= 0 && r.field(static_cast<size_t>(col), v); };

    // Rows of the input, none twice.
    std::map<std::pair<const void*, std::uint32_t>, size_t> position;
    for (size_t i = 0; i < rows.size(); ++i) position[{rows[i].store(), rows[i].id()}] = i;
    std::vector<bool> taken(rows.size(), false);
    for (const Row& r : got) {
        auto at = position.find({r.store(), r.id()});
        if (at == position.end()) return "a row of the result is no row of the input";
        if (taken[at->second]) return "a row of the input is in the result twice";
        taken[at->second] = true;
    }
    if (view->n != static_cast<int>(got.size())) return "n does not count the rows";

    // The rows before ordering: filtered, joined over several columns, unique.
    engine::List<std::string> filter;
    for (const std::string& f : s.filter) filter.Add(f);
    if (filter.empty())
        filter.Add(s.filter1);
    else
        filter.Set(0, s.filter1);
    auto passing = [&](const std::vector<Row>& from, const std::string& name) {
        std::vector<Row> out;
        int col = column(name);
        std::string_view v;
        for (const Row& r : from)
            if (field(r, col, v) && view->MultiValue(std::string(v), filter)) out.push_back(r);
        return out;
    };
    std::vector<Row> expected = rows;
    if (!s.filtered_col.empty()) expected = passing(expected, s.filtered_col);
    if (!s.multi_filtered_col.empty()) {
        std::vector<Row> joined;
        for (const std::string& name : s.multi_filtered_col) {
            if (name.empty()) continue;
            for (const Row& r : passing(expected, name))
                if (std::find(joined.begin(), joined.end(), r) == joined.end()) joined.push_back(r);
        }
        expected = joined;
    }
    if (int col = column(s.unique_col); col >= 0) {
        std::vector<Row> kept;
        std::vector<std::string> seen;
        std::string_view v;
        for (const Row& r : expected) {
            if (!field(r, col, v)) {
                kept.push_back(r);
            } else if (std::find(seen.begin(), seen.end(), v) == seen.end()) {
                seen.emplace_back(v);
                kept.push_back(r);
            }
        }
        expected = kept;
    }

    // The extract, in the order before ordering.
    std::vector<std::string> extract;
    if (int col = column(s.extract_col); col >= 0) {
        std::string_view v;
        for (const Row& r : expected) extract.push_back(field(r, col, v) ? std::string(v) : std::string());
    }
    if (view->extract.isNull() || view->extract.ToVector() != extract) return "extract is not the column before ordering";

    // Ordering: a stable sort by the culture's order, or none when it cannot be done.
    if (int col = column(s.ordered_col); col >= 0) {
        std::vector<std::string> values;
        bool failed = s.isNumeric && expected.empty();
        std::string_view v;
        for (const Row& r : expected) {
            if (!field(r, col, v)) failed = true;
            values.emplace_back(v);
        }
        if (!failed) {
            if (s.isNumeric) {
                size_t longest = 0;
                for (const std::string& t : values) longest = std::max(longest, Brelum::Utf8::Count(t));
                for (std::string& t : values) t = std::string(longest - Brelum::Utf8::Count(t), '0') + t;
            }
            std::vector<size_t> order(expected.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return Brelum::CultureText::Compare(values[a], values[b]) < 0;
            });
            std::vector<Row> sorted;
            for (size_t i : order) sorted.push_back(expected[i]);
            expected = sorted;
        }
    }
    if (s.reverse) std::reverse(expected.begin(), expected.end());
    if (got != expected) return "the rows are not the input rows the chain keeps, in the chain's order";

    // The same chain from the text gives the same texts.
    std::vector<std::vector<std::string>> a, b;
    for (const Row& r : got) a.push_back(r.fields());
    for (const Row& r : rules::RowList(read->words)) b.push_back(r.fields());
    if (a != b || read->n != view->n) return "the table read from the text differs from the one taken over";
    if (read->extract.isNull() || read->extract.ToVector() != extract) return "the extract read from the text differs";

    return "";
}

}  // namespace tables
