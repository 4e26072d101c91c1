// The binary snapshot reader: the stream is inflated once (capped), its
// tables resolved, every cell and component created under an inactive holder,
// members applied once every object exists, the cells moved under the
// target, and the assignments that failed retried at the end.
#include <cstdio>
#include <set>
#include <unordered_set>

#include "persistence/asset_cache.hpp"
#include "persistence/gzip.hpp"
#include "persistence/snapshot.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/log.hpp"
#include "platform/plain_json.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum::SerializerMed {

using engine::TypeInfo;
using engine::TypeOf;
using engine::Value;

namespace {

// The state of one read beyond the Part's four statics.
struct ReadState {
    std::vector<std::shared_ptr<SnapShot>> snapshots;
    std::unordered_map<std::int64_t, engine::Object*> byInstance;  // rebuilt objects by instance number
    std::unordered_map<const TypeInfo*, std::unordered_set<const engine::MemberInfo*>> selected;
    std::set<std::pair<const TypeInfo*, const engine::MemberInfo*>> refused;  // logged once each
    std::set<const TypeInfo*> refusedTypes;
    size_t cells = 0, components = 0;
};
ReadState* state = nullptr;

SnapShot& Current() {
    if (!Common::currentWorkingSnapShot) throw std::runtime_error("No snapshot is being read");
    return *Common::currentWorkingSnapShot;
}

// The members a writer selects for objects of the type.
const std::unordered_set<const engine::MemberInfo*>& SelectedFor(const TypeInfo* type) {
    auto [it, made] = state->selected.try_emplace(type);
    if (made)
        for (const FastInvoke& f : Serializer::MembersOf(type)) it->second.insert(f.memberInfo);
    return it->second;
}

// An end offset read at the reader's position: after what was read of its entry, within its record.
size_t EndOffset(StreamReader& r, size_t limit) {
    std::int32_t end = r.ReadInt32();
    if (end < 0 || static_cast<size_t>(end) < r.position() || static_cast<size_t>(end) > limit)
        throw StreamDamage("an end offset (" + std::to_string(end) + ") outside its record");
    return static_cast<size_t>(end);
}

bool CreatableComponent(const TypeInfo* t) {
    return t->isComponent() && t->isRegistered() && !t->isAbstract();
}

void Inflate(ByteSpan in, Bytes& out) {
    GzipReader gz(in, GzipReader::Members::First);
    const size_t cap = Deserializer::maxInflatedBytes;
    size_t have = 0;
    for (;;) {
        size_t want = std::max<size_t>(64 * 1024, have / 2);
        if (have + want > cap + 1) want = cap + 1 - have;
        out.resize(have + want);
        size_t got = gz.read(out.data() + have, want);
        have += got;
        if (gz.failed()) throw StreamDamage(gz.error());
        if (have > cap)
            throw StreamDamage("the snapshot inflates past " + std::to_string(cap) + " bytes");
        if (got < want) break;
    }
    out.resize(have);
}

}  // namespace

// ---------------- the version check ----------------

bool Deserializer::CheckBlk(MemoryStream* stream) {
    if (!stream) return false;
    const size_t at = stream->position;
    bool ok = false;
    if (at <= stream->length()) {
        ByteSpan rest(stream->buffer.data() + at, stream->length() - at);
        GzipReader gz(rest, GzipReader::Members::First);
        unsigned char b[4];
        if (gz.read(b, 4) == 4 && !gz.failed()) {
            std::int32_t v;
            std::memcpy(&v, b, 4);
            ok = v >= 100 && v <= Common::version;
        }
    }
    stream->position = at;
    return ok;
}

// ---------------- look-ups ----------------

const TypeInfo* Deserializer::GetTypeById(std::int32_t localId) {
    auto& m = Current().localToGlobalTypeId;
    auto it = m.find(localId);
    return it == m.end() ? nullptr : it->second;
}

const FastInvoke* Deserializer::GetMemberById(std::int32_t localId) {
    auto& m = Current().localToGlobalMemberId;
    auto it = m.find(localId);
    return it == m.end() ? nullptr : it->second;
}

engine::Object* Deserializer::GetObjectById(std::int32_t localId) {
    auto& m = Current().localToGlobalInstanceId;
    auto it = m.find(localId);
    if (it == m.end() || !instanciationMap) return nullptr;
    auto o = instanciationMap->find(it->second);
    return o == instanciationMap->end() ? nullptr : o->second.get();
}

std::int64_t Deserializer::GetObjectInstanceIdById(std::int32_t localId) {
    engine::Object* o = GetObjectById(localId);
    return o ? o->instanceId() : 0;
}

bool Deserializer::IsNestedKind(const TypeInfo* type) {
    return type && (type == TypeOf<engine::Bounds>() || type == TypeOf<engine::AnimationCurve>() ||
                    type == TypeOf<engine::Keyframe>() || type == TypeOf<engine::Gradient>());
}

// ---------------- objects ----------------

void Deserializer::DeserializeObjectType(StreamReader& r, Value& target, size_t recordEnd, int depth) {
    const size_t end = EndOffset(r, recordEnd);
    Value saved = Common::currentWorkingObject;
    Common::currentWorkingObject = target;
    const TypeInfo* type = target.type();
    try {
        while (r.position() < end) {
            const std::int32_t memberId = r.ReadInt32();
            const std::int32_t tag = r.ReadInt32();
            if (tag == static_cast<std::int32_t>(Common::SpecialType::Skip)) continue;
            Value value = DeserializeObjectValue(r, tag, end, depth + 1);
            const FastInvoke* accessor = GetMemberById(memberId);
            if (!accessor) continue;
            if (!type || !SelectedFor(type).count(accessor->memberInfo)) {
                if (state->refused.emplace(type, accessor->memberInfo).second)
                    Debugger::LogError("Member '" + accessor->memberInfo->name() + "' is not one snapshots set on '" +
                                       (type ? type->fullName() : std::string("none")) + "': dropped");
                continue;
            }
            Common::currentWorkingObject = target;
            try {
                accessor->Set(target, value);
            } catch (const std::exception&) {
                postApply->push_back({accessor, target, value});
            }
        }
    } catch (const StreamDamage&) {
        Common::currentWorkingObject = saved;
        throw;
    } catch (const std::exception& ex) {
        Debugger::LogError("Cannot deserialize object : '" + (target.isNull() ? std::string("Unknown") : Text(target)) +
                           "'\n" + ex.what());
    }
    if (r.position() > end) {
        Common::currentWorkingObject = saved;
        throw StreamDamage("an object's members run past its end offset");
    }
    r.Seek(end);
    Common::currentWorkingObject = saved;
}

Value Deserializer::DeserializeObjectType(StreamReader& r, size_t recordEnd, int depth) {
    const TypeInfo* type = GetTypeById(r.ReadInt32());
    if (!IsNestedKind(type)) throw std::runtime_error("Missing type.");
    Value object = type->create();
    if (object.isNull()) throw std::runtime_error(type->fullName() + " cannot be made");
    DeserializeObjectType(r, object, recordEnd, depth);
    return object;
}

Value Deserializer::DeserializeObjectValue(StreamReader& r, size_t recordEnd, int depth) {
    return DeserializeObjectValue(r, r.ReadInt32(), recordEnd, depth);
}

namespace {
template <class T>
Value Pod(StreamReader& r) {
    return Value(r.ReadPod<T>());
}
template <class T>
Value Struct(StreamReader& r) {
    return engine::ValueTraits<T>::box(r.ReadPod<T>());
}
// A value for a collection of `element`: none, or of a type assignable to it.
void CheckElement(const Value& v, const TypeInfo* element) {
    if (v.isNull() || !element || element == engine::Types::ObjectType()) return;
    const TypeInfo* t = v.type();
    if (!t || !t->isAssignableTo(element))
        throw std::runtime_error("A " + (t ? t->fullName() : std::string("value")) + " cannot be held by a collection of " +
                                 element->fullName());
}
}  // namespace

Value Deserializer::DeserializeObjectValue(StreamReader& r, std::int32_t tag, size_t recordEnd, int depth) {
    if (tag == 0 || tag == 1) return {};
    if (depth > maxDepth) throw StreamDamage("values nested deeper than " + std::to_string(maxDepth) + " levels");
    const TypeInfo* type = GetTypeById(tag);
    if (!type) throw std::runtime_error("Missing type.");
    using engine::Types;
    if (type->isComponent() || type == TypeOf<engine::Node>()) return Value(GetObjectById(r.ReadInt32()));
    if (Common::IsAsset(type)) {
        const std::string id = r.ReadString();
        if (id.empty()) return {};
        engine::Object* asset = AssetCache::GetAsset(id);
        if (!asset && Common::debug)
            engine::Log::Warning("Cannot find asset of type '" + type->fullName() + "' by guid '" + id + "' on object '" +
                                 Text(Common::currentWorkingObject) + "'");
        if (asset && !(asset->typeInfo() && asset->typeInfo()->isAssignableTo(type))) asset = nullptr;
        return Value(asset);
    }
    if (type == TypeOf<engine::Rect>()) return Pod<engine::Rect>(r);
    if (type == TypeOf<engine::Vector2>()) return Pod<engine::Vector2>(r);
    if (type == TypeOf<engine::Vector2Int>()) return Struct<engine::Vector2Int>(r);
    if (type == TypeOf<engine::Vector3>()) return Pod<engine::Vector3>(r);
    if (type == TypeOf<engine::Vector3Int>()) return Struct<engine::Vector3Int>(r);
    if (type == TypeOf<engine::Vector4>()) return Pod<engine::Vector4>(r);
    if (type == TypeOf<engine::Quaternion>()) return Pod<engine::Quaternion>(r);
    if (type == TypeOf<engine::Matrix4x4>()) {
        engine::Matrix4x4 m;
        for (int i = 0; i < 16; ++i) m.at(i % 4, i / 4) = r.ReadPod<float>();
        return Value(m);
    }
    if (type == TypeOf<engine::Color>()) return Pod<engine::Color>(r);
    if (type == TypeOf<engine::Color32>()) return Pod<engine::Color32>(r);
    if (type->isEnum()) return Value::Enum(type, r.ReadInt32());
    if (type->isArray()) {
        const TypeInfo* element = type->elementType();
        if (!element || !element->isRegistered()) throw std::runtime_error("Missing type.");
        const std::int32_t n = r.ReadCount(4);
        Value array = Value::NewArray(element, 0);
        auto& items = array.asList()->items;
        items.reserve(static_cast<size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            items.push_back(DeserializeObjectValue(r, recordEnd, depth + 1));
            CheckElement(items.back(), element);
        }
        return array;
    }
    if (type == Types::String()) return Value(r.ReadString());
    if (type == Types::Single()) return Pod<float>(r);
    if (type == Types::Bool()) return Value(r.ReadBool());
    if (type == Types::Byte()) return Pod<std::uint8_t>(r);
    if (type == Types::SByte()) return Pod<std::int8_t>(r);
    if (type == Types::Double()) return Pod<double>(r);
    if (type == Types::Int32()) return Pod<std::int32_t>(r);
    if (type == Types::Int16()) return Pod<std::int16_t>(r);
    if (type == Types::Int64()) return Pod<std::int64_t>(r);
    if (type == Types::UInt32()) return Pod<std::uint32_t>(r);
    if (type == Types::UInt16()) return Pod<std::uint16_t>(r);
    if (type == Types::UInt64()) return Pod<std::uint64_t>(r);
    if (type == Types::Char()) return Value(r.ReadChar());
    if (type == Types::DateTimeType()) return Value(engine::DateTime::FromBinary(r.ReadPod<std::int64_t>()));
    if (type->isList()) {
        Value list = type->create();
        engine::ValueList* items = list.asList();
        if (!items) throw std::runtime_error(type->fullName() + " cannot be made");
        while (r.ReadBool()) {
            items->items.push_back(DeserializeObjectValue(r, recordEnd, depth + 1));
            CheckElement(items->items.back(), items->elementType);
        }
        return list;
    }
    if (type->isDictionary()) {
        Value dict = type->create();
        engine::ValueDict* entries = dict.asDict();
        if (!entries) throw std::runtime_error(type->fullName() + " cannot be made");
        const auto& args = type->typeArguments();
        while (r.ReadBool()) {
            Value key = DeserializeObjectValue(r, recordEnd, depth + 1);
            Value value = DeserializeObjectValue(r, recordEnd, depth + 1);
            if (key.isNull()) throw std::runtime_error("A dictionary key is none");
            if (args.size() == 2) {
                CheckElement(key, args[0]);
                CheckElement(value, args[1]);
            }
            if (entries->contains(key)) throw std::runtime_error("A dictionary key comes twice: " + key.ToString());
            entries->set(key, value);
        }
        return dict;
    }
    if (IsNestedKind(type)) return DeserializeObjectType(r, recordEnd, depth + 1);
    // Anything else is its JSON form.
    if (r.ReadPod<std::uint8_t>() != static_cast<std::uint8_t>(Common::SpecialType::Json)) return {};
    std::string text = r.ReadString();
    if (type->isEngineObject() || !type->isRegistered()) return {};
    text = engine::PlainJson::MapReferences(
        text, [](std::int64_t local) { return GetObjectInstanceIdById(static_cast<std::int32_t>(local)); });
    Value out;
    auto resolve = [](std::int64_t n) -> engine::Object* {
        auto it = state->byInstance.find(n);
        return it == state->byInstance.end() ? nullptr : it->second;
    };
    if (!engine::PlainJson::FromJson(text, type, resolve, out)) return {};
    return out;
}

// ---------------- the file ----------------

std::vector<engine::Node*> Deserializer::DeserializeBlk(MemoryStream& stream, engine::Node* target) {
    std::unordered_map<std::int32_t, const TypeInfo*> types;
    std::unordered_map<std::int32_t, std::unique_ptr<FastInvoke>> members;
    std::unordered_map<std::int32_t, engine::Ref<engine::Object>> made;
    std::vector<PostApply> retries;
    ReadState read;
    idToType = &types;
    idToMember = &members;
    instanciationMap = &made;
    postApply = &retries;
    state = &read;
    engine::Ref<engine::Node> holder;
    // The statics go back to none, and a failed read leaves nothing behind.
    struct Guard {
        engine::Ref<engine::Node>& holder;
        bool done = false;
        ~Guard() {
            if (engine::Node* h = holder.get()) engine::Object::DestroyImmediate(h);
            idToType = nullptr;
            idToMember = nullptr;
            instanciationMap = nullptr;
            postApply = nullptr;
            state = nullptr;
            Common::currentWorkingObject = {};
            Common::currentWorkingCell = nullptr;
        }
    } guard{holder};

    Chrono chrono;
    if (stream.position > stream.length()) throw StreamDamage("the stream position lies past its end");
    Bytes data;
    Inflate(ByteSpan(stream.buffer.data() + stream.position, stream.length() - stream.position), data);
    StreamReader r{ByteSpan(data)};
    const std::int32_t version = r.ReadInt32();
    if (version < 100 || version > Common::version)
        throw StreamDamage("not a snapshot of an accepted version (" + std::to_string(version) + ")");

    auto lookup = resolveType ? resolveType : [](std::string_view n) { return engine::Types::Find(n); };
    for (std::int32_t i = 0, n = r.ReadCount(5); i < n; ++i) {
        const std::int32_t id = r.ReadInt32();
        const std::string name = r.ReadString();
        const TypeInfo* t = lookup(name);
        if (!t || !t->isRegistered()) {
            Debugger::LogError("Unknown type : '" + name + "'\nClass moved or does not exists !");
            continue;
        }
        types[id] = t;
    }
    for (std::int32_t i = 0, n = r.ReadCount(9); i < n; ++i) {
        const std::int32_t id = r.ReadInt32();
        const std::string name = r.ReadString();
        auto declaring = types.find(r.ReadInt32());
        if (declaring == types.end()) continue;
        const TypeInfo* t = declaring->second;
        const engine::MemberInfo* found = nullptr;
        for (const auto* list : {&t->fields(), &t->properties()})
            for (const engine::MemberInfo* m : *list)
                if (!found && m->name() == name && Common::IsValidMember(m)) found = m;
        if (!found) {
            Debugger::LogError("Cannot get memberInfo '" + name + "' of type : '" + t->assemblyQualifiedName() + "'");
            continue;
        }
        if (found->isStatic() && found->declaringType() != TypeOf<Custom>()) {
            Debugger::LogError("Member '" + name + "' of type : '" + t->assemblyQualifiedName() +
                               "' is static: snapshots never set it");
            continue;
        }
        members[id] = std::make_unique<FastInvoke>(found);
    }
    chrono.AddStep("Get Maps");

    std::vector<std::pair<std::string, MemoryManager::BytesPtr>> assets;
    for (std::int32_t i = 0, n = r.ReadCount(5); i < n; ++i) {
        std::string key = r.ReadString();
        const std::int32_t length = r.ReadCount(1);
        const std::uint8_t* p = r.Take(static_cast<size_t>(length));
        assets.emplace_back(std::move(key), std::make_shared<const Bytes>(p, p + length));
    }
    MemoryManager::importDatabase(assets);
    chrono.AddStep("Get MemoryManager");

    holder = engine::Node::Create("Snapshot holder");
    holder->SetActive(false);

    const std::int32_t snapshotCount = r.ReadCount(20);
    for (std::int32_t s = 0; s < snapshotCount; ++s) {
        auto snapshot = std::make_shared<SnapShot>();
        Common::currentWorkingSnapShot = snapshot;
        read.snapshots.push_back(snapshot);
        snapshot->idCmpt = r.ReadInt32();
        for (std::int32_t i = 0, n = r.ReadCount(8); i < n; ++i) {
            const std::int32_t local = r.ReadInt32(), global = r.ReadInt32();
            if (auto t = types.find(global); t != types.end()) snapshot->localToGlobalTypeId[local] = t->second;
        }
        for (std::int32_t i = 0, n = r.ReadCount(8); i < n; ++i) {
            const std::int32_t local = r.ReadInt32(), global = r.ReadInt32();
            snapshot->localToGlobalInstanceId[local] = global;
        }
        for (std::int32_t i = 0, n = r.ReadCount(8); i < n; ++i) {
            const std::int32_t local = r.ReadInt32(), global = r.ReadInt32();
            if (auto m = members.find(global); m != members.end()) snapshot->localToGlobalMemberId[local] = m->second.get();
        }
        const std::int32_t records = r.ReadCount(8);
        snapshot->cellRecordViews.reserve(static_cast<size_t>(records));
        for (std::int32_t i = 0; i < records; ++i) {
            const std::int32_t cellId = r.ReadInt32();
            const std::int32_t length = r.ReadCount(1);
            ByteSpan bytes(r.Take(static_cast<size_t>(length)), static_cast<size_t>(length));
            snapshot->cellRecordViews.emplace_back(cellId, bytes);

            if (++read.cells > maxCells) throw StreamDamage("more than " + std::to_string(maxCells) + " cells");
            StreamReader rec(bytes);
            rec.ReadInt32();
            const bool active = rec.ReadBool();
            engine::Node* cell = engine::Node::Create(rec.ReadString(), holder.get());
            cell->SetActive(active);
            auto global = snapshot->localToGlobalInstanceId.find(cellId);
            if (global != snapshot->localToGlobalInstanceId.end()) {
                made[global->second] = cell;
                read.byInstance[cell->instanceId()] = cell;
            }
            const size_t end = EndOffset(rec, rec.length());
            while (rec.position() < end) {
                const std::int32_t componentId = rec.ReadInt32();
                const TypeInfo* type = GetTypeById(rec.ReadInt32());
                const size_t objectEnd = EndOffset(rec, end);
                if (type) {
                    engine::Component* c = nullptr;
                    if (type == TypeOf<engine::Transform>()) {
                        c = cell->transform();
                    } else if (CreatableComponent(type)) {
                        if (++read.components > maxComponents)
                            throw StreamDamage("more than " + std::to_string(maxComponents) + " components");
                        std::string error;
                        c = type->addComponentTo(cell, &error);
                        if (!c && read.refusedTypes.insert(type).second)
                            Debugger::LogError("Cannot create a component of type '" + type->fullName() + "': " + error);
                    } else if (read.refusedTypes.insert(type).second) {
                        Debugger::LogError("Type '" + type->fullName() + "' is not a component type: not created");
                    }
                    if (c) {
                        if (auto* store = dynamic_cast<MemoryManager*>(c)) snapshot->memoryManagerCpnList.emplace_back(store);
                        auto g = snapshot->localToGlobalInstanceId.find(componentId);
                        if (g != snapshot->localToGlobalInstanceId.end()) {
                            made[g->second] = c;
                            read.byInstance[c->instanceId()] = c;
                        }
                    }
                }
                rec.Seek(objectEnd);
            }
        }
    }
    chrono.AddStep("Instanciate");

    for (const auto& snapshot : read.snapshots) {
        Common::currentWorkingSnapShot = snapshot;
        for (const auto& [cellId, bytes] : snapshot->cellRecordViews) {
            StreamReader rec(bytes);
            const std::int32_t parentId = rec.ReadInt32();
            rec.ReadBool();
            rec.ReadString();
            auto* cell = dynamic_cast<engine::Node*>(GetObjectById(cellId));
            Common::currentWorkingCell = cell;
            auto* parent = dynamic_cast<engine::Node*>(GetObjectById(parentId));
            if (cell && parent && parent != cell) {
                if (parent->IsChildOf(cell)) throw StreamDamage("the cells' parents run in a circle");
                cell->SetParent(parent, true);
            }
            const size_t end = EndOffset(rec, rec.length());
            while (rec.position() < end) {
                const std::int32_t componentId = rec.ReadInt32();
                rec.Take(4);
                engine::Object* object = GetObjectById(componentId);
                auto* component = dynamic_cast<engine::Component*>(object);
                // Only a component of this cell is filled from its record.
                if (component && component->node() == cell) {
                    Value target(component);
                    DeserializeObjectType(rec, target, end);
                } else {
                    rec.Seek(EndOffset(rec, end));
                }
            }
        }
    }
    chrono.AddStep("Apply");

    std::vector<std::pair<engine::Ref<engine::Node>, bool>> top;
    for (engine::Node* child : holder->children()) top.emplace_back(child, child->activeSelf());
    for (auto& [child, on] : top) child->SetActive(false);
    for (auto& [child, on] : top)
        if (engine::Node* c = child.get()) c->SetParent(target, false);
    for (auto& [child, on] : top)
        if (engine::Node* c = child.get()) c->SetActive(on);
    chrono.AddStep("Restore parents");

    for (PostApply& p : retries) {
        Common::currentWorkingObject = p.target;
        try {
            if (!p.accessor) throw std::runtime_error("no accessor");
            p.accessor->Set(p.target, p.value);
        } catch (const PostApplyException&) {
        } catch (const std::exception& ex) {
            Debugger::LogError("Cannot set member '" + (p.accessor ? p.accessor->memberInfo->name() : std::string("Unknown")) +
                               "' of '" + Text(p.target) + "' with value '" + Text(p.value) + "'\n\n" + ex.what());
        }
    }
    chrono.AddStep("Post apply");

    if (Common::debug) chrono.Log();
    std::vector<engine::Node*> cells;
    for (auto& [child, on] : top)
        if (engine::Node* c = child.get()) cells.push_back(c);
    return cells;
}

// ---------------- Chrono ----------------

void Chrono::AddStep(const std::string& name) {
    Clock::time_point now = Clock::now();
    list.emplace_back(name, now - prev);
    prev = now;
}

std::string Chrono::TimeSpan(Clock::duration d) {
    std::int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100;
    std::string out;
    if (ticks < 0) {
        out = "-";
        ticks = -ticks;
    }
    const std::int64_t perSecond = 10'000'000;
    std::int64_t seconds = ticks / perSecond, fraction = ticks % perSecond;
    std::int64_t days = seconds / 86400;
    char buf[64];
    if (days) out += std::to_string(days) + ".";
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>((seconds / 3600) % 24),
                  static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
    out += buf;
    if (fraction) {
        std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(fraction));
        out += buf;
    }
    return out;
}

void Chrono::Log() const {
    std::string text;
    Clock::duration total{};
    for (const auto& [name, d] : list) {
        text += name + " : " + TimeSpan(d) + "\n";
        total += d;
    }
    text += "Total : " + TimeSpan(total);
    Debugger::Log(text);
}

}  // namespace Brelum::SerializerMed
