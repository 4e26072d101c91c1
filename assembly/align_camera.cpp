/*
 * Computes centred fits of one aspect ratio into another and applies them to an orthographic
 * camera. Trig is the centre of it: it measures one cell's box, sets the orthographic size and the
 * camera rectangle, directly from the screen or through a viewport box, and then sets the clip
 * planes. Start runs it once, and Update runs it again after a change of screen size. The planes
 * come last because the nested fit may move the camera's cell, and they are measured from its
 * depth. A caster only writes a new target into an aligner and leaves the fitting to the aligner's
 * next Trig.
 */
#include "assembly/align_camera.hpp"

#include <algorithm>
#include <cmath>

#include "blocks/signal_states.hpp"
#include "geometry/dodovav.hpp"
#include "platform/input.hpp"
#include "platform/render.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using engine::Bounds;
using engine::Rect;
using engine::Vector3;

namespace {

// Both sizes become floats before the division; an integer division would turn a 1080 by 1920
// screen into an aspect of 0.
float ScreenAspect() {
    return static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
}

// An authoring camera turned by a quarter turn (90 or 270 degrees about z).
// Angles read back from a rotation carry rounding, so the test has a margin.
bool QuarterTurned(const engine::Transform* t) {
    constexpr float tolerance = 0.01f;  // degrees
    // Half turns are folded together, so 270 becomes 90, and a negative remainder such as -90 is
    // raised to 90; one comparison then serves both quarter turns.
    float z = std::fmod(t->eulerAngles().z, 180.0f);
    if (z < 0) z += 180.0f;
    return std::fabs(z - 90.0f) < tolerance;
}

// The world box of a cell's box collider, else of its renderer.
bool WorldBox(const engine::Node* cell, Bounds& out) {
    if (!engine::IsAlive(cell)) return false;
    if (auto* box = cell->GetComponent<engine::BoxCollider>()) {
        out = box->bounds();
        return true;
    }
    if (auto* renderer = cell->GetComponent<engine::Renderer>()) {
        out = renderer->bounds();
        return true;
    }
    return false;
}

}  // namespace

// ---------------- rectangle arithmetic ----------------

bool _AlignCamera::debug = false;

Rect _AlignCamera::Fit(float AR, float ScreenAR, bool debugLines) {
    if (debugLines) Debugger::Log(Cat("Screen AR = ", ScreenAR), Cat("Rect AR = ", AR));
    // r compares the frame with the shape. A square in a frame of aspect 2 gives r = 2 and the
    // rectangle (0.25, 0, 0.5, 1); a shape of aspect 2 in a square frame gives r = 0.5 and (0,
    // 0.25, 1, 0.5). Equal aspects take the second branch and fill the frame.
    const float r = ScreenAR / AR;
    float width, height;
    if (r > 1) {  // the frame is relatively wider
        width = 1 / r;
        height = 1;
        if (debugLines) Debugger::Log(Cat("Height Constrain ", width));
    } else {
        width = 1;
        height = r;
        if (debugLines) Debugger::Log(Cat("Width Constrain ", r));
    }
    return {(1 - width) * 0.5f, (1 - height) * 0.5f, width, height};
}

Rect _AlignCamera::FitToAR(float AR, float ScreenAR) { return Fit(AR, ScreenAR, debug); }

Rect _AlignCamera::FitToBounds(Rect rect, const Bounds& bounds) {
    return FitToAR(rect.width / rect.height, bounds.size.x / bounds.size.y);
}

Rect _AlignCamera::FitToRect(Rect rect, Rect rect2) {
    return FitToAR(rect.width / rect.height, rect2.width / rect2.height);
}

Rect _AlignCamera::FitToScreen(Rect rect) { return FitToAR(rect.width / rect.height, ScreenAspect()); }

// Only the size is scaled; a caller changing to another frame has to work out x and y itself, as
// the nested fit does.
Rect _AlignCamera::ScaleRect(Rect rect, const Bounds& bounds) {
    return {rect.x, rect.y, rect.width * bounds.size.x, rect.height * bounds.size.y};
}

Rect _AlignCamera::ScaleRect(Rect rect, Rect rect2) {
    return {rect.x, rect.y, rect.width * rect2.width, rect.height * rect2.height};
}

Rect _AlignCamera::DivRect(Rect rect, const Bounds& bounds) {
    return {rect.x, rect.y, rect.width / bounds.size.x, rect.height / bounds.size.y};
}

// ---------------- the aligner ----------------

void AlignCamera::Init() { cam = GetComponent<engine::Camera>(); }

void AlignCamera::Start() {
    Init();
    Trig();
}

void AlignCamera::Update() {
    engine::Camera* c = cam.get();
    // The observers are not consulted while the camera is missing or inactive, so no refit starts
    // from here during that time.
    if (!c || !c->isActiveAndEnabled()) return;
    // A rotation changes both sizes: the width is seen first, the height on
    // the next frame, and each change refits.
    bool changed = width_obs.OnChange(engine::Value(engine::Screen::width()));
    if (!changed) changed = height_obs.OnChange(engine::Value(engine::Screen::height()));
    if (changed) Trig();
}

// Calls Fit directly, because the FitToAR route would follow the class-wide debug flag.
Rect AlignCamera::FitToScreen(float AR) const { return _AlignCamera::Fit(AR, ScreenAspect(), debug); }

void AlignCamera::Trig() {
    engine::Node* own = node();
    engine::Node* shown = Target.get() ? Target.get() : own;
    // Trig may be called before Start has looked the camera up.
    if (!cam.get()) Init();
    engine::Camera* c = cam.get();
    if (!c) return;

    engine::Node* measured = release ? shown : own;
    auto* renderer = measured->GetComponent<engine::Renderer>();
    auto* box = measured->GetComponent<engine::BoxCollider>();
    if (!renderer && !box) {
        if (debug) Debugger::LogError("Nothing rendered to align the Camera on", own);
    } else {
        // The collider wins over the renderer when the cell has both, the same preference as in
        // WorldBox.
        const Bounds B = box ? Dodovav::SimpleBounds(box) : Dodovav::SimpleBounds(renderer);
        const float AR = B.size.x / B.size.y;
        // A box of zero width and zero height gives 0 / 0, which is not a number. The size and
        // rectangle then keep their former values, while the planes are still set below.
        if (std::isnan(AR)) {
            if (debug) Debugger::LogError("Impossible to align Camera on zero size renderer", own);
        } else {
            // The orthographic size is half the visible height. A 4 by 2 box gives 1, or 2 for an
            // authoring camera turned by a quarter turn, whose vertical axis runs along the box's
            // width.
            c->orthographicSize = !release && QuarterTurned(own->transform()) ? B.extents().x : B.extents().y;
            if (!viewPort.get()) {
                c->setRect(FitToScreen(AR));
            } else if (!FitThroughViewport(B, box)) {
                return;  // no parent aligner to nest in: the planes stay as they are
            }
        }
    }
    SetPlanes();
    if (debug) LogScreen();
}

// Carries the fit through three frames in turn: viewport box, parent target, device. With a 4 by 2
// viewport lying (2, 1) from the corner of an 8 by 4 parent target, a square shape goes from
// (0.25, 0, 0.5, 1) to (0.375, 0.25, 0.25, 0.5).
bool AlignCamera::FitThroughViewport(const Bounds& B, engine::BoxCollider* box) {
    engine::Camera* c = cam.get();
    engine::Collider* vp = viewPort.get();
    engine::Node* own = node();
    const Bounds V = vp->bounds();
    Rect R = _AlignCamera::Fit(B.size.x / B.size.y, V.size.x / V.size.y, debug);
    c->setRect(R);
    if (debug) Debugger::Log("Fit To Viewport " + engine::ToString(R), own);

    engine::Camera* parentCam = vp->node()->GetComponentInParent<engine::Camera>(true);
    AlignCamera* parent = parentCam ? parentCam->node()->GetComponent<AlignCamera>() : nullptr;
    Bounds P;
    // Ending here leaves the camera with the rectangle fitted to the viewport alone, and its cell
    // is not moved.
    if (!parent || !WorldBox(parent->Target.get(), P)) return false;

    // Where the viewport lies within the parent's target, as fractions of it.
    const Vector3 o = Dodovav::div(V.min() - P.min(), P.size);
    R = c->rect();
    Rect inParent = _AlignCamera::DivRect(_AlignCamera::ScaleRect(R, V), P);
    inParent.x = o.x + R.x * V.size.x / P.size.x;
    inParent.y = o.y + R.y * V.size.y / P.size.y;
    c->setRect(inParent);
    if (debug) Debugger::Log("Fit To Screen " + engine::ToString(inParent), engine::ToString(o), own);

    // Through the parent camera's rectangle into the device.
    const Rect Q = parentCam->rect();
    R = c->rect();
    Rect onDevice = _AlignCamera::ScaleRect(R, Q);
    onDevice.x = R.x * Q.width + Q.x;
    onDevice.y = R.y * Q.height + Q.y;
    c->setRect(onDevice);
    if (debug) Debugger::Log("Fit To Device " + engine::ToString(onDevice), own);

    // Moving the cell would carry the viewport along with it, so the cast is skipped; true is
    // still returned so that the planes get set.
    if (own == vp->node()) {
        if (debug) Debugger::LogWarning("Impossible to Cast", "Viewport and Camera are the same object", own);
        return true;
    }
    if (debug) Debugger::Log(Cat("Cast on ", Target), own);
    if (engine::Node* target = Target.get()) {
        // The position is set outright before the offset is added, so repeated fits do not pile up
        // offsets.
        Dodovav::SetPosition(own, target->transform()->position(), true);
        // The collider's centre, as a world vector, is a move in world space:
        // along the camera cell's own axes it would go astray once the cell turns.
        if (box)
            Dodovav::ApplyWorldTranslation(own, target->transform()->TransformVector(box->center()), true);
    }
    return true;
}

void AlignCamera::SetPlanes() {
    engine::Camera* c = cam.get();
    if (!c) return;
    // Depths below are taken relative to the camera's z. With the camera at -10, its own cell
    // spanning -10 to -8 and a world spanning 0 to 5 with its origin at 0, the far values are 2
    // and 15 and the near ones 0 and 10, giving planes at 15 and -0.1.
    const float a = c->transform()->position().z;
    float far1 = 0, near1 = 0;
    const Bounds own = Dodovav::RelativeComposedBounds(c->node());
    // A composed box centred exactly on zero is not counted; its pair stays at 0, the camera's own
    // depth, and still takes part in the final maximum and minimum.
    if (!(own.center == Vector3::zero())) {
        far1 = std::max(own.max().z - a, own.min().z - a);
        near1 = std::min(own.max().z - a, own.min().z - a);
    }
    float far2 = 0, near2 = 0;
    engine::Node* ref = World.get() ? World.get() : Target.get();
    if (ref) {
        const Bounds W = Dodovav::RelativeComposedBounds(ref);
        const float w = ref->transform()->position().z;
        // The cell's own origin counts as well, so the range reaches it even when it lies outside
        // the composed box.
        far2 = std::max({W.max().z - a, W.min().z - a, w - a});
        near2 = std::min({W.max().z - a, W.min().z - a, w - a});
    }
    c->farClipPlane = std::max(far1, far2);
    c->nearClipPlane = std::min(near1, near2) - 0.1f;
}

void AlignCamera::LogScreen() const {
    engine::Camera* c = cam.get();
    if (!c) return;
    engine::Node* own = node();
    const float sw = static_cast<float>(engine::Screen::width());
    const float sh = static_cast<float>(engine::Screen::height());
    // The headless screen is its own resolution.
    Debugger::Log(Cat("Screen Resolution ", engine::Screen::width(), " x ", engine::Screen::height()), own);
    Debugger::Log(Cat("Screen height ", sh), Cat("Screen Ratio ", sh / sh * 100, "%"), own);
    Debugger::Log(Cat("Screen width ", sw), Cat("Screen Ratio ", sw / sw * 100, "%"), own);
    Debugger::Log(Cat("Camera height ", c->pixelHeight()),
                  Cat("Camera Ratio ", static_cast<float>(c->pixelHeight()) / sh * 100, "%"), own);
    Debugger::Log(Cat("Camera width ", c->pixelWidth()),
                  Cat("Camera Ratio ", static_cast<float>(c->pixelWidth()) / sw * 100, "%"), own);
    Debugger::Log("Camera ViewPort " + engine::ToString(c->rect()), engine::ToString(c->pixelRect()), own);
}

// ---------------- the caster ----------------

void Caster::LookUp() {
    alignCam = node()->GetComponentInChildren<AlignCamera>(false);
}

void Caster::Start() { LookUp(); }

void Caster::Trig() {
    // The lookup is repeated for an aligner that was not found at Start.
    if (!alignCam.get()) LookUp();
    AlignCamera* aligner = alignCam.get();
    // Returning here also leaves a Begin component in place, so it is removed only after a target
    // has really been handed over.
    if (!Target.get() || !aligner) return;
    aligner->Target = Target;
    // A cast made at start is made once.
    if (auto* begin = GetComponent<Begin>()) engine::Object::Destroy(begin);
}

// The camera reference and the size observers are not registered; Init finds the camera again at
// run time.
ENGINE_TYPE(AlignCamera, Function) {
    r.field("Target", &AlignCamera::Target)
        .field("World", &AlignCamera::World)
        .field("release", &AlignCamera::release)
        .field("viewPort", &AlignCamera::viewPort)
        .method("Trig", &AlignCamera::Trig)
        .method("Init", &AlignCamera::Init)
        .method("SetPlanes", &AlignCamera::SetPlanes);
}

ENGINE_TYPE(Caster, Function) {
    r.field("Target", &Caster::Target).method("Trig", &Caster::Trig);
}

}  // namespace Brelum
