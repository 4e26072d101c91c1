#include "platform/object.hpp"

#include <atomic>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace engine {

namespace {
std::atomic<std::int64_t> g_nextId{1};
const std::string kEmpty;
}  // namespace

Object::Object() : id_(g_nextId++), life_(std::make_shared<Liveness>()) {}

Object::~Object() { life_->alive = false; }

const std::string& Object::name() const { return alive_ ? name_ : kEmpty; }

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
        Log::Error(std::string("Exception while destroying '") + name_ + "': " + ex.what());
    } catch (...) {
        Log::Error("Exception while destroying '" + name_ + "'");
    }
    markDead();
}

}  // namespace engine
