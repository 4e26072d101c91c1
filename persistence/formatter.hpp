// Formatter: static text operations of quoting with escapes. So far only
// Quoted is here; the other escapes and the joins come with the persistence.
#pragma once

#include <optional>
#include <string>

namespace Brelum {

class Formatter {
public:
    // The text between single quotes, each inner single quote preceded by
    // `escapeChar` (doubled when there is none).
    static std::string Quoted(const std::string& str, const std::optional<std::string>& escapeChar = std::nullopt);
};

}  // namespace Brelum
