/*
 * Builds the text of engine objects and numbers for messages. An object reads as its name plus
 * TypeNameOf, which prefers the registered engine type and falls back on the C++ run-time type;
 * numbers go to the standard library or the engine's formatters.
 */
#include "runtime/text.hpp"

#include "platform/types.hpp"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Brelum {

std::string TypeNameOf(const engine::Object* o) {
    if (!o) return {};
    if (const engine::TypeInfo* t = o->typeInfo()) return t->fullName();
    const std::type_info& ti = typeid(*o);
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter; if it fails, the raw name is
    // used.
    std::unique_ptr<char, void (*)(void*)> dem(abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && dem) ? std::string(dem.get()) : std::string(ti.name());
    std::string out;
    out.reserve(name.size());
    // Brelum::State comes out as Brelum.State; a lone colon is kept.
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::string Text(long long v) { return std::to_string(v); }
std::string Text(unsigned long long v) { return std::to_string(v); }

std::string Text(double v) { return engine::FormatDouble(v); }
std::string Text(float v) { return engine::FormatFloat(v); }

std::string Text(const engine::Object* o) {
    if (!engine::IsAlive(o)) return "null";
    return o->name() + " (" + TypeNameOf(o) + ")";
}

}  // namespace Brelum
