/*
 * Drives DataObject, a table component, by setting its public fields, calling Trig and comparing
 * the rows in words, the count n, the headers and the extracted column. The fixture hands each
 * test one component, and its settings and results carry over from one Trig to the next inside a
 * test, so a step sets again what an earlier step changed. Text cutting is compared with
 * FileLoader's separate functions, the filter chain with lists written by hand and with the rule
 * checker in tables::CheckDataTable. The later tests cover rows shared between two tables, the log
 * dump and access to the fields by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/data_object.hpp"
#include "blocks/file_loader.hpp"
#include "blocks/table_text.hpp"
#include "platform/engine.hpp"
#include "platform/language.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"
#include "tables.hpp"
#include "tests/fuzz/data_table_rules.hpp"

using namespace Brelum;
using engine::Node;
using tables::RowsOf;
using Table = tables::Texts;

namespace {

// Turns the header map into pairs of name and column number in a vector, so that EXPECT_EQ also
// compares their order.
std::vector<std::pair<std::string, int>> HeadersOf(const DataObject& d) { return tables::HeadersOf(&d); }

// Gives each test a node with one DataObject. The base fixture is constructed before the member
// below, so what its constructor sets up is there when Node::Create runs.
class DataTable : public tables::Fixture {
protected:
    DataObject* table = Node::Create("table")->AddComponent<DataObject>();
    // The language is set through a static call and does not belong to the fixture, so it is put
    // back to English here for whatever test runs next.
    void TearDown() override { engine::Device::setSystemLanguage(engine::SystemLanguage::English); }
};

// The rows are chosen to tell the steps apart: red and blue repeat for the unique step, 10, 3, 100
// and 9 sort differently as texts and as numbers, x is no number at all, and the names mix
// accents, capitals and dashes.
const char* kColours =
    "id|colour|size|name\n"
    "1|red|10|Pâte-à-choux\n"
    "2|blue|3|Été\n"
    "3|red|100|tarte\n"
    "4|green|9|Eclair\n"
    "5|blue|x|crème";

}  // namespace

// The table text: how lines, headers and rows are cut, and that the data
// table's one-pass reader gives exactly what Lines, GetHeaders and Words give.
TEST_F(DataTable, TheTableTextIsCutAsTheFormatSays) {
    using Headers = std::vector<std::pair<std::string, int>>;
    // The headers are pairs of name and column index. An empty header field gets no pair but still
    // uses up its index, which is why c in "a||c" is column 2. The rows leave the header line out.
    struct Case {
        const char* what;
        std::string text;
        Headers headers;
        Table rows;
    } cases[] = {
        {"empty text", "", {}, {}},
        {"only empty lines", "\n\n", {}, {}},
        {"a plain table", "id|colour\n1|red\n2|blue", {{"id", 0}, {"colour", 1}}, {{"1", "red"}, {"2", "blue"}}},
        {"an empty header field keeps its place", "a||c\n1|2|3", {{"a", 0}, {"c", 2}}, {{"1", "2", "3"}}},
        {"%0D%0A in a row is a line feed", "id|v\n1|x%0D%0Ay", {{"id", 0}, {"v", 1}}, {{"1", "x\ny"}}},
        {"%0D%0A in the header stays", "id|a%0D%0Ab\n1|2", {{"id", 0}, {"a%0D%0Ab", 1}}, {{"1", "2"}}},
        {"a backslash joins two lines", "id|v\n1|a\\\nb|c\n2|d", {{"id", 0}, {"v", 1}},
         {{"1", "a\\\nb", "c"}, {"2", "d"}}},
        {"a leading empty line makes the header a row", "\nid|v\n1|2", {{"id", 0}, {"v", 1}},
         {{"id", "v"}, {"1", "2"}}},
        {"empty lines are no rows", "id|v\n\n1|2\n\n\n3|4\n", {{"id", 0}, {"v", 1}}, {{"1", "2"}, {"3", "4"}}},
        {"carriage returns stay in their line", "id|v\r\n1|2\r\n", {{"id", 0}, {"v\r", 1}}, {{"1", "2\r"}}},
        {"short and long rows", "a|b|c\n1\n1|2|3|4", {{"a", 0}, {"b", 1}, {"c", 2}}, {{"1"}, {"1", "2", "3", "4"}}},
        {"empty fields are kept", "a|b\n||\n|x", {{"a", 0}, {"b", 1}}, {{"", "", ""}, {"", "x"}}},
    };
    // The component is reused, so each Trig must replace the rows and headers of the case before.
    // No filter, order or unique column is set in this test, so words holds the rows just as they
    // were cut.
    for (const Case& c : cases) {
        table->rawData = c.text;
        table->Trig();
        EXPECT_EQ(HeadersOf(*table), c.headers) << c.what;
        EXPECT_EQ(RowsOf(table->words), c.rows) << c.what;
        EXPECT_EQ(table->n, static_cast<int>(c.rows.size())) << c.what;

        // The same text goes through the separate steps, Lines and then Words, which must end in
        // the same rows as the one-pass reader.
        std::vector<std::string> lines = FileLoader::Lines(c.text);
        EXPECT_EQ(RowsOf(FileLoader::Words(lines)), c.rows) << c.what;
        std::optional<std::vector<std::string>> h = FileLoader::GetHeaders(lines);
        // For the two texts without headers, both halves are false and no value is expected. The
        // second half would also expect a value for a header line made of separators alone, such
        // as "||", which has no named column but is not empty.
        EXPECT_EQ(h.has_value(), !c.headers.empty() || c.text.find_first_not_of('\n') != std::string::npos) << c.what;
    }
    // Lines keeps the backslash and the line feed inside the joined line, and the line feed at the
    // end yields a last empty line.
    EXPECT_EQ(FileLoader::Lines("a\nb\\\nc\n"), (std::vector<std::string>{"a", "b\\\nc", ""}));
    // GetHeaders looks past empty lines for the header, while the row reader leaves out just the
    // first line, empty or not. That is how id|v came to be both header and row in the
    // leading-empty-line case above.
    EXPECT_EQ(FileLoader::GetHeaders({"", "x|y"}), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(FileLoader::GetHeaders({"", ""}).has_value());
}

// The filter chain, step by step, over one table.
TEST_F(DataTable, FilterChainTable) {
    // One row per setting of the chain. With gt 5 the sizes 10, 100 and 9 pass as numbers, 3
    // fails, and x passes because as a text it sorts after "5"; for the same reason x fails le 9.
    struct Case {
        const char* what;
        std::string filtered_col;
        std::string filter1;
        Criteria criteria;
        std::string ordered_col;
        bool isNumeric;
        std::string unique_col;
        bool reverse;
        // The order counts as well as the choice: in the text order case the two blue rows stay 2,
        // 5 and the two red rows 1, 3, so equal values keep their former order.
        std::vector<std::string> ids;  // the id column of the rows left, in order
    } cases[] = {
        {"no filter keeps all", "", "", Criteria::eq, "", false, "", false, {"1", "2", "3", "4", "5"}},
        {"eq", "colour", "red", Criteria::eq, "", false, "", false, {"1", "3"}},
        {"eq is case-sensitive", "colour", "Red", Criteria::eq, "", false, "", false, {}},
        {"an empty eq filter keeps every row", "colour", "", Criteria::eq, "", false, "", false, {"1", "2", "3", "4", "5"}},
        {"an unknown column empties the table", "weight", "red", Criteria::eq, "", false, "", false, {}},
        {"ne", "colour", "red", Criteria::ne, "", false, "", false, {"2", "4", "5"}},
        {"numeric gt; a text is compared as text", "size", "5", Criteria::gt, "", false, "", false, {"1", "3", "4", "5"}},
        {"numeric le", "size", "9", Criteria::le, "", false, "", false, {"2", "4"}},
        {"text gt", "colour", "green", Criteria::gt, "", false, "", false, {"1", "3"}},
        {"contains folds case", "name", "ECL", Criteria::contains, "", false, "", false, {"4"}},
        {"an empty contains keeps every row", "name", "", Criteria::contains, "", false, "", false, {"1", "2", "3", "4", "5"}},
        {"contains1 drops accents, blanks and dashes", "name", "pate a choux", Criteria::contains1, "", false, "", false, {"1"}},
        {"contains1 of ete finds Été", "name", "ete", Criteria::contains1, "", false, "", false, {"2"}},
        {"unique keeps the first of each value", "", "", Criteria::eq, "", false, "colour", false, {"1", "2", "4"}},
        {"text order", "", "", Criteria::eq, "colour", false, "", false, {"2", "5", "4", "1", "3"}},
        {"reverse comes last", "colour", "red", Criteria::eq, "", false, "", true, {"3", "1"}},
    };
    // All the settings are assigned for each case, since a column name left from the previous case
    // would switch on a step that this one does not expect.
    for (const Case& c : cases) {
        table->rawData = kColours;
        table->filtered_col = c.filtered_col;
        table->filter1 = c.filter1;
        table->criteria = c.criteria;
        table->ordered_col = c.ordered_col;
        table->isNumeric = c.isNumeric;
        table->unique_col = c.unique_col;
        table->reverse = c.reverse;
        table->Trig();
        std::vector<std::string> ids;
        // Column 0 is the id, enough to identify a row of kColours.
        for (size_t i = 0; i < table->words->size(); ++i) ids.push_back((*table->words)[i].at(0));
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(table->n, static_cast<int>(c.ids.size())) << c.what;
        // Trig puts filter1 into the first slot of the filter list, so the list has a first entry
        // even where the case sets no filter.
        EXPECT_EQ(table->filter[0], c.filter1) << c.what;
    }
}

TEST_F(DataTable, NumericOrderPadsWithZerosAndExtractKeepsTheOrderBeforeSorting) {
    // Numbers are ordered by filling them up with zeros to the longest value: 100, 9 and 10 become
    // 100, 009 and 010, which sort as 9, 10, 100. Without the zeros the texts sort as 10, 100, 9.
    struct Case {
        bool isNumeric;
        std::vector<std::string> sizes;
    } cases[] = {
        {true, {"9", "10", "100"}},
        {false, {"10", "100", "9"}},
    };
    for (const Case& c : cases) {
        table->rawData = "id|size\na|100\nb|9\nc|10";
        table->ordered_col = "size";
        table->extract_col = "size";
        table->isNumeric = c.isNumeric;
        table->Trig();
        std::vector<std::string> sizes;
        for (size_t i = 0; i < table->words->size(); ++i) sizes.push_back((*table->words)[i].at(1));
        EXPECT_EQ(sizes, c.sizes);
        // The extracted column is taken before the ordering step, so it shows the order of the raw
        // text in both cases.
        EXPECT_EQ(table->extract.ToVector(), (std::vector<std::string>{"100", "9", "10"}));
    }
    // Values that are not all digits are padded and compared as texts.
    table->rawData = "id|size\na|-5\nb|7\nc|12";
    // The loop ended with isNumeric false, so it has to be switched on again; ordered_col still
    // names size. The longest value now has two characters, so 7 becomes 07.
    table->isNumeric = true;
    table->Trig();
    EXPECT_EQ(table->words->size(), 3u);
    EXPECT_EQ((*table->words)[0].at(1), "-5");  // "-5" sorts before "07" and "12"
}

// Every combination of the chain's steps (filter, several columns, unique,
// extract, ordering by text or number, reverse) over tables with repeated
// values, short rows and numbers, each result checked against the chain's
// rules; the steps after unique once read the rows through a list that the
// unique step had already let go.
TEST_F(DataTable, EveryCombinationOfTheStepsKeepsTheRules) {
    // The second text has rows that lack the last columns, one with nothing but an id, and the
    // sizes 10 and 010, equal as numbers but not as texts. The third has headers and no rows.
    const std::string texts[] = {
        kColours,
        "id|colour|size|name\n1|red|10|b\n2|red|9\n3|blue|9|a\n4|blue|100|c\n5|red|010|a\n6",
        "id|colour|size\n",
    };
    // Either col names the one column to filter, or multi lists several and col stays empty. No
    // text has a column called weight.
    struct Filter {
        std::string col, value;
        Criteria criteria;
        std::vector<std::string> multi;
    } filters[] = {
        {"", "", Criteria::eq, {}},
        {"colour", "red", Criteria::eq, {}},
        {"size", "5", Criteria::gt, {}},
        {"", "e", Criteria::contains, {"colour", "name"}},
        {"weight", "", Criteria::eq, {}},
    };
    // Size is ordered both as text and as number, and weight asks for an ordering by a column that
    // does not exist.
    struct Order {
        std::string col;
        bool numeric;
    } orders[] = {{"", false}, {"size", false}, {"size", true}, {"name", false}, {"weight", true}};
    // Counts the rounds, so that a list emptied by mistake cannot let the test pass without
    // checking anything.
    int runs = 0;
    for (const std::string& text : texts)
        for (const Filter& f : filters)
            for (const char* unique : {"", "colour", "name"})
                for (const char* extract : {"", "id", "size"})
                    for (const Order& o : orders)
                        for (bool reverse : {false, true}) {
                            // The settings are made anew in each round, so nothing carries over
                            // from the combination before.
                            tables::ChainSettings s;
                            s.filtered_col = f.col;
                            s.filter1 = f.value;
                            s.criteria = f.criteria;
                            s.multi_filtered_col = f.multi;
                            s.unique_col = unique;
                            s.extract_col = extract;
                            s.ordered_col = o.col;
                            s.isNumeric = o.numeric;
                            s.reverse = reverse;
                            // The checker returns an empty string when the rules hold and a text
                            // about the broken rule otherwise, which the failure message then
                            // shows beside the settings.
                            std::string broken = tables::CheckDataTable(text, s);
                            EXPECT_EQ(broken, "") << "filter " << f.col << " " << f.value << ", unique " << unique
                                                  << ", extract " << extract << ", order " << o.col
                                                  << (o.numeric ? " numeric" : "") << (reverse ? ", reverse" : "")
                                                  << "\n" << text;
                            ++runs;
                        }
    // The factors are the lengths of the lists above, 1350 rounds in all; a list that grows or
    // shrinks needs its factor changed here.
    EXPECT_EQ(runs, 3 * 5 * 3 * 3 * 5 * 2);

    // One combination by hand: the rules above are not empty.
    table->rawData = kColours;
    // Unique by colour leaves the rows 1, 2 and 4 with the sizes 10, 3 and 9. The numeric order
    // makes that 2, 4, 1, and reverse turns it into 1, 4, 2.
    table->unique_col = "colour";
    table->extract_col = "id";
    table->ordered_col = "size";
    table->isNumeric = true;
    table->reverse = true;
    table->Trig();
    EXPECT_EQ(RowsOf(table->words), (Table{{"1", "red", "10", "Pâte-à-choux"}, {"4", "green", "9", "Eclair"},
                                           {"2", "blue", "3", "Été"}}));
    // The ids were taken after the unique step but before ordering and reversing, so neither of
    // those shows here.
    EXPECT_EQ(table->extract.ToVector(), (std::vector<std::string>{"1", "2", "4"}));
}

TEST_F(DataTable, OrderingThatCannotBeDoneWarnsAndKeepsTheOrder) {
    engine::LogCapture log;
    // An empty table has no longest value to pad to.
    table->rawData = "id|size";
    table->ordered_col = "size";
    table->isNumeric = true;
    table->Trig();
    EXPECT_TRUE(log.contains("Error in ordering words"));
    EXPECT_EQ(table->n, 0);
    // A row that lacks the column: the order stays as it was.
    log.clear();
    // Row b has no size field to compare. The rows must stay a, b, c even though 1 would sort
    // before 3, so a failed ordering leaves no half-sorted list behind. The log was cleared first
    // because the run before wrote the same message.
    table->rawData = "id|size\na|3\nb\nc|1";
    table->Trig();
    EXPECT_TRUE(log.contains("Error in ordering words"));
    EXPECT_EQ(RowsOf(table->words), (Table{{"a", "3"}, {"b"}, {"c", "1"}}));
    // Without isNumeric an empty table orders without complaint.
    log.clear();
    table->rawData = "id|size";
    table->isNumeric = false;
    table->Trig();
    EXPECT_FALSE(log.contains("Error in ordering words"));
}

TEST_F(DataTable, SeveralColumnsKeepEachRowOnceInColumnOrder) {
    table->rawData = "id|a|b\n1|x|y\n2|y|x\n3|z|z\n4|y|y";
    // The columns are walked in the order of this list. Column b finds y in rows 1 and 4, then
    // column a finds it in rows 2 and 4; row 4 is already in, so the result is 1, 4, 2. The empty
    // and the unknown name add nothing.
    table->multi_filtered_col = engine::List<std::string>{"b", "", "a", "unknown"};
    table->filter1 = "y";
    table->Trig();
    std::vector<std::string> ids;
    for (size_t i = 0; i < table->words->size(); ++i) ids.push_back((*table->words)[i].at(0));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "4", "2"}));
    // Two separate rows with equal texts are both kept.
    table->rawData = "id|a\n1|y\n1|y";
    // An empty filter lets both rows pass on both columns. The count stays at 2, so a repeat is
    // recognised by the row itself and not by its texts, which are equal here.
    table->multi_filtered_col = engine::List<std::string>{"a", "id"};
    table->filter1 = "";
    table->Trig();
    EXPECT_EQ(table->n, 2);
}

TEST_F(DataTable, AFilterListWithSeveralValues) {
    table->rawData = kColours;
    table->filtered_col = "colour";
    // The first entry is only a placeholder: Trig overwrites it with filter1, so the values
    // compared are red, blue and green.
    table->filter = engine::List<std::string>{"ignored", "blue", "green"};
    table->filter1 = "red";
    table->Trig();
    EXPECT_EQ(table->n, 5);  // red, blue or green
    // With ne a row passes as soon as one value differs from it: a red row differs from blue and
    // is kept.
    table->criteria = Criteria::ne;
    table->Trig();
    EXPECT_EQ(table->n, 5);  // with two different values every row passes
    // A null list holds no value to fail against, so it lets the text pass.
    EXPECT_TRUE(table->MultiValue("x", engine::List<std::string>::Null()));
    EXPECT_TRUE(table->Contains1("pate a choux", "pâte-à-choux"));
    // The chain itself finds Été when asked for ete, so Trig must fold the case before it gets to
    // this comparison.
    EXPECT_FALSE(table->Contains1("pate", "Pâte"));  // case is for the caller to fold
    // Blanks, dashes and underscores are dropped and the small accented letters lose their
    // accents, while the capital É is left alone.
    EXPECT_EQ(DataObject::ReplaceChars("é è ê-à_â ô É"), "eeeaaoÉ");
}

TEST_F(DataTable, TakingOverAnotherTableSharesItsRowsAndNeverChangesThem) {
    table->rawData = kColours;
    table->Trig();
    auto* view = Node::Create("view")->AddComponent<DataObject>();
    // With fromData off the rows come from dataObject and not from rawData, which Trig then
    // empties.
    view->fromData = false;
    view->rawData = "left over";
    view->dataObject = table;
    view->filtered_col = "colour";
    view->filter1 = "blue";
    view->Trig();
    EXPECT_EQ(view->rawData, "");
    EXPECT_EQ(view->n, 2);
    // Blue first appears in the source's second row, hence index 1 there and index 0 in the view.
    EXPECT_TRUE((*view->words)[0] == (*table->words)[1]);  // the same row, not a copy
    EXPECT_EQ(table->n, 5);
    EXPECT_EQ(HeadersOf(*view), HeadersOf(*table));
    EXPECT_NE(view->headers.storage(), table->headers.storage());  // a copy of the map
    // Without a source table the table keeps what it had.
    view->dataObject = nullptr;
    // The filter column is emptied too, so the 2 rows counted next are those left from the last
    // run and not a new choice from the source's 5.
    view->filtered_col = "";
    view->Trig();
    EXPECT_EQ(view->n, 2);

    // Clear empties the view's own list and header map but leaves n as it was. The words reference
    // stays usable, as the next check reads through it.
    view->Clear();
    EXPECT_EQ(view->n, 2);  // n tells the last run
    EXPECT_TRUE(view->words->empty());
    EXPECT_EQ(view->headers.Count(), 0);
    EXPECT_EQ(table->n, 5);
    // OnBuild must leave the component without rows, just as Clear does for the view.
    table->OnBuild();
    EXPECT_TRUE(table->words->empty());
}

TEST_F(DataTable, DumpWritesHeadersAndFields) {
    engine::LogCapture log;
    table->rawData = "a|b\n1|2";
    // The debug flag makes Trig write the table to the log. Headers are labelled with their column
    // number, fields with row i and column j, each counted from 0 and followed by the value on the
    // next line.
    table->debug = true;
    table->Trig();
    EXPECT_TRUE(log.contains("header[1]\nb"));
    EXPECT_TRUE(log.contains("i = 0 - j = 1\n2"));
}

TEST_F(DataTable, TheTableIsAuthoredAndReadByName) {
    const engine::TypeInfo* t = engine::Types::Find("Brelum.DataObject");
    // An ASSERT and not an EXPECT, because the loop below reads through the pointer.
    ASSERT_NE(t, nullptr);
    std::vector<std::string> names;
    for (const engine::MemberInfo* f : t->ownMembers())
        if (f->isField()) names.push_back(f->name());
    // The whole list is compared in order, so a field that is renamed, added or moved fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"rawData", "dataObject", "headers", "words", "n", "filtered_col",
                                               "filter1", "filter", "multi_filtered_col", "criteria", "ordered_col",
                                               "isNumeric", "unique_col", "extract_col", "fromData", "extract",
                                               "reverse"}));
    std::string error;
    ASSERT_TRUE(engine::Types::Set(table, "rawData", engine::Value("a|b\n1|2\n3|4"), &error)) << error;
    // No filter column is set, so the criterion does not affect the row count; this step checks
    // that an enum can be set by name.
    ASSERT_TRUE(engine::Types::Set(table, "criteria", engine::Value::Enum(engine::TypeOf<Criteria>(), 1), &error)) << error;
    engine::Types::Invoke(table, "Trig");
    engine::Value words = engine::Types::Get(table, "words");
    // The pointer is cast to Rows without a check of its type, so this line has to follow any
    // change in the type of words.
    auto* rows = engine::Instance::Of(words).ptr ? static_cast<Rows*>(engine::Instance::Of(words).ptr) : nullptr;
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Count(), 2);
    EXPECT_EQ(engine::Types::Get(table, "n").asInt64(), 2);
}
