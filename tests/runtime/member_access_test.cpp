// GetterSetter and Transmitter: members read and written by name across value
// kinds and properties, with the conversion ladder and its failures.
#include "support.hpp"

#include <algorithm>

#include "platform/render.hpp"
#include "platform/resources.hpp"
#include "platform/types.hpp"
#include "runtime/content.hpp"
#include "runtime/state.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/typing.hpp"

using namespace Brelum;
using engine::Types;
using engine::Value;

namespace Brelum::AccessFixture {

// Writes values through GetterSetter into members named by text and reads them back, to pin down
// what each pairing of value and member gives: a converted value, an empty one, a logged message
// or an exception. Sink offers members of many kinds, and its ENGINE_TYPE block makes them
// reachable by name. AccessTest gives each test a new Sink on its own node, and the checks read
// the member, the log or both. The later tests turn to Transmitter, SetReference and Content,
// where Cell and Gene together say which object or member is meant.
enum class Level { Low = 0, High = 3 };

// Target of the writes. What is not registered below cannot be reached by name: p_ is seen only
// through the property P. The debug flag that one test turns on is inherited.
class Sink : public DNA {
public:
    float f = 0;
    int i = 0;
    double d = 0;
    bool b = false;
    std::string s;
    Level level = Level::Low;
    engine::Vector3 v;
    engine::Value any;
    // Null rather than empty at the start, so isNull tells whether a write has put a list here.
    engine::List<std::string> texts = engine::List<std::string>::Null();
    engine::List<engine::Value> objects = engine::List<engine::Value>::Null();
    engine::Ref<engine::Node> cell;
    int p_ = 0;
    int P() const { return p_; }
    void SetP(int x) { p_ = x; }
    // Outlives each test's Sink, so a test has to write it before relying on its value.
    static inline int shared = 0;
};

}  // namespace Brelum::AccessFixture

namespace Brelum::AccessFixture {
// High is second in order but has the number 3, so the text "3" in the table can only reach it by
// number, not by position.
ENGINE_ENUM(Level) { r.value("Low", Level::Low).value("High", Level::High); }
ENGINE_TYPE(Sink, DNA) {
    // These strings are the genes the tests pass in; a member renamed here is missing for them
    // even if the C++ name stays.
    r.field("f", &Sink::f)
        .field("i", &Sink::i)
        .field("d", &Sink::d)
        .field("b", &Sink::b)
        .field("s", &Sink::s)
        .field("level", &Sink::level)
        .field("v", &Sink::v)
        .field("any", &Sink::any)
        .field("texts", &Sink::texts)
        .field("objects", &Sink::objects)
        .field("cell", &Sink::cell)
        .property("P", &Sink::P, &Sink::SetP)
        .staticField("shared", &Sink::shared);
}
}  // namespace Brelum::AccessFixture

namespace {

using Brelum::AccessFixture::Level;
using Brelum::AccessFixture::Sink;

struct AccessTest : rt::RuntimeTest {
    engine::Node* cell = nullptr;
    Sink* sink = nullptr;
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        // The name is part of an expected message in BadNamesAndMissingTargets.
        cell = engine::Node::Create("sinkCell");
        sink = cell->AddComponent<Sink>();
    }
    // Without an element type the list is declared as one of objects, whatever it holds. The items
    // are put in directly, with no check against the declared type, so a test can mix texts, nulls
    // and numbers.
    Value listOf(std::vector<Value> items, const engine::TypeInfo* element = nullptr) {
        Value l = Value::NewList(element ? element : Types::ObjectType());
        l.asList()->items = std::move(items);
        return l;
    }
};

TEST_F(AccessTest, ConversionLadderTable) {
    struct Case {
        const char* gene;
        Value value;
        Value expected;
    };
    // The int rows show halves going to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where
    // cutting off would give 3 for the second and rounding up 3 for the first. "TRUE" is read as a
    // truth value whatever its case and becomes 1, and the empty text becomes 0.
    const Case cases[] = {
        {"f", Value("12.5"), Value(12.5f)},
        {"s", Value(0.5), Value("0.5")},
        {"s", Value(2.0f), Value("2")},
        {"s", Value(true), Value("True")},
        {"i", Value(2.5), Value(2)},
        {"i", Value(3.5), Value(4)},
        {"i", Value("TRUE"), Value(1)},
        {"i", Value(""), Value(0)},
        {"d", Value(7), Value(7.0)},
        {"b", Value("false"), Value(false)},
        {"b", Value(1), Value(true)},
        {"level", Value("3"), Value::Enum(engine::TypeOf<Level>(), 3)},
        {"any", Value(42), Value(42)},
        {"any", Value("x"), Value("x")},
        {"v", Value(engine::Vector3(1, 2, 3)), Value(engine::Vector3(1, 2, 3))},
        {"P", Value("7"), Value(7)},
        {"shared", Value(9.0), Value(9)},
    };
    for (const auto& c : cases) {
        // All rows share one sink. The four rows for "i" expect 2, 4, 1 and 0 in turn, so a write
        // that did nothing would show.
        GetterSetter::set(sink, c.gene, c.value);
        EXPECT_EQ(GetterSetter::get(sink, c.gene), c.expected) << c.gene << " <- " << c.value.ToString();
    }
    EXPECT_EQ(log.count("| Error"), 0);
}

// None written into a text member: the member becomes the empty text (its
// none), without an error; into other kinds none is refused as before.
TEST_F(AccessTest, NoneIsWrittenIntoATextMember) {
    // Filled first, so that the empty text can only come from the write and not from the default.
    sink->s = "old";
    GetterSetter::set(sink, "s", Value());
    EXPECT_EQ(sink->s, "");
    EXPECT_EQ(log.count("| Error"), 0);
    // A destroyed object counts as none too.
    sink->s = "old";
    engine::Node* gone = engine::Node::Create("gone");
    engine::Object::DestroyImmediate(gone);
    // No step lies between the destroy and this line; the memory goes back to the pool on a step,
    // so the pointer can still be wrapped and recognised as dead.
    GetterSetter::set(sink, "s", Value(static_cast<engine::Object*>(gone)));
    EXPECT_EQ(sink->s, "");
}

// A type written into a sprite member shows that type's icon (the sprite
// resource named after it, else "unknown").
TEST_F(AccessTest, TypeIntoASpriteMemberGivesItsIcon) {
    auto& res = eng.service<engine::Resources>();
    auto* tex = engine::Texture2D::Create(4, 4);
    auto* single = engine::Sprite::Create(tex, engine::Rect(0, 0, 4, 4));
    auto* unknown = engine::Sprite::Create(tex, engine::Rect(0, 0, 2, 2));
    // The resource is looked up by the type's full name, here the one of float.
    res.AddSprite("System.Single", single);
    res.AddSprite("unknown", unknown);
    auto* renderer = cell->AddComponent<engine::SpriteRenderer>();
    struct Case {
        const engine::TypeInfo* type;
        engine::Sprite* shown;
    };
    // No sprite is registered under Sink's name, so that case falls back to "unknown".
    const Case cases[] = {{Types::Single(), single}, {engine::TypeOf<Sink>(), unknown}};
    for (const Case& c : cases) {
        // Keeps the sprite of the previous case from being taken for the result of this write.
        renderer->setSprite(nullptr);
        GetterSetter::set(renderer, "sprite", Value(c.type));
        EXPECT_EQ(renderer->sprite(), c.shown) << c.type->fullName();
    }
    EXPECT_EQ(log.count("| Error"), 0);
}

TEST_F(AccessTest, ListsToSingleValuesAndBack) {
    // A list of objects holding two texts and a null into a list of texts.
    GetterSetter::set(sink, "texts", listOf({Value("a"), Value(), Value("b")}));
    ASSERT_FALSE(sink->texts.isNull());
    // The null item is dropped, not stored as an empty text: three items go in and two come out,
    // in order.
    EXPECT_EQ(sink->texts.size(), 2u);
    EXPECT_EQ(sink->texts[0], "a");
    EXPECT_EQ(sink->texts[1], "b");
    EXPECT_EQ(log.count("null item !"), 1);
    // A text into a list of texts, and into a list of objects.
    GetterSetter::set(sink, "texts", Value("solo"));
    ASSERT_EQ(sink->texts.size(), 1u);
    EXPECT_EQ(sink->texts[0], "solo");
    GetterSetter::set(sink, "objects", Value("one"));
    ASSERT_EQ(sink->objects.size(), 1u);
    // A list into a single value: its first item; an empty list converts the empty text.
    GetterSetter::set(sink, "f", listOf({Value("3"), Value("4")}));
    // The item "3" is converted from text like a single value; "4" is ignored.
    EXPECT_EQ(sink->f, 3.0f);
    // Non-zero first, so that the 0 below comes from the converted empty text.
    sink->i = 5;
    GetterSetter::set(sink, "i", listOf({}));
    EXPECT_EQ(sink->i, 0);
    // Structures of other shapes are refused and write none.
    GetterSetter::set(sink, "texts", listOf({Value(1)}, Types::Int32()));
    // The declared element types are compared before any item is looked at. The same number in a
    // list declared as objects passes this check and fails later, on the item itself, with an
    // exception.
    EXPECT_TRUE(log.has("Structure Type not compliant IN = System.Int32 vs OUT = System.String"));
    // The refused write still replaces what was there: the member held "solo" before and is null
    // now.
    EXPECT_TRUE(sink->texts.isNull());
    GetterSetter::set(sink, "texts", Value::NewDictionary(Types::String(), Types::String()));
    // A dictionary counts as dimension 2 and a list as 1, so this is refused before key or value
    // types matter.
    EXPECT_TRUE(log.has("Structure Dimension not compliant IN = 2 vs OUT = 1"));
    // A lone number is not wrapped into a list of texts the way a lone text is.
    GetterSetter::set(sink, "texts", Value(3));
    EXPECT_TRUE(log.has("Not managed by GOD"));
    // A list item that is not a text cannot be cast.
    EXPECT_THROW(GetterSetter::set(sink, "texts", listOf({Value(1)})), InvalidCastError);
}

TEST_F(AccessTest, ConditionsWriteTheirValueIntoBooleans) {
    auto* st = engine::Node::Create("cond")->AddComponent<State>();
    st->on = true;
    GetterSetter::set(sink, "b", Value(st));
    EXPECT_TRUE(sink->b);
    // The same live object is written again with the opposite state. A write that only asked
    // whether an object is there would leave b true.
    st->on = false;
    GetterSetter::set(sink, "b", Value(st));
    EXPECT_FALSE(sink->b);
}

TEST_F(AccessTest, ObjectsAndCells) {
    engine::Node* other = engine::Node::Create("other");
    GetterSetter::set(sink, "cell", Value(other));
    EXPECT_EQ(sink->cell.get(), other);
    // For a reference member none is a valid value and clears it, unlike for the kinds that refuse
    // it.
    GetterSetter::set(sink, "cell", Value());
    EXPECT_EQ(sink->cell.get(), nullptr);
    // A cell cannot become a number: the conversion fails and is raised.
    EXPECT_THROW(GetterSetter::set(sink, "v", Value(other)), NullReferenceError);
    // The failure is both logged and thrown, and the message names the two types without the
    // value.
    EXPECT_TRUE(log.has("GOD not able to convert Node-->Vector3"));
}

TEST_F(AccessTest, BadNamesAndMissingTargets) {
    // A missing target is only logged, whereas a missing member on a live target throws.
    GetterSetter::set(static_cast<engine::Object*>(nullptr), "f", Value(1));
    EXPECT_TRUE(log.has("GOD.set| null is null"));
    log.clear();
    // The exception depends on the way in: none through set ends in MemberAccessError, 3 through
    // set in NullReferenceError, and 3 through setMember in MemberAccessError again. Callers that
    // catch one kind miss the other.
    EXPECT_THROW(GetterSetter::set(sink, "nope", Value()), MemberAccessError);
    EXPECT_TRUE(log.has("The type of nope is null"));
    EXPECT_TRUE(log.has("GOD sinkCell (Brelum.AccessFixture.Sink) n'a pas de field/property nope"));
    EXPECT_THROW(GetterSetter::set(sink, "nope", Value(3)), NullReferenceError);
    EXPECT_THROW(GetterSetter::setMember(Value(sink), "nope", Value(3)), MemberAccessError);
    // Reading: no member gives none; no object a warning.
    EXPECT_EQ(GetterSetter::get(sink, "nope"), Value());
    log.clear();
    // The member is looked up on the live sink, so the object is the only thing missing here.
    EXPECT_EQ(GetterSetter::get(Value(), Typing::getMember(sink, "f")), Value());
    EXPECT_TRUE(log.has("GOD nul object"));
    // A destroyed target reads as missing.
    engine::Object::DestroyImmediate(sink);
    log.clear();
    // Passed as a reference, the dead sink is reported with the same message as the null pointer
    // at the start.
    GetterSetter::set(Value(engine::Ref<engine::Object>(sink)), "f", Value(1));
    EXPECT_TRUE(log.has("GOD.set| null is null"));
}

TEST_F(AccessTest, FailedFieldWriteKeepsTheValueOutOfTheLog) {
    // A text that is not a vector reaches the field as none, which the field refuses.
    GetterSetter::set(sink, "v", Value("secret-123"));
    // The failed write does not throw; the message is the only sign of it.
    EXPECT_TRUE(log.has("v was not written"));
    EXPECT_FALSE(log.has("secret-123"));
    EXPECT_TRUE(log.has("string") || log.has("null"));
    log.clear();
    sink->debug = true;  // while debugging, the value is told
    // Goes straight to setMember, so the text itself is the value refused and, with debug on, the
    // one told.
    GetterSetter::setMember(Value(sink), "v", Value("secret-123"));
    EXPECT_TRUE(log.has("v = secret-123"));
}

TEST_F(AccessTest, Convertibility) {
    // Compliance runs one way: a reference to Sink fits where one to DNA is wanted, since Sink
    // derives from DNA, but not the reverse.
    EXPECT_TRUE(GetterSetter::isCompliant(engine::TypeOf<engine::Ref<Sink>>(), engine::TypeOf<engine::Ref<DNA>>()));
    EXPECT_FALSE(GetterSetter::isCompliant(engine::TypeOf<engine::Ref<DNA>>(), engine::TypeOf<engine::Ref<Sink>>()));
    EXPECT_FALSE(GetterSetter::isCompliant(nullptr, Types::Int32()));
    // The answer depends on the text as well as on the two types: "12" passes and "x" does not,
    // though both are String to Int32.
    EXPECT_TRUE(GetterSetter::isConvertible(Types::String(), Types::Int32(), "12"));
    EXPECT_FALSE(GetterSetter::isConvertible(Types::String(), Types::Int32(), "x"));
    EXPECT_TRUE(GetterSetter::isConvertible(Types::Int32(), Types::String(), ""));
}

// ---------------- Transmitter ----------------

TEST_F(AccessTest, TransmitterAddresses) {
    engine::Node* own = engine::Node::Create("own");
    engine::Node* other = engine::Node::Create("other");
    auto* t = own->AddComponent<Transmitter>();
    // With Gene empty, the transmitter stands for the cell itself.
    t->Cell = engine::Ref<engine::Object>(other);
    EXPECT_TRUE(t->isCell());
    EXPECT_EQ(t->GetTransmittedCell(), other);
    EXPECT_TRUE(t->IsRefType());
    EXPECT_TRUE(t->IsInternalRef());
    // Gene now names a component to look for on that cell, and the transmitted cell becomes the
    // transmitter's own node.
    t->Gene = "Sink";
    EXPECT_FALSE(t->isCell());
    EXPECT_EQ(t->GetTransmittedCell(), own);
    EXPECT_EQ(t->GetTransmittedType(), nullptr);  // no Sink on that cell
    // The type is looked up afresh on each call, so a component added later is found without
    // touching the transmitter.
    other->AddComponent<Sink>();
    EXPECT_EQ(t->GetTransmittedType(), engine::TypeOf<engine::Ref<Sink>>());
    EXPECT_TRUE(t->IsRefType());
    // Cell can also hold a component; Gene then names one of its members, here the float f.
    t->Cell = engine::Ref<engine::Object>(sink);
    t->Gene = "f";
    EXPECT_EQ(t->GetTransmittedType(), Types::Single());
    EXPECT_TRUE(t->IsValueType());
    // This also empties Gene, which was "f": isCell is true again right after.
    t->SetTransmittedCell(other);
    EXPECT_TRUE(t->isCell());
    t->SetTransmittedCell(nullptr);  // a missing cell changes nothing
    EXPECT_EQ(t->Cell.get(), other);
    engine::Object::DestroyImmediate(other);
    // A destroyed cell gives no type, without an exception.
    EXPECT_EQ(t->GetTransmittedType(), nullptr);
}

TEST_F(AccessTest, ContentTransmitsByWhatItHolds) {
    engine::Node* own = engine::Node::Create("own");
    auto* content = engine::Node::Create("holder")->AddComponent<Content>();
    auto* t = own->AddComponent<Transmitter>();
    t->Cell = engine::Ref<engine::Object>(content);
    t->Gene = "value";
    // The type told follows what the value holds, not the declared type of the field: the number 3
    // is told as String, a node as a node reference, and none as the general object type.
    content->value = Value(3);
    EXPECT_EQ(t->GetTransmittedType(), Types::String());
    content->value = Value(own);
    EXPECT_EQ(t->GetTransmittedType(), engine::TypeOf<engine::Ref<engine::Node>>());
    content->value = Value();
    EXPECT_EQ(t->GetTransmittedType(), Types::ObjectType());
}

TEST_F(AccessTest, TransmittersSortByIndex) {
    engine::Node* own = engine::Node::Create("own");
    std::vector<Transmitter*> ts;
    for (int i : {3, 1, 2}) {
        ts.push_back(own->AddComponent<Transmitter>());
        ts.back()->index = i;
    }
    // byIndex serves here as the less-than that std::sort needs, which must be false for equal
    // indexes.
    std::sort(ts.begin(), ts.end(), Transmitter::byIndex());
    EXPECT_EQ(ts[0]->index, 1);
    EXPECT_EQ(ts[1]->index, 2);
    EXPECT_EQ(ts[2]->index, 3);
    // After the sort ts[2] has index 3 and ts[0] index 1, so Compare gives 1 this way round, -1
    // when swapped and 0 for equal indexes.
    EXPECT_EQ(Transmitter::byIndex().Compare(ts[2], ts[0]), 1);
    EXPECT_EQ(Transmitter::byIndex().Compare(ts[0], ts[2]), -1);
    EXPECT_EQ(Transmitter::byIndex().Compare(ts[0], ts[0]), 0);
}

TEST_F(AccessTest, SetReferenceRepointsTheTransmitter) {
    engine::Node* own = engine::Node::Create("own");
    engine::Node* a = engine::Node::Create("a");
    engine::Node* b = engine::Node::Create("b");
    auto* t = own->AddComponent<Transmitter>();
    // Set beforehand to show that Trig empties it; otherwise "x" would be looked for on the new
    // cell.
    t->Gene = "x";
    auto* sr = own->AddComponent<SetReference>();
    sr->Cell = engine::Ref<engine::Node>(a);
    sr->Trig();
    EXPECT_EQ(t->Cell.get(), a);
    EXPECT_TRUE(t->Gene.empty());
    // The transmitter was not assigned by the test: Trig finds it on its own node and keeps it.
    EXPECT_EQ(sr->_transmitter.get(), t);
    auto* content = b->AddComponent<Content>();
    content->value = Value(b);
    sr->content = engine::Ref<Content>(content);
    // With no Cell given, Trig takes the node held by content instead.
    sr->Cell.reset();
    sr->Trig();
    EXPECT_EQ(t->Cell.get(), b);
    content->value = Value(5);
    // Content holding something other than a node is an error, not a reason to leave the
    // transmitter as it was without a word.
    EXPECT_THROW(sr->Trig(), InvalidCastError);
}

TEST_F(AccessTest, ContentMirrorsItsValueAsText) {
    engine::Node* n = engine::Node::Create("c");
    auto* c = n->AddComponent<Content>();
    // Disabled while _value is written, so that enabling is what carries the text over into value.
    c->setEnabled(false);
    c->_value = "42";
    c->setEnabled(true);
    // The text is carried over as it is and not turned into the number 42.
    EXPECT_EQ(c->value, Value("42"));
    c->value = Value(2.5);
    // The other direction needs a step: a changed value reaches _value only when the engine runs.
    eng.Step();
    EXPECT_EQ(c->_value, "2.5");
    c->value = Value("");
    eng.Step();
    EXPECT_EQ(c->_value, "");
    // An empty text does not stay one: after the step the value itself has become none.
    EXPECT_EQ(c->value, Value());
}

}  // namespace
