// Typing: type names stored as text, resolved to registered types and
// remembered; member look-ups by name.
//
// Accepted names:
//   "Brelum.Trigger"                 namespace-qualified
//   "Brelum:Brelum.Trigger"          stored form: library simple name, ":", qualified name
//   "Brelum.Analytics.isX.V1"        one level of nesting written with a dot
//   "System.Collections.Generic.List`1[System.String]"   generic (GetGenericType)
//
// Every answer, a failure included, is cached under the exact text asked for,
// so a name is resolved once while it stays in the cache. The cache is bounded
// (kMaxRemembered names of at most kMaxRememberedName characters; when full it
// starts afresh), since names come from data. A generic name is read in one
// pass and may hold at most kMaxGenericNesting levels of generic names; a deeper one
// gives no type, with an error. Code libraries are never loaded: the registry
// is the only source of types, and LoadAssemblyInFullPath answers none for
// every name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/types.hpp"
#include "platform/value.hpp"

namespace Brelum {

class Typing {
public:
    // Switches the diagnostics of the look-ups on (false at start).
    static inline bool debug = false;
    // Every text asked for, with its answer (null for a failed look-up).
    static std::unordered_map<std::string, const engine::TypeInfo*>& types();
    static constexpr std::size_t kMaxRemembered = 4096;
    static constexpr std::size_t kMaxRememberedName = 1024;
    static constexpr int kMaxGenericNesting = 16;

    static const engine::TypeInfo* GetType(const std::string& name);
    static const engine::TypeInfo* GetNestedType(const std::string& name);
    // Inside the library of that simple name.
    static const engine::TypeInfo* GetNestedType(const std::string& library, const std::string& name);
    // The library (its simple name) that a type name would be loaded from; none, since
    // libraries are never loaded by name.
    static std::optional<std::string> LoadAssemblyInFullPath(const std::string& name);
    static bool isNested(const std::string& name);
    static const engine::TypeInfo* GetGenericType(const std::string& name);
    static std::vector<const engine::TypeInfo*> GetGenericParams(const std::string& list);
    // The first parameter and the rest of the list.
    static std::pair<std::string, std::string> GetNextParam(const std::string& list);
    static bool isRefType(const engine::TypeInfo* type);

    // The object's public field named `gene`, else its public property of that name;
    // null (with the errors of errorMember) otherwise.
    static const engine::MemberInfo* getMember(const engine::Value& object, const std::string& gene);
    static const engine::MemberInfo* getMember(const engine::Object* object, const std::string& gene) {
        return getMember(ObjectValue(object), gene);
    }
    static const engine::TypeInfo* getMemberType(const engine::MemberInfo* member);
    static const engine::TypeInfo* getMemberType(const engine::Value& object, const std::string& gene) {
        return getMemberType(getMember(object, gene));
    }
    static const engine::TypeInfo* getMemberType(const engine::Object* object, const std::string& gene) {
        return getMemberType(getMember(object, gene));
    }
    // True, with the error "GOD.get| <object> is null", when the object is missing.
    static bool errorMember(const engine::Value& object, const std::string& gene);

    // A value naming an engine object; null for null.
    static engine::Value ObjectValue(const engine::Object* o) {
        return o ? engine::Value(const_cast<engine::Object*>(o)) : engine::Value();
    }
    // The registered type of an object held by a value (engine, plain or structure).
    static const engine::TypeInfo* TypeOfObject(const engine::Value& object);

private:
    static const engine::TypeInfo* standardLookup(const std::string& name);
    static void remember(const std::string& name, const engine::TypeInfo* t);
    // The one-pass reading of a generic name and of its parameter list, `depth`
    // generic levels down; `tooDeep` is set when the nesting bound was passed.
    static const engine::TypeInfo* genericType(std::string_view name, int depth, bool& tooDeep);
    static void genericParams(std::string_view list, int depth, bool& tooDeep,
                              std::vector<const engine::TypeInfo*>& out);
};

}  // namespace Brelum
