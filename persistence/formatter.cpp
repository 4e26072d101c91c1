#include "persistence/formatter.hpp"

namespace Brelum {

std::string Formatter::Quoted(const std::string& str, const std::optional<std::string>& escapeChar) {
    const std::string escape = escapeChar ? *escapeChar : "'";
    std::string out = "'";
    for (char c : str) {
        if (c == '\'') out += escape;
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

}  // namespace Brelum
