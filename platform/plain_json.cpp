/*
 * Converts between registered engine values and JSON text by walking the type registry. Writing
 * switches on the kind of the value, reading on the type the caller asks for, and both recurse
 * with a depth count that starts at 0 and is checked on entry. Failures inside the recursion are
 * thrown and become false plus a reason at the two public entry points. References to engine
 * objects travel as instance numbers, which the caller's resolver turns back into objects; a
 * separate text scan can renumber them without parsing.
 */
#include "platform/plain_json.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace engine {

using json = nlohmann::json;

namespace {

// Carries the reason up through the recursion to ToJson or FromJson, which catch it as a
// std::exception and hand its text to the caller.
struct Fail : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Used by both directions, so a static, secret or non-public field is neither written nor settable
// from a text.
bool Selected(const MemberInfo* f) { return f->isField() && f->isPublic() && !f->isStatic() && !f->isSecret(); }

bool IsPlain(const TypeInfo* t) { return t && !t->isEngineObject() && !t->isEnum() && !t->isArray() && !t->isList() && !t->isDictionary() && !t->isPrimitive(); }

json Write(const Value& v, int depth);

json WriteFields(const Value& v, int depth) {
    Value copy = v;  // Instance::Of needs a value it may point into
    Instance at = Instance::Of(copy);
    const TypeInfo* type = v.type();
    // Kinds that Write has no case for arrive here too; those without a registered type are
    // refused instead of being written as an empty object.
    if (!at || !type || !type->isRegistered()) throw Fail("no JSON form for " + std::string(Value::KindName(v.kind())));
    json o = json::object();
    for (const MemberInfo* f : type->fields())
        if (Selected(f)) {
            std::string error;
            Value fv = f->get(at, &error);
            // One unreadable field fails the whole value, so no partly filled object comes out.
            if (!error.empty()) throw Fail(error);
            o[f->name()] = Write(fv, depth + 1);
        }
    return o;
}

json Write(const Value& v, int depth) {
    // The top value has depth 0, so depth 64 still passes and 65 throws. This also ends the
    // recursion when a list contains itself.
    if (depth > PlainJson::kMaxDepth) throw Fail("nested deeper than " + std::to_string(PlainJson::kMaxDepth) + " levels");
    using K = Value::Kind;
    switch (v.kind()) {
        case K::Null: return nullptr;
        case K::Bool: return *v.get<bool>();
        case K::Char: {
            std::u16string s(1, *v.get<char16_t>());
            std::string u;
            // Encodes one UTF-16 unit as UTF-8 by hand: U+00E9 takes the two-byte branch and gives
            // C3 A9, U+20AC the three-byte one and gives E2 82 AC.
            char16_t c = s[0];
            if (c < 0x80) u += static_cast<char>(c);
            else if (c < 0x800) { u += static_cast<char>(0xC0 | (c >> 6)); u += static_cast<char>(0x80 | (c & 0x3F)); }
            else {
                // Half of a surrogate pair has no valid UTF-8 form and would make dump() throw, so
                // the replacement character U+FFFD is written.
                if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
                u += static_cast<char>(0xE0 | (c >> 12));
                u += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                u += static_cast<char>(0x80 | (c & 0x3F));
            }
            return u;
        }
        case K::SByte: case K::Int16: case K::Int32: case K::Int64: return v.asInt64();
        case K::Byte: return *v.get<std::uint8_t>();
        case K::UInt16: return *v.get<std::uint16_t>();
        case K::UInt32: return *v.get<std::uint32_t>();
        // Stays unsigned, since values above the int64 maximum would turn negative as a signed
        // number.
        case K::UInt64: return *v.get<std::uint64_t>();
        case K::Float: return static_cast<double>(*v.get<float>());
        case K::Double: return *v.get<double>();
        case K::Decimal: return v.ToString();
        case K::String: return v.asString();
        case K::DateTime: return v.get<DateTime>()->ToBinary();
        case K::Enum: return v.get<EnumValue>()->value;
        case K::Object: {
            Object* o = v.asObject();
            // No object is written as number 0, which Read turns back into a null reference.
            // Dumped without blanks, this is the fragment MapReferences searches for.
            return json{{"instanceID", o ? o->instanceId() : 0}};
        }
        case K::List:
        case K::Array: {
            json a = json::array();
            for (const Value& e : v.asList()->items) a.push_back(Write(e, depth + 1));
            return a;
        }
        case K::Type: return json{{"assemblyQualifiedName", v.asType()->assemblyQualifiedName()}};
        case K::Dictionary: throw Fail("a dictionary has no JSON form");
        case K::Matrix4x4: {
            json a = json::array();
            const Matrix4x4& m = *v.get<MatrixBox>()->p;
            // The first index runs fastest: element 6 is at(2, 1). The matrix branch of Read uses
            // the same formula, so change both together.
            for (int i = 0; i < 16; ++i) a.push_back(static_cast<double>(m.at(i % 4, i / 4)));
            return a;
        }
        default: return WriteFields(v, depth);
    }
}

Value Read(const json& j, const TypeInfo* type, const PlainJson::Resolver& resolve, int depth);

Value ReadNumber(const json& j, const TypeInfo* type) {
    if (!j.is_number() && !j.is_boolean()) throw Fail("a number was expected");
    // The JSON library also reports unsigned and float values as numbers, so the exact kind is
    // picked first: 1.5 goes in as a double, 7 as unsigned, -7 as signed. ChangeType then decides
    // whether it fits the target.
    Value n = j.is_number_float() ? Value(j.get<double>())
              : j.is_number_unsigned() ? Value(j.get<std::uint64_t>())
              : j.is_boolean() ? Value(j.get<bool>())
                               : Value(j.get<std::int64_t>());
    Value out;
    std::string error;
    if (!ChangeType(n, type, out, &error)) throw Fail(error);
    return out;
}

Value Read(const json& j, const TypeInfo* type, const PlainJson::Resolver& resolve, int depth) {
    if (depth > PlainJson::kMaxDepth) throw Fail("nested deeper than " + std::to_string(PlainJson::kMaxDepth) + " levels");
    if (!type || !type->isRegistered()) throw Fail("no registered type to read into");
    if (type == Types::ObjectType()) {
        if (j.is_null()) return {};
        if (j.is_boolean()) return j.get<bool>();
        // Must come before the is_number test, which is true for floats as well and would cut 1.5
        // down to 1.
        if (j.is_number_float()) return j.get<double>();
        if (j.is_number()) return j.get<std::int64_t>();
        if (j.is_string()) return j.get<std::string>();
        throw Fail("an untyped field holds only null, a boolean, a number or a text");
    }
    if (type->isEngineObject()) {
        if (j.is_null()) return {};
        // The contains test has to precede the lookup: operator[] on a const object requires that
        // the key exists.
        if (!j.is_object() || !j.contains("instanceID") || !j["instanceID"].is_number_integer())
            throw Fail("a reference was expected");
        std::int64_t n = j["instanceID"].get<std::int64_t>();
        Object* o = n && resolve ? resolve(n) : nullptr;
        // An object of the wrong type, like an unknown number, 0 or an absent resolver, gives a
        // null reference and not an error.
        if (o && !(o->typeInfo() && o->typeInfo()->isAssignableTo(type))) o = nullptr;
        return Value(o);
    }
    if (type == Types::String()) {
        // A null text becomes an empty string, not a null value.
        if (j.is_null()) return Value(std::string());
        if (!j.is_string()) throw Fail("a text was expected");
        return j.get<std::string>();
    }
    if (type == Types::Char()) {
        if (!j.is_string()) throw Fail("a character was expected");
        std::string s = j.get<std::string>();
        Value out;
        std::string error;
        if (!ChangeType(Value(s), type, out, &error)) throw Fail(error);
        return out;
    }
    if (type == Types::DecimalType()) {
        if (!j.is_string()) throw Fail("a decimal text was expected");
        auto d = Decimal::Parse(j.get<std::string>());
        if (!d) throw Fail("not a decimal");
        return *d;
    }
    if (type == Types::DateTimeType()) {
        if (!j.is_number_integer()) throw Fail("a date was expected");
        return DateTime::FromBinary(j.get<std::int64_t>());
    }
    if (type == Types::TypeType()) {
        if (j.is_null()) return {};
        if (!j.is_object() || !j.contains("assemblyQualifiedName") || !j["assemblyQualifiedName"].is_string())
            throw Fail("a type was expected");
        const TypeInfo* t = Types::Find(j["assemblyQualifiedName"].get<std::string>());
        // An unknown type name reads as an empty value; only a wrong JSON shape is an error.
        return t ? Value(t) : Value();
    }
    if (type->isEnum()) {
        if (!j.is_number_integer()) throw Fail("an enumeration value was expected");
        return Value::Enum(type, j.get<std::int64_t>());
    }
    if (type->isPrimitive() || type->valueKind() == Value::Kind::Bool) return ReadNumber(j, type);
    if (type->isArray() || type->isList()) {
        if (j.is_null()) return {};
        if (!j.is_array()) throw Fail("an array was expected");
        const TypeInfo* element = type->elementType();
        // An array starts at length 0 and grows by push_back below, so lists and arrays share one
        // loop.
        Value out = type->isArray() ? Value::NewArray(element, 0) : type->create();
        ValueList* items = out.asList();
        if (!items) throw Fail("the collection cannot be made");
        // The element type is checked by the nested Read, so an empty JSON array never reaches
        // that check.
        for (const json& e : j) items->items.push_back(Read(e, element, resolve, depth + 1));
        return out;
    }
    if (type == TypeOf<Matrix4x4>()) {
        if (!j.is_array() || j.size() != 16) throw Fail("16 numbers were expected");
        Matrix4x4 m;
        for (int i = 0; i < 16; ++i) {
            if (!j[i].is_number()) throw Fail("16 numbers were expected");
            m.at(i % 4, i / 4) = j[i].get<float>();
        }
        return m;
    }
    if (!IsPlain(type) || type->isAbstract() || type->isDictionary()) throw Fail("no JSON form for " + type->fullName());
    // Null gives a structure its default value, but a class no instance.
    if (j.is_null()) return type->isValueType() ? type->create() : Value();
    if (!j.is_object()) throw Fail("an object was expected for " + type->fullName());
    std::string error;
    Value out = type->create(&error);
    if (out.isNull()) throw Fail(error.empty() ? type->fullName() + " cannot be made" : error);
    // Refers to the value held in out, so the fields set below end up in what is returned.
    Instance at = Instance::Of(out);
    if (!at) throw Fail(type->fullName() + " cannot be filled");
    // Driven by the keys of the text: a field without a key keeps what create() gave it, and the
    // value under an ignored key is not looked at.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const MemberInfo* f = type->field(it.key());
        if (!f || !Selected(f) || !f->canWrite()) continue;
        Value fv = Read(it.value(), f->type(), resolve, depth + 1);
        if (!f->set(at, fv, &error)) throw Fail(error);
    }
    return out;
}

}  // namespace

bool PlainJson::ToJson(const Value& value, std::string& out, std::string* error) {
    try {
        // out is assigned only after Write and dump() have both succeeded, so a failure leaves it
        // as it was.
        out = Write(value, 0).dump();
        return true;
    } catch (const std::exception& ex) {
        if (error) *error = ex.what();
        return false;
    }
}

bool PlainJson::FromJson(std::string_view text, const TypeInfo* type, const Resolver& resolve, Value& out,
                         std::string* error) {
    // The last argument turns parse exceptions off; bad text comes back as a discarded value
    // instead.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "not JSON";
        return false;
    }
    try {
        out = Read(j, type, resolve, 0);
        return true;
    } catch (const std::exception& ex) {
        if (error) *error = ex.what();
        return false;
    }
}

std::string PlainJson::MapReferences(std::string_view text, const std::function<std::int64_t(std::int64_t)>& map) {
    // Quotes inside a JSON string are escaped, so this does not match within one.
    static constexpr std::string_view head = "{\"instanceID\":";
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (size_t found; (found = text.find(head, at)) != std::string_view::npos;) {
        size_t p = found + head.size();
        size_t minus = 0;
        while (p < text.size() && text[p] == '-') ++p, ++minus;
        // At most 19 digits are taken. With 20, the next character is a digit and not '}', so the
        // fragment is copied unchanged.
        size_t digits = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - digits < 19) ++p;
        if (p == digits || p >= text.size() || text[p] != '}') {
            // Copies up to and including the opening brace and searches on from the next
            // character, so a later fragment is still found.
            out.append(text.substr(at, found + 1 - at));
            at = found + 1;
            continue;
        }
        std::int64_t n = std::stoll(std::string(text.substr(digits, p - digits)));
        // Signs cancel in pairs: "--5" is mapped as 5 and "-5" as -5.
        if (minus % 2) n = -n;
        out.append(text.substr(at, found - at));
        out.append(head);
        out.append(std::to_string(map(n)));
        out.push_back('}');
        at = p + 1;
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace engine
