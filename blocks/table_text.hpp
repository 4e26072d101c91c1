// The table text: the delimited text that data tables are read from.
//
//   id|colour|size        header line: the first line that is not empty
//   1|red|10              rows: every non-empty line from the second on
//   2|blue|20
//
// Lines end at every line feed not preceded by a backslash (a backslash just
// before a line feed joins the two lines; both characters stay in the text;
// a carriage return before a line feed stays at the end of its line). Fields
// are split at every "|", with no quoting or trimming, empty fields kept. In
// a row, every "%0D%0A" becomes a line feed before the split. The first line
// of the text is never a row, even when it is empty: a text that begins with
// an empty line yields its header line as the first row as well. Rows may
// have fewer or more fields than the header.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/table_rows.hpp"

namespace Brelum {

class TableText {
public:
    static std::vector<std::string> Lines(std::string_view text);
    // The header line's fields; none when no line is non-empty.
    static std::optional<std::vector<std::string>> GetHeaders(const std::vector<std::string>& lines);
    static RowsRef Words(const std::vector<std::string>& lines);

    // All three at once, straight from the text into one store of rows: what
    // Lines, GetHeaders and Words give, without the copies of the lines.
    struct Table {
        std::optional<std::vector<std::string>> header;
        RowsRef rows;
    };
    // None (and `error`) when the text is beyond the 4 GiB a store holds.
    // `reuse`: a store no one else holds, whose memory the new rows may take.
    static std::optional<Table> Read(std::string_view text, std::string* error = nullptr,
                                     std::shared_ptr<RowStore> reuse = nullptr);

    // Every occurrence of "%0D%0A" replaced by a line feed.
    static std::string DecodeLineBreaks(std::string_view line);
    static std::vector<std::string> SplitFields(std::string_view line);
};

}  // namespace Brelum
