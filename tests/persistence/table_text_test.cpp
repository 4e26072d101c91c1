/*
 * Checks the text form of tables in both directions: ToString(csv) writes a table and csv.Import
 * reads it back, giving null when the text is refused. Writing follows one strict form, while
 * reading also takes unquoted fields and CRLF line ends. Rows are cut by counting fields against
 * the header, not by lines, which explains several of the expected results. Refusals are also
 * logged, so the tests look at the captured log as well as at the returned table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/table_text.hpp"
#include "support.hpp"

using namespace Brelum;
using Serialization::CSVFormat;
using Serialization::TableFormat;
using Rows = std::vector<std::vector<std::string>>;

namespace {
// GoogleTest builds a new fixture for each test, so neither the log nor the format carries
// anything over from the test before.
struct TableText : pt::PersistenceTest {
    CSVFormat csv;
};
}  // namespace

TEST_F(TableText, WritesEveryFieldQuotedAndEveryLineEnded) {
    TextTable t;
    t.headers = {"ID", "English"};
    t.data = {{"hello", "Hello"}};
    EXPECT_EQ(t.ToString(csv), "\"ID\";\"English\"\n\"hello\";\"Hello\"\n");
    // Empty fields are written as nothing; quotes are doubled, in names too.
    t.headers = {"say \"x\"", "b", "c"};
    // Separators, quotes and line breaks need the quoting here. The second row ends in two empty
    // fields, so its text closes with two bare semicolons.
    t.data = {{"", "a;b", "q\"q"}, {"line\nbreak", "", ""}};
    EXPECT_EQ(t.ToString(csv),
              "\"say \"\"x\"\"\";\"b\";\"c\"\n;\"a;b\";\"q\"\"q\"\n\"line\nbreak\";;\n");
    // Even a table without columns gets its header line, which is then just the line end.
    TextTable none;
    EXPECT_EQ(none.ToString(csv), "\n");
}

TEST_F(TableText, RoundTripKeepsSeparatorsLineBreaksAndQuotes) {
    TextTable t;
    t.headers = {"ID", "en", "fr", "say \"x\""};
    // The value of two quotes is the hardest one: each is doubled and the field is wrapped, so it
    // is written as six quotes in a row.
    t.data = {
        {"1", "a;b", "line\nbreak", "\"\""},
        {"2", "plain", "caf\xC3\xA9", "end"},
        {"3", "  spaced  ", "", "x"},
        {"4", "\"quoted\"", ";", "last"},
    };
    auto back = csv.Import(t.ToString(csv));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->headers, t.headers);
    EXPECT_EQ(back->data, t.data);
    // One column whose last value is empty: its line is blank, and still read.
    TextTable one;
    one.headers = {"a"};
    one.data = {{"x"}, {""}};
    auto oneBack = csv.Import(one.ToString(csv));
    ASSERT_TRUE(oneBack);
    EXPECT_EQ(oneBack->data, one.data);
    EXPECT_EQ(errors(), 0) << log.text();
}

// A long quoted value (past what the compiled expression's stack holds) is read
// whole, and so is every row after it.
TEST_F(TableText, LongQuotedValuesAndTheRowsAfterThemAreRead) {
    for (size_t length : {1000u, 5000u, 200000u}) {
        TextTable t;
        t.headers = {"ID", "text"};
        std::string longValue;
        // Seven pieces make 34 characters holding one separator and two quotes, so the value stays
        // full of characters that need quoting, however long it grows.
        for (size_t i = 0; longValue.size() < length; ++i) longValue += (i % 7 == 0) ? "; \"\"" : "word ";
        t.data = {{"1", longValue}, {"2", "after"}, {"3", "line\nbreak"}};
        // Emptied on each pass so that the error count below belongs to this length alone.
        log.clear();
        auto back = csv.Import(t.ToString(csv));
        ASSERT_TRUE(back) << length << log.text();
        EXPECT_EQ(back->data, t.data) << length;
        EXPECT_EQ(errors(), 0) << log.text();
    }
}

TEST_F(TableText, ImportCases) {
    // Fields are dealt out in groups as wide as the header. With "a;b", the blank line in "1;2,
    // blank, 3;4" is one empty field, so the fields 1, 2, empty, 3, 4 become the rows (1, 2),
    // (empty, 3) and (4, filled up with empty). Only one final line end is dropped, so "x"
    // followed by two line ends still yields an empty second row.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> headers;
        Rows rows;
    } cases[] = {
        {"header only", "a;b", {"a", "b"}, {}},
        {"header only with a line end", "a;b\n", {"a", "b"}, {}},
        {"plain rows", "a;b\n1;2\n3;4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        {"final line feed dropped whole", "a;b\n1;2\n", {"a", "b"}, {{"1", "2"}}},
        {"final CRLF dropped whole", "a;b\r\n1;2\r\n", {"a", "b"}, {{"1", "2"}}},
        {"CRLF inside", "a;b\r\n1;2\r\n3;4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        {"last value unquoted and whole", "a;b\n1;22", {"a", "b"}, {{"1", "22"}}},
        {"quoted last value whole", "\"a\";\"b\"\n\"1\";\"22\"\n", {"a", "b"}, {{"1", "22"}}},
        {"empty last field", "\"a\";\"b\"\n\"1\";\n", {"a", "b"}, {{"1", ""}}},
        {"empty first field", "a;b\n;\"x\"\n", {"a", "b"}, {{"", "x"}}},
        {"short last row filled up", "a;b;c\n1;2;3\n4", {"a", "b", "c"}, {{"1", "2", "3"}, {"4", "", ""}}},
        {"rows by counting fields", "a;b\n1\n2", {"a", "b"}, {{"1", "2"}}},
        {"blank line adds an empty field", "a;b\n1;2\n\n3;4", {"a", "b"}, {{"1", "2"}, {"", "3"}, {"4", ""}}},
        {"blank last line adds an empty field", "a\nx\n\n", {"a"}, {{"x"}, {""}}},
        {"quoted separator, break, quotes", "a;b\n\"x;y\";\"l1\nl2 \"\"q\"\"\"", {"a", "b"}, {{"x;y", "l1\nl2 \"q\""}}},
        {"headers trimmed, values not", " a ;\"\tb \"\n x ; y ", {"a", "b"}, {{" x ", " y "}}},
        {"unicode spaces trimmed", "\xC2\xA0" "a\xE3\x80\x80;b\n1;2", {"a", "b"}, {{"1", "2"}}},
        {"UTF-8 values", "id;fr\n1;\"\xC3\xA9t\xC3\xA9\"", {"id", "fr"}, {{"1", "\xC3\xA9t\xC3\xA9"}}},
    };
    // The ASSERT leaves the test at the first null result, because the lines after it dereference
    // the table.
    for (const Case& c : cases) {
        auto t = csv.Import(c.text);
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(t->headers, c.headers) << c.what;
        EXPECT_EQ(t->data, c.rows) << c.what;
    }
    // The log is not cleared inside the loop, so this covers all the cases together.
    EXPECT_EQ(errors(), 0) << log.text();
}

TEST_F(TableText, InvalidTextsGiveNothing) {
    // Besides the empty text, these have a quote in the middle of an unquoted field, once in a
    // lone header and once with a row after it.
    for (const char* bad : {"", "a\"b", "a\"b\n1;2"}) {
        log.clear();
        EXPECT_EQ(csv.Import(bad), nullptr) << bad;
        EXPECT_TRUE(log.contains("Invalid CSV Format")) << bad;
    }
    // The base dialect has no field expression.
    TableFormat base;
    // Asking for the expression throws, yet Import on the same format returns null and logs one
    // error, so callers of Import need no handler for this.
    EXPECT_THROW((void)base.pattern(), std::logic_error);
    log.clear();
    EXPECT_EQ(base.Import("a;b\n1;2"), nullptr);
    EXPECT_EQ(errors(), 1);
}

TEST_F(TableText, HeadersAndLogText) {
    auto t = csv.Import("ID;en;en\n1;2;3");
    ASSERT_TRUE(t);
    // Starting at -1 shows that the index comes from the call. "en" stands at 1 and 2, and the
    // first one is reported.
    int j = -1;
    EXPECT_TRUE(t->TryGetHeader("en", j));
    EXPECT_EQ(j, 1);
    EXPECT_FALSE(t->TryGetHeader("fr", j));
    // Without a format the text is a layout for reading in the log: rows by columns first, then
    // the headers, then each row numbered from 1.
    EXPECT_EQ(t->ToString(),
              "Table 1 x 3\n________________\nHeaders\nID\nen\nen\n\n________________\nRow 1\n"
              "--------\n1\n--------\n2\n--------\n3\n________________\n");
    // Cells of other types are written by their text form.
    Table<int> numbers;
    // Numbers are quoted like text, so 4 is written with quotes around it.
    numbers.headers = {"n"};
    numbers.data = {{4}};
    EXPECT_EQ(numbers.ToString(csv), "\"n\"\n\"4\"\n");
}
