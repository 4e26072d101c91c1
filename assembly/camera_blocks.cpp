/*
 * Scales and moves worlds, glides and crops cameras, and resizes what cameras carry, through
 * blocks that share nothing but the scene they act on. Zoom works in one call: it measures,
 * scales, lets the AlignCamera on the camera's cell refit, then moves the world by the difference
 * left. Recenter is a coroutine that starts its animations and then reruns the aligner frame by
 * frame. MiniMap works from `Update` and two open/closed flags, and the crop is applied again
 * before each render. A missing reference ends the step or skips the part that needs it, and
 * quotients are tested before they reach a camera.
 */
#include "assembly/camera_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "assembly/align_camera.hpp"
#include "assembly/assembler.hpp"
#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "presentation/motion.hpp"
#include "runtime/ability.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

using engine::Vector3;

namespace {

// The world point under the pointer at the depth of `at` (along the camera's
// axis): for an orthographic camera only that depth differs from the point on
// the camera's plane; for a perspective one it is where the pointer's ray
// meets that depth.
Vector3 PointerOnWorld(const engine::Camera* cam, Vector3 at) {
    Vector3 p = engine::Engine::get().service<engine::Input>().mousePosition();
    const engine::Transform* t = cam->transform();
    // The z of a screen point is its distance in front of the camera, so the mouse's own z is
    // replaced. A camera at z = -10 looking along +z and a point at z = 5 give a depth of 15.
    p.z = Vector3::Dot(at - t->position(), t->forward());
    return cam->ScreenToWorldPoint(p);
}

Vector3 FocusFromCamera(const engine::Collider* focus, const engine::Camera* cam) {
    return focus->bounds().center - cam->transform()->position();
}

}  // namespace

// ---------------- Zoom ----------------

void Zoom::Trig() {
    // Chosen again at each step, so with `cam` empty a change of main camera takes effect at the
    // next zoom.
    _cam = cam.get() ? cam : SwitchCamera::main;
    engine::Camera* c = _cam.get();
    engine::Node* world = Target.get();
    if (!c || !world) return;
    if (!MousePointer::IsMouseInsideScreen()) return;
    // The limits are tested before the step and nothing clamps afterwards, so the last accepted
    // step may end past a limit. Only the sense that leads further out of range is refused; the
    // other one still works.
    if (c->orthographicSize < SizeMin && sense == -1) return;
    if (c->orthographicSize > SizeMax && sense == 1) return;
    // With `zoom` 0.1, `In` gives k = 0.9 and `Out` gives 1.1. The steps multiply, so one of each
    // leaves 0.99 of the starting scale, not exactly 1.
    const float k = zoom * static_cast<float>(sense) + 1;
    engine::Transform* t = world->transform();
    engine::Collider* focus = ZoomTarget.get();
    // Must be measured before the scaling and the refit, since both can change the distance that
    // the final move is computed from.
    const Vector3 d0 = focus ? FocusFromCamera(focus, c) : Vector3::zero();
    // The point of the world under the pointer, in the world's own frame.
    const Vector3 grip = t->InverseTransformPoint(PointerOnWorld(c, t->position()));

    const Vector3 s = t->localScale();
    Dodovav::SetLocalScale(world, {s.x * k, s.y * k, s.z}, true);
    if (AlignCamera* align = c->node()->GetComponent<AlignCamera>()) align->Trig();
    // Scaling and aligning run other code that may destroy either object, so both are checked
    // again before their transforms are read.
    if (!engine::IsAlive(c) || !engine::IsAlive(world)) return;

    // The moves below are world vectors, applied along the world axes even
    // when the zoomed cell is turned.
    if (!focus || !engine::IsAlive(focus)) {
        // The gripped point goes back under the pointer, seen through the
        // camera as the fit left it.
        Dodovav::ApplyWorldTranslation(world, PointerOnWorld(c, t->position()) - t->TransformPoint(grip), true);
    } else {
        // The focus ends k times as far from the camera as it was: it scales
        // about the camera, wherever the zoomed cell's pivot lies.
        const Vector3 move = d0 * k - FocusFromCamera(focus, c);
        // Depth is left out, so the world only slides in x and y. With k = 1.1, a focus that was
        // 10 to the right of the camera belongs at 11; if it now stands at 13, the world moves by
        // -2.
        Dodovav::ApplyWorldTranslation(world, {move.x, move.y, 0}, true);
    }
    Trigger::Fire(world, "zoom", false);
    if (debug) Debugger::Log(Cat("zoom k=", zoom), node());
}

// ---------------- Recenter ----------------

engine::Task Recenter::Do() {
    engine::Node* w = World.get();
    if (!w) co_return;
    engine::Node* target = Target.get();
    // The fallback is written into the `Target` field itself, so later runs keep using World until
    // someone sets another target.
    if (!target || !target->IsChildOf(w)) {
        Target = w;
        target = w;
    }
    // Only boxes that pass the assembler's filter count, and they decide the centre even when the
    // size comes from the reference cube.
    std::vector<engine::BoxCollider*> boxes = Varevor::Ability_::WhereAbility(
        target->GetComponentsInChildren<engine::BoxCollider>(false), Assembler::_filterAssemblable.get());
    engine::Bounds b = Dodovav::RelativeComposedBounds(boxes, w);
    const bool empty = w->childCount() == 0;
    if (forceRefSize || empty) b.size = Vector3(defaultRefSize, defaultRefSize, defaultRefSize);
    if (empty) b.center = Vector3::zero();

    auto* worldBox = w->GetComponent<engine::BoxCollider>();
    if (!worldBox) co_return;
    const Vector3 room = Dodovav::SimpleBounds(worldBox).size * oversizeFactor;
    // The larger ratio wins, so the tighter of the two axes sets the scale. A cube of 50 in a
    // world box of 100 by 80 with factor 0.75 has room for 75 by 60, giving 0.67 and 0.83; s is
    // 0.83. Depth plays no part.
    const float s = std::max(b.size.x / room.x, b.size.y / room.y);
    if (!std::isfinite(s) || !(s > 0)) {
        // A world box of no size (or no share of it) gives no scale to reach.
        if (debug) Debugger::LogWarning(Cat("Recenter: no scale from the world box ", room), node());
        co_return;
    }

    engine::Camera* cam = camera.get();
    if (!cam) co_return;
    engine::Node* cell = cam->node();
    engine::Transform* t = cell->transform();
    const Trajectory trajectory = Trajectory::Linear(animation);
    // The goal is relative to the cell's present scale: s = 0.5 takes a lossy scale of 2 to 1.
    if (zoom)
        Motion::LaunchAnimation(&Motion::TransformLossyScale, trajectory, t, t->lossyScale(), t->lossyScale() * s,
                                true, true, false, false);
    Motion::LaunchAnimation(&Motion::TransformPosition, trajectory, t, t->position(), b.center, true, true, false,
                            false);

    // Kept as a Ref because the aligner may be destroyed while the coroutine is suspended; it is
    // read again after each wait.
    engine::Ref<AlignCamera> align = cell->GetComponent<AlignCamera>();
    if (!align.get()) co_return;
    // The bound is inclusive: 10 steps give 11 aligner runs, and 0 steps still give one.
    for (int i = 0; i <= animation; ++i) {
        if (AlignCamera* a = align.get()) a->Trig();
        co_await engine::NextFrame{};
    }
}

// ---------------- MiniMap ----------------

void MiniMap::Update() {
    // The command runs before the size is computed, so a level that moves LV1 changes the overview
    // in the same frame.
    if (cmd == "LV2")
        SwitchLV2();
    else if (cmd == "LV3")
        SwitchLV3();
    // Cleared even if the text matched no command or the map is missing, so nothing stays pending
    // for a later frame.
    cmd.clear();
    engine::Node* map = LV1.get();
    engine::Camera* eye = EagleEye.get();
    if (!map || !eye) return;
    // The mapping is reversed: zMin gives kMax and zMax gives kMin. With the default ranges a
    // height of 0.25 gives a size of 0.75. `t` is not clamped, so heights outside the range
    // extrapolate.
    const float t = (map->transform()->localPosition().y - zMin) / (zMax - zMin);
    const float size = kMin * t + kMax * (1 - t);
    // An empty height range (zMax equal to zMin) gives no size: the overview keeps its own.
    if (!std::isfinite(size)) return;
    k = size;
    eye->orthographicSize = k;
}

// The flag alone decides the direction, not whether the nodes are active, so code that shows or
// hides them directly must keep the flag in step.
void MiniMap::SwitchLV2() {
    if (LV2State)
        CloseLV2();
    else
        OpenLV2();
}

void MiniMap::SwitchLV3() {
    if (LV3State)
        CloseLV3();
    else
        OpenLV3();
}

void MiniMap::OpenLV2() {
    if (engine::Node* n = LV1.get()) n->transform()->setLocalPosition(LV1posit);
    if (engine::Node* n = LV30.get()) n->SetActive(true);
    if (engine::Node* n = LV2.get()) n->SetActive(true);
    LV2State = true;
}

// Level 3 is closed along with level 2, which also brings LV30 back to `LV3in`, so the next
// opening starts from the closed layout. LV1 goes to the local origin, not to where it was before
// opening.
void MiniMap::CloseLV2() {
    if (engine::Node* n = LV1.get()) n->transform()->setLocalPosition(Vector3::zero());
    if (engine::Node* n = LV30.get()) n->SetActive(false);
    CloseLV3();
    if (engine::Node* n = LV2.get()) n->SetActive(false);
    LV2State = false;
}

// Does not open level 2: if LV30 is hidden it is moved but stays hidden.
void MiniMap::OpenLV3() {
    if (engine::Node* n = LV3.get()) n->SetActive(true);
    if (engine::Node* n = LV30.get()) n->transform()->setLocalPosition(LV3out);
    LV3State = true;
}

// Harmless when level 3 is already closed, which `CloseLV2` relies on because it calls this
// without checking the flag.
void MiniMap::CloseLV3() {
    if (engine::Node* n = LV3.get()) n->SetActive(false);
    if (engine::Node* n = LV30.get()) n->transform()->setLocalPosition(LV3in);
    LV3State = false;
}

// ---------------- CameraGlass ----------------

void CameraGlass::Trig() {
    engine::Camera* c = cam.get();
    if (!c) return;
    // A size of 25 against a reference of 50 gives 0.5. A `refsize` of zero gives no finite
    // factor, and the children then keep their scale.
    const float f = c->orthographicSize / refsize;
    if (std::isfinite(f)) {
        // A snapshot: nothing here re-parents, but the list is the node's own.
        const std::vector<engine::Node*> children = c->node()->children();
        // The factor replaces each child's local scale on all three axes, so proportions set on a
        // direct child are lost; put them on a cell below it.
        for (engine::Node* child : children)
            if (engine::IsAlive(child)) child->transform()->setLocalScale({f, f, f});
    } else if (debug) {
        Debugger::LogWarning(Cat("CameraGlass: no scale for a reference size of ", refsize), node());
    }
    // Runs even when no scale could be computed. The distance is added along world z, whatever the
    // camera's rotation.
    if (engine::Node* back = background.get())
        back->transform()->setPosition(c->transform()->position() + Vector3(0, 0, c->farClipPlane - offset));
}

// ---------------- tutu ----------------

void tutu::OnPreRender() {
    engine::Camera* c = camera.get();
    if (!c) return;
    // Taken before the crop changes the rectangle. Unless something else resets it in between,
    // from the second render on this is the rectangle set by the previous one.
    mem = c->rect();
    SetScissorRect(c, scissorRect);
}

void tutu::SetScissorRect(engine::Camera* cam, engine::Rect r) {
    if (!engine::IsAlive(cam)) return;
    // The right edge stays in place while the left is cut: x = -0.2 with width 0.5 becomes x = 0
    // with width 0.3.
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    // Needs the corner already clamped. x = 0.8 with width 0.5 is cut to 0.2, and a corner beyond
    // 1 gives a negative width, refused below.
    r.width = std::min(1 - r.x, r.width);
    r.height = std::min(1 - r.y, r.height);
    // Nothing of the screen is left (or the rectangle is not a number): the
    // projection would divide by zero, so the camera stays as it was.
    if (!(r.width > 0) || !(r.height > 0)) return;
    // The projection must be rebuilt for the full screen first: the reset drops the matrix set by
    // an earlier crop, which would otherwise be cropped again, and the full rectangle gives the
    // uncropped aspect.
    cam->setRect({0, 0, 1, 1});
    cam->ResetProjectionMatrix();
    const engine::Matrix4x4 p = cam->projectionMatrix();
    cam->setRect(r);
    const engine::Quaternion none = engine::Quaternion::identity();
    // m2 enlarges the picture and m3 shifts it, so the rectangle's part fills clip space from -1
    // to 1. For x = 0.5 and width 0.5, a clip x of X becomes 2X - 1: the screen's middle, 0, goes
    // to -1 and its right edge, 1, stays at 1.
    const engine::Matrix4x4 m2 = engine::Matrix4x4::TRS({1 / r.width - 1, 1 / r.height - 1, 0}, none,
                                                        {1 / r.width, 1 / r.height, 1});
    const engine::Matrix4x4 m3 =
        engine::Matrix4x4::TRS({-2 * r.x / r.width, -2 * r.y / r.height, 0}, none, Vector3::one());
    // The product applies right to left: project, enlarge, then shift. m3's offsets are already in
    // enlarged units, so swapping m2 and m3 would misplace the picture.
    cam->setProjectionMatrix(m3 * m2 * p);
}

// ---------------- registration ----------------

ENGINE_TYPE(Zoom, Function) {
    // `sense` is not registered, so by name the direction can be set only through `In` and `Out`.
    r.field("Target", &Zoom::Target)
        .field("cam", &Zoom::cam)
        .field("ZoomTarget", &Zoom::ZoomTarget)
        .field("SizeMin", &Zoom::SizeMin)
        .field("SizeMax", &Zoom::SizeMax)
        .field("zoom", &Zoom::zoom)
        .method("Trig", &Zoom::Trig)
        .method("In", &Zoom::In)
        .method("Out", &Zoom::Out);
}

ENGINE_TYPE(Recenter, PFunction) {
    r.field("World", &Recenter::World)
        .field("Target", &Recenter::Target)
        .field("camera", &Recenter::camera)
        .field("zoom", &Recenter::zoom)
        .field("oversizeFactor", &Recenter::oversizeFactor)
        .field("defaultRefSize", &Recenter::defaultRefSize)
        .field("animation", &Recenter::animation)
        .field("forceRefSize", &Recenter::forceRefSize)
        .method("Do", &Recenter::Do);
}

// The registered `Trig` does nothing; the work happens in `Update` and in the level operations.
ENGINE_TYPE(MiniMap, Function) {
    r.field("LV1", &MiniMap::LV1)
        .field("LV2", &MiniMap::LV2)
        .field("LV30", &MiniMap::LV30)
        .field("LV3", &MiniMap::LV3)
        .field("LV1posit", &MiniMap::LV1posit)
        .field("LV2scale", &MiniMap::LV2scale)
        .field("LV3in", &MiniMap::LV3in)
        .field("LV3out", &MiniMap::LV3out)
        .field("LV2State", &MiniMap::LV2State)
        .field("LV3State", &MiniMap::LV3State)
        .field("EagleEye", &MiniMap::EagleEye)
        .field("zMin", &MiniMap::zMin)
        .field("zMax", &MiniMap::zMax)
        .field("kMin", &MiniMap::kMin)
        .field("kMax", &MiniMap::kMax)
        .field("k", &MiniMap::k)
        .field("cmd", &MiniMap::cmd)
        .method("Trig", &MiniMap::Trig)
        .method("SwitchLV2", &MiniMap::SwitchLV2)
        .method("OpenLV2", &MiniMap::OpenLV2)
        .method("CloseLV2", &MiniMap::CloseLV2)
        .method("SwitchLV3", &MiniMap::SwitchLV3)
        .method("OpenLV3", &MiniMap::OpenLV3)
        .method("CloseLV3", &MiniMap::CloseLV3);
}

ENGINE_TYPE(CameraGlass, Function) {
    r.field("cam", &CameraGlass::cam)
        .field("refsize", &CameraGlass::refsize)
        .field("offset", &CameraGlass::offset)
        .field("background", &CameraGlass::background)
        .method("Trig", &CameraGlass::Trig);
}

ENGINE_TYPE(tutu, engine::Component) {
    r.field("camera", &tutu::camera).field("scissorRect", &tutu::scissorRect);
}

}  // namespace Brelum
