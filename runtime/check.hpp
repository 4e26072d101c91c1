// Check: the system's tests for "missing", "the same" and "switched on".
//
// A value is missing when there is none, when it is an engine object that has
// been destroyed, or when it is the empty text. Every block decides presence
// through these tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/component.hpp"
#include "platform/object.hpp"
#include "platform/value.hpp"

namespace Brelum {

class Check {
public:
    static bool isNull(std::nullptr_t) { return true; }
    static bool isNull(const engine::Object* o) { return !engine::IsAlive(o); }
    template <class T>
    static bool isNull(const engine::Ref<T>& r) {
        return r.get() == nullptr;
    }
    static bool isNull(const std::string& s) { return s.empty(); }
    static bool isNull(std::string_view s) { return s.empty(); }
    static bool isNull(const char* s) { return s == nullptr || *s == '\0'; }
    static bool isNull(const engine::Value& v) {
        if (v.isNull()) return true;
        const std::string* s = v.get<std::string>();
        return s && s->empty();
    }

    // Both missing, or equal by the values' own equality, or (when neither is a
    // reference other than a text) equal text forms: the number 2 and the text "2" are the same.
    static bool isSameAs(const engine::Value& x, const engine::Value& y);

    // Only colliders and renderers answer their enabled flag; every other
    // component, and a missing one, counts as enabled.
    static bool isEnabled(const engine::Component* c);
};

}  // namespace Brelum
