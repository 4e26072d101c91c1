/*
 * Answers containment questions on demand: each isOn() resolves its references again and is false
 * when one it needs is null. In, InWorld and isUnder compute from current world bounds and change
 * no field. IsInside and Over instead read the collider their pointer last stored, and write
 * Container or Cell while answering, so calling them also updates what other blocks read from
 * those fields.
 */
#include "blocks/containment.hpp"

#include "assembly/switch_camera.hpp"
#include "blocks/controls.hpp"
#include "platform/camera.hpp"
#include "platform/log.hpp"
#include "platform/render.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

// The ray of SwitchCamera::main through the pointer meets `b`; false without a main camera.
bool PointerRayMeets(const engine::Bounds& b) {
    engine::Camera* cam = SwitchCamera::main.get();
    if (!cam) return false;
    return engine::Physics::IntersectRay(b, cam->ScreenPointToRay(Pointer::ScreenPosition()));
}

}  // namespace

bool In::isOn() {
    const engine::Collider* a = Container.get();
    const engine::Collider* b = Content.get();
    if (!a || !b) return false;
    return a->bounds().Intersects(b->bounds());
}

bool InWorld::isOn() {
    engine::Node* cell = Cell.get();
    if (!cell) return false;
    const auto* sprite = cell->GetComponent<engine::SpriteRenderer>();
    return sprite && PointerRayMeets(sprite->bounds());
}

bool isUnder::isOn() {
    engine::Node* cell = Cell.get();
    const engine::Collider* collider = cell ? cell->GetComponent<engine::Collider>() : nullptr;
    if (!collider) {
        if (debug) Debugger::Log("isUnder", this);
        return false;
    }
    return PointerRayMeets(collider->bounds());
}

bool IsInside::isOn() {
    Movable* pointer = Pointer.get();
    if (!pointer) return false;
    // Written only while something is pointed, so a null here leaves the last Container for the
    // test below.
    if (engine::Collider* p = pointer->pointed.get()) SetRef(Container, p->node());
    if (debug) Debugger::Log(Cat("Overed ", Container), this);
    engine::Node* cell = Cell.get();
    engine::Node* container = Container.get();
    if (!cell || !container) return false;
    const bool inside = container->IsChildOf(cell);
    if (inside && debug) Debugger::Log(Cat("Overed ", Container, "| Cell ", Cell), this);
    return inside;
}

bool Over::isOn() {
    Movable* pointer = Pointer.get();
    if (!pointer) return false;
    // Cleared before the tests, so Cell is null after a false answer unless AnyContainer finds a
    // collider. A missing Pointer returns earlier and leaves Cell as it was.
    Cell.reset();
    engine::Collider* p = pointer->pointed.get();
    if (AnyContainer) {
        // Container takes p even when p is null. That makes the equality test below hold for
        // whatever is pointed, while pointing at nothing still fails on the null check.
        SetRef(Container, p);
        if (p) SetRef(Cell, p->node());
    }
    engine::Collider* container = Container.get();
    if (!container || !p || p != container) return false;
    if (debug) engine::Log::Info(p->name());
    SetRef(Cell, container->node());
    return true;
}

ENGINE_TYPE(In, State) { r.field("Container", &In::Container).field("Content", &In::Content); }
ENGINE_TYPE(InWorld, State) { r.field("Cell", &InWorld::Cell); }
ENGINE_TYPE(isUnder, State) { r.field("Cell", &isUnder::Cell); }
ENGINE_TYPE(IsInside, State) {
    r.field("Pointer", &IsInside::Pointer).field("Container", &IsInside::Container).field("Cell", &IsInside::Cell);
}
ENGINE_TYPE(Over, State) {
    r.field("Pointer", &Over::Pointer)
        .field("Container", &Over::Container)
        .field("Cell", &Over::Cell)
        .field("AnyContainer", &Over::AnyContainer);
}

}  // namespace Brelum
