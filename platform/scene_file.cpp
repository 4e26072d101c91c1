#include "platform/scene_file.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/json_text.hpp"
#include "platform/log.hpp"
#include "platform/nearest_names.hpp"
#include "platform/node.hpp"
#include "platform/platform_types.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"

namespace engine {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The plan of a file: every cell in document order (a parent before its
// children), every component in document order (a cell's own together).
// Texts are views into the parsed document, which outlives the plan.
struct PlanCell {
    std::string_view name = "New Node";
    std::string_view tag = "Untagged";
    bool active = true;
    int layer = 0;
    Vector3 position, scale{1, 1, 1};
    Quaternion rotation;
    std::uint32_t parent = kNone;  // index in the plan's cells
    std::uint32_t index = 0;       // among its parent's children, or among the roots
    std::uint32_t firstComp = 0, compCount = 0;
    Node* built = nullptr;
};

struct PlanComp {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    bool hasFields = false;
    element fields;  // the "fields" object
    std::uint32_t cell = 0, index = 0;
    Component* built = nullptr;
};

struct Target {
    std::uint32_t cell = kNone;
    std::uint32_t comp = kNone;  // kNone: the cell itself
};

// Where a value sits in the file. Places chain up through the frames of
// the walk; their text is made only when an error names one.
struct Place {
    enum Kind : std::uint8_t {
        Key,    // up + "." + key, or the key alone at the top
        Index,  // up + "[n]"
        Cell,   // the planned cell n
        Child,  // child n of the planned cell `up` names (a root when `up` is null)
        Comp,   // component n of the planned cell `up` names
    };
    Kind kind = Key;
    const Place* up = nullptr;
    std::uint32_t n = 0;
    std::string_view key;

    static Place At(const Place& up, std::string_view key) { return {Key, &up, 0, key}; }
    static Place At(const Place& up, std::size_t i) { return {Index, &up, static_cast<std::uint32_t>(i), {}}; }
};

const char* kindOf(element j) {
    switch (j.type()) {
        case element_type::NULL_VALUE: return "null";
        case element_type::BOOL: return "a boolean";
        case element_type::STRING: return "a string";
        case element_type::ARRAY: return "an array";
        case element_type::OBJECT: return "an object";
        case element_type::INT64:
        case element_type::UINT64: return "an integer";
        case element_type::DOUBLE: return "a number";
    }
    return "a value";
}

bool isNumber(element j) {
    element_type t = j.type();
    return t == element_type::INT64 || t == element_type::UINT64 || t == element_type::DOUBLE;
}

bool isInteger(element j) { return j.type() == element_type::INT64 || j.type() == element_type::UINT64; }

double asDouble(element j) {
    switch (j.type()) {
        case element_type::INT64: return static_cast<double>(j.get_int64().value_unsafe());
        case element_type::UINT64: return static_cast<double>(j.get_uint64().value_unsafe());
        default: return j.get_double().value_unsafe();
    }
}

std::string_view asText(element j) { return j.get_string().value_unsafe(); }

// The shortest text that reads back as the same double.
std::string numberText(double d) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Loader {
public:
    std::string file;
    std::string error;
    std::vector<PlanCell> cells;
    std::vector<PlanComp> comps;
    std::unordered_map<std::string_view, Target> ids;
    std::unordered_map<std::string_view, const TypeInfo*> typeCache;
    bool building = false;

    // ---------------- places and errors ----------------

    std::string cellText(std::uint32_t i) const {
        std::vector<std::uint32_t> chain;
        for (std::uint32_t c = i; c != kNone; c = cells[c].parent) chain.push_back(c);
        std::string s = "cells[" + std::to_string(cells[chain.back()].index) + "]";
        for (std::size_t k = chain.size() - 1; k-- > 0;) s += ".children[" + std::to_string(cells[chain[k]].index) + "]";
        return s;
    }

    std::string text(const Place* p) const {
        if (!p) return "";
        switch (p->kind) {
            case Place::Key: {
                std::string up = text(p->up);
                return up.empty() ? std::string(p->key) : up + "." + std::string(p->key);
            }
            case Place::Index: return text(p->up) + "[" + std::to_string(p->n) + "]";
            case Place::Cell: return cellText(p->n);
            case Place::Child:
                return p->up ? text(p->up) + ".children[" + std::to_string(p->n) + "]"
                             : "cells[" + std::to_string(p->n) + "]";
            case Place::Comp: return text(p->up) + ".components[" + std::to_string(p->n) + "]";
        }
        return "";
    }

    bool fail(const Place* p, const std::string& what) {
        if (error.empty()) {
            std::string where = text(p);
            error = file + ": " + (where.empty() ? "" : where + ": ") + what;
        }
        return false;
    }
    bool fail(const Place& p, const std::string& what) { return fail(&p, what); }

    // The members of an object by the keys allowed in it (`found[i]` for
    // `allowed[i]`, bit i of the result's mask set); false on any other key
    // and on a key given twice.
    template <std::size_t N>
    bool keys(object o, const Place& p, const std::array<std::string_view, N>& allowed, std::array<element, N>& found,
              unsigned& present) {
        present = 0;
        for (auto field : o) {
            std::size_t i = 0;
            while (i < N && field.key != allowed[i]) ++i;
            if (i == N) return fail(p, "unknown key '" + std::string(field.key) + "'");
            if (present & (1u << i)) return fail(p, "duplicate key '" + std::string(field.key) + "'");
            present |= 1u << i;
            found[i] = field.value;
        }
        return true;
    }

    // A key given twice in an object whose keys are names (fields, dictionaries).
    bool noDuplicateKeys(object o, const Place& p) {
        std::size_t n = o.size();
        if (n < 2) return true;
        if (n <= 32) {
            std::string_view seen[32];
            std::size_t k = 0;
            for (auto field : o) {
                for (std::size_t i = 0; i < k; ++i)
                    if (seen[i] == field.key) return fail(p, "duplicate key '" + std::string(field.key) + "'");
                seen[k++] = field.key;
            }
            return true;
        }
        std::unordered_set<std::string_view> seen;
        seen.reserve(n);
        for (auto field : o)
            if (!seen.insert(field.key).second) return fail(p, "duplicate key '" + std::string(field.key) + "'");
        return true;
    }

    // ---------------- numbers ----------------

    bool single(element j, float& out, const Place& p) {
        double d = asDouble(j);
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
            return fail(p, numberText(d) + " is out of range for System.Single");
        out = static_cast<float>(d);
        return true;
    }

    bool numbers(element j, std::size_t minN, std::size_t maxN, float* out, const Place& p, const char* what) {
        array a;
        if (j.get_array().get(a) || a.size() < minN || a.size() > maxN)
            return fail(p, std::string("expected ") + what + ", found " + kindOf(j));
        std::size_t i = 0;
        for (element e : a) {
            if (!isNumber(e))
                return fail(p, std::string("expected ") + what + ", found " + kindOf(e) + " at index " + std::to_string(i));
            if (!single(e, out[i], Place::At(p, i))) return false;
            ++i;
        }
        return true;
    }

    // A JSON integer into the integer kind I.
    template <class I>
    bool integer(element j, const Place& p, const TypeInfo* type, Value& out) {
        if (!isInteger(j)) return fail(p, "expected an integer, found " + std::string(kindOf(j)));
        bool fits;
        I v{};
        if (j.type() == element_type::UINT64) {
            std::uint64_t u = j.get_uint64().value_unsafe();
            fits = u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
            if (fits) v = static_cast<I>(u);
            if (!fits) return outOfRange<I>(std::to_string(u), p, type);
        } else {
            std::int64_t s = j.get_int64().value_unsafe();
            if constexpr (std::is_unsigned_v<I>)
                fits = s >= 0 && static_cast<std::uint64_t>(s) <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
            else
                fits = s >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
                       s <= static_cast<std::int64_t>(std::numeric_limits<I>::max());
            if (!fits) return outOfRange<I>(std::to_string(s), p, type);
            v = static_cast<I>(s);
        }
        out = Value(v);
        return true;
    }

    template <class I>
    bool outOfRange(const std::string& shown, const Place& p, const TypeInfo* type) {
        return fail(p, shown + " is out of range for " + type->fullName() + " (" +
                           std::to_string(+std::numeric_limits<I>::min()) + " to " +
                           std::to_string(+std::numeric_limits<I>::max()) + ")");
    }

    // ---------------- pass 1: structure, types, members, ids ----------------

    bool planAll(element doc) {
        static const Place none{};
        object top;
        if (doc.get_object().get(top))
            return fail(nullptr, "the file must hold an object with \"cells\", found " + std::string(kindOf(doc)));
        static constexpr std::array<std::string_view, 3> topKeys = {"cells", "name", "$schema"};
        std::array<element, 3> k;
        unsigned has;
        if (!keys(top, none, topKeys, k, has)) return false;
        for (int i : {1, 2})
            if ((has & (1u << i)) && k[i].type() != element_type::STRING)
                return fail(Place::At(none, topKeys[i]), "expected a string, found " + std::string(kindOf(k[i])));
        const Place cellsPlace = Place::At(none, "cells");
        array roots;
        if (!(has & 1u) || k[0].get_array().get(roots)) return fail(cellsPlace, "expected an array of cells");

        // Depth first, without recursion: the cells still to plan, the next on top.
        struct Pending {
            element e;
            std::uint32_t parent, index, depth;
        };
        std::vector<Pending> todo, kids;
        std::uint32_t i = 0;
        for (element e : roots) kids.push_back({e, kNone, i++, 1});
        todo.assign(kids.rbegin(), kids.rend());
        cells.reserve(1024);
        while (!todo.empty()) {
            Pending p = todo.back();
            todo.pop_back();
            kids.clear();
            if (!planCell(p.e, p.parent, p.index, p.depth, kids)) return false;
            todo.insert(todo.end(), kids.rbegin(), kids.rend());
        }
        return true;
    }

    template <class P>
    bool planCell(element j, std::uint32_t parent, std::uint32_t index, std::uint32_t depth, std::vector<P>& kids) {
        const Place parentPlace{Place::Cell, nullptr, parent, {}};
        const Place here{Place::Child, parent == kNone ? nullptr : &parentPlace, index, {}};
        object o;
        if (j.get_object().get(o)) return fail(here, "a cell must be an object, found " + std::string(kindOf(j)));
        auto ci = static_cast<std::uint32_t>(cells.size());
        cells.emplace_back();
        cells[ci].parent = parent;
        cells[ci].index = index;
        const Place cp{Place::Cell, nullptr, ci, {}};
        static constexpr std::array<std::string_view, 8> cellKeys = {"id",        "name",       "active",  "tag",
                                                                     "layer",     "transform",  "components", "children"};
        std::array<element, 8> k;
        unsigned has;
        if (!keys(o, cp, cellKeys, k, has)) return false;
        auto string = [&](int i, std::string_view& out) {
            if (k[i].get_string().get(out))
                return fail(Place::At(cp, cellKeys[i]), "expected a string, found " + std::string(kindOf(k[i])));
            return true;
        };
        if ((has & (1u << 1)) && !string(1, cells[ci].name)) return false;
        if (has & (1u << 2)) {
            if (k[2].get_bool().get(cells[ci].active))
                return fail(Place::At(cp, "active"), "expected a boolean, found " + std::string(kindOf(k[2])));
        }
        if ((has & (1u << 3)) && !string(3, cells[ci].tag)) return false;
        if (has & (1u << 4)) {
            std::int64_t layer;
            if (k[4].type() != element_type::INT64 || k[4].get_int64().get(layer) || layer < 0 || layer > 31)
                return fail(Place::At(cp, "layer"), "expected an integer from 0 to 31");
            cells[ci].layer = static_cast<int>(layer);
        }
        if ((has & 1u) && !addId(k[0], Place::At(cp, "id"), Target{ci, kNone})) return false;
        if ((has & (1u << 5)) && !planTransform(k[5], Place::At(cp, "transform"), cells[ci])) return false;
        if (has & (1u << 6)) {
            const Place csp = Place::At(cp, "components");
            array cs;
            if (k[6].get_array().get(cs)) return fail(csp, "expected an array, found " + std::string(kindOf(k[6])));
            cells[ci].firstComp = static_cast<std::uint32_t>(comps.size());
            std::uint32_t n = 0;
            for (element c : cs) {
                const Place place{Place::Comp, &cp, n, {}};
                if (!planComp(c, place, ci, n)) return false;
                ++n;
            }
            cells[ci].compCount = n;
        }
        if (has & (1u << 7)) {
            array ch;
            if (k[7].get_array().get(ch))
                return fail(Place::At(cp, "children"), "expected an array, found " + std::string(kindOf(k[7])));
            std::uint32_t n = 0;
            for (element c : ch) {
                if (depth >= SceneFile::kMaxDepth)
                    return fail(Place{Place::Child, &cp, n, {}},
                                "cells nest deeper than " + std::to_string(SceneFile::kMaxDepth) + " levels");
                kids.push_back({c, ci, n++, depth + 1});
            }
        }
        return true;
    }

    bool planTransform(element t, const Place& tp, PlanCell& c) {
        object o;
        if (t.get_object().get(o)) return fail(tp, "expected an object, found " + std::string(kindOf(t)));
        static constexpr std::array<std::string_view, 3> tk = {"position", "rotation", "scale"};
        std::array<element, 3> k;
        unsigned has;
        if (!keys(o, tp, tk, k, has)) return false;
        float v[4];
        if (has & 1u) {
            if (!numbers(k[0], 3, 3, v, Place::At(tp, "position"), "an array of 3 numbers")) return false;
            c.position = {v[0], v[1], v[2]};
        }
        if (has & 4u) {
            if (!numbers(k[2], 3, 3, v, Place::At(tp, "scale"), "an array of 3 numbers")) return false;
            c.scale = {v[0], v[1], v[2]};
        }
        if (has & 2u) {
            if (!numbers(k[1], 3, 4, v, Place::At(tp, "rotation"), "an array of 3 Euler angles or 4 quaternion parts"))
                return false;
            c.rotation = k[1].get_array().value_unsafe().size() == 3 ? Quaternion::Euler(v[0], v[1], v[2])
                                                                      : Quaternion(v[0], v[1], v[2], v[3]).normalized();
        }
        return true;
    }

    bool addId(element id, const Place& p, Target t) {
        std::string_view s;
        if (id.get_string().get(s) || s.empty()) return fail(p, "expected a non-empty string");
        if (!ids.emplace(s, t).second) return fail(p, "duplicate id '" + std::string(s) + "'");
        return true;
    }

    const TypeInfo* componentType(std::string_view tn) {
        auto it = typeCache.find(tn);
        if (it != typeCache.end()) return it->second;
        const TypeInfo* t = Types::Find(tn);
        if (!t) t = Types::FindSimple(tn);
        typeCache.emplace(tn, t);
        return t;
    }

    // The registered types nearest to a misspelt name: by full name when the
    // name has a namespace, else by simple name.
    static std::string typeHint(std::string_view wanted, bool componentsOnly) {
        bool full = wanted.find('.') != std::string_view::npos;
        std::vector<std::string> names;
        std::unordered_map<std::string, std::string> fullOf;
        for (const TypeInfo* t : Types::All()) {
            if (componentsOnly && (!t->isComponent() || t->isAbstract() || t == TypeOf<Transform>())) continue;
            std::string n = full ? t->fullName() : t->name();
            fullOf.emplace(n, t->fullName());
            names.push_back(n);
        }
        std::vector<std::string> once;
        for (const std::string& n : NearestNames(wanted, names)) {
            const std::string& f = fullOf[n];
            if (std::find(once.begin(), once.end(), f) == once.end()) once.push_back(f);
        }
        return DidYouMean(once);
    }

    static std::string memberHint(const TypeInfo* t, std::string_view wanted) {
        std::vector<std::string> names;
        for (const auto* list : {&t->fields(), &t->properties()})
            for (const MemberInfo* m : *list)
                if (m->canWrite() && !m->isStatic() && !m->isIndexed()) names.push_back(m->name());
        return DidYouMean(wanted, names);
    }

    bool planComp(element j, const Place& p, std::uint32_t cell, std::uint32_t index) {
        object o;
        if (j.get_object().get(o)) return fail(p, "a component must be an object, found " + std::string(kindOf(j)));
        static constexpr std::array<std::string_view, 4> ck = {"type", "id", "enabled", "fields"};
        std::array<element, 4> k;
        unsigned has;
        if (!keys(o, p, ck, k, has)) return false;
        const Place typePlace = Place::At(p, "type");
        std::string_view tn;
        if (!(has & 1u) || k[0].get_string().get(tn)) return fail(typePlace, "expected a type name");
        const TypeInfo* t = componentType(tn);
        std::string name(tn);
        if (!t) return fail(typePlace, "unknown type '" + name + "'" + typeHint(tn, true));
        if (!t->isComponent()) return fail(typePlace, "'" + name + "' is not a component type");
        if (t == TypeOf<Transform>()) return fail(typePlace, "every cell has its transform; set it under \"transform\"");
        if (!t->canCreate() && t->isAbstract()) return fail(typePlace, "'" + name + "' is abstract");
        auto pi = static_cast<std::uint32_t>(comps.size());
        comps.emplace_back();
        PlanComp& pc = comps.back();
        pc.type = t;
        pc.cell = cell;
        pc.index = index;
        if (has & 4u) {
            if (k[2].get_bool().get(pc.enabled))
                return fail(Place::At(p, "enabled"), "expected a boolean, found " + std::string(kindOf(k[2])));
        }
        if ((has & 2u) && !addId(k[1], Place::At(p, "id"), Target{cell, pi})) return false;
        if (has & 8u) {
            const Place fp = Place::At(p, "fields");
            object f;
            if (k[3].get_object().get(f)) return fail(fp, "expected an object, found " + std::string(kindOf(k[3])));
            if (!noDuplicateKeys(f, fp)) return false;
            for (auto field : f) {
                const Place mp = Place::At(fp, field.key);
                const MemberInfo* m = t->member(field.key);
                std::string key(field.key);
                if (!m || m->isStatic()) return fail(mp, t->fullName() + " has no member '" + key + "'" + memberHint(t, field.key));
                if (!m->canWrite()) return fail(mp, "the member '" + key + "' of " + t->fullName() + " is read-only");
                if (m->isIndexed())
                    return fail(mp, "the member '" + key + "' of " + t->fullName() + " takes an index");
            }
            comps[pi].hasFields = true;
            comps[pi].fields = k[3];
        }
        return true;
    }

    // ---------------- values ----------------

    // The object a reference names, for a member of type `want`. In the check
    // pass the objects do not exist yet: only the kinds are compared.
    bool resolveRef(element j, const TypeInfo* want, const Place& path, Value& out) {
        object o;
        std::string_view id;
        if (j.get_object().get(o) || o.size() != 1 || o["ref"].get_string().get(id))
            return fail(path, "expected a reference {\"ref\": \"<id>\"}, found " + std::string(kindOf(j)));
        auto it = ids.find(id);
        std::string ids_(id);
        if (it == ids.end()) return fail(path, "no cell or component has the id '" + ids_ + "'");
        Target t = it->second;
        bool anyValue = want == Types::ObjectType();
        const TypeInfo* nodeType = TypeOf<Node>();
        if (t.comp != kNone) {
            const PlanComp& pc = comps[t.comp];
            if (!anyValue && !pc.type->isAssignableTo(want))
                return fail(path, "'" + ids_ + "' is a " + pc.type->fullName() + ", not a " + want->fullName());
            out = building ? Value(static_cast<Object*>(pc.built)) : Value();
            return true;
        }
        const PlanCell& c = cells[t.cell];
        if (anyValue || nodeType->isAssignableTo(want)) {
            out = building ? Value(static_cast<Object*>(c.built)) : Value();
            return true;
        }
        if (want->isComponent()) {
            if (TypeOf<Transform>()->isAssignableTo(want)) {
                out = building ? Value(static_cast<Object*>(c.built->transform())) : Value();
                return true;
            }
            for (std::uint32_t i = c.firstComp; i < c.firstComp + c.compCount; ++i)
                if (comps[i].type->isAssignableTo(want)) {
                    out = building ? Value(static_cast<Object*>(comps[i].built)) : Value();
                    return true;
                }
            return fail(path, "the cell '" + ids_ + "' has no " + want->fullName());
        }
        return fail(path, "'" + ids_ + "' is a cell, not a " + want->fullName());
    }

    bool colour(element j, const Place& path, Color& c) {
        std::string_view s;
        if (!j.get_string().get(s)) {
            bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
            float part[4] = {0, 0, 0, 1};
            for (std::size_t i = 1; ok && i < s.size(); i += 2) {
                int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
                ok = hi >= 0 && lo >= 0;
                if (ok) part[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (!ok) return fail(path, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + std::string(s) + "\"");
            c = {part[0], part[1], part[2], part[3]};
            return true;
        }
        float v[4] = {0, 0, 0, 1};
        if (!numbers(j, 3, 4, v, path, "a colour [r, g, b] or [r, g, b, a]")) return false;
        c = {v[0], v[1], v[2], v[3]};
        return true;
    }

    bool anyValue(element j, const Place& path, Value& out) {
        switch (j.type()) {
            case element_type::NULL_VALUE: out = Value(); return true;
            case element_type::BOOL: out = Value(j.get_bool().value_unsafe()); return true;
            case element_type::STRING:
                if (building) out = Value(std::string(asText(j)));
                return true;
            case element_type::UINT64: {
                std::uint64_t u = j.get_uint64().value_unsafe();
                if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    out = Value(u);
                    return true;
                }
                out = Value(static_cast<std::int64_t>(u));
                return true;
            }
            case element_type::INT64: {
                std::int64_t v = j.get_int64().value_unsafe();
                if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                    out = Value(static_cast<std::int32_t>(v));
                else
                    out = Value(v);
                return true;
            }
            case element_type::DOUBLE: out = Value(j.get_double().value_unsafe()); return true;
            case element_type::OBJECT: return resolveRef(j, Types::ObjectType(), path, out);
            default: return fail(path, "an array cannot be given to a member of any value");
        }
    }

    bool enumeration(element j, const TypeInfo* type, const Place& path, Value& out) {
        std::int64_t v = 0;
        std::string_view name;
        if (!j.get_string().get(name)) {
            if (!type->enumValue(name, v)) {
                std::vector<std::string> names;
                for (const EnumEntry& e : type->enumEntries()) names.push_back(e.name);
                return fail(path, type->fullName() + " has no value '" + std::string(name) + "'" + DidYouMean(name, names));
            }
        } else if (isInteger(j)) {
            // Within the enumeration's integer kind (32 bits unless it says otherwise).
            const TypeInfo* u = type->enumUnderlyingType() ? type->enumUnderlyingType() : Types::Int32();
            Value n;
            if (!convert(j, u, path, n)) return false;
            v = n.asInt64();
        } else {
            return fail(path, "expected a name of " + type->fullName() + ", found " + kindOf(j));
        }
        out = Value::Enum(type, v);
        return true;
    }

    bool typeName(element j, const Place& path, Value& out) {
        std::string_view s;
        if (j.get_string().get(s)) return fail(path, "expected a type name, found " + std::string(kindOf(j)));
        const TypeInfo* t = Types::Find(s);
        if (!t) return fail(path, "unknown type '" + std::string(s) + "'" + typeHint(s, false));
        out = Value(t);
        return true;
    }

    bool convert(element j, const TypeInfo* type, const Place& path, Value& out) {
        if (!type) return fail(path, "the member's type is unknown");
        if (type == Types::ObjectType()) return anyValue(j, path, out);
        if (type->isEnum()) return enumeration(j, type, path, out);
        if (type->isList() || type->isArray()) {
            array a;
            if (j.get_array().get(a)) return fail(path, "expected an array, found " + std::string(kindOf(j)));
            const TypeInfo* el = type->elementType();
            ValueList* l = nullptr;
            if (building) {
                out = type->isList() ? Value::NewList(el) : Value::NewArray(el, 0);
                l = out.asList();
                l->items.reserve(a.size());
            }
            std::size_t i = 0;
            for (element e : a) {
                Value item;
                if (!convert(e, el, Place::At(path, i++), item)) return false;
                if (l) l->items.push_back(std::move(item));
            }
            return true;
        }
        if (type->isDictionary()) {
            const auto& args = type->typeArguments();
            if (args.size() != 2 || args[0] != Types::String())
                return fail(path, "only dictionaries with text keys can be written in a scene file");
            object o;
            if (j.get_object().get(o)) return fail(path, "expected an object, found " + std::string(kindOf(j)));
            if (!noDuplicateKeys(o, path)) return false;
            if (building) out = Value::NewDictionary(args[0], args[1]);
            for (auto field : o) {
                Value item;
                if (!convert(field.value, args[1], Place::At(path, field.key), item)) return false;
                if (building) out.asDict()->set(Value(std::string(field.key)), std::move(item));
            }
            return true;
        }
        if (type->isEngineObject()) {
            if (j.type() == element_type::NULL_VALUE) {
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
            case K::Bool: {
                bool b;
                if (j.get_bool().get(b)) return fail(path, "expected a boolean, found " + std::string(kindOf(j)));
                out = Value(b);
                return true;
            }
            case K::SByte: return integer<std::int8_t>(j, path, type, out);
            case K::Byte: return integer<std::uint8_t>(j, path, type, out);
            case K::Int16: return integer<std::int16_t>(j, path, type, out);
            case K::UInt16: return integer<std::uint16_t>(j, path, type, out);
            case K::Int32: return integer<std::int32_t>(j, path, type, out);
            case K::UInt32: return integer<std::uint32_t>(j, path, type, out);
            case K::Int64: return integer<std::int64_t>(j, path, type, out);
            case K::UInt64: return integer<std::uint64_t>(j, path, type, out);
            case K::Float: {
                if (!isNumber(j)) return fail(path, "expected a number, found " + std::string(kindOf(j)));
                float f;
                if (!single(j, f, path)) return false;
                out = Value(f);
                return true;
            }
            case K::Double:
                if (!isNumber(j)) return fail(path, "expected a number, found " + std::string(kindOf(j)));
                out = Value(asDouble(j));
                return true;
            case K::Decimal: {
                std::optional<Decimal> d;
                if (j.type() == element_type::STRING)
                    d = Decimal::Parse(asText(j));
                else if (j.type() == element_type::INT64)
                    d = Decimal(j.get_int64().value_unsafe());
                else if (j.type() == element_type::UINT64)
                    d = Decimal::FromUInt64(j.get_uint64().value_unsafe());
                else if (j.type() == element_type::DOUBLE) {
                    d = Decimal::FromDouble(asDouble(j));
                    if (!d) return fail(path, numberText(asDouble(j)) + " is out of range for " + type->fullName());
                }
                if (!d) return fail(path, "expected a decimal number, found " + std::string(kindOf(j)));
                out = Value(*d);
                return true;
            }
            case K::String: {
                std::string_view s;
                if (j.get_string().get(s)) return fail(path, "expected a string, found " + std::string(kindOf(j)));
                if (building) out = Value(std::string(s));
                return true;
            }
            case K::Char: {
                std::string_view s;
                if (j.get_string().get(s))
                    return fail(path, "expected a one-character string, found " + std::string(kindOf(j)));
                // The text is valid UTF-8 (the reader checks it): one code point of the basic plane.
                unsigned char c0 = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
                std::size_t len = c0 < 0x80 ? 1 : (c0 >> 5) == 6 ? 2 : (c0 >> 4) == 14 ? 3 : 0;
                if (s.empty() || len == 0 || s.size() != len) return fail(path, "expected a one-character string");
                unsigned cp = len == 1 ? c0 : (len == 2 ? (c0 & 0x1F) : (c0 & 0x0F));
                for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
                out = Value(static_cast<char16_t>(cp));
                return true;
            }
            case K::DateTime: {
                std::string_view s;
                if (j.get_string().get(s)) return fail(path, "expected a date text, found " + std::string(kindOf(j)));
                auto d = DateTime::Parse(s);
                if (!d) return fail(path, "cannot read the date '" + std::string(s) + "'");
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
                out = Value(j.get_array().value_unsafe().size() == 3 ? Quaternion::Euler(v[0], v[1], v[2])
                                                                     : Quaternion(v[0], v[1], v[2], v[3]));
                return true;
            case K::Color: {
                Color c;
                if (!colour(j, path, c)) return false;
                out = Value(c);
                return true;
            }
            case K::Color32: {
                array a;
                if (j.get_array().get(a) || a.size() != 4) return fail(path, "expected an array of 4 integers from 0 to 255");
                Color32 c;
                std::uint8_t* parts[4] = {&c.r, &c.g, &c.b, &c.a};
                std::size_t i = 0;
                for (element e : a) {
                    std::int64_t n;
                    if (e.type() != element_type::INT64 || e.get_int64().get(n) || n < 0 || n > 255)
                        return fail(path, "expected an array of 4 integers from 0 to 255");
                    *parts[i++] = static_cast<std::uint8_t>(n);
                }
                out = Value(c);
                return true;
            }
            case K::Rect:
                if (!numbers(j, 4, 4, v, path, "an array [x, y, width, height]")) return false;
                out = Value(Rect(v[0], v[1], v[2], v[3]));
                return true;
            case K::Bounds: {
                object o;
                element center, size;
                if (j.get_object().get(o) || o.size() != 2 || o["center"].get(center) || o["size"].get(size))
                    return fail(path, "expected {\"center\": [x, y, z], \"size\": [x, y, z]}");
                float c[3], s[3];
                if (!numbers(center, 3, 3, c, Place::At(path, "center"), "an array of 3 numbers") ||
                    !numbers(size, 3, 3, s, Place::At(path, "size"), "an array of 3 numbers"))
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
            case K::Type: return typeName(j, path, out);
            default:
                if (type == Types::TypeType()) return typeName(j, path, out);
                return fail(path, "values of type " + type->fullName() + " cannot be written in a scene file");
        }
    }

    // Every field of one planned component: checked, or (when building) set.
    bool fields(const PlanComp& pc, const Place& cp) {
        if (!pc.hasFields) return true;
        const Place fp = Place::At(cp, "fields");
        object f = pc.fields.get_object().value_unsafe();
        for (auto field : f) {
            const MemberInfo* m = pc.type->member(field.key);
            const Place mp = Place::At(fp, field.key);
            Value v;
            if (!convert(field.value, m->type(), mp, v)) return false;
            if (building) {
                std::string err;
                if (!m->set(Instance::Of(pc.built), v, &err)) return fail(mp, err);
            }
        }
        return true;
    }

    bool eachComponentsFields() {
        for (const PlanComp& pc : comps) {
            const Place cellPlace{Place::Cell, nullptr, pc.cell, {}};
            const Place cp{Place::Comp, &cellPlace, pc.index, {}};
            if (!fields(pc, cp)) return false;
            if (building && !pc.enabled) pc.built->setEnabled(false);
        }
        return true;
    }

    // ---------------- pass 2: build ----------------

    bool build() {
        for (std::uint32_t i = 0; i < cells.size(); ++i) {
            PlanCell& c = cells[i];
            Node* parent = c.parent == kNone ? nullptr : cells[c.parent].built;
            Node* n = Node::Create(std::string(c.name), parent);
            c.built = n;
            if (!parent) n->SetActive(false);  // nothing wakes before the whole file is set
            else n->SetActive(c.active);
            n->setTag(std::string(c.tag));
            n->layer = c.layer;
            Transform* t = n->transform();
            t->setLocalPosition(c.position);
            t->setLocalRotation(c.rotation);
            t->setLocalScale(c.scale);
            for (std::uint32_t k = c.firstComp; k < c.firstComp + c.compCount; ++k) {
                std::string err;
                comps[k].built = comps[k].type->addComponentTo(n, &err);
                if (!comps[k].built) {
                    const Place cellPlace{Place::Cell, nullptr, i, {}};
                    return fail(Place{Place::Comp, &cellPlace, comps[k].index, {}},
                                "cannot add " + comps[k].type->fullName() + " to '" + std::string(c.name) + "': " + err);
                }
            }
        }
        return true;
    }

    bool run(simdjson::padded_string& text, std::vector<Node*>* outRoots) {
        RegisterPlatformTypes();
        simdjson::dom::document parsed;
        element doc;
        if (!JsonText::Parse(parsed, text, file, doc, error)) return false;
        text = simdjson::padded_string();  // the document holds what the plan needs
        if (!planAll(doc)) return false;
        if (!eachComponentsFields()) return false;
        // Everything checked: build, with the roots inactive.
        building = true;
        bool ok = build() && eachComponentsFields();
        if (!ok) {
            for (const PlanCell& c : cells)
                if (c.parent == kNone && c.built) Object::DestroyImmediate(c.built);
            return false;
        }
        for (const PlanCell& c : cells) {
            if (c.parent != kNone) continue;
            c.built->SetActive(c.active);
            if (outRoots) outRoots->push_back(c.built);
        }
        return true;
    }
};

}  // namespace

bool SceneFile::LoadText(const std::string& text, const std::string& name, std::string& error,
                         std::vector<Node*>* roots) {
    simdjson::padded_string padded(text);
    Loader l;
    l.file = name;
    bool ok = l.run(padded, roots);
    error = l.error;
    return ok;
}

bool SceneFile::Load(const std::string& path, std::string& error, std::vector<Node*>* roots) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not a scene file";
        return false;
    }
    simdjson::padded_string text;
    if (simdjson::padded_string::load(path).get(text)) {
        error = path + ": cannot read the scene file";
        return false;
    }
    Loader l;
    l.file = path;
    bool ok = l.run(text, roots);
    error = l.error;
    if (ok)
        if (Scene* s = Engine::get().activeScene()) s->path = path;
    return ok;
}

}  // namespace engine
