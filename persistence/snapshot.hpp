// The binary snapshot (".blk"): trees of cells with every component they
// carry, the values of the components' selected members and the bytes of the
// assets their asset blocks use; its writer `Serializer` and its reader
// `Deserializer` (namespace SerializerMed, apart from the XML scene file's
// classes).
//
// Stream (little-endian, see binary_stream.hpp), compressed as one gzip member:
//   version (int32, 100)
//   type count, then per type: global id, assembly-qualified name
//   member count, then per member: global id, name, global id of its declaring type
//   asset count, then per asset: key, byte length (int32), bytes
//   snapshot count, then per snapshot:
//     last local id; (local, global) pairs of its types, objects and members,
//     each list with its count; cell record count, then per cell: local id,
//     record length, record
//   cell record: parent id, active flag, name, end offset, then per component
//     its local id and its object record
//   object record: type id, end offset (from the start of the cell record),
//     then per member its local id and a value (or the Skip tag 1)
//   value: type id (or the Null tag 0), then the payload of its kind:
//     cell or component: its local id; asset: its identifier in the asset
//     cache; rectangle, vectors, quaternion, colour: their floats (32-bit
//     colour: bytes, integer vectors: int32); 4x4 matrix: 16 floats column by
//     column; enumeration: int32 (32-bit enumerations only); array: count,
//     then values; string, primitives; date-time: int64 with the kind in the
//     two top bits; list: (true, value) per item then false; dictionary:
//     (true, key, value) per entry then false; bounds, animation curve,
//     curve key, gradient: a nested object record; anything else: byte 2
//     then its JSON text (plain_json.hpp) with every {"instanceID":n}
//     carrying the referenced object's local id.
// Local ids count from 101 per snapshot, shared by cells, components, other
// objects, types and members, in order of first reference; global ids count
// from 0 per file. Objects are told apart by their instance number, which is
// never written.
//
// Writing never leaves a cut image: a save that fails yields no bytes and its
// error. The image is exactly the gzip member (no tail), so one tree saved
// twice gives the same bytes and the same asset key; readers still ignore any
// bytes after the member.
//
// Reading trusts nothing in the stream:
//   - the inflated stream is capped (`maxInflatedBytes`), counts can never
//     exceed what the bytes left could hold, strings and arrays likewise,
//     nesting of values is capped (`maxDepth`), and so are the cells and
//     components one read makes (`maxCells`, `maxComponents`); an end offset that does not
//     lie after the fields already read or lies past its cell record marks
//     the stream as damaged; a damaged stream builds nothing;
//   - components are created only of registered, creatable component types;
//     nested objects only of the four nested kinds; collections only of
//     registered element types; JSON values only of registered plain classes
//     and structures; cells and assets are never created from a value;
//   - a member is set only when the writer would have selected it for the
//     target's type (statics: only the pseudo-properties); anything else is
//     logged once per file and dropped;
//   - everything is built under an inactive holder cell; when reading fails
//     the holder is destroyed with everything under it and the target is
//     left as it was.
// The working state is static: one save or load at a time, on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "persistence/binary_stream.hpp"
#include "persistence/memory_manager.hpp"
#include "persistence/snapshot_members.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"

namespace Brelum::SerializerMed {

// Keys numbered in the order they came.
template <class K>
class OrderedIds {
public:
    // The id of the key; `next()` gives one to a new key.
    template <class F>
    std::int32_t get(const K& key, F&& next) {
        auto it = index_.find(key);
        if (it != index_.end()) return it->second;
        std::int32_t id = next();
        index_.emplace(key, id);
        order_.emplace_back(key, id);
        return id;
    }
    const std::int32_t* find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second;
    }
    const std::vector<std::pair<K, std::int32_t>>& entries() const { return order_; }
    size_t size() const { return order_.size(); }
    void clear() {
        index_.clear();
        order_.clear();
    }

private:
    std::unordered_map<K, std::int32_t> index_;
    std::vector<std::pair<K, std::int32_t>> order_;
};

// One tree of cells as written, or one snapshot section as read.
class SnapShot {
public:
    std::int32_t idCmpt = 100;
    std::vector<engine::Ref<MemoryManager>> memoryManagerCpnList;
    // Writer: local cell id -> its record.
    std::vector<std::pair<std::int32_t, MemoryStream>> cellRecords;
    OrderedIds<std::int64_t> instanceToId;
    OrderedIds<const engine::TypeInfo*> typeToId;
    OrderedIds<const engine::MemberInfo*> memberToId;
    // Reader: local ids -> what they stand for (none when unresolved).
    std::unordered_map<std::int32_t, const engine::TypeInfo*> localToGlobalTypeId;
    std::unordered_map<std::int32_t, std::int32_t> localToGlobalInstanceId;
    std::unordered_map<std::int32_t, const FastInvoke*> localToGlobalMemberId;
    // Reader: (local cell id, the record's bytes inside the inflated stream).
    std::vector<std::pair<std::int32_t, ByteSpan>> cellRecordViews;
};

class Serializer {
public:
    static inline std::int32_t idCounter = 0;
    static inline OrderedIds<const engine::TypeInfo*> typeToId;
    static inline OrderedIds<std::int64_t> instanceToId;
    static inline OrderedIds<const engine::MemberInfo*> memberToId;
    static std::unordered_map<const engine::TypeInfo*, std::vector<FastInvoke>>& customMembersCache();
    // Deepest nesting of values written.
    static inline int maxDepth = 64;
    // The deflate level of the file stream.
    static inline int compressionLevel = 6;

    // One snapshot of the tree under `cell` (which must have a parent).
    static std::shared_ptr<SnapShot> CreateSnapShot(engine::Node* cell);
    // Writes the file of the snapshots at the stream's position. Raises on failure.
    static void CreateBLK(const std::vector<std::shared_ptr<SnapShot>>& snapshots, MemoryStream& stream);
    static void ClearCache();

    static void SerializeCell(engine::Node* cell);
    static void SerializeObjectType(const engine::Value& object, MemoryStream& writer);
    static void SerializeObjectValue(const engine::Value& value, MemoryStream& writer);

    static std::int32_t GetInstanceIdId(std::int64_t instanceNumber);
    static std::int32_t GetIdByType(const engine::TypeInfo* type);
    static std::int32_t GetIdByMember(const engine::MemberInfo* member);

    // The members written for objects of the type (built once per type).
    static const std::vector<FastInvoke>& MembersOf(const engine::TypeInfo* type);
    // The text of a value that has no encoding.
    static std::string UnhandledType(const engine::TypeInfo* type);

private:
    static void SerializeValue(const engine::Value& value, MemoryStream& writer, int depth);
    static void SerializeObject(const engine::Value& object, MemoryStream& writer, int depth);
};

// Step timings of a read.
class Chrono {
public:
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<std::string, Clock::duration>> list;
    Clock::time_point prev = Clock::now();
    void AddStep(const std::string& name);
    void Log() const;
    // [-][d.]hh:mm:ss[.fffffff]
    static std::string TimeSpan(Clock::duration d);
};

class Deserializer {
public:
    struct PostApply {
        const FastInvoke* accessor;
        engine::Value target;
        engine::Value value;
    };
    static inline std::unordered_map<std::int32_t, const engine::TypeInfo*>* idToType = nullptr;
    static inline std::unordered_map<std::int32_t, std::unique_ptr<FastInvoke>>* idToMember = nullptr;
    static inline std::unordered_map<std::int32_t, engine::Ref<engine::Object>>* instanciationMap = nullptr;
    static inline std::vector<PostApply>* postApply = nullptr;

    // Stored type names to types: the registry by default.
    static inline std::function<const engine::TypeInfo*(std::string_view)> resolveType;
    // Limits of reading.
    static inline std::size_t maxInflatedBytes = 512u << 20;
    static inline int maxDepth = 64;
    static inline std::size_t maxCells = 1u << 20;
    static inline std::size_t maxComponents = 1u << 22;

    static bool CheckBlk(MemoryStream* stream);
    // Rebuilds every snapshot of the stream under the target; the rebuilt top
    // cells in order. Raises when the stream is damaged (nothing is then built).
    static std::vector<engine::Node*> DeserializeBlk(MemoryStream& stream, engine::Node* target);

    static const engine::TypeInfo* GetTypeById(std::int32_t localId);
    static const FastInvoke* GetMemberById(std::int32_t localId);
    static engine::Object* GetObjectById(std::int32_t localId);
    static std::int64_t GetObjectInstanceIdById(std::int32_t localId);

    static void DeserializeObjectType(StreamReader& reader, engine::Value& target, size_t recordEnd, int depth = 0);
    static engine::Value DeserializeObjectType(StreamReader& reader, size_t recordEnd, int depth);
    static engine::Value DeserializeObjectValue(StreamReader& reader, std::int32_t tag, size_t recordEnd, int depth);
    static engine::Value DeserializeObjectValue(StreamReader& reader, size_t recordEnd, int depth);

    // True for the nested kinds read as object records.
    static bool IsNestedKind(const engine::TypeInfo* type);
};

}  // namespace Brelum::SerializerMed
