// The registry: every registered type by name, the types made from them
// (lists, arrays, dictionaries, constructed generics), the base-library types,
// member access by name on an engine object, and the general conversion of a
// value to a type.
//
// The registry is used from the main thread (its look-up caches are not locked).
// Member lists run in declaration order, the base class's members first.
// Member look-up by name finds the most derived declaration.
// Nothing that is not registered can be found by name; Types::LoadLibrary
// answers none for every name. Every failure (unknown type or member, a value
// of the wrong kind, a null target) returns false / null with an error text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/type_info.hpp"

namespace engine {

namespace detail {
// The base-library types as plain statics, filled in once when the registry is
// made (on its first use, before any scene runs): asking for one is a load and
// a test, not a call through the registry's guard.
struct BuiltinTypes {
    const TypeInfo *object, *boolean, *character, *sbyte, *byte, *int16, *uint16, *int32, *uint32, *int64, *uint64, *single, *dbl, *decimal, *string, *dateTime, *typeType, *valueType, *enumType, *arrayType, *dbNull, *ienumerable, *listDef, *dictDef;
};
inline constinit BuiltinTypes g_builtins{};
// Makes the registry (which fills g_builtins) and answers the filled set.
const BuiltinTypes& MakeBuiltins();
template <const TypeInfo* BuiltinTypes::*M>
inline const TypeInfo* Builtin() {
    const TypeInfo* t = g_builtins.*M;
    return t ? t : MakeBuiltins().*M;
}
}  // namespace detail

// The registry.
class Types {
public:
    // A type by name: "Ns.Name", "Ns.Outer+Inner", "Ns.Outer.Inner" (one level of nesting),
    // "Ns.Name, Library[, Version=...]", "Library:Ns.Name", a constructed generic
    // "Ns.Name`1[[Arg, Lib],[Arg2, Lib]]" or "Ns.Name`1[Arg]", an array "Ns.Name[]".
    // Null when it names no registered type.
    static const TypeInfo* Find(std::string_view name);
    // Only in the given library (by its simple name).
    static const TypeInfo* Find(std::string_view name, std::string_view library);
    // By simple name ("PLUS"); the first registered of that name.
    static const TypeInfo* FindSimple(std::string_view simpleName);
    // Every registered type, in registration order.
    static std::vector<const TypeInfo*> All();
    // Simple names of the registered libraries.
    static std::vector<std::string> Libraries();
    // Loading code libraries by name is not offered: always null.
    static const void* LoadLibrary(std::string_view name);

    // Made from registered types (cached; the same arguments give the same TypeInfo).
    static const TypeInfo* ListOf(const TypeInfo* element);
    static const TypeInfo* ArrayOf(const TypeInfo* element);
    static const TypeInfo* DictionaryOf(const TypeInfo* key, const TypeInfo* value);
    // A generic definition made concrete; null (with error) when the argument count differs.
    static const TypeInfo* MakeGeneric(const TypeInfo* definition, const std::vector<const TypeInfo*>& args,
                                       std::string* error = nullptr);
    // A generic definition known only by name (e.g. an interface template), created on first use.
    // `fullName` without the "`N" suffix; e.g. DefineGeneric("Brelum", "Brelum.Analytics.UpgradeFrom", 1, true).
    static const TypeInfo* DefineGeneric(const std::string& library, const std::string& fullName, int parameterCount,
                                         bool isInterface);
    // Hook for generic definitions whose constructed types need more (a factory, members).
    static void SetGenericInstantiator(const TypeInfo* definition, std::function<void(TypeInfo&)> fill);

    // ---- Member access by name on an engine object ----
    static const MemberInfo* GetMember(const Object* o, std::string_view name);
    static Value Get(const Object* o, std::string_view member, std::string* error = nullptr);
    static bool Set(Object* o, std::string_view member, const Value& v, std::string* error = nullptr);
    static Value Invoke(Object* o, std::string_view method, const std::vector<Value>& args = {},
                        std::string* error = nullptr);

    // The base-library types.
    static const TypeInfo* ObjectType() { return detail::Builtin<&detail::BuiltinTypes::object>(); }  // System.Object: any value
    static const TypeInfo* Bool() { return detail::Builtin<&detail::BuiltinTypes::boolean>(); }
    static const TypeInfo* Char() { return detail::Builtin<&detail::BuiltinTypes::character>(); }
    static const TypeInfo* SByte() { return detail::Builtin<&detail::BuiltinTypes::sbyte>(); }
    static const TypeInfo* Byte() { return detail::Builtin<&detail::BuiltinTypes::byte>(); }
    static const TypeInfo* Int16() { return detail::Builtin<&detail::BuiltinTypes::int16>(); }
    static const TypeInfo* UInt16() { return detail::Builtin<&detail::BuiltinTypes::uint16>(); }
    static const TypeInfo* Int32() { return detail::Builtin<&detail::BuiltinTypes::int32>(); }
    static const TypeInfo* UInt32() { return detail::Builtin<&detail::BuiltinTypes::uint32>(); }
    static const TypeInfo* Int64() { return detail::Builtin<&detail::BuiltinTypes::int64>(); }
    static const TypeInfo* UInt64() { return detail::Builtin<&detail::BuiltinTypes::uint64>(); }
    static const TypeInfo* Single() { return detail::Builtin<&detail::BuiltinTypes::single>(); }
    static const TypeInfo* Double() { return detail::Builtin<&detail::BuiltinTypes::dbl>(); }
    static const TypeInfo* DecimalType() { return detail::Builtin<&detail::BuiltinTypes::decimal>(); }
    static const TypeInfo* String() { return detail::Builtin<&detail::BuiltinTypes::string>(); }
    static const TypeInfo* DateTimeType() { return detail::Builtin<&detail::BuiltinTypes::dateTime>(); }
    static const TypeInfo* TypeType() { return detail::Builtin<&detail::BuiltinTypes::typeType>(); }     // System.Type
    static const TypeInfo* ValueType() { return detail::Builtin<&detail::BuiltinTypes::valueType>(); }    // System.ValueType
    static const TypeInfo* EnumType() { return detail::Builtin<&detail::BuiltinTypes::enumType>(); }     // System.Enum
    static const TypeInfo* ArrayType() { return detail::Builtin<&detail::BuiltinTypes::arrayType>(); }    // System.Array
    static const TypeInfo* DBNull() { return detail::Builtin<&detail::BuiltinTypes::dbNull>(); }       // System.DBNull
    static const TypeInfo* IEnumerable() { return detail::Builtin<&detail::BuiltinTypes::ienumerable>(); }  // System.Collections.IEnumerable
    static const TypeInfo* ListDefinition() { return detail::Builtin<&detail::BuiltinTypes::listDef>(); }        // System.Collections.Generic.List`1
    static const TypeInfo* DictionaryDefinition() { return detail::Builtin<&detail::BuiltinTypes::dictDef>(); }  // System.Collections.Generic.Dictionary`2
    // The TypeInfo of a Value kind (null for Null and for kinds whose type depends on the value).
    static const TypeInfo* OfKind(Value::Kind k);

    // ---- internals ----
    static void Register(TypeInfo* t);
    static TypeInfo* SlotFor(std::type_index ti);
    static const TypeInfo* ByCppType(std::type_index ti);
    static std::uint64_t Generation();
};

// The general conversion of a value to a type, as the base library converts
// convertible values: the value itself when its type is assignable to the
// target; between bool, char, the numeric kinds, decimal, string and date-time
// (numbers to integers round half to even and must be in range; texts are
// parsed in the invariant culture; "True"/"False" in any case); integers and
// names to enumeration values; null to any reference type. False (with an
// error text) when the value cannot be converted.
bool ChangeType(const Value& v, const TypeInfo* target, Value& out, std::string* error = nullptr);

}  // namespace engine
