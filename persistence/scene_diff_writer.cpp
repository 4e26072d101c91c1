#include "persistence/scene_diff_writer.hpp"

#include <unordered_set>

#include "persistence/scene_diff_format.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/clock.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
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

JsonNode TextOrNull(const std::optional<std::string>& s) { return s ? JsonNode(*s) : JsonNode(); }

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
    for (Trigger* t : w->GetComponentsInChildren<Trigger>(true)) t->ShadowConnectionCleanUp();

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
    const bool zipped = Zip(json, WorldAssets(w), archive, &error);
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
    if (named.empty()) return assets;
    for (auto& entry : MemoryManager::dumpDatabase())
        if (named.count(entry.first)) assets.push_back(std::move(entry));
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

std::string SerializerLitSave::serialize() { return JsonWriter::ToText(describe()); }

JsonNode SerializerLitSave::describe() {
    objectIDGeneratorByGo.clear();
    tooDeep_ = false;
    entities_.clear();
    JsonNode top = JsonNode::Object();
    engine::Node* w = world.get();
    if (w) getEntity(top, w, w);
    // entities_ is in entity number order: numbers are handed out as entities are met.
    for (const auto& [cell, identity] : entities_)
        if (engine::IsAlive(cell) && engine::IsAlive(identity))
            getDiff(top, const_cast<engine::Node*>(cell), identity, const_cast<engine::Node*>(cell));
    return top;
}

// ---------------- entities ----------------

bool SerializerLitSave::deeper(int depth) {
    if (depth > kMaxDepth) tooDeep_ = true;
    return tooDeep_;
}

void SerializerLitSave::getEntity(JsonNode& record, engine::Node* cell, engine::Node* root) {
    entityAt(record, cell, root, 0);
}

void SerializerLitSave::entityAt(JsonNode& record, engine::Node* cell, engine::Node* root, int depth) {
    if (!engine::IsAlive(cell) || deeper(depth)) return;
    JsonNode* into = &record;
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
                JsonNode entity = JsonNode::Object();
                const std::int32_t id = getIdByGo(cell);
                entity.set("id", id);
                entity.set("path", TextOrNull(getPathBetweenGO(root, cell->parent())));
                entity.set("src_path", *srcPath);
                removedAt(entity, cell, model, identity, 0);
                if (static_cast<size_t>(id) == entities_.size()) entities_.emplace_back(cell, identity);
                into = &record.listAt("entities").push(std::move(entity));
                root = cell;
            }
        }
    }
    // Read in place: a save changes no structure.
    const std::vector<engine::Node*>& children = cell->children();
    for (engine::Node* child : children) entityAt(*into, child, root, depth + 1);
}

void SerializerLitSave::locateRemovedChildren(JsonNode& entity, engine::Node* copy, engine::Node* model,
                                              Identity* identity) {
    removedAt(entity, copy, model, identity, 0);
}

void SerializerLitSave::removedAt(JsonNode& entity, engine::Node* copy, engine::Node* model, Identity* identity,
                                  int depth) {
    if (!engine::IsAlive(copy) || !engine::IsAlive(model) || deeper(depth)) return;
    const std::vector<engine::Node*>& children = model->children();
    Counterparts in(copy);
    for (size_t i = 0; i < children.size(); ++i) {
        engine::Node* child = children[i];
        if (!engine::IsAlive(child)) {
            in.misalign();  // a dead child ends the alignment
            continue;
        }
        engine::Node* counterpart = in.of(child, i);
        if (counterpart && !EntityIdentity(counterpart)) {
            removedAt(entity, counterpart, child, identity, depth + 1);
        } else {
            entity.listAt("removeList").push(TextOrNull(getPathBetweenGO(ModelOf(identity), child)));
        }
    }
}

std::int32_t SerializerLitSave::getIdByGo(const engine::Node* cell) {
    const auto [it, made] = objectIDGeneratorByGo.try_emplace(cell, static_cast<std::int32_t>(objectIDGeneratorByGo.size()));
    return it->second;
}

// ---------------- diffs ----------------

void SerializerLitSave::getDiff(JsonNode& record, engine::Node* cell, Identity* identity, engine::Node* root) {
    engine::Node* entityCell = identity ? identity->node() : nullptr;
    engine::Node* model = ModelOf(identity);
    const std::optional<std::string> path = getPathBetweenGO(entityCell, cell);
    engine::Node* counterpart = path ? getGoByPath(model, *path) : nullptr;
    diffCell(record, cell, counterpart, identity, root, 0);
}

void SerializerLitSave::diffCell(JsonNode& record, engine::Node* cell, engine::Node* counterpart, Identity* identity,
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
    JsonNode cpnts = JsonNode::List();
    const std::vector<engine::Component*>& modelSide = counterpart->components();
    const std::vector<engine::Component*>& copySide = cell->components();
    const size_t n = std::min(modelSide.size(), copySide.size());
    for (size_t i = 0; i < n; ++i) {
        engine::Component* m = modelSide[i];
        engine::Component* c = copySide[i];
        if (!engine::IsAlive(m) || !engine::IsAlive(c)) continue;
        const engine::TypeInfo* mt = m->typeInfo();
        const engine::TypeInfo* ct = c->typeInfo();
        if (mt != ct) {
            if (debug)
                Debugger::Log(std::string(mt ? mt->fullName() : "?") + " != " + (ct ? ct->fullName() : "?"), cell);
            continue;
        }
        JsonNode entries = JsonNode::List();
        getDiffComponent(entries, m, c, identity);
        if (!entries.empty()) {
            JsonNode cpnt = JsonNode::Object();
            cpnt.set("cpnt_id", TextOrNull(getComponentIndex(m)));
            cpnt.set("diff", std::move(entries));
            cpnts.push(std::move(cpnt));
        }
    }
    JsonNode own = JsonNode::Object();
    // Read in place: a save changes no structure.
    const std::vector<engine::Node*>& children = cell->children();
    Counterparts in(counterpart);
    for (size_t i = 0; i < children.size(); ++i) {
        engine::Node* child = children[i];
        if (!engine::IsAlive(child)) {
            in.misalign();  // a dead child ends the alignment
            continue;
        }
        engine::Node* match = in.of(child, i);
        if (EntityIdentity(child)) continue;
        diffCell(own, child, match, identity, cell, depth + 1);
    }
    if (!cpnts.empty()) own.set("cpnts", std::move(cpnts));
    if (own.empty()) return;
    engine::Node* entityCell = identity ? identity->node() : nullptr;
    if (cell == entityCell) own.set("entity_id", getIdByGo(entityCell));
    own.set("path", TextOrNull(getPathBetweenGO(root, cell)));
    own.set("name", cell->name());
    record.listAt("diffs").push(std::move(own));
}

void SerializerLitSave::diffTransform(JsonNode& entries, engine::Component* model, engine::Component* copy) {
    const engine::Transform* mt = model->transform();
    const engine::Transform* ct = copy->transform();
    JsonNode entry = JsonNode::Object();
    if (!PositionsEqual(mt->localPosition(), ct->localPosition()))
        entry.set("position", SceneDiff::Vector3Text(ct->localPosition()));
    if (!PositionsEqual(mt->localScale(), ct->localScale()))
        entry.set("scale", SceneDiff::Vector3Text(ct->localScale()));
    if (!RotationsEqual(mt->localRotation(), ct->localRotation()))
        entry.set("rotation", SceneDiff::QuaternionText(ct->localRotation()));
    // The rectangle of an interface cell is part of its transform.
    const auto* mr = model->node()->GetComponent<engine::RectTransform>();
    const auto* cr = copy->node()->GetComponent<engine::RectTransform>();
    if (mr && cr && !SizesEqual(mr->sizeDelta, cr->sizeDelta)) {
        entry.set("sdx", JsonWriter::FloatText(cr->sizeDelta.x));
        entry.set("sdy", JsonWriter::FloatText(cr->sizeDelta.y));
    }
    if (!entry.empty()) entries.push(std::move(entry));
}

const SerializerLitSave::MemberPlan& SerializerLitSave::planOf(const engine::TypeInfo* type) {
    auto found = plans_.find(type);
    if (found != plans_.end()) return found->second;
    MemberPlan plan;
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

void SerializerLitSave::getDiffComponent(JsonNode& entries, engine::Component* model, engine::Component* copy,
                                         Identity* identity) {
    if (!engine::IsAlive(model) || !engine::IsAlive(copy)) return;
    const MemberPlan& plan = planOf(copy->typeInfo());
    if (plan.skip) return;
    if (plan.transform) {
        diffTransform(entries, model, copy);
        return;
    }
    engine::Node* modelCell = model->node();
    engine::Node* copyCell = copy->node();
    const engine::Instance mi = engine::Instance::Of(model);
    const engine::Instance ci = engine::Instance::Of(copy);
    auto compare = [&](const Member& m) {
        const engine::Value mv = m.accessor.get(mi);
        const engine::Value cv = m.accessor.get(ci);
        std::optional<JsonNode> entry = getFieldDiff(modelCell, copyCell, mv, cv, identity);
        if (!entry) return;
        entry->set(m.isField ? "field" : "property", m.accessor.member()->name());
        entries.push(std::move(*entry));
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

std::optional<JsonNode> SerializerLitSave::getFieldDiff(engine::Node* modelCell, engine::Node* copyCell,
                                                        const engine::Value& modelValue,
                                                        const engine::Value& copyValue, Identity* identity) {
    const bool modelMissing = Check::isNull(modelValue);
    const bool copyMissing = Check::isNull(copyValue);
    if ((modelMissing && copyMissing) || modelValue == copyValue) return std::nullopt;
    if (copyMissing) return JsonNode::Object();  // the member was cleared

    auto entry = [](std::string_view key, JsonNode v) {
        JsonNode e = JsonNode::Object();
        e.set(key, std::move(v));
        return e;
    };
    if (const auto* v = copyValue.get<engine::Vector3>()) {
        const std::string text = SceneDiff::Vector3Text(*v);
        const auto* m = modelValue.get<engine::Vector3>();
        if (m && SceneDiff::Vector3Text(*m) == text) return std::nullopt;
        return entry("vector3", text);
    }
    if (const auto* v = copyValue.get<engine::Vector2>()) {
        const std::string text = SceneDiff::Vector2Text(*v);
        const auto* m = modelValue.get<engine::Vector2>();
        if (m && SceneDiff::Vector2Text(*m) == text) return std::nullopt;
        return entry("vector2", text);
    }
    engine::Object* copyObject = copyValue.asObject();
    engine::Object* modelObject = modelValue.asObject();
    if (auto* font = dynamic_cast<engine::TextFontAsset*>(copyObject)) {
        if (modelObject && modelObject->name() == font->name()) return std::nullopt;
        return entry("fontAsset", font->name());
    }
    if (auto* sprite = dynamic_cast<engine::Sprite*>(copyObject)) {
        if (modelObject && modelObject->name() == sprite->name()) return std::nullopt;
        return entry("sprite", sprite->name());
    }
    if (const auto* c = copyValue.get<engine::Color>()) {
        const std::string text = SceneDiff::ColorText(*c);
        const auto* m = modelValue.get<engine::Color>();
        if (m && SceneDiff::ColorText(*m) == text) return std::nullopt;
        return entry("color", text);
    }
    engine::Node* entityCell = identity ? identity->node() : nullptr;
    if (auto* target = dynamic_cast<engine::Node*>(copyObject)) {
        const std::optional<std::string> copyPath = getPathBetweenGO(copyCell, target);
        const bool outside = !Inside(target, entityCell);
        if (!outside && getPathBetweenGO(modelCell, dynamic_cast<engine::Node*>(modelObject)) == copyPath)
            return std::nullopt;
        return entry("go_path", TextOrNull(copyPath));
    }
    if (auto* component = dynamic_cast<engine::Component*>(copyObject)) {
        JsonNode copyRef = getComponentPath(copyCell, component, identity);
        const JsonNode modelRef = getComponentPath(modelCell, dynamic_cast<engine::Component*>(modelObject), nullptr);
        if (JsonWriter::ToText(copyRef) == JsonWriter::ToText(modelRef)) return std::nullopt;
        return copyRef;
    }
    if (IsListOf(copyValue, engine::TypeOf<Function>())) {
        auto refs = [&](const engine::Value& list, engine::Node* cell, const Identity* id) {
            JsonNode out = JsonNode::List();
            if (const engine::ValueList* l = list.asList())  // a missing model list counts as empty
                for (const engine::Value& item : l->items)
                    out.push(getComponentPath(cell, dynamic_cast<engine::Component*>(item.asObject()), id));
            return out;
        };
        JsonNode copyList = refs(copyValue, copyCell, identity);
        if (JsonWriter::ToText(copyList) == JsonWriter::ToText(refs(modelValue, modelCell, nullptr)))
            return std::nullopt;
        return entry("cpnt_list", std::move(copyList));
    }
    if (const engine::TypeInfo* const* t = copyValue.get<const engine::TypeInfo*>()) {
        const engine::TypeInfo* mt = modelValue.asType();
        const std::string text = *t ? (*t)->fullName() : std::string();
        if ((mt ? mt->fullName() : std::string()) == text) return std::nullopt;
        return entry("type", text);
    }
    if (copyValue.is<engine::EnumValue>()) {
        const std::string text = copyValue.ToString();
        if ((modelMissing ? std::string() : modelValue.ToString()) == text) return std::nullopt;
        return entry("enum", text);
    }
    std::string copyJson, modelJson;
    if (!JsonWriter::WriteValue(copyValue, copyJson) || !JsonWriter::WriteValue(modelValue, modelJson))
        return std::nullopt;
    if (copyJson == modelJson) return std::nullopt;
    const bool texts = IsListOf(copyValue, engine::Types::String());
    return entry(texts ? "lstring" : "value", std::move(copyJson));
}

// ---------------- references and paths ----------------

JsonNode SerializerLitSave::getComponentPath(const engine::Node* cell, const engine::Component* component,
                                             const Identity* identity) {
    if (!engine::IsAlive(component)) return JsonNode();
    JsonNode ref = JsonNode::Object();
    ref.set("cpnt_path", TextOrNull(getPathBetweenGO(cell, component->node())));
    ref.set("cpnt_id", TextOrNull(getComponentIndex(component)));
    const engine::Node* entityCell = identity ? identity->node() : nullptr;
    ref.set("cpnt_ext", entityCell && cell && !Inside(component->node(), entityCell));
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
