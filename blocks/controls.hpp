// Pressable controls and buttons.
//
// A control is a condition that answers three questions: is it on, is it
// pressed, is it pointing. Buttons answer whether they are pressed, pointers
// (blocks/pointer.hpp) whether they point at something, and a plain control
// asks the controls on its cell's direct children, so a cell can group
// several buttons and pointers into one control. Press and Point turn a
// control into a condition of their own cell; MouseOffset, MouseSlide and
// CursorPosition report where the pointer is in the world.
//
// Mouse buttons: 0 left, 1 right, 2 middle (the wheel button). A button goes
// down or up in exactly one frame, the frame of the change.
#pragma once

#include "platform/math.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"
#include "runtime/state.hpp"

namespace engine {
class Input;
}

namespace Brelum {

class Controllable : public State {
public:
    // Each asks the direct children's controls in sibling order; the first
    // that answers true ends the search.
    bool isOn() override;
    virtual bool isPressed();
    virtual bool isPointing();

    // isPressed() as a plain function of the control, for a caller that keeps it
    // while the control lives (a live object's class never changes). A button
    // whose answer reads only the frame's input gives a test that does not touch
    // the control's memory.
    using PressedTest = bool (*)(Controllable*);
    virtual PressedTest pressedTest();

protected:
    enum class Question { On, Pressed, Pointing };
    bool SearchChildren(Question q);
};

class Pressable : public Controllable {
public:
    bool isPressed() override = 0;
};

class Press : public State {
public:
    engine::Ref<Controllable> Control;
    bool isOn() override;

private:
    // The control's test, kept with the liveness of the control it came from.
    engine::LifeKey testedControl_;
    Controllable::PressedTest test_ = nullptr;
};

class Point : public State {
public:
    engine::Ref<Controllable> Control;
    bool isOn() override;
};

class MouseButtonLeft : public Pressable {
public:
    bool isOn() override;
    bool isPressed() override;
    PressedTest pressedTest() override;
};

class MouseButtonLeftIn : public Pressable {
public:
    bool isOn() override;
    bool isPressed() override;
    PressedTest pressedTest() override;
};

class MouseButtonLeftOut : public Pressable {
public:
    bool isOn() override;
    bool isPressed() override;
    PressedTest pressedTest() override;
};

class MouseButtonRight : public Pressable {
public:
    bool isOn() override;
    bool isPressed() override;
    PressedTest pressedTest() override;
};

class MouseWheelButton : public Pressable {
public:
    bool isOn() override;
    bool isPressed() override;
    PressedTest pressedTest() override;
};

class MouseWheelButtonIn : public Pressable {
public:
    bool isOn() override;
    bool isPressed() override;
    PressedTest pressedTest() override;
};

class MouseWheelForward : public Pressable {
public:
    bool isOn() override;
    bool isPressed() override { return isOn(); }
};

class MouseWheelBackward : public Pressable {
public:
    bool isOn() override;
    bool isPressed() override { return isOn(); }
};

// The pointer's world point (through the main camera, screen depth 0) minus `reference`.
class MouseOffset : public Function {
public:
    engine::Vector3 reference;
    engine::Vector3 offset;
    void Trig() override;
};

// The pointer's world displacement since Init(), through the platform's main camera.
class MouseSlide : public Function {
public:
    engine::Vector3 x0;
    engine::Vector3 slide;
    void Init();
    void Trig() override;
};

// The point under the pointer on the main camera's near clip plane.
class CursorPosition : public Function {
public:
    float mousePositionX = 0, mousePositionY = 0, mousePositionZ = 0;
    void Trig() override;
};

// The current engine's input snapshot and frame clock, as the input
// conditions read them (nothing held, zero, without an engine).
namespace Pointer {
engine::Vector3 ScreenPosition();
const engine::Input* CurrentInput();
bool ButtonHeld(int b);
bool ButtonDown(int b);  // went down this frame
bool ButtonUp(int b);    // went up this frame
double FrameTime();      // scaled seconds since start, at the start of this frame
float DeltaTime();       // the frame's scaled delta
}

}  // namespace Brelum
