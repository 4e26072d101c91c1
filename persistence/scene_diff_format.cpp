/*
 * Turns references between cells and components, and vector and colour values, into short texts,
 * and resolves or parses such texts back. Writing and reading are paired: the writers count live
 * same-named siblings or components of matching type into a "#k" rank, and the readers walk the
 * same lists in the same order counting k down. A path or index therefore holds only while names,
 * sibling order and component order stay as they were when it was written. No state is kept
 * between calls; failures come back as an empty optional or a null pointer.
 */
#include "persistence/scene_diff_format.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "persistence/json_writer.hpp"
#include "platform/html_color.hpp"
#include "platform/types.hpp"
#include "platform/url_escape.hpp"
#include "platform/value.hpp"

namespace Brelum::SceneDiff {

// The dot is looked for only after the last slash, so a dot in a folder name cuts nothing.
// "StreamingAssets/a.b.png" gives "a.b", and a name without slash or dot comes back whole.
std::string AssetKeyOfEntry(std::string_view entryName) {
    const size_t slash = entryName.rfind('/');
    std::string_view file = slash == std::string_view::npos ? entryName : entryName.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    return std::string(file);
}

// ---------------- paths ----------------

namespace {

void AppendDownSegment(std::string& out, const engine::Node* cell) {
    engine::Url::AppendEscaped(out, cell->name());
    if (cell->parent()) {
        // SameNamedBefore reads the parent's children, so a top cell, which has none, must not
        // reach it and gets no rank.
        const int k = SameNamedBefore(cell);
        if (k > 0) {
            out += '#';
            out += std::to_string(k);
        }
    }
}

// A segment or index text split at its first "#" into the unescaped name
// and k (0 without "#"); false when what follows "#" is not decimal digits.
bool SplitRank(std::string_view text, std::string& name, int& k) {
    const size_t hash = text.find('#');
    name = engine::Url::Unescape(text.substr(0, hash));
    k = 0;
    if (hash == std::string_view::npos) return true;
    const std::string_view digits = text.substr(hash + 1);
    // from_chars would accept a leading minus for an int, so signs are refused here, which keeps k
    // from being negative.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    // Both tests are needed: ec catches a number too large for int, and ptr catches trailing
    // characters, as in "2x".
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

}  // namespace

// The cell must have a parent, as it is not checked here. Siblings that are no longer alive are
// skipped, as NthChildNamed does, so that the two agree on k.
int SameNamedBefore(const engine::Node* cell) {
    int k = 0;
    const std::string& name = cell->name();
    for (const engine::Node* sibling : cell->parent()->children()) {
        if (sibling == cell) break;
        if (engine::IsAlive(sibling) && sibling->name() == name) ++k;
    }
    return k;
}

// k goes down only on a live child whose name matches, since && stops before k-- otherwise. With
// children A, B, A and k = 1, the first A lowers k to 0 and the second is returned.
engine::Node* NthChildNamed(const engine::Node* parent, std::string_view name, int k) {
    for (engine::Node* child : parent->children())
        if (engine::IsAlive(child) && child->name() == name && k-- == 0) return child;
    return nullptr;
}

std::optional<std::string> SiblingSuffix(const engine::Node* cell) {
    if (!engine::IsAlive(cell) || !cell->parent()) return std::nullopt;
    const int k = SameNamedBefore(cell);
    return k == 0 ? std::string() : "#" + std::to_string(k);
}

std::optional<std::string> PathBetween(const engine::Node* from, const engine::Node* to) {
    if (!engine::IsAlive(from) || !engine::IsAlive(to)) return std::nullopt;
    if (from == to) return std::string();
    std::vector<const engine::Node*> up;  // from and its ancestors, nearest first
    for (const engine::Node* n = from; n; n = n->parent()) up.push_back(n);
    // The target's side, from the target up to (not including) the common ancestor.
    std::vector<const engine::Node*> down;
    // Stays null when the two cells share no ancestor; the loop over `up` then never breaks and
    // writes ".." for the whole chain.
    const engine::Node* common = nullptr;
    for (const engine::Node* n = to; n; n = n->parent()) {
        if (std::find(up.begin(), up.end(), n) != up.end()) {
            common = n;
            break;
        }
        down.push_back(n);
    }
    std::string out;
    for (const engine::Node* n : up) {
        if (n == common) break;
        if (!out.empty()) out += '/';
        out += "..";
    }
    // `down` was filled from the target upwards, so it is read backwards. From cell b to its
    // sibling c, `up` starts with b, `down` holds c, and the text is "../c"; when the target is an
    // ancestor, `down` is empty and only ".." steps remain.
    for (size_t i = down.size(); i-- > 0;) {
        if (!out.empty()) out += '/';
        AppendDownSegment(out, down[i]);
    }
    return out;
}

engine::Node* NodeByPath(const engine::Node* from, std::string_view path) {
    if (!engine::IsAlive(from)) return nullptr;
    const engine::Node* at = from;
    // Tested before the loop, which would take the empty text as one segment and look for a child
    // with an empty name.
    if (path.empty()) return const_cast<engine::Node*>(at);
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment == "..") {
            at = at->parent();
            if (!at) return nullptr;
        } else {
            std::string name;
            int k = 0;
            if (!SplitRank(segment, name, k)) return nullptr;
            at = NthChildNamed(at, name, k);
            if (!at) return nullptr;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return const_cast<engine::Node*>(at);
}

// ---------------- components ----------------

std::optional<std::string> ComponentIndex(const engine::Component* component) {
    if (!engine::IsAlive(component) || !component->node()) return std::nullopt;
    const engine::TypeInfo* type = component->typeInfo();
    if (!type) return std::nullopt;
    int k = 0;
    bool found = false;
    for (const engine::Component* c : component->node()->components()) {
        if (!engine::IsAlive(c)) continue;
        if (c == component) {
            found = true;
            break;
        }
        const engine::TypeInfo* t = c->typeInfo();
        // Derived types count too, so the rank can be above 0 for the only component of its exact
        // type: with a derived D before its base B on the cell, B is written as "B#1".
        if (t && (t == type || t->isSubclassOf(type))) ++k;
    }
    // The component names this cell as its own but is not in its list, so no rank can be given.
    if (!found) return std::nullopt;
    std::string out = engine::Url::Escape(type->fullName());
    if (k > 0) {
        out += '#';
        out += std::to_string(k);
    }
    return out;
}

// The type is found by name through the base chains of the components present, without a type
// registry. For "B#1" on a cell with D (derived from B) then B, D's chain yields B and lowers k to
// 0, then B itself is returned. Plain "B" stops at D, which is not exactly B, and gives null.
engine::Component* ComponentByIndex(const engine::Node* cell, std::string_view index) {
    if (!engine::IsAlive(cell)) return nullptr;
    std::string name;
    int k = 0;
    if (!SplitRank(index, name, k)) return nullptr;
    // k counts, as the writer does, the components of the named type and of
    // the types derived from it; the k-th of them must be of the named type.
    const engine::TypeInfo* named = nullptr;
    for (engine::Component* c : cell->components()) {
        if (!engine::IsAlive(c)) continue;
        const engine::TypeInfo* t = c->typeInfo();
        if (!t) continue;
        if (!named || (t != named && !t->isSubclassOf(named))) {
            const engine::TypeInfo* b = t;
            while (b && b->fullName() != name) b = b->base();
            if (!b) continue;
            named = b;
        }
        if (k-- == 0) return t == named ? c : nullptr;
    }
    return nullptr;
}

// ---------------- vectors and colours ----------------

namespace {

std::string PartsText(const float* parts, int n) {
    std::string out = "(";
    for (int i = 0; i < n; ++i) {
        if (i) out += ", ";
        JsonWriter::AppendFloatText(parts[i], out);
    }
    out += ')';
    return out;
}

// Parts beyond n are ignored, so a three-part text also reads as a two-part one. On failure
// `parts` may be partly filled, and the callers then drop it.
bool ParseParts(std::string_view text, float* parts, int n) {
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        if (start > text.size()) return false;
        const size_t comma = text.find(',', start);
        const std::string_view part =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::optional<float> v = engine::ParseFloat(part);
        if (!v) return false;
        parts[i] = *v;
        // After the last part, start is put past the end, so a further round fails at the top: "1,
        // 2" read for three parts has size 4 and start 5. A trailing comma leaves start at the end
        // instead, and the empty part goes to ParseFloat.
        start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    }
    return true;
}

}  // namespace

std::string Vector2Text(engine::Vector2 v) {
    const float p[2] = {v.x, v.y};
    return PartsText(p, 2);
}

std::string Vector3Text(engine::Vector3 v) {
    const float p[3] = {v.x, v.y, v.z};
    return PartsText(p, 3);
}

std::string QuaternionText(const engine::Quaternion& q) {
    const float p[4] = {q.x, q.y, q.z, q.w};
    return PartsText(p, 4);
}

std::optional<engine::Vector2> ParseVector2(std::string_view text) {
    float p[2];
    if (!ParseParts(text, p, 2)) return std::nullopt;
    return engine::Vector2(p[0], p[1]);
}

std::optional<engine::Vector3> ParseVector3(std::string_view text) {
    float p[3];
    if (!ParseParts(text, p, 3)) return std::nullopt;
    return engine::Vector3(p[0], p[1], p[2]);
}

// The four numbers are taken in the order QuaternionText writes them, x, y, z, w, and are not
// normalised here.
std::optional<engine::Quaternion> ParseQuaternion(std::string_view text) {
    float p[4];
    if (!ParseParts(text, p, 4)) return std::nullopt;
    return engine::Quaternion(p[0], p[1], p[2], p[3]);
}

std::string ColorText(const engine::Color& c) { return "#" + engine::ColorUtility::ToHtmlStringRGBA(c); }

std::optional<engine::Color> ParseColor(std::string_view text) {
    engine::Color c;
    if (!engine::ColorUtility::TryParseHtmlString(text, c)) return std::nullopt;
    return c;
}

}  // namespace Brelum::SceneDiff
