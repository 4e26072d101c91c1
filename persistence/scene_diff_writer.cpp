#include "persistence/scene_diff_writer.hpp"

#include <typeinfo>
#include <unordered_set>

#include "persistence/json_writer.hpp"
#include "persistence/scene_diff_format.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/clock.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "platform/url_escape.hpp"
#include "platform/zip_archive.hpp"
#include "runtime/binder.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

// The identity that makes a cell an entity (one naming its model); none otherwise.
Identity* EntityIdentity(const engine::Node* cell) {
    Identity* id = cell ? cell->GetComponent<Identity>() : nullptr;
    return id && id->source.get() ? id : nullptr;
}

engine::Node* ModelOf(const Identity* identity) {
    const Identity* source = identity ? identity->source.get() : nullptr;
    return source ? source->node() : nullptr;
}

// The child of `parent` a path segment of `child` (its name and rank among
// same-named siblings) selects: what resolving that segment gives.
engine::Node* SameSegmentChild(const engine::Node* parent, const engine::Node* child) {
    return SceneDiff::NthChildNamed(parent, child->name(), SceneDiff::SameNamedBefore(child));
}

// The counterparts of a cell's children among another cell's children, in
// order. While both lists bear the same names position by position (the
// usual case: a copy and its model), the child at the same position is the
// one its segment selects; from the first difference on, each is looked up.
class Counterparts {
public:
    explicit Counterparts(const engine::Node* other) : other_(other), kids_(other->children()) {}
    engine::Node* of(const engine::Node* child, size_t i) {
        if (aligned_ && i < kids_.size() && engine::IsAlive(kids_[i]) && kids_[i]->name() == child->name())
            return kids_[i];
        aligned_ = false;
        return SameSegmentChild(other_, child);
    }
    void misalign() { aligned_ = false; }

    // f(child, its counterpart or none) for every live child of `cell`, in order.
    template <class F>
    static void ForEach(const engine::Node* cell, const engine::Node* other, F&& f) {
        // Read in place: a save changes no structure.
        const std::vector<engine::Node*>& children = cell->children();
        Counterparts in(other);
        for (size_t i = 0; i < children.size(); ++i) {
            engine::Node* child = children[i];
            if (!engine::IsAlive(child)) {
                in.misalign();  // a dead child ends the alignment
                continue;
            }
            f(child, in.of(child, i));
        }
    }

private:
    const engine::Node* other_;
    const std::vector<engine::Node*>& kids_;
    bool aligned_ = true;
};

bool Inside(const engine::Node* cell, const engine::Node* entity) {
    return cell && entity && cell->IsChildOf(entity);
}

bool IsOrDerives(const engine::TypeInfo* t, const engine::TypeInfo* base) {
    return t && base && (t == base || t->isSubclassOf(base));
}

// Before an item of a list written as text: a comma unless the item is the
// list's first (the text is empty, or ends with the list's opening bracket).
void Separate(std::string& list) {
    if (!list.empty() && list.back() != '[') list += ',';
}

// A text in quotes, or null for none.
void AppendText(const std::optional<std::string>& s, std::string& out) {
    if (s)
        JsonWriter::WriteString(*s, out);
    else
        out += "null";
}

bool PositionsEqual(engine::Vector3 a, engine::Vector3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < 9.9999994e-11f;
}
bool SizesEqual(engine::Vector2 a, engine::Vector2 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 9.9999994e-11f;
}
bool RotationsEqual(const engine::Quaternion& a, const engine::Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w > 0.99999899f;
}

// A list or array whose elements are of `element` or a type derived from it.
bool IsListOf(const engine::Value& v, const engine::TypeInfo* element) {
    if (!v.is<engine::ListRef>() && !v.is<engine::ArrayRef>()) return false;
    const engine::ValueList* l = v.asList();
    return l && IsOrDerives(l->elementType, element);
}

// The component index text of a component whose plan holds its escaped type
// name: what SceneDiff::ComponentIndex gives, without escaping the name again.
std::optional<std::string> IndexWithRank(const engine::Component* component,
                                         const SerializerLitSave::MemberPlan& plan) {
    const engine::TypeInfo* type = plan.type;
    int k = 0;
    for (const engine::Component* c : component->node()->components()) {
        if (c == component) {
            if (k == 0) return *plan.indexName;
            return *plan.indexName + "#" + std::to_string(k);
        }
        if (!engine::IsAlive(c)) continue;
        const engine::TypeInfo* t = c->typeInfo();
        if (t && (t == type || t->isSubclassOf(type))) ++k;
    }
    return std::nullopt;
}

}  // namespace

// ---------------- the save ----------------

engine::Task SerializerLitSave::Do() {
    co_await engine::NextFrame{};
    blk = std::make_shared<Blk>();
    if (debug) Debugger::Log("Serializer Save");
    engine::Node* w = world.get();
    if (!w) {
        if (debug) Debugger::Log("Missing world GO. Stoped.");
        co_return;
    }
    WriteArchive(w);
}

void SerializerLitSave::WriteArchive(engine::Node* w) {
    if (!blk) blk = std::make_shared<Blk>();
    // One walk: the shadow connections go, and the asset names are noted.
    std::unordered_set<std::string> named;
    w->ForEachInSubtree([&](engine::Node* cell) {
        for (engine::Component* c : cell->components()) {
            if (!engine::IsAlive(c)) continue;
            if (auto* t = engine::detail::ComponentCast<Trigger>(c))
                t->ShadowConnectionCleanUp();
            else if (auto* m = engine::detail::ComponentCast<MemoryManager>(c); m && !m->filename.empty())
                named.insert(m->filename);
        }
    });

    engine::Stopwatch watch;
    watch.Start();
    const std::string json = serialize();
    if (debug) Debugger::Log("Time to save scene : " + std::to_string(watch.ElapsedMilliseconds()) + " ms");
    if (tooDeep_) {
        Debugger::LogError("The scene diff of " + Text(w) + " cannot be written: its cells nest deeper than " +
                           std::to_string(kMaxDepth) + " levels");
        objectIDGeneratorByGo.clear();
        return;
    }

    watch.Restart();
    Bytes archive;
    std::string error;
    const bool zipped = Zip(json, AssetsNamed(named), archive, &error);
    if (debug)
        Debugger::Log("Time to create zip : " + std::to_string(watch.ElapsedMilliseconds()) +
                      " ms, size:" + std::to_string(archive.size()) + "bytes");
    if (!zipped) Debugger::LogError("The scene diff of " + Text(w) + " cannot be zipped: " + error);
    blk->bytesArray = std::move(archive);
    objectIDGeneratorByGo.clear();
}

std::vector<std::pair<std::string, MemoryManager::BytesPtr>> SerializerLitSave::WorldAssets(const engine::Node* w) {
    std::vector<std::pair<std::string, MemoryManager::BytesPtr>> assets;
    if (!engine::IsAlive(w)) return assets;
    std::unordered_set<std::string> named;
    for (const MemoryManager* m : w->GetComponentsInChildren<MemoryManager>(true))
        if (!m->filename.empty()) named.insert(m->filename);
    return AssetsNamed(named);
}

std::vector<std::pair<std::string, MemoryManager::BytesPtr>> SerializerLitSave::AssetsNamed(
    const std::unordered_set<std::string>& names) {
    std::vector<std::pair<std::string, MemoryManager::BytesPtr>> assets;
    if (names.empty()) return assets;
    for (auto& entry : MemoryManager::dumpDatabase())
        if (names.count(entry.first)) assets.push_back(std::move(entry));
    return assets;
}

bool SerializerLitSave::Zip(const std::string& json,
                            const std::vector<std::pair<std::string, MemoryManager::BytesPtr>>& assets, Bytes& out,
                            std::string* error) {
    engine::ZipWriter zip;
    const int level = SceneDiff::kCompressionLevel;
    if (!zip.Add(SceneDiff::kDataEntry, json.data(), json.size(), level, error)) return false;
    for (const auto& [key, bytes] : assets) {
        if (!bytes) continue;
        if (!zip.Add(std::string(SceneDiff::kAssetPrefix) + key, bytes->data(), bytes->size(), level, error))
            return false;
    }
    return zip.Finish(out, error);
}

std::string SerializerLitSave::serialize() {
    objectIDGeneratorByGo.clear();
    tooDeep_ = false;
    entities_.clear();
    std::string out = "{\"entities\":[";
    engine::Node* w = world.get();
    if (w) getEntity(out, w, w);
    if (out.back() == '[') {
        out.resize(1);  // no entity: no key
    } else {
        out += ']';
    }
    // The diff records go straight after; the key goes again when none came.
    const size_t diffsAt = out.size();
    out += out.size() > 1 ? ",\"diffs\":[" : "\"diffs\":[";
    const size_t first = out.size();
    // entities_ is in entity number order: numbers are handed out as entities are met.
    for (const auto& [cell, identity] : entities_)
        if (engine::IsAlive(cell) && engine::IsAlive(identity))
            getDiff(out, const_cast<engine::Node*>(cell), identity, const_cast<engine::Node*>(cell));
    if (out.size() == first)
        out.resize(diffsAt);
    else
        out += ']';
    out += '}';
    return out;
}

// ---------------- entities ----------------

bool SerializerLitSave::deeper(int depth) {
    if (depth > kMaxDepth) tooDeep_ = true;
    return tooDeep_;
}

void SerializerLitSave::getEntity(std::string& list, engine::Node* cell, engine::Node* root) {
    entityAt(list, cell, root, 0);
}

void SerializerLitSave::entityAt(std::string& list, engine::Node* cell, engine::Node* root, int depth) {
    if (!engine::IsAlive(cell) || deeper(depth)) return;
    // Read in place: a save changes no structure.
    const std::vector<engine::Node*>& children = cell->children();
    Identity* identity = cell->GetComponent<Identity>();
    if (identity && cell != root) {
        if (!identity->source.get()) {
            if (debug) Debugger::Log("Missing source identity in " + Text(cell), cell);
        } else {
            engine::Node* model = ModelOf(identity);
            const std::optional<std::string> srcPath = model ? getPathBetweenGO(model->root(), model) : std::nullopt;
            if (!srcPath) {
                if (debug) Debugger::Log("Cannot get path of src entity", cell);
            } else {
                const std::int32_t id = getIdByGo(cell);
                if (static_cast<size_t>(id) == entities_.size()) entities_.emplace_back(cell, identity);
                Separate(list);
                list += "{\"id\":";
                JsonWriter::WriteInt(id, list);
                list += ",\"path\":";
                AppendText(getPathBetweenGO(root, cell->parent()), list);
                list += ",\"src_path\":";
                JsonWriter::WriteString(*srcPath, list);
                std::string removed;
                removedAt(removed, cell, model, identity, 0);
                if (!removed.empty()) {
                    list += ",\"removeList\":[";
                    list += removed;
                    list += ']';
                }
                const size_t nestedAt = list.size();
                list += ",\"entities\":[";
                const size_t first = list.size();
                for (engine::Node* child : children) entityAt(list, child, cell, depth + 1);
                if (list.size() == first)
                    list.resize(nestedAt);
                else
                    list += ']';
                list += '}';
                return;
            }
        }
    }
    for (engine::Node* child : children) entityAt(list, child, root, depth + 1);
}

void SerializerLitSave::locateRemovedChildren(std::string& list, engine::Node* copy, engine::Node* model,
                                              Identity* identity) {
    removedAt(list, copy, model, identity, 0);
}

void SerializerLitSave::removedAt(std::string& list, engine::Node* copy, engine::Node* model, Identity* identity,
                                  int depth) {
    if (!engine::IsAlive(copy) || !engine::IsAlive(model) || deeper(depth)) return;
    Counterparts::ForEach(model, copy, [&](engine::Node* child, engine::Node* counterpart) {
        if (counterpart && !EntityIdentity(counterpart)) {
            removedAt(list, counterpart, child, identity, depth + 1);
        } else {
            Separate(list);
            AppendText(getPathBetweenGO(ModelOf(identity), child), list);
        }
    });
}

std::int32_t SerializerLitSave::getIdByGo(const engine::Node* cell) {
    const auto [it, made] = objectIDGeneratorByGo.try_emplace(cell, static_cast<std::int32_t>(objectIDGeneratorByGo.size()));
    return it->second;
}

// ---------------- diffs ----------------

void SerializerLitSave::getDiff(std::string& list, engine::Node* cell, Identity* identity, engine::Node* root) {
    engine::Node* entityCell = identity ? identity->node() : nullptr;
    engine::Node* model = ModelOf(identity);
    const std::optional<std::string> path = getPathBetweenGO(entityCell, cell);
    engine::Node* counterpart = path ? getGoByPath(model, *path) : nullptr;
    diffCell(list, cell, counterpart, identity, root, 0);
}

void SerializerLitSave::diffCell(std::string& list, engine::Node* cell, engine::Node* counterpart, Identity* identity,
                                 engine::Node* root, int depth) {
    if (deeper(depth)) return;
    if (!counterpart) {
        if (debug) {
            engine::Node* model = ModelOf(identity);
            Debugger::Log("Cannot get original Go like " + cell->name() + " inside " + (model ? model->name() : ""),
                          cell);
        }
        return;
    }
    std::string cpnts;
    const std::vector<engine::Component*>& modelSide = counterpart->components();
    const std::vector<engine::Component*>& copySide = cell->components();
    const size_t n = std::min(modelSide.size(), copySide.size());
    for (size_t i = 0; i < n; ++i) {
        engine::Component* m = modelSide[i];
        engine::Component* c = copySide[i];
        if (!engine::IsAlive(m) || !engine::IsAlive(c)) continue;
        if (typeid(*m) != typeid(*c)) {
            const engine::TypeInfo* mt = m->typeInfo();
            const engine::TypeInfo* ct = c->typeInfo();
            if (debug)
                Debugger::Log(std::string(mt ? mt->fullName() : "?") + " != " + (ct ? ct->fullName() : "?"), cell);
            continue;
        }
        std::string entries;
        getDiffComponent(entries, m, c, identity);
        if (entries.empty()) continue;
        Separate(cpnts);
        cpnts += "{\"cpnt_id\":";
        AppendText(planOf(m->typeInfo()).indexName ? IndexWithRank(m, planOf(m->typeInfo())) : getComponentIndex(m),
                   cpnts);
        cpnts += ",\"diff\":[";
        cpnts += entries;
        cpnts += "]}";
    }
    // The record is written in place; the children's records go straight
    // into its "diffs", and it is taken back when it holds nothing.
    const size_t start = list.size();
    Separate(list);
    list += "{\"diffs\":[";
    const size_t kidsAt = list.size();
    Counterparts::ForEach(cell, counterpart, [&](engine::Node* child, engine::Node* match) {
        if (!EntityIdentity(child)) diffCell(list, child, match, identity, cell, depth + 1);
    });
    const bool kids = list.size() > kidsAt;
    if (!kids && cpnts.empty()) {
        list.resize(start);
        return;
    }
    if (kids) {
        list += ']';
    } else {
        list.resize(kidsAt - std::string_view("\"diffs\":[").size());
    }
    if (!cpnts.empty()) {
        if (kids) list += ',';
        list += "\"cpnts\":[";
        list += cpnts;
        list += ']';
    }
    engine::Node* entityCell = identity ? identity->node() : nullptr;
    if (cell == entityCell) {
        list += ",\"entity_id\":";
        JsonWriter::WriteInt(getIdByGo(entityCell), list);
    }
    list += ",\"path\":";
    if (cell == root) {
        list += "\"\"";
    } else if (cell->parent() == root) {
        // One segment down, written in place: what getPathBetweenGO gives.
        list += '"';
        std::string segment;
        engine::Url::AppendEscaped(segment, cell->name());
        const int k = SceneDiff::SameNamedBefore(cell);
        if (k > 0) {
            segment += '#';
            segment += std::to_string(k);
        }
        list += segment;  // escaped: nothing in it needs a JSON escape
        list += '"';
    } else {
        AppendText(getPathBetweenGO(root, cell), list);
    }
    list += ",\"name\":";
    JsonWriter::WriteString(cell->name(), list);
    list += '}';
}

void SerializerLitSave::diffTransform(std::string& list, engine::Component* model, engine::Component* copy) {
    const engine::Transform* mt = model->transform();
    const engine::Transform* ct = copy->transform();
    std::string entry;
    auto key = [&](const char* k) {
        entry += entry.empty() ? "{\"" : ",\"";
        entry += k;
        entry += "\":";
    };
    if (!PositionsEqual(mt->localPosition(), ct->localPosition())) {
        key("position");
        JsonWriter::WriteString(SceneDiff::Vector3Text(ct->localPosition()), entry);
    }
    if (!PositionsEqual(mt->localScale(), ct->localScale())) {
        key("scale");
        JsonWriter::WriteString(SceneDiff::Vector3Text(ct->localScale()), entry);
    }
    if (!RotationsEqual(mt->localRotation(), ct->localRotation())) {
        key("rotation");
        JsonWriter::WriteString(SceneDiff::QuaternionText(ct->localRotation()), entry);
    }
    // The rectangle of an interface cell is part of its transform.
    const auto* mr = model->node()->GetComponent<engine::RectTransform>();
    const auto* cr = copy->node()->GetComponent<engine::RectTransform>();
    if (mr && cr && !SizesEqual(mr->sizeDelta, cr->sizeDelta)) {
        key("sdx");
        JsonWriter::WriteString(JsonWriter::FloatText(cr->sizeDelta.x), entry);
        key("sdy");
        JsonWriter::WriteString(JsonWriter::FloatText(cr->sizeDelta.y), entry);
    }
    if (entry.empty()) return;
    entry += '}';
    Separate(list);
    list += entry;
}

const SerializerLitSave::MemberPlan& SerializerLitSave::planOf(const engine::TypeInfo* type) {
    // Cells repeat a few component types: the last plans answer most look-ups.
    for (const auto& [t, plan] : recentPlans_)
        if (t == type && plan) return *plan;
    auto found = plans_.find(type);
    if (found != plans_.end()) {
        recentPlans_[recentNext_] = {type, &found->second};
        recentNext_ = (recentNext_ + 1) % recentPlans_.size();
        return found->second;
    }
    MemberPlan plan;
    plan.type = type;
    if (type) plan.indexName = engine::Url::Escape(type->fullName());
    auto addField = [&](const engine::MemberInfo* m) {
        if (m && m->canRead() && !m->isIndexed() && !m->isSecret()) plan.members.push_back({engine::MemberAccessor(m), true});
    };
    auto addProperty = [&](std::string_view name) {
        const engine::MemberInfo* p = type->property(name);
        if (p && p->canRead() && !p->isIndexed() && !p->isSecret())
            plan.members.push_back({engine::MemberAccessor(p), false});
    };
    if (type == engine::TypeOf<engine::Transform>()) {
        plan.transform = true;
    } else if (IsOrDerives(type, engine::TypeOf<engine::RectTransform>())) {
        plan.skip = true;
    } else if (IsOrDerives(type, engine::TypeOf<Identity>())) {
        // What an identity says (its model, a GUID of its own) is the entity
        // record's; a load gives the copy a fresh identity from its model.
        plan.skip = true;
    } else if (IsOrDerives(type, engine::TypeOf<fractal>())) {
        for (const char* name : {"decoration", "isAliveWhen", "transparent", "decorative", "systemicOrder"})
            addField(type->field(name));
    } else {
        // Key material never leaves the device in a diff.
        for (const engine::MemberInfo* f : type->fields())
            if (f->isPublic()) addField(f);
        if (IsOrDerives(type, engine::TypeOf<Binder>())) addField(type->field("content"));
        if (IsOrDerives(type, engine::TypeOf<engine::InputField>()))
            for (const char* name : {"text", "pointSize", "fontAsset"}) addProperty(name);
        if (IsOrDerives(type, engine::TypeOf<engine::Text>())) {
            for (const char* name : {"fontStyle", "alignment", "color"}) addProperty(name);
            if (const engine::MemberInfo* p = type->property("text"); p && p->canRead())
                plan.placeholderText = {engine::MemberAccessor(p), false};
        }
        if (IsOrDerives(type, engine::TypeOf<engine::BoxCollider>()))
            for (const char* name : {"size", "center"}) addProperty(name);
        if (IsOrDerives(type, engine::TypeOf<engine::SpriteRenderer>()))
            for (const char* name : {"sprite", "color"}) addProperty(name);
    }
    return plans_.emplace(type, std::move(plan)).first->second;
}

void SerializerLitSave::getDiffComponent(std::string& list, engine::Component* model, engine::Component* copy,
                                         Identity* identity) {
    if (!engine::IsAlive(model) || !engine::IsAlive(copy)) return;
    const MemberPlan& plan = planOf(copy->typeInfo());
    if (plan.skip) return;
    if (plan.transform) {
        diffTransform(list, model, copy);
        return;
    }
    engine::Node* modelCell = model->node();
    engine::Node* copyCell = copy->node();
    const engine::Instance mi = engine::Instance::Of(model);
    const engine::Instance ci = engine::Instance::Of(copy);
    auto compare = [&](const Member& m) {
        const engine::Value mv = m.accessor.get(mi);
        const engine::Value cv = m.accessor.get(ci);
        const size_t start = list.size();
        Separate(list);
        list += '{';
        const size_t group = list.size();
        if (!getFieldDiff(modelCell, copyCell, mv, cv, identity, list)) {
            list.resize(start);
            return;
        }
        if (list.size() > group) list += ',';
        list += m.isField ? "\"field\":" : "\"property\":";
        JsonWriter::WriteString(m.accessor.member()->name(), list);
        list += '}';
    };
    for (const Member& m : plan.members) compare(m);
    if (plan.placeholderText.accessor) {
        // The text of an input field's placeholder, on the cell two levels up.
        const engine::Node* parent = copyCell->parent();
        const engine::Node* grand = parent ? parent->parent() : nullptr;
        const auto* field = grand ? grand->GetComponent<engine::InputField>() : nullptr;
        if (field && field->placeholder.get() == copy) compare(plan.placeholderText);
    }
}

bool SerializerLitSave::getFieldDiff(engine::Node* modelCell, engine::Node* copyCell, const engine::Value& modelValue,
                                     const engine::Value& copyValue, Identity* identity, std::string& entry) {
    if (modelValue == copyValue) return false;  // the usual case first
    const bool modelMissing = Check::isNull(modelValue);
    const bool copyMissing = Check::isNull(copyValue);
    if (modelMissing && copyMissing) return false;
    if (copyMissing) return true;  // the member was cleared: an entry without value

    auto put = [&](const char* key, std::string_view text) {
        entry += '"';
        entry += key;
        entry += "\":";
        JsonWriter::WriteString(text, entry);
        return true;
    };
    if (const auto* v = copyValue.get<engine::Vector3>()) {
        const std::string text = SceneDiff::Vector3Text(*v);
        const auto* m = modelValue.get<engine::Vector3>();
        return m && SceneDiff::Vector3Text(*m) == text ? false : put("vector3", text);
    }
    if (const auto* v = copyValue.get<engine::Vector2>()) {
        const std::string text = SceneDiff::Vector2Text(*v);
        const auto* m = modelValue.get<engine::Vector2>();
        return m && SceneDiff::Vector2Text(*m) == text ? false : put("vector2", text);
    }
    engine::Object* copyObject = copyValue.asObject();
    engine::Object* modelObject = modelValue.asObject();
    if (auto* font = dynamic_cast<engine::TextFontAsset*>(copyObject))
        return modelObject && modelObject->name() == font->name() ? false : put("fontAsset", font->name());
    if (auto* sprite = dynamic_cast<engine::Sprite*>(copyObject))
        return modelObject && modelObject->name() == sprite->name() ? false : put("sprite", sprite->name());
    if (const auto* c = copyValue.get<engine::Color>()) {
        const std::string text = SceneDiff::ColorText(*c);
        const auto* m = modelValue.get<engine::Color>();
        return m && SceneDiff::ColorText(*m) == text ? false : put("color", text);
    }
    engine::Node* entityCell = identity ? identity->node() : nullptr;
    if (auto* target = dynamic_cast<engine::Node*>(copyObject)) {
        const std::optional<std::string> copyPath = getPathBetweenGO(copyCell, target);
        const bool outside = !Inside(target, entityCell);
        if (!outside && getPathBetweenGO(modelCell, dynamic_cast<engine::Node*>(modelObject)) == copyPath)
            return false;
        entry += "\"go_path\":";
        AppendText(copyPath, entry);
        return true;
    }
    if (auto* component = dynamic_cast<engine::Component*>(copyObject)) {
        const std::string copyRef = getComponentPath(copyCell, component, identity);
        if (copyRef == getComponentPath(modelCell, dynamic_cast<engine::Component*>(modelObject), nullptr))
            return false;
        entry.append(copyRef, 1, copyRef.size() - 2);  // its keys, into the entry itself
        return true;
    }
    if (IsListOf(copyValue, engine::TypeOf<Function>())) {
        auto refs = [&](const engine::Value& list, engine::Node* cell, const Identity* id) {
            std::string out = "[";
            if (const engine::ValueList* l = list.asList())  // a missing model list counts as empty
                for (size_t i = 0; i < l->items.size(); ++i) {
                    if (i) out += ',';
                    out += getComponentPath(cell, dynamic_cast<engine::Component*>(l->items[i].asObject()), id);
                }
            out += ']';
            return out;
        };
        const std::string copyList = refs(copyValue, copyCell, identity);
        if (copyList == refs(modelValue, modelCell, nullptr)) return false;
        entry += "\"cpnt_list\":";
        entry += copyList;
        return true;
    }
    if (const engine::TypeInfo* const* t = copyValue.get<const engine::TypeInfo*>()) {
        const engine::TypeInfo* mt = modelValue.asType();
        const std::string text = *t ? (*t)->fullName() : std::string();
        return (mt ? mt->fullName() : std::string()) == text ? false : put("type", text);
    }
    if (copyValue.is<engine::EnumValue>()) {
        const std::string text = copyValue.ToString();
        return (modelMissing ? std::string() : modelValue.ToString()) == text ? false : put("enum", text);
    }
    std::string copyJson, modelJson;
    if (!JsonWriter::WriteValue(copyValue, copyJson)) return false;
    // Unequal integers or booleans of one kind never share a text; other values may (floats to 7 digits).
    const bool distinct = copyValue.kind() == modelValue.kind() && (copyValue.isInteger() || copyValue.is<bool>());
    if (!distinct && (!JsonWriter::WriteValue(modelValue, modelJson) || copyJson == modelJson)) return false;
    return put(IsListOf(copyValue, engine::Types::String()) ? "lstring" : "value", copyJson);
}

// ---------------- references and paths ----------------

std::string SerializerLitSave::getComponentPath(const engine::Node* cell, const engine::Component* component,
                                                const Identity* identity) {
    if (!engine::IsAlive(component)) return "null";
    std::string ref = "{\"cpnt_path\":";
    AppendText(getPathBetweenGO(cell, component->node()), ref);
    ref += ",\"cpnt_id\":";
    AppendText(getComponentIndex(component), ref);
    const engine::Node* entityCell = identity ? identity->node() : nullptr;
    ref += entityCell && cell && !Inside(component->node(), entityCell) ? ",\"cpnt_ext\":true}" : ",\"cpnt_ext\":false}";
    return ref;
}

std::optional<std::string> SerializerLitSave::getComponentIndex(const engine::Component* component) {
    return SceneDiff::ComponentIndex(component);
}

std::optional<std::string> SerializerLitSave::getPathBetweenGO(const engine::Node* from, const engine::Node* to) {
    return SceneDiff::PathBetween(from, to);
}

engine::Node* SerializerLitSave::getGoByPath(const engine::Node* from, std::string_view path) {
    return SceneDiff::NodeByPath(from, path);
}

std::optional<std::string> SerializerLitSave::getGoIndex(const engine::Transform* transform) {
    return engine::IsAlive(transform) ? SceneDiff::SiblingSuffix(transform->node()) : std::nullopt;
}

}  // namespace Brelum
