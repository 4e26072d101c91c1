// Gesture conditions and the on-screen stick: conditions that refine another
// condition in time or space, a block that tells whether the pointer has
// moved, and a stick that moves a cell while it springs back.
//
//   DoubleClick  on at a left-button press at most `threshold` seconds after
//                the previous press (each press restarts the window)
//   Long         on while the wrapped condition has been on for at least
//                `duration` seconds
//   Window       on when the wrapped condition is found on at two evaluations
//                at most `duration` seconds apart
//   Move         on while the wrapped condition is on, once the pointer has
//                gone `distance` pixels or more from where it was when the
//                condition turned on (sticky until it turns off)
//   Velocity     on while the wrapped condition is on and the pointer moves at
//                `threshold` pixels per second or faster
//   hasMoved     block: `ans` latches once the pointer has moved more than
//                `distance` thousandths of the screen since Init()
//   VisualStick  plain component: each frame, while released, the controlled
//                cell moves by the stick's offset from its guide and the stick
//                returns halfway to the guide, snapping onto it when it is
//                nearer than `reset`
//
// The wrapped condition (`state`) is any condition of the scene, evaluated by
// its own cell (a heartbeat child); Long and Move detect its rising edge with
// a TriggerEvent record. Times are the platform's frame time in seconds since
// start; pointer positions are screen pixels. Long::Init, hasMoved::Init,
// VisualStick::release and VisualStick::take are bound by the scene to events
// or invoked by name.
#pragma once

#include <memory>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "runtime/dna.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

class DoubleClick : public State {
public:
    float threshold = 0.1f;  // seconds
    double t0 = 0;           // time of the last press
    bool isOn() override;
};

class Long : public State {
public:
    engine::Ref<State> state;
    float duration = 0;  // seconds
    double t0 = 0;
    std::shared_ptr<TriggerEvent> eventstate = std::make_shared<TriggerEvent>();
    bool isOn() override;
    void Init();
};

class Window : public State {
public:
    engine::Ref<State> state;
    double duration = 1;  // seconds
    double t0 = 0;
    bool isOn() override;
};

class Move : public State {
public:
    engine::Ref<State> state;
    float distance = 0;  // pixels
    engine::Vector3 x0, x;
    bool hasMoved = false;
    std::shared_ptr<TriggerEvent> eventstate = std::make_shared<TriggerEvent>();
    bool isOn() override;
};

class Velocity : public State {
public:
    engine::Ref<State> state;
    float threshold = 0;  // pixels per second
    engine::Vector3 x0, x;
    float velocity = 0;   // output, pixels per second
    bool isOn() override;
};

class hasMoved : public Function {
public:
    float distance = 0;  // thousandths of the screen size
    engine::Vector3 x0, x;
    bool ans = false;
    void Init();
    void Trig() override;
};

class VisualStick : public engine::Component {
public:
    engine::Ref<engine::Node> Controlled;
    engine::Ref<engine::Node> guide;
    engine::Ref<engine::Node> stick;
    float velocity = 1;
    float reset = 0.1f;  // world units
    bool released = true;

    void Update() override;
    void release() { released = true; }
    void take() { released = false; }
};

}  // namespace Brelum
