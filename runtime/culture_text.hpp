// Texts compared, searched and lower-cased by a culture (the device's current
// culture unless one is given), through ICU.
//
// Compare follows the culture's collation at tertiary strength: accents and
// case count, as the base library's culture comparison does. SortKeys turns
// many texts into byte keys once, so that sorting a large table compares
// bytes instead of calling the collator for every pair. Lower cases with the
// culture's rules (the Turkish dotless i included); plain ASCII text in other
// cultures takes a byte-wise fast path.
#pragma once

#include <unicode/locid.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/converter.hpp"


namespace Brelum {

// The ICU locale of a culture (the invariant culture is en_US_POSIX).
icu::Locale CultureLocale(const Culture& c);

class CultureText {
public:
    // <0, 0 or >0 as `a` sorts before, with or after `b`.
    static int Compare(std::string_view a, std::string_view b);
    static int Compare(std::string_view a, std::string_view b, const Culture& c);
    // The collation key of a text: comparing two keys byte-wise (memcmp,
    // shorter first on a common prefix) orders them as Compare does.
    static std::string SortKey(std::string_view s);
    // The keys of many texts, in the same order, by one collator.
    static std::vector<std::string> SortKeys(const std::vector<std::string_view>& texts);
    static std::string Lower(std::string_view s);
    static std::string Lower(std::string_view s, const Culture& c);
    // Whether `text` ends with `suffix` under the culture's comparison (case counts).
    static bool EndsWith(std::string_view text, std::string_view suffix);
};

}  // namespace Brelum
