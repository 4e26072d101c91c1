// Touch and drag conditions: pointer presses on a box as events of its cell.
//
//   Touch        on in the frame a mouse button goes down over the container
//                collider; in its press-and-release mode (NG) on in the frame
//                the button comes up over the container after a press over
//                it, when the pointer has not moved beyond the allowed
//                distance (world units) in between
//   Drag         on in every frame of a press that began over the container,
//                once the pointer has moved farther than the threshold from
//                where the press began; off from the release (or, with
//                `staysUnder`, for good once the pointer leaves the container)
//   TouchNoMove  a press-and-release of the left button over the container,
//                movement measured in screen pixels along `direction`; armed
//                by Init() at the press, which a scene binds to a
//                pointer-down event or a block invokes by name
//
// Touch and Drag read one sample of the pointer per frame per class, taken at
// the first evaluation of any instance of the class in the frame (its
// `frame_obs` observes the frame number): the button flags of the frame, the
// pointer's world point through SwitchCamera::main at screen depth 0, and the
// collider under the pointer (MousePointer::Hit, blocks/pointer.hpp). Later
// instances in the frame read that sample, so the casts of a frame do not
// grow with the number of conditions. Without SwitchCamera::main both are off
// (the sample is still taken). TouchNoMove casts its own ray through the
// platform's designated main camera and is off without one.
#pragma once

#include "platform/math.hpp"
#include "platform/physics.hpp"
#include "runtime/observer.hpp"
#include "runtime/state.hpp"

namespace Brelum {

class Touch : public State {
public:
    enum class MouseButton : int { Left = 0, Rght = 1, Middle = 2 };

    engine::Ref<engine::Node> Target;         // when set, Container = its first collider at every evaluation
    engine::Ref<engine::Collider> pointed;    // the frame's pointed collider, from the sample
    engine::Ref<engine::Collider> Container;  // the collider that must be touched
    engine::Ref<engine::Node> Cell;           // output: the touched cell, or none
    bool AnyContainer = false;                // any collider counts: each press takes the pointed one
    bool NotContainer = false;                // a press counts only when it is not on Container
    bool hasMoved = false;                    // moved beyond the threshold since the press
    float moveThreshold = 0;                  // world units allowed between press and release (NG); 0: no test
    float timedThreshold = 0;                 // seconds over which the allowed movement shrinks to 0
    bool onenter = false;                     // the press was accepted
    bool NG = false;                          // press-and-release mode
    engine::Vector3 mousePosition0;           // world point of the pointer at the press
    float time0 = 0;                          // frame time of the press
    MouseButton mouseButton = MouseButton::Left;

    // The shared sample of the class.
    static Varevor::Observer frame_obs;
    static bool MouseDown[3], MouseUp[3];         // per button 0 to 2
    static engine::Vector3 mousePosition;         // world units
    static engine::Ref<engine::Collider> pointed_static;

    bool isOn() override;
    static void isOnStatic();
    float GetMoveThreshold() const;
    bool IsMouseDown() const;
    bool IsMouseUp() const;
    bool IsOnEnter() const { return onenter; }
    // The sample as a fresh process has it (between runs and tests).
    static void ResetStatics();

private:
    bool containerTest() const;
};

class Drag : public State {
public:
    enum class MouseButton : int { Left = 0, Rght = 1, Middle = 2 };

    engine::Ref<engine::Node> Target;
    engine::Ref<engine::Collider> pointed;
    engine::Ref<engine::Collider> Container;
    engine::Ref<engine::Node> Cell;
    bool AnyContainer = false;
    bool hasMoved = false;
    float moveThreshold = 0;   // world units; 0: any movement starts the drag
    float timedThreshold = 0;  // seconds over which the threshold shrinks to 0
    bool onenter = false;
    engine::Vector3 mousePosition0;
    float time0 = 0;
    MouseButton mouseButton = MouseButton::Left;
    bool staysUnder = false;  // the drag ends when the pointer leaves the container

    static Varevor::Observer frame_obs;
    static bool MouseDown[3], MouseUp[3];
    static engine::Vector3 mousePosition;
    static engine::Ref<engine::Collider> pointed_static;

    bool isOn() override;
    static void isOnStatic();
    float GetMoveThreshold() const;
    bool IsMouseDown() const;
    bool IsMouseUp() const;
    static void ResetStatics();
};

class TouchNoMove : public State {
public:
    engine::Ref<engine::Collider> pointed;
    engine::Ref<engine::Collider> Container;
    engine::Ref<engine::Node> Cell;
    bool AnyContainer = false;
    bool isEntered = false;       // the press found at Init was accepted
    bool hasMoved = false;        // cleared by Init; set from outside it counts as moved
    float threshold = 10;         // screen pixels
    engine::Vector3 x0;           // pointer position at Init, pixels
    engine::Vector3 direction;    // only the movement along it counts; zero: none

    void Init();
    bool OnEnter();
    bool HasMoved();
    bool OnExit();
    bool isOn() override;

private:
    // Casts the designated main camera's ray through the pointer; false without that camera.
    bool cast();
};

}  // namespace Brelum
