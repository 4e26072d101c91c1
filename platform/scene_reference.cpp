/*
 * Describes what a scene file may hold, drawn from the type registry: as a text listing for people
 * and as a JSON Schema for tools. Both outputs walk PlaceableTypes and SettableMembers, and both
 * read default values from a component made on a Scratch cell and pass them through ToSceneJson.
 * The schema adds valueSchema for the shape of a member's value, while the listing adds kindText
 * and the methods from InvokableMethods. The platform types have to be registered before the
 * registry is walked, so PlaceableTypes, Scratch and the listing by name see to that themselves.
 */
#include "platform/scene_reference.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/nearest_names.hpp"
#include "platform/render.hpp"
#include "platform/node.hpp"
#include "platform/platform_types.hpp"

namespace engine {

namespace {

using json = nlohmann::json;
using K = Value::Kind;

// The value kind a member's type is written as: structures registered as
// value types are told apart by identity (as the loader does).
K writtenKind(const TypeInfo* type) {
    K kind = type->valueKind();
    if (kind != K::Null) return kind;
    const std::pair<const TypeInfo*, K> structs[] = {
        {TypeOf<Vector2>(), K::Vector2}, {TypeOf<Vector3>(), K::Vector3},       {TypeOf<Vector4>(), K::Vector4},
        {TypeOf<Quaternion>(), K::Quaternion}, {TypeOf<Color>(), K::Color},     {TypeOf<Color32>(), K::Color32},
        {TypeOf<Rect>(), K::Rect},       {TypeOf<Bounds>(), K::Bounds},         {TypeOf<Matrix4x4>(), K::Matrix4x4},
    };
    for (const auto& [t, k] : structs)
        if (t == type) return k;
    if (type == Types::TypeType()) return K::Type;
    // Null leads valueSchema to its default case, so the member gets a schema that no value fits.
    return K::Null;
}

// A float as the shortest decimal that reads back as it (0.1f is 0.1, not 0.10000000149).
json floatJson(float f) {
    // JSON has no infinity or NaN, so these become null.
    if (!std::isfinite(f)) return nullptr;
    char buf[32];
    // to_chars writes no terminator, and strtod needs one. The shortest text of a float stays well
    // under 32 characters, so there is room for it.
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = '\0';
    // Going through the text is what drops the extra digits; a direct cast to double would bring
    // them back.
    double d = std::strtod(buf, nullptr);
    // Whole numbers are stored as integers so that they print as 1 and not 1.0. The limit lies
    // below 2^53 (about 9.007e15), up to which a double holds integers exactly, and well inside
    // the range of int64, so the cast is defined.
    if (d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
    return d;
}

json numbersJson(std::initializer_list<float> fs) {
    json a = json::array();
    for (float f : fs) a.push_back(floatJson(f));
    return a;
}

const json& refSchema() {
    // The reference resolves only inside the document that Schema builds, which defines "ref"
    // under "$defs".
    static const json s = {{"$ref", "#/$defs/ref"}};
    return s;
}

// The bounds refuse numbers that are finite as a double but too large for a float, such as 1e39.
json floatSchema() { return {{"type", "number"}, {"minimum", -FLT_MAX}, {"maximum", FLT_MAX}}; }

// Equal counts fix the length; 3 and 4 make the last number optional, as for a color without
// alpha.
json numberArray(int minItems, int maxItems) {
    return {{"type", "array"}, {"items", floatSchema()}, {"minItems", minItems}, {"maxItems", maxItems}};
}

// The minimum is widened to int64, which holds the lowest value of all the integer types used
// here. The maximum keeps its own type, because the largest uint64 would turn negative as an
// int64. For std::uint8_t the range comes out as 0 to 255.
template <class I>
json integerSchema() {
    return {{"type", "integer"},
            {"minimum", static_cast<std::int64_t>(std::numeric_limits<I>::min())},
            {"maximum", std::numeric_limits<I>::max()}};
}

// The schema of the values a member of `type` takes, as the loader reads them.
json valueSchema(const TypeInfo* type, int depth = 0) {
    // `false` is a complete JSON Schema that accepts nothing. Depths 0 to 8 are described and
    // anything nested deeper gets `false`, which bounds the recursion through element types.
    if (!type || depth > 8) return false;
    // A member that can hold any object takes a plain scalar or a reference, but no array and no
    // other object.
    if (type == Types::ObjectType())
        return {{"anyOf", json::array({{{"type", json::array({"null", "boolean", "number", "string"})}}, refSchema()})}};
    if (type->isEnum()) {
        json names = json::array();
        for (const EnumEntry& e : type->enumEntries()) names.push_back(e.name);
        // The number form is limited by the underlying type and not by the listed entries, so a
        // value without a name passes too. Int32 serves when no underlying type is recorded.
        const TypeInfo* u = type->enumUnderlyingType() ? type->enumUnderlyingType() : Types::Int32();
        return {{"anyOf", json::array({{{"enum", names}}, valueSchema(u, depth + 1)})}};
    }
    if (type->isList() || type->isArray())
        return {{"type", "array"}, {"items", valueSchema(type->elementType(), depth + 1)}};
    if (type->isDictionary()) {
        const auto& args = type->typeArguments();
        // The keys of a JSON object are strings, so a dictionary with another key type can't be
        // written.
        if (args.size() != 2 || args[0] != Types::String()) return false;
        return {{"type", "object"}, {"additionalProperties", valueSchema(args[1], depth + 1)}};
    }
    if (type->isEngineObject()) {
        // The question is whether a Sprite fits the member, not the reverse: a member declared as
        // a base of Sprite takes the inline form as well.
        if (TypeOf<Sprite>()->isAssignableTo(type))
            return {{"anyOf", json::array({{{"type", "null"}}, refSchema(), {{"$ref", "#/$defs/sprite"}}})}};
        return {{"anyOf", json::array({{{"type", "null"}}, refSchema()})}};
    }
    switch (writtenKind(type)) {
        case K::Bool: return {{"type", "boolean"}};
        case K::SByte: return integerSchema<std::int8_t>();
        case K::Byte: return integerSchema<std::uint8_t>();
        case K::Int16: return integerSchema<std::int16_t>();
        case K::UInt16: return integerSchema<std::uint16_t>();
        case K::Int32: return integerSchema<std::int32_t>();
        case K::UInt32: return integerSchema<std::uint32_t>();
        case K::Int64: return integerSchema<std::int64_t>();
        case K::UInt64: return integerSchema<std::uint64_t>();
        case K::Float: return floatSchema();
        case K::Double: return {{"type", "number"}};
        // The text form is the one ToSceneJson writes, so a default has to fit the second branch.
        case K::Decimal:
            return {{"anyOf", json::array({{{"type", "number"}, {"minimum", -7.9228162514264337e28}, {"maximum", 7.9228162514264337e28}},
                                           {{"type", "string"}, {"pattern", "^[ \\t]*[+-]?[0-9]*\\.?[0-9]*([eE][+-]?[0-9]+)?[ \\t]*$"}}})}};
        case K::String: return {{"type", "string"}};
        case K::Char: return {{"type", "string"}, {"minLength", 1}, {"maxLength", 1}};
        case K::DateTime:
            return {{"type", "string"},
                    {"description", "\"MM/dd/yyyy[ HH:mm:ss]\", \"yyyy-MM-dd\" or \"yyyy-MM-ddTHH:mm:ss[.fffffff][Z]\""}};
        case K::Vector2: return numberArray(2, 2);
        case K::Vector3: return numberArray(3, 3);
        case K::Vector4: return numberArray(4, 4);
        // The number of items decides how the rotation is read. ToSceneJson writes the 4 parts, so
        // defaults appear in that form.
        case K::Quaternion: {
            json s = numberArray(3, 4);
            s["description"] = "3 Euler angles in degrees, or the 4 parts x, y, z, w";
            return s;
        }
        // "#FF8000" fits the pattern and the short form "#F80" doesn't. The range from 0 to 1 is
        // stated in the description alone; the array items are bounded as floats.
        case K::Color:
            return {{"anyOf", json::array({{{"type", "string"}, {"pattern", "^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"}},
                                           numberArray(3, 4)})},
                    {"description", "\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)] from 0 to 1"}};
        // Unlike Color, the fourth part is required here, and the parts are whole numbers from 0
        // to 255.
        case K::Color32:
            return {{"type", "array"}, {"items", integerSchema<std::uint8_t>()}, {"minItems", 4}, {"maxItems", 4}};
        case K::Rect: {
            json s = numberArray(4, 4);
            s["description"] = "[x, y, width, height]";
            return s;
        }
        case K::Bounds:
            return {{"type", "object"},
                    {"properties", {{"center", numberArray(3, 3)}, {"size", numberArray(3, 3)}}},
                    {"required", json::array({"center", "size"})},
                    {"additionalProperties", false}};
        // The order must stay the same as in ToSceneJson, which writes the default matrix.
        case K::Matrix4x4: {
            json s = numberArray(16, 16);
            s["description"] = "16 numbers, row by row";
            return s;
        }
        case K::Type: return {{"type", "string"}, {"description", "a registered type's name"}};
        default: return false;  // the loader refuses values of this type
    }
}

// The kind of a member as the listing names it.
std::string kindText(const TypeInfo* type) {
    if (!type) return "?";
    std::string s = type->fullName();
    if (type->isEnum()) {
        // Short lists inline; the names of a longer one are shown by --types NAME.
        std::string names;
        for (const EnumEntry& e : type->enumEntries()) names += (names.empty() ? "" : ", ") + e.name;
        // The 40 characters count the separators too: "Red, Green, Blue" is 16 long and is shown
        // inline.
        s += names.size() <= 40 ? " (one of " + names + ")" : " (enumeration)";
    }
    return s;
}

std::string methodText(const MemberInfo* m) {
    std::string s = m->name() + "(";
    for (std::size_t i = 0; i < m->parameterTypes().size(); ++i)
        s += (i ? ", " : "") + (m->parameterTypes()[i] ? m->parameterTypes()[i]->fullName() : std::string("?"));
    s += ")";
    // A method that runs over frames says so in place of a return type; a method that returns
    // nothing gets no suffix.
    if (m->returnKind() == ReturnKind::Task) s += " runs over frames";
    else if (m->returnKind() == ReturnKind::Value && m->type()) s += " -> " + m->type()->fullName();
    if (m->isStatic()) s += " (static)";
    return s;
}

// A scratch cell for reading the defaults of new components.
class Scratch {
public:
    Scratch() {
        RegisterPlatformTypes();
        // Without an engine or an active scene node_ stays null, and defaults then answers null
        // values instead of failing.
        if (!Engine::current() || !Engine::current()->activeScene()) return;
        node_ = Node::Create("New Node");  // what a cell without a name is called
        // Done before any component is added: components on an inactive cell don't wake, so
        // reading defaults doesn't start their behavior.
        node_->SetActive(false);
    }
    ~Scratch() {
        // Removes the cell at once, so that it doesn't linger in the active scene after a listing.
        if (node_) Object::DestroyImmediate(node_);
    }
    // A copy would destroy the same cell a second time.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // Each member's value on a new component of `t` (null values when none can be made).
    std::vector<Value> defaults(const TypeInfo* t, const std::vector<const MemberInfo*>& members) {
        // The result runs parallel to `members`, whatever happens: a member that can't be read
        // keeps its null value, and callers can index both lists alike.
        std::vector<Value> out(members.size());
        if (!node_) return out;
        Component* c = t->addComponentTo(node_);
        if (!c) return out;
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i]->canRead()) out[i] = members[i]->get(Instance::Of(c));
        // The component goes before the next type is tried, so the types don't pile up on the
        // shared cell.
        Object::DestroyImmediate(c);
        return out;
    }

private:
    Node* node_ = nullptr;
};

// JSON on one line, with a blank after each comma and colon: [1, 1, 1].
std::string oneLine(const json& j) {
    // The `replace` handler puts a substitute character in place of invalid UTF-8; the default
    // handler would throw and end the whole listing.
    std::string in = j.dump(-1, ' ', false, json::error_handler_t::replace), out;
    // `quoted` keeps separators inside strings untouched, and `escaped` skips the character after
    // a backslash so that \" doesn't end the string. For example, {"a":"x,\"y"} becomes {"a":
    // "x,\"y"}: the colon gets a blank, the comma inside the text doesn't.
    bool quoted = false, escaped = false;
    for (char c : in) {
        out += c;
        if (escaped)
            escaped = false;
        else if (quoted && c == '\\')
            escaped = true;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ':'))
            out += ' ';
    }
    return out;
}

void appendType(std::string& out, const TypeInfo* t, Scratch& scratch) {
    out += t->fullName();
    if (t->base() && t->base()->isComponent()) out += " : " + t->base()->fullName();
    out += "\n";
    auto members = SceneReference::SettableMembers(t);
    // members, defaults and kinds share one index in the loops below, so none of them may be
    // sorted or filtered alone.
    auto defaults = scratch.defaults(t, members);
    // w and k become the widths of the name and kind columns. They have to be known before the
    // first line is written, hence the separate pass.
    std::size_t w = 0, k = 0;
    std::vector<std::string> kinds;
    for (const MemberInfo* m : members) {
        w = std::max(w, m->name().size());
        kinds.push_back(kindText(m->type()));
        k = std::max(k, kinds.back().size());
    }
    out += members.empty() ? "  fields: none\n" : "  fields (name, kind, default):\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Two blanks part the columns: with a longest name of 8 characters, a name of 4 is
        // followed by 8 - 4 + 2 = 6.
        std::string line = "    " + members[i]->name() + std::string(w - members[i]->name().size() + 2, ' ') + kinds[i];
        line += std::string(k - kinds[i].size() + 2, ' ') + oneLine(SceneReference::ToSceneJson(defaults[i]));
        out += line + "\n";
    }
    auto methods = SceneReference::InvokableMethods(t);
    out += methods.empty() ? "  methods: none\n" : "  methods invoked by name:\n";
    for (const MemberInfo* m : methods) out += "    " + methodText(m) + "\n";
}

}  // namespace

std::vector<const TypeInfo*> SceneReference::PlaceableTypes() {
    // Several entry points make this call, some of them one after another in a single run, so it
    // has to bear being repeated.
    RegisterPlatformTypes();
    std::vector<const TypeInfo*> out;
    // Transform is left out because a cell writes it under its own "transform" key and not among
    // its components.
    for (const TypeInfo* t : Types::All())
        if (t->isComponent() && !t->isAbstract() && t->canCreate() && t != TypeOf<Transform>() && !t->isGeneric())
            out.push_back(t);
    // Sorting makes the output independent of the order of registration.
    std::sort(out.begin(), out.end(), [](const TypeInfo* a, const TypeInfo* b) { return a->fullName() < b->fullName(); });
    return out;
}

// Lists what the "fields" object of a component may set, fields first and then properties.
// Scratch::defaults answers in this same order.
std::vector<const MemberInfo*> SceneReference::SettableMembers(const TypeInfo* t) {
    std::vector<const MemberInfo*> out;
    auto take = [&](const MemberInfo* m) {
        // A property that can be written but not read passes, which is why Scratch::defaults asks
        // canRead on its own.
        if (!m->canWrite() || m->isStatic() || m->isIndexed()) return;
        // The most derived declaration of a name is the one a scene file reaches.
        if (t->member(m->name()) != m) return;
        out.push_back(m);
    };
    for (const MemberInfo* m : t->fields()) take(m);
    for (const MemberInfo* m : t->properties()) take(m);
    return out;
}

std::vector<const MemberInfo*> SceneReference::InvokableMethods(const TypeInfo* t) {
    // One entry per name and parameter list: an override stands in its base's place.
    std::vector<const MemberInfo*> out;
    for (const MemberInfo* m : t->methods()) {
        // Methods with two or more parameters are left out; none or one is accepted.
        if (m->parameterCount() > 1) continue;
        auto same = std::find_if(out.begin(), out.end(), [&](const MemberInfo* o) {
            return o->name() == m->name() && o->parameterTypes() == m->parameterTypes();
        });
        // The last declaration wins but keeps the place of the first. This yields the override
        // only as long as methods() lists a base's methods before those of the derived type.
        // Overloads with different parameters stay separate entries.
        if (same == out.end())
            out.push_back(m);
        else
            *same = m;
    }
    return out;
}

std::string SceneReference::Listing() {
    // One scratch cell serves all the types; it is destroyed when the function returns.
    Scratch scratch;
    std::string out;
    for (const TypeInfo* t : PlaceableTypes()) {
        if (!out.empty()) out += "\n";
        appendType(out, t, scratch);
    }
    return out;
}

// Describes a single type. On success it replaces `out` and returns true; otherwise it sets
// `error`, leaves `out` as it was and returns false. Enumerations are answered first, since they
// are no components and would fail the check for placeable types.
bool SceneReference::Listing(std::string_view name, std::string& out, std::string& error) {
    RegisterPlatformTypes();
    const TypeInfo* t = Types::Find(name);
    // The name is tried as given first, and as a simple name only when that finds nothing.
    if (!t) t = Types::FindSimple(name);
    if (t && t->isEnum()) {
        out = t->fullName() + " (enumeration; a scene file writes a name or its number)\n";
        for (const EnumEntry& e : t->enumEntries()) out += "  " + e.name + " = " + std::to_string(e.value) + "\n";
        return true;
    }
    auto placeable = PlaceableTypes();
    if (!t || std::find(placeable.begin(), placeable.end(), t) == placeable.end()) {
        std::vector<std::string> names;
        // A name with a point is compared with full names, any other with short ones. Otherwise
        // the missing prefix would count as a difference and hide a near match.
        bool full = name.find('.') != std::string_view::npos;
        for (const TypeInfo* p : placeable) names.push_back(full ? p->fullName() : p->name());
        error = t ? "'" + std::string(name) + "' is not a type a scene can place"
                  : "no type is named '" + std::string(name) + "'";
        std::vector<std::string> near;
        // Suggestions are turned back into full names. If two types share a short name, that name
        // stands in `names` twice and matches both types, so the search in `near` keeps each full
        // name from being offered again.
        for (const std::string& n : NearestNames(name, names))
            for (const TypeInfo* p : placeable)
                if ((full ? p->fullName() : p->name()) == n &&
                    std::find(near.begin(), near.end(), p->fullName()) == near.end())
                    near.push_back(p->fullName());
        error += DidYouMean(near);
        return false;
    }
    Scratch scratch;
    out.clear();
    appendType(out, t, scratch);
    return true;
}

// Writes a value in the form valueSchema describes, calling itself for the items of lists, arrays
// and dictionaries. Null stands both for a null value and for one that can't be written; Schema
// has to tell the two apart by the kind of the value.
json SceneReference::ToSceneJson(const Value& v) {
    switch (v.kind()) {
        case K::Null: return nullptr;
        case K::Bool: return *v.get<bool>();
        case K::Char: {
            std::string s;
            // A char16_t is a UTF-16 unit, while JSON text is UTF-8, so it is converted and not
            // just appended.
            AppendUtf8(s, *v.get<char16_t>());
            return s;
        }
        case K::SByte: case K::Byte: case K::Int16: case K::UInt16: case K::Int32: case K::UInt32: case K::Int64:
            return v.asInt64();
        // Kept apart from the other integers because values above 2^63 - 1 don't fit an int64.
        case K::UInt64: return *v.get<std::uint64_t>();
        case K::Float: return floatJson(*v.get<float>());
        case K::Double: return std::isfinite(*v.get<double>()) ? json(*v.get<double>()) : json(nullptr);
        // Written as text, because a JSON number read as a double would lose digits.
        case K::Decimal: return v.get<Decimal>()->ToString();
        case K::String: return *v.get<std::string>();
        case K::DateTime: return v.get<DateTime>()->ToIso();
        case K::Enum: {
            const EnumValue& e = *v.get<EnumValue>();
            std::string n = e.type ? e.type->enumName(e.value) : "";
            // A value without a name is written as its number, which the schema of an enumeration
            // accepts beside the names.
            return n.empty() ? json(e.value) : json(n);
        }
        case K::Vector2: { auto x = *v.get<Vector2>(); return numbersJson({x.x, x.y}); }
        case K::Vector3: { auto x = *v.get<Vector3>(); return numbersJson({x.x, x.y, x.z}); }
        case K::Vector4: { auto x = *v.get<Vector4>(); return numbersJson({x.x, x.y, x.z, x.w}); }
        case K::Quaternion: { auto x = *v.get<Quaternion>(); return numbersJson({x.x, x.y, x.z, x.w}); }
        case K::Color: { auto x = *v.get<Color>(); return numbersJson({x.r, x.g, x.b, x.a}); }
        case K::Color32: { auto x = *v.get<Color32>(); return json::array({x.r, x.g, x.b, x.a}); }
        case K::Rect: { auto x = *v.get<Rect>(); return numbersJson({x.x, x.y, x.width, x.height}); }
        case K::Bounds: {
            auto x = *v.get<Bounds>();
            return {{"center", numbersJson({x.center.x, x.center.y, x.center.z})},
                    {"size", numbersJson({x.size.x, x.size.y, x.size.z})}};
        }
        case K::Matrix4x4: {
            const Matrix4x4& m = *v.get<MatrixBox>()->p;
            json a = json::array();
            // Rows are the outer loop while `m` is indexed by column first, so the second number
            // written is m.m[1][0].
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) a.push_back(floatJson(m.m[c][r]));
            return a;
        }
        case K::List:
        case K::Array: {
            json a = json::array();
            if (ValueList* l = v.asList())
                for (const Value& item : l->items) a.push_back(ToSceneJson(item));
            return a;
        }
        case K::Dictionary: {
            json o = json::object();
            // Entries whose key isn't a string are skipped, in line with valueSchema, which
            // describes string keys only.
            if (ValueDict* d = v.asDict())
                for (const auto& [key, item] : d->entries())
                    if (key.kind() == K::String) o[key.asString()] = ToSceneJson(item);
            return o;
        }
        case K::Type: return v.asType() ? json(v.asType()->fullName()) : json(nullptr);
        default: return nullptr;  // objects of the scene, plain objects, structures: no default to write
    }
}

json SceneReference::Schema() {
    Scratch scratch;
    json defs = json::object();
    defs["ref"] = {{"type", "object"},
                   {"description", "a cell or component of this file by its \"id\""},
                   {"properties", {{"ref", {{"type", "string"}, {"minLength", 1}}}}},
                   {"required", json::array({"ref"})},
                   {"additionalProperties", false}};
    // The exclusive minimum refuses a width or height of 0.
    defs["sprite"] = {{"type", "object"},
                      {"description", "a new sprite of [width, height] world units, without a texture, with an optional name"},
                      {"properties",
                       {{"sprite",
                         {{"type", "array"},
                          {"items", {{"type", "number"}, {"exclusiveMinimum", 0}, {"maximum", 1e6}}},
                          {"minItems", 2},
                          {"maxItems", 2}}},
                        {"name", {{"type", "string"}}}}},
                      {"required", json::array({"sprite"})},
                      {"additionalProperties", false}};
    json vec3 = numberArray(3, 3);
    defs["transform"] = {
        {"type", "object"},
        {"properties", {{"position", vec3}, {"scale", vec3}, {"rotation", valueSchema(TypeOf<Quaternion>())}}},
        {"additionalProperties", false}};
    json components = json::array();
    json typeNames = json::array();
    for (const TypeInfo* t : PlaceableTypes()) {
        json names = json::array({t->fullName()});
        // The short name is offered only when looking it up leads back to this very type. A short
        // name that resolves to another type would otherwise describe the wrong fields.
        if (Types::FindSimple(t->name()) == t && t->name() != t->fullName()) names.push_back(t->name());
        for (const auto& n : names) typeNames.push_back(n);
        json fields = json::object();
        auto members = SettableMembers(t);
        auto defaults = scratch.defaults(t, members);
        for (std::size_t i = 0; i < members.size(); ++i) {
            json s = valueSchema(members[i]->type());
            // A member that can't be written has the schema `false`, which is a boolean and can't
            // carry a "default". It is still listed under its name, so the refusal falls on its
            // value.
            if (s.is_object()) {
                json d = ToSceneJson(defaults[i]);
                // A null result is recorded only if the value itself is null. An infinite float
                // also turns into null, but its schema wants a number, so it gets no default.
                if (!d.is_null() || defaults[i].kind() == K::Null) s["default"] = d;
            }
            fields[members[i]->name()] = s;
        }
        std::string def = "component " + t->fullName();
        defs[def] = {{"type", "object"},
                     {"properties",
                      {{"type", {{"enum", names}}},
                       {"id", {{"type", "string"}, {"minLength", 1}}},
                       {"enabled", {{"type", "boolean"}, {"default", true}}},
                       {"fields", {{"type", "object"}, {"properties", fields}, {"additionalProperties", false}}}}},
                     {"required", json::array({"type"})},
                     {"additionalProperties", false}};
        components.push_back({{"$ref", "#/$defs/" + def}});
    }
    // The type first: an editor completes it, and the rest follows from it.
    defs["component"] = {{"type", "object"},
                         {"properties", {{"type", {{"enum", typeNames}}}}},
                         {"required", json::array({"type"})},
                         {"anyOf", components}};
    // "children" refers back to "cell", so the schema sets no limit to nesting. The defaults
    // repeat the initial values of PlanCell in platform/scene_plan.hpp and have to change together
    // with them.
    defs["cell"] = {{"type", "object"},
                    {"properties",
                     {{"id", {{"type", "string"}, {"minLength", 1}}},
                      {"name", {{"type", "string"}, {"default", "New Node"}}},
                      {"active", {{"type", "boolean"}, {"default", true}}},
                      {"tag", {{"type", "string"}, {"default", "Untagged"}}},
                      {"layer", {{"type", "integer"}, {"minimum", 0}, {"maximum", 31}, {"default", 0}}},
                      {"transform", {{"$ref", "#/$defs/transform"}}},
                      {"components", {{"type", "array"}, {"items", {{"$ref", "#/$defs/component"}}}}},
                      {"children", {{"type", "array"}, {"items", {{"$ref", "#/$defs/cell"}}}}}}},
                    {"additionalProperties", false}};
    // "$schema" is listed as a property because additional properties are refused, and a scene
    // file naming its schema for an editor would otherwise be invalid.
    return {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
            {"title", "Brelum scene file"},
            {"description", "Cells with their transforms and components, loaded by brelum-player"},
            {"type", "object"},
            {"properties",
             {{"$schema", {{"type", "string"}}},
              {"name", {{"type", "string"}}},
              {"cells", {{"type", "array"}, {"items", {{"$ref", "#/$defs/cell"}}}}}}},
            {"required", json::array({"cells"})},
            {"additionalProperties", false},
            {"$defs", defs}};
}

}  // namespace engine
