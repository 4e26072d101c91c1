// Converter over boxed values: ToNumeric by target type, the typed form,
// ChangeType and the numeric tests.
#include <gtest/gtest.h>

#include "platform/log.hpp"
#include "platform/types.hpp"
#include "runtime/converter.hpp"

using Brelum::Converter;
using engine::Types;
using engine::Value;

namespace ConverterFixture {
// The two numbers leave a gap, so a result of 7 can come only from the enumerator's number and not
// from its position in the list.
enum class Mood { Calm = 0, Angry = 7 };
ENGINE_ENUM(Mood) { r.value("Calm", Mood::Calm).value("Angry", Mood::Angry); }
}  // namespace ConverterFixture

namespace {

// One row of the conversion table. The target is kept as a function to call, so the type is looked
// up when the row is checked and not when the table is built. A default-built `out` stands for a
// refused conversion, which ToNumeric reports by a null Value.
struct NumericCase {
    const char* what;
    Value in;
    const engine::TypeInfo* (*type)();
    Value out;  // null: no value
};

// These wrappers share one signature, so built-in types and types found through TypeOf fit the
// same function pointer column.
const engine::TypeInfo* Int() { return Types::Int32(); }
const engine::TypeInfo* Dbl() { return Types::Double(); }
const engine::TypeInfo* Flt() { return Types::Single(); }
const engine::TypeInfo* Boo() { return Types::Bool(); }
const engine::TypeInfo* I64() { return Types::Int64(); }
const engine::TypeInfo* U16() { return Types::UInt16(); }
const engine::TypeInfo* U64() { return Types::UInt64(); }
const engine::TypeInfo* I16() { return Types::Int16(); }
const engine::TypeInfo* Dec() { return Types::DecimalType(); }
const engine::TypeInfo* Str() { return Types::String(); }
const engine::TypeInfo* MoodT() { return engine::TypeOf<ConverterFixture::Mood>(); }
const engine::TypeInfo* Vec3() { return engine::TypeOf<engine::Vector3>(); }

// Expected values are written in the kind of the target type, such as 1.0 for Double, 3.0f for
// Single and std::int16_t for Int16. An enumeration target is the exception, as it yields a plain
// Int32.
TEST(ConverterValues, ToNumericTable) {
    // Null and empty text become the target's zero. Numbers round halves to the even neighbour, so
    // 1.5 and 2.5 both give 2 while 3.5 gives 4, but the text "1.5" is refused for an integer. A
    // comma in a text is dropped as a group separator, so "1,5" reads as 15. Out of range means
    // null and not a wrapped or clamped number: 4102444800 is above 2147483647, 70000 above 65535
    // and 40000 above 32767. A char converts to int but not to double.
    const NumericCase cases[] = {
        {"empty text to int", Value(""), Int, Value(0)},
        {"TRUE to int", Value("TRUE"), Int, Value(1)},
        {"false to bool", Value("false"), Boo, Value(false)},
        {"True to bool", Value("True"), Boo, Value(true)},
        {"padded true to bool", Value(" true "), Boo, Value(true)},
        {"true to double", Value("true"), Dbl, Value(1.0)},
        {"text 1.5 to int", Value("1.5"), Int, Value()},
        {"number 1.5 to int", Value(1.5), Int, Value(2)},
        {"number 2.5 to int", Value(2.5), Int, Value(2)},
        {"number 3.5 to int", Value(3.5), Int, Value(4)},
        {"number -2.5 to int", Value(-2.5), Int, Value(-2)},
        {"1,5 to double", Value("1,5"), Dbl, Value(15.0)},
        {"ten digits to int", Value("4102444800"), Int, Value()},
        {"ten digits to long", Value("4102444800"), I64, Value(std::int64_t(4102444800))},
        {"missing to int", Value(), Int, Value(0)},
        {"missing to bool", Value(), Boo, Value(false)},
        {"missing to double", Value(), Dbl, Value(0.0)},
        {"bool to int", Value(true), Int, Value(1)},
        {"bool to double", Value(false), Dbl, Value(0.0)},
        {"number to bool", Value(0.25), Boo, Value(true)},
        {"zero to bool", Value(0), Boo, Value(false)},
        {"int to float", Value(3), Flt, Value(3.0f)},
        {"double beyond float", Value(1e39), Flt, Value()},
        {"int beyond ushort", Value(70000), U16, Value()},
        {"negative to ulong", Value(-1), U64, Value()},
        {"long to short", Value(std::int64_t(-32768)), I16, Value(std::int16_t(-32768))},
        {"text to short out of range", Value("40000"), I16, Value()},
        {"abc to float", Value("abc"), Flt, Value()},
        {"1e3 to float", Value("1e3"), Flt, Value(1000.0f)},
        {"enumeration target gives Int32", Value("7"), MoodT, Value(7)},
        {"enumeration value to int", Value::Enum(engine::TypeOf<ConverterFixture::Mood>(), 7), Int, Value(7)},
        {"decimal text", Value("12.50"), Dec, Value(*engine::Decimal::Parse("12.5"))},
        {"decimal trailing sign", Value("5-"), Dec, Value(engine::Decimal(-5))},
        {"decimal rounds halves to even", Value(*engine::Decimal::Parse("2.5")), Int, Value(2)},
        {"decimal rounds up", Value(*engine::Decimal::Parse("-3.5")), Int, Value(-4)},
        {"char to int", Value(u'A'), Int, Value(65)},
        {"char to double", Value(u'A'), Dbl, Value()},
        {"text to text", Value("x"), Str, Value("x")},
        {"number to text", Value(2.5), Str, Value("2.5")},
        {"text to vector", Value("1"), Vec3, Value()},
    };
    // EXPECT_EQ does not stop the loop, so one run shows every mismatching row, and the label
    // tells which row it was.
    for (const auto& c : cases) EXPECT_EQ(Converter::ToNumeric(c.in, c.type()), c.out) << c.what;
}

// The capture must exist before the first conversion, because the counts below cover the whole
// test.
TEST(ConverterValues, FailuresAreToldOnlyWithTheDebugFlag) {
    engine::LogCapture log;
    EXPECT_EQ(Converter::ToNumeric(Value("abc"), Types::Int32()), Value());
    EXPECT_EQ(log.warningCount(), 0);
    // The flag is static and outlives this test, so it is set back to false before the checks.
    // Left on, it would make conversions in later tests write log entries.
    Converter::debug = true;
    Converter::ToNumeric(Value("abc"), Types::Int32());
    // Even a Vector3 asked to become a Vector3 fails here: ChangeType has no shortcut for a value
    // that already has the target type.
    Converter::ChangeType(Value(engine::Vector3(1, 2, 3)), engine::TypeOf<engine::Vector3>());
    Converter::debug = false;
    // The message names the value, its own type and then the target type.
    EXPECT_TRUE(log.contains("Converter cannot convert abc(System.String) -->System.Int32"));
    // Two refusals of "abc" give a single warning, because the first ran with the flag off and the
    // ChangeType failure is counted as an error.
    EXPECT_EQ(log.warningCount(), 1);
    EXPECT_EQ(log.errorCount(), 1);  // ChangeType writes to the error log
}

// The typed form returns a bare number, which has no room for a null result, so a refused
// conversion raises ConversionError instead. Empty text is no failure and still gives zero.
TEST(ConverterValues, TypedToNumericRaisesForNumbers) {
    EXPECT_EQ(Converter::ToNumeric<int>(Value("42")), 42);
    EXPECT_EQ(Converter::ToNumeric<double>(Value("")), 0.0);
    EXPECT_EQ(Converter::ToNumeric<float>(Value(true)), 1.0f);
    EXPECT_THROW(Converter::ToNumeric<int>(Value("4.5")), Brelum::ConversionError);
    // Eleven digits do not fit an Int32, so the range check raises just as the fraction above
    // does.
    EXPECT_THROW(Converter::ToNumeric<int>(Value("99999999999")), Brelum::ConversionError);
}

// Text targets use the log's spelling of values, with a capital in "True". An unsupported target
// yields null without raising.
TEST(ConverterValues, ChangeType) {
    EXPECT_EQ(Converter::ChangeType(Value(12), Types::String()), Value("12"));
    EXPECT_EQ(Converter::ChangeType(Value(true), Types::String()), Value("True"));
    // Null stays null for a text target, whereas ToNumeric turns a null into the zero of its
    // numeric target.
    EXPECT_EQ(Converter::ChangeType(Value(), Types::String()), Value());
    EXPECT_EQ(Converter::ChangeType(Value("3"), Types::Double()), Value(3.0));
    EXPECT_EQ(Converter::ChangeType(Value("3"), engine::TypeOf<engine::Vector3>()), Value());
}

// Three forms are covered: a text, a boxed value, and a type together with a value.
TEST(ConverterValues, NumericTests) {
    // Texts.
    EXPECT_TRUE(Converter::isNumeric(""));
    EXPECT_TRUE(Converter::isNumeric("true"));
    EXPECT_TRUE(Converter::isNumeric(" 12 "));
    EXPECT_TRUE(Converter::isNumeric("1e3"));
    EXPECT_TRUE(Converter::isNumeric("1,000"));
    // A missing text counts as numeric, like the empty one, while a null Value further down does
    // not.
    EXPECT_TRUE(Converter::isNumeric(std::optional<std::string_view>()));
    EXPECT_FALSE(Converter::isNumeric("abc"));
    EXPECT_FALSE(Converter::isNumeric("1.2.3"));
    // Values.
    EXPECT_FALSE(Converter::isNumeric(Value()));
    EXPECT_TRUE(Converter::isNumeric(Value(3)));
    EXPECT_TRUE(Converter::isNumeric(Value(false)));
    EXPECT_TRUE(Converter::isNumeric(Value("2")));
    EXPECT_TRUE(Converter::isNumeric(Value::Enum(engine::TypeOf<ConverterFixture::Mood>(), 0)));
    // A char is not numeric here although ToNumeric can turn u'A' into 65, so this test does not
    // predict every conversion that succeeds.
    EXPECT_FALSE(Converter::isNumeric(Value(u'a')));
    EXPECT_FALSE(Converter::isNumeric(Value(engine::Color::red())));
    // Types.
    EXPECT_FALSE(Converter::isNumeric(nullptr, Value("")));
    // For String the value decides: empty text passes and "x" fails. For Bool, UInt64 and the
    // enumeration the type alone decides, so "x" and null pass there.
    EXPECT_TRUE(Converter::isNumeric(Types::String(), Value("")));
    EXPECT_FALSE(Converter::isNumeric(Types::String(), Value("x")));
    EXPECT_TRUE(Converter::isNumeric(Types::Bool(), Value("x")));
    EXPECT_TRUE(Converter::isNumeric(Types::UInt64(), Value()));
    EXPECT_TRUE(Converter::isNumeric(engine::TypeOf<ConverterFixture::Mood>(), Value()));
    EXPECT_FALSE(Converter::isNumeric(engine::TypeOf<engine::Color>(), Value("")));
}

// The result is in local time, so exact fields depend on the time zone of the machine that runs
// the test.
TEST(ConverterValues, UnixSecondsToLocalDate) {
    engine::DateTime d = Converter::FromTimestampToDate(0);
    EXPECT_EQ(d.kind, engine::DateTimeKind::Local);
    // 4102444800 is midnight UTC at the start of 2100. Zones west of Greenwich still show 2099,
    // hence the lower bound. The number exceeds 32 bits signed, so it needs the LL type.
    engine::DateTime late = Converter::FromTimestampToDate(4102444800LL);  // after 2038
    EXPECT_GE(late.year(), 2099);
}

}  // namespace
