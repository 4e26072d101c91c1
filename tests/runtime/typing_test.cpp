// Typing: stored type names of every form, the cache, generic names and member look-ups.
#include "support.hpp"

#include "platform/types.hpp"
#include "runtime/typing.hpp"

using Brelum::Typing;
using engine::Types;
using engine::Value;

namespace Brelum::TypingFixture {

// The component most tests look up by name. Only what its ENGINE_TYPE block below registers, the
// field x and the property count, can be found through Typing.
class Sample : public engine::Component {
public:
    int x = 1;
    int count() const { return 5; }
    int shadow() const { return 99; }
};

// Gives the tests one level of nesting with Inner and two with Deep. The look-up resolves the
// first and answers null for the second.
class Outer : public engine::Component {
public:
    class Inner : public engine::Component {
    public:
        class Deep : public engine::Component {};
    };
};

// A field and a property of one name: the field wins.
class Both : public engine::Component {
public:
    int value = 1;
    int valueProperty() const { return 2; }
};

}  // namespace Brelum::TypingFixture

namespace Brelum::TypingFixture {
// The strings are the names that look-ups use, and they need not match the C++ identifiers.
ENGINE_TYPE(Sample, engine::Component) { r.field("x", &Sample::x).property("count", &Sample::count); }
ENGINE_TYPE(Outer, engine::Component) {}
ENGINE_TYPE(Outer::Inner, engine::Component) {}
ENGINE_TYPE(Outer::Inner::Deep, engine::Component) {}
// Both registrations use the string "value", although the C++ members differ in name. This creates
// the clash that MembersByName settles in favour of the field.
ENGINE_TYPE(Both, engine::Component) { r.field("value", &Both::value).property("value", &Both::valueProperty); }
}  // namespace Brelum::TypingFixture

namespace {

using namespace Brelum::TypingFixture;

struct TypingTest : rt::RuntimeTest {
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        // The cache is shared by all tests in the process. A name remembered from an earlier test
        // would skip the look-up steps, and the diagnostics expected from them would not appear.
        Typing::types().clear();
        Typing::debug = false;
    }
    void TearDown() override {
        // The flag is static and would otherwise stay on for whichever test runs next, including
        // those that expect an empty log.
        Typing::debug = false;
        rt::RuntimeTest::TearDown();
    }
};

TEST_F(TypingTest, NamesOfEveryFormResolve) {
    const engine::TypeInfo* sample = engine::TypeOf<engine::Ref<Sample>>();
    const engine::TypeInfo* inner = engine::TypeOf<engine::Ref<Outer::Inner>>();
    struct Case {
        const char* name;
        const engine::TypeInfo* type;
    };
    // A library may stand before the type with a colon or after it with a comma, and a third colon
    // part is ignored. A nested type may be joined with a plus or a dot, so Outer+Inner and
    // Outer.Inner give the same type.
    const Case cases[] = {
        {"Brelum.TypingFixture.Sample", sample},
        {"Brelum:Brelum.TypingFixture.Sample", sample},
        {"Brelum:Brelum.TypingFixture.Sample:ignored", sample},
        {"Brelum.TypingFixture.Sample,Brelum", sample},
        {"Brelum.TypingFixture.Outer+Inner", inner},
        {"Brelum.TypingFixture.Outer.Inner", inner},
        {"Brelum:Brelum.TypingFixture.Outer.Inner", inner},
        {"Brelum.TypingFixture.Outer.Inner.Deep", nullptr},  // two levels of nesting
        {"System.String", Types::String()},
        {"System.Int32", Types::Int32()},
        {"mscorlib:System.Double", Types::Double()},
        {"Brelum.Nothing", nullptr},
        {"Other:Brelum.TypingFixture.Sample", nullptr},  // not in that library
        {"", nullptr},
    };
    // Types are compared by address, so each type must have a single TypeInfo. The name is printed
    // on failure because all cases share this line.
    for (const auto& c : cases) EXPECT_EQ(Typing::GetType(c.name), c.type) << c.name;
}

TEST_F(TypingTest, AnswersAreRememberedFailuresIncluded) {
    const engine::TypeInfo* t = Typing::GetType("Brelum:Brelum.TypingFixture.Sample");
    ASSERT_NE(t, nullptr);
    // The key is the name exactly as it was asked for, library prefix included.
    EXPECT_EQ(Typing::types().at("Brelum:Brelum.TypingFixture.Sample"), t);
    EXPECT_EQ(Typing::GetType("Brelum.Missing.Kind"), nullptr);
    // A failure is stored as an entry too, so presence in the map has to be tested with count and
    // not by a non-null value.
    EXPECT_TRUE(Typing::types().count("Brelum.Missing.Kind"));
    // Debug goes on only after both names are in the cache. From here any look-up step would write
    // to the log, so an empty log shows that the answers came from the map.
    Typing::debug = true;
    log.clear();
    EXPECT_EQ(Typing::GetType("Brelum:Brelum.TypingFixture.Sample"), t);
    EXPECT_EQ(Typing::GetType("Brelum.Missing.Kind"), nullptr);
    EXPECT_TRUE(log.all.empty());  // one map access, no diagnostics
}

TEST_F(TypingTest, DiagnosticsOfTheLookupSteps) {
    Typing::debug = true;
    // Each call in this test uses a name not asked for before, since a cached answer would log
    // nothing.
    Typing::GetType("Brelum.TypingFixture.Sample");
    EXPECT_TRUE(log.has("Brelum.TypingFixture.Sample loaded as is"));
    log.clear();
    Typing::GetType("Brelum.TypingFixture.Outer.Inner");
    EXPECT_TRUE(log.has("Brelum.TypingFixture.Outer.Inner not default type"));
    EXPECT_TRUE(log.has("Type \"Inner loaded from default assembly  as a nested type of Brelum.TypingFixture.Outer"));
    log.clear();
    // This name fails at every stage. It is cut at the last dot and "Brelum.Nope" is tried as the
    // outer type, then the prefixes "Brelum.Nope" and "Brelum" are tried as assemblies.
    Typing::GetType("Brelum.Nope.Kind");
    EXPECT_TRUE(log.has("Type \"Brelum.Nope\" is not a type in default assembly"));
    EXPECT_TRUE(log.has("Brelum.Nope.Kind not default nested type"));
    EXPECT_TRUE(log.has("Initial Assembly Name Brelum.Nope.Kind"));
    EXPECT_TRUE(log.has("Assembly to be loadedBrelum.Nope"));
    EXPECT_TRUE(log.has("\"Brelum\" is not an assembly"));
    EXPECT_TRUE(log.has("Type \"Brelum.Nope.Kind\" is not contained in any assembly"));
    log.clear();
    // Here the part before the last dot is a real type, so the search gets as far as its nested
    // types and fails there.
    Typing::GetType("Brelum.TypingFixture.Outer.Missing");
    EXPECT_TRUE(log.has("Type \"Missing\" is not a nested type of Brelum.TypingFixture.Outer in default assembly"));
}

TEST_F(TypingTest, LibrariesAreNeverLoaded) {
    EXPECT_EQ(Typing::LoadAssemblyInFullPath("Brelum:Brelum.TypingFixture.Sample"), std::nullopt);
    EXPECT_EQ(Typing::LoadAssemblyInFullPath("Brelum.TypingFixture.Sample"), std::nullopt);
    // True even though Sample sits directly in a namespace, so the answer does not prove that the
    // type is nested in another.
    EXPECT_TRUE(Typing::isNested("Brelum.TypingFixture.Sample"));
}

TEST_F(TypingTest, GenericNames) {
    // The digit after the backtick is the number of type parameters, and the brackets hold their
    // names. Comparing addresses also requires ListOf to return the same TypeInfo for the same
    // element type.
    EXPECT_EQ(Typing::GetGenericType("System.Collections.Generic.List`1[System.String]"),
              Types::ListOf(Types::String()));
    EXPECT_EQ(Typing::GetGenericType("System.Collections.Generic.List`1[Brelum:Brelum.TypingFixture.Sample]"),
              Types::ListOf(engine::TypeOf<engine::Ref<Sample>>()));
    EXPECT_EQ(Typing::GetGenericType("System.Collections.Generic.Dictionary`2[System.String,System.Int32]"),
              Types::DictionaryOf(Types::String(), Types::Int32()));
    // A generic parameter comes last and takes the rest of the list.
    EXPECT_EQ(Typing::GetGenericType("System.String"), nullptr);
    EXPECT_EQ(Typing::GetGenericType("Brelum.Unknown`1[System.String]"), nullptr);
    // One unknown parameter makes the whole generic name resolve to null, even though the list
    // itself is known.
    EXPECT_EQ(Typing::GetGenericType("System.Collections.Generic.List`1[Brelum.Unknown]"), nullptr);
}

TEST_F(TypingTest, GenericNamesNestUpToTheBoundAndNoDeeper) {
    const std::string list = "System.Collections.Generic.List`1[";
    // Builds, for two levels, List`1[List`1[System.Int32]] with the full list name at each level.
    // Each level adds 35 characters, so 800 levels make about 28,000.
    auto nested = [&](int levels) {
        std::string name;
        for (int i = 0; i < levels; ++i) name += list;
        name += "System.Int32";
        name += std::string(static_cast<size_t>(levels), ']');
        return name;
    };
    // The deepest name that may be read: one list type per level.
    const engine::TypeInfo* expected = Types::Int32();
    // Built from the inside out, starting at Int32 and wrapping it in one list per level.
    for (int i = 0; i < Typing::kMaxGenericNesting; ++i) expected = Types::ListOf(expected);
    EXPECT_EQ(Typing::GetGenericType(nested(Typing::kMaxGenericNesting)), expected);
    EXPECT_FALSE(log.has("nests generic names"));
    // One level more, and a name of 28 KB: no type, an error, and no runaway cost.
    for (int levels : {Typing::kMaxGenericNesting + 1, 800}) {
        // Emptied on each pass so that the error from the first depth cannot satisfy the check for
        // the second.
        log.all.clear();
        const std::string name = nested(levels);
        EXPECT_EQ(Typing::GetGenericType(name), nullptr) << levels << " levels";
        EXPECT_TRUE(log.has("nests generic names more than 16 levels deep")) << levels << " levels";
    }
    // A plain parameter before the nested one still counts its own level only.
    EXPECT_EQ(Typing::GetGenericType("System.Collections.Generic.Dictionary`2[System.String," + nested(3) + "]"),
              Types::DictionaryOf(Types::String(), Types::ListOf(Types::ListOf(Types::ListOf(Types::Int32())))));
}

TEST_F(TypingTest, TheCacheOfNamesIsBounded) {
    // Every name is new and every failure is remembered, so this would put 1000 entries too many
    // in the map if nothing limited it.
    for (size_t i = 0; i < Typing::kMaxRemembered + 1000; ++i) Typing::GetType("Brelum.Missing" + std::to_string(i));
    EXPECT_LE(Typing::types().size(), Typing::kMaxRemembered);
    // A name too long to keep is answered but not kept.
    const std::string longName = "Brelum." + std::string(Typing::kMaxRememberedName, 'x');
    EXPECT_EQ(Typing::GetType(longName), nullptr);
    EXPECT_EQ(Typing::types().count(longName), 0u);
    // Answers stay right across the cache starting afresh.
    for (size_t i = 0; i < Typing::kMaxRemembered + 10; ++i) {
        // Asked again on every pass while the misses fill the map, so the answer is checked both
        // from the cache and after the entry has been dropped.
        EXPECT_EQ(Typing::GetType("Brelum:Brelum.TypingFixture.Sample"), engine::TypeOf<Sample>());
        Typing::GetType("Brelum.Other" + std::to_string(i));
    }
}

TEST_F(TypingTest, GenericParametersAndTheirSplit) {
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += (i ? "," : "") + std::string("System.Int32");
    // Ten parameters is the most that are returned; the eleventh is left out and the first ten are
    // kept.
    EXPECT_EQ(Typing::GetGenericParams(eleven).size(), 10u);
    EXPECT_EQ(Typing::GetGenericParams("System.Int32,System.String"),
              (std::vector<const engine::TypeInfo*>{Types::Int32(), Types::String()}));
    using P = std::pair<std::string, std::string>;
    // Only the first comma splits, and the remainder comes back whole for the next call. An empty
    // second part means that nothing is left.
    EXPECT_EQ(Typing::GetNextParam("A,B,C"), P("A", "B,C"));
    EXPECT_EQ(Typing::GetNextParam("A"), P("A", ""));
    // A generic parameter is returned as the fullName() of its list type, which need not be
    // spelled like the input.
    EXPECT_EQ(Typing::GetNextParam("System.Collections.Generic.List`1[System.Int32]"),
              P(Types::ListOf(Types::Int32())->fullName(), ""));
}

TEST_F(TypingTest, ReferenceTypes) {
    // String counts as a non-reference type here, together with numbers and structs such as
    // Vector3. Lists and components count as references.
    EXPECT_FALSE(Typing::isRefType(Types::String()));
    EXPECT_TRUE(Typing::isRefType(Types::ListOf(Types::String())));
    EXPECT_FALSE(Typing::isRefType(Types::Int32()));
    EXPECT_FALSE(Typing::isRefType(engine::TypeOf<engine::Vector3>()));
    EXPECT_TRUE(Typing::isRefType(engine::TypeOf<engine::Ref<Sample>>()));
}

TEST_F(TypingTest, MembersByName) {
    engine::Node* n = engine::Node::Create("n");
    auto* s = n->AddComponent<Sample>();
    auto* b = n->AddComponent<Both>();
    const engine::MemberInfo* x = Typing::getMember(s, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->isField());
    EXPECT_EQ(Typing::getMemberType(s, "x"), Types::Int32());
    EXPECT_EQ(Typing::getMemberType(s, "count"), Types::Int32());
    EXPECT_TRUE(Typing::getMember(s, "count")->isProperty());
    EXPECT_EQ(Typing::getMember(s, "nothing"), nullptr);
    // The one-argument form takes a member, so the result of a failed getMember can be passed
    // straight on and gives null.
    EXPECT_EQ(Typing::getMemberType(nullptr), nullptr);
    const engine::MemberInfo* v = Typing::getMember(b, "value");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isField());  // the field is preferred to the property
    // An unknown member name and a null member are answered silently. Only a missing object or an
    // empty name is reported, as the next test shows.
    EXPECT_TRUE(log.all.empty());
}

TEST_F(TypingTest, MissingObjectOrGeneIsReported) {
    // The cast gives the null a static type, so the overload taking an object pointer is the one
    // called.
    EXPECT_EQ(Typing::getMember(static_cast<engine::Object*>(nullptr), "x"), nullptr);
    EXPECT_TRUE(log.has("GOD.get| null is null"));
    engine::Node* n = engine::Node::Create("n");
    auto* s = n->AddComponent<Sample>();
    EXPECT_EQ(Typing::getMember(s, ""), nullptr);
    EXPECT_TRUE(log.has("The gene is null"));
    engine::Object::DestroyImmediate(s);
    // Needed because "The gene is null" from the step above also contains the text "is null"
    // checked below.
    log.clear();
    // The reference was made from a non-null pointer, but its component has been destroyed. The
    // look-up must treat that like a null object.
    EXPECT_EQ(Typing::getMember(Value(engine::Ref<engine::Object>(s)), "x"), nullptr);
    EXPECT_TRUE(log.has("is null"));
}

}  // namespace
