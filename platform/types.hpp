// Run-time type information: the registry of every type that scene data may
// reach by name, with its members.
//
// ---------------------------------------------------------------------------
// How a class declares itself (once, beside its definition, at namespace
// scope: in its header after the class, or in its .cpp file):
//
//   // runtime/plus.hpp
//   #include "platform/types.hpp"
//   namespace Brelum {
//   class PLUS : public Function {          // Function is registered too
//   public:
//       float x = 0, y = 0, output = 0;
//       void Trig() override { output = x + y; }
//   };
//   ENGINE_TYPE(PLUS, Function) {
//       r.field("x", &PLUS::x)
//        .field("y", &PLUS::y)
//        .field("output", &PLUS::output)
//        .method("Trig", &PLUS::Trig);
//   }
//   }  // namespace Brelum
//
// That is all: `Brelum.PLUS` (library "Brelum", namespace "Brelum") is then
// found by name, is a subclass of Function, can be added to a node by type
// (Node::AddComponent(type)), and its fields are read and written as Values:
//
//   const engine::TypeInfo* t = engine::Types::Find("Brelum.PLUS");
//   engine::Component* c = node->AddComponent(t);
//   engine::Types::Set(c, "x", 2.0f);              // false + error text on failure
//   engine::Value v = engine::Types::Get(c, "output");
//   t->method("Trig")->invoke(engine::Instance::Of(c));
//
// The body of ENGINE_TYPE receives `r`, an engine::TypeBuilder<Class>:
//   r.field(name, &C::member [, flags])        public instance field
//   r.staticField(name, &C::staticMember)      static field
//   r.constant(name, value)                    constant (static, read-only)
//   r.property(name, &C::getter [, &C::setter] [, flags])
//   r.staticProperty(name, &getterFn [, &setterFn])
//   r.method(name, &C::fn)                     0 or 1 argument; a `Task` result makes a task method;
//                                              a plain function pointer makes a static method;
//                                              overloads: r.method("f", static_cast<void (C::*)(int)>(&C::f))
//   r.event(name)                              a public event (listener list), by name
//   r.implements<Interface>()                  an implemented (registered) interface
//   r.implements(typeInfo)                     e.g. a generic interface made by Types::MakeGeneric
//   r.abstract() / r.interface() / r.valueType()
//   r.name("V1") / r.namespaceName("Brelum.Analytics") / r.library("Brelum")   (overrides)
//   r.factory(fn)                              custom creation (default: default constructor)
// Flags: engine::MemberFlags::Obsolete, Indexed (takes an index: not read or written
// by name), NonPublic, NoCopy (not copied by Node::Instantiate), Secret (key
// material: the scene file writers leave it out and the readers never set it).
// A root class (no registered base) names `engine::NoBase`. Nested classes
// are written with their outer class: ENGINE_TYPE(isPictureLoader::V1, isPictureLoader)
// and are named "Brelum.Analytics.isPictureLoader+V1". Class templates: use an alias.
// Enumerations: ENGINE_ENUM(MyEnum) { r.value("A", MyEnum::A).value("B", MyEnum::B); }
//
// Field types that can be registered: bool, char16_t, the integer kinds,
// float, double, Decimal, std::string, DateTime, registered enums, the math
// types, Ref<T> (T an engine object), engine::Value (any value),
// const TypeInfo* (a type), List<T>, Array<T>, Dict<K, V> (shared
// collections), std::vector<T> (copied as an array), registered structures by
// value and std::shared_ptr<T> of registered plain classes.
// ---------------------------------------------------------------------------
//
// The registry is used from the main thread (its look-up caches are not locked).
// Member lists run in declaration order, the base class's members first.
// Member look-up by name finds the most derived declaration.
// Nothing that is not registered can be found by name; Types::LoadLibrary
// answers none for every name. Every failure (unknown type or member, a value
// of the wrong kind, a null target) returns false / null with an error text.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/node.hpp"
#include "platform/object.hpp"
#include "platform/task.hpp"
#include "platform/value.hpp"

namespace engine {

class Node;
class Component;
class TypeInfo;
template <class T>
class TypeBuilder;
template <class T>
struct TypeTag {};
struct NoBase {};

struct MemberFlags {
    enum : std::uint32_t {
        Public = 1u << 0,
        Static = 1u << 1,
        Const = 1u << 2,
        Obsolete = 1u << 3,
        Readable = 1u << 4,
        Writable = 1u << 5,
        Indexed = 1u << 6,
        NonPublic = 1u << 7,
        NoCopy = 1u << 8,  // Node::Instantiate does not copy it
        Secret = 1u << 9,  // key material: never written to files or logs by the serializers
    };
};

enum class ReturnKind { Nothing, Task, Value };

// An object to read or write members on: a pointer to the object as its type `type`.
// Engine objects are held as Object* (whatever their registered type).
struct Instance {
    void* ptr = nullptr;
    const TypeInfo* type = nullptr;

    static Instance Of(Object* o);
    static Instance Of(const Object* o) { return Of(const_cast<Object*>(o)); }
    // A plain object, structure, or engine object inside a Value (null Instance otherwise).
    static Instance Of(Value& v);
    // The same on a value that is only read (or that shares what it holds: objects, plain objects).
    // A structure inside a temporary Value lives only as long as that Value.
    static Instance Of(const Value& v) { return Of(const_cast<Value&>(v)); }
    template <class T>
    static Instance Of(T* p);
    explicit operator bool() const { return ptr != nullptr; }
};

// A field, property, method or event.
class MemberInfo {
public:
    enum class Kind { Field, Property, Method, Event };

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const TypeInfo* declaringType() const { return declaring_; }
    // Field or property type; a method's return type (null for nothing); an event's handler type (may be null).
    const TypeInfo* type() const { return type_; }
    std::uint32_t flags() const { return flags_; }
    bool isField() const { return kind_ == Kind::Field; }
    bool isProperty() const { return kind_ == Kind::Property; }
    bool isMethod() const { return kind_ == Kind::Method; }
    bool isEvent() const { return kind_ == Kind::Event; }
    bool isPublic() const { return flags_ & MemberFlags::Public; }
    bool isStatic() const { return flags_ & MemberFlags::Static; }
    bool isConst() const { return flags_ & MemberFlags::Const; }
    bool isObsolete() const { return flags_ & MemberFlags::Obsolete; }
    bool canRead() const { return flags_ & MemberFlags::Readable; }
    bool canWrite() const { return flags_ & MemberFlags::Writable; }
    bool isIndexed() const { return flags_ & MemberFlags::Indexed; }
    bool isSecret() const { return flags_ & MemberFlags::Secret; }

    // ---- Fields and properties ----
    // The value on `target` (ignored for static members). Null with `error` set on failure.
    Value get(Instance target, std::string* error = nullptr) const;
    // Writes `v`, which must be of the member's type (a subclass for objects, null for
    // references); no conversion. False with `error` set on failure.
    bool set(Instance target, const Value& v, std::string* error = nullptr) const;
    // Where an instance field of `target` is stored (its C++ type is the member's
    // type); null for other members and for a target that does not hold it. The
    // address serves while the object lives: callers that keep it check the object.
    void* fieldAddress(Instance target) const;
    // A writable text property's setter bound to `target`: a text is handed to the
    // setter as it stands, without a boxed copy. Empty for every other member and
    // for a target that does not hold it. It serves while the object lives: callers
    // that keep it check the object.
    struct TextSetter {
        void (*call)(const MemberInfo&, void* self, const std::string& text) = nullptr;
        void* self = nullptr;
        explicit operator bool() const { return call != nullptr; }
    };
    TextSetter textSetter(Instance target) const;

    // ---- Methods ----
    int parameterCount() const { return static_cast<int>(params_.size()); }
    const std::vector<const TypeInfo*>& parameterTypes() const { return params_; }
    ReturnKind returnKind() const { return returnKind_; }
    // Number of methods of this name on the type the member was found on (overloads).
    int overloadCount() const;
    // Calls the method with 0 or 1 argument (of the parameter's type). The result of a
    // value method; null for nothing. A task method's task is created and dropped
    // without running: use invokeTask to run it.
    Value invoke(Instance target, const std::vector<Value>& args = {}, std::string* error = nullptr) const;
    // A task method's task, not yet started (invalid Task on failure).
    Task invokeTask(Instance target, const std::vector<Value>& args = {}, std::string* error = nullptr) const;

    // ---- internals ----
    struct Impl;
    MemberInfo(Kind k, std::string name, const TypeInfo* declaring, const TypeInfo* type, std::uint32_t flags);
    ~MemberInfo();
    MemberInfo(const MemberInfo&) = delete;
    MemberInfo& operator=(const MemberInfo&) = delete;
    // Raw accessors over a pointer to the declaring type's object (used by the builder and accessors).
    using RawGet = Value (*)(const MemberInfo&, void* self);
    using RawSet = bool (*)(const MemberInfo&, void* self, const Value& v, std::string* error);
    using RawCall = Value (*)(const MemberInfo&, void* self, const Value* args, Task* task, std::string* error);
    using RawAddress = void* (*)(const MemberInfo&, void* self);
    using RawSetText = void (*)(const MemberInfo&, void* self, const std::string& text);
    RawGet rawGet = nullptr;
    RawSetText rawSetText = nullptr;  // a text property's setter, called with the text
    RawAddress rawAddress = nullptr;  // an instance field's storage inside its object
    RawSet rawSet = nullptr;
    RawCall rawCall = nullptr;
    alignas(16) unsigned char data[32] = {};  // the member pointer or function pointer
    std::shared_ptr<void> extra;              // callables that do not fit `data`
    std::vector<const TypeInfo*> params_;
    ReturnKind returnKind_ = ReturnKind::Nothing;
    const TypeInfo* foundOn_ = nullptr;

private:
    Kind kind_;
    std::string name_;
    const TypeInfo* declaring_;
    const TypeInfo* type_;
    std::uint32_t flags_;
};
using FieldInfo = MemberInfo;
using PropertyInfo = MemberInfo;
using MethodInfo = MemberInfo;
using EventInfo = MemberInfo;

// A cached writer/reader of one member on objects of one type: the look-up is done once.
// It remembers the last object type it was used on, so that repeated writes on
// objects of one type skip the checks that only depend on the type.
class MemberAccessor {
public:
    MemberAccessor() = default;
    explicit MemberAccessor(const MemberInfo* m) : m_(m) {}
    const MemberInfo* member() const { return m_; }
    explicit operator bool() const { return m_ != nullptr; }
    Value get(Instance target, std::string* error = nullptr) const;
    inline bool set(Instance target, const Value& v, std::string* error = nullptr) const;

private:
    const MemberInfo* m_ = nullptr;
    mutable const TypeInfo* checkedType_ = nullptr;      // an engine-object type known to hold the member
    mutable std::ptrdiff_t downcastOffset_ = 0;          // from an Object* of that type to the declaring type
    // A plain field (bool, int, long, float, double) of that type: where it sits in
    // the object, and the value kind written there in place. With no such field the
    // kind is kNoField, which no value has, so one compare answers both questions.
    static constexpr std::uint8_t kNoField = 0xFE;
    mutable std::ptrdiff_t fieldOffset_ = 0;
    mutable std::uint8_t fieldKind_ = kNoField;
    bool setChecked(Instance target, const Value& v, std::string* error) const;
    static bool storeInPlace(void* at, const Value& v);
};

struct EnumEntry {
    std::string name;
    std::int64_t value;
};

class TypeInfo {
public:
    // ---- Names ----
    const std::string& name() const;           // "PLUS", "V1", "List`1", "String[]"
    const std::string& namespaceName() const;  // "Brelum", "Brelum.Analytics", "System"
    // Namespace-qualified, nested names joined by "+": "Brelum.Analytics.isPictureLoader+V1".
    // Constructed generic types list their arguments: "System.Collections.Generic.List`1[[System.String, mscorlib, ...]]".
    const std::string& fullName() const;
    const std::string& library() const;  // the library's simple name: "Brelum", "engine", "mscorlib"
    // The library's full name: "Brelum, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null".
    std::string libraryFullName() const;
    // Full name, ", ", library full name.
    std::string assemblyQualifiedName() const;
    // The stored form: library simple name, ":", full name.
    std::string storedName() const { return library() + ":" + fullName(); }
    // The C++ name the type was declared with ("" for types made at run time).
    const std::string& cppName() const { return cppName_; }

    // ---- Kind ----
    const TypeInfo* base() const;            // null only for System.Object and interfaces
    const TypeInfo* declaringType() const;   // the outer type of a nested type
    bool isNested() const { return declaringType() != nullptr; }
    bool isValueType() const { return flags_ & kValueType; }
    bool isEnum() const { return flags_ & kEnum; }
    bool isArray() const { return flags_ & kArray; }
    bool isInterface() const { return flags_ & kInterface; }
    bool isAbstract() const { return flags_ & (kAbstract | kInterface); }
    bool isPrimitive() const { return flags_ & kPrimitive; }
    // A generic type: a definition ("List`1" with open parameters) or a constructed one.
    bool isGeneric() const { return isGenericDefinition() || !typeArgs_.empty(); }
    bool isGenericDefinition() const { return flags_ & kGenericDefinition; }
    int genericParameterCount() const { return genericParams_; }
    const std::vector<const TypeInfo*>& typeArguments() const { return typeArgs_; }
    const TypeInfo* genericDefinition() const { return genericDef_; }
    // Arrays: the element type; lists: the first type argument.
    const TypeInfo* elementType() const;
    bool isList() const;        // a List`1 made from an element type
    bool isDictionary() const;  // a Dictionary`2
    // engine::Object and its subclasses.
    bool isEngineObject() const { return flags_ & kEngineObject; }
    bool isComponent() const { return flags_ & kComponent; }
    // Registered, so found by name (types made at run time from registered types count too).
    bool isRegistered() const { return flags_ & kRegistered; }
    // The Value kind that holds values of this type (Null when held as a reference or struct box).
    Value::Kind valueKind() const { return valueKind_; }

    // ---- Relations ----
    // Strictly derived through the base chain (not itself, not interfaces).
    bool isSubclassOf(const TypeInfo* other) const;
    // The same type, a subclass, or an implemented interface; everything is assignable to System.Object.
    bool isAssignableTo(const TypeInfo* other) const;
    // Declared and inherited interfaces, each once, in declaration order (own first).
    std::vector<const TypeInfo*> interfaces() const;
    bool implements(const TypeInfo* iface) const;

    // ---- Enumerations ----
    const std::vector<EnumEntry>& enumEntries() const { return enumEntries_; }
    // The name of a value ("" when none has it); the value of a name.
    std::string enumName(std::int64_t v) const;
    bool enumValue(std::string_view name, std::int64_t& out) const;
    const TypeInfo* enumUnderlyingType() const { return underlying_; }

    // ---- Members (declaration order, base class first) ----
    const std::vector<const MemberInfo*>& fields() const;      // instance and static, inherited included
    const std::vector<const MemberInfo*>& properties() const;  // likewise
    const std::vector<const MemberInfo*>& methods() const;
    const std::vector<const MemberInfo*>& events() const;
    // Only the members this type declares itself.
    const std::vector<const MemberInfo*>& ownMembers() const { return own_; }
    // By exact name, most derived first; null when none.
    const MemberInfo* field(std::string_view name) const;
    const MemberInfo* property(std::string_view name) const;
    const MemberInfo* member(std::string_view name) const;  // a field, else a property
    const MemberInfo* method(std::string_view name) const;  // the first of that name
    const MemberInfo* method(std::string_view name, int parameterCount) const;
    std::vector<const MemberInfo*> methodsNamed(std::string_view name) const;
    const MemberInfo* event(std::string_view name) const;

    // ---- Creation ----
    bool canCreate() const;
    // A new instance: an engine object (not a component), a plain object (shared),
    // a structure, an empty list/array/dictionary, an enumeration's zero. Null on failure.
    Value create(std::string* error = nullptr) const;
    // Adds a component of this type to the node. Null (and `error`) when this is not a
    // creatable component type or the node is missing.
    Component* addComponentTo(Node* node, std::string* error = nullptr) const;

    // ---- internals ----
    enum Flag : std::uint32_t {
        kValueType = 1u << 0, kEnum = 1u << 1, kArray = 1u << 2, kInterface = 1u << 3,
        kAbstract = 1u << 4, kPrimitive = 1u << 5, kGenericDefinition = 1u << 6,
        kEngineObject = 1u << 7, kComponent = 1u << 8, kRegistered = 1u << 9,
    };
    struct Iface {
        const TypeInfo* type;
        void* (*cast)(void*);  // from this type's object to the interface's; may be null
    };
    TypeInfo();
    ~TypeInfo();
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    std::string cppName_, name_, ns_, library_, fullName_;
    bool nameSet_ = false, nsSet_ = false, librarySet_ = false, factorySet_ = false;
    std::uint32_t flags_ = 0;
    Value::Kind valueKind_ = Value::Kind::Null;
    const TypeInfo* base_ = nullptr;
    const TypeInfo* declaring_ = nullptr;
    const TypeInfo* genericDef_ = nullptr;
    const TypeInfo* underlying_ = nullptr;
    int genericParams_ = 0;
    std::vector<const TypeInfo*> typeArgs_;
    std::vector<Iface> ifaces_;
    std::vector<EnumEntry> enumEntries_;
    std::vector<std::unique_ptr<MemberInfo>> ownStore_;
    std::vector<const MemberInfo*> own_;
    void* (*toBase_)(void*) = nullptr;           // this type's object -> base's object
    void* (*fromObject_)(Object*) = nullptr;     // engine objects: checked downcast (null when not this type)
    void* (*downcast_)(Object*) = nullptr;       // engine objects known to be of this type: static downcast
    std::function<Value()> create_;
    std::function<Component*(Node*)> addTo_;
    std::function<void*(const void*)> copy_;     // structures: a heap copy
    std::function<void(void*)> destroy_;         // structures: deletes a heap copy
    std::type_index cppType_ = std::type_index(typeid(void));
    // Flattened views, built on first use.
    struct Views;
    mutable std::unique_ptr<Views> views_;
    std::uint64_t namesGen_ = 0;
    bool baseReported_ = false;
    const TypeInfo* declaringResolved_ = nullptr;
    mutable std::uint64_t viewsGen_ = 0;
    const Views& views() const;
    // Converts a pointer to this type's object to one of `target` (a base or interface); null if not related.
    void* castTo(void* p, const TypeInfo* target) const;
};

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

// A chain of compares, float first (the kind most fields hold), rather than a
// switch: the compiler would make a switch a jump through a table, which costs a
// plain write more than the store itself.
inline bool MemberAccessor::storeInPlace(void* at, const Value& v) {
    const Value::Kind k = v.kind();
    if (k == Value::Kind::Float) [[likely]] {
        *static_cast<float*>(at) = *v.get<float>();
        return true;
    }
    if (k == Value::Kind::Int32) {
        *static_cast<std::int32_t*>(at) = *v.get<std::int32_t>();
        return true;
    }
    if (k == Value::Kind::Bool) {
        *static_cast<bool*>(at) = *v.get<bool>();
        return true;
    }
    if (k == Value::Kind::Double) {
        *static_cast<double*>(at) = *v.get<double>();
        return true;
    }
    if (k == Value::Kind::Int64) {
        *static_cast<std::int64_t*>(at) = *v.get<std::int64_t>();
        return true;
    }
    return false;
}

inline bool MemberAccessor::set(Instance target, const Value& v, std::string* error) const {
    if (target.type && target.type == checkedType_ && target.ptr) {
        auto* o = static_cast<Object*>(target.ptr);
        if (!o->destroyed()) {
            // A value of the field's own plain kind is stored in place, as the field's writer would.
            if (static_cast<std::uint8_t>(v.kind()) == fieldKind_)
                return storeInPlace(reinterpret_cast<char*>(o) + fieldOffset_, v);
            return m_->rawSet(*m_, reinterpret_cast<char*>(o) + downcastOffset_, v, error);
        }
    }
    return setChecked(target, v, error);
}

// ---------------- C++ type -> TypeInfo ----------------

namespace detail {
template <class T>
TypeInfo* Slot() {
    static TypeInfo* t = Types::SlotFor(std::type_index(typeid(T)));
    return t;
}
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};
}  // namespace detail

template <class T>
class List;
template <class T>
class Array;
template <class K, class V>
class Dict;
namespace detail {
template <class T>
struct IsWrapper : std::false_type {};
template <class T>
struct IsWrapper<Ref<T>> : std::true_type {};
template <class T, class A>
struct IsWrapper<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsWrapper<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsWrapper<List<T>> : std::true_type {};
template <class T>
struct IsWrapper<Array<T>> : std::true_type {};
template <class K, class V>
struct IsWrapper<Dict<K, V>> : std::true_type {};
struct NoSetter {};
template <class S>
struct SetterArg;
template <class R, class C, class A>
struct SetterArg<R (C::*)(A)> {
    using type = A;
};
}  // namespace detail

template <class T>
struct ValueTraits;

// The registered type of a C++ type.
template <class T>
const TypeInfo* TypeOf() {
    return ValueTraits<std::remove_cv_t<T>>::type();
}

// ---------------- ValueTraits: C++ values <-> Value ----------------
// type(): the TypeInfo; box(x): the Value; unbox(v, out): false when v is not of the type.

#define ENGINE_SIMPLE_TRAITS(CppType, Getter)                                        \
    template <>                                                                       \
    struct ValueTraits<CppType> {                                                     \
        static const TypeInfo* type() { return Types::Getter(); }                     \
        static Value box(const CppType& x) { return Value(x); }                       \
        static bool unbox(const Value& v, CppType& out) {                             \
            if (const CppType* p = v.get<CppType>()) { out = *p; return true; }       \
            return false;                                                             \
        }                                                                             \
    };
ENGINE_SIMPLE_TRAITS(bool, Bool)
ENGINE_SIMPLE_TRAITS(char16_t, Char)
ENGINE_SIMPLE_TRAITS(std::int8_t, SByte)
ENGINE_SIMPLE_TRAITS(std::uint8_t, Byte)
ENGINE_SIMPLE_TRAITS(std::int16_t, Int16)
ENGINE_SIMPLE_TRAITS(std::uint16_t, UInt16)
ENGINE_SIMPLE_TRAITS(std::int32_t, Int32)
ENGINE_SIMPLE_TRAITS(std::uint32_t, UInt32)
ENGINE_SIMPLE_TRAITS(std::int64_t, Int64)
ENGINE_SIMPLE_TRAITS(std::uint64_t, UInt64)
ENGINE_SIMPLE_TRAITS(float, Single)
ENGINE_SIMPLE_TRAITS(double, Double)
ENGINE_SIMPLE_TRAITS(Decimal, DecimalType)
ENGINE_SIMPLE_TRAITS(std::string, String)
ENGINE_SIMPLE_TRAITS(DateTime, DateTimeType)
#undef ENGINE_SIMPLE_TRAITS

// Math types: registered engine structures held in their own Value kinds.
#define ENGINE_MATH_TRAITS(CppType)                                                   \
    template <>                                                                       \
    struct ValueTraits<CppType> {                                                     \
        static const TypeInfo* type() { return detail::Slot<CppType>(); }             \
        static Value box(const CppType& x) { return Value(x); }                       \
        static bool unbox(const Value& v, CppType& out) {                             \
            if (const CppType* p = v.get<CppType>()) { out = *p; return true; }       \
            return false;                                                             \
        }                                                                             \
    };
ENGINE_MATH_TRAITS(Vector2)
ENGINE_MATH_TRAITS(Vector3)
ENGINE_MATH_TRAITS(Vector4)
ENGINE_MATH_TRAITS(Quaternion)
ENGINE_MATH_TRAITS(Color)
ENGINE_MATH_TRAITS(Color32)
ENGINE_MATH_TRAITS(Rect)
ENGINE_MATH_TRAITS(Bounds)
#undef ENGINE_MATH_TRAITS

template <>
struct ValueTraits<Matrix4x4> {
    static const TypeInfo* type() { return detail::Slot<Matrix4x4>(); }
    static Value box(const Matrix4x4& x) { return Value(x); }
    static bool unbox(const Value& v, Matrix4x4& out) {
        if (const MatrixBox* p = v.get<MatrixBox>(); p && p->p) {
            out = *p->p;
            return true;
        }
        return false;
    }
};

template <>
struct ValueTraits<Value> {
    static const TypeInfo* type() { return Types::ObjectType(); }
    static Value box(const Value& x) { return x; }
    static bool unbox(const Value& v, Value& out) {
        out = v;
        return true;
    }
};

template <>
struct ValueTraits<const TypeInfo*> {
    static const TypeInfo* type() { return Types::TypeType(); }
    static Value box(const TypeInfo* x) { return x ? Value(x) : Value(); }
    static bool unbox(const Value& v, const TypeInfo*& out) {
        if (v.kind() == Value::Kind::Null) {
            out = nullptr;
            return true;
        }
        if (auto p = v.get<const TypeInfo*>()) {
            out = *p;
            return true;
        }
        return false;
    }
};

template <class T>
struct ValueTraits<Ref<T>> {
    static const TypeInfo* type() { return detail::Slot<T>(); }
    static Value box(const Ref<T>& x) { return Value(Ref<Object>(x)); }
    static bool unbox(const Value& v, Ref<T>& out) {
        if (v.kind() == Value::Kind::Null) {
            out = Ref<T>();
            return true;
        }
        const Ref<Object>* r = v.get<Ref<Object>>();
        if (!r) return false;
        Object* o = r->get();
        if (!o) {  // a destroyed object reads as missing
            out = Ref<T>();
            return true;
        }
        T* t = dynamic_cast<T*>(o);
        if (!t) return false;
        out = Ref<T>(t);
        return true;
    }
};

// Registered enumerations.
template <class T>
    requires std::is_enum_v<T>
struct ValueTraits<T> {
    static const TypeInfo* type() { return detail::Slot<T>(); }
    static Value box(const T& x) { return Value(EnumValue{type(), static_cast<std::int64_t>(x)}); }
    static bool unbox(const Value& v, T& out) {
        const EnumValue* e = v.get<EnumValue>();
        if (!e || e->type != type()) return false;
        out = static_cast<T>(e->value);
        return true;
    }
};

// Registered plain classes held by shared pointer (reference values).
template <class T>
struct ValueTraits<std::shared_ptr<T>> {
    static const TypeInfo* type() { return detail::Slot<T>(); }
    static Value box(const std::shared_ptr<T>& x) {
        if (!x) return Value();
        return Value(PlainRef{std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(x)),
                              type()});
    }
    static bool unbox(const Value& v, std::shared_ptr<T>& out);
};

// Registered structures by value (copied); classes of no other kind above.
template <class T>
    requires(std::is_class_v<T> && !std::is_base_of_v<Object, T> && !detail::IsWrapper<T>::value)
struct ValueTraits<T> {
    static const TypeInfo* type() { return detail::Slot<T>(); }
    static Value box(const T& x) {
        return Value(StructBox(std::shared_ptr<void>(new T(x), [](void* p) { delete static_cast<T*>(p); }), type()));
    }
    // Defined in the class: an out-of-line member of a constrained partial
    // specialisation is not matched to it by every compiler.
    static bool unbox(const Value& v, T& out) {
        const StructBox* s = v.get<StructBox>();
        if (!s || s->type != type() || !s->ptr) return false;
        if constexpr (std::is_copy_assignable_v<T>) {
            out = *static_cast<const T*>(s->ptr.get());
            return true;
        } else {
            return false;
        }
    }
};

// Copied arrays.
template <class T>
struct ValueTraits<std::vector<T>> {
    static const TypeInfo* type() { return Types::ArrayOf(TypeOf<T>()); }
    static Value box(const std::vector<T>& x) {
        Value a = Value::NewArray(TypeOf<T>(), 0);
        auto* l = a.asList();
        l->items.reserve(x.size());
        for (const T& e : x) l->items.push_back(ValueTraits<T>::box(e));
        return a;
    }
    static bool unbox(const Value& v, std::vector<T>& out) {
        if (v.kind() == Value::Kind::Null) {
            out.clear();
            return true;
        }
        if (v.kind() != Value::Kind::Array && v.kind() != Value::Kind::List) return false;
        const ValueList* l = v.asList();
        std::vector<T> tmp;
        tmp.reserve(l->items.size());
        for (const Value& e : l->items) {
            T x{};
            if (!ValueTraits<T>::unbox(e, x)) return false;
            tmp.push_back(std::move(x));
        }
        out = std::move(tmp);
        return true;
    }
};
template <>
struct ValueTraits<std::vector<bool>>;  // not supported: use List<bool> or Array<bool>

// ---------------- Shared collections with a typed view ----------------

// A typed list sharing its storage with every Value and List that holds it.
// A default-made List is a new empty list; List<T>::Null() is no list at all.
template <class T>
class List {
public:
    List() : p_(std::make_shared<ValueList>()) { p_->elementType = TypeOf<T>(); }
    List(std::initializer_list<T> init) : List() {
        for (const T& x : init) Add(x);
    }
    static List Null() { return List(std::shared_ptr<ValueList>()); }
    explicit List(std::shared_ptr<ValueList> p) : p_(std::move(p)) {}

    bool isNull() const { return !p_; }
    int Count() const { return p_ ? static_cast<int>(p_->items.size()) : 0; }
    size_t size() const { return p_ ? p_->items.size() : 0; }
    bool empty() const { return size() == 0; }
    // Item i (T's default when out of range or not of the type).
    T operator[](size_t i) const {
        T out{};
        if (p_ && i < p_->items.size()) ValueTraits<T>::unbox(p_->items[i], out);
        return out;
    }
    T at(size_t i) const { return (*this)[i]; }
    void Set(size_t i, const T& x) {
        if (p_ && i < p_->items.size()) p_->items[i] = ValueTraits<T>::box(x);
    }
    void Add(const T& x) {
        if (p_) p_->items.push_back(ValueTraits<T>::box(x));
    }
    void push_back(const T& x) { Add(x); }
    void Insert(size_t i, const T& x) {
        if (p_ && i <= p_->items.size()) p_->items.insert(p_->items.begin() + static_cast<long>(i), ValueTraits<T>::box(x));
    }
    void RemoveAt(size_t i) {
        if (p_ && i < p_->items.size()) p_->items.erase(p_->items.begin() + static_cast<long>(i));
    }
    bool Remove(const T& x) {
        long i = IndexOf(x);
        if (i < 0) return false;
        RemoveAt(static_cast<size_t>(i));
        return true;
    }
    long IndexOf(const T& x) const {
        if (!p_) return -1;
        Value v = ValueTraits<T>::box(x);
        for (size_t i = 0; i < p_->items.size(); ++i)
            if (p_->items[i] == v) return static_cast<long>(i);
        return -1;
    }
    bool Contains(const T& x) const { return IndexOf(x) >= 0; }
    void Clear() {
        if (p_) p_->items.clear();
    }
    std::vector<T> ToVector() const {
        std::vector<T> out;
        for (size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
        return out;
    }
    // The raw items.
    std::vector<Value>& values() { return p_->items; }
    const std::shared_ptr<ValueList>& storage() const { return p_; }
    // Same list (identity).
    bool sameAs(const List& o) const { return p_ == o.p_; }

    class iterator {
    public:
        iterator(const List* l, size_t i) : l_(l), i_(i) {}
        T operator*() const { return (*l_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const iterator& o) const { return i_ != o.i_; }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        const List* l_;
        size_t i_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

private:
    std::shared_ptr<ValueList> p_;
};

// A typed array: a fixed length, shared like a list.
template <class T>
class Array {
public:
    Array() : Array(0) {}
    explicit Array(size_t n) : p_(std::make_shared<ValueList>()) {
        p_->elementType = TypeOf<T>();
        p_->items.assign(n, ValueTraits<T>::box(T{}));
    }
    static Array Null() { return Array(std::shared_ptr<ValueList>()); }
    explicit Array(std::shared_ptr<ValueList> p) : p_(std::move(p)) {}
    bool isNull() const { return !p_; }
    int Length() const { return p_ ? static_cast<int>(p_->items.size()) : 0; }
    size_t size() const { return p_ ? p_->items.size() : 0; }
    T operator[](size_t i) const {
        T out{};
        if (p_ && i < p_->items.size()) ValueTraits<T>::unbox(p_->items[i], out);
        return out;
    }
    void Set(size_t i, const T& x) {
        if (p_ && i < p_->items.size()) p_->items[i] = ValueTraits<T>::box(x);
    }
    std::vector<Value>& values() { return p_->items; }
    const std::shared_ptr<ValueList>& storage() const { return p_; }

private:
    std::shared_ptr<ValueList> p_;
};

// A typed dictionary (insertion order kept), shared like a list.
template <class K, class V>
class Dict {
public:
    Dict() : p_(std::make_shared<ValueDict>()) {
        p_->keyType = TypeOf<K>();
        p_->valueType = TypeOf<V>();
    }
    static Dict Null() { return Dict(std::shared_ptr<ValueDict>()); }
    explicit Dict(std::shared_ptr<ValueDict> p) : p_(std::move(p)) {}
    bool isNull() const { return !p_; }
    int Count() const { return p_ ? static_cast<int>(p_->size()) : 0; }
    bool ContainsKey(const K& k) const { return p_ && p_->contains(ValueTraits<K>::box(k)); }
    bool TryGetValue(const K& k, V& out) const {
        if (!p_) return false;
        const Value* v = p_->find(ValueTraits<K>::box(k));
        return v && ValueTraits<V>::unbox(*v, out);
    }
    V Get(const K& k, V fallback = V{}) const {
        V out{};
        return TryGetValue(k, out) ? out : fallback;
    }
    void Set(const K& k, const V& v) {
        if (p_) p_->set(ValueTraits<K>::box(k), ValueTraits<V>::box(v));
    }
    // Adds a new key; false when it is already present.
    bool Add(const K& k, const V& v) {
        if (!p_ || ContainsKey(k)) return false;
        Set(k, v);
        return true;
    }
    bool Remove(const K& k) { return p_ && p_->remove(ValueTraits<K>::box(k)); }
    void Clear() {
        if (p_) p_->clear();
    }
    std::vector<K> Keys() const {
        std::vector<K> out;
        if (p_)
            for (auto& e : p_->entries()) {
                K k{};
                if (ValueTraits<K>::unbox(e.first, k)) out.push_back(k);
            }
        return out;
    }
    const std::shared_ptr<ValueDict>& storage() const { return p_; }

private:
    std::shared_ptr<ValueDict> p_;
};

template <class T>
struct ValueTraits<List<T>> {
    static const TypeInfo* type() { return Types::ListOf(TypeOf<T>()); }
    static Value box(const List<T>& x) { return x.isNull() ? Value() : Value(ListRef{x.storage()}); }
    static bool unbox(const Value& v, List<T>& out) {
        if (v.kind() == Value::Kind::Null) {
            out = List<T>::Null();
            return true;
        }
        const ListRef* l = v.get<ListRef>();
        if (!l || !l->p || l->p->elementType != TypeOf<T>()) return false;
        out = List<T>(l->p);
        return true;
    }
};
template <class T>
struct ValueTraits<Array<T>> {
    static const TypeInfo* type() { return Types::ArrayOf(TypeOf<T>()); }
    static Value box(const Array<T>& x) { return x.isNull() ? Value() : Value(ArrayRef{x.storage()}); }
    static bool unbox(const Value& v, Array<T>& out) {
        if (v.kind() == Value::Kind::Null) {
            out = Array<T>::Null();
            return true;
        }
        const ArrayRef* l = v.get<ArrayRef>();
        if (!l || !l->p || l->p->elementType != TypeOf<T>()) return false;
        out = Array<T>(l->p);
        return true;
    }
};
template <class K, class V>
struct ValueTraits<Dict<K, V>> {
    static const TypeInfo* type() { return Types::DictionaryOf(TypeOf<K>(), TypeOf<V>()); }
    static Value box(const Dict<K, V>& x) { return x.isNull() ? Value() : Value(DictRef{x.storage()}); }
    static bool unbox(const Value& v, Dict<K, V>& out) {
        if (v.kind() == Value::Kind::Null) {
            out = Dict<K, V>::Null();
            return true;
        }
        const DictRef* d = v.get<DictRef>();
        if (!d || !d->p || d->p->keyType != TypeOf<K>() || d->p->valueType != TypeOf<V>()) return false;
        out = Dict<K, V>(d->p);
        return true;
    }
};

// Classes: engine objects are only reachable through Ref<T>; TypeOf<Node>() etc. still works.
template <class T>
    requires std::is_base_of_v<Object, T>
struct ValueTraits<T> {
    static const TypeInfo* type() { return detail::Slot<T>(); }
};

template <class T>
bool ValueTraits<std::shared_ptr<T>>::unbox(const Value& v, std::shared_ptr<T>& out) {
    if (v.kind() == Value::Kind::Null) {
        out.reset();
        return true;
    }
    const PlainRef* p = v.get<PlainRef>();
    if (!p || !p->type || !p->ptr) return false;
    void* q = p->type->castTo(p->ptr.get(), type());
    if (!q) return false;
    out = std::shared_ptr<T>(p->ptr, static_cast<T*>(q));
    return true;
}

template <class T>
Instance Instance::Of(T* p) {
    if constexpr (std::is_base_of_v<Object, T>) {
        return Of(static_cast<const Object*>(p));
    } else {
        return Instance{const_cast<std::remove_const_t<T>*>(p), TypeOf<T>()};
    }
}

// ---------------- The builder ----------------

namespace detail {
std::string CppNameFromSignature(const char* prettyFunction);
template <class T>
std::string CppName() {
    return CppNameFromSignature(__PRETTY_FUNCTION__);
}

template <class T>
using Bare = std::remove_cvref_t<T>;

template <class M>
void StoreData(MemberInfo& m, const M& x) {
    static_assert(sizeof(M) <= sizeof(m.data) && std::is_trivially_copyable_v<M>);
    std::memcpy(m.data, &x, sizeof(M));
}
template <class M>
M LoadData(const MemberInfo& m) {
    M x;
    std::memcpy(&x, m.data, sizeof(M));
    return x;
}
void SetWrongKind(const MemberInfo& m, const Value& v, std::string* error);

template <class R>
constexpr ReturnKind ReturnKindOf() {
    if constexpr (std::is_void_v<R>)
        return ReturnKind::Nothing;
    else if constexpr (std::is_same_v<Bare<R>, Task>)
        return ReturnKind::Task;
    else
        return ReturnKind::Value;
}
template <class R>
const TypeInfo* ReturnTypeOf() {
    if constexpr (std::is_void_v<R> || std::is_same_v<Bare<R>, Task>)
        return nullptr;
    else if constexpr (std::is_pointer_v<Bare<R>> && std::is_base_of_v<Object, std::remove_pointer_t<Bare<R>>>)
        return TypeOf<std::remove_cv_t<std::remove_pointer_t<Bare<R>>>>();
    else
        return TypeOf<Bare<R>>();
}
template <class R>
Value BoxResult(R&& r) {
    using B = Bare<R>;
    if constexpr (std::is_pointer_v<B> && std::is_base_of_v<Object, std::remove_pointer_t<B>>)
        return Value(r);
    else if constexpr (std::is_same_v<B, const TypeInfo*> || std::is_same_v<B, TypeInfo*>)
        return Value(static_cast<const TypeInfo*>(r));
    else
        return ValueTraits<B>::box(r);
}
// Calls f (returning R) and stores a Task or boxes a value.
template <class R, class F>
Value CallAndBox(F&& f, Task* task) {
    if constexpr (std::is_void_v<R>) {
        f();
        return Value();
    } else if constexpr (std::is_same_v<Bare<R>, Task>) {
        Task t = f();
        if (task) *task = std::move(t);
        return Value();
    } else {
        return BoxResult<R>(f());
    }
}
template <class A>
bool UnboxArg(const MemberInfo& m, const Value& v, Bare<A>& out, std::string* error) {
    using B = Bare<A>;
    if constexpr (std::is_pointer_v<B> && std::is_base_of_v<Object, std::remove_pointer_t<B>>) {
        Ref<std::remove_cv_t<std::remove_pointer_t<B>>> r;
        if (!ValueTraits<decltype(r)>::unbox(v, r)) {
            SetWrongKind(m, v, error);
            return false;
        }
        out = r.get();
        return true;
    } else {
        if (!ValueTraits<B>::unbox(v, out)) {
            SetWrongKind(m, v, error);
            return false;
        }
        return true;
    }
}
template <class A>
const TypeInfo* ArgTypeOf() {
    using B = Bare<A>;
    if constexpr (std::is_pointer_v<B> && std::is_base_of_v<Object, std::remove_pointer_t<B>>)
        return TypeOf<std::remove_cv_t<std::remove_pointer_t<B>>>();
    else
        return TypeOf<B>();
}

void RegisterBuilt(TypeInfo* t, const TypeInfo* base, std::string cppName);
MemberInfo& AddMember(TypeInfo* t, MemberInfo::Kind k, std::string name, const TypeInfo* type, std::uint32_t flags);
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo* t) : t_(t) {}
    TypeInfo* info() const { return t_; }

    TypeBuilder& name(std::string n) {
        t_->name_ = std::move(n);
        t_->nameSet_ = true;
        return *this;
    }
    TypeBuilder& namespaceName(std::string n) {
        t_->ns_ = std::move(n);
        t_->nsSet_ = true;
        return *this;
    }
    TypeBuilder& library(std::string n) {
        t_->library_ = std::move(n);
        t_->librarySet_ = true;
        return *this;
    }
    TypeBuilder& abstract() {
        t_->flags_ |= TypeInfo::kAbstract;
        return *this;
    }
    TypeBuilder& interface() {
        t_->flags_ |= TypeInfo::kInterface | TypeInfo::kAbstract;
        return *this;
    }
    TypeBuilder& valueType() {
        t_->flags_ |= TypeInfo::kValueType;
        return *this;
    }
    template <class F>
    TypeBuilder& factory(F f) {
        t_->create_ = std::function<Value()>(std::move(f));
        t_->factorySet_ = true;
        return *this;
    }
    // Neither created nor added by type (e.g. the transform, which every node has once).
    TypeBuilder& noFactory() {
        t_->create_ = nullptr;
        t_->addTo_ = nullptr;
        return *this;
    }

    // ---- fields ----
    template <class F>
    TypeBuilder& field(std::string n, F T::*ptr, std::uint32_t flags = 0) {
        using Tr = ValueTraits<std::remove_cv_t<F>>;
        constexpr bool writable = !std::is_const_v<F>;
        MemberInfo& m = detail::AddMember(
            t_, MemberInfo::Kind::Field, std::move(n), Tr::type(),
            flags | MemberFlags::Public | MemberFlags::Readable | (writable ? MemberFlags::Writable : 0u));
        detail::StoreData(m, ptr);
        m.rawGet = [](const MemberInfo& mi, void* self) -> Value {
            auto p = detail::LoadData<F T::*>(mi);
            return Tr::box(static_cast<T*>(self)->*p);
        };
        m.rawAddress = [](const MemberInfo& mi, void* self) -> void* {
            auto p = detail::LoadData<F T::*>(mi);
            return const_cast<std::remove_cv_t<F>*>(&(static_cast<T*>(self)->*p));
        };
        if constexpr (writable) {
            m.rawSet = [](const MemberInfo& mi, void* self, const Value& v, std::string* error) -> bool {
                auto p = detail::LoadData<F T::*>(mi);
                if (!Tr::unbox(v, static_cast<T*>(self)->*p)) {
                    detail::SetWrongKind(mi, v, error);
                    return false;
                }
                return true;
            };
        }
        return *this;
    }
    template <class F>
    TypeBuilder& staticField(std::string n, F* ptr, std::uint32_t flags = 0) {
        using Tr = ValueTraits<std::remove_cv_t<F>>;
        constexpr bool writable = !std::is_const_v<F>;
        MemberInfo& m = detail::AddMember(t_, MemberInfo::Kind::Field, std::move(n), Tr::type(),
                                          flags | MemberFlags::Public | MemberFlags::Static | MemberFlags::Readable |
                                              (writable ? MemberFlags::Writable : 0u));
        detail::StoreData(m, ptr);
        m.rawGet = [](const MemberInfo& mi, void*) -> Value { return Tr::box(*detail::LoadData<F*>(mi)); };
        if constexpr (writable) {
            m.rawSet = [](const MemberInfo& mi, void*, const Value& v, std::string* error) -> bool {
                if (!Tr::unbox(v, *detail::LoadData<F*>(mi))) {
                    detail::SetWrongKind(mi, v, error);
                    return false;
                }
                return true;
            };
        }
        return *this;
    }
    template <class F>
    TypeBuilder& constant(std::string n, const F& value) {
        using Tr = ValueTraits<std::remove_cv_t<F>>;
        MemberInfo& m = detail::AddMember(t_, MemberInfo::Kind::Field, std::move(n), Tr::type(),
                                          MemberFlags::Public | MemberFlags::Static | MemberFlags::Const |
                                              MemberFlags::Readable);
        m.extra = std::make_shared<Value>(Tr::box(value));
        m.rawGet = [](const MemberInfo& mi, void*) -> Value { return *static_cast<Value*>(mi.extra.get()); };
        return *this;
    }

    // ---- properties ----
    // Getter: R (T::*)() const (or non-const); setter: void (T::*)(A).
    template <class G>
        requires std::is_member_function_pointer_v<G>
    TypeBuilder& property(std::string n, G getter, std::uint32_t flags = 0) {
        return propertyImpl(std::move(n), getter, detail::NoSetter{}, flags);
    }
    template <class G, class S>
        requires(std::is_member_function_pointer_v<G> && std::is_member_function_pointer_v<S>)
    TypeBuilder& property(std::string n, G getter, S setter, std::uint32_t flags = 0) {
        return propertyImpl(std::move(n), getter, setter, flags);
    }
    template <class R>
    TypeBuilder& staticProperty(std::string n, R (*getter)(), std::uint32_t flags = 0) {
        return staticProperty(std::move(n), getter, static_cast<void (*)(R)>(nullptr), flags);
    }
    template <class R, class A>
    TypeBuilder& staticProperty(std::string n, R (*getter)(), void (*setter)(A), std::uint32_t flags = 0) {
        using P = detail::Bare<R>;
        struct Fns {
            R (*g)();
            void (*s)(A);
        };
        MemberInfo& m = detail::AddMember(t_, MemberInfo::Kind::Property, std::move(n), TypeOf<P>(),
                                          flags | MemberFlags::Public | MemberFlags::Static | MemberFlags::Readable |
                                              (setter ? MemberFlags::Writable : 0u));
        detail::StoreData(m, Fns{getter, setter});
        m.rawGet = [](const MemberInfo& mi, void*) -> Value {
            return ValueTraits<P>::box(detail::LoadData<Fns>(mi).g());
        };
        if (setter)
            m.rawSet = [](const MemberInfo& mi, void*, const Value& v, std::string* error) -> bool {
                detail::Bare<A> x{};
                if (!ValueTraits<detail::Bare<A>>::unbox(v, x)) {
                    detail::SetWrongKind(mi, v, error);
                    return false;
                }
                detail::LoadData<Fns>(mi).s(std::move(x));
                return true;
            };
        return *this;
    }

    // ---- methods ----
    template <class R, class C>
        requires std::is_base_of_v<C, T>
    TypeBuilder& method(std::string n, R (C::*fn)(), std::uint32_t flags = 0) {
        return method0<R>(std::move(n), fn, flags);
    }
    template <class R, class C>
        requires std::is_base_of_v<C, T>
    TypeBuilder& method(std::string n, R (C::*fn)() const, std::uint32_t flags = 0) {
        return method0<R>(std::move(n), fn, flags);
    }
    template <class R, class C, class A>
        requires std::is_base_of_v<C, T>
    TypeBuilder& method(std::string n, R (C::*fn)(A), std::uint32_t flags = 0) {
        return method1<R, A>(std::move(n), fn, flags);
    }
    template <class R, class C, class A>
        requires std::is_base_of_v<C, T>
    TypeBuilder& method(std::string n, R (C::*fn)(A) const, std::uint32_t flags = 0) {
        return method1<R, A>(std::move(n), fn, flags);
    }
    // Static methods.
    template <class R>
    TypeBuilder& method(std::string n, R (*fn)(), std::uint32_t flags = 0) {
        MemberInfo& m = detail::AddMember(t_, MemberInfo::Kind::Method, std::move(n), detail::ReturnTypeOf<R>(),
                                          flags | MemberFlags::Public | MemberFlags::Static);
        m.returnKind_ = detail::ReturnKindOf<R>();
        detail::StoreData(m, fn);
        m.rawCall = [](const MemberInfo& mi, void*, const Value*, Task* task, std::string*) -> Value {
            auto f = detail::LoadData<R (*)()>(mi);
            return detail::CallAndBox<R>([&]() -> R { return f(); }, task);
        };
        return *this;
    }
    template <class R, class A>
    TypeBuilder& method(std::string n, R (*fn)(A), std::uint32_t flags = 0) {
        MemberInfo& m = detail::AddMember(t_, MemberInfo::Kind::Method, std::move(n), detail::ReturnTypeOf<R>(),
                                          flags | MemberFlags::Public | MemberFlags::Static);
        m.returnKind_ = detail::ReturnKindOf<R>();
        m.params_.push_back(detail::ArgTypeOf<A>());
        detail::StoreData(m, fn);
        m.rawCall = [](const MemberInfo& mi, void*, const Value* args, Task* task, std::string* error) -> Value {
            detail::Bare<A> a{};
            if (!detail::UnboxArg<A>(mi, args[0], a, error)) return Value();
            auto f = detail::LoadData<R (*)(A)>(mi);
            return detail::CallAndBox<R>([&]() -> R { return f(std::move(a)); }, task);
        };
        return *this;
    }

    // ---- events ----
    TypeBuilder& event(std::string n, const TypeInfo* handlerType = nullptr, std::uint32_t flags = 0) {
        detail::AddMember(t_, MemberInfo::Kind::Event, std::move(n), handlerType, flags | MemberFlags::Public);
        return *this;
    }

    // ---- interfaces ----
    template <class I>
    TypeBuilder& implements() {
        t_->ifaces_.push_back(
            {TypeOf<I>(), [](void* p) -> void* { return static_cast<I*>(static_cast<T*>(p)); }});
        return *this;
    }
    TypeBuilder& implements(const TypeInfo* iface) {
        if (iface) t_->ifaces_.push_back({iface, nullptr});
        return *this;
    }

private:
    TypeInfo* t_;

    template <class G, class S>
    TypeBuilder& propertyImpl(std::string n, G getter, S setter, std::uint32_t flags) {
        constexpr bool hasSetter = !std::is_same_v<S, detail::NoSetter>;
        using R = decltype((std::declval<T&>().*getter)());
        using P = detail::Bare<R>;
        struct Fns {
            G g;
            S s;
        };
        const TypeInfo* pt;
        if constexpr (std::is_pointer_v<P> && std::is_base_of_v<Object, std::remove_pointer_t<P>>)
            pt = TypeOf<std::remove_cv_t<std::remove_pointer_t<P>>>();
        else
            pt = TypeOf<P>();
        MemberInfo& m = detail::AddMember(
            t_, MemberInfo::Kind::Property, std::move(n), pt,
            flags | MemberFlags::Public | MemberFlags::Readable | (hasSetter ? MemberFlags::Writable : 0u));
        detail::StoreData(m, Fns{getter, setter});
        m.rawGet = [](const MemberInfo& mi, void* self) -> Value {
            auto f = detail::LoadData<Fns>(mi);
            return detail::BoxResult<R>((static_cast<T*>(self)->*f.g)());
        };
        if constexpr (hasSetter) {
            if (setter)
                m.rawSet = [](const MemberInfo& mi, void* self, const Value& v, std::string* error) -> bool {
                    auto f = detail::LoadData<Fns>(mi);
                    using A = typename detail::SetterArg<S>::type;
                    detail::Bare<A> x{};
                    if (!detail::UnboxArg<A>(mi, v, x, error)) return false;
                    (static_cast<T*>(self)->*f.s)(std::move(x));
                    return true;
                };
            using A = typename detail::SetterArg<S>::type;
            if constexpr (std::is_same_v<detail::Bare<A>, std::string>)
                if (setter)
                    m.rawSetText = [](const MemberInfo& mi, void* self, const std::string& text) {
                        (static_cast<T*>(self)->*detail::LoadData<Fns>(mi).s)(text);
                    };
        }
        return *this;
    }

    template <class R, class F>
    TypeBuilder& method0(std::string n, F fn, std::uint32_t flags) {
        MemberInfo& m = detail::AddMember(t_, MemberInfo::Kind::Method, std::move(n), detail::ReturnTypeOf<R>(),
                                          flags | MemberFlags::Public);
        m.returnKind_ = detail::ReturnKindOf<R>();
        detail::StoreData(m, fn);
        m.rawCall = [](const MemberInfo& mi, void* self, const Value*, Task* task, std::string*) -> Value {
            auto f = detail::LoadData<F>(mi);
            T* obj = static_cast<T*>(self);
            return detail::CallAndBox<R>([&]() -> R { return (obj->*f)(); }, task);
        };
        return *this;
    }
    template <class R, class A, class F>
    TypeBuilder& method1(std::string n, F fn, std::uint32_t flags) {
        MemberInfo& m = detail::AddMember(t_, MemberInfo::Kind::Method, std::move(n), detail::ReturnTypeOf<R>(),
                                          flags | MemberFlags::Public);
        m.returnKind_ = detail::ReturnKindOf<R>();
        m.params_.push_back(detail::ArgTypeOf<A>());
        detail::StoreData(m, fn);
        m.rawCall = [](const MemberInfo& mi, void* self, const Value* args, Task* task, std::string* error) -> Value {
            detail::Bare<A> a{};
            if (!detail::UnboxArg<A>(mi, args[0], a, error)) return Value();
            auto f = detail::LoadData<F>(mi);
            T* obj = static_cast<T*>(self);
            return detail::CallAndBox<R>([&]() -> R { return (obj->*f)(std::move(a)); }, task);
        };
        return *this;
    }
};

// Enumerations: names and values.
template <class T>
    requires std::is_enum_v<T>
class TypeBuilder<T> {
public:
    explicit TypeBuilder(TypeInfo* t) : t_(t) {}
    TypeInfo* info() const { return t_; }
    TypeBuilder& value(std::string n, T v) {
        t_->enumEntries_.push_back({std::move(n), static_cast<std::int64_t>(v)});
        return *this;
    }
    TypeBuilder& name(std::string n) {
        t_->name_ = std::move(n);
        t_->nameSet_ = true;
        return *this;
    }
    TypeBuilder& namespaceName(std::string n) {
        t_->ns_ = std::move(n);
        t_->nsSet_ = true;
        return *this;
    }
    TypeBuilder& library(std::string n) {
        t_->library_ = std::move(n);
        t_->librarySet_ = true;
        return *this;
    }

private:
    TypeInfo* t_;
};

namespace detail {
template <class T, class B>
bool RegisterType(void (*describe)(TypeTag<T>, TypeBuilder<T>&)) {
    TypeInfo* t = Slot<T>();
    if (t->isRegistered()) return true;
    const TypeInfo* base = nullptr;
    if constexpr (!std::is_same_v<B, NoBase>) {
        static_assert(std::is_base_of_v<B, T>, "ENGINE_TYPE: the base must be a base class");
        base = Slot<B>();
        t->toBase_ = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    }
    if constexpr (std::is_base_of_v<Component, T>) t->flags_ |= TypeInfo::kComponent;
    if constexpr (std::is_base_of_v<Object, T>) {
        t->flags_ |= TypeInfo::kEngineObject;
        t->fromObject_ = [](Object* o) -> void* { return dynamic_cast<T*>(o); };
        t->downcast_ = [](Object* o) -> void* { return static_cast<T*>(o); };
    }
    if constexpr (std::is_enum_v<T>) {
        t->flags_ |= TypeInfo::kEnum | TypeInfo::kValueType;
        t->underlying_ = TypeOf<std::underlying_type_t<T>>();
        t->create_ = [] { return Value(EnumValue{Slot<T>(), 0}); };
    } else if constexpr (std::is_class_v<T> && !std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        if constexpr (std::is_base_of_v<Component, T>) {
            t->addTo_ = [](Node* n) -> Component* { return n->AddComponent<T>(); };
        } else if constexpr (!std::is_base_of_v<Object, T>) {
            t->create_ = [] {
                auto sp = std::make_shared<T>();
                return Value(PlainRef{std::static_pointer_cast<void>(sp), Slot<T>()});
            };
            if constexpr (std::is_copy_constructible_v<T>) {
                t->copy_ = [](const void* p) -> void* { return new T(*static_cast<const T*>(p)); };
                t->destroy_ = [](void* p) { delete static_cast<T*>(p); };
            }
        }
    }
    if constexpr (std::is_class_v<T> && std::is_abstract_v<T>) t->flags_ |= TypeInfo::kAbstract;
    TypeBuilder<T> r(t);
    describe(TypeTag<T>{}, r);
    if constexpr (std::is_class_v<T> && std::is_default_constructible_v<T> && std::is_copy_constructible_v<T> &&
                  !std::is_base_of_v<Object, T> && !std::is_abstract_v<T>) {
        // Structures are created as boxed values, not as shared objects.
        if (t->isValueType() && !t->factorySet_) t->create_ = [] { return ValueTraits<T>::box(T{}); };
    }
    RegisterBuilt(t, base, CppName<T>());
    return true;
}
}  // namespace detail

}  // namespace engine

#define ENGINE_TYPE_CAT2(a, b) a##b
#define ENGINE_TYPE_CAT(a, b) ENGINE_TYPE_CAT2(a, b)

// Declares a class to the registry; the braces that follow describe its members
// through `r` (see the top of this file). Use at namespace scope.
#define ENGINE_TYPE(Class, Base)                                                                             \
    inline void engine_describe_type(::engine::TypeTag<Class>, ::engine::TypeBuilder<Class>& r);             \
    namespace {                                                                                              \
    [[maybe_unused]] const bool ENGINE_TYPE_CAT(engine_type_registered_, __COUNTER__) =                      \
        ::engine::detail::RegisterType<Class, Base>(&engine_describe_type);                                  \
    }                                                                                                        \
    inline void engine_describe_type(::engine::TypeTag<Class>, [[maybe_unused]] ::engine::TypeBuilder<Class>& r)

// Declares an enumeration; the braces list its values: r.value("A", E::A).value("B", E::B);
#define ENGINE_ENUM(Enum) ENGINE_TYPE(Enum, ::engine::NoBase)
