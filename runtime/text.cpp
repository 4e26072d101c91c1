#include "runtime/text.hpp"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Brelum {

std::string TypeNameOf(const engine::Object* o) {
    if (!o) return {};
    const std::type_info& ti = typeid(*o);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> dem(abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && dem) ? std::string(dem.get()) : std::string(ti.name());
    std::string out;
    out.reserve(name.size());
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

namespace {
// Shortest round-trip digits, exponent as E+XX / E-XX.
std::string formatFloating(double v, bool single) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto res = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v))
                      : std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    char sign = '+';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        sign = exp[0];
        exp.erase(0, 1);
    }
    while (exp.size() < 2) exp.insert(exp.begin(), '0');
    return mant + "E" + sign + exp;
}
}  // namespace

std::string Text(double v) { return formatFloating(v, false); }
std::string Text(float v) { return formatFloating(v, true); }

std::string Text(const engine::Object* o) {
    if (!engine::IsAlive(o)) return "null";
    return o->name() + " (" + TypeNameOf(o) + ")";
}

}  // namespace Brelum
