// JSON text from outside (scene files): where a text is not JSON, and why,
// as a person can act on.
//
// simdjson reads fast and walks nothing recursively, but says only what kind
// of fault it met. When it refuses a text, or when a reader of the text stops
// at a fault of its own and must first know whether the text is JSON at all,
// the text is read once more for the explanation: nlohmann::json's event
// reader (no tree kept, no recursion) finds syntax faults and numbers that
// overflow with their line and column; what it accepts is then scanned for
// the two limits simdjson adds: nesting deeper than `kMaxDepth` and integer
// literals that no 64-bit integer holds. Where the text is JSON and only a
// limit refuses it, the text before the fault is scanned once more for the
// place in the document. This costs nothing on the good path.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class JsonText {
public:
    // Deepest nesting of arrays and objects read.
    static constexpr std::size_t kMaxDepth = 1024;

    // "<line>:<column>: <what>" for the first fault of a text that is not
    // JSON (within the limits above); nothing for JSON. A refusal of text that
    // is JSON (a number too large for any number kind, nesting past the
    // limit) also names the place in the document:
    // "<line>:<column>: cells[0].layer: <what>".
    static std::optional<std::string> Fault(std::string_view text);

    // True when `text` nests arrays and objects deeper than `levels`.
    static bool NestsDeeper(std::string_view text, std::size_t levels);

    // The body of a JSON string (between its quotes) with its escapes
    // resolved into `out` (UTF-8); false on an escape JSON does not have (a
    // \u escape of a surrogate must be one of a pair).
    static bool Unescape(std::string_view in, std::string& out);

    // The text without a UTF-8 byte-order mark at its start.
    static std::string_view WithoutMark(std::string_view text);

    // "<line>:<column>: <what>" for a text simdjson refused with `code`.
    static std::string Explain(std::string_view text, simdjson::error_code code);

    // Line and column (from 1, the column in bytes) of a byte offset of `text`.
    static std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset);
};

}  // namespace engine
