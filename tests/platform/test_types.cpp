// The type registry: declaration, look-up by name, member access across value
// kinds, methods and tasks by name, subclass and interface tests, creation,
// copying nodes, and a walk that round-trips every registered member.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/types.hpp"

namespace TypesTest {

using engine::Ref;
using engine::Task;

// ---- A block-like base and a derived component, declared as other folders do ----

class Function : public engine::Component {
public:
    int status = 0;
    bool debug = false;
    int legacy = 0;
    // Static, so the value is shared by objects of this class and of derived ones and outlives
    // each test. The flags test writes 4 here through the registry without an object.
    static inline int instances = 0;
    int trigs = 0;
    // The counter sits in the base so that overrides which call up to it still count. The method
    // tests use this to show that a call through the base's registered entry reaches the override.
    virtual void Trig() { ++trigs; }
    int level() const { return level_; }
    void setLevel(int l) { level_ = l < 0 ? 0 : l; }  // clamps, so a property is not a plain field
    int readOnly() const { return 7; }

private:
    int level_ = 1;
};
// The order of the field calls is part of what is tested: fields() must list them this way, with
// the static and the constant among them. Item and hidden reuse the accessors of other properties
// on purpose, so that any difference in behaviour comes from their flags alone.
ENGINE_TYPE(Function, engine::Component) {
    r.field("status", &Function::status)
        .field("debug", &Function::debug)
        .field("legacy", &Function::legacy, engine::MemberFlags::Obsolete)
        .staticField("instances", &Function::instances)
        .constant("Version", 100)
        .property("level", &Function::level, &Function::setLevel)
        .property("readOnly", &Function::readOnly)
        .property("Item", &Function::level, &Function::setLevel, engine::MemberFlags::Indexed)
        .property("hidden", &Function::readOnly, engine::MemberFlags::NonPublic)
        .method("Trig", &Function::Trig)
        .event("onTrig");
}

class PLUS : public Function {
public:
    float x = 0, y = 0, output = 0;
    Ref<engine::Node> target;
    int adds = 0;
    // Calls the base first so that trigs keeps counting, then computes. With x = 2 and y = 3 one
    // call leaves output at 5 and raises trigs by 1.
    void Trig() override {
        Function::Trig();
        output = x + y;
    }
    void Add() { adds += 1; }
    void Add(int n) { adds += n; }
    // The overloads leave different marks, so a wrong choice shows in adds: no argument adds 1,
    // the int 10 adds 10, and the float 1.0 would add 10 times its value, cut to an int.
    void Add(float f) { adds += static_cast<int>(f * 10); }
    float Sum() const { return x + y; }
    engine::Node* Where() const { return target.get(); }
    void Point(engine::Node* n) { target = n; }
    static int Twice(int v) { return v * 2; }
    // Static and not registered: the tests set it to 0 by hand before they start a task, since it
    // keeps its value from one run to the next.
    static inline int frames = 0;
    // Counts before it waits, so the call that starts the task already raises frames to 1. The
    // next two steps raise it to 2 and 3, and a third step is needed to resume from the last wait
    // and end the loop. Tests that count steps depend on this order.
    Task Count3() {
        for (int i = 0; i < 3; ++i) {
            ++frames;
            co_await engine::NextFrame{};
        }
    }
    // The assignment comes after the await, so output becomes 99 only once the inner task has run
    // to its end; a wrapper that did not wait would set it too early.
    Task Wrapper() {
        co_await Count3();
        output = 99;
    }
    void Throws() { throw std::runtime_error("boom"); }
};
// Add is overloaded, so a plain &PLUS::Add would not tell the compiler which function is meant;
// the casts pick one each and give three entries of the same name. Trig is registered here again
// although the base has it, which gives PLUS its own declaration to be found first.
ENGINE_TYPE(PLUS, Function) {
    r.field("x", &PLUS::x)
        .field("y", &PLUS::y)
        .field("output", &PLUS::output)
        .field("target", &PLUS::target)
        .field("adds", &PLUS::adds)
        .method("Trig", &PLUS::Trig)
        .method("Add", static_cast<void (PLUS::*)()>(&PLUS::Add))
        .method("Add", static_cast<void (PLUS::*)(int)>(&PLUS::Add))
        .method("Add", static_cast<void (PLUS::*)(float)>(&PLUS::Add))
        .method("Sum", &PLUS::Sum)
        .method("Where", &PLUS::Where)
        .method("Point", &PLUS::Point)
        .method("Twice", &PLUS::Twice)
        .method("Count3", &PLUS::Count3)
        .method("Wrapper", &PLUS::Wrapper)
        .method("Throws", &PLUS::Throws);
}

// ---- A structure and a plain class ----

struct Pair {
    int a = 0;
    std::string b;
};
// The call to valueType makes created instances structures: copying a Value that holds a Pair
// copies the Pair. Record below is registered without it, so its instances are shared between
// copies of the Value. The creation test checks both.
ENGINE_TYPE(Pair, engine::NoBase) {
    r.valueType().field("a", &Pair::a).field("b", &Pair::b);
}

class Record {
public:
    std::string label = "r";
    int count = 0;
};
ENGINE_TYPE(Record, engine::NoBase) {
    r.field("label", &Record::label).field("count", &Record::count);
}

// The gap in the numbers is deliberate in its effect: the third entry has index 2 but value 5, so
// a mix-up of index and value fails, and 2 is a value with no name to look up.
enum class Mode : std::int32_t { Off = 0, On = 1, Auto = 5 };
ENGINE_ENUM(Mode) {
    r.value("Off", Mode::Off).value("On", Mode::On).value("Auto", Mode::Auto);
}

// ---- A component with a field of every kind ----

class Kinds : public engine::Component {
public:
    // The order of the plain fields matters to the short path test. There c follows b, u32 follows
    // i32, u64 follows i64 and m follows d, so a store that is wider than its field would disturb
    // a neighbour whose value is checked. Keep these pairs together when adding fields.
    bool b = false;
    char16_t c = u'a';
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::uint16_t u16 = 0;
    int i32 = 0;
    unsigned u32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    engine::Decimal m;
    std::string s;
    engine::DateTime when;
    Mode mode = Mode::Off;
    engine::Vector2 v2;
    engine::Vector3 v3;
    engine::Vector4 v4;
    engine::Quaternion q;
    engine::Color col;
    engine::Color32 col32;
    engine::Rect rect;
    engine::Bounds bounds;
    engine::Matrix4x4 matrix;
    Ref<engine::Node> cell;
    Ref<engine::Component> comp;
    engine::Value any;
    const engine::TypeInfo* type = nullptr;
    engine::List<std::string> texts;
    engine::List<Ref<engine::Node>> cells;
    // Starts with two elements, while the member test assigns an array of three: the write
    // replaces the array as a whole, so the lengths need not agree.
    engine::Array<int> numbers{2};
    engine::Dict<std::string, int> table;
    // A std::vector has no shared storage to hand out, so it is boxed as a new array at every
    // read. Lists, by contrast, are shared between the field and the Value, and the tests treat
    // the two differently for that reason.
    std::vector<float> floats;
    Pair pair;
    std::shared_ptr<Record> record;
};
ENGINE_TYPE(Kinds, engine::Component) {
    r.field("b", &Kinds::b)
        .field("c", &Kinds::c)
        .field("i8", &Kinds::i8)
        .field("u8", &Kinds::u8)
        .field("i16", &Kinds::i16)
        .field("u16", &Kinds::u16)
        .field("i32", &Kinds::i32)
        .field("u32", &Kinds::u32)
        .field("i64", &Kinds::i64)
        .field("u64", &Kinds::u64)
        .field("f", &Kinds::f)
        .field("d", &Kinds::d)
        .field("m", &Kinds::m)
        .field("s", &Kinds::s)
        .field("when", &Kinds::when)
        .field("mode", &Kinds::mode)
        .field("v2", &Kinds::v2)
        .field("v3", &Kinds::v3)
        .field("v4", &Kinds::v4)
        .field("q", &Kinds::q)
        .field("col", &Kinds::col)
        .field("col32", &Kinds::col32)
        .field("rect", &Kinds::rect)
        .field("bounds", &Kinds::bounds)
        .field("matrix", &Kinds::matrix)
        .field("cell", &Kinds::cell)
        .field("comp", &Kinds::comp)
        .field("any", &Kinds::any)
        .field("type", &Kinds::type)
        .field("texts", &Kinds::texts)
        .field("cells", &Kinds::cells)
        .field("numbers", &Kinds::numbers)
        .field("table", &Kinds::table)
        .field("floats", &Kinds::floats)
        .field("pair", &Kinds::pair)
        .field("record", &Kinds::record);
}

// ---- Recogniser-like plain classes: nested versions, a generic interface, an interface ----

class IPreBuild {
public:
    virtual ~IPreBuild() = default;
    virtual void OnBuild() = 0;
};
// Registered as an interface, so a class takes it up through implements and not as its base in
// ENGINE_TYPE. Its method can still be looked up here and invoked on an object of an implementing
// class.
ENGINE_TYPE(IPreBuild, engine::NoBase) {
    r.interface().method("OnBuild", &IPreBuild::OnBuild);
}

// Called both while Family::V1_1 registers and later from the tests, so repeated calls must yield
// the same definition; the subclass test compares the pointers. The 1 is the number of type
// arguments, which shows up after the backtick in the full name.
inline const engine::TypeInfo* UpgradeFromDefinition() {
    return engine::Types::DefineGeneric("TypesTest", "TypesTest.UpgradeFrom", 1, true);
}

class Is {
public:
    virtual ~Is() = default;
    virtual bool Def(engine::Node* cell) = 0;
};
// Def is pure virtual, so there is no way to construct an Is. The registry has to notice this: the
// tests expect isAbstract to be true and create to refuse with a message that says abstract.
ENGINE_TYPE(Is, engine::NoBase) {
    r.method("Def", &Is::Def);
}

class Family : public Is {
public:
    bool Def(engine::Node* cell) override { return cell != nullptr; }
    // The nested versions derive from Family itself, and a base class must be complete. So they
    // are just declared here and defined after the class, outside its body.
    class V1;
    class V1_1;
};
ENGINE_TYPE(Family, Is) {}

class Family::V1 : public Family {
public:
    // The base check runs first and the && stops on false, so a null cell gives false before its
    // name is read. A cell named v1 gives true, one named n gives false.
    bool Def(engine::Node* cell) override { return Family::Def(cell) && cell->name() == "v1"; }
};
ENGINE_TYPE(Family::V1, Family) {}

class Family::V1_1 : public Family::V1, public IPreBuild {
public:
    int built = 0;
    void OnBuild() override { ++built; }
};
// The macro names the one base that the registry follows for isSubclassOf; IPreBuild, the second
// C++ base, has to be stated through implements. The last line makes a generic interface with V1
// as its argument, so the type records which version it upgrades from in a form that can be
// searched.
ENGINE_TYPE(Family::V1_1, Family::V1) {
    r.field("built", &Family::V1_1::built)
        .implements<IPreBuild>()
        .implements(engine::Types::MakeGeneric(UpgradeFromDefinition(), {engine::TypeOf<Family::V1>()}));
}

// A component that notes what it saw when it woke (copies must be filled before Awake).
class Waker : public engine::Component {
public:
    int value = 0;
    // Stays -1 until Awake runs, which tells a component that never woke from one that woke with
    // value 0. It is not registered, so copying by registered members cannot carry it over: a 7
    // seen on a copy must come from the copy's own Awake.
    int seenAtAwake = -1;
    Ref<engine::Component> partner;
    // A list of references needs two things from a copy: a new list, and a look at each element to
    // decide whether it points into the copied subtree or out of it. The copy test puts one
    // element of both sorts in here.
    engine::List<Ref<engine::Node>> refs;
    void Awake() override { seenAtAwake = value; }
};
ENGINE_TYPE(Waker, engine::Component) {
    r.field("value", &Waker::value).field("partner", &Waker::partner).field("refs", &Waker::refs);
}

// Declared before its base declares itself, as happens when the two live in
// different files: nothing may depend on the order in which declarations run.
class LateBase : public engine::Component {
public:
    int inherited = 0;
};
class EarlyDerived : public LateBase {
public:
    int own = 0;
    class Inner {
    public:
        int v = 0;
    };
};
// The nested type is registered before the type that encloses it, and that one before its base.
// The full name with the plus sign and the inherited field must come out right nonetheless, so
// links between types cannot be fixed while a single declaration runs.
ENGINE_TYPE(EarlyDerived::Inner, engine::NoBase) {}
ENGINE_TYPE(EarlyDerived, LateBase) {
    r.field("own", &EarlyDerived::own);
}
ENGINE_TYPE(LateBase, engine::Component) {
    r.field("inherited", &LateBase::inherited);
}

}  // namespace TypesTest

namespace {

using namespace engine;
using TypesTest::Kinds;
using TypesTest::PLUS;

class TypesFixture : public ::testing::Test {
protected:
    // Members are built in the order they are declared and destroyed in reverse. The engine
    // therefore exists before the log capture starts and before the node is created, and it
    // outlives the capture. The node is a bare pointer that the fixture does not delete.
    Engine eng;
    LogCapture log;
    Node* node = Node::Create("n");
};

// ---------------- Names and look-up ----------------

TEST(TypeNames, DeclaredTypesAreFoundInEveryNameForm) {
    const TypeInfo* plus = TypeOf<PLUS>();
    EXPECT_EQ(plus->name(), "PLUS");
    EXPECT_EQ(plus->namespaceName(), "TypesTest");
    EXPECT_EQ(plus->library(), "TypesTest");
    EXPECT_EQ(plus->fullName(), "TypesTest.PLUS");
    EXPECT_EQ(plus->assemblyQualifiedName(),
              "TypesTest.PLUS, TypesTest, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
    // The stored form puts the library first, then a colon, then the full name. Find has to accept
    // it as well as the comma form with the library last, with or without the version part.
    EXPECT_EQ(plus->storedName(), "TypesTest:TypesTest.PLUS");
    // Comparing pointers is enough, as a type has one TypeInfo. The forms differ in where the
    // library stands and how much of it is given; the last has spaces around it, which must be
    // ignored.
    for (const char* name : {"TypesTest.PLUS", "TypesTest:TypesTest.PLUS", "TypesTest.PLUS, TypesTest",
                             "TypesTest.PLUS, TypesTest, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null",
                             " TypesTest.PLUS "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Types::Find(name), plus);
    }
    // A simple name gives the first registered type of that name; the system's
    // own PLUS may have registered before this fixture's, as link order decides.
    const TypeInfo* firstPlus = nullptr;
    for (const TypeInfo* t : Types::All())
        if (t->name() == "PLUS") { firstPlus = t; break; }
    EXPECT_EQ(Types::FindSimple("PLUS"), firstPlus);
    EXPECT_NE(firstPlus, nullptr);
    // The name alone would be found, as shown above. With a library given as the second argument
    // the type must also belong to it, so the answer is null and not the type from elsewhere.
    EXPECT_EQ(Types::Find("TypesTest.PLUS", "Other"), nullptr) << "a library that does not hold it";

    const TypeInfo* v1 = TypeOf<TypesTest::Family::V1>();
    EXPECT_EQ(v1->fullName(), "TypesTest.Family+V1");
    EXPECT_EQ(v1->name(), "V1");
    EXPECT_EQ(v1->namespaceName(), "TypesTest");
    EXPECT_EQ(v1->declaringType(), TypeOf<TypesTest::Family>());
    EXPECT_TRUE(v1->isNested());
    EXPECT_EQ(Types::Find("TypesTest.Family+V1"), v1);
    EXPECT_EQ(Types::Find("TypesTest.Family.V1"), v1) << "one level of nesting may be written with a dot";
    // V1_1 derives from V1 but is written inside Family, and declaringType follows the nesting,
    // not the inheritance. The name also contains V1 as its beginning, so a search that stops at a
    // partial match would give the wrong type.
    EXPECT_EQ(Types::Find("TypesTest.Family+V1_1")->declaringType(), TypeOf<TypesTest::Family>());
}

TEST(TypeNames, UnregisteredNamesAnswerNone) {
    // The list mixes names that are well formed but unknown, such as System.IO.File, with
    // malformed ones: a tail after the array brackets, a missing half around a colon or comma,
    // unbalanced brackets, two arguments for a list that takes one. They must all end in null,
    // without an exception or a type guessed from the readable part.
    for (const char* name : {"", " ", "Nope", "TypesTest.Nope", "System.IO.File", "TypesTest.PLUS+Inner",
                             "TypesTest.PLUS[]x", "System.Collections.Generic.List`1[[Nope, X]]",
                             "System.Collections.Generic.List`1[System.String,System.String]", "TypesTest:", ":",
                             "TypesTest.PLUS,", "[[[", "]]]", "a..b", "std::string", "engine::Node"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Types::Find(name), nullptr);
    }
    // Null is expected even for TypesTest, a library name that registered types carry, and for the
    // name of a real shared library. Being known to the registry does not make a library loadable
    // by name.
    EXPECT_EQ(Types::LoadLibrary("TypesTest"), nullptr);
    EXPECT_EQ(Types::LoadLibrary("libc.so.6"), nullptr);
    EXPECT_EQ(Types::LoadLibrary(""), nullptr);
}

TEST(TypeNames, BaseLibraryTypesHaveTheirIdentity) {
    // The two flags are separate because they do not follow from each other: Int32 is primitive
    // and a value type, Decimal and DateTime are value types but not primitive, and String is
    // neither.
    struct C {
        const TypeInfo* t;
        const char* name;
        bool primitive, value;
    } cases[] = {
        {Types::Bool(), "System.Boolean", true, true},    {Types::Byte(), "System.Byte", true, true},
        {Types::SByte(), "System.SByte", true, true},     {Types::Char(), "System.Char", true, true},
        {Types::Int16(), "System.Int16", true, true},     {Types::UInt16(), "System.UInt16", true, true},
        {Types::Int32(), "System.Int32", true, true},     {Types::UInt32(), "System.UInt32", true, true},
        {Types::Int64(), "System.Int64", true, true},     {Types::UInt64(), "System.UInt64", true, true},
        {Types::Single(), "System.Single", true, true},   {Types::Double(), "System.Double", true, true},
        {Types::DecimalType(), "System.Decimal", false, true}, {Types::String(), "System.String", false, false},
        {Types::DateTimeType(), "System.DateTime", false, true}, {Types::ObjectType(), "System.Object", false, false},
        {Types::DBNull(), "System.DBNull", false, false}, {Types::TypeType(), "System.Type", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.t->fullName(), c.name);
        EXPECT_EQ(c.t->library(), "mscorlib");
        EXPECT_EQ(Types::Find(std::string("mscorlib:") + c.name), c.t);
        EXPECT_EQ(c.t->isPrimitive(), c.primitive);
        EXPECT_EQ(c.t->isValueType(), c.value);
        // This holds for value types as well: an int can be assigned to System.Object because it
        // can be boxed. Object itself passes too, though it has no base, as the last check of the
        // test shows.
        EXPECT_TRUE(c.t->isAssignableTo(Types::ObjectType()));
    }
    EXPECT_EQ(TypeOf<int>(), Types::Int32());
    EXPECT_EQ(TypeOf<std::string>(), Types::String());
    EXPECT_EQ(TypeOf<Value>(), Types::ObjectType());
    EXPECT_TRUE(Types::String()->isAssignableTo(Types::IEnumerable()));
    EXPECT_EQ(Types::ObjectType()->base(), nullptr);
}

// Uses the types whose declarations stand in the wrong order above. The links must be complete by
// the time they are asked for, so the test looks at the base chain, the merged field list and the
// nested name, then writes the inherited field on a real component.
TEST(TypeNames, DeclarationOrderDoesNotMatter) {
    using namespace TypesTest;
    const TypeInfo* d = TypeOf<EarlyDerived>();
    EXPECT_TRUE(d->isComponent());
    EXPECT_TRUE(d->isSubclassOf(TypeOf<LateBase>()));
    EXPECT_TRUE(d->isSubclassOf(TypeOf<Component>()));
    ASSERT_NE(d->field("inherited"), nullptr);
    // Two fields: the inherited one first, then own. The base had not registered its field when
    // the derived type was declared, so a list collected at that moment would hold one entry.
    EXPECT_EQ(d->fields().size(), 2u);
    EXPECT_EQ(d->fields()[0]->name(), "inherited");
    EXPECT_EQ(TypeOf<EarlyDerived::Inner>()->fullName(), "TypesTest.EarlyDerived+Inner");
    Engine eng;
    Node* n = Node::Create("n");
    Component* c = n->AddComponent(d);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Types::Set(c, "inherited", Value(3)));
    EXPECT_EQ(static_cast<EarlyDerived*>(c)->inherited, 3);
}

// ---------------- Kinds of types ----------------

TEST(TypeKinds, GenericListsArraysAndDictionariesAreMadeFromElementTypes) {
    const TypeInfo* l = Types::ListOf(Types::String());
    EXPECT_EQ(l, TypeOf<List<std::string>>());
    // Asking twice must give the same pointer. The other tests compare types with ==, so a second
    // TypeInfo for the same list would make equal types look different.
    EXPECT_EQ(l, Types::ListOf(Types::String())) << "made once";
    EXPECT_TRUE(l->isGeneric());
    EXPECT_FALSE(l->isGenericDefinition());
    EXPECT_TRUE(l->isList());
    EXPECT_EQ(l->genericDefinition(), Types::ListDefinition());
    ASSERT_EQ(l->typeArguments().size(), 1u);
    EXPECT_EQ(l->elementType(), Types::String());
    EXPECT_EQ(l->name(), "List`1");
    EXPECT_EQ(l->namespaceName(), "System.Collections.Generic");
    EXPECT_EQ(Types::Find(l->fullName()), l);
    EXPECT_EQ(Types::Find("System.Collections.Generic.List`1[System.String]"), l);
    EXPECT_EQ(Types::Find(l->assemblyQualifiedName()), l);
    EXPECT_TRUE(l->isAssignableTo(Types::IEnumerable()));
    Value made = l->create();
    EXPECT_EQ(made.kind(), Value::Kind::List);
    EXPECT_EQ(made.type(), l);

    const TypeInfo* ln = TypeOf<List<Ref<Node>>>();
    // Ref is a C++ wrapper that does not appear in the registry's view: the element type is Node
    // and the full name says engine.Node. That name, with the argument's whole qualified name in
    // double brackets, must be readable by Find again.
    EXPECT_EQ(ln->elementType(), TypeOf<Node>());
    EXPECT_EQ(ln->fullName(),
              "System.Collections.Generic.List`1[[engine.Node, engine, Version=1.0.0.0, Culture=neutral, "
              "PublicKeyToken=null]]");
    EXPECT_EQ(Types::Find(ln->fullName()), ln);

    const TypeInfo* a = Types::ArrayOf(TypeOf<Vector3>());
    EXPECT_TRUE(a->isArray());
    EXPECT_EQ(a->fullName(), "engine.Vector3[]");
    EXPECT_EQ(a->elementType(), TypeOf<Vector3>());
    EXPECT_EQ(a->base(), Types::ArrayType());
    EXPECT_EQ(Types::Find("engine.Vector3[]"), a);
    // A std::vector and an array made by the registry share one type, so a vector field accepts an
    // array Value of the same element type.
    EXPECT_EQ(TypeOf<std::vector<Vector3>>(), a);

    const TypeInfo* d = Types::DictionaryOf(Types::String(), Types::Int32());
    EXPECT_TRUE(d->isDictionary());
    EXPECT_EQ(d->typeArguments().size(), 2u);
    EXPECT_EQ(Types::Find(d->fullName()), d);

    std::string err;
    // Four ways to go wrong: two arguments where the definition takes one, a type that is no
    // definition, no definition at all, and a null argument. The answer is null each time. The
    // error text is checked after the first call, as later calls reuse the string.
    EXPECT_EQ(Types::MakeGeneric(Types::ListDefinition(), {Types::String(), Types::Int32()}, &err), nullptr);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(Types::MakeGeneric(Types::Int32(), {Types::String()}, &err), nullptr);
    EXPECT_EQ(Types::MakeGeneric(nullptr, {}, &err), nullptr);
    EXPECT_EQ(Types::MakeGeneric(Types::ListDefinition(), {nullptr}, &err), nullptr);
}

TEST(TypeKinds, EnumerationsHaveNamesAndValues) {
    const TypeInfo* t = TypeOf<TypesTest::Mode>();
    EXPECT_TRUE(t->isEnum());
    EXPECT_TRUE(t->isValueType());
    EXPECT_EQ(t->base(), Types::EnumType());
    EXPECT_EQ(t->enumUnderlyingType(), Types::Int32());
    ASSERT_EQ(t->enumEntries().size(), 3u);
    EXPECT_EQ(t->enumEntries()[2].name, "Auto");
    EXPECT_EQ(t->enumEntries()[2].value, 5);
    EXPECT_EQ(t->enumName(1), "On");
    // A number without a name gives an empty string, not an error, so a caller has to test for it.
    // In the other direction enumValue returns a bool and matches case: auto does not find Auto.
    EXPECT_EQ(t->enumName(2), "");
    // Starts at a number that no entry has, so the 5 checked below must have been written by the
    // call.
    std::int64_t v = -1;
    EXPECT_TRUE(t->enumValue("Auto", v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(t->enumValue("auto", v));
    // A created enum value is 0 whatever names exist; here that happens to be Off.
    EXPECT_EQ(t->create(), Value::Enum(t, 0));
}

TEST(TypeKinds, SubclassAndInterfaceTests) {
    using namespace TypesTest;
    const TypeInfo* is = TypeOf<Is>();
    const TypeInfo* fam = TypeOf<Family>();
    const TypeInfo* v1 = TypeOf<Family::V1>();
    const TypeInfo* v11 = TypeOf<Family::V1_1>();
    EXPECT_TRUE(v11->isSubclassOf(v1));
    EXPECT_TRUE(v11->isSubclassOf(is));
    EXPECT_FALSE(v1->isSubclassOf(v1)) << "a type is not its own subclass";
    EXPECT_FALSE(fam->isSubclassOf(v1));
    EXPECT_TRUE(is->isAbstract());
    EXPECT_FALSE(v1->isAbstract());
    // Null is a legal argument and simply gives false, so a look-up that failed can be passed
    // straight in.
    EXPECT_FALSE(v11->isSubclassOf(nullptr));
    EXPECT_TRUE(TypeOf<PLUS>()->isSubclassOf(TypeOf<Component>()));
    EXPECT_TRUE(TypeOf<PLUS>()->isSubclassOf(TypeOf<Object>()));
    EXPECT_TRUE(TypeOf<PLUS>()->isSubclassOf(Types::ObjectType()));
    EXPECT_TRUE(TypeOf<PLUS>()->isComponent());
    EXPECT_TRUE(TypeOf<Transform>()->isComponent());
    EXPECT_FALSE(TypeOf<Node>()->isComponent());
    EXPECT_TRUE(TypeOf<Node>()->isEngineObject());

    // The generic interface a version declares: its name and its one type argument.
    std::vector<const TypeInfo*> upgradeSources;
    // Finds the interface by its shape, the way code without the C++ type would: generic, a name
    // that contains UpgradeFrom, one type argument. The name is searched and not compared whole
    // because it also carries the argument count. The type argument is then the version upgraded
    // from.
    for (const TypeInfo* i : v11->interfaces())
        if (i->isGeneric() && i->name().find("UpgradeFrom") != std::string::npos && i->typeArguments().size() == 1)
            upgradeSources.push_back(i->typeArguments()[0]);
    ASSERT_EQ(upgradeSources.size(), 1u);
    EXPECT_EQ(upgradeSources[0], v1);
    // Makes the closed interface a second time. It must be the very type stored when V1_1
    // registered, otherwise implements and isAssignableTo below would answer no.
    const TypeInfo* up = Types::MakeGeneric(UpgradeFromDefinition(), {v1});
    EXPECT_TRUE(up->isInterface());
    EXPECT_EQ(up->genericDefinition(), UpgradeFromDefinition());
    EXPECT_TRUE(v11->implements(up));
    EXPECT_TRUE(v11->isAssignableTo(up));
    // Interfaces pass from a base to derived types and not the other way, so V1 does not gain what
    // V1_1 declares.
    EXPECT_FALSE(v1->implements(up));
    EXPECT_TRUE(v11->implements(TypeOf<IPreBuild>()));
    EXPECT_EQ(Types::Find(up->fullName()), up);
    EXPECT_EQ(up->fullName(),
              "TypesTest.UpgradeFrom`1[[TypesTest.Family+V1, TypesTest, Version=1.0.0.0, Culture=neutral, "
              "PublicKeyToken=null]]");
}

// ---------------- Members ----------------

struct MemberCase {
    const char* member;
    // Values carry their kind, so the C++ type used to build one matters: Value(1) is an int,
    // Value(std::int64_t(1)) a long and Value(1.0) a double. The table relies on that to state a
    // wrong kind.
    Value value;
    bool ok;
};

TEST_F(TypesFixture, MemberWritesAndReadsAcrossValueKinds) {
    auto* k = node->AddComponent<Kinds>();
    Node* other = Node::Create("other");
    auto* plus = other->AddComponent<PLUS>();
    // Kept in a variable beside the table, since the case copies the Value and both refer to one
    // list. After the loop the test adds an item through this variable and looks for it in the
    // component's field.
    Value list = Value::NewList(Types::String());
    list.asList()->items.push_back(Value("a"));
    // Record travels as a shared pointer together with its type, Pair as a boxed copy. Each is
    // later offered to the other's field, where it must be refused.
    Value rec(PlainRef{std::make_shared<TypesTest::Record>(), TypeOf<TypesTest::Record>()});
    Value pair = ValueTraits<TypesTest::Pair>::box(TypesTest::Pair{3, "p"});
    const MemberCase cases[] = {
        {"b", Value(true), true},
        {"c", Value(u'z'), true},
        {"i8", Value(std::int8_t(-8)), true},
        {"u8", Value(std::uint8_t(8)), true},
        {"i16", Value(std::int16_t(-16)), true},
        {"u16", Value(std::uint16_t(16)), true},
        {"i32", Value(-32), true},
        {"u32", Value(32u), true},
        {"i64", Value(std::int64_t(-64)), true},
        {"u64", Value(std::uint64_t(64)), true},
        {"f", Value(1.5f), true},
        {"d", Value(2.5), true},
        {"m", Value(*Decimal::Parse("1.25")), true},
        {"s", Value("text"), true},
        {"when", Value(*DateTime::FromParts(2020, 5, 6)), true},
        {"mode", Value::Enum(TypeOf<TypesTest::Mode>(), 5), true},
        {"v2", Value(Vector2(1, 2)), true},
        {"v3", Value(Vector3(1, 2, 3)), true},
        {"v4", Value(Vector4(1, 2, 3, 4)), true},
        {"q", Value(Quaternion(0, 0, 0.7071068f, 0.7071068f)), true},
        {"col", Value(Color(0.1f, 0.2f, 0.3f, 0.4f)), true},
        {"col32", Value(Color32{1, 2, 3, 4}), true},
        {"rect", Value(Rect(1, 2, 3, 4)), true},
        {"bounds", Value(Bounds({1, 1, 1}, {2, 2, 2})), true},
        {"matrix", Value(Matrix4x4::TRS({1, 2, 3}, Quaternion::identity(), {1, 1, 1})), true},
        {"cell", Value(other), true},
        {"cell", Value(), true},
        {"comp", Value(plus), true},
        {"comp", Value(other->transform()), true},
        {"any", Value(3), true},
        {"any", Value("anything"), true},
        {"type", Value(TypeOf<PLUS>()), true},
        {"texts", list, true},
        {"numbers", Value::NewArray(Types::Int32(), 3), true},
        {"table", Value::NewDictionary(Types::String(), Types::Int32()), true},
        {"floats", ValueTraits<std::vector<float>>::box({1.f, 2.f}), true},
        {"pair", pair, true},
        {"record", rec, true},
        {"record", Value(), true},
        // Wrong kinds are refused: no silent conversion.
        {"b", Value(1), false},
        {"i32", Value(std::int64_t(1)), false},
        {"i32", Value(1.0f), false},
        {"f", Value(1.0), false},
        {"f", Value("1.5"), false},
        {"s", Value(3), false},
        {"s", Value(), false},
        {"mode", Value(1), false},
        {"mode", Value::Enum(TypeOf<Space>(), 1), false},
        {"v3", Value(Vector2(1, 2)), false},
        {"cell", Value(plus), false},  // a component is not a node
        {"comp", Value(other), false},
        {"type", Value("TypesTest.PLUS"), false},
        {"texts", Value::NewList(Types::Int32()), false},
        {"texts", Value::NewArray(Types::String(), 1), false},
        {"numbers", Value::NewArray(Types::Single(), 1), false},
        {"floats", Value(1.0f), false},
        {"pair", rec, false},
        {"record", pair, false},
        {"nosuch", Value(1), false},
        {"", Value(1), false},
    };
    // The cases run in order on the one component, so what a field holds at the end is its last
    // accepted write. texts keeps the list, as its later cases are refused, while record ends as
    // null.
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " <- " + c.value.ToString() + " (" + Value::KindName(c.value.kind()) +
                     ")");
        Value before = Types::Get(k, c.member);
        std::string err;
        EXPECT_EQ(Types::Set(k, c.member, c.value, &err), c.ok) << err;
        Value after = Types::Get(k, c.member);
        if (c.ok) {
            EXPECT_TRUE(err.empty());
            // Reading a std::vector field builds a new array, and two arrays are equal here only
            // if they are the same object. So this member is left out of the comparison, and its
            // size is checked after the loop.
            if (std::string(c.member) != "floats") {
                EXPECT_EQ(after, c.value) << "the value reads back (the same object for reference values)";
            }
        } else {
            EXPECT_FALSE(err.empty()) << "a failure says why";
            // Compares the kinds before and after, which also suits the two names that do not
            // exist: reading them gives null both times.
            EXPECT_EQ(after.kind(), before.kind()) << "nothing is written";
        }
    }
    // The shared list: written into the field, changed through the value, seen through the field.
    list.asList()->items.push_back(Value("b"));
    // The loop wrote a list that held a; b was added afterwards through the Value. The count of 2
    // shows that the field took the list itself and not a copy of its items.
    EXPECT_EQ(k->texts.Count(), 2);
    EXPECT_EQ(k->texts[1], "b");
    // A copied array (std::vector) is not shared.
    EXPECT_EQ(k->floats.size(), 2u);
    // A plain object is shared.
    rec.get<PlainRef>()->ptr.get();
    EXPECT_EQ(k->record, nullptr);  // the last case wrote null
    EXPECT_EQ(k->pair.b, "p");
}

TEST_F(TypesFixture, InheritedMembersPropertiesAndFlags) {
    auto* p = node->AddComponent<PLUS>();
    const TypeInfo* t = TypeOf<PLUS>();
    // Base class members first, in declaration order.
    std::vector<std::string> names;
    for (const MemberInfo* m : t->fields()) names.push_back(m->name());
    // Five names from Function, then five from PLUS, each group in the order of its registration
    // calls. A new field in either class must be added to this list at the matching place.
    std::vector<std::string> expected = {"status", "debug", "legacy", "instances", "Version",
                                         "x",      "y",     "output", "target",    "adds"};
    EXPECT_EQ(names, expected);
    const MemberInfo* status = t->field("status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->declaringType(), TypeOf<TypesTest::Function>());
    EXPECT_EQ(status->type(), Types::Int32());
    EXPECT_TRUE(status->isPublic());
    EXPECT_TRUE(status->canRead() && status->canWrite());
    EXPECT_FALSE(status->isStatic() || status->isConst() || status->isObsolete() || status->isIndexed());
    EXPECT_TRUE(t->field("legacy")->isObsolete());
    EXPECT_TRUE(t->field("instances")->isStatic());
    const MemberInfo* version = t->field("Version");
    EXPECT_TRUE(version->isConst() && version->isStatic());
    EXPECT_FALSE(version->canWrite());
    // The empty braces stand for no instance. Constants and static members have to work with it,
    // whereas an instance member must refuse it.
    EXPECT_EQ(version->get({}), Value(100));
    std::string err;
    EXPECT_FALSE(version->set({}, Value(5), &err));

    // Static fields need no object.
    EXPECT_TRUE(t->field("instances")->set({}, Value(4), &err)) << err;
    EXPECT_EQ(TypesTest::Function::instances, 4);

    // Inherited field written on the derived object.
    EXPECT_TRUE(Types::Set(p, "status", Value(-1), &err)) << err;
    EXPECT_EQ(p->status, -1);
    // Properties go through their accessors.
    EXPECT_TRUE(Types::Set(p, "level", Value(-5), &err)) << err;
    // The setter turned -5 into 0. Reading back -5 would mean that the write had gone round the
    // setter to the stored number.
    EXPECT_EQ(Types::Get(p, "level"), Value(0));
    const MemberInfo* ro = t->property("readOnly");
    ASSERT_NE(ro, nullptr);
    EXPECT_TRUE(ro->canRead());
    EXPECT_FALSE(ro->canWrite());
    EXPECT_FALSE(Types::Set(p, "readOnly", Value(1), &err));
    EXPECT_EQ(Types::Get(p, "readOnly"), Value(7));
    // Properties of the kernel's base classes are inherited too.
    EXPECT_EQ(Types::Get(p, "enabled"), Value(true));
    EXPECT_TRUE(Types::Set(p, "enabled", Value(false), &err));
    EXPECT_FALSE(p->enabled());
    // A component has no name of its own: the property, inherited from the engine's base classes,
    // gives the name of the node it sits on.
    EXPECT_EQ(Types::Get(p, "name"), Value("n"));
    EXPECT_EQ(Types::Get(p, "node"), Value(node));
    // An indexed property is listed but not read or written without its index.
    const MemberInfo* item = t->property("Item");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isIndexed());
    // Item shares its accessors with level, which can be read, so the refusal is due to the
    // Indexed flag. The message must mention the index, so that a caller learns why.
    EXPECT_TRUE(item->get(Instance::Of(p), &err).isNull());
    EXPECT_NE(err.find("index"), std::string::npos);
    EXPECT_FALSE(item->set(Instance::Of(p), Value(1), &err));
    EXPECT_FALSE(t->property("hidden")->isPublic());
    EXPECT_TRUE(t->property("level")->isPublic());
    // Events by name.
    ASSERT_NE(t->event("onTrig"), nullptr);
    EXPECT_EQ(t->event("onTrig")->declaringType(), TypeOf<TypesTest::Function>());
    EXPECT_EQ(t->events().size(), 1u);
    EXPECT_EQ(t->event("nope"), nullptr);
    // A member is found by field first, then property.
    EXPECT_TRUE(t->member("level")->isProperty());
    EXPECT_TRUE(t->member("x")->isField());
    EXPECT_EQ(t->member("nope"), nullptr);
    // Only own members.
    for (const MemberInfo* m : t->ownMembers()) EXPECT_EQ(m->declaringType(), t);
}

TEST_F(TypesFixture, CachedAccessorWritesLikeTheMember) {
    auto* p = node->AddComponent<PLUS>();
    // The accessor is made once for a member and then used on many objects. It still has to check
    // the object at each use: the lines below offer it one of an unrelated component type and none
    // at all.
    MemberAccessor acc(TypeOf<PLUS>()->field("x"));
    ASSERT_TRUE(acc);
    std::string err;
    EXPECT_TRUE(acc.set(Instance::Of(p), Value(4.0f), &err)) << err;
    EXPECT_EQ(p->x, 4.0f);
    EXPECT_EQ(acc.get(Instance::Of(p)), Value(4.0f));
    // On an object of another type: refused.
    auto* k = node->AddComponent<Kinds>();
    EXPECT_FALSE(acc.set(Instance::Of(k), Value(1.0f), &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(acc.set(Instance{}, Value(1.0f), &err));
    // An accessor made without a member must fail with false and not follow a null pointer.
    EXPECT_FALSE(MemberAccessor().set(Instance::Of(p), Value(1.0f), &err));
}

// The second write on an object of a checked type takes the short path: a value of
// the field's own plain kind is stored in place, any other goes through the member's
// writer. Both must write exactly what the member would, and nothing beside it.
TEST_F(TypesFixture, CachedAccessorWritesOnItsShortPathAsTheMemberWould) {
    // The first value gets the object's type checked; the second is the one that takes the short
    // path. Both writes are therefore needed, and the second values differ from the first so that
    // a write that was skipped would show.
    struct Case {
        const char* field;
        Value first, second;
    };
    // The 64-bit case uses 2 to the power 40, which does not fit in 32 bits, so a store of the
    // wrong width would lose it. In the mixed cases, such as an int for the float f, what counts
    // is that the accessor gives the member's own answer, be it yes or no.
    const Case cases[] = {
        {"b", Value(false), Value(true)},
        {"i32", Value(1), Value(-7)},
        {"i64", Value(std::int64_t{1}), Value(std::int64_t{1} << 40)},
        {"f", Value(1.0f), Value(2.5f)},
        {"d", Value(1.0), Value(0.1)},
        // Not the field's own kind: the member's writer answers.
        {"f", Value(1.0f), Value(3)},
        {"i32", Value(1), Value(std::int64_t{9})},
        {"d", Value(1.0), Value(Value())},
        // Kinds never stored in place.
        {"i16", Value(std::int16_t{1}), Value(std::int16_t{-2})},
        {"s", Value(std::string("a")), Value(std::string("b"))},
        {"v3", Value(Vector3(1, 2, 3)), Value(Vector3(4, 5, 6))},
    };
    // Sets the fields next to the tested ones to known values that are not their defaults. They
    // are checked after the writes, so a store that ran over into its neighbour would be caught.
    auto fill = [this] {
        auto* k = node->AddComponent<Kinds>();
        k->c = u'z';
        k->u32 = 77;
        k->u64 = 88;
        k->m = *Decimal::FromDouble(4.25);
        return k;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const MemberInfo* m = TypeOf<Kinds>()->field(c.field);
        MemberAccessor acc(m);
        Kinds* k = fill();
        // The same two values go to this object through the plain member. The test then compares
        // results, errors and contents, and need not state for each kind what ought to happen.
        Kinds* reference = fill();
        const Instance at = Instance::Of(k);
        std::string err, referenceErr;
        ASSERT_TRUE(acc.set(at, c.first, &err)) << err;
        ASSERT_TRUE(m->set(Instance::Of(reference), c.first, &referenceErr)) << referenceErr;
        // Empties both strings so that the comparison below concerns the second write alone. After
        // a success they should both still be empty.
        err.clear();
        referenceErr.clear();
        // The order in which the two sides are evaluated does not matter, as they work on
        // different objects and different error strings.
        EXPECT_EQ(acc.set(at, c.second, &err), m->set(Instance::Of(reference), c.second, &referenceErr));
        EXPECT_EQ(err, referenceErr);
        EXPECT_EQ(acc.get(at), m->get(Instance::Of(reference)));
        // The fields that follow the plain ones are untouched by a store in place.
        EXPECT_EQ(k->c, u'z');
        EXPECT_EQ(k->u32, 77u);
        EXPECT_EQ(k->u64, 88u);
        EXPECT_EQ(k->m, *Decimal::FromDouble(4.25));
        // Once the object is destroyed, the short path refuses it as the member does.
        Object::DestroyImmediate(k);
        // The instance still holds the old pointer, and the accessor has just accepted that object
        // twice. A remembered type check must therefore not stand in for a check that the object
        // is alive.
        EXPECT_FALSE(acc.set(at, c.second, &err));
    }
    // A property is never written in place: its setter runs on every write.
    auto* p = node->AddComponent<PLUS>();
    MemberAccessor level(TypeOf<PLUS>()->property("level"));
    std::string err;
    ASSERT_TRUE(level.set(Instance::Of(p), Value(3), &err)) << err;
    ASSERT_TRUE(level.set(Instance::Of(p), Value(-5), &err)) << err;
    // Two writes, so that the second would take the short path if a property had one. The result
    // is 0 because setLevel clamps -5; a store in place would leave -5.
    EXPECT_EQ(p->level(), 0);
}

TEST_F(TypesFixture, BadTargetsAreReportedNotCrashed) {
    std::string err;
    EXPECT_FALSE(Types::Set(nullptr, "x", Value(1.0f), &err));
    EXPECT_NE(err.find("null"), std::string::npos);
    EXPECT_TRUE(Types::Get(nullptr, "x", &err).isNull());
    auto* p = node->AddComponent<PLUS>();
    Object::DestroyImmediate(p);
    // The pointer is used after DestroyImmediate on purpose. No frame is stepped in between, and
    // it is a step that releases the memory, so the object can still be recognised as destroyed.
    // After a step this raw pointer must not be used.
    EXPECT_FALSE(Types::Set(p, "x", Value(1.0f), &err));
    EXPECT_NE(err.find("destroyed"), std::string::npos);
    EXPECT_TRUE(Types::Get(p, "x", &err).isNull());
    EXPECT_TRUE(Types::Invoke(p, "Trig", {}, &err).isNull());
    EXPECT_FALSE(err.empty());
    // A member on the wrong kind of instance.
    const MemberInfo* x = TypeOf<PLUS>()->field("x");
    // The node is a live object, but no PLUS. The member has to compare types before it touches
    // memory at the offset of x; the Record below is refused on the same grounds.
    EXPECT_FALSE(x->set(Instance::Of(node), Value(1.0f), &err));
    EXPECT_TRUE(x->get(Instance::Of(node), &err).isNull());
    Value rec = TypeOf<TypesTest::Record>()->create();
    EXPECT_FALSE(x->set(Instance::Of(rec), Value(1.0f), &err));
    // An object whose class is not registered.
    struct Unregistered : Component {};
    // A local class without ENGINE_TYPE: it can be added through the template, yet has no
    // TypeInfo. Look-up by name starts from that TypeInfo and so fails, even for enabled, which
    // the registered base does have.
    auto* u = node->AddComponent<Unregistered>();
    EXPECT_EQ(u->typeInfo(), nullptr);
    EXPECT_FALSE(Types::Set(u, "enabled", Value(false), &err));
    EXPECT_NE(err.find("not registered"), std::string::npos);
    // But a member of a registered base still works on it through an Instance.
    EXPECT_TRUE(TypeOf<Component>()->property("enabled")->set(Instance{u, nullptr}, Value(false), &err)) << err;
    EXPECT_FALSE(u->enabled());
    EXPECT_EQ(log.errorCount(), 0) << "member access reports to the caller, not the log";
}

// ---------------- Methods ----------------

TEST_F(TypesFixture, MethodsByNameWithZeroOrOneArgument) {
    auto* p = node->AddComponent<PLUS>();
    const TypeInfo* t = TypeOf<PLUS>();
    std::string err;
    p->x = 2;
    p->y = 3;
    // Trig is declared on the base and overridden: one method per declaration, the most derived found first.
    const MemberInfo* trig = t->method("Trig");
    ASSERT_NE(trig, nullptr);
    EXPECT_EQ(trig->declaringType(), t);
    EXPECT_EQ(trig->returnKind(), ReturnKind::Nothing);
    EXPECT_EQ(trig->parameterCount(), 0);
    EXPECT_TRUE(trig->invoke(Instance::Of(p), {}, &err).isNull()) << err;
    EXPECT_EQ(p->output, 5);
    EXPECT_EQ(p->trigs, 1);
    // Calling the base's declaration still dispatches to the override.
    const MemberInfo* baseTrig = TypeOf<TypesTest::Function>()->method("Trig");
    // Starts from the entry of Function and passes no arguments or error string, as both are
    // optional. The count goes from 1 to 2, which means that the call was dispatched as a virtual
    // one.
    baseTrig->invoke(Instance::Of(p));
    EXPECT_EQ(p->trigs, 2);

    // Overloads.
    EXPECT_EQ(t->methodsNamed("Add").size(), 3u);
    EXPECT_EQ(t->method("Add")->overloadCount(), 3);
    EXPECT_EQ(t->method("Sum")->overloadCount(), 1);
    EXPECT_TRUE(t->method("Add", 0)->invoke(Instance::Of(p), {}, &err).isNull());
    EXPECT_EQ(p->adds, 1);
    const MemberInfo* addInt = nullptr;
    // Two of the overloads take one argument, so the count does not settle which one is meant. The
    // loop picks the one whose parameter type is Int32.
    for (const MemberInfo* m : t->methodsNamed("Add"))
        if (m->parameterCount() == 1 && m->parameterTypes()[0] == Types::Int32()) addInt = m;
    ASSERT_NE(addInt, nullptr);
    // The total goes from 1 to 11. The later calls with a float and with no argument must leave it
    // at 11: an entry stands for one overload, and it neither converts its argument nor passes the
    // call on to a sibling that would fit.
    addInt->invoke(Instance::Of(p), {Value(10)}, &err);
    EXPECT_EQ(p->adds, 11);
    EXPECT_TRUE(addInt->invoke(Instance::Of(p), {Value(1.0f)}, &err).isNull());
    EXPECT_FALSE(err.empty()) << "an argument of the wrong kind";
    EXPECT_EQ(p->adds, 11);
    // The string still holds the message of the refused float. Clearing it makes sure that the
    // word searched for next comes from the call with too few arguments.
    err.clear();
    addInt->invoke(Instance::Of(p), {}, &err);
    EXPECT_NE(err.find("argument"), std::string::npos);
    EXPECT_EQ(p->adds, 11);

    // A value result.
    const MemberInfo* sum = t->method("Sum");
    EXPECT_EQ(sum->returnKind(), ReturnKind::Value);
    EXPECT_EQ(sum->type(), Types::Single());
    EXPECT_EQ(sum->invoke(Instance::Of(p)), Value(5.0f));
    // Objects as argument and result.
    t->method("Point")->invoke(Instance::Of(p), {Value(node)}, &err);
    EXPECT_EQ(p->target.get(), node);
    EXPECT_EQ(t->method("Where")->invoke(Instance::Of(p)), Value(node));
    EXPECT_EQ(t->method("Where")->type(), TypeOf<Node>());
    EXPECT_TRUE(t->method("Point")->invoke(Instance::Of(p), {Value(p)}, &err).isNull());
    EXPECT_FALSE(err.empty()) << "a component is not a node";
    // Static methods need no object.
    const MemberInfo* twice = t->method("Twice");
    EXPECT_TRUE(twice->isStatic());
    EXPECT_EQ(twice->invoke({}, {Value(21)}), Value(42));
    // Through the shortcut.
    EXPECT_EQ(Types::Invoke(p, "Sum"), Value(5.0f));
    EXPECT_TRUE(Types::Invoke(p, "NoSuch", {}, &err).isNull());
    EXPECT_FALSE(err.empty());
    // A method on a plain object.
    Value v1 = TypeOf<TypesTest::Family::V1>()->create();
    ASSERT_EQ(v1.kind(), Value::Kind::Plain);
    const MemberInfo* def = TypeOf<TypesTest::Family::V1>()->method("Def");
    ASSERT_NE(def, nullptr);
    // The node's name is what Def of V1 looks at, so this one gives true, and the fixture's node,
    // named n, gives false.
    Node* cell = Node::Create("v1");
    EXPECT_EQ(def->invoke(Instance::Of(v1), {Value(cell)}, &err), Value(true)) << err;
    EXPECT_EQ(def->invoke(Instance::Of(v1), {Value(node)}, &err), Value(false));
    // An interface method on an object whose class implements it beside its base.
    Value v11 = TypeOf<TypesTest::Family::V1_1>()->create();
    // IPreBuild is the second base of V1_1, so its part of the object generally does not start
    // where the object does. The call has to convert the pointer to the interface first; using the
    // object's address as it is would call through the wrong virtual table. The counter built is
    // then read back as 1.
    TypeOf<TypesTest::IPreBuild>()->method("OnBuild")->invoke(Instance::Of(v11), {}, &err);
    EXPECT_EQ(Types::Get(nullptr, "x").kind(), Value::Kind::Null);
    EXPECT_EQ(TypeOf<TypesTest::Family::V1_1>()->field("built")->get(Instance::Of(v11)), Value(1)) << err;
}

TEST_F(TypesFixture, ATaskMethodIsStartedByNameAndAwaited) {
    auto* p = node->AddComponent<PLUS>();
    const MemberInfo* m = TypeOf<PLUS>()->method("Count3");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->returnKind(), ReturnKind::Task);
    // Invoking it plainly makes the task and drops it: nothing runs.
    PLUS::frames = 0;
    // The returned task is not kept, and a task does not begin until something starts or awaits
    // it, so frames stays at 0.
    m->invoke(Instance::Of(p));
    EXPECT_EQ(PLUS::frames, 0);

    // Traced through: starting raises frames to 1, two steps bring it to 3, and the task is then
    // still running because it waits once more after the last count. The third step resumes it and
    // lets it finish.
    TaskHandle h = p->StartTask("Count3");
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(PLUS::frames, 1) << "runs synchronously to its first wait";
    eng.Step();
    eng.Step();
    EXPECT_EQ(PLUS::frames, 3);
    EXPECT_TRUE(h.running());
    eng.Step();
    EXPECT_TRUE(h.finished());

    // Awaited from another task (as a frame-stepped block waits for the method's task).
    PLUS::frames = 0;
    struct Waiter {
        // A static function that takes its data as parameters, because a coroutine keeps copies of
        // its parameters but not of a lambda's captures. The flag is passed as a pointer, so the
        // variable it points to must outlive the task.
        static Task Run(const MemberInfo* mi, PLUS* target, bool* done) {
            Task inner = mi->invokeTask(Instance::Of(target));
            co_await std::move(inner);
            *done = true;
        }
    };
    bool done = false;
    p->StartTask(Waiter::Run(m, p, &done));
    // After two steps the inner task has counted to 3 but not ended, so done must still be false.
    // The third step ends the inner task and resumes the waiter in the same step, with no extra
    // frame lost between them.
    for (int i = 0; i < 2; ++i) eng.Step();
    EXPECT_FALSE(done);
    eng.Step();
    EXPECT_TRUE(done);
    EXPECT_EQ(PLUS::frames, 3);

    // A task method that awaits another.
    TaskHandle w = p->StartTask("Wrapper");
    // Count3 needs three steps after its start; the loop allows one more for the wrapper. The
    // value 99 shows that the code after the await ran.
    for (int i = 0; i < 4; ++i) eng.Step();
    EXPECT_TRUE(w.finished());
    EXPECT_EQ(p->output, 99);
}

TEST_F(TypesFixture, StartTaskByNameReportsBadNames) {
    auto* p = node->AddComponent<PLUS>();
    EXPECT_FALSE(p->StartTask("NoSuch").valid());
    EXPECT_TRUE(log.contains("NoSuch"));
    EXPECT_FALSE(p->StartTask("Sum").valid()) << "not a task method";
    EXPECT_FALSE(p->StartTask("").valid());
    // Three failed starts, three errors: an unknown name, a method that returns no task, and an
    // empty name. The counts further down go up by one per failure, so a second message for the
    // same failure would break them.
    EXPECT_EQ(log.errorCount(), 3);
    // The method exists and the name is right, but a task cannot be started on an inactive node.
    // That is reported in the log too, and not passed over in silence.
    node->SetActive(false);
    EXPECT_FALSE(p->StartTask("Count3").valid());
    EXPECT_EQ(log.errorCount(), 4);
    struct Unregistered : Component {};
    auto* u = node->AddComponent<Unregistered>();
    EXPECT_FALSE(u->StartTask("Count3").valid());
    EXPECT_EQ(log.errorCount(), 5);
}

TEST_F(TypesFixture, AnExceptionInsideAnInvokedMethodReachesTheCaller) {
    auto* p = node->AddComponent<PLUS>();
    // The registry does not swallow failures of the method itself: callers decide (a block logs them).
    EXPECT_THROW(Types::Invoke(p, "Throws"), std::runtime_error);
}

// ---------------- Creation and components by type ----------------

TEST_F(TypesFixture, ComponentsAreAddedAndFoundByType) {
    Component* c = node->AddComponent(TypeOf<PLUS>());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(dynamic_cast<PLUS*>(c), nullptr);
    EXPECT_EQ(node->GetComponent(TypeOf<PLUS>()), c);
    EXPECT_EQ(node->GetComponent(TypeOf<TypesTest::Function>()), c) << "derived types count";
    // The transform qualifies because it is itself a component, and it comes first: a node has it
    // before anything is added. PLUS was added later, so a search for the base type does not reach
    // it.
    EXPECT_EQ(node->GetComponent(TypeOf<Component>()), node->transform());
    // By string, the simple name, the full name and the name of a base class all work. Unknown and
    // empty names give null without an error in the log, which the count of 0 below confirms.
    EXPECT_EQ(node->GetComponent("PLUS"), c);
    EXPECT_EQ(node->GetComponent("TypesTest.PLUS"), c);
    EXPECT_EQ(node->GetComponent("Function"), c);
    EXPECT_EQ(node->GetComponent("Transform"), node->transform());
    EXPECT_EQ(node->GetComponent("Kinds"), nullptr);
    EXPECT_EQ(node->GetComponent("Nope"), nullptr);
    EXPECT_EQ(node->GetComponent(""), nullptr);
    EXPECT_EQ(node->GetComponent(static_cast<const TypeInfo*>(nullptr)), nullptr);
    Component* c2 = node->AddComponent(TypeOf<PLUS>());
    EXPECT_EQ(node->GetComponents(TypeOf<TypesTest::Function>()).size(), 2u);
    Object::DestroyImmediate(c);
    // The destroyed component is skipped at once, without waiting for a step, so the search goes
    // on to the second PLUS.
    EXPECT_EQ(node->GetComponent(TypeOf<PLUS>()), c2);
    EXPECT_EQ(log.errorCount(), 0);

    // What cannot be added is refused with an error in the log.
    const TypeInfo* refused[] = {nullptr,
                                 TypeOf<Transform>(),  // every node has its one transform
                                 TypeOf<Component>() == nullptr ? nullptr : TypeOf<Node>(),
                                 TypeOf<Vector3>(),
                                 Types::Int32(),
                                 TypeOf<TypesTest::Record>()};
    int errors = 0;
    // Adds one to the expected count per round, so each refusal must log exactly one error, the
    // null type included.
    for (const TypeInfo* t : refused) {
        EXPECT_EQ(node->AddComponent(t), nullptr);
        EXPECT_EQ(log.errorCount(), ++errors);
    }
    EXPECT_EQ(node->transform(), node->GetComponent(TypeOf<Transform>()));
    EXPECT_EQ(node->GetComponents(TypeOf<Transform>()).size(), 1u);
    Object::DestroyImmediate(node);
    // The node is destroyed but not yet released, so asking it for a component gives null, even
    // for the transform that every node has.
    EXPECT_EQ(node->GetComponent("Transform"), nullptr);
}

TEST_F(TypesFixture, InstancesAreCreatedByType) {
    Value rec = TypeOf<TypesTest::Record>()->create();
    ASSERT_EQ(rec.kind(), Value::Kind::Plain);
    EXPECT_EQ(rec.type(), TypeOf<TypesTest::Record>());
    std::string err;
    const MemberInfo* label = TypeOf<TypesTest::Record>()->field("label");
    EXPECT_TRUE(label->set(Instance::Of(rec), Value("hello"), &err)) << err;
    // Copies the Value, not the Record: both now hold the same object, so a label written through
    // one would be read through the other. The Pair below behaves the opposite way, and changing
    // the copy leaves the original at 0.
    Value shared = rec;
    EXPECT_EQ(label->get(Instance::Of(shared)), Value("hello")) << "plain objects are shared";

    Value pair = TypeOf<TypesTest::Pair>()->create();
    ASSERT_EQ(pair.kind(), Value::Kind::Struct);
    Value copy = pair;
    TypeOf<TypesTest::Pair>()->field("a")->set(Instance::Of(copy), Value(5));
    EXPECT_EQ(TypeOf<TypesTest::Pair>()->field("a")->get(Instance::Of(pair)), Value(0)) << "structures are copied";
    EXPECT_EQ(TypeOf<TypesTest::Pair>()->field("a")->get(Instance::Of(copy)), Value(5));
    EXPECT_NE(pair, copy);

    Value v3 = TypeOf<Vector3>()->create();
    EXPECT_EQ(v3, Value(Vector3()));
    // The instance refers to the storage inside v3, so the write changes that Value in place. This
    // is why the instance is made from a named variable: a temporary would take the change with
    // it.
    EXPECT_TRUE(TypeOf<Vector3>()->field("y")->set(Instance::Of(v3), Value(2.0f)));
    EXPECT_EQ(v3, Value(Vector3(0, 2, 0)));

    Value n = TypeOf<Node>()->create();
    ASSERT_NE(n.asObject<Node>(), nullptr);

    // A component cannot exist without a node, so create refuses and names the reason.
    // AddComponent with the same type is the way to make one.
    EXPECT_TRUE(TypeOf<PLUS>()->create(&err).isNull());
    EXPECT_NE(err.find("component"), std::string::npos);
    EXPECT_TRUE(TypeOf<TypesTest::Is>()->create(&err).isNull());
    EXPECT_NE(err.find("abstract"), std::string::npos);
    EXPECT_TRUE(Types::ListDefinition()->create(&err).isNull());
    EXPECT_FALSE(TypeOf<TypesTest::Is>()->canCreate());
    EXPECT_TRUE(TypeOf<TypesTest::Family::V1>()->canCreate());
}

// ---------------- The kernel's own types ----------------

TEST(KernelTypes, TransformAndBoundsExposeTheStoredMembers) {
    const TypeInfo* t = TypeOf<Transform>();
    for (const char* name : {"localPosition", "localRotation", "localScale"}) {
        const MemberInfo* m = t->property(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_TRUE(m->canRead() && m->canWrite()) << name;
        EXPECT_EQ(m->declaringType(), t);
    }
    EXPECT_EQ(t->property("localPosition")->type(), TypeOf<Vector3>());
    EXPECT_EQ(t->property("localRotation")->type(), TypeOf<Quaternion>());
    EXPECT_FALSE(t->property("lossyScale")->canWrite());
    EXPECT_EQ(t->property("parent")->type(), TypeOf<Transform>());
    EXPECT_TRUE(t->property("parent")->canWrite());
    EXPECT_EQ(t->base(), TypeOf<Component>());
    EXPECT_EQ(TypeOf<Component>()->base(), TypeOf<Object>());
    EXPECT_EQ(TypeOf<Object>()->base(), Types::ObjectType());
    const TypeInfo* b = TypeOf<Bounds>();
    EXPECT_TRUE(b->isValueType());
    EXPECT_TRUE(b->property("center")->canWrite());
    EXPECT_TRUE(b->property("extents")->canWrite());
    Value v(Bounds({0, 0, 0}, {2, 2, 2}));
    // The third argument pair is the full size, and extents are half of it: 2 gives 1. Written
    // back as 2 they give a size of 4, so setting extents goes through a calculation and does not
    // store the number as it stands.
    EXPECT_EQ(b->property("extents")->get(Instance::Of(v)), Value(Vector3(1, 1, 1)));
    b->property("extents")->set(Instance::Of(v), Value(Vector3(2, 2, 2)));
    EXPECT_EQ(v.get<Bounds>()->size, Vector3(4, 4, 4));
    EXPECT_TRUE(TypeOf<Vector3>()->isValueType());
    EXPECT_EQ(TypeOf<Vector3>()->fields().size(), 3u);
}

TEST_F(TypesFixture, TransformAndNodePropertiesByName) {
    std::string err;
    Transform* tr = node->transform();
    EXPECT_TRUE(Types::Set(tr, "localPosition", Value(Vector3(1, 2, 3)), &err)) << err;
    EXPECT_EQ(tr->localPosition(), Vector3(1, 2, 3));
    EXPECT_TRUE(tr->hasChanged());
    Node* parent = Node::Create("parent");
    parent->transform()->setPosition({10, 0, 0});
    EXPECT_TRUE(Types::Set(tr, "parent", Value(parent->transform()), &err)) << err;
    EXPECT_EQ(node->parent(), parent);
    // The parent stands at x = 10 and has no rotation or scale, so to stay at (1, 2, 3) in the
    // world the node's local position has to become (-9, 2, 3). Setting the parent by name must do
    // that conversion as the setter does.
    EXPECT_EQ(tr->position(), Vector3(1, 2, 3)) << "the world pose stays";
    // A null value is how a node is taken back to the top level; it is a valid value for this
    // property and not an error.
    EXPECT_TRUE(Types::Set(tr, "parent", Value(), &err)) << err;
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_TRUE(Types::Set(node, "active", Value(false), &err)) << err;
    EXPECT_FALSE(node->activeSelf());
    EXPECT_EQ(Types::Get(node, "activeSelf"), Value(false));
    EXPECT_TRUE(Types::Set(node, "name", Value("renamed"), &err));
    EXPECT_EQ(node->name(), "renamed");
    EXPECT_TRUE(Types::Set(node, "layer", Value(5), &err));
    EXPECT_EQ(node->layer, 5);
    EXPECT_EQ(Types::Get(node, "transform"), Value(tr));
}

// ---------------- Copying nodes ----------------

TEST_F(TypesFixture, InstantiateCopiesComponentsAndRepointsInnerReferences) {
    Node* outside = Node::Create("outside");
    Node* child = Node::Create("child", node);
    Node* hidden = Node::Create("hidden", node);
    hidden->SetActive(false);
    node->transform()->setLocalPosition({1, 0, 0});
    auto* w = node->AddComponent<TypesTest::Waker>();
    auto* cw = child->AddComponent<TypesTest::Waker>();
    w->value = 7;
    w->partner = cw;
    w->refs.Add(child);
    w->refs.Add(outside);
    // The two components refer to each other, one in the root and one in the child. Neither copied
    // reference can be set until both copies exist, so a copy made in a single pass from the top
    // would fail here.
    cw->partner = w;
    cw->value = 3;
    auto* p = child->AddComponent<PLUS>();
    p->x = 1.5f;
    p->target = outside;
    p->setLevel(4);
    // Covers state that is not in a registered field of PLUS: level sits behind accessors, and
    // enabled belongs to the base class. Both have to arrive on the copy through properties.
    p->setEnabled(false);

    Node* copy = Node::Instantiate(node);
    ASSERT_NE(copy, nullptr);
    // The suffix goes on the root of the copy; its children keep their names, as the check on
    // child shows.
    EXPECT_EQ(copy->name(), "n(Clone)");
    EXPECT_EQ(copy->childCount(), 2);
    Node* cchild = copy->GetChild(0);
    EXPECT_EQ(cchild->name(), "child");
    // The hidden child is copied as well and stays inactive, so its own active flag is carried
    // over.
    EXPECT_FALSE(copy->GetChild(1)->activeSelf());
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(1, 0, 0));

    auto* w2 = copy->GetComponent<TypesTest::Waker>();
    auto* cw2 = cchild->GetComponent<TypesTest::Waker>();
    ASSERT_NE(w2, nullptr);
    ASSERT_NE(cw2, nullptr);
    EXPECT_EQ(w2->value, 7);
    EXPECT_EQ(w2->seenAtAwake, 7) << "fields are copied before the copy wakes";
    EXPECT_EQ(w2->partner.get(), cw2) << "a reference inside the subtree points at the copy";
    EXPECT_EQ(cw2->partner.get(), w2);
    ASSERT_EQ(w2->refs.Count(), 2);
    // Both lists hold two items, so the count says nothing about sharing. If the copy used the
    // same list, repointing its first element would also change the original.
    EXPECT_FALSE(w2->refs.sameAs(w->refs)) << "the copy has its own list";
    EXPECT_EQ(w2->refs[0].get(), cchild);
    EXPECT_EQ(w2->refs[1].get(), outside) << "a reference out of the subtree is kept";
    auto* p2 = cchild->GetComponent<PLUS>();
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->x, 1.5f);
    EXPECT_EQ(p2->target.get(), outside);
    EXPECT_EQ(p2->level(), 4) << "properties are copied";
    EXPECT_FALSE(p2->enabled());
    // The original is untouched.
    EXPECT_EQ(w->partner.get(), cw);
    EXPECT_EQ(node->childCount(), 2);

    // Under a parent, keeping the local pose.
    Node* holder = Node::Create("holder");
    holder->transform()->setPosition({0, 10, 0});
    Node* c2 = Node::Instantiate(node, holder);
    EXPECT_EQ(c2->parent(), holder);
    // The local position (1, 0, 0) is kept and the holder adds 10 in y, which gives (1, 10, 0).
    // With true as the third argument the world position is kept instead, and the result is (1, 0,
    // 0).
    EXPECT_EQ(c2->transform()->position(), Vector3(1, 10, 0));
    Node* c3 = Node::Instantiate(node, holder, true);
    EXPECT_EQ(c3->transform()->position(), Vector3(1, 0, 0));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();

    EXPECT_EQ(Node::Instantiate(nullptr), nullptr);
    EXPECT_EQ(log.errorCount(), 1);
}

TEST_F(TypesFixture, InstantiateCopiesDeadReferencesAsDead) {
    // A reference to an object destroyed and released: with the object pools
    // its memory goes to the next object of its size, here one inside the
    // subtree being copied. The copy must not read it as that object's copy.
    Node* gone = Node::Create("gone");
    auto* goneWaker = gone->AddComponent<TypesTest::Waker>();
    auto* w = node->AddComponent<TypesTest::Waker>();
    w->partner = goneWaker;
    w->refs.Add(gone);
    // The addresses are saved as plain numbers to compare with later. Nothing may be read through
    // them once the step below has released the objects.
    const void* oldNode = gone;
    const void* oldWaker = goneWaker;
    Object::DestroyImmediate(gone);
    eng.Step();  // released
    // Created after the release so that it can receive the freed memory, and placed under node so
    // that it belongs to the copied subtree. Both are needed: a look-up by bare address would then
    // find it and wrongly link the copy to it.
    Node* newcomer = Node::Create("newcomer", node);
    auto* newWaker = newcomer->AddComponent<TypesTest::Waker>();
#if !defined(__SANITIZE_ADDRESS__)
    // Without the sanitizers the pools hand the same memory out again (the case that matters).
    EXPECT_EQ(static_cast<const void*>(newcomer), oldNode);
    EXPECT_EQ(static_cast<const void*>(newWaker), oldWaker);
#else
    (void)oldNode;
    (void)oldWaker;
    (void)newWaker;
#endif
    // A precondition for the rest: the original reference must already read as dead, although a
    // live object may now stand at its address.
    ASSERT_FALSE(w->partner);
    Node* copy = Node::Instantiate(node);
    ASSERT_NE(copy, nullptr);
    auto* w2 = copy->GetComponent<TypesTest::Waker>();
    ASSERT_NE(w2, nullptr);
    EXPECT_FALSE(w2->partner) << "a dead reference is copied as dead";
    ASSERT_EQ(w2->refs.Count(), 1);
    EXPECT_FALSE(w2->refs[0]) << "a dead element is copied as dead";
    // Says directly what must not happen: the old element must not have become the copy of
    // newcomer, which is the first child of the copy.
    EXPECT_NE(w2->refs[0].get(), copy->GetChild(0));
}

TEST_F(TypesFixture, InstantiateReportsComponentsItCannotCopy) {
    struct Unregistered : Component {};
    node->AddComponent<Unregistered>();
    Node* copy = Node::Instantiate(node);
    ASSERT_NE(copy, nullptr);
    // The one component left is the transform. The unregistered one is skipped with a logged
    // error, and the copy as a whole still succeeds.
    EXPECT_EQ(copy->components().size(), 1u);
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains("not registered"));
}

// ---------------- The registry walk ----------------

bool RoundTripEqual(const Value& a, const Value& b) {
    if (a == b) return true;
    // Copied arrays (std::vector fields) come back as new arrays with the same items.
    if (a.kind() == b.kind() && a.asList() && b.asList()) {
        const auto &x = a.asList()->items, &y = b.asList()->items;
        // The sizes are compared first for a reason: std::equal walks the range of x, and would
        // read beyond the end of y if that were shorter.
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    }
    // Poses may come back through a matrix: compare them within single-precision noise.
    if (auto x = a.get<Vector3>(), y = b.get<Vector3>(); x && y) return *x == *y;
    if (auto x = a.get<Quaternion>(), y = b.get<Quaternion>(); x && y) return *x == *y;
    return false;
}

TEST_F(TypesFixture, EveryRegisteredMemberOfEveryTypeRoundTrips) {
    int types = 0, members = 0;
    std::vector<std::string> failures;
    for (const TypeInfo* t : Types::All()) {
        if (t->isAbstract() || t->isGenericDefinition()) continue;
        // A new host for each type, named after it, so components of different types do not meet
        // on one node.
        Node* host = Node::Create("walk " + t->fullName());
        Value inst;
        if (t->isComponent()) {
            // The transform cannot be added, so the one that comes with the host is used. Other
            // component types are added, and a type that yields no component is passed over.
            Component* c = t == TypeOf<Transform>() ? host->transform() : t->addComponentTo(host);
            if (!c) continue;
            inst = Value(c);
        } else if (t == TypeOf<Node>()) {
            inst = Value(host);
        } else if (t->canCreate()) {
            inst = t->create();
        }
        // Some types can be neither added nor created, and they drop out here. The count of types
        // is raised after this point, so it covers those that were really tested.
        if (inst.isNull()) continue;
        ++types;
        Instance target = Instance::Of(inst);
        auto walk = [&](const std::vector<const MemberInfo*>& list) {
            for (const MemberInfo* m : list) {
                // The walk needs a member that can be read from an object and written back without
                // further input. Statics are left out too, so the test does not write state shared
                // with other tests.
                if (m->isStatic() || !m->canRead() || !m->canWrite() || m->isIndexed()) continue;
                std::string err;
                Value v = m->get(target, &err);
                if (!err.empty()) {
                    failures.push_back(t->fullName() + "." + m->name() + " read: " + err);
                    continue;
                }
                // Writes back the value just read, so the setter has to accept what its own getter
                // returns. A failed read skips the write, and failures are collected so that one
                // run reports every member that is wrong.
                if (!m->set(target, v, &err)) {
                    failures.push_back(t->fullName() + "." + m->name() + " write: " + err);
                    continue;
                }
                Value back = m->get(target, &err);
                if (!RoundTripEqual(back, v))
                    failures.push_back(t->fullName() + "." + m->name() + ": " + v.ToString() + " came back as " +
                                       back.ToString());
                ++members;
            }
        };
        walk(t->fields());
        walk(t->properties());
    }
    // The text is built inside a streamed lambda, which runs only if the expectation fails.
    EXPECT_TRUE(failures.empty()) << [&] {
        std::string s;
        for (auto& f : failures) s += f + "\n";
        return s;
    }();
    // Guards against an empty walk: if few types were registered or most were skipped, the list of
    // failures would be empty as well and the test would pass without having tested much.
    EXPECT_GT(types, 10);
    EXPECT_GT(members, 50);
}

}  // namespace

namespace {
using namespace engine;
TEST_F(TypesFixture, AReferenceToADestroyedObjectReadsAsNull) {
    auto* k = node->AddComponent<Kinds>();
    Node* other = Node::Create("other");
    ASSERT_TRUE(Types::Set(k, "cell", Value(other)));
    ASSERT_TRUE(Types::Set(k, "any", Value(other)));
    Object::DestroyImmediate(other);
    // cell is a Ref field and any holds a Value, and both must notice the destruction. The read
    // gives a true null that equals Value(), so callers need no special case for a dead object.
    EXPECT_TRUE(Types::Get(k, "cell").isNull());
    EXPECT_TRUE(Types::Get(k, "any").isNull());
    EXPECT_EQ(Types::Get(k, "cell"), Value());
    // Writing it back keeps it missing.
    EXPECT_TRUE(Types::Set(k, "cell", Types::Get(k, "cell")));
    EXPECT_EQ(k->cell.get(), nullptr);
}
}  // namespace
