#include "persistence/scene_diff_writer.hpp"

#include <algorithm>
#include <cmath>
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

// Whether two cells' children are all alive and bear the same names
// position by position: then each child's counterpart is the one at its position.
bool SameNamesInOrder(const engine::Node* a, const engine::Node* b) {
    const std::vector<engine::Node*>& x = a->children();
    const std::vector<engine::Node*>& y = b->children();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (!engine::IsAlive(x[i]) || !engine::IsAlive(y[i]) || x[i]->name() != y[i]->name()) return false;
    return true;
}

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

// Whether two numbers surely have different texts at `digits` significant
// digits, told without writing them: they lie more than a step of the
// coarser grid apart (a step is at most max(|a|, |b|) / 10^(digits - 1);
// twice that, against rounding). Not finite numbers are not told apart here.
bool TextsDiffer(double a, double b, int digits) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    const double step = digits == 7 ? 2e-6 : 2e-14;
    return std::fabs(a - b) > step * std::max(std::fabs(a), std::fabs(b));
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
    if (engine::Node* w = StartWorldSave(*this, world, blk)) WriteArchive(w);
}

void SerializerLitSave::WriteArchive(engine::Node* w) {
    if (!blk) blk = std::make_shared<Blk>();
    engine::Stopwatch watch;
    watch.Start();
    // The one walk of the description also cleans the shadow connections of
    // each cell it meets (before its components are compared) and notes the
    // names the world's asset blocks give.
    const std::string json = describe(w, true);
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
    const bool zipped = Zip(json, AssetsNamed(named_), archive, &error);
    if (debug)
        Debugger::Log("Time to create zip : " + std::to_string(watch.ElapsedMilliseconds()) +
                      " ms, size:" + std::to_string(archive.size()) + "bytes");
    if (!zipped) Debugger::LogError("The scene diff of " + Text(w) + " cannot be zipped: " + error);
    blk->bytesArray = std::move(archive);
    objectIDGeneratorByGo.clear();
    named_.clear();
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

std::string SerializerLitSave::serialize() { return describe(world.get(), false); }

std::string SerializerLitSave::describe(engine::Node* w, bool prepare) {
    objectIDGeneratorByGo.clear();
    tooDeep_ = false;
    entities_.clear();
    prepare_ = prepare;
    described_ = w;
    named_.clear();
    preparedModels_.clear();
    ranks_.clear();
    if (levels_.size() <= static_cast<size_t>(kMaxDepth)) levels_.resize(kMaxDepth + 1);  // never moved after
    diffs_.clear();
    std::string entities;
    if (w) entityAt(entities, w, w, 0);
    prepare_ = false;
    described_ = nullptr;
    ranks_.clear();
    // Entity records, then the diff records, in entity number order.
    std::string out;
    out.reserve(entities.size() + diffs_.size() + 24);
    out += '{';
    if (!entities.empty()) {
        out += "\"entities\":[";
        out += entities;
        out += ']';
    }
    if (!diffs_.empty()) {
        out += entities.empty() ? "\"diffs\":[" : ",\"diffs\":[";
        out += diffs_;
        out += ']';
    }
    out += '}';
    diffs_.clear();
    return out;
}

// ---------------- entities ----------------

bool SerializerLitSave::deeper(int depth) {
    if (depth > kMaxDepth) tooDeep_ = true;
    return tooDeep_;
}

void SerializerLitSave::getEntity(std::string& list, engine::Node* cell, engine::Node* root) {
    if (levels_.size() <= static_cast<size_t>(kMaxDepth)) levels_.resize(kMaxDepth + 1);
    ranks_.clear();
    entityAt(list, cell, root, 0);
    diffs_.clear();  // the walk's diff records are serialize's
    ranks_.clear();
}

Identity* SerializerLitSave::meet(engine::Node* cell) {
    if (!prepare_) return cell->GetComponent<Identity>();
    Identity* identity = nullptr;
    for (engine::Component* c : cell->components()) {
        if (!engine::IsAlive(c)) continue;
        if (!identity)
            if (auto* i = engine::detail::ComponentCast<Identity>(c)) {
                identity = i;
                continue;
            }
        if (auto* t = engine::detail::ComponentCast<Trigger>(c))
            t->ShadowConnectionCleanUp();
        else if (auto* m = engine::detail::ComponentCast<MemoryManager>(c); m && !m->filename.empty())
            named_.insert(m->filename);
    }
    return identity;
}

void SerializerLitSave::prepareModel(engine::Node* model) {
    // A model inside the world is compared before the walk may reach it: its
    // shadow connections go first (again when the walk meets it: that finds nothing).
    if (!prepare_ || !described_ || !model->IsChildOf(described_) || !preparedModels_.insert(model).second) return;
    model->ForEachInSubtree([&](engine::Node* cell) {
        for (engine::Component* c : cell->components())
            if (engine::IsAlive(c))
                if (auto* t = engine::detail::ComponentCast<Trigger>(c)) t->ShadowConnectionCleanUp();
    });
}

void SerializerLitSave::entityAt(std::string& list, engine::Node* cell, engine::Node* root, int depth) {
    if (!engine::IsAlive(cell) || deeper(depth)) return;
    Identity* identity = meet(cell);
    if (identity && cell != root && entityRecord(list, cell, identity, root, depth)) return;
    searchBelow(list, cell, root, depth);
}

void SerializerLitSave::searchBelow(std::string& list, engine::Node* cell, engine::Node* root, int depth) {
    // Read in place: a save changes no structure.
    for (engine::Node* child : cell->children()) entityAt(list, child, root, depth + 1);
}

bool SerializerLitSave::entityRecord(std::string& list, engine::Node* cell, Identity* identity, engine::Node* root,
                                     int depth) {
    if (!identity->source.get()) {
        if (debug) Debugger::Log("Missing source identity in " + Text(cell), cell);
        return false;
    }
    engine::Node* model = ModelOf(identity);
    const std::optional<std::string> srcPath = model ? getPathBetweenGO(model->root(), model) : std::nullopt;
    if (!srcPath) {
        if (debug) Debugger::Log("Cannot get path of src entity", cell);
        return false;
    }
    const std::int32_t id = getIdByGo(cell);
    if (static_cast<size_t>(id) == entities_.size()) entities_.emplace_back(cell, identity);
    Separate(list);
    list += "{\"id\":";
    JsonWriter::WriteInt(id, list);
    list += ",\"path\":";
    AppendText(getPathBetweenGO(root, cell->parent()), list);
    list += ",\"src_path\":";
    JsonWriter::WriteString(*srcPath, list);
    prepareModel(model);

    // The entity's cells are walked once with their counterparts in the model:
    // its diff record goes to the diff list (after the records of the entity
    // that holds it, which is still being written, when it is nested), what
    // the copy lacks to its removeList, the entities inside it to its own list.
    if (entityDepth_ >= levels_.size()) {
        tooDeep_ = true;
        return true;
    }
    EntityLevel& level = levels_[entityDepth_];
    level.removed.clear();
    level.nested.clear();
    level.pending.clear();
    std::string& diffs = entityDepth_ == 0 ? diffs_ : levels_[entityDepth_ - 1].pending;
    ++entityDepth_;
    EntityWalk walk{&level.removed, &level.nested};
    diffCell(diffs, cell, model, identity, cell, depth, &walk);
    --entityDepth_;
    if (!level.pending.empty()) {
        Separate(diffs);
        diffs += level.pending;
    }
    if (!level.removed.empty()) {
        list += ",\"removeList\":[";
        list += level.removed;
        list += ']';
    }
    if (!level.nested.empty()) {
        list += ",\"entities\":[";
        list += level.nested;
        list += ']';
    }
    list += '}';
    return true;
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
    ranks_.clear();  // cells may have changed since the last walk
    diffCell(list, cell, counterpart, identity, root, 0, nullptr);
    ranks_.clear();
}

void SerializerLitSave::diffCell(std::string& list, engine::Node* cell, engine::Node* counterpart, Identity* identity,
                                 engine::Node* root, int depth, const EntityWalk* walk) {
    if (deeper(depth)) return;
    if (!counterpart) {
        if (debug) {
            engine::Node* model = ModelOf(identity);
            Debugger::Log("Cannot get original Go like " + cell->name() + " inside " + (model ? model->name() : ""),
                          cell);
        }
        // The entities below it still count.
        if (walk) searchBelow(*walk->nested, cell, identity->node(), depth);
        return;
    }
    // The component records wait in this level's scratch text while the
    // children's records are written: "diffs" comes first in a record.
    if (scratch_.size() <= static_cast<size_t>(kMaxDepth)) scratch_.resize(kMaxDepth + 1);  // never moved after
    std::string& cpnts = scratch_[static_cast<size_t>(depth)];
    cpnts.clear();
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
        const TypePlan& plan = planOf(c);
        if (plan.plan.skip) continue;
        // The record is opened in place and taken back when no entry came.
        const size_t start = cpnts.size();
        Separate(cpnts);
        const int rank = rankOf(m, plan);
        if (rank == 0) {
            cpnts += plan.record;  // the first of its type on the cell: the plan's opening
        } else {
            cpnts += "{\"cpnt_id\":";
            if (rank < 0) {
                cpnts += "null";
            } else {
                cpnts += '"';
                cpnts += *plan.plan.indexName;  // escaped: nothing in it needs a JSON escape
                cpnts += '#';
                JsonWriter::WriteInt(rank, cpnts);
                cpnts += '"';
            }
            cpnts += ",\"diff\":[";
        }
        const size_t entries = cpnts.size();
        diffComponent(cpnts, plan, m, c, true, identity);
        if (cpnts.size() == entries) {
            cpnts.resize(start);
            continue;
        }
        cpnts += "]}";
    }
    // The record is written in place; the children's records go straight
    // into its "diffs", and it is taken back when it holds nothing.
    const size_t start = list.size();
    Separate(list);
    list += "{\"diffs\":[";
    const size_t kidsAt = list.size();
    if (!walk) {
        Counterparts::ForEach(cell, counterpart, [&](engine::Node* child, engine::Node* match) {
            if (!EntityIdentity(child)) diffCell(list, child, match, identity, cell, depth + 1, nullptr);
        });
    } else {
        // What the copy lacks of the model's children: while both lists bear
        // the same names position by position (a copy and its model, as a
        // rule), the model's children the copy replaced by entities, found on
        // the way; otherwise the model's side is looked through on its own.
        EntityWalk below = *walk;
        if (below.removed && !SameNamesInOrder(cell, counterpart)) {
            removedAt(*below.removed, cell, counterpart, identity, depth);
            below.removed = nullptr;
        }
        engine::Node* entityCell = identity->node();
        Counterparts::ForEach(cell, counterpart, [&](engine::Node* child, engine::Node* match) {
            if (deeper(depth + 1)) return;
            if (Identity* childIdentity = meet(child)) {
                if (childIdentity->source.get()) {
                    // An entity of its own: listed inside this one, and what it replaced is removed.
                    if (below.removed) {
                        Separate(*below.removed);
                        AppendText(getPathBetweenGO(ModelOf(identity), match), *below.removed);
                    }
                    if (!entityRecord(*below.nested, child, childIdentity, entityCell, depth + 1))
                        searchBelow(*below.nested, child, entityCell, depth + 1);
                    return;
                }
                if (debug) Debugger::Log("Missing source identity in " + Text(child), child);
            }
            diffCell(list, child, match, identity, cell, depth + 1, &below);
        });
    }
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
        engine::Url::AppendEscaped(list, cell->name());  // escaped: nothing in it needs a JSON escape
        const int k = SceneDiff::SameNamedBefore(cell);
        if (k > 0) {
            list += '#';
            JsonWriter::WriteInt(k, list);
        }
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

namespace {

using InPlaceKind = std::uint8_t;

// The C++ types a plain field can be compared as where it is stored: the
// registry's type of such a field is that of exactly one C++ type.
template <class T>
bool Is(const engine::MemberInfo* m) {
    return m->type() == engine::TypeOf<T>();
}

template <class T>
const T& At(const engine::Object* o, std::ptrdiff_t offset) {
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(o) + offset);
}

bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

const SerializerLitSave::TypePlan& SerializerLitSave::planOf(const engine::Component* component) {
    // Cells repeat a few component classes: the last plans answer most look-ups.
    const std::type_info* cls = &typeid(*component);
    for (const auto& [c, plan] : recentPlans_)
        if (c == cls && plan) return *plan;
    auto found = plans_.find(cls);
    if (found == plans_.end()) {
        TypePlan made;
        made.plan = SceneDiff::PlanOf(component->typeInfo());
        if (made.plan.indexName) {
            made.record = "{\"cpnt_id\":";
            JsonWriter::WriteString(*made.plan.indexName, made.record);
            made.record += ",\"diff\":[";
        }
        // Where each plain field of this class sits: the same place in every
        // object of the class, measured once on this one.
        const engine::Object* base = component;
        const engine::Instance at = engine::Instance::Of(component);
        auto compared = [&](const SceneDiff::PlanMember& m) {
            Compared c;
            c.member = &m;
            c.closing = m.isField ? "\"field\":" : "\"property\":";
            JsonWriter::WriteString(m.accessor.member()->name(), c.closing);
            c.closing += '}';
            const engine::MemberInfo* info = m.accessor.member();
            using K = InPlace;
            const K kind = Is<bool>(info) ? K::Bool
                           : Is<std::int32_t>(info)             ? K::Int32
                           : Is<std::int64_t>(info)             ? K::Int64
                           : Is<float>(info)                    ? K::Float
                           : Is<double>(info)                   ? K::Double
                           : Is<std::string>(info)              ? K::Text
                           : Is<engine::Vector2>(info)          ? K::Vector2
                           : Is<engine::Vector3>(info)          ? K::Vector3
                           : Is<engine::Color>(info)            ? K::Color
                           : Is<const engine::TypeInfo*>(info) ? K::Type
                                                                 : K::None;
            if (kind != K::None && info->isField())
                if (const void* where = info->fieldAddress(at)) {
                    c.kind = kind;
                    c.offset = static_cast<const char*>(where) - reinterpret_cast<const char*>(base);
                }
            return c;
        };
        found = plans_.emplace(cls, std::move(made)).first;
        TypePlan& plan = found->second;  // the members point into the plan where it stays
        for (const SceneDiff::PlanMember& m : plan.plan.members) plan.members.push_back(compared(m));
        if (plan.plan.placeholderText.accessor) plan.placeholderText = compared(plan.plan.placeholderText);
    }
    recentPlans_[recentNext_] = {cls, &found->second};
    recentNext_ = (recentNext_ + 1) % recentPlans_.size();
    return found->second;
}

int SerializerLitSave::rankOf(const engine::Component* component, const TypePlan& plan) {
    // Ranks are asked for the models' components, the same few for every copy.
    const auto [known, made] = ranks_.try_emplace(component, -1);
    if (!made) return known->second;
    known->second = rankAmong(component, plan);
    return known->second;
}

int SerializerLitSave::rankAmong(const engine::Component* component, const TypePlan& plan) {
    const engine::TypeInfo* type = plan.plan.type;
    const std::type_info* cls = &typeid(*component);
    int k = 0;
    for (const engine::Component* c : component->node()->components()) {
        if (c == component) return k;
        if (!engine::IsAlive(c)) continue;
        if (&typeid(*c) == cls) {  // the same class (told by address: no name compared)
            ++k;
            continue;
        }
        const engine::TypeInfo* t = planOf(c).plan.type;
        if (t && (t == type || t->isSubclassOf(type))) ++k;
    }
    return -1;
}

void SerializerLitSave::getDiffComponent(std::string& list, engine::Component* model, engine::Component* copy,
                                         Identity* identity) {
    if (!engine::IsAlive(model) || !engine::IsAlive(copy)) return;
    const TypePlan& plan = planOf(copy);
    if (!plan.plan.skip) diffComponent(list, plan, model, copy, typeid(*model) == typeid(*copy), identity);
}

void SerializerLitSave::diffComponent(std::string& list, const TypePlan& plan, engine::Component* model,
                                      engine::Component* copy, bool sameClass, Identity* identity) {
    if (plan.plan.transform) {
        diffTransform(list, model, copy);
        return;
    }
    engine::Node* modelCell = model->node();
    engine::Node* copyCell = copy->node();
    const engine::Object* mo = model;
    const engine::Object* co = copy;
    engine::Instance mi, ci;  // made when a member is read boxed
    auto compare = [&](const Compared& m) {
        // A plain field of one class on both sides: equal values (the usual
        // case) are told where they are stored, as the boxed values' equality would.
        if (sameClass && m.offset >= 0) {
            const std::ptrdiff_t at = m.offset;
            bool same = false;
            switch (m.kind) {
                case InPlace::Bool: same = At<bool>(mo, at) == At<bool>(co, at); break;
                case InPlace::Int32: same = At<std::int32_t>(mo, at) == At<std::int32_t>(co, at); break;
                case InPlace::Int64: same = At<std::int64_t>(mo, at) == At<std::int64_t>(co, at); break;
                case InPlace::Float: same = SameFloat(At<float>(mo, at), At<float>(co, at)); break;
                case InPlace::Double: same = SameDouble(At<double>(mo, at), At<double>(co, at)); break;
                case InPlace::Text: same = At<std::string>(mo, at) == At<std::string>(co, at); break;
                case InPlace::Vector2:
                    same = At<engine::Vector2>(mo, at).exactlyEquals(At<engine::Vector2>(co, at));
                    break;
                case InPlace::Vector3:
                    same = At<engine::Vector3>(mo, at).exactlyEquals(At<engine::Vector3>(co, at));
                    break;
                case InPlace::Color: {
                    const engine::Color &a = At<engine::Color>(mo, at), &b = At<engine::Color>(co, at);
                    same = a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
                    break;
                }
                case InPlace::Type:
                    same = At<const engine::TypeInfo*>(mo, at) == At<const engine::TypeInfo*>(co, at);
                    break;
                case InPlace::None: break;
            }
            if (same) return;
        }
        if (!mi) {
            // Objects of the plan's class are of the plan's registered type.
            mi = sameClass ? engine::Instance{static_cast<engine::Object*>(model), plan.plan.type}
                           : engine::Instance::Of(model);
            ci = engine::Instance{static_cast<engine::Object*>(copy), plan.plan.type};
        }
        const engine::Value mv = m.member->accessor.get(mi);
        const engine::Value cv = m.member->accessor.get(ci);
        const size_t start = list.size();
        Separate(list);
        list += '{';
        const size_t group = list.size();
        if (!getFieldDiff(modelCell, copyCell, mv, cv, identity, list)) {
            list.resize(start);
            return;
        }
        if (list.size() > group) list += ',';
        list += m.closing;
    };
    for (const Compared& m : plan.members) compare(m);
    // The text of an input field's placeholder, on the cell two levels up.
    if (plan.placeholderText.member && SceneDiff::IsPlaceholder(copy)) compare(plan.placeholderText);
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
        const bool differs = !m || TextsDiffer(m->x, v->x, 7) || TextsDiffer(m->y, v->y, 7) || TextsDiffer(m->z, v->z, 7);
        return !differs && SceneDiff::Vector3Text(*m) == text ? false : put("vector3", text);
    }
    if (const auto* v = copyValue.get<engine::Vector2>()) {
        const std::string text = SceneDiff::Vector2Text(*v);
        const auto* m = modelValue.get<engine::Vector2>();
        const bool differs = !m || TextsDiffer(m->x, v->x, 7) || TextsDiffer(m->y, v->y, 7);
        return !differs && SceneDiff::Vector2Text(*m) == text ? false : put("vector2", text);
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
    const bool sameKind = copyValue.kind() == modelValue.kind();
    const bool distinct =
        sameKind && (copyValue.isInteger() || copyValue.is<bool>() ||
                     (copyValue.is<float>() && TextsDiffer(*modelValue.get<float>(), *copyValue.get<float>(), 7)) ||
                     (copyValue.is<double>() && TextsDiffer(*modelValue.get<double>(), *copyValue.get<double>(), 15)));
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
