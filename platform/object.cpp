#include "platform/object.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace engine {

namespace {
std::atomic<std::int64_t> g_nextId{1};
const std::string kEmpty;
}  // namespace

// ---------------- object pools ----------------
//
// Size classes of 16 bytes up to 4 KiB; larger objects use the global heap.
// Each class hands out slots from 64 KiB chunks in address order and reuses
// freed slots first; once every slot of a class is given back (a scene torn
// down), it starts again from its first chunk, so a rebuilt scene lies in
// memory in the order it is made rather than the order it was freed. Chunks start on a cache line, so a class whose size is a
// multiple of 64 bytes gets slots that each start a line. Chunks are never returned: engine objects are recycled
// in place. Under the sanitizers every object uses the global heap, so that
// use-after-free stays detectable.
namespace {
constexpr std::size_t kGrain = 16;
constexpr std::size_t kMaxPooled = 4096;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kChunkAlign = 64;

struct SizeClass {
    void* freeList = nullptr;
    char* bump = nullptr;
    char* end = nullptr;
    // Its chunks in the order they were taken, the next one to bump through, and
    // its slots in use: when the last goes (a scene torn down), the free list is
    // dropped and the chunks are handed out again from the first, in address
    // order, instead of in the scattered order the frees left.
    std::vector<char*> chunks;
    std::size_t next = 0, live = 0;
};

struct Pools {
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    SizeClass classes[kMaxPooled / kGrain + 1];
    std::size_t inUse = 0;       // bytes of slots handed out and not given back
    std::size_t chunkBytes = 0;  // bytes of chunks taken from the global heap
};

Pools& pools() {
    static Pools* p = new Pools();  // never destroyed: objects may outlive static destruction
    return *p;
}

struct PoolLock {
    Pools& p;
    explicit PoolLock(Pools& pp) : p(pp) {
        while (p.lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~PoolLock() { p.lock.clear(std::memory_order_release); }
};

#if defined(BRELUM_SANITIZE_BUILD) || defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif
}  // namespace

void* Object::operator new(std::size_t size) {
    if (!kPooling || size > kMaxPooled) return ::operator new(size);
    const std::size_t slot = (size + kGrain - 1) / kGrain * kGrain;
    Pools& p = pools();
    PoolLock lk(p);
    SizeClass& c = p.classes[slot / kGrain];
    p.inUse += slot;
    ++c.live;
    if (c.freeList) {
        void* out = c.freeList;
        c.freeList = *static_cast<void**>(out);
        return out;
    }
    if (c.bump == nullptr || c.bump + slot > c.end) {
        const std::size_t bytes = std::max(kChunk, slot * 8);
        if (c.next < c.chunks.size()) {
            c.bump = c.chunks[c.next++];
        } else {
            c.bump = static_cast<char*>(::operator new(bytes, std::align_val_t{kChunkAlign}));
            c.chunks.push_back(c.bump);
            c.next = c.chunks.size();
            p.chunkBytes += bytes;
        }
        c.end = c.bump + bytes;
    }
    void* out = c.bump;
    c.bump += slot;
    return out;
}

void Object::operator delete(void* ptr, std::size_t size) noexcept {
    if (!ptr) return;
    if (!kPooling || size > kMaxPooled) {
        ::operator delete(ptr);
        return;
    }
    const std::size_t slot = (size + kGrain - 1) / kGrain * kGrain;
    Pools& p = pools();
    PoolLock lk(p);
    SizeClass& c = p.classes[slot / kGrain];
    p.inUse -= slot;
    if (--c.live == 0) {
        c.freeList = nullptr;
        c.bump = nullptr;
        c.next = 0;
        return;
    }
    *static_cast<void**>(ptr) = c.freeList;
    c.freeList = ptr;
}

namespace {
bool pooledAligned(std::size_t size, std::align_val_t align) {
    const std::size_t a = static_cast<std::size_t>(align);
    const std::size_t slot = (size + kGrain - 1) / kGrain * kGrain;
    return kPooling && size <= kMaxPooled && a <= kChunkAlign && slot % a == 0;
}
}  // namespace

void* Object::operator new(std::size_t size, std::align_val_t align) {
    if (pooledAligned(size, align)) return Object::operator new(size);
    return ::operator new(size, align);
}

void Object::operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
    if (!p) return;
    if (pooledAligned(size, align)) {
        Object::operator delete(p, size);
        return;
    }
    ::operator delete(p, align);
}

Object::PoolStats Object::poolStats() {
    Pools& p = pools();
    PoolLock lk(p);
    return {p.inUse, p.chunkBytes};
}

// ---------------- life table ----------------

namespace lifetable {
std::uint32_t* g_chunks[kMaxChunks];
Object** g_objects[kMaxChunks];
std::int64_t* g_ids[kMaxChunks];

namespace {
struct Table {
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    std::uint32_t next = 1;  // slot 0 is never handed out
    std::vector<std::uint32_t> freeSlots;
};
Table& table() {
    static Table* t = new Table();  // never destroyed: handles may be read during static destruction
    return *t;
}
struct TableLock {
    Table& t;
    explicit TableLock(Table& tt) : t(tt) {
        while (t.lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~TableLock() { t.lock.clear(std::memory_order_release); }
};
std::uint32_t& counter(std::uint32_t slot) { return g_chunks[slot >> kChunkBits][slot & (kChunkSize - 1)]; }
// The instance id of a slot's object, written when the object is made.
std::int64_t& idOf(std::uint32_t slot) { return g_ids[slot >> kChunkBits][slot & (kChunkSize - 1)]; }
}  // namespace

LifeKey Acquire() {
    Table& t = table();
    TableLock lk(t);
    std::uint32_t slot;
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        slot = t.next++;
        std::uint32_t chunk = slot >> kChunkBits;
        if (chunk >= kMaxChunks) throw std::bad_alloc();
        if (!g_chunks[chunk]) {
            g_objects[chunk] = new Object*[kChunkSize]();
            g_ids[chunk] = new std::int64_t[kChunkSize]();
            g_chunks[chunk] = new std::uint32_t[kChunkSize]();
        }
    }
    std::uint32_t& c = counter(slot);
    c = (c + 1) | 1u;  // odd: alive, and past every generation handed out before
    return {slot, c};
}

void Place(LifeKey k, Object* o) { g_objects[k.slot >> kChunkBits][k.slot & (kChunkSize - 1)] = o; }

void Kill(LifeKey k) {
    if (k.gen == 0) return;
    std::uint32_t& c = counter(k.slot);
    if (c == k.gen) c = k.gen + 1;  // even: dead
}

void Release(LifeKey k) {
    if (k.gen == 0) return;
    Kill(k);
    Place(k, nullptr);  // the memory goes: no handle reaches it from now on
    // The counter would wrap to generations handed out before: retire the slot.
    if (k.gen >= kLastGeneration) return;
    Table& t = table();
    TableLock lk(t);
    t.freeSlots.push_back(k.slot);
}
}  // namespace lifetable

Object::Object() : life_(lifetable::Acquire()) {
    lifetable::Place(life_, this);
    lifetable::idOf(life_.slot) = g_nextId++;
}

Object::~Object() { lifetable::Release(life_); }

const std::string& Object::noName() { return kEmpty; }
const std::string& Object::name() const { return kEmpty; }

void Object::Destroy(Object* o) {
    if (!IsAlive(o) || o->pendingDestroy_) return;
    Engine* e = Engine::current();
    if (!e) {
        o->destroyNow();
        return;
    }
    o->pendingDestroy_ = true;
    e->queueDestroy(o);
}

void Object::DestroyImmediate(Object* o) {
    if (!IsAlive(o)) return;
    o->destroyNow();
}

void Object::destroyNow() {
    if (destroying_ || !alive_) return;
    destroying_ = true;
    try {
        onDestroyObject();
    } catch (const std::exception& ex) {
        Log::Error(std::string("Exception while destroying '") + name() + "': " + ex.what());
    } catch (...) {
        Log::Error("Exception while destroying '" + name() + "'");
    }
    markDead();
}

}  // namespace engine
