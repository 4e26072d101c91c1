// Engine objects and weak references to them.
//
// Every engine object (node, component, mesh, material, texture, sprite,
// font) derives from Object: it has a process-unique instance id, a name and
// a destroyed state. Objects are never reached through owning raw pointers
// from other objects: a Ref<T> is a weak handle that reads as null once the
// object is destroyed, and keeps reading null after its memory is gone.
//
// Destroying an object is two steps: it is marked destroyed (every Ref reads
// null from then on) and its memory is released later, at a point where no
// walk of the frame can still hold it (see Engine's end of frame).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace engine {

class TypeInfo;

// Shared between an object and every handle to it; outlives the object.
struct Liveness {
    bool alive = true;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::int64_t instanceId() const { return id_; }
    // True once the object is destroyed (or marked for destruction at the end of the frame).
    bool destroyed() const { return !alive_; }
    bool pendingDestroy() const { return pendingDestroy_; }

    // The object's name; reading the name of a destroyed object gives "".
    virtual const std::string& name() const;
    virtual void setName(std::string n) { name_ = std::move(n); }

    // Run-time type of the object in the type registry (null for unregistered classes).
    virtual const TypeInfo* typeInfo() const;

    const std::shared_ptr<Liveness>& liveness() const { return life_; }

    // Destroy at the end of the current frame (after the end-of-frame tasks).
    static void Destroy(Object* o);
    // Destroy now: the object reads as missing at once.
    static void DestroyImmediate(Object* o);

protected:
    // Called once when the object is destroyed, before it reads as missing.
    virtual void onDestroyObject() {}
    void markDead() {
        alive_ = false;
        life_->alive = false;
    }
    friend class Engine;
    friend class Node;
    friend class Component;

private:
    std::int64_t id_;
    std::string name_;
    std::shared_ptr<Liveness> life_;
    bool alive_ = true;  // mirrors life_->alive without the indirection
    bool pendingDestroy_ = false;
    bool destroying_ = false;
    void destroyNow();
};

// True for null and for a destroyed object.
inline bool IsAlive(const Object* o) { return o != nullptr && !o->destroyed(); }

// Weak handle. `get()` is null when the object is gone.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = static_cast<const Object*>(p)->liveness();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.getRaw()), life_(o.lifeBlock()) {}

    T* get() const { return (ptr_ && life_ && life_->alive) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Set once, whether or not the object still lives.
    bool wasAssigned() const { return ptr_ != nullptr; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

    // Identity comparison: two handles to one object compare equal even after it is gone.
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return static_cast<const void*>(ptr_) == static_cast<const void*>(o.getRaw()) &&
               (ptr_ == nullptr || life_ == o.lifeBlock());
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    T* getRaw() const { return ptr_; }
    const std::shared_ptr<Liveness>& lifeBlock() const { return life_; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<Liveness> life_;
};

template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace engine
