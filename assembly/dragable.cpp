/*
 * Turns the travel of a pointer or source into steps of a target cell, and lets the target run on
 * or settle once the drag stops. Init stores the grab offset and starting rotation, then takes the
 * first Follow step itself. Follow and Slide share `position`: Reset clamps it and ApplyPosition
 * writes it to the transform, so limits act before the target moves. Follow leaves `direction` and
 * `velocity` for the slide, and `handled` keeps the next Slide from moving the target again.
 */
#include "assembly/dragable.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/switch_camera.hpp"
#include "blocks/math.hpp"
#include "blocks/operators.hpp"
#include "geometry/dodovav.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/ui.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

engine::Vector3 MouseScreen() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->service<engine::Input>().mousePosition() : engine::Vector3::zero();
}

// The screen point (depth 0) through the main camera; false without one.
bool ScreenToWorld(engine::Vector3 screen, engine::Vector3& out) {
    engine::Camera* cam = SwitchCamera::main.get();
    if (!cam) return false;
    out = cam->ScreenToWorldPoint(engine::Vector3(screen.x, screen.y, 0));
    return true;
}

float DeltaTime() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->clock.deltaTime() : 0.0f;
}

engine::InputField* FieldOf(engine::Node* cell) { return cell ? cell->GetComponent<engine::InputField>() : nullptr; }

}  // namespace

// The factor 360/π joins the doubling of the half angle to the change from radians to degrees: a
// quarter turn about x has qx = qw, atan2 gives π/4 and the result is 90. The negated quaternion
// is the same rotation but gives -270, so results a full turn apart must be treated as equal.
float Dragable::AngleAboutX(const engine::Quaternion& q) {
    return std::atan2(q.x, q.w) * (360.0f / 3.14159265358979f);
}

bool Dragable::TargetAlive() const { return engine::IsAlive(Target.get()); }
bool Dragable::SourceAlive() const { return engine::IsAlive(Source.get()); }

void Dragable::SetFrameRate(int rate) {
    if (engine::Engine* e = engine::Engine::current()) e->clock.targetFrameRate = rate;
}

// isBoosted decides whether a slide that comes to rest lowers the rate. Asking for 60 clears it,
// so the resting rate does not replace that 60 until a drag or slide boosts again.
void Dragable::UpdateFramerate(int framerate) {
    SetFrameRate(framerate);
    isBoosted = framerate > 100;
}

void Dragable::Init() {
    if (!TargetAlive()) return;
    engine::Transform* t = Target->transform();
    const bool source = SourceAlive();
    engine::Vector3 pointer;
    const bool hasPointer = ScreenToWorld(MouseScreen(), pointer);
    if ((roll || !source) && !hasPointer) {
        if (debug) Debugger::LogWarning("Dragable: no main camera, the drag moves nothing");
        return;
    }
    x0 = t->position();
    r0 = t->eulerAngles();
    if (!roll)
        dx0 = (source ? Source->transform()->position() : pointer) - t->position() + Offset;
    else if (source)
        dx0 = Source->transform()->eulerAngles() - t->eulerAngles() + Offset;
    else
        dx0 = pointer - t->eulerAngles() * scale + Offset;
    // Both values must be set before Follow, which measures travel from mouse0 and can only raise
    // hasMoved.
    mouse0 = MouseScreen();
    hasMoved = false;
    Follow();
}

void Dragable::Follow() {
    if (!TargetAlive()) return;
    engine::Transform* t = Target->transform();
    const bool source = SourceAlive();
    engine::Vector3 pointer;
    const bool hasPointer = ScreenToWorld(MouseScreen(), pointer);
    if ((roll || !source) && !hasPointer) return;
    SetFrameRate(kBoostedFrameRate);
    isBoosted = true;

    const engine::Vector3 p = source ? Source->transform()->position() : pointer;
    const engine::Vector3 dX = p - t->position() + Offset;
    engine::Vector3 d;
    if (roll) {
        engine::Vector3 start;
        ScreenToWorld(mouse0, start);
        const engine::Vector3 r = pointer - start;
        // Each frame starts again from the rotation at the press and applies the whole travel, so
        // steps do not add up: with scale 1 and the pointer 20 world units above its start, the
        // turn is 20 degrees however many frames it took.
        t->setEulerAngles(r0);
        t->Rotate(engine::Vector3(scale * r.y, 0, 0), engine::Space::Self);
        d = dX;
        if (debug)
            Debugger::Log(engine::ToString(t->eulerAngles()) + " " +
                          Text(engine::Quaternion::Angle(t->rotation(), engine::Quaternion::identity())));
    } else {
        // dX is built the way Init built dx0, so the target does not jump at the grab. With the
        // target at 10 and the pointer at 13, dx0 is 3; when the pointer reaches 15 the gap is 5,
        // the step is 2 and the target goes to 12.
        d = Dodovav::Restrict(dX - dx0, engine::Vector3::zero(), x, y, z);
        position = t->position() + d;
        posX = position.x;
        posY = position.y;
    }
    Reset();
    ApplyPosition();

    direction = d;
    // A frame that lasted no time gives no velocity: the previous one stays.
    const float dt = DeltaTime();
    if (dt > 0) {
        velocity = d / dt;
        // The cap shortens the vector without turning it: a step of 20 in 0.02 s gives a speed of
        // 1000, which a maxvelocity of 500 halves.
        const float speed = velocity.magnitude();
        if (speed > 0) velocity = velocity * std::min(maxvelocity / speed, 1.0f);
    }
    handled = true;
    if (engine::Vector3::Distance(MouseScreen(), mouse0) > threshold) hasMoved = true;
    if (debug) Debugger::Log("dX = " + engine::ToString(d) + " " + Text(threshold));
}

void Dragable::Snap() {
    // The spacing is in whole degrees, so 7 positions lie 51 apart, not 51.43. Target is not
    // checked here or in Select; Slide calls both only while it is alive.
    if (cycle <= 0 || 360 / cycle == 0) return;
    const float m = static_cast<float>(360 / cycle);
    engine::Transform* t = Target->transform();
    const float snapped = Math::CyclicMagnetism(AngleAboutX(t->rotation()), m, m);
    t->setEulerAngles(engine::Vector3(snapped, 0, 0));
}

void Dragable::Select() {
    if (cycle <= 0 || 360 / cycle == 0) return;
    // Integer division sets the window: 10 positions are 36 degrees apart, which allows less than
    // 3 degrees either side. Above 36 positions the window is 0 and nothing is selected.
    const float limit = static_cast<float>((360 / cycle) / 10);
    for (engine::Node* child : Target->children()) {
        engine::InputField* field = FieldOf(child);
        if (!field) continue;
        const float a = AngleAboutX(child->transform()->rotation());
        // Folds the angle to its distance from zero: -350 becomes 350 and then 10.
        const float m = std::fmod(std::fabs(a), 360.0f);
        const float b = std::min(m, 360.0f - m);
        if (b < limit) {
            selected = field->text();
            if (debug) Debugger::Log(">> " + Text(a) + " -> " + Text(b), selected);
        }
    }
}

void Dragable::Slide() {
    clock_.Start("Slide");
    // Reloading picks up moves made elsewhere; without it ApplyPosition would pull the target back
    // to the last dragged place.
    if (TargetAlive()) position = Target->transform()->position();
    if (!handled && TargetAlive()) {
        engine::Transform* t = Target->transform();
        const float dt = DeltaTime();
        if (inertia) {
            // A drag step of no length has no direction to slow down along: the slide ends.
            const float length = direction.magnitude();
            // Friction works along the unit drag direction: 1000 over a frame of 0.02 s takes 20
            // off the velocity. With minvelocity 0 the test below only asks whether the velocity
            // still points along the drag.
            if (length > 0) velocity = velocity - direction * (friction * dt / length);
            if (length > 0 && engine::Vector3::Dot(velocity, direction) > minvelocity) {
                SetFrameRate(kBoostedFrameRate);
                isBoosted = true;
                if (roll)
                    t->Rotate(velocity * dt, engine::Space::Self);
                else
                    position = t->position() + velocity * dt;
            } else {
                // The resting rate is written once per slide, so idle frames do not overwrite a
                // rate set by something else.
                if (isBoosted) {
                    SetFrameRate(kRestingFrameRate);
                    isBoosted = false;
                }
                velocity = engine::Vector3::zero();
                if (roll) Snap();
            }
        } else if (stairs) {
            f = std::fmod((t->position() - x0).magnitude(), step);
            engine::Log::Info(Text(f) + " " + engine::ToString(t->position()) + " " + engine::ToString(x0));
            position = f > step * 0.5f ? x0 + direction * step : x0;
        } else if (roll) {
            // The angle is read before Snap changes it. With cycle 10, an angle of 72 gives 2 and
            // so n = 3. The range check keeps the cast to int defined; outside it n stays as it
            // was.
            const float before = AngleAboutX(t->rotation());
            Snap();
            const float turns = ROUND::Round(before / 360.0f * static_cast<float>(cycle));
            if (std::isfinite(turns) && std::fabs(turns) < 1e9f) n = static_cast<int>(turns) + 1;
            Select();
        }
    }
    clock_.Record("slide");
    // Limits come first and the one-shot requests override them; if both are set, the bottom wins.
    // This part also runs in frames with a drag step.
    Reset();
    if (resetTop) ResetTop();
    if (resetBottom) ResetBottom();
    ApplyPosition();
    handled = false;
    clock_.Record("reset");
    if (debug) clock_.Log(node());
}

void Dragable::Reset() {
    // A limit of 0 counts as unset and switches off both limits, along with the lower bound on n.
    if (!TargetAlive() || min == 0 || max == 0) return;
    n = std::max(1, n);
    if (position.y < min || position.y > max) velocity = engine::Vector3::zero();
    position.y = position.y < min ? min : (position.y > max ? max : position.y);
    posY = position.y;
}

// Changes only `position`. A direct call needs ApplyPosition after it, because the next Slide
// reloads `position` from the target.
void Dragable::ResetTop() {
    if (!TargetAlive()) return;
    velocity = engine::Vector3::zero();
    resetTop = false;
    posY = position.y = min;
}

void Dragable::ResetBottom() {
    if (!TargetAlive()) return;
    velocity = engine::Vector3::zero();
    resetBottom = false;
    posY = position.y = max;
}

void Dragable::ApplyPosition() {
    if (!TargetAlive()) return;
    const engine::Vector3 gap = Dodovav::Abs(position - Target->transform()->position());
    if (gap.x > kApplyTolerance || gap.y > kApplyTolerance || gap.z > kApplyTolerance)
        Dodovav::SetPosition(Target.get(), position, true);
}

void Dragable::CenterOn() {
    if (!roll || !TargetAlive()) return;
    for (engine::Node* child : Target->children()) {
        engine::InputField* field = FieldOf(child);
        if (!field || field->text() != forceselected) continue;
        const engine::Vector3 local = child->transform()->localEulerAngles();
        // Turning the wheel back by the child's own angle brings that child to the front: one
        // mounted at 72 degrees needs the wheel at -72.
        Target->transform()->setEulerAngles(engine::Vector3(-local.x, local.y, local.z));
        if (debug) {
            Debugger::Log("Center On " + forceselected);
            Debugger::Log("rotloc" + engine::ToString(local), forceselected);
            Debugger::Log("rot" + engine::ToString(Target->transform()->eulerAngles()));
        }
    }
}

// The strings are the names the scene uses, so a renamed member must keep its string.
ENGINE_TYPE(Dragable, Function) {
    r.field("x", &Dragable::x)
        .field("y", &Dragable::y)
        .field("z", &Dragable::z)
        .field("posX", &Dragable::posX)
        .field("posY", &Dragable::posY)
        .field("min", &Dragable::min)
        .field("max", &Dragable::max)
        .field("depth", &Dragable::depth)
        .field("n", &Dragable::n)
        .field("hasMoved", &Dragable::hasMoved)
        .field("threshold", &Dragable::threshold)
        .field("Source", &Dragable::Source)
        .field("Target", &Dragable::Target)
        .field("Offset", &Dragable::Offset)
        .field("stairs", &Dragable::stairs)
        .field("step", &Dragable::step)
        .field("f", &Dragable::f)
        .field("inertia", &Dragable::inertia)
        .field("velocity", &Dragable::velocity)
        .field("friction", &Dragable::friction)
        .field("direction", &Dragable::direction)
        .field("maxvelocity", &Dragable::maxvelocity)
        .field("minvelocity", &Dragable::minvelocity)
        .field("handled", &Dragable::handled)
        .field("roll", &Dragable::roll)
        .field("cycle", &Dragable::cycle)
        .field("scale", &Dragable::scale)
        .field("magnetism", &Dragable::magnetism)
        .field("selected", &Dragable::selected)
        .field("forceselected", &Dragable::forceselected)
        .field("resetTop", &Dragable::resetTop)
        .field("resetBottom", &Dragable::resetBottom)
        .method("Trig", &Dragable::Trig)
        .method("Init", &Dragable::Init)
        .method("Follow", &Dragable::Follow)
        .method("Slide", &Dragable::Slide)
        .method("Reset", &Dragable::Reset)
        .method("ResetTop", &Dragable::ResetTop)
        .method("ResetBottom", &Dragable::ResetBottom)
        .method("ApplyPosition", &Dragable::ApplyPosition)
        .method("CenterOn", &Dragable::CenterOn)
        .method("UpdateFramerate", &Dragable::UpdateFramerate);
}

}  // namespace Brelum
