/*
 * Turns the frame's mouse input into conditions and world positions. The Pointer functions fetch
 * the current engine on each call and fall back to zero or false without one, and the buttons are
 * thin calls to them. A plain Controllable passes its question on to its children, while Press and
 * Point ask the one control they reference. The position blocks convert the screen position
 * through a camera and keep their previous outputs when there is none. MouseSlide needs Init()
 * before Trig(), since Init() stores the starting point that Trig() subtracts.
 */
#include "blocks/controls.hpp"

#include <typeinfo>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

bool Held(int b) { return Pointer::ButtonHeld(b); }
bool Down(int b) { return Pointer::ButtonDown(b); }
bool Up(int b) { return Pointer::ButtonUp(b); }
// Reads 0 without an engine, so neither wheel direction is on then.
float Wheel() {
    const engine::Input* in = Pointer::CurrentInput();
    return in ? in->mouseScrollDelta() : 0.0f;
}

}  // namespace

const engine::Input* Pointer::CurrentInput() {
    engine::Engine* e = engine::Engine::current();
    return e ? &e->service<engine::Input>() : nullptr;
}

engine::Vector3 Pointer::ScreenPosition() {
    const engine::Input* in = CurrentInput();
    return in ? in->mousePosition() : engine::Vector3::zero();
}

bool Pointer::ButtonHeld(int b) {
    const engine::Input* in = CurrentInput();
    return in && in->GetMouseButton(b);
}
bool Pointer::ButtonDown(int b) {
    const engine::Input* in = CurrentInput();
    return in && in->GetMouseButtonDown(b);
}
bool Pointer::ButtonUp(int b) {
    const engine::Input* in = CurrentInput();
    return in && in->GetMouseButtonUp(b);
}

double Pointer::FrameTime() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->clock.time() : 0.0;
}

float Pointer::DeltaTime() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->clock.deltaTime() : 0.0f;
}

// ---------------- Controllable ----------------

bool Controllable::SearchChildren(Question q) {
    if (!node()) return false;
    bool anyControl = false;
    const std::vector<engine::Node*>& children = node()->children();
    for (size_t i = 0; i < children.size(); ++i) {
        engine::Node* child = children[i];
        // The child list can still hold a node that is no longer alive, and asking it for
        // components must be avoided.
        if (!engine::IsAlive(child)) continue;
        Controllable* control = nullptr;
        const char* announce = nullptr;
        const char* success = ":True";
        bool answer = false;
        Pressable* pressable = child->GetComponent<Pressable>();
        Movable* movable = child->GetComponent<Movable>();
        // Chooses one control per child. For On, a Pressable wins over a Movable on the same
        // child, and the Movable is then not asked. A child without the kind that fits the
        // question still goes to the last branch, so a plain Controllable there searches its own
        // children in turn and groups can nest.
        if (q == Question::Pressed && pressable) {
            control = pressable;
            announce = "is pressable(";
        } else if (q == Question::Pointing && movable) {
            control = movable;
            announce = "is movable(";
        } else if (q == Question::On && pressable) {
            control = pressable;
            announce = "is pressable(";
        } else if (q == Question::On && movable) {
            control = movable;
            announce = "is pointing(";
        } else if (Controllable* any = child->GetComponent<Controllable>()) {
            control = any;
            announce = "is controlable(";
            success = "True";
        }
        if (!control) continue;
        anyControl = true;
        if (debug) engine::Log::Info(Cat("Controlable>>", child->name(), announce, TypeNameOf(control), ")"));
        // For On, the kind of control picks the call: a Pressable is asked isPressed(), a Movable
        // isPointing(), and any other control its own isOn(). Pressed and Pointing keep their
        // question whichever branch found the control.
        if (q == Question::Pressed || (q == Question::On && control == pressable))
            answer = control->isPressed();
        else if (q == Question::Pointing || (q == Question::On && control == movable))
            answer = control->isPointing();
        else
            answer = control->isOn();
        if (answer) {
            if (debug) engine::Log::Info(Cat("Controlable>>", child->name(), success));
            return true;
        }
    }
    if (debug && !anyControl) engine::Log::Info(Cat("Controlable>>", node()->name(), " has no controlable child"));
    return false;
}

bool Controllable::isOn() { return SearchChildren(Question::On); }
bool Controllable::isPressed() { return SearchChildren(Question::Pressed); }
bool Controllable::isPointing() { return SearchChildren(Question::Pointing); }

// ---------------- Press, Point ----------------

bool Press::isOn() {
    Controllable* c = Control.get();
    if (!c) return false;
    // The test is fetched again when the referenced control changes, because a test that reads
    // only input ignores its argument. Kept after a switch from a left to a right button, it would
    // go on answering for button 0.
    if (!test_ || Control.lifeBlock() != testedControl_) {
        test_ = c->pressedTest();
        testedControl_ = Control.lifeBlock();
    }
    if (debug && test_(c)) engine::Log::Info(node()->name());
    return test_(c);
}

bool Point::isOn() {
    Controllable* c = Control.get();
    return c ? c->isPointing() : false;
}

// ---------------- buttons ----------------

namespace {
// A button of exactly this class answers from the frame's input alone; an
// object of a subclass (which may answer otherwise) is asked itself.
template <class Button, bool (*Answer)(int), int B>
Controllable::PressedTest InputOnlyTest(Button* self) {
    // A subclass of MouseButtonLeft that overrides only isPressed() still inherits pressedTest(),
    // and the typeid check sends it to the general test. The qualified call skips virtual
    // dispatch, which would otherwise lead back into this function without end.
    if (typeid(*self) != typeid(Button)) return self->Controllable::pressedTest();
    // Answer and B are template arguments, so the lambda captures nothing and can convert to a
    // plain function pointer.
    return [](Controllable*) { return Answer(B); };
}
}  // namespace

Controllable::PressedTest Controllable::pressedTest() {
    // Calls through the virtual isPressed(), so it suits any control, but the control must be
    // alive when the test runs.
    return [](Controllable* c) { return c->isPressed(); };
}
Controllable::PressedTest MouseButtonLeft::pressedTest() { return InputOnlyTest<MouseButtonLeft, Held, 0>(this); }
Controllable::PressedTest MouseButtonLeftIn::pressedTest() { return InputOnlyTest<MouseButtonLeftIn, Down, 0>(this); }
Controllable::PressedTest MouseButtonLeftOut::pressedTest() { return InputOnlyTest<MouseButtonLeftOut, Up, 0>(this); }
Controllable::PressedTest MouseButtonRight::pressedTest() { return InputOnlyTest<MouseButtonRight, Held, 1>(this); }
Controllable::PressedTest MouseWheelButton::pressedTest() { return InputOnlyTest<MouseWheelButton, Held, 2>(this); }
Controllable::PressedTest MouseWheelButtonIn::pressedTest() { return InputOnlyTest<MouseWheelButtonIn, Down, 2>(this); }

bool MouseButtonLeft::isOn() { return Held(0); }
bool MouseButtonLeft::isPressed() { return Held(0); }
// Stores the answer in `on` as well as returning it; isPressed() asks the same question without
// writing.
bool MouseButtonLeftIn::isOn() { return on = Down(0); }
bool MouseButtonLeftIn::isPressed() { return Down(0); }
bool MouseButtonLeftOut::isOn() { return Up(0); }
bool MouseButtonLeftOut::isPressed() { return Up(0); }
bool MouseButtonRight::isOn() { return Held(1); }
bool MouseButtonRight::isPressed() { return Held(1); }
bool MouseWheelButton::isOn() { return Held(2); }
bool MouseWheelButton::isPressed() { return Held(2); }
bool MouseWheelButtonIn::isOn() { return Down(2); }
bool MouseWheelButtonIn::isPressed() { return Down(2); }
// The sign of the scroll delta gives the direction, and at exactly 0 both wheel conditions are
// false. They do not override pressedTest(), so Press reaches them through isPressed().
bool MouseWheelForward::isOn() { return Wheel() > 0; }
bool MouseWheelBackward::isOn() { return Wheel() < 0; }

// ---------------- pointer positions ----------------

namespace {
// Returns null after logging the block's type name, so each caller must return before using the
// camera, which leaves its outputs from the last successful run.
engine::Camera* MainOrReport(const Function* block) {
    engine::Camera* cam = SwitchCamera::main.get();
    if (!cam) Debugger::LogError(Cat(TypeNameOf(block), ": no main camera"));
    return cam;
}
}  // namespace

void MouseOffset::Trig() {
    engine::Camera* cam = MainOrReport(this);
    if (!cam) return;
    engine::Vector3 p = Pointer::ScreenPosition();
    // The z component is the depth passed to ScreenToWorldPoint, so it is fixed at 0 whatever the
    // input holds. With a world point of (3, 2, 0) and a reference of (1, 2, 0), offset becomes
    // (2, 0, 0).
    p.z = 0;
    offset = cam->ScreenToWorldPoint(p) - reference;
    if (debug) Debugger::Log(Cat(engine::ToString(offset), " offset with mouse from ", engine::ToString(reference)), this);
}

namespace {
// The pointer's world point at screen depth 0 through the main camera; false
// (with the error logged) when there is no main camera.
bool SlidePointerWorld(engine::Vector3& out) {
    // Takes the platform's main camera, not SwitchCamera::main, so it can differ from the camera
    // used by the other two position blocks.
    engine::Camera* cam = engine::Camera::main();
    if (!cam) {
        Debugger::LogError("MouseSlide: no main camera");
        return false;
    }
    engine::Vector3 p = Pointer::ScreenPosition();
    p.z = 0;
    out = cam->ScreenToWorldPoint(p);
    return true;
}
}  // namespace

void MouseSlide::Init() {
    engine::Vector3 w;
    // Without a camera x0 keeps its earlier value, and later slides are measured from that.
    if (SlidePointerWorld(w)) x0 = w;
}

void MouseSlide::Trig() {
    engine::Vector3 w;
    // Both points are world points taken at their own moment, so camera movement since Init()
    // counts too. From x0 (2, 1, 0) to w (5, 1, 0), slide is (3, 0, 0).
    if (SlidePointerWorld(w)) slide = w - x0;
}

void CursorPosition::Trig() {
    engine::Camera* cam = MainOrReport(this);
    if (!cam) return;
    // Only the ray's origin is reported; its direction is dropped.
    engine::Ray ray = cam->ScreenPointToRay(Pointer::ScreenPosition());
    mousePositionX = ray.origin.x;
    mousePositionY = ray.origin.y;
    mousePositionZ = ray.origin.z;
}

// ---------------- registration ----------------

ENGINE_TYPE(Controllable, State) {
    r.method("isPressed", &Controllable::isPressed).method("isPointing", &Controllable::isPointing);
}
// Its isPressed() is pure virtual, so no instance can be created, but the buttons below need it as
// their registered base.
ENGINE_TYPE(Pressable, Controllable) { r.abstract(); }
ENGINE_TYPE(Press, State) { r.field("Control", &Press::Control); }
ENGINE_TYPE(Point, State) { r.field("Control", &Point::Control); }
ENGINE_TYPE(MouseButtonLeft, Pressable) {}
ENGINE_TYPE(MouseButtonLeftIn, Pressable) {}
ENGINE_TYPE(MouseButtonLeftOut, Pressable) {}
ENGINE_TYPE(MouseButtonRight, Pressable) {}
ENGINE_TYPE(MouseWheelButton, Pressable) {}
ENGINE_TYPE(MouseWheelButtonIn, Pressable) {}
ENGINE_TYPE(MouseWheelForward, Pressable) {}
ENGINE_TYPE(MouseWheelBackward, Pressable) {}
ENGINE_TYPE(MouseOffset, Function) {
    r.field("reference", &MouseOffset::reference).field("offset", &MouseOffset::offset).method("Trig", &MouseOffset::Trig);
}
ENGINE_TYPE(MouseSlide, Function) {
    r.field("x0", &MouseSlide::x0)
        .field("slide", &MouseSlide::slide)
        .method("Init", &MouseSlide::Init)
        .method("Trig", &MouseSlide::Trig);
}
ENGINE_TYPE(CursorPosition, Function) {
    r.field("mousePositionX", &CursorPosition::mousePositionX)
        .field("mousePositionY", &CursorPosition::mousePositionY)
        .field("mousePositionZ", &CursorPosition::mousePositionZ)
        .method("Trig", &CursorPosition::Trig);
}

}  // namespace Brelum
