// Engine objects and weak references to them.
//
// Every engine object (node, component, mesh, material, texture, sprite,
// font) derives from Object: it has a process-unique instance id, a name and
// a destroyed state. Nodes and assets keep their names; a component's name is
// its node's, so components carry no name of their own. Objects are never reached through owning raw pointers
// from other objects: a Ref<T> is a weak handle that reads as null once the
// object is destroyed, and keeps reading null after its memory is gone.
//
// Destroying an object is two steps: it is marked destroyed (every Ref reads
// null from then on) and its memory is released later, at a point where no
// walk of the frame can still hold it (see Engine's end of frame).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace engine {

class TypeInfo;

namespace detail {
// The scene's structure version (see Engine::structureVersion): moved on by
// every change that can make a kept lookup wrong.
inline std::uint64_t g_structureVersion = 1;
}  // namespace detail

// Liveness of objects, kept apart from them in one table of generation
// counters: an object owns a slot while its memory lives, and its handles
// hold (slot, generation) and nothing else. The slot's counter is odd while
// the object lives and moves on when it is destroyed and again when the slot
// is reused, so a handle never reads a later occupant as its object. A
// counter never wraps: the slot whose last odd generation has been used is
// retired for good (12 bytes lost after 2^31 reuses), so an old handle can
// never match again. Beside the counters the table keeps each slot's object
// (from its construction until its memory is released), so a handle finds
// its object through the line its liveness check reads anyway, and the
// object's instance id, which the object itself then does not carry. Objects
// made together get neighbouring slots, so checking a cell's handles touches
// few cache lines.
struct LifeKey {
    std::uint32_t slot = 0;
    std::uint32_t gen = 0;
    bool operator==(const LifeKey&) const = default;
};

class Object;

namespace lifetable {
constexpr std::uint32_t kChunkBits = 16;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kMaxChunks = 1u << 14;
// The last generation a slot hands out; its slot is retired when it dies.
constexpr std::uint32_t kLastGeneration = 0xFFFFFFFFu;
extern std::uint32_t* g_chunks[kMaxChunks];
// The object of each slot while its memory lives (null once released).
extern Object** g_objects[kMaxChunks];
// The instance id of each slot's object while its memory lives.
extern std::int64_t* g_ids[kMaxChunks];
inline std::uint32_t Counter(LifeKey k) { return g_chunks[k.slot >> kChunkBits][k.slot & (kChunkSize - 1)]; }
inline Object* Occupant(LifeKey k) { return g_objects[k.slot >> kChunkBits][k.slot & (kChunkSize - 1)]; }
inline std::int64_t Id(LifeKey k) { return g_ids[k.slot >> kChunkBits][k.slot & (kChunkSize - 1)]; }
inline bool Alive(LifeKey k) { return k.gen != 0 && Counter(k) == k.gen; }
// The object `k` names while it lives, else null.
inline Object* Live(LifeKey k) { return Alive(k) ? Occupant(k) : nullptr; }
// The object `k` names while its memory lives (destroyed or not), else null.
inline Object* Held(LifeKey k) {
    if (k.gen == 0) return nullptr;
    const std::uint32_t c = Counter(k);
    return (c == k.gen || c == k.gen + 1) ? Occupant(k) : nullptr;
}
LifeKey Acquire();
void Place(LifeKey k, Object* o);
void Kill(LifeKey k);
void Release(LifeKey k);
}  // namespace lifetable

class Object {
public:
    // The empty name every nameless or destroyed object reads.
    static const std::string& noName();

    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Kept in the life table beside the object's slot (no run of the frame reads it).
    std::int64_t instanceId() const { return lifetable::Id(life_); }
    // True once the object is destroyed (or marked for destruction at the end of the frame).
    bool destroyed() const { return !alive_; }
    bool pendingDestroy() const { return pendingDestroy_; }

    // The object's name; reading the name of a destroyed object gives "".
    // The base keeps none (always ""); nodes, assets and components answer their own.
    virtual const std::string& name() const;
    virtual void setName(std::string) {}

    // Run-time type of the object in the type registry (null for unregistered classes).
    virtual const TypeInfo* typeInfo() const;

    LifeKey liveness() const { return life_; }

    // Engine objects come from per-size pools: objects of one class made one
    // after another sit side by side, so the frame's walks over them stream
    // through memory instead of hopping between unrelated allocations.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // A class aligned to a cache line (or less) whose size is a multiple of its
    // alignment gets aligned pool slots: chunks start on a line and the slots
    // of a class follow each other.
    static void* operator new(std::size_t size, std::align_val_t align);
    static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept;
    // Bytes of pool slots in use by live objects, and bytes of chunks the pools
    // took from the global heap (a memory report adds the first and leaves the
    // second out of the heap's own figure).
    struct PoolStats {
        std::size_t inUse = 0, chunks = 0;
    };
    static PoolStats poolStats();

    // Destroy at the end of the current frame (after the end-of-frame tasks).
    static void Destroy(Object* o);
    // Destroy now: the object reads as missing at once.
    static void DestroyImmediate(Object* o);

protected:
    // Called once when the object is destroyed, before it reads as missing.
    virtual void onDestroyObject() {}
    void markDead() {
        if (!alive_) return;
        alive_ = false;
        lifetable::Kill(life_);
    }
    friend class Engine;
    friend class Node;
    friend class Component;

private:
    LifeKey life_;
    // One byte of flags: the object's header ends 17 bytes in, and a derived
    // class's first fields take the room after it (see Component).
    bool alive_ : 1 = true;  // mirrors the life table without the indirection
    bool pendingDestroy_ : 1 = false;
    bool destroying_ : 1 = false;
    void destroyNow();
};

// True for null and for a destroyed object.
inline bool IsAlive(const Object* o) { return o != nullptr && !o->destroyed(); }

// Weak handle: one word, the object's life key. `get()` is null when the
// object is gone; two handles are equal when they name the same object,
// alive or not. T is an engine object class (Object reached without a
// virtual base), complete where the handle is read.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {
        if (p) life_ = static_cast<const Object*>(p)->liveness();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : life_(o.lifeBlock()) {}

    T* get() const {
        Object* o = lifetable::Live(life_);
        return o ? static_cast<T*>(o) : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Set once, whether or not the object still lives.
    bool wasAssigned() const { return life_.gen != 0; }
    void reset() { life_ = {}; }

    // Identity comparison: two handles to one object compare equal even after it is gone.
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return life_ == o.lifeBlock();
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    // The object while its memory lives, destroyed or not (null once it is released).
    T* getRaw() const {
        Object* o = lifetable::Held(life_);
        return o ? static_cast<T*>(o) : nullptr;
    }
    LifeKey lifeBlock() const { return life_; }

private:
    LifeKey life_;
};

template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace engine
