// Type descriptions: what the registry knows of a type and of each of its
// members (fields, properties, methods, events), and the Instance a member is
// read, written or invoked on. platform/type_registry.hpp finds these by name;
// platform/type_builder.hpp fills them in from a class's ENGINE_TYPE block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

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

}  // namespace engine
