// JSON text from outside (scene files): read into a simdjson document, and,
// for a text it refuses, the place and the reason as a person can act on.
//
// simdjson reads fast and walks nothing recursively, but says only what kind
// of fault it met. When it refuses a text, the text is read once more for the
// explanation: nlohmann::json's event reader (no tree kept, no recursion)
// finds syntax faults and numbers that overflow with their line and column;
// what it accepts is then scanned for the two limits simdjson adds: nesting
// deeper than `kMaxDepth` and integer literals that no 64-bit integer holds.
// The explanation costs nothing on the good path.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

class JsonText {
public:
    // Deepest nesting of arrays and objects read.
    static constexpr std::size_t kMaxDepth = 1024;

    // Reads `text` (a UTF-8 byte-order mark at its start is skipped) into
    // `doc`; the reader's own buffers are gone when this returns, and `doc`
    // needs nothing of `text` afterwards. On refusal sets `error` to
    // "<name>:<line>:<column>: <what>" (or "<name>: <what>" when no place is known).
    static bool Parse(simdjson::dom::document& doc, const simdjson::padded_string& text, std::string_view name,
                      simdjson::dom::element& root, std::string& error);

    // "<line>:<column>: <what>" for a text simdjson refused with `code`.
    static std::string Explain(std::string_view text, simdjson::error_code code);

    // Line and column (from 1, the column in bytes) of a byte offset of `text`.
    static std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset);
};

}  // namespace engine
