// The JSON form of plain serialisable values: registered plain classes and
// structures by their public instance fields (secret ones left out), in
// registry order. Field values: null, booleans, numbers, texts, characters
// (a one-character text), enumerations (their integer), dates (their 64-bit
// binary form), decimals (their text), types ({"assemblyQualifiedName": n}),
// nested plain values, lists and arrays (JSON arrays); a reference to an
// engine object is {"instanceID":n} with its instance number (0 for none).
// Dictionaries have no JSON form.
//
// Reading builds only registered plain classes, structures, lists and arrays
// of registered element types; an engine object is never made, only looked up
// by instance number through the caller's resolver, and must be of the
// field's type. Keys that name no public instance field are ignored. Nesting
// is capped at `kMaxDepth`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.hpp"
#include "platform/value.hpp"

namespace engine {

class PlainJson {
public:
    static constexpr int kMaxDepth = 64;
    using Resolver = std::function<Object*(std::int64_t instanceNumber)>;

    // False (with the reason) for a value that has no JSON form.
    static bool ToJson(const Value& value, std::string& out, std::string* error = nullptr);
    // A value of `type` from the text; false (with the reason) when the text is not JSON or does not fit.
    static bool FromJson(std::string_view text, const TypeInfo* type, const Resolver& resolve, Value& out,
                         std::string* error = nullptr);
    // The text with the integer of every reference fragment ('{"instanceID":' then
    // minus signs and digits, then '}', no blanks) replaced by map(integer).
    static std::string MapReferences(std::string_view text, const std::function<std::int64_t(std::int64_t)>& map);
};

}  // namespace engine
