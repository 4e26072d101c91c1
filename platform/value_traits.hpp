// C++ values and Values: the registered type of a C++ type (TypeOf<T>) and
// ValueTraits<T>, which boxes a C++ value into a Value and unboxes it back,
// for every kind a field, property or argument may have. The shared typed
// collections (List, Array, Dict) and their traits are in
// platform/typed_collections.hpp.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/object.hpp"
#include "platform/type_info.hpp"
#include "platform/type_registry.hpp"
#include "platform/value.hpp"

namespace engine {

// ---------------- C++ type -> TypeInfo ----------------

namespace detail {
// The static local is set on the first call for each T, and the language makes that initialisation
// thread-safe. Later calls skip the lookup and return the same pointer, so the address SlotFor
// hands out for a type has to stay valid from then on.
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

// Declarations are enough here: IsWrapper only matches on the template names and never needs the
// bodies.
template <class T>
class List;
template <class T>
class Array;
template <class K, class V>
class Dict;
namespace detail {
// Marks the templates that the by-value structure traits further down must not claim. A wrapper
// whose own traits are not included then has no matching ValueTraits and fails to compile, instead
// of being copied into a StructBox. A new wrapper template needs an entry here as well.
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
}  // namespace detail

// Left without a body on purpose of the scheme: a type that matches no specialisation is a compile
// error where it is used, not a failure at run time.
template <class T>
struct ValueTraits;

// The registered type of a C++ type.
template <class T>
const TypeInfo* TypeOf() {
    // Only the outermost const or volatile is dropped. TypeOf<const float>() finds the traits of
    // float, while const TypeInfo* keeps its const, which belongs to the pointee, and still
    // matches its own specialisation.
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
// Each line makes one full specialisation, so class types such as std::string and Decimal are
// taken here and not by the structure traits. unbox adds no numeric conversion of its own: when
// get<CppType>() gives no pointer, it returns false and leaves out untouched.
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
    // Unlike the other math types, a matrix is held behind a pointer inside MatrixBox, so both the
    // box and its pointer are tested before the matrix is copied out.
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
    // Cannot fail: whatever v holds, null included, is handed over as it is. This lets code
    // written for a general T also work with an untyped Value.
    static bool unbox(const Value& v, Value& out) {
        out = v;
        return true;
    }
};

template <>
struct ValueTraits<const TypeInfo*> {
    static const TypeInfo* type() { return Types::TypeType(); }
    // A null pointer is boxed as a Null Value, and unbox turns Null back into nullptr, so the
    // round trip keeps it.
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
    // The type is that of T itself, not of the reference: TypeOf<Ref<Node>>() and TypeOf<Node>()
    // give the same TypeInfo.
    static const TypeInfo* type() { return detail::Slot<T>(); }
    // The reference is widened to Ref<Object>, so a Value has a single form for engine objects of
    // every class. The class is checked again in unbox.
    static Value box(const Ref<T>& x) { return Value(Ref<Object>(x)); }
    // Tells a missing object from a wrong one. Null or a reference to nothing succeeds with an
    // empty Ref, so callers must test out even after true; an object of another class returns
    // false and leaves out unchanged.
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
        // Tests the object's real class at run time, so a Value boxed from a base reference can be
        // unboxed as a derived one when the object is of that class.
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
    // The number is widened to 64 bits and stored with its type. An unsigned 64-bit enumerator
    // above the signed range becomes negative here, and the cast in unbox brings back the same
    // enumerator.
    static Value box(const T& x) { return Value(EnumValue{type(), static_cast<std::int64_t>(x)}); }
    static bool unbox(const Value& v, T& out) {
        const EnumValue* e = v.get<EnumValue>();
        // The type must be identical: value 2 of one enumeration is not accepted as value 2 of
        // another, and a plain integer is refused too.
        if (!e || e->type != type()) return false;
        out = static_cast<T>(e->value);
        return true;
    }
};

// Registered plain classes held by shared pointer (reference values).
template <class T>
struct ValueTraits<std::shared_ptr<T>> {
    static const TypeInfo* type() { return detail::Slot<T>(); }
    // Shares the object instead of copying it, so changes made through the Value are seen by the
    // other holders. Const is removed to fit the untyped pointer; type() is unaffected, as typeid
    // ignores an outer const.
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
    // Boxes a copy, so later changes to x do not reach the Value. The copy is owned through a void
    // pointer, and the deleter casts back to T so that the right destructor runs.
    static Value box(const T& x) {
        return Value(StructBox(std::shared_ptr<void>(new T(x), [](void* p) { delete static_cast<T*>(p); }), type()));
    }
    // Defined in the class: an out-of-line member of a constrained partial
    // specialisation is not matched to it by every compiler.
    static bool unbox(const Value& v, T& out) {
        // Only the exact type is accepted; a derived structure is not cut down to its base.
        const StructBox* s = v.get<StructBox>();
        if (!s || s->type != type() || !s->ptr) return false;
        // A T that can be copied but not assigned, for example one with a const member, may still
        // be boxed, but unbox returns false for it. if constexpr keeps the assignment from being
        // compiled for such types.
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
        // Starts at length zero because the loop appends; a starting length of x.size() would
        // leave that many extra elements in front.
        Value a = Value::NewArray(TypeOf<T>(), 0);
        auto* l = a.asList();
        l->items.reserve(x.size());
        for (const T& e : x) l->items.push_back(ValueTraits<T>::box(e));
        return a;
    }
    // All or nothing. Elements are collected in tmp and moved to out only when each one has
    // unboxed: reading 1, 2, "x" as int32_t stops at the third and leaves out as it was. Null
    // succeeds and empties out. T must be default constructible.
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
// Without a body, any use stops at compile time instead of falling to the general vector traits
// above.
template <>
struct ValueTraits<std::vector<bool>>;  // not supported: use List<bool> or Array<bool>

// Classes: engine objects are only reachable through Ref<T>; TypeOf<Node>() etc. still works.
template <class T>
    requires std::is_base_of_v<Object, T>
struct ValueTraits<T> {
    // There is no box or unbox here, so converting an engine object by value does not compile.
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
    // castTo takes the pointer from the recorded type to T and its result may be null, which is
    // treated as a wrong type. The static_cast below is valid only because of this step, since a
    // base part may lie at another address than the whole object.
    void* q = p->type->castTo(p->ptr.get(), type());
    if (!q) return false;
    // The aliasing constructor points at the converted address but shares ownership with p->ptr,
    // so the original object lives as long as out and is destroyed with its own deleter.
    out = std::shared_ptr<T>(p->ptr, static_cast<T*>(q));
    return true;
}

template <class T>
Instance Instance::Of(T* p) {
    if constexpr (std::is_base_of_v<Object, T>) {
        // The cast picks the overload for Object pointers; passing p as a T* would choose this
        // template again.
        return Of(static_cast<const Object*>(p));
    } else {
        // Records the type named at the call: a pointer to a base is described as the base, even
        // when the object is of a derived class.
        return Instance{const_cast<std::remove_const_t<T>*>(p), TypeOf<T>()};
    }
}

}  // namespace engine
