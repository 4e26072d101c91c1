// Formatter: static text operations: quoting and bracketing with escapes, and
// joining the elements of arrays, lists and dictionaries through a composite
// format with separators.
//
// Escapes: `Escape(str, c, escapeChar)` puts the escape text before every
// occurrence of `c` (the escape text is `escapeChar`, or `c` itself when none
// is given, so `c` is doubled). The list form first doubles every escape text
// already in `str`, then escapes each text of the list in turn; without an
// escape text the first text of the list escapes every one:
//   Quoted("it's")   -> 'it''s'       MarkedUp("a<b>") -> <a<<b<>>
//
// Joining: `sep0` goes before the first element written and `sep` before each
// further one; with `nullIncluded` false missing elements (nothing, a
// destroyed object, the empty text) are skipped and take no separator. The
// format is a composite format (runtime/composite_format.hpp): "{0}" stands
// for the element (or the key), "{1}" for the value, "{0,8}" right-aligns,
// "{0:F2}" formats a number, "{{" and "}}" are braces; numbers are written in
// the current culture.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/types.hpp"
#include "platform/value.hpp"

namespace Brelum {

class Formatter {
public:
    using OptText = std::optional<std::string_view>;
    using TextDictionary = engine::Dict<std::string, std::string>;

    // ---- escaping and quoting ----
    static std::string Escape(std::string_view str, std::string_view c, OptText escapeChar = std::nullopt);
    static std::string Surrounded(std::string_view str, std::string_view c, OptText endChar = std::nullopt);
    static std::string Quoted(std::string_view str, OptText escapeChar = std::nullopt);
    static std::string AntiQuoted(std::string_view str, OptText escapeChar = std::nullopt);
    static std::string DoubleQuoted(std::string_view str, OptText escapeChar = std::nullopt);
    // The list form.
    static std::string Escape(std::string_view str, const std::vector<std::string>& chars,
                              OptText escapeChar = std::nullopt);
    static std::string MarkedUp(std::string_view str, OptText escapeChar = std::nullopt);
    static std::string SquareBracketed(std::string_view str, OptText escapeChar = std::nullopt);
    static std::string CurlyBracketed(std::string_view str, OptText escapeChar = std::nullopt);
    static std::string RoundBracketed(std::string_view str, OptText escapeChar = std::nullopt);

    // ---- joining ----
    // Over a text-to-text dictionary, in its order: key as "{0}" and value as "{1}";
    // the key alone; the value alone. Entries whose value is missing are skipped
    // unless `nullIncluded`. A missing dictionary gives the empty text.
    static std::string FormatKeyValue(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                      std::string_view sep, bool nullIncluded);
    static std::string FormatKey(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                 std::string_view sep, bool nullIncluded);
    static std::string FormatValue(const TextDictionary& args, std::string_view sep0, std::string_view format,
                                   std::string_view sep, bool nullIncluded);
    // Over texts, over any values (objects), over 32-bit integers (every one written).
    static std::string FormatValue(const std::vector<std::string>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded);
    static std::string FormatValue(const engine::List<std::string>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded);
    static std::string FormatValue(const std::vector<engine::Value>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep, bool nullIncluded);
    static std::string FormatValue(const std::vector<std::int32_t>& args, std::string_view sep0,
                                   std::string_view format, std::string_view sep);

    // A new dictionary of every entry with its key passed through `onKey` and its
    // value through `onValue` (a missing function leaves them as they are). Two keys
    // mapped to one new key fail with std::invalid_argument.
    template <class K, class V, class FK = std::nullptr_t, class FV = std::nullptr_t>
    static std::vector<std::pair<K, V>> ModifyKeyValue(const std::vector<std::pair<K, V>>& dictionary,
                                                      FK onKey = nullptr, FV onValue = nullptr) {
        std::vector<std::pair<K, V>> out;
        std::map<K, bool> seen;
        for (const auto& [k, v] : dictionary) {
            K nk = apply(onKey, k);
            if (!seen.emplace(nk, true).second)
                throw std::invalid_argument("ModifyKeyValue: an entry with the same key already exists");
            out.emplace_back(std::move(nk), apply(onValue, v));
        }
        return out;
    }

    // ---- composite formats ----
    // `format` filled with the values (CompositeFormat, in the current culture). A bad
    // format, or a hole naming no value, fails with std::invalid_argument.
    static std::string Compose(std::string_view format, const std::vector<engine::Value>& args);

private:
    template <class F, class T>
    static T apply(const F& f, const T& x) {
        if constexpr (std::is_same_v<F, std::nullptr_t>)
            return x;
        else if constexpr (std::is_constructible_v<bool, const F&>)
            return f ? static_cast<T>(f(x)) : x;
        else
            return static_cast<T>(f(x));
    }
};

}  // namespace Brelum
