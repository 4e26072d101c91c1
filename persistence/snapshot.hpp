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

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "persistence/binary_stream.hpp"
#include "persistence/memory_manager.hpp"
#include "persistence/snapshot_members.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"

namespace Brelum::SerializerMed {

// Keys (integers or pointers) numbered in the order they came: the entries in
// that order, and an index from key to id. Integer keys below 2^28 (instance
// numbers, handed out one after another) are indexed in pages of a direct
// table, so that neighbouring objects share cache lines and a look-up is two
// loads; other keys go through an open-addressing table of positions.
template <class K>
class OrderedIds {
public:
    // The id of the key; `next()` gives one to a new key.
    template <class F>
    std::int32_t get(const K& key, F&& next) {
        if constexpr (kPaged) {
            if (Paged(key)) {
                std::int32_t& slot = PageSlot(key);
                if (slot >= 0) return slot;
                slot = next();
                order_.emplace_back(key, slot);
                return slot;
            }
        }
        if ((hashed_ + 1) * 2 > slots_.size()) grow();
        size_t i = slot(key);
        if (slots_[i] >= 0) return order_[static_cast<size_t>(slots_[i])].second;
        const std::int32_t id = next();
        slots_[i] = static_cast<std::int32_t>(order_.size());
        order_.emplace_back(key, id);
        ++hashed_;
        return id;
    }
    const std::int32_t* find(const K& key) const {
        if constexpr (kPaged) {
            if (Paged(key)) {
                const size_t page = static_cast<size_t>(key) >> kPageBits;
                if (page >= pages_.size() || !pages_[page]) return nullptr;
                const std::int32_t* slot = &pages_[page][static_cast<size_t>(key) & (kPageSize - 1)];
                return *slot < 0 ? nullptr : slot;
            }
        }
        if (slots_.empty()) return nullptr;
        const std::int32_t at = slots_[slot(key)];
        return at < 0 ? nullptr : &order_[static_cast<size_t>(at)].second;
    }
    const std::vector<std::pair<K, std::int32_t>>& entries() const { return order_; }
    size_t size() const { return order_.size(); }
    void clear() {
        slots_.clear();
        order_.clear();
        pages_.clear();
        hashed_ = 0;
    }

private:
    static constexpr bool kPaged = std::is_integral_v<K>;
    static constexpr unsigned kPageBits = 10;
    static constexpr size_t kPageSize = size_t{1} << kPageBits;
    static constexpr std::uint64_t kPagedKeys = std::uint64_t{1} << 28;
    std::vector<std::int32_t> slots_;  // index into order_, -1 when free; a power of two long
    std::vector<std::pair<K, std::int32_t>> order_;
    std::vector<std::unique_ptr<std::int32_t[]>> pages_;  // ids of paged keys, -1 when none
    size_t hashed_ = 0;                                    // entries indexed by slots_
    static bool Paged(const K& key) {
        if constexpr (kPaged)
            return key >= 0 && static_cast<std::uint64_t>(key) < kPagedKeys;
        else
            return false;
    }
    std::int32_t& PageSlot(const K& key) {
        const size_t page = static_cast<size_t>(key) >> kPageBits;
        if (page >= pages_.size()) pages_.resize(page + 1);
        if (!pages_[page]) {
            pages_[page].reset(new std::int32_t[kPageSize]);
            std::fill_n(pages_[page].get(), kPageSize, -1);
        }
        return pages_[page][static_cast<size_t>(key) & (kPageSize - 1)];
    }
    static std::uint64_t Hash(const K& key) {
        std::uint64_t x;
        if constexpr (std::is_pointer_v<K>)
            x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        else
            x = static_cast<std::uint64_t>(key);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return x;
    }
    size_t slot(const K& key) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask)
            if (slots_[i] < 0 || order_[static_cast<size_t>(slots_[i])].first == key) return i;
    }
    void grow() {
        slots_.assign(std::max<size_t>(16, slots_.size() * 2), -1);
        const size_t mask = slots_.size() - 1;
        for (size_t at = 0; at < order_.size(); ++at) {
            if (Paged(order_[at].first)) continue;
            size_t i = Hash(order_[at].first) & mask;
            while (slots_[i] >= 0) i = (i + 1) & mask;
            slots_[i] = static_cast<std::int32_t>(at);
        }
    }
};

// Values by int32 id, for ids read from a stream: ids below a bound set by the
// number of entries expected sit in a vector (ids are handed out densely),
// any other id in a hash map, so that a hostile id costs no memory.
template <class T>
class IdTable {
public:
    void expect(size_t entries) { limit_ = std::max(limit_, entries * 4 + 1024); }
    void set(std::int32_t id, T value) {
        if (id >= 0 && static_cast<size_t>(id) < limit_) {
            if (static_cast<size_t>(id) >= dense_.size()) dense_.resize(static_cast<size_t>(id) + 1);
            dense_[static_cast<size_t>(id)] = {true, std::move(value)};
        } else {
            sparse_[id] = std::move(value);
        }
    }
    const T* find(std::int32_t id) const {
        if (id >= 0 && static_cast<size_t>(id) < dense_.size())
            return dense_[static_cast<size_t>(id)].first ? &dense_[static_cast<size_t>(id)].second : nullptr;
        if (sparse_.empty()) return nullptr;
        auto it = sparse_.find(id);
        return it == sparse_.end() ? nullptr : &it->second;
    }
    template <class F>
    void forEach(F&& f) const {
        for (const auto& [present, v] : dense_)
            if (present) f(v);
        for (const auto& [k, v] : sparse_) f(v);
    }

private:
    size_t limit_ = 1024;
    std::vector<std::pair<bool, T>> dense_;
    std::unordered_map<std::int32_t, T> sparse_;
};

// How a value of a type is stored (the rows of the value table, in their order).
enum class ValueCodec : std::uint8_t {
    Reference, Asset, Rect, Vector2, Vector2Int, Vector3, Vector3Int, Vector4, Quaternion, Matrix, Color, Color32,
    Enum, Array, String, Single, Bool, Byte, SByte, Double, Int32, Int16, Int64, UInt32, UInt16, UInt64, Char,
    DateTime, List, Dictionary, Nested, Json
};
struct ReadType {
    const engine::TypeInfo* type = nullptr;
    ValueCodec codec = ValueCodec::Json;
};

// One tree of cells as written, or one snapshot section as read.
class SnapShot {
public:
    std::int32_t idCmpt = 100;
    std::vector<engine::Ref<MemoryManager>> memoryManagerCpnList;
    // Writer: the cell records as the file holds them, each after its local id
    // and its length, in blocks handed to the compressor as they stand.
    std::vector<Bytes> recordBlocks;
    size_t recordCount = 0;
    void AppendRecord(std::int32_t id, const std::uint8_t* record, size_t length);
    // Writer: ids already given, in front of the ordered tables for the look-up
    // of every value and member (an id never changes once given): types and
    // members in direct-mapped caches by address, the types of the plain value
    // kinds (numbers, texts, vectors...) by kind, -1 until first met.
    struct CachedId {
        const void* key = nullptr;
        std::int32_t id = 0;
    };
    std::array<CachedId, 64> typeIds{}, memberIds{};
    std::array<std::int32_t, 64> kindTypeIds = [] {
        std::array<std::int32_t, 64> a{};
        a.fill(-1);
        return a;
    }();
    OrderedIds<std::int64_t> instanceToId;
    OrderedIds<const engine::TypeInfo*> typeToId;
    OrderedIds<const engine::MemberInfo*> memberToId;
    // Reader: local ids -> what they stand for (none when unresolved).
    IdTable<ReadType> localToGlobalTypeId;
    IdTable<std::int32_t> localToGlobalInstanceId;
    IdTable<const FastInvoke*> localToGlobalMemberId;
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
    // Over a MemoryStream (the public forms) or a RecordStream (cell records).
    template <class W>
    static void SerializeValue(const engine::Value& value, W& writer, int depth);
    template <class W>
    static void SerializeObject(const engine::Value& object, W& writer, int depth);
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
    static inline IdTable<engine::Ref<engine::Object>>* instanciationMap = nullptr;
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
    // How values of the type are stored.
    static ValueCodec CodecOf(const engine::TypeInfo* type);
};

}  // namespace Brelum::SerializerMed
