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
//
// The registry is kept in one file a concept:
//   platform/type_info.hpp          type and member descriptions, Instance
//   platform/type_registry.hpp      Types: look-up by name, base types, ChangeType
//   platform/member_accessor.hpp    MemberAccessor: a member looked up once
//   platform/value_traits.hpp       TypeOf<T>, ValueTraits<T>: C++ values <-> Value
//   platform/typed_collections.hpp  List<T>, Array<T>, Dict<K, V>
//   platform/type_builder.hpp       TypeBuilder<T>, ENGINE_TYPE, ENGINE_ENUM
// Include this file; it brings them all.
#pragma once

#include "platform/member_accessor.hpp"
#include "platform/node.hpp"
#include "platform/object.hpp"
#include "platform/task.hpp"
#include "platform/type_builder.hpp"
#include "platform/type_info.hpp"
#include "platform/type_registry.hpp"
#include "platform/typed_collections.hpp"
#include "platform/value.hpp"
#include "platform/value_traits.hpp"
