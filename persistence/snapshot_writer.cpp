// The binary snapshot writer: one record per cell in memory, then one gzip
// stream with the shared tables.
#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "persistence/asset_cache.hpp"
#include "persistence/gzip.hpp"
#include "platform/plain_json.hpp"
#include "persistence/snapshot.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/log.hpp"
#include "runtime/text.hpp"

namespace Brelum::SerializerMed {

using engine::TypeInfo;
using engine::TypeOf;
using engine::Value;
using K = engine::Value::Kind;

namespace {

// Puts a static back when the scope ends.
template <class T>
struct Restore {
    // Holds a reference, so the guarded variable must outlive the guard. The copy in saved is
    // taken at construction, before the scope assigns a new value.
    T& slot;
    T saved;
    explicit Restore(T& s) : slot(s), saved(s) {}
    // Runs during exception unwinding too, so a write that fails halfway still gives the slot its
    // earlier value.
    ~Restore() { slot = std::move(saved); }
};

// The id functions below reach the snapshot through this call, so they work only once
// CreateSnapShot has set the current one. With none set it throws instead of handing out ids that
// belong nowhere.
SnapShot& Current() {
    if (!Common::currentWorkingSnapShot) throw std::runtime_error("No snapshot is being written");
    return *Common::currentWorkingSnapShot;
}

// The kinds whose type is fixed by the kind and whose payload needs no type.
bool PlainKind(K k) {
    // A kind may be listed only if all its values share one type: SerializeValue keeps a single
    // type id per listed kind and reuses it for later values. Enum, Object, Array and List are
    // left out because their type has to be asked of the value itself.
    switch (k) {
        case K::Rect: case K::Vector2: case K::Vector3: case K::Vector4: case K::Quaternion: case K::Matrix4x4:
        case K::Color: case K::Color32: case K::String: case K::Float: case K::Bool: case K::Byte: case K::SByte:
        case K::Double: case K::Int32: case K::Int16: case K::Int64: case K::UInt32: case K::UInt16: case K::UInt64:
        case K::Char: case K::DateTime:
            return true;
        default:
            return false;
    }
}

// The cast is unchecked, so the caller must have compared the value's type with T first, as the
// default case of SerializeValue does.
template <class T, class W>
void PutStruct(const Value& v, W& w) {
    const auto* s = v.get<engine::StructBox>();
    const T& x = *static_cast<const T*>(s->ptr.get());
    w.WritePod(x);
}

}  // namespace

// Lives for the whole process: ClearCache resets the id tables but leaves these member lists in
// place.
std::unordered_map<const TypeInfo*, std::vector<FastInvoke>>& Serializer::customMembersCache() {
    static std::unordered_map<const TypeInfo*, std::vector<FastInvoke>> cache;
    return cache;
}

// The reference stays good while nested objects add further types, because an unordered_map does
// not move its elements when it rehashes. SerializeObject relies on this: it loops over one list
// while its values call back here.
const std::vector<FastInvoke>& Serializer::MembersOf(const TypeInfo* type) {
    auto& cache = customMembersCache();
    auto it = cache.find(type);
    if (it != cache.end()) return it->second;
    std::vector<FastInvoke> members;
    for (const engine::MemberInfo* m : Custom::GetMembers(type))
        if (Common::IsValidMember(m))
            if (const engine::MemberInfo* d = Common::GetDeclaringMemberInfo(m)) members.emplace_back(d);
    // Stored only once the list is complete, so an exception while collecting members leaves no
    // half-filled entry behind.
    return cache.emplace(type, std::move(members)).first->second;
}

// ---------------- ids ----------------

std::int32_t Serializer::GetInstanceIdId(std::int64_t instanceNumber) {
    // Types, instances and members draw from the same counter, so an id is unique across the three
    // tables of one snapshot. These ids are local to the snapshot; CreateBLK later pairs them with
    // ids for the whole stream.
    SnapShot& s = Current();
    return s.instanceToId.get(instanceNumber, [&] { return ++s.idCmpt; });
}

namespace {
// Drops the low four address bits and keeps the next six, giving a slot from 0 to 63. Address
// 0x1230 becomes 0x123, slot 35; 0x1630 lands in slot 35 as well, and the later of the two takes
// the slot over.
SnapShot::CachedId& CacheSlot(std::array<SnapShot::CachedId, 64>& cache, const void* key) {
    return cache[(reinterpret_cast<std::uintptr_t>(key) >> 4) & 63];
}
}  // namespace

std::int32_t Serializer::GetIdByType(const TypeInfo* type) {
    SnapShot& s = Current();
    SnapShot::CachedId& c = CacheSlot(s.typeIds, type);
    // The full pointer is compared, so two types sharing a slot cost a table lookup but never
    // yield each other's id.
    if (c.key == type) return c.id;
    const std::int32_t id = s.typeToId.get(type, [&] { return ++s.idCmpt; });
    c = {type, id};
    return id;
}

std::int32_t Serializer::GetIdByMember(const engine::MemberInfo* member) {
    SnapShot& s = Current();
    SnapShot::CachedId& c = CacheSlot(s.memberIds, member);
    if (c.key == member) return c.id;
    const std::int32_t* known = s.memberToId.find(member);
    // The declaring type may be a base class that no value has named yet. It gets its id here
    // because CreateBLK writes each member with its declaring type and throws when the type table
    // lacks it.
    if (!known) GetIdByType(member->declaringType());
    const std::int32_t id = known ? *known : s.memberToId.get(member, [&] { return ++s.idCmpt; });
    c = {member, id};
    return id;
}

// ---------------- snapshots ----------------

std::shared_ptr<SnapShot> Serializer::CreateSnapShot(engine::Node* cell) {
    auto snapshot = std::make_shared<SnapShot>();
    // Must come before SerializeCell, which finds its target through Current() and not through a
    // parameter.
    Common::currentWorkingSnapShot = snapshot;
    if (!engine::IsAlive(cell) || !cell->parent())
        throw std::runtime_error("A cell without a parent cannot be written: " + Text(cell));
    SerializeCell(cell);
    return snapshot;
}

// Stores id, length and bytes back to back, the same layout the final stream uses, so CreateBLK
// can copy blocks out without parsing them. A record never straddles two blocks.
void SnapShot::AppendRecord(std::int32_t id, const std::uint8_t* record, size_t length) {
    constexpr size_t kBlock = 4u << 20;
    const size_t need = length + 8;
    // The 8 extra bytes are the id and length. A 100-byte record needs 108 free bytes; if the last
    // block has fewer, its tail stays unused and a new block starts. A 5 MiB record exceeds the 4
    // MiB default and gets a block reserved to its own size. Appending therefore never reallocates
    // a block already filled with megabytes.
    if (recordBlocks.empty() || recordBlocks.back().capacity() - recordBlocks.back().size() < need) {
        recordBlocks.emplace_back();
        recordBlocks.back().reserve(std::max(kBlock, need));
    }
    Bytes& block = recordBlocks.back();
    const std::int32_t head[2] = {id, static_cast<std::int32_t>(length)};
    const auto* h = reinterpret_cast<const std::uint8_t*>(head);  // little-endian, as the stream
    block.insert(block.end(), h, h + sizeof head);
    block.insert(block.end(), record, record + length);
    ++recordCount;
}

// A record holds the parent's id, the active flag, the name, the record's end, then for each
// component its instance id and its object data. The cell's own id stays outside, in the head that
// AppendRecord adds.
void Serializer::SerializeCell(engine::Node* root) {
    SnapShot& snapshot = Current();
    // Each record is written into one reused buffer (it stays in the cache),
    // then goes after its id and length into the snapshot's blocks.
    RecordStream record;
    // Depth first, children in sibling order, without recursion (trees may be deep).
    std::vector<engine::Ref<engine::Node>> pending{engine::Ref<engine::Node>(root)};
    while (!pending.empty()) {
        engine::Node* cell = pending.back().get();
        pending.pop_back();
        if (!cell) continue;
        Common::currentWorkingCell = cell;
        record.SetLength(0);
        const size_t start = 0;
        // SerializeObject subtracts this origin from the ends it stores, so they count from the
        // start of the record wherever the record lands later.
        record.origin = start;
        engine::Node* parent = cell->parent();
        // Checked for each cell and not just the root, since getters run during the walk and could
        // have detached one.
        if (!parent) throw std::runtime_error("A cell without a parent cannot be written: " + Text(cell));
        record.WriteInt32(GetInstanceIdId(parent->instanceId()));
        record.WriteBool(cell->activeSelf());
        record.WriteString(cell->name());
        // The end is unknown until the components are written, so a zero holds its place here and
        // is overwritten below.
        const size_t endAt = record.position;
        record.WriteInt32(0);
        // A getter may change the cell while it is written: walk a copy.
        const std::vector<engine::Component*> components = cell->components();
        for (engine::Component* c : components) {
            // The copied list can still name a component that has died since; it is passed over
            // before its id is written.
            if (!engine::IsAlive(c)) continue;
            record.WriteInt32(GetInstanceIdId(c->instanceId()));
            // Calls SerializeObject directly, because SerializeValue would write a component as a
            // mere reference by instance id.
            SerializeObject(Value(c), record, 0);
            // CreateBLK uses this list to choose which stored data goes into the stream. It reads
            // the filename then, not now.
            if (auto* store = engine::detail::ComponentCast<MemoryManager>(c))
                snapshot.memoryManagerCpnList.emplace_back(store);
        }
        record.Seek(endAt);
        record.WriteInt32(static_cast<std::int32_t>(record.length() - start));
        // Without returning to the end, the next write would land on top of the component data.
        record.SeekEnd();
        snapshot.AppendRecord(GetInstanceIdId(cell->instanceId()), record.data(), record.length());
        const std::vector<engine::Node*>& children = cell->children();
        // Pushed last to first because the stack pops from the back: children A, B, C are pushed
        // as C, B, A, so A and its whole subtree are written before B.
        for (size_t i = children.size(); i-- > 0;) pending.emplace_back(children[i]);
    }
}

// ---------------- objects and values ----------------

void Serializer::SerializeObjectType(const Value& object, MemoryStream& writer) { SerializeObject(object, writer, 0); }

// Writes the type id, the end of the object, then pairs of member id and value. No member count is
// stored; the end position alone tells where the pairs stop.
template <class W>
void Serializer::SerializeObject(const Value& object, W& writer, int depth) {
    Restore<Value> keep(Common::currentWorkingObject);
    Common::currentWorkingObject = object;
    const TypeInfo* type = object.type();
    if (!type || !type->isRegistered()) throw std::runtime_error(UnhandledType(type));
    const std::vector<FastInvoke>& members = MembersOf(type);
    const engine::Instance at = engine::Instance::Of(object);
    writer.WriteInt32(GetIdByType(type));
    const size_t endAt = writer.position;
    writer.WriteInt32(0);
    for (const FastInvoke& member : members) {
        writer.WriteInt32(GetIdByMember(member.memberInfo));
        // Taken after the member id, so a failed member keeps its id and loses only its partial
        // value. If the mark is 60 and the value fails 25 bytes in, the stream is cut back to 60
        // and the Skip marker takes the place of a type id.
        const size_t mark = writer.position;
        try {
            // The getter runs inside the try as well, so one that throws a standard exception
            // costs this member only and not the object.
            SerializeValue(member.Get(at), writer, depth + 1);
        } catch (const std::exception& ex) {
            writer.SetLength(mark);
            engine::Log::Error("Cannot serialize value of member '" + member.memberInfo->name() +
                               "' of object : " + Text(object) + ". Skip this member\n" + ex.what());
            writer.WriteInt32(static_cast<std::int32_t>(Common::SpecialType::Skip));
        }
        // A pseudo-property (a static) acts on the working object: keep it on
        // this one. Other members leave it as they found it (nested objects
        // put it back).
        if (member.memberInfo->isStatic()) Common::currentWorkingObject = object;
    }
    writer.Seek(endAt);
    // This is a position counted from the origin, not the object's own size: with origin 0, an
    // object that starts at 50 and ends at 180 stores 180, not 130.
    writer.WriteInt32(static_cast<std::int32_t>(writer.length() - writer.origin));
    writer.SeekEnd();
}

void Serializer::SerializeObjectValue(const Value& value, MemoryStream& writer) { SerializeValue(value, writer, 0); }

template <class W>
void Serializer::SerializeValue(const Value& value, W& writer, int depth) {
    // Comes before the depth and type checks, so null is accepted at any depth and needs no
    // registered type. The marker stands where a type id would.
    if (Common::IsNull(value)) {
        writer.WriteInt32(static_cast<std::int32_t>(Common::SpecialType::Null));
        return;
    }
    // Stops values that contain themselves before they exhaust the stack. The exception climbs to
    // the nearest enclosing SerializeObject loop, which skips that one member and carries on.
    if (depth > maxDepth) throw std::runtime_error("Values nested deeper than " + std::to_string(maxDepth) + " levels");
    // A type the registry does not know gets no id: no reader could resolve it.
    const K kind = value.kind();
    // Stays null for a plain kind whose id is already known, so the switch cases that read it must
    // belong to kinds outside PlainKind.
    const TypeInfo* type = nullptr;
    std::int32_t typeId;
    if (PlainKind(kind)) {
        // Its type follows from its kind: looked up once per snapshot.
        std::int32_t& known = Current().kindTypeIds[static_cast<size_t>(kind)];
        // A negative entry means this kind has not been met in the current snapshot.
        if (known < 0) {
            type = value.type();
            if (!type || !type->isRegistered()) throw std::runtime_error(UnhandledType(type));
            known = GetIdByType(type);
        }
        typeId = known;
    } else {
        type = value.type();
        if (!type || !type->isRegistered()) throw std::runtime_error(UnhandledType(type));
        typeId = GetIdByType(type);
    }
    // Taken before the type id, so a failed value leaves nothing behind, not even its type.
    const size_t mark = writer.position;
    writer.WriteInt32(typeId);
    try {
        switch (value.kind()) {
            case K::Object: {
                if (type->isComponent() || type == TypeOf<engine::Node>()) {
                    // Only the id is written, never the target's contents, so references that form
                    // a loop do not recurse. A target met here first gets its id now, and its own
                    // record uses the same one later.
                    writer.WriteInt32(GetInstanceIdId(value.asObject()->instanceId()));
                } else if (Common::IsAsset(type)) {
                    writer.WriteString(AssetCache::GetGUID(value.asObject()));
                } else {
                    throw std::runtime_error(UnhandledType(type));
                }
                break;
            }
            case K::Rect: writer.WritePod(*value.get<engine::Rect>()); break;
            case K::Vector2: writer.WritePod(*value.get<engine::Vector2>()); break;
            case K::Vector3: writer.WritePod(*value.get<engine::Vector3>()); break;
            case K::Vector4: writer.WritePod(*value.get<engine::Vector4>()); break;
            case K::Quaternion: writer.WritePod(*value.get<engine::Quaternion>()); break;
            case K::Matrix4x4: {
                const engine::Matrix4x4& m = *value.get<engine::MatrixBox>()->p;
                // The first index runs fastest: i = 6 writes at(2, 1).
                for (int i = 0; i < 16; ++i) writer.WritePod(m.at(i % 4, i / 4));
                break;
            }
            case K::Color: writer.WritePod(*value.get<engine::Color>()); break;
            case K::Color32: writer.WritePod(*value.get<engine::Color32>()); break;
            case K::Enum: {
                // The value is cast to 32 bits below, which could lose bits of a wider
                // enumeration, so other underlying types are refused.
                if (type->enumUnderlyingType() != engine::Types::Int32())
                    throw std::runtime_error("The enumeration " + type->fullName() +
                                             " is not held in a 32-bit signed integer");
                writer.WriteInt32(static_cast<std::int32_t>(value.get<engine::EnumValue>()->value));
                break;
            }
            case K::Array: {
                const engine::ValueList* items = value.asList();
                // An array states its length up front, unlike a list, and each element carries its
                // own type id or null marker.
                writer.WriteInt32(static_cast<std::int32_t>(items->items.size()));
                for (const Value& e : items->items) SerializeValue(e, writer, depth + 1);
                break;
            }
            case K::String: writer.WriteString(value.asString()); break;
            case K::Float: writer.WritePod(*value.get<float>()); break;
            case K::Bool: writer.WriteBool(*value.get<bool>()); break;
            case K::Byte: writer.WritePod(*value.get<std::uint8_t>()); break;
            case K::SByte: writer.WritePod(*value.get<std::int8_t>()); break;
            case K::Double: writer.WritePod(*value.get<double>()); break;
            case K::Int32: writer.WritePod(*value.get<std::int32_t>()); break;
            case K::Int16: writer.WritePod(*value.get<std::int16_t>()); break;
            case K::Int64: writer.WritePod(*value.get<std::int64_t>()); break;
            case K::UInt32: writer.WritePod(*value.get<std::uint32_t>()); break;
            case K::UInt16: writer.WritePod(*value.get<std::uint16_t>()); break;
            case K::UInt64: writer.WritePod(*value.get<std::uint64_t>()); break;
            case K::Char: writer.WriteChar(*value.get<char16_t>()); break;
            case K::DateTime: writer.WritePod(value.get<engine::DateTime>()->ToBinary()); break;
            case K::List: {
                // No count is written: true precedes each element and false closes the list, so
                // [a, b] becomes true a true b false and an empty list is a single false.
                for (const Value& e : value.asList()->items) {
                    writer.WriteBool(true);
                    SerializeValue(e, writer, depth + 1);
                }
                writer.WriteBool(false);
                break;
            }
            case K::Dictionary: {
                for (const auto& [k, v] : value.asDict()->entries()) {
                    // One flag covers the key and the value together.
                    writer.WriteBool(true);
                    SerializeValue(k, writer, depth + 1);
                    SerializeValue(v, writer, depth + 1);
                }
                writer.WriteBool(false);
                break;
            }
            // The type id appears twice for such values: once from this method, once at the head
            // of what SerializeObject writes. A member that fails inside is skipped there and does
            // not fail the whole value.
            case K::Bounds: SerializeObject(value, writer, depth + 1); break;
            default: {
                if (type == TypeOf<engine::Vector2Int>()) {
                    PutStruct<engine::Vector2Int>(value, writer);
                } else if (type == TypeOf<engine::Vector3Int>()) {
                    PutStruct<engine::Vector3Int>(value, writer);
                } else if (Deserializer::IsNestedKind(type)) {
                    SerializeObject(value, writer, depth + 1);
                } else {
                    std::string json;
                    std::string error;
                    if (!engine::PlainJson::ToJson(value, json, &error)) throw std::runtime_error(UnhandledType(type) + error);
                    // Instance numbers inside the JSON are swapped for snapshot ids, so they match
                    // the references written in binary form.
                    json = engine::PlainJson::MapReferences(json, [](std::int64_t n) { return GetInstanceIdId(n); });
                    // Text this short carries no fields: "{}" has 2 characters and is refused as
                    // an unhandled type, while {"a":1} has 7 and passes.
                    if (json.size() <= 3) throw std::runtime_error(UnhandledType(type));
                    // This marker follows the type id and takes one byte, whereas Null and Skip
                    // replace the type id and take four.
                    writer.WritePod(static_cast<std::uint8_t>(Common::SpecialType::Json));
                    writer.WriteString(json);
                }
            }
        }
    } catch (const std::exception& ex) {
        writer.SetLength(mark);
        // Each nesting level adds its own line in front, so the final message reads from the
        // outermost value down to the cause.
        throw std::runtime_error("Cannot serialize value : " + value.ToString() + "\n" + ex.what());
    }
}

// Only builds the text; throwing is left to the callers. A null type is allowed: it is named
// "none" and lists no base types.
std::string Serializer::UnhandledType(const TypeInfo* type) {
    std::string text = "Unhandled type : '" + (type ? type->fullName() : std::string("none")) +
                       "'\nIn component : '" + Text(Common::currentWorkingObject) + "'\n--- Object sub type : \n";
    for (const TypeInfo* t = type; t; t = t->base()) text += t->fullName() + "\n";
    if (type && type->genericDefinition())
        for (const TypeInfo* t = type->genericDefinition(); t; t = t->base()) text += t->fullName() + "\n";
    return text;
}

// ---------------- the file ----------------

void Serializer::ClearCache() {
    // The counter and the three tables must be reset together. Were a table to keep its entries
    // while the counter restarts, new keys would receive ids already in use.
    idCounter = 0;
    typeToId.clear();
    instanceToId.clear();
    memberToId.clear();
}

namespace {

// The uncompressed stream, handed to the compressor in large pieces.
class FileWriter {
public:
    explicit FileWriter(GzipWriter& gz) : gz_(gz) {}
    // Writes made directly to this buffer do not flush by themselves; they wait for the next Bytes
    // or Flush call.
    RecordStream& out() { return buffer_; }
    void Int32(std::int32_t v) { buffer_.WriteInt32(v); }
    void Bytes(const std::uint8_t* p, size_t n) {
        // A large piece skips the buffer, but what is already buffered must go out first to keep
        // the order.
        if (n >= kPiece) {
            Flush();
            Put(p, n);
        } else {
            buffer_.Write(p, n);
        }
        // With 60,000 bytes waiting, 10,000 more make 70,000, past the 65,536 limit, and the
        // buffer is emptied.
        if (buffer_.length() >= kPiece) Flush();
    }
    void Flush() {
        if (buffer_.length()) Put(buffer_.data(), buffer_.length());
        buffer_.SetLength(0);
    }

private:
    static constexpr size_t kPiece = 64 * 1024;
    GzipWriter& gz_;
    RecordStream buffer_;
    void Put(const std::uint8_t* p, size_t n) {
        if (!gz_.write(p, n)) throw std::runtime_error("The snapshot stream cannot be compressed");
    }
};

}  // namespace

// Merges the snapshots into one stream: shared type and member tables, stored data, then each
// snapshot's id pairs and records. Records keep their local ids, and the pairs translate them, so
// record bytes are copied unchanged.
void Serializer::CreateBLK(const std::vector<std::shared_ptr<SnapShot>>& snapshots, MemoryStream& stream) {
    // Compressed bytes reach the stream while work goes on, so a failure needs this position to
    // cut back to.
    const size_t start = stream.position;
    struct Cleanup {
        // The shared tables are static; clearing them on every exit, exceptions included, keeps
        // them from holding keys after the call.
        ~Cleanup() { Serializer::ClearCache(); }
    } cleanup;
    ClearCache();
    try {
        GzipWriter gz(
            [&stream](const char* p, size_t n) {
                stream.Write(p, n);
                return true;
            },
            compressionLevel);
        FileWriter file(gz);
        RecordStream& w = file.out();

        // Runs to the end before any writing, since the table sizes come first. If one snapshot
        // has types A and B, one instance and one member, they take 0 to 3; a second snapshot with
        // B and C reuses 1 for B and gives C the next number, 4.
        for (const auto& s : snapshots) {
            for (const auto& [type, id] : s->typeToId.entries()) typeToId.get(type, [] { return idCounter++; });
            for (const auto& [n, id] : s->instanceToId.entries()) instanceToId.get(n, [] { return idCounter++; });
            for (const auto& [m, id] : s->memberToId.entries()) memberToId.get(m, [] { return idCounter++; });
        }
        w.WriteInt32(Common::version);
        w.WriteInt32(static_cast<std::int32_t>(typeToId.size()));
        for (const auto& [type, id] : typeToId.entries()) {
            w.WriteInt32(id);
            w.WriteString(type->assemblyQualifiedName());
        }
        w.WriteInt32(static_cast<std::int32_t>(memberToId.size()));
        for (const auto& [m, id] : memberToId.entries()) {
            w.WriteInt32(id);
            w.WriteString(m->name());
            const std::int32_t* declaring = typeToId.find(m->declaringType());
            if (!declaring) throw std::runtime_error("The member " + m->name() + " has no declaring type");
            w.WriteInt32(*declaring);
        }

        // A set, so several components naming the same file cause its data to be written once.
        // Components that have died or have no filename add nothing.
        std::unordered_set<std::string> used;
        for (const auto& s : snapshots)
            for (const auto& store : s->memoryManagerCpnList)
                if (MemoryManager* m = store.get(); m && !m->filename.empty()) used.insert(m->filename);
        std::vector<std::pair<std::string, MemoryManager::BytesPtr>> assets;
        if (!used.empty())
            for (auto& entry : MemoryManager::dumpDatabase())
                if (used.count(entry.first)) assets.push_back(std::move(entry));
        // Counts the entries actually found: a filename without a database entry is left out and
        // raises no error.
        w.WriteInt32(static_cast<std::int32_t>(assets.size()));
        for (const auto& [key, bytes] : assets) {
            w.WriteString(key);
            w.WriteInt32(static_cast<std::int32_t>(bytes->size()));
            file.Bytes(bytes->data(), bytes->size());
        }

        w.WriteInt32(static_cast<std::int32_t>(snapshots.size()));
        for (const auto& s : snapshots) {
            // The last local id handed out, hence an upper bound for the local ids in the pairs
            // that follow.
            w.WriteInt32(s->idCmpt);
            auto pairs = [&](const auto& local, const auto& global) {
                w.WriteInt32(static_cast<std::int32_t>(local.size()));
                for (const auto& [key, id] : local.entries()) {
                    w.WriteInt32(id);
                    // The lookup cannot miss, because the merge above entered each key of each
                    // snapshot.
                    w.WriteInt32(*global.find(key));
                }
                // The pairs bypass FileWriter::Bytes and its size check, so the buffer is checked
                // here after each table.
                if (w.length() >= 64 * 1024) file.Flush();
            };
            pairs(s->typeToId, typeToId);
            pairs(s->instanceToId, instanceToId);
            pairs(s->memberToId, memberToId);
            // Counts records, not blocks: block boundaries leave no trace in the stream.
            w.WriteInt32(static_cast<std::int32_t>(s->recordCount));
            // Each record after its id and length, as the blocks hold them.
            for (const Bytes& block : s->recordBlocks) file.Bytes(block.data(), block.size());
        }
        // Buffered bytes must reach the compressor before finish closes the gzip stream.
        file.Flush();
        if (!gz.finish()) throw std::runtime_error("The snapshot stream cannot be compressed");
    } catch (...) {
        // Nothing of a failed file stays in the stream.
        stream.SetLength(start);
        throw;
    }
}

// The template bodies live in this source file, so other sources can link only against the stream
// types instantiated here. Another writer type needs its own pair of lines.
template void Serializer::SerializeObject(const Value&, MemoryStream&, int);
template void Serializer::SerializeObject(const Value&, RecordStream&, int);
template void Serializer::SerializeValue(const Value&, MemoryStream&, int);
template void Serializer::SerializeValue(const Value&, RecordStream&, int);

}  // namespace Brelum::SerializerMed
