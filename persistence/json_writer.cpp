/*
 * Nodes and boxed values are turned into text by appending to one caller-owned string, so nested
 * values need no temporary strings. Write walks a JsonNode tree and WriteValue walks an
 * engine::Value; both recurse through containers and end in the same leaf writers for numbers and
 * texts. AppendGeneral holds the number format, and DecodeUtf8 with AppendHex4 the escaping of
 * text beyond ASCII. Objects keep two parallel vectors, keys and items, which set fills in step
 * and find and Write read by common index.
 */
#include "persistence/json_writer.hpp"

#include <charconv>
#include <cmath>

namespace Brelum {

// ---------------- nodes ----------------

JsonNode& JsonNode::set(std::string_view key, JsonNode v) {
    // Replacing in place keeps the key's position, and so the output order. The returned reference
    // points into items_, so a later set that adds a key may move the item and leave the reference
    // dangling.
    if (JsonNode* at = find(key)) {
        *at = std::move(v);
        return *at;
    }
    keys_.emplace_back(key);
    items_.push_back(std::move(v));
    return items_.back();
}

const JsonNode* JsonNode::find(std::string_view key) const {
    // A linear scan, so the cost grows with the number of keys. A list has no keys, so the answer
    // for it is null.
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return &items_[i];
    return nullptr;
}

JsonNode* JsonNode::find(std::string_view key) {
    return const_cast<JsonNode*>(static_cast<const JsonNode*>(this)->find(key));
}

JsonNode& JsonNode::listAt(std::string_view key) {
    // A value already under the key is returned whatever its kind; only an absent key gets a new
    // list.
    if (JsonNode* at = find(key)) return *at;
    return set(key, List());
}

// ---------------- numbers ----------------

namespace {

// The general format with at most `digits` significant digits.
template <class F>
void AppendGeneral(F v, int digits, std::string& out) {
    // NaN and the infinities are handled first because to_chars would spell them "nan" and "inf".
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-Infinity" : "Infinity";
        return;
    }
    if (v == 0) {
        // Negative zero compares equal to 0, so only the sign bit tells it apart and keeps its
        // minus sign.
        out += std::signbit(v) ? "-0" : "0";
        return;
    }
    // The general format of the standard library is printf's %g: plain
    // notation while -5 < exponent < digits, trailing zeros dropped, else
    // "d.dddde-XX" (two exponent digits at least); only the exponent's letter differs.
    char buf[engine::kNumberTextMax];
    // With 7 digits, 12345678 has exponent 7, which is not below 7, so it becomes "1.234568e+07"
    // and then "1.234568E+07"; 0.5 stays "0.5".
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    for (char* p = buf; p < r.ptr; ++p)
        if (*p == 'e') *p = 'E';
    out.append(buf, r.ptr);
}

// Writes four hexadecimal digits, highest first, so u must fit in 16 bits; higher bits would be
// dropped. Larger code points are split by WriteString beforehand.
void AppendHex4(unsigned u, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    out += kHex[(u >> 12) & 15];
    out += kHex[(u >> 8) & 15];
    out += kHex[(u >> 4) & 15];
    out += kHex[u & 15];
}

// The code point of the UTF-8 sequence at text[i] (advancing i); U+FFFD for a byte that starts none.
unsigned DecodeUtf8(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte. 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1
    // could only start overlong forms, and bytes above 0xF4 would pass U+10FFFF, so all of these
    // get length 0.
    const int len = b0 >= 0xF0 ? (b0 <= 0xF4 ? 4 : 0) : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > text.size()) {
        // Each failure skips just one byte, so the loop in WriteString always advances and a valid
        // character right after a broken lead byte is kept: E2 41 gives U+FFFD and then "A".
        ++i;
        return 0xFFFD;
    }
    unsigned cp = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then
        // 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Two-byte overlong forms were already refused by the lead byte, so only three and four bytes
    // are checked here. Surrogates are refused because they are no characters in UTF-8.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(len);
    return cp;
}

}  // namespace

void JsonWriter::AppendFloatText(float f, std::string& out) { AppendGeneral(f, 7, out); }

std::string JsonWriter::FloatText(float f) {
    std::string s;
    AppendGeneral(f, 7, s);
    return s;
}

std::string JsonWriter::DoubleText(double d) {
    std::string s;
    AppendGeneral(d, 15, s);
    return s;
}

void JsonWriter::WriteInt(std::int64_t i, std::string& out) {
    // The longest value, the smallest 64-bit integer, takes 20 characters with its sign, so 24 are
    // enough and to_chars cannot run out of room.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
}

void JsonWriter::WriteFloat(float f, std::string& out) {
    if (!std::isfinite(f)) out += '"';
    AppendGeneral(f, 7, out);
    if (!std::isfinite(f)) out += '"';
}

void JsonWriter::WriteDouble(double d, std::string& out) {
    if (!std::isfinite(d)) out += '"';
    AppendGeneral(d, 15, out);
    if (!std::isfinite(d)) out += '"';
}

// ---------------- texts ----------------

void JsonWriter::WriteString(std::string_view text, std::string& out) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b <= 126) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
            ++i;
            continue;
        }
        if (b < 128) {
            switch (c) {
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default: AppendHex4(b, out); break;
            }
            ++i;
            continue;
        }
        const unsigned cp = DecodeUtf8(text, i);
        if (cp >= 0x10000) {
            const unsigned v = cp - 0x10000;
            AppendHex4(0xD800 + (v >> 10), out);
            AppendHex4(0xDC00 + (v & 0x3FF), out);
        } else {
            AppendHex4(cp, out);
        }
    }
    out += '"';
}

// ---------------- trees ----------------

void JsonWriter::Write(const JsonNode& node, std::string& out) {
    // No depth check is needed against cycles, since a node holds its children by value and cannot
    // contain itself; boxed values can, so WriteValueAt counts levels.
    switch (node.kind()) {
        case JsonNode::Kind::Null: out += "null"; break;
        case JsonNode::Kind::Bool: out += node.boolean() ? "true" : "false"; break;
        case JsonNode::Kind::Int: WriteInt(node.integer(), out); break;
        case JsonNode::Kind::Float: WriteFloat(static_cast<float>(node.number()), out); break;
        case JsonNode::Kind::Double: WriteDouble(node.number(), out); break;
        case JsonNode::Kind::String: WriteString(node.text(), out); break;
        case JsonNode::Kind::List: {
            out += '[';
            bool first = true;
            for (const JsonNode& item : node.items()) {
                if (!first) out += ',';
                first = false;
                Write(item, out);
            }
            out += ']';
            break;
        }
        case JsonNode::Kind::Object: {
            out += '{';
            for (size_t i = 0; i < node.size(); ++i) {
                if (i) out += ',';
                WriteString(node.keys()[i], out);
                out += ':';
                Write(node.items()[i], out);
            }
            out += '}';
            break;
        }
    }
}

std::string JsonWriter::ToText(const JsonNode& node) {
    std::string out;
    Write(node, out);
    return out;
}

// ---------------- boxed values ----------------

namespace {

bool WriteValueAt(const engine::Value& v, std::string& out, std::string* error, int depth) {
    using K = engine::Value::Kind;
    // The outermost value has depth 0, so items at depth 64 are still written and one at depth 65
    // stops the whole walk. The false return passes up through every enclosing container.
    if (depth > JsonWriter::kMaxDepth) {
        if (error) *error = "the value nests deeper than " + std::to_string(JsonWriter::kMaxDepth) + " levels";
        return false;
    }
    switch (v.kind()) {
        case K::Null: out += "null"; return true;
        case K::Bool: out += *v.get<bool>() ? "true" : "false"; return true;
        case K::SByte:
        case K::Byte:
        case K::Int16:
        case K::UInt16:
        case K::Int32:
        case K::UInt32:
        case K::Int64: JsonWriter::WriteInt(v.asInt64(), out); return true;
        // Unsigned 64-bit values are formatted on their own because those above the signed maximum
        // would turn negative in WriteInt.
        case K::UInt64: {
            char buf[24];
            out.append(buf, std::to_chars(buf, buf + sizeof buf, *v.get<std::uint64_t>()).ptr);
            return true;
        }
        case K::Float: JsonWriter::WriteFloat(*v.get<float>(), out); return true;
        case K::Double: JsonWriter::WriteDouble(*v.get<double>(), out); return true;
        case K::Decimal: out += v.get<engine::Decimal>()->ToString(); return true;
        case K::String: JsonWriter::WriteString(v.asString(), out); return true;
        case K::List:
        case K::Array: {
            const engine::ValueList* list = v.asList();
            out += '[';
            bool first = true;
            // A missing list still yields "[]", and a missing dictionary below likewise "{}", so
            // the output stays valid JSON.
            if (list)
                for (const engine::Value& item : list->items) {
                    if (!first) out += ',';
                    first = false;
                    if (!WriteValueAt(item, out, error, depth + 1)) return false;
                }
            out += ']';
            return true;
        }
        case K::Dictionary: {
            const engine::ValueDict* dict = v.asDict();
            out += '{';
            bool first = true;
            if (dict)
                for (const auto& [key, item] : dict->entries()) {
                    if (!first) out += ',';
                    first = false;
                    JsonWriter::WriteString(key.ToString(), out);
                    out += ':';
                    if (!WriteValueAt(item, out, error, depth + 1)) return false;
                }
            out += '}';
            return true;
        }
        case K::Object:
            // A destroyed object reads as missing.
            if (v.isNull()) {
                out += "null";
                return true;
            }
            JsonWriter::WriteString(v.ToString(), out);
            return true;
        default: JsonWriter::WriteString(v.ToString(), out); return true;
    }
}

}  // namespace

bool JsonWriter::WriteValue(const engine::Value& v, std::string& out, std::string* error) {
    // On failure the half-written text is cut off again, so the caller's string ends exactly where
    // it did before the call.
    const size_t start = out.size();
    if (WriteValueAt(v, out, error, 0)) return true;
    out.resize(start);
    return false;
}

}  // namespace Brelum
