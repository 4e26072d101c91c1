// The JSON records of the zipped scene diffs, and the writer that turns them
// into text.
//
// A `JsonNode` is null, a boolean, an integer, a single- or double-precision
// number, a text, a list or an object whose keys keep the order they were
// set in. `JsonWriter` writes a node as pure ASCII JSON without white space:
//   - texts: the quotation mark, backslash, backspace, form feed, newline,
//     carriage return and tab as their two-character escapes; every other
//     character outside the printable ASCII range (32 to 126) as \u and four
//     lower-case hexadecimal digits of its UTF-16 code units (a character
//     beyond the basic plane is a surrogate pair; a byte that is no UTF-8
//     is U+FFFD);
//   - integers in plain decimal; single-precision numbers in the general
//     format with at most 7 significant digits, double-precision numbers
//     with at most 15, the point as decimal separator and the exponent form
//     such as 1E-07 where the general format takes it; a number that is not
//     finite has no JSON form and is written as its text in quotes ("NaN",
//     "Infinity", "-Infinity").
//
// `WriteValue` gives the JSON text of any boxed value, as the diff's "value"
// members hold it: numbers, booleans, texts in quotes, lists and arrays as
// JSON lists, dictionaries as JSON objects (each key by its text form), null
// as null, and every other value (characters, dates, vectors, objects) as
// its text form in quotes. Values nested deeper than `kMaxDepth` (a list
// that holds itself) have no JSON text: it answers false.
//
// Texts are parsed back with nlohmann::json; the writer exists because that
// library cannot write numbers in the general format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/value.hpp"

namespace Brelum {

class JsonNode {
public:
    enum class Kind : std::uint8_t { Null, Bool, Int, Float, Double, String, List, Object };

    JsonNode() = default;
    JsonNode(std::nullptr_t) {}
    JsonNode(bool b) : kind_(Kind::Bool), i_(b) {}
    JsonNode(int i) : kind_(Kind::Int), i_(i) {}
    JsonNode(std::int64_t i) : kind_(Kind::Int), i_(i) {}
    JsonNode(float f) : kind_(Kind::Float), d_(f) {}
    JsonNode(double d) : kind_(Kind::Double), d_(d) {}
    JsonNode(std::string s) : kind_(Kind::String), s_(std::move(s)) {}
    JsonNode(const char* s) : kind_(Kind::String), s_(s ? s : "") {}
    JsonNode(std::string_view s) : kind_(Kind::String), s_(s) {}
    static JsonNode List() { return JsonNode(Kind::List); }
    static JsonNode Object() { return JsonNode(Kind::Object); }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isObject() const { return kind_ == Kind::Object; }
    bool isList() const { return kind_ == Kind::List; }
    bool boolean() const { return i_ != 0; }
    std::int64_t integer() const { return i_; }
    double number() const { return d_; }
    const std::string& text() const { return s_; }

    // Lists and objects: their items (an object's values, in key order).
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<JsonNode>& items() const { return items_; }
    std::vector<JsonNode>& items() { return items_; }
    const std::vector<std::string>& keys() const { return keys_; }

    // Objects: the value of a key, replaced in place or added at the end.
    JsonNode& set(std::string_view key, JsonNode v);
    // The value of a key; null when absent.
    const JsonNode* find(std::string_view key) const;
    JsonNode* find(std::string_view key);
    // The list under a key, made (empty) at the end when absent.
    JsonNode& listAt(std::string_view key);
    // Lists: appends.
    JsonNode& push(JsonNode v) {
        items_.push_back(std::move(v));
        return items_.back();
    }

private:
    explicit JsonNode(Kind k) : kind_(k) {}
    Kind kind_ = Kind::Null;
    std::int64_t i_ = 0;
    double d_ = 0;
    std::string s_;
    std::vector<std::string> keys_;  // objects: one per item
    std::vector<JsonNode> items_;
};

class JsonWriter {
public:
    static constexpr int kMaxDepth = 64;

    static std::string ToText(const JsonNode& node);
    static void Write(const JsonNode& node, std::string& out);
    // A text in quotes, escaped as above.
    static void WriteString(std::string_view text, std::string& out);
    static void WriteInt(std::int64_t i, std::string& out);
    static void WriteFloat(float f, std::string& out);
    static void WriteDouble(double d, std::string& out);
    // The general format with at most 7 (float) or 15 (double) significant
    // digits, without quotes: "1.5", "1E-07", "NaN".
    static std::string FloatText(float f);
    static std::string DoubleText(double d);
    static void AppendFloatText(float f, std::string& out);
    // The JSON text of a boxed value; false (with the reason) when it has none.
    static bool WriteValue(const engine::Value& v, std::string& out, std::string* error = nullptr);
};

}  // namespace Brelum
