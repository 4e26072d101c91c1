// The table text reader: language tables and data files are outside text.
//
// Whatever the text, the reader gives a table whose rows are all as wide as
// its header line, or none with an error; a table read is written and read
// back as the same table, but for the line ends the reader makes of a carriage
// return and a line feed inside a value (one pass: "\r\r\n" reads as "\r\n",
// and as "\n" the next time).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "persistence/table_text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TheEngine();
    const Brelum::Serialization::CSVFormat csv;
    auto table = csv.Import(std::string(reinterpret_cast<const char*>(data), size));
    if (!table) return 0;
    if (table->headers.empty()) std::abort();
    for (const auto& row : table->data)
        if (row.size() != table->headers.size()) std::abort();

    auto expected = table->data;
    for (auto& row : expected)
        for (auto& value : row)
            for (size_t at = value.find("\r\n"); at != std::string::npos; at = value.find("\r\n", at))
                value.erase(at, 1);
    auto again = csv.Import(table->ToString(csv));
    if (!again || again->headers != table->headers || again->data != expected) std::abort();
    return 0;
}
