/*
 * Evaluates pointer gestures as conditions and drives an on-screen stick. The conditions keep
 * their memory (a time, a start position, a latch) in their own fields and update it inside
 * isOn(), so evaluating one is not a pure read. Long and Move pass their wrapped condition through
 * an edge record to restart that memory whenever the condition turns on. hasMoved works the other
 * way round: Init() sets the starting point and later Trig() calls measure from it.
 * VisualStick::Update() runs separately and acts only while the stick is released.
 */
#include "blocks/gestures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "blocks/controls.hpp"
#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

using Pointer::CurrentInput;
using Pointer::DeltaTime;

// The wrapped condition turned on since this record's last look at it.
bool RisingEdge(TriggerEvent& edge, State* state) {
    // Both fields are set on each call, so a new record needs no setup and a changed wrapped
    // condition is picked up.
    edge.trigger = TriggerType::OnEnter;
    SetRef(edge.state, state);
    return edge.isOn();
}

// Half the world height of the cell's collider; 0 for a cell without one.
float HalfHeight(engine::Node* cell) {
    const engine::Collider* c = cell->GetComponent<engine::Collider>();
    return c ? c->bounds().size.y * 0.5f : 0.0f;
}

}  // namespace

// Each press moves t0, so a third quick press counts as well. With a threshold of 0.1, presses at
// 5.00, 5.08 and 5.30 answer false, true (0.08) and false (0.22).
bool DoubleClick::isOn() {
    if (!Pointer::ButtonDown(0)) return false;
    const double now = Pointer::FrameTime();
    const double d = now - t0;
    t0 = now;
    return d <= threshold;
}

// Restarts the count: a condition that is already on must then last the full duration again.
void Long::Init() { t0 = Pointer::FrameTime(); }

bool Long::isOn() {
    State* s = state.get();
    if (!s) return false;
    if (!eventstate) eventstate = std::make_shared<TriggerEvent>();
    // The edge is looked at on each evaluation, even while the condition is off, so that the
    // record sees the off phases. With a duration of 2 and an edge at 10.0, the answer turns true
    // at 12.0.
    if (RisingEdge(*eventstate, s)) t0 = Pointer::FrameTime();
    return s->isOn() && Pointer::FrameTime() - t0 >= duration;
}

bool Window::isOn() {
    State* s = state.get();
    // Reads the stored result `on` and does not evaluate the condition. An off condition returns
    // before t0 changes, so t0 stays at the last time it was found on.
    if (!s || !s->on) return false;
    const double now = Pointer::FrameTime();
    const double d = now - t0;
    t0 = now;
    return d <= duration;
}

bool Move::isOn() {
    State* s = state.get();
    if (!s) {
        hasMoved = false;
        return false;
    }
    // Read before the edge test, so that x0 starts from this frame's position and not from an
    // older one.
    x = Pointer::ScreenPosition();
    if (!eventstate) eventstate = std::make_shared<TriggerEvent>();
    if (RisingEdge(*eventstate, s)) {
        hasMoved = false;
        x0 = x;
    }
    if (s->isOn()) {
        // The distance is a straight line from x0. With a distance of 10, a shift of (6, 8) is
        // exactly enough, and the latch then keeps the answer true even if the pointer comes back
        // to x0.
        if (hasMoved || (x - x0).magnitude() >= distance) {
            hasMoved = true;
            return true;
        }
        hasMoved = false;
        return false;
    }
    hasMoved = false;
    return false;
}

bool Velocity::isOn() {
    on = false;
    if (State* s = state.get()) {
        x = Pointer::ScreenPosition();
        const float moved = (x - x0).magnitude();
        const float dt = DeltaTime();
        // A frame of no duration (time stopped) has no speed to measure: a
        // still pointer reads 0 and a moved one an infinite speed, never NaN.
        if (dt > 0)
            velocity = moved / dt;
        else
            velocity = moved > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        if (s->isOn() && velocity >= threshold) on = true;
    }
    // Moves the reference even while the condition is off, so the speed covers the step since the
    // last evaluation and not the whole path since the condition turned on.
    x0 = x;
    return on;
}

// ---------------- hasMoved ----------------

void hasMoved::Init() {
    // Trig() measures from this x0, so Init() has to run at the start of each gesture; it also
    // releases the latch.
    x0 = x = Pointer::ScreenPosition();
    ans = false;
    if (debug) Debugger::Log(Cat("Init x=", engine::ToString(x), " | ans=", ans), this);
}

void hasMoved::Trig() {
    x = Pointer::ScreenPosition();
    const engine::Vector3 delta = x - x0;
    const engine::Input* in = CurrentInput();
    // Without an input the divisors are 1 and the shift stays in pixels.
    const float w = in ? static_cast<float>(in->screenWidth()) : 1.0f;
    const float h = in ? static_cast<float>(in->screenHeight()) : 1.0f;
    const engine::Vector3 relative = Dodovav::div(delta, engine::Vector3(w, h, 1));
    if (debug) Debugger::Log(Cat("screen ", w, " ", h), this);
    // On a 1000 by 500 screen a shift of (30, 20) becomes (0.03, 0.04), of length 0.05. A distance
    // of 40 means 0.04, so `ans` latches; a shift of exactly the limit does not.
    ans = ans || relative.magnitude() > distance / 1000;
    if (debug)
        Debugger::Log(Cat("Trig dx=", engine::ToString(delta), " | dk=", engine::ToString(relative), "| ans=", ans),
                      this);
}

// ---------------- VisualStick ----------------

void VisualStick::Update() {
    engine::Node* controlled = Controlled.get();
    engine::Node* g = guide.get();
    engine::Node* s = stick.get();
    // While the stick is taken, neither it nor the controlled cell is moved here.
    if (!released || !controlled || !g || !s) return;
    const float dt = DeltaTime();
    engine::Transform* st = s->transform();
    const engine::Vector3 gp = g->transform()->position();

    // The stick step: the stick stays within the guide; the controlled cell
    // moves by the stick's offset.
    const engine::Vector3 offset = st->position() - gp;
    const float m = offset.magnitude();
    const float angle = std::atan2(offset.y, offset.x);
    // A stick as large as its guide or larger is held on the guide's centre.
    const float r = std::max(HalfHeight(g) - HalfHeight(s), 0.0f);
    // Keeps the direction and shortens only the length to r. The offset was read before this step,
    // so the controlled cell's move below uses the unshortened one.
    if (m > r) st->setPosition(engine::Vector3(gp.x + r * std::cos(angle), gp.y + r * std::sin(angle), 0));
    controlled->transform()->Translate(engine::Vector3(offset.x * velocity * dt, offset.y * velocity * dt, 0),
                                       engine::Space::Self);

    // The return step: halfway back to the guide, onto it once nearer than `reset`.
    const engine::Vector3 half = (st->position() + gp) * 0.5f;
    // The halving is per frame, not scaled by dt. With a reset of 0.1, an offset of 1 goes to 0.5,
    // 0.25, 0.125, and then 0.0625 snaps to the guide. The snap ends the drift, since a remaining
    // offset would keep moving the controlled cell.
    st->setPosition((half - gp).magnitude() < reset ? gp : half);
}

// ---------------- registration ----------------

ENGINE_TYPE(DoubleClick, State) { r.field("threshold", &DoubleClick::threshold).field("t0", &DoubleClick::t0); }
ENGINE_TYPE(Long, State) {
    r.field("state", &Long::state)
        .field("duration", &Long::duration)
        .field("t0", &Long::t0)
        .field("eventstate", &Long::eventstate)
        .method("Init", &Long::Init);
}
ENGINE_TYPE(Window, State) {
    r.field("state", &Window::state).field("duration", &Window::duration).field("t0", &Window::t0);
}
ENGINE_TYPE(Move, State) {
    r.field("state", &Move::state)
        .field("distance", &Move::distance)
        .field("x0", &Move::x0)
        .field("x", &Move::x)
        .field("hasMoved", &Move::hasMoved)
        .field("eventstate", &Move::eventstate);
}
ENGINE_TYPE(Velocity, State) {
    r.field("state", &Velocity::state)
        .field("threshold", &Velocity::threshold)
        .field("x0", &Velocity::x0)
        .field("x", &Velocity::x)
        .field("velocity", &Velocity::velocity);
}
ENGINE_TYPE(hasMoved, Function) {
    r.field("distance", &hasMoved::distance)
        .field("x0", &hasMoved::x0)
        .field("x", &hasMoved::x)
        .field("ans", &hasMoved::ans)
        .method("Init", &hasMoved::Init)
        .method("Trig", &hasMoved::Trig);
}
ENGINE_TYPE(VisualStick, engine::Component) {
    r.field("Controlled", &VisualStick::Controlled)
        .field("guide", &VisualStick::guide)
        .field("stick", &VisualStick::stick)
        .field("velocity", &VisualStick::velocity)
        .field("reset", &VisualStick::reset)
        .field("released", &VisualStick::released)
        .method("release", &VisualStick::release)
        .method("take", &VisualStick::take);
}

}  // namespace Brelum
