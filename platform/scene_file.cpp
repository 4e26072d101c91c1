#include "platform/scene_file.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/platform_types.hpp"
#include "platform/storage.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"

namespace engine {

namespace {

using json = nlohmann::json;

struct PlanComp;
struct PlanCell;

struct PlanField {
    const MemberInfo* member;
    const json* value;
    std::string path;
};

struct PlanComp {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    std::vector<PlanField> fields;
    Component* built = nullptr;
    PlanCell* cell = nullptr;
};

struct PlanCell {
    std::string name = "New Node";
    bool active = true;
    std::string tag = "Untagged";
    int layer = 0;
    Vector3 position, scale{1, 1, 1};
    Quaternion rotation;
    std::vector<std::unique_ptr<PlanComp>> comps;
    std::vector<std::unique_ptr<PlanCell>> children;
    Node* built = nullptr;
};

struct Target {
    PlanCell* cell = nullptr;
    PlanComp* comp = nullptr;
};

class Loader {
public:
    std::string file;
    std::string error;
    std::map<std::string, Target> ids;
    std::vector<std::unique_ptr<PlanCell>> roots;
    bool building = false;

    bool fail(const std::string& path, const std::string& what) {
        if (error.empty()) error = file + ": " + (path.empty() ? "" : path + ": ") + what;
        return false;
    }

    static std::string kindOf(const json& j) {
        switch (j.type()) {
            case json::value_t::null: return "null";
            case json::value_t::boolean: return "a boolean";
            case json::value_t::string: return "a string";
            case json::value_t::array: return "an array";
            case json::value_t::object: return "an object";
            case json::value_t::number_integer:
            case json::value_t::number_unsigned: return "an integer";
            case json::value_t::number_float: return "a number";
            default: return "a value";
        }
    }

    bool checkKeys(const json& obj, const std::string& path, std::initializer_list<const char*> allowed) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || it.key() == a;
            if (!ok) return fail(path, "unknown key '" + it.key() + "'");
        }
        return true;
    }

    bool numbers(const json& j, size_t minN, size_t maxN, float* out, const std::string& path, const char* what) {
        if (!j.is_array() || j.size() < minN || j.size() > maxN)
            return fail(path, std::string("expected ") + what + ", found " + kindOf(j));
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return fail(path, std::string("expected ") + what + ", found " + kindOf(j[i]) +
                                                        " at index " + std::to_string(i));
            out[i] = j[i].get<float>();
        }
        return true;
    }

    // ---------------- pass 1: structure, types, members, ids ----------------

    bool planCell(const json& j, const std::string& path, PlanCell& c) {
        if (!j.is_object()) return fail(path, "a cell must be an object, found " + kindOf(j));
        if (!checkKeys(j, path, {"id", "name", "active", "tag", "layer", "transform", "components", "children"}))
            return false;
        if (j.contains("name")) {
            if (!j["name"].is_string()) return fail(path + ".name", "expected a string, found " + kindOf(j["name"]));
            c.name = j["name"].get<std::string>();
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) return fail(path + ".active", "expected a boolean, found " + kindOf(j["active"]));
            c.active = j["active"].get<bool>();
        }
        if (j.contains("tag")) {
            if (!j["tag"].is_string()) return fail(path + ".tag", "expected a string, found " + kindOf(j["tag"]));
            c.tag = j["tag"].get<std::string>();
        }
        if (j.contains("layer")) {
            if (!j["layer"].is_number_integer() || j["layer"].get<long long>() < 0 || j["layer"].get<long long>() > 31)
                return fail(path + ".layer", "expected an integer from 0 to 31");
            c.layer = j["layer"].get<int>();
        }
        if (j.contains("id") && !addId(j["id"], path + ".id", Target{&c, nullptr})) return false;
        if (j.contains("transform")) {
            const json& t = j["transform"];
            std::string tp = path + ".transform";
            if (!t.is_object()) return fail(tp, "expected an object, found " + kindOf(t));
            if (!checkKeys(t, tp, {"position", "rotation", "scale"})) return false;
            float v[4];
            if (t.contains("position")) {
                if (!numbers(t["position"], 3, 3, v, tp + ".position", "an array of 3 numbers")) return false;
                c.position = {v[0], v[1], v[2]};
            }
            if (t.contains("scale")) {
                if (!numbers(t["scale"], 3, 3, v, tp + ".scale", "an array of 3 numbers")) return false;
                c.scale = {v[0], v[1], v[2]};
            }
            if (t.contains("rotation")) {
                if (!numbers(t["rotation"], 3, 4, v, tp + ".rotation", "an array of 3 Euler angles or 4 quaternion parts"))
                    return false;
                c.rotation = t["rotation"].size() == 3 ? Quaternion::Euler(v[0], v[1], v[2])
                                                       : Quaternion(v[0], v[1], v[2], v[3]).normalized();
            }
        }
        if (j.contains("components")) {
            const json& cs = j["components"];
            if (!cs.is_array()) return fail(path + ".components", "expected an array, found " + kindOf(cs));
            for (size_t i = 0; i < cs.size(); ++i) {
                auto pc = std::make_unique<PlanComp>();
                pc->cell = &c;
                if (!planComp(cs[i], path + ".components[" + std::to_string(i) + "]", *pc)) return false;
                c.comps.push_back(std::move(pc));
            }
        }
        if (j.contains("children")) {
            const json& ch = j["children"];
            if (!ch.is_array()) return fail(path + ".children", "expected an array, found " + kindOf(ch));
            for (size_t i = 0; i < ch.size(); ++i) {
                auto pc = std::make_unique<PlanCell>();
                if (!planCell(ch[i], path + ".children[" + std::to_string(i) + "]", *pc)) return false;
                c.children.push_back(std::move(pc));
            }
        }
        return true;
    }

    bool addId(const json& id, const std::string& path, Target t) {
        if (!id.is_string() || id.get<std::string>().empty()) return fail(path, "expected a non-empty string");
        std::string s = id.get<std::string>();
        if (!ids.emplace(s, t).second) return fail(path, "duplicate id '" + s + "'");
        return true;
    }

    bool planComp(const json& j, const std::string& path, PlanComp& pc) {
        if (!j.is_object()) return fail(path, "a component must be an object, found " + kindOf(j));
        if (!checkKeys(j, path, {"type", "id", "enabled", "fields"})) return false;
        if (!j.contains("type") || !j["type"].is_string()) return fail(path + ".type", "expected a type name");
        std::string tn = j["type"].get<std::string>();
        const TypeInfo* t = Types::Find(tn);
        if (!t) t = Types::FindSimple(tn);
        if (!t) return fail(path + ".type", "unknown type '" + tn + "'");
        if (!t->isComponent()) return fail(path + ".type", "'" + tn + "' is not a component type");
        if (t == TypeOf<Transform>()) return fail(path + ".type", "every cell has its transform; set it under \"transform\"");
        if (!t->canCreate() && t->isAbstract()) return fail(path + ".type", "'" + tn + "' is abstract");
        pc.type = t;
        if (j.contains("enabled")) {
            if (!j["enabled"].is_boolean()) return fail(path + ".enabled", "expected a boolean, found " + kindOf(j["enabled"]));
            pc.enabled = j["enabled"].get<bool>();
        }
        if (j.contains("id") && !addId(j["id"], path + ".id", Target{pc.cell, &pc})) return false;
        if (j.contains("fields")) {
            const json& f = j["fields"];
            if (!f.is_object()) return fail(path + ".fields", "expected an object, found " + kindOf(f));
            for (auto it = f.begin(); it != f.end(); ++it) {
                std::string fp = path + ".fields." + it.key();
                const MemberInfo* m = t->member(it.key());
                if (!m || m->isStatic()) return fail(fp, t->fullName() + " has no member '" + it.key() + "'");
                if (!m->canWrite()) return fail(fp, "the member '" + it.key() + "' of " + t->fullName() + " is read-only");
                pc.fields.push_back({m, &it.value(), fp});
            }
        }
        return true;
    }

    // ---------------- values ----------------

    // The object a reference names, for a member of type `want`. In the check
    // pass the objects do not exist yet: only the kinds are compared.
    bool resolveRef(const json& j, const TypeInfo* want, const std::string& path, Value& out) {
        if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string() || j.size() != 1)
            return fail(path, "expected a reference {\"ref\": \"<id>\"}, found " + kindOf(j));
        std::string id = j["ref"].get<std::string>();
        auto it = ids.find(id);
        if (it == ids.end()) return fail(path, "no cell or component has the id '" + id + "'");
        Target t = it->second;
        bool anyValue = want == Types::ObjectType();
        const TypeInfo* nodeType = TypeOf<Node>();
        if (t.comp) {
            if (!anyValue && !t.comp->type->isAssignableTo(want))
                return fail(path, "'" + id + "' is a " + t.comp->type->fullName() + ", not a " + want->fullName());
            out = building ? Value(static_cast<Object*>(t.comp->built)) : Value();
            return true;
        }
        if (anyValue || nodeType->isAssignableTo(want)) {
            out = building ? Value(static_cast<Object*>(t.cell->built)) : Value();
            return true;
        }
        if (want->isComponent()) {
            if (TypeOf<Transform>()->isAssignableTo(want)) {
                out = building ? Value(static_cast<Object*>(t.cell->built->transform())) : Value();
                return true;
            }
            for (auto& pc : t.cell->comps)
                if (pc->type->isAssignableTo(want)) {
                    out = building ? Value(static_cast<Object*>(pc->built)) : Value();
                    return true;
                }
            return fail(path, "the cell '" + id + "' has no " + want->fullName());
        }
        return fail(path, "'" + id + "' is a cell, not a " + want->fullName());
    }

    template <class I>
    bool integer(const json& j, const std::string& path, Value& out) {
        if (!j.is_number_integer() && !j.is_number_unsigned())
            return fail(path, "expected an integer, found " + kindOf(j));
        if (j.is_number_unsigned()) {
            unsigned long long u = j.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<I>::max()))
                return fail(path, std::to_string(u) + " is out of range");
            out = Value(static_cast<I>(u));
            return true;
        }
        long long v = j.get<long long>();
        if constexpr (std::is_unsigned_v<I>) {
            if (v < 0) return fail(path, std::to_string(v) + " is out of range");
            if (static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<I>::max()))
                return fail(path, std::to_string(v) + " is out of range");
        } else {
            if (v < static_cast<long long>(std::numeric_limits<I>::min()) ||
                v > static_cast<long long>(std::numeric_limits<I>::max()))
                return fail(path, std::to_string(v) + " is out of range");
        }
        out = Value(static_cast<I>(v));
        return true;
    }

    bool colour(const json& j, const std::string& path, Color& c) {
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
                auto byte = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f; };
                c = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
                return true;
            }
            return fail(path, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
        }
        float v[4] = {0, 0, 0, 1};
        if (!numbers(j, 3, 4, v, path, "a colour [r, g, b] or [r, g, b, a]")) return false;
        c = {v[0], v[1], v[2], v[3]};
        return true;
    }

    bool anyValue(const json& j, const std::string& path, Value& out) {
        switch (j.type()) {
            case json::value_t::null: out = Value(); return true;
            case json::value_t::boolean: out = Value(j.get<bool>()); return true;
            case json::value_t::string: out = Value(j.get<std::string>()); return true;
            case json::value_t::number_integer:
            case json::value_t::number_unsigned: {
                if (j.is_number_unsigned() && j.get<unsigned long long>() > 9223372036854775807ull) {
                    out = Value(j.get<unsigned long long>());
                    return true;
                }
                long long v = j.get<long long>();
                if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                    out = Value(static_cast<std::int32_t>(v));
                else
                    out = Value(static_cast<std::int64_t>(v));
                return true;
            }
            case json::value_t::number_float: out = Value(j.get<double>()); return true;
            case json::value_t::object: return resolveRef(j, Types::ObjectType(), path, out);
            default: return fail(path, "an array cannot be given to a member of any value");
        }
    }

    bool convert(const json& j, const TypeInfo* type, const std::string& path, Value& out) {
        if (!type) return fail(path, "the member's type is unknown");
        if (type == Types::ObjectType()) return anyValue(j, path, out);
        if (type->isEnum()) {
            std::int64_t v;
            if (j.is_string()) {
                if (!type->enumValue(j.get<std::string>(), v))
                    return fail(path, type->fullName() + " has no value '" + j.get<std::string>() + "'");
            } else if (j.is_number_integer()) {
                v = j.get<std::int64_t>();
            } else {
                return fail(path, "expected a name of " + type->fullName() + ", found " + kindOf(j));
            }
            out = Value::Enum(type, v);
            return true;
        }
        if (type->isList() || type->isArray()) {
            if (!j.is_array()) return fail(path, "expected an array, found " + kindOf(j));
            const TypeInfo* el = type->elementType();
            out = type->isList() ? Value::NewList(el) : Value::NewArray(el, 0);
            ValueList* l = out.asList();
            for (size_t i = 0; i < j.size(); ++i) {
                Value item;
                if (!convert(j[i], el, path + "[" + std::to_string(i) + "]", item)) return false;
                l->items.push_back(std::move(item));
            }
            return true;
        }
        if (type->isDictionary()) {
            const auto& args = type->typeArguments();
            if (args.size() != 2 || args[0] != Types::String())
                return fail(path, "only dictionaries with text keys can be written in a scene file");
            if (!j.is_object()) return fail(path, "expected an object, found " + kindOf(j));
            out = Value::NewDictionary(args[0], args[1]);
            for (auto it = j.begin(); it != j.end(); ++it) {
                Value item;
                if (!convert(it.value(), args[1], path + "." + it.key(), item)) return false;
                out.asDict()->set(Value(it.key()), std::move(item));
            }
            return true;
        }
        if (type->isEngineObject()) {
            if (j.is_null()) {
                out = Value();
                return true;
            }
            return resolveRef(j, type, path, out);
        }
        float v[16];
        using K = Value::Kind;
        K kind = type->valueKind();
        if (kind == K::Null) {
            // Structures registered as value types are told apart by identity.
            const std::pair<const TypeInfo*, K> structs[] = {
                {TypeOf<Vector2>(), K::Vector2}, {TypeOf<Vector3>(), K::Vector3},   {TypeOf<Vector4>(), K::Vector4},
                {TypeOf<Quaternion>(), K::Quaternion}, {TypeOf<Color>(), K::Color}, {TypeOf<Color32>(), K::Color32},
                {TypeOf<Rect>(), K::Rect},       {TypeOf<Bounds>(), K::Bounds},     {TypeOf<Matrix4x4>(), K::Matrix4x4},
            };
            for (const auto& [t, k] : structs)
                if (t == type) kind = k;
        }
        switch (kind) {
            case K::Bool:
                if (!j.is_boolean()) return fail(path, "expected a boolean, found " + kindOf(j));
                out = Value(j.get<bool>());
                return true;
            case K::SByte: return integer<std::int8_t>(j, path, out);
            case K::Byte: return integer<std::uint8_t>(j, path, out);
            case K::Int16: return integer<std::int16_t>(j, path, out);
            case K::UInt16: return integer<std::uint16_t>(j, path, out);
            case K::Int32: return integer<std::int32_t>(j, path, out);
            case K::UInt32: return integer<std::uint32_t>(j, path, out);
            case K::Int64: return integer<std::int64_t>(j, path, out);
            case K::UInt64: return integer<std::uint64_t>(j, path, out);
            case K::Float:
                if (!j.is_number()) return fail(path, "expected a number, found " + kindOf(j));
                out = Value(j.get<float>());
                return true;
            case K::Double:
                if (!j.is_number()) return fail(path, "expected a number, found " + kindOf(j));
                out = Value(j.get<double>());
                return true;
            case K::Decimal: {
                std::optional<Decimal> d;
                if (j.is_string())
                    d = Decimal::Parse(j.get<std::string>());
                else if (j.is_number_integer())
                    d = Decimal(j.get<std::int64_t>());
                else if (j.is_number())
                    d = Decimal::FromDouble(j.get<double>());
                if (!d) return fail(path, "expected a decimal number, found " + kindOf(j));
                out = Value(*d);
                return true;
            }
            case K::String:
                if (!j.is_string()) return fail(path, "expected a string, found " + kindOf(j));
                out = Value(j.get<std::string>());
                return true;
            case K::Char: {
                if (!j.is_string()) return fail(path, "expected a one-character string, found " + kindOf(j));
                std::string s = j.get<std::string>();
                unsigned cp = 0;
                unsigned char c0 = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
                size_t len = c0 < 0x80 ? 1 : (c0 >> 5) == 6 ? 2 : (c0 >> 4) == 14 ? 3 : 0;
                if (s.empty() || len == 0 || s.size() != len) return fail(path, "expected a one-character string");
                cp = len == 1 ? c0 : (len == 2 ? (c0 & 0x1F) : (c0 & 0x0F));
                for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
                out = Value(static_cast<char16_t>(cp));
                return true;
            }
            case K::DateTime: {
                if (!j.is_string()) return fail(path, "expected a date text, found " + kindOf(j));
                auto d = DateTime::Parse(j.get<std::string>());
                if (!d) return fail(path, "cannot read the date '" + j.get<std::string>() + "'");
                out = Value(*d);
                return true;
            }
            case K::Vector2:
                if (!numbers(j, 2, 2, v, path, "an array of 2 numbers")) return false;
                out = Value(Vector2(v[0], v[1]));
                return true;
            case K::Vector3:
                if (!numbers(j, 3, 3, v, path, "an array of 3 numbers")) return false;
                out = Value(Vector3(v[0], v[1], v[2]));
                return true;
            case K::Vector4:
                if (!numbers(j, 4, 4, v, path, "an array of 4 numbers")) return false;
                out = Value(Vector4(v[0], v[1], v[2], v[3]));
                return true;
            case K::Quaternion:
                if (!numbers(j, 3, 4, v, path, "an array of 3 Euler angles or 4 quaternion parts")) return false;
                out = Value(j.size() == 3 ? Quaternion::Euler(v[0], v[1], v[2]) : Quaternion(v[0], v[1], v[2], v[3]));
                return true;
            case K::Color: {
                Color c;
                if (!colour(j, path, c)) return false;
                out = Value(c);
                return true;
            }
            case K::Color32: {
                if (!j.is_array() || j.size() != 4) return fail(path, "expected an array of 4 integers from 0 to 255");
                Color32 c;
                std::uint8_t* parts[4] = {&c.r, &c.g, &c.b, &c.a};
                for (size_t i = 0; i < 4; ++i) {
                    if (!j[i].is_number_integer() || j[i].get<int>() < 0 || j[i].get<int>() > 255)
                        return fail(path, "expected an array of 4 integers from 0 to 255");
                    *parts[i] = static_cast<std::uint8_t>(j[i].get<int>());
                }
                out = Value(c);
                return true;
            }
            case K::Rect:
                if (!numbers(j, 4, 4, v, path, "an array [x, y, width, height]")) return false;
                out = Value(Rect(v[0], v[1], v[2], v[3]));
                return true;
            case K::Bounds: {
                if (!j.is_object() || !j.contains("center") || !j.contains("size") || j.size() != 2)
                    return fail(path, "expected {\"center\": [x, y, z], \"size\": [x, y, z]}");
                float c[3], s[3];
                if (!numbers(j["center"], 3, 3, c, path + ".center", "an array of 3 numbers") ||
                    !numbers(j["size"], 3, 3, s, path + ".size", "an array of 3 numbers"))
                    return false;
                out = Value(Bounds({c[0], c[1], c[2]}, {s[0], s[1], s[2]}));
                return true;
            }
            case K::Matrix4x4: {
                if (!numbers(j, 16, 16, v, path, "an array of 16 numbers, row by row")) return false;
                Matrix4x4 m;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) m.at(r, c) = v[r * 4 + c];
                out = Value(m);
                return true;
            }
            case K::Type: {
                if (!j.is_string()) return fail(path, "expected a type name, found " + kindOf(j));
                const TypeInfo* t = Types::Find(j.get<std::string>());
                if (!t) return fail(path, "unknown type '" + j.get<std::string>() + "'");
                out = Value(t);
                return true;
            }
            default:
                if (type == Types::TypeType()) {
                    if (!j.is_string()) return fail(path, "expected a type name, found " + kindOf(j));
                    const TypeInfo* t = Types::Find(j.get<std::string>());
                    if (!t) return fail(path, "unknown type '" + j.get<std::string>() + "'");
                    out = Value(t);
                    return true;
                }
                return fail(path, "values of type " + type->fullName() + " cannot be written in a scene file");
        }
    }

    bool checkFields(PlanCell& c) {
        for (auto& pc : c.comps)
            for (auto& f : pc->fields) {
                Value v;
                if (!convert(*f.value, f.member->type(), f.path, v)) return false;
            }
        for (auto& ch : c.children)
            if (!checkFields(*ch)) return false;
        return true;
    }

    // ---------------- pass 2: build ----------------

    bool buildCell(PlanCell& c, Node* parent) {
        Node* n = Node::Create(c.name, parent);
        c.built = n;
        if (!parent) n->SetActive(false);  // nothing wakes before the whole file is set
        else n->SetActive(c.active);
        n->setTag(c.tag);
        n->layer = c.layer;
        Transform* t = n->transform();
        t->setLocalPosition(c.position);
        t->setLocalRotation(c.rotation);
        t->setLocalScale(c.scale);
        for (auto& pc : c.comps) {
            std::string err;
            pc->built = pc->type->addComponentTo(n, &err);
            if (!pc->built) return fail("", "cannot add " + pc->type->fullName() + " to '" + c.name + "': " + err);
        }
        for (auto& ch : c.children)
            if (!buildCell(*ch, n)) return false;
        return true;
    }

    bool setFields(PlanCell& c) {
        for (auto& pc : c.comps) {
            for (auto& f : pc->fields) {
                Value v;
                if (!convert(*f.value, f.member->type(), f.path, v)) return false;
                std::string err;
                if (!f.member->set(Instance::Of(pc->built), v, &err)) return fail(f.path, err);
            }
            if (!pc->enabled) pc->built->setEnabled(false);
        }
        for (auto& ch : c.children)
            if (!setFields(*ch)) return false;
        return true;
    }

    bool run(const std::string& text, std::vector<Node*>* outRoots) {
        RegisterPlatformTypes();
        json doc;
        try {
            doc = json::parse(text);
        } catch (const json::parse_error& e) {
            // Line and column of the byte where reading stopped.
            size_t pos = std::min(e.byte == 0 ? 0 : e.byte - 1, text.size());
            int line = 1, col = 1;
            for (size_t i = 0; i < pos; ++i) {
                if (text[i] == '\n') {
                    ++line;
                    col = 1;
                } else {
                    ++col;
                }
            }
            std::string what = e.what();
            size_t cut = what.find("parse error");
            error = file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": malformed JSON: " +
                    (cut == std::string::npos ? what : what.substr(cut));
            return false;
        }
        if (!doc.is_object()) return fail("", "the file must hold an object with \"cells\", found " + kindOf(doc));
        if (!checkKeys(doc, "", {"cells", "name"})) return false;
        if (!doc.contains("cells") || !doc["cells"].is_array()) return fail("cells", "expected an array of cells");
        const json& cells = doc["cells"];
        for (size_t i = 0; i < cells.size(); ++i) {
            auto c = std::make_unique<PlanCell>();
            if (!planCell(cells[i], "cells[" + std::to_string(i) + "]", *c)) return false;
            roots.push_back(std::move(c));
        }
        for (auto& r : roots)
            if (!checkFields(*r)) return false;
        // Everything checked: build, with the roots inactive.
        building = true;
        bool ok = true;
        for (auto& r : roots)
            if (ok) ok = buildCell(*r, nullptr);
        if (ok)
            for (auto& r : roots)
                if (ok) ok = setFields(*r);
        if (!ok) {
            for (auto& r : roots)
                if (r->built) Object::DestroyImmediate(r->built);
            return false;
        }
        for (auto& r : roots) {
            r->built->SetActive(r->active);
            if (outRoots) outRoots->push_back(r->built);
        }
        return true;
    }
};

}  // namespace

bool SceneFile::LoadText(const std::string& text, const std::string& name, std::string& error,
                         std::vector<Node*>* roots) {
    Loader l;
    l.file = name;
    bool ok = l.run(text, roots);
    error = l.error;
    return ok;
}

bool SceneFile::Load(const std::string& path, std::string& error, std::vector<Node*>* roots) {
    auto text = Storage::ReadAllBytes(path);
    if (!text) {
        error = path + ": cannot read the scene file";
        return false;
    }
    bool ok = LoadText(*text, path, error, roots);
    if (ok)
        if (Scene* s = Engine::get().activeScene()) s->path = path;
    return ok;
}

}  // namespace engine
