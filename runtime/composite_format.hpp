// Composite formats: texts with numbered format items, "{0}", "{1,8}",
// "{0:F2}", "{0,-6:N0}", applied to a list of values with a culture. "{{"
// and "}}" stand for single braces.
//
// A format item's value is written by its kind: numbers by the format string
// after the colon (standard forms C, D, E, F, G, N, P, R, X with an optional
// precision, or a custom form of 0, #, ".", ",", "%", "E0", quoted literals
// and ";" sections); texts as they are; booleans "True" / "False"; missing
// values as the empty text. The culture gives the decimal and group
// separators, the minus sign, the percent and currency forms. Fixed-point
// forms without a precision show two decimals; midpoints round away from
// zero, on the number's exact binary value.
//
// A malformed format (an unmatched brace, an item that is not a number, an
// item beyond the values, an unknown standard form, a form that does not fit
// the value, such as D for a fraction) gives no text and an error message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.hpp"
#include "runtime/converter.hpp"

namespace Brelum {

class CompositeFormat {
public:
    static std::optional<std::string> Format(std::string_view format, const std::vector<engine::Value>& args,
                                             const Culture& culture, std::string* error = nullptr);
    // With the device's current culture.
    static std::optional<std::string> Format(std::string_view format, const std::vector<engine::Value>& args,
                                             std::string* error = nullptr) {
        return Format(format, args, Converter::CurrentCulture(), error);
    }
    // One value by a format string (the part after the colon; empty for the default form).
    static std::optional<std::string> FormatValue(const engine::Value& v, std::string_view spec, const Culture& culture,
                                                  std::string* error = nullptr);
};

}  // namespace Brelum
