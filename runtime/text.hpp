// Text forms of the values that diagnostics and messages are built from.
//
// Booleans read "True" and "False"; numbers are written with the invariant
// culture (a point for decimals, shortest round-trip digits); an engine
// object reads as its name and type, "Press (Brelum.State)", and a missing or
// destroyed object as "null".
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/object.hpp"
#include "platform/value.hpp"

namespace Brelum {

// The registered (or, failing that, the C++) full type name of an object, "." between scopes.
std::string TypeNameOf(const engine::Object* o);

inline std::string Text(std::string_view s) { return std::string(s); }
inline std::string Text(const std::string& s) { return s; }
inline std::string Text(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string Text(char c) { return std::string(1, c); }
inline std::string Text(bool b) { return b ? "True" : "False"; }
std::string Text(long long v);
std::string Text(unsigned long long v);
std::string Text(double v);
std::string Text(float v);
std::string Text(const engine::Object* o);

template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string Text(T v) {
    if constexpr (std::is_signed_v<T>)
        return Text(static_cast<long long>(v));
    else
        return Text(static_cast<unsigned long long>(v));
}
template <class T>
    requires std::is_enum_v<T>
std::string Text(T v) {
    return Text(static_cast<long long>(v));
}
template <class T>
    requires std::is_base_of_v<engine::Object, T>
std::string Text(T* o) {
    return Text(static_cast<const engine::Object*>(o));
}
template <class T>
std::string Text(const engine::Ref<T>& r) {
    return Text(static_cast<const engine::Object*>(r.get()));
}
inline std::string Text(std::nullptr_t) { return "null"; }
inline std::string Text(const engine::Value& v) { return v.ToString(); }

// Concatenation of the text forms of every argument.
template <class... A>
std::string Cat(const A&... a) {
    std::string out;
    ((out += Text(a)), ...);
    return out;
}

}  // namespace Brelum
