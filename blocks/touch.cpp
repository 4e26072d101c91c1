/*
 * Turns pointer presses, releases and movement into conditions that scene states evaluate through
 * isOn(). Touch and Drag first refresh a per-class static sample when the frame number has
 * changed, copy the pointed collider from it, and then step a small press state held in `onenter`,
 * `hasMoved` and `mousePosition0`. TouchNoMove shares nothing with them: Init() must run in the
 * frame of the press to record the start and the acceptance, and later isOn() calls check movement
 * and release. In all three, `Cell` reports the node of the accepted collider.
 */
#include "blocks/touch.hpp"

#include <algorithm>

#include "assembly/switch_camera.hpp"
#include "blocks/controls.hpp"
#include "blocks/pointer.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

// Touch and Drag each own a full set of these statics, so evaluating one class does not refresh
// the other's sample.
Varevor::Observer Touch::frame_obs;
bool Touch::MouseDown[3] = {false, false, false};
bool Touch::MouseUp[3] = {false, false, false};
engine::Vector3 Touch::mousePosition;
engine::Ref<engine::Collider> Touch::pointed_static;

Varevor::Observer Drag::frame_obs;
bool Drag::MouseDown[3] = {false, false, false};
bool Drag::MouseUp[3] = {false, false, false};
engine::Vector3 Drag::mousePosition;
engine::Ref<engine::Collider> Drag::pointed_static;

namespace {

using Pointer::ButtonDown;
using Pointer::ButtonUp;

// The sample of one class: the button edges of the frame, the pointer's world
// point through SwitchCamera::main (kept from the last sample while there is
// no main camera) and the collider under the pointer.
template <class C>
void TakeSample() {
    // The edges are copied for all three buttons because instances sharing the sample may watch
    // different ones.
    for (int b = 0; b < 3; ++b) {
        C::MouseDown[b] = ButtonDown(b);
        C::MouseUp[b] = ButtonUp(b);
    }
    if (engine::Camera* cam = SwitchCamera::main.get()) {
        engine::Vector3 p = Pointer::ScreenPosition();
        p.z = 0;
        C::mousePosition = cam->ScreenToWorldPoint(p);
    }
    SetRef(C::pointed_static, MousePointer::Hit());
}

template <class C>
void ResetSample() {
    // Emptying the observer makes the next evaluation take a new sample, even if the frame number
    // happens to equal the last one seen.
    C::frame_obs.previous = engine::Value();
    for (int b = 0; b < 3; ++b) C::MouseDown[b] = C::MouseUp[b] = false;
    C::mousePosition = engine::Vector3::zero();
    C::pointed_static.reset();
}

// The sample's flag for one button; a button number outside 0 to 2 never goes down or up.
bool Flag(const bool (&flags)[3], int b) { return b >= 0 && b < 3 && flags[b]; }

// The three flags as an array of booleans, for scene data and binders.
engine::Array<bool> Flags(const bool (&flags)[3]) {
    // A new array is filled on each call, so changing the returned one does not alter the sample.
    engine::Array<bool> a(3);
    for (size_t b = 0; b < 3; ++b) a.Set(b, flags[b]);
    return a;
}
engine::Array<bool> TouchDown() { return Flags(Touch::MouseDown); }
engine::Array<bool> TouchUp() { return Flags(Touch::MouseUp); }
engine::Array<bool> DragDown() { return Flags(Drag::MouseDown); }
engine::Array<bool> DragUp() { return Flags(Drag::MouseUp); }

// The allowed movement: `moveThreshold`, shrinking linearly to 0 over
// `timedThreshold` seconds after the press when that is positive.
float MoveThreshold(float moveThreshold, float timedThreshold, float time0) {
    // Returning here also keeps zero out of the division below.
    if (timedThreshold <= 0) return moveThreshold;
    // With a threshold of 2 and a time of 4 seconds, 1 second after the press leaves 0.75, so 1.5
    // is allowed. After 4 seconds the factor turns negative and the maximum holds the result at 0.
    const double left = 1.0 - (Pointer::FrameTime() - static_cast<double>(time0)) / static_cast<double>(timedThreshold);
    return std::max(static_cast<float>(moveThreshold * left), 0.0f);
}

engine::Collider* FirstCollider(engine::Node* cell) { return cell->GetComponent<engine::Collider>(); }

}  // namespace

// ---------------- Touch ----------------

void Touch::isOnStatic() { TakeSample<Touch>(); }
void Touch::ResetStatics() { ResetSample<Touch>(); }

float Touch::GetMoveThreshold() const { return MoveThreshold(moveThreshold, timedThreshold, time0); }
// The enumerators' values are the button numbers, so the cast gives the index into the flags
// directly.
bool Touch::IsMouseDown() const { return Flag(MouseDown, static_cast<int>(mouseButton)); }
bool Touch::IsMouseUp() const { return Flag(MouseUp, static_cast<int>(mouseButton)); }

bool Touch::containerTest() const {
    const engine::Collider* p = pointed.get();
    // Pointing at nothing fails in both modes, so `NotContainer` still needs some collider under
    // the pointer.
    if (!p) return false;
    // The comparison is inverted by `NotContainer`: the container itself passes when it is false,
    // any other collider when it is true.
    return (p == Container.get()) != NotContainer;
}

bool Touch::isOn() {
    // This runs at every evaluation, so with a Target set, a container picked by `AnyContainer` at
    // the press lasts only until the next call.
    if (engine::Node* t = Target.get()) SetRef(Container, FirstCollider(t));
    // The sample must be refreshed before `pointed` and the button flags are read, or this
    // instance would act on an earlier frame.
    if (frame_obs.OnChange(Debugger::FrameNumber())) isOnStatic();
    SetRef(pointed, pointed_static.get());
    if (!SwitchCamera::main.get()) {
        on = false;
        return false;
    }
    // Never a second stimulation in the frame the condition turns off.
    stimulateTwice = false;
    // Outside NG mode an accepted press lasts for one evaluation, which makes the condition true
    // only in the frame of the press.
    if (!NG) onenter = false;
    if (IsMouseDown()) {
        hasMoved = false;
        mousePosition0 = mousePosition;
        time0 = static_cast<float>(Pointer::FrameTime());
        // The pick comes before the test so that any pointed collider passes it. Combined with
        // `NotContainer` no press can pass, since the container then always equals the pointed
        // collider.
        if (AnyContainer) SetRef(Container, pointed.get());
        if (!containerTest()) {
            Cell.reset();
            onenter = false;
            return false;
        }
        // `pointed` is not null here, because containerTest() has just passed.
        SetRef(Cell, pointed->node());
        onenter = true;
    }
    if (!NG) return onenter;
    if (!onenter) return false;
    // Once set, the flag stays for the rest of the press: with 0.5 allowed, moving 0.6 away and
    // coming back still counts as moved. The test precedes the release check, so movement in the
    // release frame counts as well.
    if (moveThreshold != 0 && !hasMoved) hasMoved = (mousePosition0 - mousePosition).magnitude() > GetMoveThreshold();
    if (!IsMouseUp()) return false;
    // The release ends the press whatever its outcome, so another release needs a new accepted
    // press first. A press and release within one frame pass through both parts in a single call.
    onenter = false;
    if (containerTest() && !hasMoved) {
        SetRef(Cell, pointed->node());
        hasMoved = false;
        if (debug) Debugger::Log(Cat("Touch ", Cell), this);
        return true;
    }
    // A release elsewhere, or after too much movement, withdraws the cell that was set at the
    // press.
    Cell.reset();
    hasMoved = false;
    return false;
}

// ---------------- Drag ----------------

void Drag::isOnStatic() { TakeSample<Drag>(); }
void Drag::ResetStatics() { ResetSample<Drag>(); }

float Drag::GetMoveThreshold() const { return MoveThreshold(moveThreshold, timedThreshold, time0); }
bool Drag::IsMouseDown() const { return Flag(MouseDown, static_cast<int>(mouseButton)); }
bool Drag::IsMouseUp() const { return Flag(MouseUp, static_cast<int>(mouseButton)); }

bool Drag::isOn() {
    if (engine::Node* t = Target.get()) SetRef(Container, FirstCollider(t));
    if (frame_obs.OnChange(Debugger::FrameNumber())) isOnStatic();
    // The collider is copied into the instance, so it stays readable there until the next
    // evaluation.
    SetRef(pointed, pointed_static.get());
    if (!SwitchCamera::main.get()) {
        on = false;
        return false;
    }
    stimulateTwice = false;
    engine::Collider* p = pointed.get();
    if (IsMouseDown()) {
        hasMoved = false;
        mousePosition0 = mousePosition;
        time0 = static_cast<float>(Pointer::FrameTime());
        if (AnyContainer) SetRef(Container, p);
        // The null test is needed because an empty `pointed` and an empty `Container` would
        // otherwise compare equal and start a drag over nothing.
        if (!p || p != Container.get()) {
            Cell.reset();
            onenter = false;
            return false;
        }
        SetRef(Cell, p->node());
        onenter = true;
    } else if (!onenter) {
        // Without an accepted press there is nothing to follow. A press frame goes on below, so
        // its release is noticed even in the same frame.
        return false;
    }
    // Without `staysUnder` the cell remains the one from the press, even while the pointer is over
    // something else.
    if (staysUnder && p) SetRef(Cell, p->node());
    // No special case for a zero threshold: any movement counts.
    if (!hasMoved) hasMoved = (mousePosition0 - mousePosition).magnitude() > GetMoveThreshold();
    // This comes before the result, so the release frame is already off. Clearing `onenter` means
    // that returning to the container does not resume the drag; a new press is needed.
    if (IsMouseUp() || (staysUnder && (!p || p != Container.get()))) {
        Cell.reset();
        onenter = false;
        hasMoved = false;
        return false;
    }
    // During this wait `Cell` is already set although the condition is still off.
    if (!hasMoved) return false;
    if (debug) Debugger::Log(Cat("Drag ", Cell), this);
    return true;
}

// ---------------- TouchNoMove ----------------

bool TouchNoMove::cast() {
    // This camera is found independently of SwitchCamera::main, so this condition can work while
    // Touch and Drag are off, and the reverse.
    engine::Camera* cam = engine::Camera::main();
    engine::Engine* e = engine::Engine::current();
    if (!cam || !e) return false;
    engine::RaycastHit hit;
    e->service<engine::Physics>().Raycast(cam->ScreenPointToRay(Pointer::ScreenPosition()), hit);
    SetRef(pointed, hit.get());
    // True means that the ray was cast, not that it hit something; callers test `pointed` for
    // that.
    return true;
}

void TouchNoMove::Init() {
    // The start and the cleared flag must be in place before OnEnter(), which rejects a press
    // while `hasMoved` is set.
    x0 = Pointer::ScreenPosition();
    hasMoved = false;
    isEntered = OnEnter();
}

bool TouchNoMove::OnEnter() {
    if (debug) Debugger::Log("TouchNoMove OnEnter", this);
    // Only the frame in which the button goes down counts, so calling Init() in a later frame
    // leaves the condition unarmed.
    if (ButtonDown(0)) {
        if (!cast()) {
            on = false;
            return false;
        }
        engine::Collider* p = pointed.get();
        if (AnyContainer) {
            // Taking the pointed collider as container first lets the comparison below pass for
            // any hit, while a miss still fails on the null test.
            SetRef(Container, p);
            if (p) SetRef(Cell, p->node());
        }
        on = p && p == Container.get() && !hasMoved;
        if (on)
            SetRef(Cell, p->node());
        else
            Cell.reset();
    } else {
        on = false;
    }
    if (debug) Debugger::Log(Cat("TouchNoMove OnEnter ? ", on), this);
    return on;
}

bool TouchNoMove::HasMoved() {
    const engine::Vector3 delta = Pointer::ScreenPosition() - x0;
    // Only the part along `direction` is measured. With direction (1, 0, 0) and threshold 10, a
    // shift of (6, 8, 0) projects to 6 and is within the limit, although its full length is 10.
    const engine::Vector3 projected = engine::Vector3::Project(delta, direction);
    if (debug)
        Debugger::Log(Cat("dx=", engine::ToString(delta), " | dp=", engine::ToString(projected),
                          "| magni=", projected.magnitude()),
                      Cat("hasmoved = ", hasMoved), this);
    // The result is not stored in `hasMoved`, so each call judges the current position only: a
    // pointer that strays and returns before the release passes.
    return hasMoved || projected.magnitude() > threshold;
}

bool TouchNoMove::OnExit() {
    if (ButtonUp(0)) {
        if (!cast()) {
            on = false;
            return false;
        }
        engine::Collider* p = pointed.get();
        // With `AnyContainer` the container is picked again at the release, so the release may be
        // over another collider than the press, and `Cell` then names that one.
        if (AnyContainer) SetRef(Container, p);
        on = p && p == Container.get();
        if (on)
            SetRef(Cell, p->node());
        else
            Cell.reset();
        if (debug) Debugger::Log(Cat("Laser on ", pointed), Cat("Target is ", Container), this);
    } else {
        on = false;
    }
    if (debug) Debugger::Log(Cat("TouchNoMove OnExit ? ", on), this);
    return on;
}

bool TouchNoMove::isOn() {
    // The order spares work: movement is measured only after an accepted press, and OnExit() casts
    // its ray only when the movement is within the limit and the button comes up. `isEntered` is
    // left as it is; Init() sets it afresh.
    on = isEntered && !HasMoved() && OnExit();
    if (debug) Debugger::Log(Cat("TouchNoMove ? ", on), this);
    return on;
}

// ---------------- registration ----------------

ENGINE_ENUM(Touch::MouseButton) {
    r.value("Left", Touch::MouseButton::Left).value("Rght", Touch::MouseButton::Rght).value("Middle", Touch::MouseButton::Middle);
}
ENGINE_ENUM(Drag::MouseButton) {
    r.value("Left", Drag::MouseButton::Left).value("Rght", Drag::MouseButton::Rght).value("Middle", Drag::MouseButton::Middle);
}
// The button flags are registered as properties with getters because they are plain C arrays,
// which TouchDown and TouchUp turn into engine arrays on each read.
ENGINE_TYPE(Touch, State) {
    r.field("Target", &Touch::Target)
        .field("pointed", &Touch::pointed)
        .field("Container", &Touch::Container)
        .field("Cell", &Touch::Cell)
        .field("AnyContainer", &Touch::AnyContainer)
        .field("NotContainer", &Touch::NotContainer)
        .field("hasMoved", &Touch::hasMoved)
        .field("moveThreshold", &Touch::moveThreshold)
        .field("timedThreshold", &Touch::timedThreshold)
        .field("onenter", &Touch::onenter)
        .field("NG", &Touch::NG)
        .field("mousePosition0", &Touch::mousePosition0)
        .field("time0", &Touch::time0)
        .field("mouseButton", &Touch::mouseButton)
        .staticProperty("MouseDown", &TouchDown)
        .staticProperty("MouseUp", &TouchUp)
        .staticField("mousePosition", &Touch::mousePosition)
        .staticField("pointed_static", &Touch::pointed_static)
        .method("isOnStatic", &Touch::isOnStatic)
        .method("GetMoveThreshold", &Touch::GetMoveThreshold)
        .method("IsMouseDown", &Touch::IsMouseDown)
        .method("IsMouseUp", &Touch::IsMouseUp)
        .method("IsOnEnter", &Touch::IsOnEnter);
}
// Drag has its own getters, so its flags are read from its own sample and not from Touch's.
ENGINE_TYPE(Drag, State) {
    r.field("Target", &Drag::Target)
        .field("pointed", &Drag::pointed)
        .field("Container", &Drag::Container)
        .field("Cell", &Drag::Cell)
        .field("AnyContainer", &Drag::AnyContainer)
        .field("hasMoved", &Drag::hasMoved)
        .field("moveThreshold", &Drag::moveThreshold)
        .field("timedThreshold", &Drag::timedThreshold)
        .field("onenter", &Drag::onenter)
        .field("mousePosition0", &Drag::mousePosition0)
        .field("time0", &Drag::time0)
        .field("mouseButton", &Drag::mouseButton)
        .field("staysUnder", &Drag::staysUnder)
        .staticProperty("MouseDown", &DragDown)
        .staticProperty("MouseUp", &DragUp)
        .staticField("mousePosition", &Drag::mousePosition)
        .staticField("pointed_static", &Drag::pointed_static)
        .method("isOnStatic", &Drag::isOnStatic)
        .method("GetMoveThreshold", &Drag::GetMoveThreshold)
        .method("IsMouseDown", &Drag::IsMouseDown)
        .method("IsMouseUp", &Drag::IsMouseUp);
}
// Registering the steps as well as the fields lets Init be reached by name, which the arming at
// the press depends on.
ENGINE_TYPE(TouchNoMove, State) {
    r.field("pointed", &TouchNoMove::pointed)
        .field("Container", &TouchNoMove::Container)
        .field("Cell", &TouchNoMove::Cell)
        .field("AnyContainer", &TouchNoMove::AnyContainer)
        .field("isEntered", &TouchNoMove::isEntered)
        .field("hasMoved", &TouchNoMove::hasMoved)
        .field("threshold", &TouchNoMove::threshold)
        .field("x0", &TouchNoMove::x0)
        .field("direction", &TouchNoMove::direction)
        .method("Init", &TouchNoMove::Init)
        .method("OnEnter", &TouchNoMove::OnEnter)
        .method("HasMoved", &TouchNoMove::HasMoved)
        .method("OnExit", &TouchNoMove::OnExit);
}

}  // namespace Brelum
