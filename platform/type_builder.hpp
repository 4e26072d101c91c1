// Registration: TypeBuilder<T>, which a class's ENGINE_TYPE block fills with
// its fields, properties, methods and events, and the ENGINE_TYPE and
// ENGINE_ENUM macros that register a class once, beside its definition.
// platform/types.hpp shows a worked example.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/node.hpp"
#include "platform/object.hpp"
#include "platform/task.hpp"
#include "platform/type_info.hpp"
#include "platform/type_registry.hpp"
#include "platform/typed_collections.hpp"
#include "platform/value.hpp"
#include "platform/value_traits.hpp"

namespace engine {

// ---------------- The builder ----------------

namespace detail {
// Fills the setter's place in propertyImpl for a read-only property. It is recognised by type at
// compile time, so no setter code is instantiated for it.
struct NoSetter {};
template <class S>
struct SetterArg;
// The primary template has no definition, so a setter that is not a non-const member function of
// one parameter fails to compile. The type is kept as declared, reference included, and users
// strip it with Bare.
template <class R, class C, class A>
struct SetterArg<R (C::*)(A)> {
    using type = A;
};
std::string CppNameFromSignature(const char* prettyFunction);
// The compiler writes T into the text of this function's own signature, and the name is cut out of
// that text. The cutting therefore depends on how GCC and Clang spell __PRETTY_FUNCTION__.
template <class T>
std::string CppName() {
    return CppNameFromSignature(__PRETTY_FUNCTION__);
}

// Drops a reference and the outer const only: const std::string& becomes std::string, but const
// Node* stays as it is, since its const belongs to the pointee. That is why the object branches
// below strip const again after removing the pointer.
template <class T>
using Bare = std::remove_cvref_t<T>;

// Keeps the pointer in the member itself, so the accessors can be lambdas without captures, which
// convert to the plain function pointers MemberInfo holds. The buffer does not record M: LoadData
// must be called with the very same type.
template <class M>
void StoreData(MemberInfo& m, const M& x) {
    // With the usual 64-bit Itanium C++ ABI a member function pointer takes 16 bytes, so a getter
    // and setter pair fills the 32 bytes of data exactly. Anything larger has to go into extra.
    static_assert(sizeof(M) <= sizeof(m.data) && std::is_trivially_copyable_v<M>);
    std::memcpy(m.data, &x, sizeof(M));
}
// Copies the bytes out instead of casting the buffer, which keeps clear of aliasing rules. M must
// be default constructible.
template <class M>
M LoadData(const MemberInfo& m) {
    M x;
    std::memcpy(&x, m.data, sizeof(M));
    return x;
}
void SetWrongKind(const MemberInfo& m, const Value& v, std::string* error);

// The reference is stripped before the test for Task, so a method returning a reference to a Task
// also counts as a task method.
template <class R>
constexpr ReturnKind ReturnKindOf() {
    if constexpr (std::is_void_v<R>)
        return ReturnKind::Nothing;
    else if constexpr (std::is_same_v<Bare<R>, Task>)
        return ReturnKind::Task;
    else
        return ReturnKind::Value;
}
// Both void and Task give null, so returnKind_ is needed to tell them apart. A pointer to an
// engine object is described by the class it points to: const Node* gives the type of Node.
template <class R>
const TypeInfo* ReturnTypeOf() {
    if constexpr (std::is_void_v<R> || std::is_same_v<Bare<R>, Task>)
        return nullptr;
    else if constexpr (std::is_pointer_v<Bare<R>> && std::is_base_of_v<Object, std::remove_pointer_t<Bare<R>>>)
        return TypeOf<std::remove_cv_t<std::remove_pointer_t<Bare<R>>>>();
    else
        return TypeOf<Bare<R>>();
}
// Callers name R explicitly, so for a returned const std::string& the parameter collapses to that
// same reference and no copy is made before boxing. Object and type pointers use Value's own
// constructors; the rest goes through ValueTraits.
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
    // A void result cannot be passed on to BoxResult, so the call has to stand as its own
    // statement.
    if constexpr (std::is_void_v<R>) {
        f();
        return Value();
    } else if constexpr (std::is_same_v<Bare<R>, Task>) {
        Task t = f();
        // Without a place to put it, the task is destroyed on return. The empty Value then looks
        // just like that of a void method.
        if (task) *task = std::move(t);
        return Value();
    } else {
        return BoxResult<R>(f());
    }
}
// Converts one Value to the parameter's bare type for the setters and one-argument methods. On
// false the error has been reported through SetWrongKind, and callers must return without making
// the call.
template <class A>
bool UnboxArg(const MemberInfo& m, const Value& v, Bare<A>& out, std::string* error) {
    using B = Bare<A>;
    if constexpr (std::is_pointer_v<B> && std::is_base_of_v<Object, std::remove_pointer_t<B>>) {
        // Object pointers are unboxed through a Ref of the class without const, so const Node* and
        // Node* parameters take the same path.
        Ref<std::remove_cv_t<std::remove_pointer_t<B>>> r;
        if (!ValueTraits<decltype(r)>::unbox(v, r)) {
            SetWrongKind(m, v, error);
            return false;
        }
        // The local r ends with this function, so out does not hold the object. The accessors keep
        // v by reference until their call is over.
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
// Follows the same pointer rule as ReturnTypeOf; it needs no void case, since a parameter cannot
// be void.
template <class A>
const TypeInfo* ArgTypeOf() {
    using B = Bare<A>;
    if constexpr (std::is_pointer_v<B> && std::is_base_of_v<Object, std::remove_pointer_t<B>>)
        return TypeOf<std::remove_cv_t<std::remove_pointer_t<B>>>();
    else
        return TypeOf<B>();
}

void RegisterBuilt(TypeInfo* t, const TypeInfo* base, std::string cppName);
// The caller completes the returned member: its accessors, return kind and parameters are filled
// in after this call.
MemberInfo& AddMember(TypeInfo* t, MemberInfo::Kind k, std::string name, const TypeInfo* type, std::uint32_t flags);
}  // namespace detail

// A thin handle on a TypeInfo it does not own: each call writes to the TypeInfo at once and
// returns the builder for chaining. The instance accessors it makes cast self straight from void*
// to T*, so self must already point to the T part of the object, not to a base or derived class at
// another address.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo* t) : t_(t) {}
    TypeInfo* info() const { return t_; }

    TypeBuilder& name(std::string n) {
        t_->name_ = std::move(n);
        // Records that the name was given explicitly, which an empty or default text in name_
        // could not show.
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
    // Only marks the type. A create_ or addTo_ that RegisterType set beforehand stays in place.
    TypeBuilder& abstract() {
        t_->flags_ |= TypeInfo::kAbstract;
        return *this;
    }
    TypeBuilder& interface() {
        t_->flags_ |= TypeInfo::kInterface | TypeInfo::kAbstract;
        return *this;
    }
    // Read by RegisterType after the describe block: a marked type that can be default constructed
    // and copied is then created as a boxed structure instead of a shared object.
    TypeBuilder& valueType() {
        t_->flags_ |= TypeInfo::kValueType;
        return *this;
    }
    template <class F>
    TypeBuilder& factory(F f) {
        // Replaces the default that RegisterType chose. The flag below keeps a structure's default
        // from overwriting it again after the block.
        t_->create_ = std::function<Value()>(std::move(f));
        t_->factorySet_ = true;
        return *this;
    }
    // Neither created nor added by type (e.g. the transform, which every node has once).
    TypeBuilder& noFactory() {
        // RegisterType fills in its defaults before the describe block runs, so a component's
        // addTo_ is already there to be cleared.
        t_->create_ = nullptr;
        t_->addTo_ = nullptr;
        return *this;
    }

    // ---- fields ----
    template <class F>
    TypeBuilder& field(std::string n, F T::*ptr, std::uint32_t flags = 0) {
        using Tr = ValueTraits<std::remove_cv_t<F>>;
        // The member's constness decides its access: a float field gets Public, Readable and
        // Writable, 1 + 16 + 32 = 49, while a const float gets 17 and no rawSet.
        constexpr bool writable = !std::is_const_v<F>;
        MemberInfo& m = detail::AddMember(
            t_, MemberInfo::Kind::Field, std::move(n), Tr::type(),
            flags | MemberFlags::Public | MemberFlags::Readable | (writable ? MemberFlags::Writable : 0u));
        detail::StoreData(m, ptr);
        m.rawGet = [](const MemberInfo& mi, void* self) -> Value {
            auto p = detail::LoadData<F T::*>(mi);
            return Tr::box(static_cast<T*>(self)->*p);
        };
        // The cast drops const only so that the address fits a void*. Const fields hand out their
        // address too, so callers must go by the Writable flag before writing through it.
        m.rawAddress = [](const MemberInfo& mi, void* self) -> void* {
            auto p = detail::LoadData<F T::*>(mi);
            return const_cast<std::remove_cv_t<F>*>(&(static_cast<T*>(self)->*p));
        };
        // Must be decided at compile time, since unboxing into a const field would not compile.
        if constexpr (writable) {
            m.rawSet = [](const MemberInfo& mi, void* self, const Value& v, std::string* error) -> bool {
                auto p = detail::LoadData<F T::*>(mi);
                // Unboxes straight into the field with no temporary, so what the field holds after
                // a failed write depends on the unbox function.
                if (!Tr::unbox(v, static_cast<T*>(self)->*p)) {
                    detail::SetWrongKind(mi, v, error);
                    return false;
                }
                return true;
            };
        }
        return *this;
    }
    // Stores the variable's address, so each read sees its current value and the variable must
    // live as long as the registration. The accessors ignore self, and no rawAddress is set.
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
        // The value is boxed once and kept by the member, so the argument may be a temporary. It
        // goes into extra because a Value need not be trivially copyable, as data requires.
        m.extra = std::make_shared<Value>(Tr::box(value));
        m.rawGet = [](const MemberInfo& mi, void*) -> Value { return *static_cast<Value*>(mi.extra.get()); };
        return *this;
    }

    // ---- properties ----
    // Getter: R (T::*)() const (or non-const); setter: void (T::*)(A).
    template <class G>
        requires std::is_member_function_pointer_v<G>
    TypeBuilder& property(std::string n, G getter, std::uint32_t flags = 0) {
        // Passing NoSetter leaves out both the Writable flag and rawSet.
        return propertyImpl(std::move(n), getter, detail::NoSetter{}, flags);
    }
    template <class G, class S>
        requires(std::is_member_function_pointer_v<G> && std::is_member_function_pointer_v<S>)
    TypeBuilder& property(std::string n, G getter, S setter, std::uint32_t flags = 0) {
        return propertyImpl(std::move(n), getter, setter, flags);
    }
    template <class R>
    TypeBuilder& staticProperty(std::string n, R (*getter)(), std::uint32_t flags = 0) {
        // The null pointer is given a type so that A can be deduced as R; a bare nullptr would not
        // match the overload below.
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
        // Both overloads end here with the same pointer type, so a missing setter shows only at
        // run time. The flag above uses the same test, which keeps Writable and rawSet in
        // agreement.
        if (setter)
            m.rawSet = [](const MemberInfo& mi, void*, const Value& v, std::string* error) -> bool {
                // Unboxes into a local first, so the setter does not run when the value is of the
                // wrong kind.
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
        // C is deduced apart from T because a pointer to an inherited method names the base class
        // that declares it. The const and non-const overloads meet in method0, which takes the
        // whole pointer type as F.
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
        // R and A are passed on explicitly, since method1 sees only the opaque pointer type F and
        // cannot deduce them.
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
            // The stated return type keeps a returned reference a reference. Left to deduction,
            // the lambda would return by value and make a copy.
            return detail::CallAndBox<R>([&]() -> R { return f(); }, task);
        };
        return *this;
    }
    template <class R, class A>
    TypeBuilder& method(std::string n, R (*fn)(A), std::uint32_t flags = 0) {
        MemberInfo& m = detail::AddMember(t_, MemberInfo::Kind::Method, std::move(n), detail::ReturnTypeOf<R>(),
                                          flags | MemberFlags::Public | MemberFlags::Static);
        m.returnKind_ = detail::ReturnKindOf<R>();
        // The one entry makes parameterCount 1. The accessor below reads args[0] without checking,
        // so its caller must supply one argument.
        m.params_.push_back(detail::ArgTypeOf<A>());
        detail::StoreData(m, fn);
        m.rawCall = [](const MemberInfo& mi, void*, const Value* args, Task* task, std::string* error) -> Value {
            detail::Bare<A> a{};
            // The function is not called when its argument does not fit. The empty Value is also
            // what a void function returns, so only error tells the two apart.
            if (!detail::UnboxArg<A>(mi, args[0], a, error)) return Value();
            auto f = detail::LoadData<R (*)(A)>(mi);
            return detail::CallAndBox<R>([&]() -> R { return f(std::move(a)); }, task);
        };
        return *this;
    }

    // ---- events ----
    TypeBuilder& event(std::string n, const TypeInfo* handlerType = nullptr, std::uint32_t flags = 0) {
        // An event is a description only: a name, flags and perhaps a handler type, with no
        // accessors set.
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
        // A null interface is ignored. The null cast records the relation without a way to convert
        // pointers.
        if (iface) t_->ifaces_.push_back({iface, nullptr});
        return *this;
    }

private:
    TypeInfo* t_;

    // Does the work of both property overloads. The setter's presence is a compile-time matter
    // here, as NoSetter could neither be called nor tested for null.
    template <class G, class S>
    TypeBuilder& propertyImpl(std::string n, G getter, S setter, std::uint32_t flags) {
        constexpr bool hasSetter = !std::is_same_v<S, detail::NoSetter>;
        using R = decltype((std::declval<T&>().*getter)());
        using P = detail::Bare<R>;
        // The accessors below load this same local type, which keeps StoreData and LoadData in
        // step. With NoSetter it still fits: 16 bytes for the getter and one for the empty struct,
        // padded to 24.
        struct Fns {
            G g;
            S s;
        };
        // A getter returning a pointer to an engine object makes a property of the object's class,
        // as in ReturnTypeOf.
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
                    // UnboxArg also handles setters that take object pointers. On failure the
                    // setter is not called, so the property keeps its value.
                    if (!detail::UnboxArg<A>(mi, v, x, error)) return false;
                    (static_cast<T*>(self)->*f.s)(std::move(x));
                    return true;
                };
            using A = typename detail::SetterArg<S>::type;
            // Added beside rawSet, not in its place. A setter taking const std::string& receives
            // the caller's text itself, while one taking std::string by value still makes its own
            // copy.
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
            // The cast is to T even when the method belongs to a base class; the call through the
            // member pointer then converts T to that base.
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
            // Starts as null or zero for pointers and numbers. The bare parameter type must be
            // default constructible, or the registration does not compile.
            detail::Bare<A> a{};
            if (!detail::UnboxArg<A>(mi, args[0], a, error)) return Value();
            auto f = detail::LoadData<F>(mi);
            T* obj = static_cast<T*>(self);
            // The argument is moved, as the local is not used again. This serves parameters taken
            // by value or by const reference; a non-const lvalue reference would not bind.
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
        // Entries keep the order of the calls, and repeated names or values are not filtered here.
        // Each value is widened to 64 signed bits: TextAnchor::MiddleCenter is stored as 4, and an
        // unsigned 64-bit value above the signed maximum turns negative.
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
// Builds the description of T in three steps: defaults drawn from its C++ traits, then the
// describe block, which may override them, then RegisterBuilt. It runs from the initialiser of a
// namespace-scope constant in the macro below, so a describe block must not rely on the order in
// which other source files register.
template <class T, class B>
bool RegisterType(void (*describe)(TypeTag<T>, TypeBuilder<T>&)) {
    TypeInfo* t = Slot<T>();
    // A second registration of the same type stops here, so its members are not added twice.
    if (t->isRegistered()) return true;
    const TypeInfo* base = nullptr;
    if constexpr (!std::is_same_v<B, NoBase>) {
        static_assert(std::is_base_of_v<B, T>, "ENGINE_TYPE: the base must be a base class");
        // Takes only the address of the base's slot. The base may belong to a source file that is
        // initialised later, so it need not be registered yet.
        base = Slot<B>();
        // Casting through T lets the compiler apply any offset between T and B, which matters with
        // several base classes.
        t->toBase_ = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    }
    if constexpr (std::is_base_of_v<Component, T>) t->flags_ |= TypeInfo::kComponent;
    if constexpr (std::is_base_of_v<Object, T>) {
        t->flags_ |= TypeInfo::kEngineObject;
        // Instances hold engine objects as Object*, so these two lead from there to T. The checked
        // one gives null for an object of another class; the other needs the class to be known
        // already.
        t->fromObject_ = [](Object* o) -> void* { return dynamic_cast<T*>(o); };
        t->downcast_ = [](Object* o) -> void* { return static_cast<T*>(o); };
    }
    if constexpr (std::is_enum_v<T>) {
        t->flags_ |= TypeInfo::kEnum | TypeInfo::kValueType;
        t->underlying_ = TypeOf<std::underlying_type_t<T>>();
        // The zero is made even when no enumerator has that value.
        t->create_ = [] { return Value(EnumValue{Slot<T>(), 0}); };
    } else if constexpr (std::is_class_v<T> && !std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        // A component is made on a node, so it gets addTo_ and no create_. Other engine objects
        // get neither here and rely on factory() in their block.
        if constexpr (std::is_base_of_v<Component, T>) {
            t->addTo_ = [](Node* n) -> Component* { return n->AddComponent<T>(); };
        } else if constexpr (!std::is_base_of_v<Object, T>) {
            t->create_ = [] {
                // The shared pointer to void still remembers how to delete a T, so the last holder
                // destroys it properly. The slot beside it says which type the pointer stands for.
                auto sp = std::make_shared<T>();
                return Value(PlainRef{std::static_pointer_cast<void>(sp), Slot<T>()});
            };
            if constexpr (std::is_copy_constructible_v<T>) {
                // The two belong together: a copy made here is owned by the caller and must go to
                // destroy_ of the same type, since a void* cannot be deleted correctly by itself.
                t->copy_ = [](const void* p) -> void* { return new T(*static_cast<const T*>(p)); };
                t->destroy_ = [](void* p) { delete static_cast<T*>(p); };
            }
        }
    }
    if constexpr (std::is_class_v<T> && std::is_abstract_v<T>) t->flags_ |= TypeInfo::kAbstract;
    TypeBuilder<T> r(t);
    // Runs after the defaults so that calls such as factory() and noFactory() can replace them.
    // The TypeTag argument picks the right overload, as each block defines a function of the same
    // name.
    describe(TypeTag<T>{}, r);
    // Has to wait until after the block, because only valueType() in the block tells a structure
    // from a shared class.
    if constexpr (std::is_class_v<T> && std::is_default_constructible_v<T> && std::is_copy_constructible_v<T> &&
                  !std::is_base_of_v<Object, T> && !std::is_abstract_v<T>) {
        // Structures are created as boxed values, not as shared objects.
        if (t->isValueType() && !t->factorySet_) t->create_ = [] { return ValueTraits<T>::box(T{}); };
    }
    // Comes last, when the names, flags and members from the block are all in place.
    RegisterBuilt(t, base, CppName<T>());
    // The result carries no news; it gives the macro a value to initialise its constant with,
    // which is what makes this function run.
    return true;
}
}  // namespace detail

}  // namespace engine

// Two levels are needed because ## does not expand its operands. The outer macro expands
// __COUNTER__ first, giving a name such as engine_type_registered_3; with one level each use in a
// file would declare the same name and clash.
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
