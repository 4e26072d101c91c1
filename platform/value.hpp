// The boxed value: one type for every "any value" slot of the system.
//
// A Value holds exactly one of:
//   null, bool, char (a UTF-16 code unit), the eight integer kinds, float,
//   double, a 28-digit Decimal, a UTF-8 string, a DateTime, an enumeration
//   value (its type and integer), Vector2/3/4, Quaternion, Color, Color32,
//   Rect, Bounds, Matrix4x4, a reference to an engine object (a weak Ref),
//   a typed list, an array, a dictionary, a registered plain object, a
//   registered structure, or a type.
//
// Copying a Value copies numbers, texts, vectors and structures; lists,
// arrays, dictionaries and plain objects are reference values: the copy
// shares the one collection or object (two fields can hold the same list).
//
// Equality is type-sensitive: Int32 1 and Int64 1 differ, as do float 1 and
// double 1. Reference values compare by identity, other values exactly.
// Text forms are the invariant ones: "True"/"False", "3.5", "1E+15", ...
//
// Every kind has a base-library type identity in the registry
// (Value::type()): "System.Boolean", "System.Int32", "System.Single",
// "System.Decimal", "System.String", "System.DateTime", ...
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/math.hpp"
#include "platform/object.hpp"

namespace engine {

class TypeInfo;
class Value;

// ---------------- Decimal ----------------

// A decimal number: sign, a 96-bit unsigned mantissa and a scale of 0 to 28
// (value = mantissa / 10^scale). 28 to 29 significant digits, exact for
// decimal fractions. The scale is kept: 1.50 prints as "1.50" and equals 1.5.
class Decimal {
public:
    static constexpr int kMaxScale = 28;
    Decimal() = default;
    Decimal(std::int64_t v);  // NOLINT: implicit from integers, like the base library's
    static Decimal FromUInt64(std::uint64_t v);
    // Raw parts; false when the mantissa does not fit 96 bits or the scale is out of range.
    static std::optional<Decimal> FromParts(bool negative, std::uint64_t lo, std::uint32_t hi, int scale);
    // Nearest decimal to a double, rounded to 15 significant digits (none for NaN, infinities, overflow).
    static std::optional<Decimal> FromDouble(double d);
    // Invariant text: optional sign, digits, optional "." and digits, optional exponent. None when malformed or out of range.
    static std::optional<Decimal> Parse(std::string_view text);

    std::string ToString() const;  // "-12.50"
    double ToDouble() const;
    // Truncated towards zero; none when out of range.
    std::optional<std::int64_t> ToInt64() const;
    // To the nearest integer, halves to even (scale 0).
    Decimal Round() const;

    bool negative() const { return neg_; }
    int scale() const { return scale_; }
    std::uint64_t lo() const { return lo_; }
    std::uint32_t hi() const { return hi_; }
    bool isZero() const { return lo_ == 0 && hi_ == 0; }

    // Numeric comparison (1.5 == 1.50).
    friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
    friend bool operator<(const Decimal& a, const Decimal& b) { return Compare(a, b) < 0; }
    static int Compare(const Decimal& a, const Decimal& b);

    // Arithmetic; none on overflow or division by zero. Results are rounded half to even.
    static std::optional<Decimal> Add(const Decimal& a, const Decimal& b);
    static std::optional<Decimal> Subtract(const Decimal& a, const Decimal& b);
    static std::optional<Decimal> Multiply(const Decimal& a, const Decimal& b);
    static std::optional<Decimal> Divide(const Decimal& a, const Decimal& b);
    Decimal operator-() const {
        Decimal d = *this;
        if (!d.isZero()) d.neg_ = !d.neg_;
        return d;
    }

private:
    std::uint64_t lo_ = 0;
    std::uint32_t hi_ = 0;
    std::uint8_t scale_ = 0;
    bool neg_ = false;
};

// ---------------- DateTime ----------------

enum class DateTimeKind : std::uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

// A date and time: 100-nanosecond ticks since 1 January of year 1 (proleptic Gregorian), and a kind.
struct DateTime {
    std::int64_t ticks = 0;
    DateTimeKind kind = DateTimeKind::Unspecified;

    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
    static constexpr std::int64_t kTicksPerDay = 86'400LL * kTicksPerSecond;
    static constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999LL;  // 31 Dec 9999 23:59:59.9999999

    // None when a part is out of range.
    static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                             int second = 0, int millisecond = 0,
                                             DateTimeKind kind = DateTimeKind::Unspecified);
    static DateTime UtcNow();
    static DateTime Now();
    // Invariant forms "MM/dd/yyyy HH:mm:ss", "yyyy-MM-dd", "yyyy-MM-ddTHH:mm:ss[.fffffff][Z]".
    static std::optional<DateTime> Parse(std::string_view text);

    int year() const;
    int month() const;
    int day() const;
    int hour() const { return static_cast<int>((ticks / (3600 * kTicksPerSecond)) % 24); }
    int minute() const { return static_cast<int>((ticks / (60 * kTicksPerSecond)) % 60); }
    int second() const { return static_cast<int>((ticks / kTicksPerSecond) % 60); }
    int millisecond() const { return static_cast<int>((ticks / 10'000) % 1000); }

    // Invariant text form: "MM/dd/yyyy HH:mm:ss".
    std::string ToString() const;
    // Round-trip form: "yyyy-MM-ddTHH:mm:ss.fffffff" (+ "Z" for UTC).
    std::string ToIso() const;
    // The stored 64-bit form: the two top bits hold the kind, the rest the ticks.
    std::int64_t ToBinary() const;
    static DateTime FromBinary(std::int64_t v);

    bool operator==(const DateTime& o) const { return ticks == o.ticks && kind == o.kind; }
};

// ---------------- Collections and objects held by reference ----------------

// An enumeration value: its registered type and its integer.
struct EnumValue {
    const TypeInfo* type = nullptr;
    std::int64_t value = 0;
    bool operator==(const EnumValue& o) const { return type == o.type && value == o.value; }
};

// Storage of a typed list or of an array: the element type and the items.
// Lists grow; arrays keep the length they were made with (through Value and the typed views).
struct ValueList {
    const TypeInfo* elementType = nullptr;  // null: any value (the object type)
    std::vector<Value> items;
};

class ValueDict;

struct ListRef {
    std::shared_ptr<ValueList> p;
};
struct ArrayRef {
    std::shared_ptr<ValueList> p;
};
struct DictRef {
    std::shared_ptr<ValueDict> p;
};
// A registered class that is not an engine object, held by shared reference.
// `ptr` points to the object as its type `type` (the dynamic type when known).
struct PlainRef {
    std::shared_ptr<void> ptr;
    const TypeInfo* type = nullptr;
};
// A registered structure (a value type), copied with the Value.
struct StructBox {
    std::shared_ptr<void> ptr;
    const TypeInfo* type = nullptr;
    StructBox() = default;
    StructBox(std::shared_ptr<void> p, const TypeInfo* t) : ptr(std::move(p)), type(t) {}
    StructBox(const StructBox& o);
    StructBox& operator=(const StructBox& o);
    StructBox(StructBox&&) noexcept = default;
    StructBox& operator=(StructBox&&) noexcept = default;
};
// Matrices are large; they are kept immutable behind a shared pointer so that Values stay small.
struct MatrixBox {
    std::shared_ptr<const Matrix4x4> p;
};

// ---------------- Value ----------------

class Value {
public:
    // The order matches the storage below.
    enum class Kind : std::uint8_t {
        Null, Bool, Char, SByte, Byte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double,
        Decimal, String, DateTime, Enum, Vector2, Vector3, Vector4, Quaternion, Color, Color32,
        Rect, Bounds, Matrix4x4, Object, List, Array, Dictionary, Plain, Struct, Type
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(char16_t c) : v_(c) {}
    Value(char c) : v_(static_cast<char16_t>(static_cast<unsigned char>(c))) {}
    Value(std::int8_t i) : v_(i) {}
    Value(std::uint8_t i) : v_(i) {}
    Value(std::int16_t i) : v_(i) {}
    Value(std::uint16_t i) : v_(i) {}
    Value(std::int32_t i) : v_(i) {}
    Value(std::uint32_t i) : v_(i) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::uint64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::uint64_t>(i)) {}
    Value(float f) : v_(f) {}
    Value(double d) : v_(d) {}
    Value(const Decimal& d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const DateTime& d) : v_(d) {}
    Value(EnumValue e) : v_(e) {}
    Value(Vector2 v) : v_(v) {}
    Value(Vector3 v) : v_(v) {}
    Value(const Vector4& v) : v_(v) {}
    Value(const Quaternion& q) : v_(q) {}
    Value(const Color& c) : v_(c) {}
    Value(const Color32& c) : v_(c) {}
    Value(const Rect& r) : v_(r) {}
    Value(const Bounds& b) : v_(b) {}
    Value(const Matrix4x4& m) : v_(MatrixBox{std::make_shared<const Matrix4x4>(m)}) {}
    // Any engine object (null pointer gives null).
    Value(Object* o);
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(T* o) : Value(static_cast<Object*>(const_cast<std::remove_const_t<T>*>(o))) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(const Ref<T>& r) : Value(Ref<Object>(r)) {}
    Value(Ref<Object> r);
    Value(ListRef l) : v_(std::move(l)) {}
    Value(ArrayRef a) : v_(std::move(a)) {}
    Value(DictRef d) : v_(std::move(d)) {}
    Value(PlainRef p) : v_(std::move(p)) {}
    Value(StructBox s) : v_(std::move(s)) {}
    Value(const TypeInfo* t) : v_(t) {}

    // A new empty list, array (of `length` null items) or dictionary.
    static Value NewList(const TypeInfo* elementType);
    static Value NewArray(const TypeInfo* elementType, size_t length);
    static Value NewDictionary(const TypeInfo* keyType, const TypeInfo* valueType);
    static Value Enum(const TypeInfo* type, std::int64_t v) { return Value(EnumValue{type, v}); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    // Null, and also a reference to a destroyed engine object.
    bool isNull() const;
    bool isNumeric() const;  // the integer kinds, float, double, decimal
    bool isInteger() const;  // the eight integer kinds (char excluded)
    bool isReference() const;

    // The run-time type of the held value (null for null). For an object,
    // the live object's registered type.
    const TypeInfo* type() const;
    static const char* KindName(Kind k);

    // Typed access. `is<T>()` tests the exact storage; `get<T>()` is null when it differs.
    template <class T>
    bool is() const { return std::holds_alternative<T>(v_); }
    template <class T>
    const T* get() const { return std::get_if<T>(&v_); }
    template <class T>
    T* get() { return std::get_if<T>(&v_); }

    // Convenience readers with a fallback.
    bool asBool(bool fallback = false) const;
    // Any numeric kind (and char) as double / int64 (truncated); fallback otherwise.
    double asDouble(double fallback = 0) const;
    std::int64_t asInt64(std::int64_t fallback = 0) const;
    // The string when this is a string, else "".
    const std::string& asString() const;
    // The engine object, null when it is gone or this is not an object.
    Object* asObject() const;
    template <class T>
    T* asObject() const { return dynamic_cast<T*>(asObject()); }
    ValueList* asList() const;   // lists and arrays
    ValueDict* asDict() const;
    const TypeInfo* asType() const;

    // The text form: "True"/"False", invariant numbers ("3.5", "1E+15"), the
    // string itself, "(1.00, 2.00, 3.00)" for vectors, the object's name and
    // type for engine objects, the type's name for collections, "" for null.
    std::string ToString() const;

    // Type-sensitive equality (see the top of this file).
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }
    size_t hash() const;

private:
    std::variant<std::monostate, bool, char16_t, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                 std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float, double, Decimal,
                 std::string, DateTime, EnumValue, Vector2, Vector3, Vector4, Quaternion, Color, Color32,
                 Rect, Bounds, MatrixBox, Ref<Object>, ListRef, ArrayRef, DictRef, PlainRef, StructBox,
                 const TypeInfo*>
        v_;
};

struct ValueHash {
    size_t operator()(const Value& v) const { return v.hash(); }
};

// A dictionary that keeps insertion order; keys compare with Value equality (hashed).
class ValueDict {
public:
    const TypeInfo* keyType = nullptr;
    const TypeInfo* valueType = nullptr;

    size_t size() const { return entries_.size(); }
    bool contains(const Value& key) const { return indexOf(key) >= 0; }
    // Null when absent.
    const Value* find(const Value& key) const;
    Value* find(const Value& key);
    // Inserts or replaces.
    void set(const Value& key, Value v);
    bool remove(const Value& key);
    void clear();
    const std::vector<std::pair<Value, Value>>& entries() const { return entries_; }

private:
    std::vector<std::pair<Value, Value>> entries_;
    std::unordered_map<Value, size_t, ValueHash> index_;
    long indexOf(const Value& key) const;
};

// Invariant text forms of numbers, as the base library writes them by default:
// shortest round-trip digits, scientific from 1E+15 (double) / 1E+09 (float) up
// and below 1E-04 ("1E-05"), "NaN", "Infinity", "-Infinity".
std::string FormatDouble(double d);
std::string FormatFloat(float f);
// The same forms written into a buffer of at least kNumberTextMax bytes, without
// allocating; returns the end of the text. Bytes of the buffer after the end
// may be written too.
constexpr std::size_t kNumberTextMax = 48;
char* FormatDoubleTo(char* out, double d);
char* FormatFloatTo(char* out, float f);

// The pieces of a number's scientific text as std::to_chars writes it
// ("[-]d[.ddd]e[+-]xx"): sign, significant digits without the point and
// without trailing zeros (at least one), decimal exponent of the first digit.
struct SciDigits {
    bool negative = false;
    char digits[40];
    int count = 0;
    int exponent = 0;
};
SciDigits SplitScientific(const char* begin, const char* end);
// Lays the digits out in the general form: plain notation while
// -5 < exponent < sciFrom, else "d.dddE+XX" (two exponent digits at least).
// Writes at most kNumberTextMax bytes; returns the end.
char* WriteGeneral(char* out, const SciDigits& d, int sciFrom);
// Invariant parsing (leading/trailing blanks allowed, "." decimal point, optional exponent);
// none when the text is not a number of that kind or is out of range.
std::optional<double> ParseDouble(std::string_view s);
std::optional<float> ParseFloat(std::string_view s);
std::optional<std::int64_t> ParseInt64(std::string_view s);
std::optional<std::uint64_t> ParseUInt64(std::string_view s);

// Appends a UTF-16 code unit (a char value) as UTF-8.
void AppendUtf8(std::string& out, char16_t c);

}  // namespace engine
