// Table text: a table of text cells read and written as delimited text.
//
// The text is a first line of column names, then the rows; fields are
// separated by ";" and quoted with double quotes (a quote inside a field is
// doubled). The writer quotes every field and ends every line, the last
// included, with one line feed:
//
//   "ID";"English";"French"
//   "hello";"Hello";"Bonjour"
//   "quote";"say ""hi""";
//
// Reading (`TableFormat::Import`) matches one field at a time with the
// dialect's field expression (`pattern`, PCRE2, multi-line): a field starts at
// a line start or after ";"; a quoted field runs to its closing quote and may
// hold ";", line breaks and doubled quotes; an unquoted one runs to the next
// ";" or line end. Rows are formed by counting fields, not by line breaks: all
// values after the header line are cut into rows of as many fields as there
// are headers, the last row filled up with empty fields. A final line end
// ("\n" or "\r\n") is dropped whole before reading, every "\r\n" becomes "\n",
// header names are trimmed of white space and values are not. An empty text,
// or a header line without a field, logs "Invalid CSV Format" and gives none.
//
// The language tables of the translator are kept in this form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace Brelum {

namespace Serialization {
class CSVFormat;
}

// A table of cells of type T: the column names and the rows.
template <class T>
class Table {
public:
    std::vector<std::string> headers;
    std::vector<std::vector<T>> data;

    // True and the index of the first column named `header`.
    bool TryGetHeader(const std::string& header, int& j) const {
        for (size_t i = 0; i < headers.size(); ++i)
            if (headers[i] == header) {
                j = static_cast<int>(i);
                return true;
            }
        return false;
    }
    // The table text in the dialect (see the top of the file).
    std::string ToString(const Serialization::CSVFormat& format) const;
    // A text for reading in a log.
    std::string ToString() const;
};
using TextTable = Table<std::string>;

namespace Serialization {

// The base of the table dialects: line end, escape text, separator and field expression.
class TableFormat {
public:
    virtual ~TableFormat() = default;
    std::string EOL = "\n";
    std::string ESC = "\\";
    virtual std::string SEP() const { return ";"; }
    // The expression that matches one field; its last group is the value. The base
    // dialect has none: asking fails with std::logic_error ("not implemented").
    virtual std::string pattern() const;

    // The table of the text, or none (see the top of the file). With a dialect
    // that has no field expression, logs the error and gives none.
    std::shared_ptr<TextTable> Import(std::string_view raw) const;

    // Every field value the expression finds in `text`, doubled quotes made single.
    std::vector<std::string> Fields(std::string_view text, bool trim) const;
};

// The ";"-separated, double-quoted dialect.
class CSVFormat : public TableFormat {
public:
    std::string ESC_COLUMN = "\"";  // put before a quote inside a field
    std::string SEP_COLUMN = "\"";  // put around a field

    std::string SEP() const override { return sep_; }
    void setSEP(std::string s) { sep_ = std::move(s); }
    std::string pattern() const override { return kPattern; }

    static constexpr const char* kPattern =
        R"re((?:^|;)(?=[^"]|(")?)"?((?(1)(?:[^"]|"")*|[^;"\n]*))"?(?=;|$))re";

private:
    std::string sep_ = ";";
};

}  // namespace Serialization

// The text form of one cell of a table.
inline const std::string& CellText(const std::string& s) { return s; }
template <class T>
std::string CellText(const T& v) {
    return engine::ValueTraits<T>::box(v).ToString();
}
std::string WriteTableText(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                           const Serialization::CSVFormat& format);
std::string WriteTableLog(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);

template <class T>
std::string Table<T>::ToString(const Serialization::CSVFormat& format) const {
    if constexpr (std::is_same_v<T, std::string>) {
        return WriteTableText(headers, data, format);
    } else {
        std::vector<std::vector<std::string>> rows;
        for (const auto& r : data) {
            rows.emplace_back();
            for (const auto& c : r) rows.back().push_back(CellText(c));
        }
        return WriteTableText(headers, rows, format);
    }
}

template <class T>
std::string Table<T>::ToString() const {
    if constexpr (std::is_same_v<T, std::string>) {
        return WriteTableLog(headers, data);
    } else {
        std::vector<std::vector<std::string>> rows;
        for (const auto& r : data) {
            rows.emplace_back();
            for (const auto& c : r) rows.back().push_back(CellText(c));
        }
        return WriteTableLog(headers, rows);
    }
}

ENGINE_TYPE(TextTable, engine::NoBase) {
    r.name("Table`1").field("headers", &TextTable::headers).field("data", &TextTable::data);
}
ENGINE_TYPE(Serialization::TableFormat, engine::NoBase) {
    r.field("EOL", &Serialization::TableFormat::EOL)
        .field("ESC", &Serialization::TableFormat::ESC)
        .property("SEP", &Serialization::TableFormat::SEP);
}
ENGINE_TYPE(Serialization::CSVFormat, Serialization::TableFormat) {
    r.field("ESC_COLUMN", &Serialization::CSVFormat::ESC_COLUMN)
        .field("SEP_COLUMN", &Serialization::CSVFormat::SEP_COLUMN)
        .property("SEP", &Serialization::CSVFormat::SEP, &Serialization::CSVFormat::setSEP)
        .property("pattern", &Serialization::CSVFormat::pattern);
}

}  // namespace Brelum
