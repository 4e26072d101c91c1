#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "blocks/data_object.hpp"
#include "blocks/file_loader.hpp"
#include "blocks/table_operations.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/resources.hpp"
#include "tables.hpp"

using namespace Brelum;
using engine::Node;
using tables::RowsOf;
using Table = tables::Texts;

namespace {

class TableOperations : public tables::Fixture {
protected:
    DataObject* Table(const std::string& name, const std::string& text) { return Data(name, text); }
};

const char* kThree = "id|colour|size\n1|red|7\n2|blue|9\n3|green";

}  // namespace

TEST_F(TableOperations, LiColReadsOneCell) {
    DataObject* t = Table("t", kThree);
    auto* li = Block<LiCol>();
    li->dataObject = t;
    li->default_value = "none";
    struct Case {
        int line;
        LiCol::SearchType lineType;
        std::string label;
        int column;
        std::string value;
        std::vector<std::string> row;
    } cases[] = {
        {0, LiCol::SearchType::index, "", 1, "1", {"1", "red", "7"}},      // line 0 reads the first row
        {99, LiCol::SearchType::index, "", 1, "3", {"3", "green"}},       // beyond the end: the last
        {-1, LiCol::SearchType::index, "colour", 0, "green", {"3", "green"}},
        {1, LiCol::SearchType::last, "size", 0, "none", {"3", "green"}},  // the last row has no size
        {2, LiCol::SearchType::index, "colour", 0, "blue", {"2", "blue", "9"}},
        {2, LiCol::SearchType::index, "", 0, "none", {"2", "blue", "9"}},  // column 0: the default
    };
    for (const Case& c : cases) {
        li->line = c.line;
        li->lineSearchType = c.lineType;
        li->col_label = c.label;
        li->column = c.column;
        li->Trig();
        EXPECT_EQ(li->value, c.value) << c.line << " " << c.label;
        EXPECT_EQ(li->row, c.row) << c.line << " " << c.label;
        EXPECT_EQ(li->end, 3);
    }
    EXPECT_EQ(li->list, t->words);  // the table's own list

    engine::LogCapture log;
    li->col_label = "weight";
    li->Trig();
    EXPECT_TRUE(log.contains("Column weight not found in t"));
    EXPECT_EQ(li->column, 0);

    // Without a table: the list itself, and the last column.
    auto* free = Block<LiCol>();
    free->list = t->words;
    free->line = 1;
    free->columnSearchType = LiCol::SearchType::last;
    free->Trig();
    EXPECT_EQ(free->value, "7");
    free->debug = true;
    free->list = NewRows();
    log.clear();
    free->Trig();
    EXPECT_TRUE(log.contains("Empty Rows"));
    EXPECT_EQ(free->end, 0);
    EXPECT_EQ(free->value, "");
    // Clearing the list of a table empties the table's rows too.
    li->OnBuild();
    EXPECT_TRUE(t->words->empty());
}

TEST_F(TableOperations, IndexerGetColAndSumCol) {
    auto* ix = Block<Indexer>();
    ix->list = AnyList{engine::Value("a"), engine::Value("b"), engine::Value("c")};
    for (auto [in, item, out] : {std::tuple{0, "a", 1}, {2, "b", 2}, {9, "c", 3}}) {
        ix->index = in;
        ix->Trig();
        EXPECT_EQ(ix->item, engine::Value(item));
        EXPECT_EQ(ix->index, out);
        EXPECT_EQ(ix->end, 3);
    }
    ix->list = AnyList();
    ix->Trig();
    EXPECT_TRUE(ix->item.isNull());
    EXPECT_EQ(ix->end, 0);

    DataObject* t = Table("t", "id|size\n1|7\n2|x\n3|2.5\n4");
    auto* gc = Block<GetCol>();
    gc->words = t->words;
    gc->index = 1;
    gc->Trig();
    EXPECT_EQ(gc->col.ToVector(), (std::vector<std::string>{"7", "x", "2.5", ""}));
    gc->GetHeaders({"a", "b"});
    EXPECT_EQ(gc->headers.Get("b", -1), 1);
    auto* sc = Block<SumCol>();
    sc->words = t->words;
    sc->index = 1;
    sc->Trig();
    EXPECT_FLOAT_EQ(sc->ans, 9.5f);  // x gives no number, the short row has no field
}

TEST_F(TableOperations, MergeJoinsTheKeyTable) {
    DataObject* base = Table("base", "id|colour|size\n1|red|7\n2|blue|9");
    DataObject* keys = Table("keys", "id|label\n7|small\n8|large");
    DataObject* out = Table("out", "");
    auto* m = Block<Merge>();
    m->baseData = base;
    m->FKData = keys;
    m->outData = out;
    m->FK_Header = "size";
    m->Trig();
    EXPECT_EQ(RowsOf(out->words), (::Table{{"1", "red", "7", "small"}}));
    EXPECT_EQ(out->headers.Get("label", -1), 3);
    EXPECT_EQ(out->n, 1);
    EXPECT_EQ(base->headers.Count(), 3);  // the base map is not changed

    // The output table's own filter chain runs on the merged rows.
    out->filtered_col = "label";
    out->filter1 = "large";
    m->Trig();
    EXPECT_EQ(out->n, 0);
    out->filtered_col = "";

    // A key that is not a number is reported and its row left out.
    engine::LogCapture log;
    DataObject* bad = Table("bad", "id|colour|size\n1|red|x\n2|blue|8");
    m->baseData = bad;
    m->Trig();
    EXPECT_TRUE(log.contains("Row 0 : conversion to int32 fails on x"));
    EXPECT_EQ(RowsOf(out->words), (::Table{{"2", "blue", "8", "large"}}));
    // So is a base row whose search reaches a key row that is not a number.
    log.clear();
    DataObject* badKeys = Table("badKeys", "id|label\n7|small\nnope|?\n8|large");
    m->FKData = badKeys;
    m->baseData = base;
    m->Trig();
    EXPECT_EQ(RowsOf(out->words), (::Table{{"1", "red", "7", "small"}}));
    EXPECT_TRUE(log.contains("Row 1 : conversion to int32 fails on 9"));

    // A key table without an id column joins on its column 0, with a warning naming it.
    log.clear();
    DataObject* noId = Table("noId", "code|label\n9|big");
    m->FKData = noId;
    m->Trig();
    EXPECT_TRUE(log.contains("noId")) << log.text();
    EXPECT_TRUE(log.contains("has no column id: its column 0 is taken as the key"));
    EXPECT_EQ(RowsOf(out->words), (::Table{{"2", "blue", "9", "big"}}));
    EXPECT_EQ(out->headers.Get("label", -1), 3);
    EXPECT_FALSE(out->headers.ContainsKey("code"));

    // An unknown foreign key is an error whatever the debug flag; the output stays.
    log.clear();
    m->FK_Header = "weight";
    m->Trig();
    EXPECT_TRUE(log.contains("weight is not a header of base"));
    EXPECT_EQ(out->n, 1);
}

TEST_F(TableOperations, MergeRowAppendsTheRowsTheFirstTableLacks) {
    DataObject* d1 = Table("d1", "id|a|b\n1|x|y");
    DataObject* d2 = Table("d2", "id|b|c\n1|p|q\n2|r|s");
    DataObject* out = Table("out", "");
    auto* mr = Block<MergeRow>();
    mr->data1 = d1;
    mr->data2 = d2;
    mr->data = out;
    mr->Trig();
    EXPECT_EQ(RowsOf(out->words), (::Table{{"1", "x", "y"}, {"2", "", "r"}}));
    EXPECT_EQ(RowsOf(d1->words), (::Table{{"1", "x", "y"}}));  // the first table keeps its rows
    EXPECT_TRUE((*out->words)[0] == (*d1->words)[0]);         // shared, not copied
    EXPECT_EQ(MergeRow::GetIndexes(d2), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(MergeRow::GetIndexes(Table("none", "a|b\n1|2")).empty());

    // An empty second table: the first table's rows alone.
    DataObject* empty = Table("empty", "id|b");
    mr->data2 = empty;
    mr->Trig();
    EXPECT_EQ(out->n, 0);  // n tells the last filter run; the rows are there
    EXPECT_EQ(RowsOf(out->words), (::Table{{"1", "x", "y"}}));
    // Without an id column nothing is appended (with debug, an error).
    engine::LogCapture log;
    mr->debug = true;
    mr->data1 = Table("plain", "a|b\n1|2");
    mr->data2 = d2;
    mr->Trig();
    EXPECT_TRUE(log.contains("has no id column"));
    EXPECT_EQ(RowsOf(out->words), (::Table{{"1", "2"}}));
}

// The first table never loses rows, even after a run with an empty second
// table followed by a normal run.
TEST_F(TableOperations, ExcludeRowsAlwaysBuildsANewList) {
    DataObject* d1 = Table("d1", "id|v\n1|a\n2|b\n3|c");
    DataObject* none = Table("none", "id");
    DataObject* two = Table("two", "id\n2");
    DataObject* out = Table("out", "");
    auto* ex = Block<ExcludeRows>();
    ex->data1 = d1;
    ex->data = out;
    ex->data2 = none;
    ex->Trig();
    EXPECT_EQ(RowsOf(out->words), RowsOf(d1->words));
    EXPECT_NE(out->words, d1->words);
    EXPECT_EQ(out->headers.storage(), d1->headers.storage());  // the same map
    ex->data2 = two;
    ex->Trig();
    EXPECT_EQ(RowsOf(out->words), (::Table{{"1", "a"}, {"3", "c"}}));
    EXPECT_EQ(RowsOf(d1->words), (::Table{{"1", "a"}, {"2", "b"}, {"3", "c"}}));
    ex->data2 = none;
    ex->Trig();
    ex->data2 = two;
    ex->Trig();
    EXPECT_EQ(d1->words->size(), 3u);
}

TEST_F(TableOperations, FiltererKeepsTheRowsOfTheFileShape) {
    eng.service<engine::Resources>().AddText("sizes", "name size\na 12\nb 3\nc x\nd 10.5\ne");
    auto* loader = Block<FileLoader>();
    loader->filename = "sizes.txt";
    loader->Trig();
    auto* f = Block<Filterer>();
    f->RowsIn = loader->Rows;
    f->index = 2;
    struct Case {
        Criteria criteria;
        std::vector<std::string> filter;
        std::vector<std::string> names;
    } cases[] = {
        {Criteria::gt, {"10"}, {"a", "d"}},  // x is not a number: never passes
        {Criteria::le, {"10"}, {"b"}},
        {Criteria::eq, {"x"}, {"c"}},
        {Criteria::ne, {"x"}, {"a", "b", "d"}},  // the row without a size is too short
        {Criteria::contains, {"1"}, {}},          // no contains here
        {Criteria::eq, {""}, {"a", "b", "c", "d"}},
        {Criteria::gt, {}, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        f->criteria = c.criteria;
        f->filter = engine::List<std::string>();
        for (const std::string& v : c.filter) f->filter.Add(v);
        f->Trig();
        std::vector<std::string> names;
        for (size_t i = 1; i < f->Rows.size(); ++i) names.push_back(f->Rows[i][0]);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(f->rows, static_cast<int>(c.names.size()) + 1);  // the header row counts
        EXPECT_EQ(f->Rows[0].ToVector(), (std::vector<std::string>{"name", "size"}));
        if (!c.names.empty()) {
            EXPECT_EQ(f->columns, 2);
            EXPECT_EQ(f->Cols[0][0], "name");
            EXPECT_EQ(f->Cols[0].Count(), static_cast<int>(c.names.size()) + 1);
        }
    }
    EXPECT_EQ(Filterer::DispRow(f->Rows[0]), "name | size");
    engine::LogCapture log;
    f->debug = true;
    f->criteria = Criteria::gt;
    f->filter = engine::List<std::string>{"10"};
    f->Trig();
    EXPECT_TRUE(log.contains("> Filter = 2 matches (out of 6 records)"));
    EXPECT_TRUE(log.contains("12 > 10 = True"));
    f->RowsIn = FileShape();
    log.clear();
    f->Trig();
    EXPECT_TRUE(log.contains("Empty Rows"));
}

TEST_F(TableOperations, InterpolateInsideAndOutsideItsRange) {
    eng.service<engine::Resources>().AddText("curve", "x y z\n0 0 100\n10 5 200\n20 15 400");
    auto* loader = Block<FileLoader>();
    loader->filename = "curve";
    loader->Trig();
    auto* in = Block<Interpolate>();
    in->Rows = loader->Rows;
    in->Cols = loader->Cols;
    in->index = 0;
    engine::LogCapture log;
    in->debug = true;
    struct Case {
        float x, t;
        std::vector<float> outputs;
        const char* warning;
    } cases[] = {
        {15, 0.5f, {10, 300}, nullptr},
        {10, 1.0f, {5, 200}, nullptr},  // at a key: the upper end of its interval
        {2.5f, 0.25f, {1.25f, 125}, nullptr},
        {25, 1.5f, {20, 500}, "Sup Bound Extrapolation at +50%"},
        {-5, -0.5f, {-2.5f, 50}, "Inf Bound Extrapolation at -50%"},
    };
    for (const Case& c : cases) {
        log.clear();
        in->x = c.x;
        in->Trig();
        EXPECT_FLOAT_EQ(in->t, c.t) << c.x;
        ASSERT_EQ(in->outputs.size(), c.outputs.size()) << c.x;
        for (size_t i = 0; i < c.outputs.size(); ++i) EXPECT_FLOAT_EQ(in->outputs[i], c.outputs[i]) << c.x;
        EXPECT_FLOAT_EQ(in->y, c.outputs.back());
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning)) << log.text();
        }
    }
    EXPECT_TRUE(log.contains("> Data = 3 columns"));
    EXPECT_TRUE(log.contains("|0|0|100"));
    // Rows of different lengths cannot be interpolated.
    FileShape rows;
    rows.Add(engine::List<std::string>{"x", "y"});
    rows.Add(engine::List<std::string>{"0", "1"});
    rows.Add(engine::List<std::string>{"10", "2", "extra"});
    FileShape cols;
    cols.Add(engine::List<std::string>{"x", "0", "10"});
    in->Rows = rows;
    in->Cols = cols;
    in->x = 5;
    log.clear();
    in->Trig();
    EXPECT_TRUE(in->outputs.isNull());
    EXPECT_TRUE(log.contains("Inconsistent table - Interpolation Impossible"));
}
