// Regular expressions given by scene data, run by PCRE2 under limits.
//
// A pattern comes from the scene or a binder, so it is outside input: a
// pathological one ("(a+)+$" against a long run of "a" followed by "b") could
// backtrack for minutes and freeze the frame. Every match runs with a match
// limit and a backtracking-depth limit; a search that reaches one stops with
// an error instead. Patterns are compiled as UTF-8 with no options (letters
// match case-sensitively), and compiled patterns are kept in a small cache.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Brelum {

class Pattern {
public:
    // Steps of the matcher one search may take, and its backtracking depth.
    static constexpr unsigned kMatchLimit = 1'000'000;
    static constexpr unsigned kDepthLimit = 10'000;

    // Whether `pattern` finds a match in `text`. No value, with `error` set,
    // when the pattern does not compile, the text is not UTF-8 or a limit is reached.
    static std::optional<bool> Find(std::string_view text, std::string_view pattern, std::string* error = nullptr);
};

}  // namespace Brelum
