// The boxed value: kinds and their base-library types, type-sensitive equality,
// text forms, copying versus sharing, decimals, dates, general conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"

namespace {

using namespace engine;
using K = Value::Kind;

// One row of the kind table: a value and what it must report about itself. A null text means the
// text form is not checked for that row, as for the rectangle, the matrix and the collections.
struct KindCase {
    Value v;
    K kind;
    const char* typeName;
    const char* text;
};

TEST(Value, EveryKindHasItsBaseLibraryTypeAndText) {
    // Rows that differ only in the value show a choice within one kind. Space has a name for 1, so
    // that row prints "Self", while 7 has none and prints as the number. The decimal keeps its
    // trailing zero as "1.50", and the char U+00E9 comes out as the two UTF-8 bytes C3 A9.
    const KindCase cases[] = {
        {Value(true), K::Bool, "System.Boolean", "True"},
        {Value(false), K::Bool, "System.Boolean", "False"},
        {Value(u'A'), K::Char, "System.Char", "A"},
        {Value(u'\u00e9'), K::Char, "System.Char", "\xc3\xa9"},
        {Value(std::int8_t(-5)), K::SByte, "System.SByte", "-5"},
        {Value(std::uint8_t(200)), K::Byte, "System.Byte", "200"},
        {Value(std::int16_t(-300)), K::Int16, "System.Int16", "-300"},
        {Value(std::uint16_t(60000)), K::UInt16, "System.UInt16", "60000"},
        {Value(42), K::Int32, "System.Int32", "42"},
        {Value(4000000000u), K::UInt32, "System.UInt32", "4000000000"},
        {Value(std::int64_t(-9000000000)), K::Int64, "System.Int64", "-9000000000"},
        {Value(std::uint64_t(18000000000000000000ull)), K::UInt64, "System.UInt64", "18000000000000000000"},
        {Value(3.5f), K::Float, "System.Single", "3.5"},
        {Value(0.1), K::Double, "System.Double", "0.1"},
        {Value(*Decimal::Parse("1.50")), K::Decimal, "System.Decimal", "1.50"},
        {Value("héllo"), K::String, "System.String", "héllo"},
        {Value(*DateTime::FromParts(2024, 2, 29, 13, 5, 9)), K::DateTime, "System.DateTime", "02/29/2024 13:05:09"},
        {Value(Vector3(1, 2, 3)), K::Vector3, "engine.Vector3", "(1.00, 2.00, 3.00)"},
        {Value(Vector2(1, 2)), K::Vector2, "engine.Vector2", "(1.00, 2.00)"},
        {Value(Quaternion::identity()), K::Quaternion, "engine.Quaternion", "(0.00000, 0.00000, 0.00000, 1.00000)"},
        {Value(Color(1, 0, 0, 1)), K::Color, "engine.Color", "RGBA(1.000, 0.000, 0.000, 1.000)"},
        {Value(Rect(0, 0, 2, 3)), K::Rect, "engine.Rect", nullptr},
        {Value(Bounds({0, 0, 0}, {2, 2, 2})), K::Bounds, "engine.Bounds", nullptr},
        {Value(Matrix4x4::identity()), K::Matrix4x4, "engine.Matrix4x4", nullptr},
        {Value(TypeOf<Node>()), K::Type, "System.Type", "engine.Node"},
        {Value::Enum(TypeOf<Space>(), 1), K::Enum, "engine.Space", "Self"},
        {Value::Enum(TypeOf<Space>(), 7), K::Enum, "engine.Space", "7"},
        {Value::NewList(Types::String()), K::List,
         "System.Collections.Generic.List`1[[System.String, mscorlib, Version=1.0.0.0, Culture=neutral, "
         "PublicKeyToken=null]]",
         nullptr},
        {Value::NewArray(Types::Int32(), 2), K::Array, "System.Int32[]", nullptr},
    };
    for (const KindCase& c : cases) {
        // The rows share the same checks, so the type name is attached to any failure to tell
        // which row broke.
        SCOPED_TRACE(c.typeName);
        EXPECT_EQ(c.v.kind(), c.kind);
        // This has to be an ASSERT, because the next line dereferences the type. A failure here
        // ends the whole test, not just this row.
        ASSERT_NE(c.v.type(), nullptr);
        EXPECT_EQ(c.v.type()->fullName(), c.typeName);
        // Compares addresses: looking up the name must give the very same descriptor, not an equal
        // one. This covers composed names too, such as the generic list and "System.Int32[]".
        EXPECT_EQ(Types::Find(c.typeName), c.v.type()) << "the type name must lead back to the type";
        if (c.text) {
            EXPECT_EQ(c.v.ToString(), c.text);
        }
        // For the list and array rows the copy is equal because it refers to the same collection;
        // for the others the content is compared.
        Value copy = c.v;
        EXPECT_EQ(copy, c.v);
    }
    // The empty value is checked outside the table because the loop insists on a non-null type.
    // Its text is empty, not a word such as "null".
    EXPECT_EQ(Value().type(), nullptr);
    EXPECT_TRUE(Value().isNull());
    EXPECT_EQ(Value().ToString(), "");
}

// Two values are equal only if their kinds match as well, so no numeric widening takes place: an
// Int32 1, an Int64 1 and a Double 1.0 are three different values. Dictionary keys follow the same
// rule.
TEST(Value, EqualityIsTypeSensitive) {
    EXPECT_NE(Value(1), Value(std::int64_t(1)));
    EXPECT_NE(Value(1.0f), Value(1.0));
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(u'1'), Value("1"));
    EXPECT_NE(Value::Enum(TypeOf<Space>(), 0), Value(0));
    EXPECT_EQ(Value(1), Value(1));
    EXPECT_EQ(Value("a"), Value(std::string("a")));
    // NaN equals itself as a value, like the base library's Equals.
    EXPECT_EQ(Value(std::nan("")), Value(std::nan("")));
    // Decimals compare numerically: 1.5 and 1.50 are equal.
    EXPECT_EQ(Value(*Decimal::Parse("1.5")), Value(*Decimal::Parse("1.50")));
    // Vectors compare exactly as values (the approximate == is the vector's own).
    EXPECT_NE(Value(Vector3(0, 0, 0)), Value(Vector3(0, 0, 1e-7f)));
    EXPECT_EQ(Value(), Value(nullptr));
}

// Copying a Value copies a reference for lists and dictionaries but the content for structures.
// Each part changes one copy and then looks through the other.
TEST(Value, CollectionsAreSharedAndNumbersCopied) {
    Value a = Value::NewList(Types::String());
    Value b = a;  // the same list
    b.asList()->items.push_back(Value("x"));
    EXPECT_EQ(a.asList()->items.size(), 1u);
    EXPECT_EQ(a, b);
    Value c = Value::NewList(Types::String());
    EXPECT_NE(a, c) << "two lists with the same items are two lists";

    // The typed list is built over the same ValueList that the value holds, so Add("y") lands
    // behind the "x" pushed above and the untyped side then counts 2 items. The condition passes a
    // null pointer on if the value holds no list.
    List<std::string> typed(a.asList() ? std::shared_ptr<ValueList>(a.get<ListRef>()->p) : nullptr);
    typed.Add("y");
    EXPECT_EQ(a.asList()->items.size(), 2u);
    EXPECT_EQ(typed[1], "y");

    Value d = Value::NewDictionary(Types::String(), Types::Int32());
    Value e = d;
    // Written through e and read through d below, which works only if both refer to one
    // dictionary.
    e.asDict()->set(Value("k"), Value(3));
    ASSERT_NE(d.asDict()->find(Value("k")), nullptr);
    EXPECT_EQ(*d.asDict()->find(Value("k")), Value(3));
    EXPECT_EQ(d.asDict()->find(Value(3)), nullptr) << "keys are type-sensitive too";

    Value v(Vector3(1, 2, 3));
    Value w = v;
    // get returns a pointer into the value's own storage, so this write changes w in place while v
    // keeps x = 1.
    w.get<Vector3>()->x = 9;
    EXPECT_EQ(v.get<Vector3>()->x, 1) << "structures are copied";
}

// A value holding an object notices its destruction without being told: v is never assigned again,
// yet its answers change. So a null check or a type read before a destroy no longer holds after
// it.
TEST(Value, DestroyedObjectReadsAsNull) {
    Engine eng;
    Node* n = Node::Create("n");
    Value v(n);
    EXPECT_FALSE(v.isNull());
    EXPECT_EQ(v.type(), TypeOf<Node>());
    EXPECT_EQ(v.ToString(), "n (engine.Node)");
    // From here on v must be indistinguishable from an empty value: null, no object, no type, and
    // equal to Value().
    Object::DestroyImmediate(n);
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.asObject(), nullptr);
    EXPECT_EQ(v, Value());
    EXPECT_EQ(v.type(), nullptr);
}

// One number with its expected text as a double and as a float. The two differ where the float has
// fewer digits to give: 123456789012345 is printed in full as a double but as 1.2345679E+14 as a
// float.
struct NumberText {
    double d;
    const char* dbl;
    const char* flt;
};

TEST(Value, InvariantNumberTexts) {
    // The rows sit on both sides of the switch to exponent form. Doubles change over at 1E+15,
    // floats already at 1E+09, where 100000000 is still plain. For small numbers both print 0.0001
    // plainly and 1E-05 with an exponent of at least two digits.
    const NumberText cases[] = {
        {0, "0", "0"},
        {-0.0, "-0", "-0"},
        {1, "1", "1"},
        {-2.5, "-2.5", "-2.5"},
        {0.1, "0.1", "0.1"},
        {12.5, "12.5", "12.5"},
        {1e15, "1E+15", "1E+15"},
        {123456789012345.0, "123456789012345", "1.2345679E+14"},
        {1e9, "1000000000", "1E+09"},
        {100000000, "100000000", "100000000"},
        {0.0001, "0.0001", "0.0001"},
        {0.00001, "1E-05", "1E-05"},
        {1.0 / 3.0, "0.3333333333333333", "0.33333334"},
        {std::numeric_limits<double>::infinity(), "Infinity", "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity", "-Infinity"},
    };
    for (const NumberText& c : cases) {
        SCOPED_TRACE(c.dbl);
        EXPECT_EQ(FormatDouble(c.d), c.dbl);
        // The number is narrowed first, so the float text is the shortest form of the float and
        // not a cut-down text of the double: a third gives 0.33333334.
        EXPECT_EQ(FormatFloat(static_cast<float>(c.d)), c.flt);
        // Only finite numbers are read back; the infinities are checked for their text alone.
        if (std::isfinite(c.d)) {
            EXPECT_EQ(*ParseDouble(c.dbl), c.d) << "the text reads back to the same double";
            EXPECT_EQ(*ParseFloat(c.flt), static_cast<float>(c.d));
        }
    }
    EXPECT_EQ(FormatDouble(std::nan("")), "NaN");
    // The decimal separator is the point whatever the locale, and the whole text must be a number:
    // "1.5x" fails instead of yielding 1.5. Spaces around the number are accepted.
    EXPECT_FALSE(ParseDouble("1,5"));
    EXPECT_FALSE(ParseDouble(""));
    EXPECT_FALSE(ParseDouble("abc"));
    EXPECT_FALSE(ParseDouble("1.5x"));
    EXPECT_EQ(*ParseDouble(" 2.5 "), 2.5);
    // Out-of-range text is refused, neither clamped nor wrapped: the first is above the Int64
    // maximum of 9223372036854775807, and "-1" must not turn into a huge unsigned number.
    EXPECT_FALSE(ParseInt64("99999999999999999999"));
    EXPECT_FALSE(ParseUInt64("-1"));
}

// The number of decimals written is part of the value and survives the round trip, while an
// exponent is folded into plain digits: 1.5E-2 becomes 0.015. Unlike a double, a negative zero
// prints without its sign.
TEST(Decimal, ParsesKeepsScaleAndFormats) {
    struct C {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},          {"1.50", "1.50"}, {"-0.001", "-0.001"}, {"+12", "12"},
        {"1e3", "1000"},     {"1.5E-2", "0.015"},
        {"79228162514264337593543950335", "79228162514264337593543950335"},
        {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
        // Beyond 28 decimal places: rounded half to even.
        {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
        {"-0", "0"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto d = Decimal::Parse(c.in);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->ToString(), c.out);
    }
    // The long number is one above the largest decimal, 2^96 - 1, which the table above accepts.
    // "1e" fails because the exponent has no digits.
    for (const char* bad : {"", "-", "1.2.3", "abc", "79228162514264337593543950336", "1e40", "1e"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Decimal::Parse(bad));
    }
}

TEST(Decimal, ArithmeticIsExactAndReportsOverflow) {
    // Dereferences without a check, so it is only for literals known to parse.
    auto D = [](const char* s) { return *Decimal::Parse(s); };
    EXPECT_EQ(Decimal::Add(D("0.1"), D("0.2"))->ToString(), "0.3");
    // The result takes the larger number of decimals of the two operands: 1.00 - 0.5 is 0.50, not
    // 0.5.
    EXPECT_EQ(Decimal::Subtract(D("1.00"), D("0.5"))->ToString(), "0.50");
    EXPECT_EQ(Decimal::Multiply(D("1.5"), D("1.5"))->ToString(), "2.25");
    EXPECT_EQ(Decimal::Divide(D("1"), D("4"))->ToString(), "0.25");
    EXPECT_EQ(Decimal::Divide(D("1"), D("3"))->ToString(), "0.3333333333333333333333333333");
    // Endless quotients are rounded at 28 decimals, not cut off, hence the final 7.
    EXPECT_EQ(Decimal::Divide(D("2"), D("3"))->ToString(), "0.6666666666666666666666666667");
    // Division by zero and overflow are reported by an empty result, so callers must test it
    // before dereferencing.
    EXPECT_FALSE(Decimal::Divide(D("1"), D("0")));
    EXPECT_FALSE(Decimal::Multiply(D("79228162514264337593543950335"), D("2")));
    EXPECT_FALSE(Decimal::Add(D("79228162514264337593543950335"), D("1")));
    // Halves go to the even neighbour: 2.5 down to 2, 3.5 up to 4.
    EXPECT_EQ(D("2.5").Round().ToString(), "2");
    EXPECT_EQ(D("3.5").Round().ToString(), "4");
    EXPECT_EQ(D("-2.5").Round().ToString(), "-2");
    EXPECT_EQ(Decimal::FromDouble(0.1)->ToString(), "0.1");
    // The conversion keeps 15 significant digits, one fewer than the text FormatDouble gives for
    // the same third.
    EXPECT_EQ(Decimal::FromDouble(1.0 / 3.0)->ToString(), "0.333333333333333");
    EXPECT_FALSE(Decimal::FromDouble(std::nan("")));
    EXPECT_FALSE(Decimal::FromDouble(1e30));
    EXPECT_TRUE(D("-1") < D("0.5"));
}

TEST(DateTime, PartsTextAndBinaryForm) {
    auto d = DateTime::FromParts(2000, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc);
    ASSERT_TRUE(d);
    // Ticks are 100 ns steps since 1 January of year 1: 730119 days times 864000000000 ticks a
    // day.
    EXPECT_EQ(d->ticks, 630822816000000000LL);
    EXPECT_EQ(d->year(), 2000);
    EXPECT_EQ(d->month(), 1);
    EXPECT_EQ(d->day(), 1);
    EXPECT_EQ(DateTime::FromBinary(d->ToBinary()), *d);
    // The top two bits of the binary form carry the kind, 1 for Utc, with the ticks below them.
    // The cast to unsigned keeps the shift from dragging a sign bit in.
    EXPECT_EQ(static_cast<std::uint64_t>(d->ToBinary()) >> 62, 1u);
    auto e = DateTime::FromParts(9999, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(e->day(), 31);
    // The general text stops at whole seconds, so the 999 milliseconds are dropped and not rounded
    // up into the next year.
    EXPECT_EQ(e->ToString(), "12/31/9999 23:59:59");
    EXPECT_FALSE(DateTime::FromParts(2023, 2, 29));
    EXPECT_FALSE(DateTime::FromParts(0, 1, 1));
    EXPECT_FALSE(DateTime::FromParts(2020, 13, 1));
    EXPECT_EQ(DateTime::Parse("02/29/2024 13:05:09")->ToString(), "02/29/2024 13:05:09");
    auto iso = DateTime::Parse("2024-02-29T13:05:09.5Z");
    ASSERT_TRUE(iso);
    EXPECT_EQ(iso->kind, DateTimeKind::Utc);
    EXPECT_EQ(iso->millisecond(), 500);
    // The ISO form always shows seven decimals, one tick being the last digit, so ".5" comes back
    // as ".5000000".
    EXPECT_EQ(iso->ToIso(), "2024-02-29T13:05:09.5000000Z");
    EXPECT_FALSE(DateTime::Parse("yesterday"));
    // Well-formed text with an impossible day is refused; it does not roll over into March.
    EXPECT_FALSE(DateTime::Parse("02/30/2024 00:00:00"));
}

// One conversion: input, target type, whether it must succeed, and the result. For a refused
// conversion the result is a filler and is not compared.
struct ConvCase {
    Value in;
    const TypeInfo* target;
    bool ok;
    Value out;
};

TEST(ChangeType, ConvertsConvertibleValuesAndRefusesTheRest) {
    Engine eng;
    Node* n = Node::Create("n");
    // Numbers round to the nearest integer, but text must already be one: 2.5 becomes 2 while
    // "12.5" is refused. Integers out of range fail (300 for a Byte), whereas 1e300 as a Single
    // becomes infinity. Null converts to String but not to Int32, and an object converts to its
    // base types only.
    const ConvCase cases[] = {
        {Value("12.5"), Types::Single(), true, Value(12.5f)},
        {Value(0.5), Types::String(), true, Value("0.5")},
        {Value(2.5), Types::Int32(), true, Value(2)},   // half to even
        {Value(3.5), Types::Int32(), true, Value(4)},
        {Value(-2.5f), Types::Int64(), true, Value(std::int64_t(-2))},
        {Value(300), Types::Byte(), false, Value()},
        {Value(-1), Types::UInt32(), false, Value()},
        {Value(1e300), Types::Single(), true, Value(std::numeric_limits<float>::infinity())},
        {Value(std::nan("")), Types::Int32(), false, Value()},
        {Value("12.5"), Types::Int32(), false, Value()},
        {Value(" 7 "), Types::Int32(), true, Value(7)},
        {Value("true"), Types::Bool(), true, Value(true)},
        {Value("False"), Types::Bool(), true, Value(false)},
        {Value("yes"), Types::Bool(), false, Value()},
        {Value(2), Types::Bool(), true, Value(true)},
        {Value(true), Types::Double(), true, Value(1.0)},
        {Value(65), Types::Char(), true, Value(u'A')},
        {Value("A"), Types::Char(), true, Value(u'A')},
        {Value("AB"), Types::Char(), false, Value()},
        {Value(u'A'), Types::Double(), false, Value()},
        {Value("1.25"), Types::DecimalType(), true, Value(*Decimal::Parse("1.25"))},
        {Value(2.5), Types::DecimalType(), true, Value(*Decimal::Parse("2.5"))},
        {Value(*Decimal::Parse("2.5")), Types::Int32(), true, Value(2)},
        {Value("Self"), TypeOf<Space>(), true, Value::Enum(TypeOf<Space>(), 1)},
        {Value(0), TypeOf<Space>(), true, Value::Enum(TypeOf<Space>(), 0)},
        {Value::Enum(TypeOf<Space>(), 1), Types::Int32(), true, Value(1)},
        {Value("02/29/2024 13:05:09"), Types::DateTimeType(), true, Value(*DateTime::Parse("02/29/2024 13:05:09"))},
        {Value(), Types::String(), true, Value()},
        {Value(), Types::Int32(), false, Value()},
        {Value(n), TypeOf<Object>(), true, Value(n)},
        {Value(n), TypeOf<Component>(), false, Value()},
        {Value(n), Types::ObjectType(), true, Value(n)},
        {Value(Vector3(1, 2, 3)), Types::Single(), false, Value()},
        {Value(1), nullptr, false, Value()},
    };
    for (const ConvCase& c : cases) {
        // The last row has a null target, so the label must not ask it for a name.
        SCOPED_TRACE(c.in.ToString() + " -> " + (c.target ? c.target->fullName() : "null"));
        Value out;
        // Declared inside the loop so that each row starts with an empty message; otherwise text
        // left by an earlier refusal would satisfy the check that a refusal explains itself.
        std::string err;
        EXPECT_EQ(ChangeType(c.in, c.target, out, &err), c.ok) << err;
        if (c.ok)
            EXPECT_EQ(out, c.out);
        else
            EXPECT_FALSE(err.empty());
    }
}

}  // namespace

namespace {
using namespace engine;

TEST(ValueDict, KeepsOrderFindsByValueAndSurvivesDestroyedKeys) {
    Engine eng;
    Value d = Value::NewDictionary(Types::ObjectType(), Types::Int32());
    // A plain pointer into the dictionary that d holds, valid here because d lives to the end of
    // the test.
    ValueDict* dict = d.asDict();
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    // Puts k0 to k49 at positions 0 to 49, so a key's number is its position until something is
    // removed. The four keys added next bring the count to 54.
    for (int i = 0; i < 50; ++i) dict->set(Value("k" + std::to_string(i)), Value(i));
    dict->set(Value(a), Value(100));
    dict->set(Value(b), Value(101));
    dict->set(Value(1), Value(102));
    dict->set(Value(std::int64_t(1)), Value(103));  // another key: type-sensitive
    EXPECT_EQ(dict->size(), 54u);
    EXPECT_EQ(*dict->find(Value("k7")), Value(7));
    EXPECT_EQ(*dict->find(Value(1)), Value(102));
    EXPECT_EQ(*dict->find(Value(std::int64_t(1))), Value(103));
    dict->set(Value("k7"), Value(-7));
    EXPECT_EQ(dict->size(), 54u) << "replacing keeps one entry";
    EXPECT_EQ(dict->entries()[7].second, Value(-7)) << "in its place";
    // Removing closes the gap: k4 moves from position 4 to 3 and k49 from 49 to 48. Lookups must
    // follow that shift, and a second removal of the same key reports false.
    EXPECT_TRUE(dict->remove(Value("k3")));
    EXPECT_FALSE(dict->remove(Value("k3")));
    EXPECT_EQ(*dict->find(Value("k49")), Value(49)) << "positions after a removal still found";
    EXPECT_EQ(dict->entries()[3].first, Value("k4"));
    // The key for a now reads as null although the dictionary was not touched. Finding b must
    // still work past it, and the count stays at 53, the one missing entry being k3.
    Object::DestroyImmediate(a);
    EXPECT_EQ(*dict->find(Value(b)), Value(101));
    EXPECT_EQ(dict->size(), 53u) << "a destroyed key stays as a tombstone";
    // Clearing must empty the lookup along with the entries, or k4 would still be found at a
    // position that no longer exists.
    dict->clear();
    EXPECT_EQ(dict->find(Value("k4")), nullptr);
}
}  // namespace
