// Real-size units through the main camera, box sizes and constant scale.
#include <cmath>

#include "assembly/switch_camera.hpp"
#include "geometry/dodovav.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/debugger.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

// Looked up afresh on each call and possibly null; callers that use it directly stay silent when
// there is no camera.
engine::Camera* MainCamera() { return SwitchCamera::main.get(); }

// The conversions need the main camera; without one they answer zero and say so.
// Scaling to a real size needs it too: without one the cell is left as it is
// (a zero measure would otherwise turn into a scale of 1).
engine::Camera* MainCameraOrReport(const char* what) {
    engine::Camera* cam = MainCamera();
    if (!cam) Debugger::LogError(Cat(what, ": no main camera"));
    return cam;
}

}  // namespace

// ---------------- sizes ----------------

void Dodovav::SetSize(engine::BoxCollider* collider, Vector3 size, bool launchEvent) {
    if (!engine::IsAlive(collider)) return;
    // Each axis is held at 0.001 or more, so (2, 0, -1) becomes (2, 0.001, 0.001).
    collider->setSize(Max(size, Vector3(0.001f, 0.001f, 0.001f)));
    if (launchEvent) LaunchSizeChangeEvent(collider->node());
}

// ---------------- real sizes ----------------

float Dodovav::ScreenDpi() {
    float dpi = engine::Engine::current() ? engine::Screen::dpi() : 0.0f;
    // Both a missing engine and a screen that reports no density end up at 96, so the divisions by
    // this value never meet zero.
    return dpi > 0 ? dpi : 96.0f;
}

Vector3 Dodovav::WorldVectorToIRL(Vector3 vector) {
    engine::Camera* cam = MainCameraOrReport("WorldVectorToIRL");
    if (!cam) return Vector3::zero();
    // Subtracting the projected origin removes the camera's offset and leaves a length in pixels.
    Vector3 d = cam->WorldToScreenPoint(vector) - cam->WorldToScreenPoint(Vector3::zero());
    // Pixels over dots per inch are inches, so results are in hundredths of an inch: 192 pixels at
    // 96 dpi give 200.
    return d / ScreenDpi() * 100.0f;
}

Vector3 Dodovav::IRLToWorldVector(Vector3 vector) {
    engine::Camera* cam = MainCameraOrReport("IRLToWorldVector");
    if (!cam) return Vector3::zero();
    Vector3 d = cam->ScreenToWorldPoint(vector) - cam->ScreenToWorldPoint(Vector3::zero());
    // The density is applied after the projection, which matches converting to pixels first as
    // long as the camera maps linearly, as an orthographic one does.
    return d * ScreenDpi() / 100.0f;
}

Vector3 Dodovav::LocalVectorToIRL(const engine::Node* cell, Vector3 vector) {
    if (!engine::IsAlive(cell)) return Vector3::zero();
    return WorldVectorToIRL(cell->transform()->TransformVector(vector));
}

Vector3 Dodovav::ScaleIRL(const engine::BoxCollider* collider) {
    if (!engine::IsAlive(collider)) return Vector3::zero();
    // Zero can mean a dead collider or no main camera; only the latter is logged.
    return WorldVectorToIRL(SimpleBounds(collider).size);
}

Vector3 Dodovav::ScaleIRL(const engine::Node* cell) {
    if (!engine::IsAlive(cell)) return Vector3::zero();
    auto* box = cell->GetComponentInChildren<engine::BoxCollider>();
    return box ? ScaleIRL(box) : Vector3::zero();
}

// The overload the others end in. It takes both measures in the same unit and never asks for the
// camera, so callers must check for one before they measure.
void Dodovav::SetScaleIRL(engine::Node* cell, Vector3 actual, Vector3 wanted, bool keepProportions,
                          bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    // A zero in x or y means "not given" and copies the other axis: (0, 50) becomes (50, 50). With
    // both zero the cell keeps its scale.
    if (wanted.x == 0) {
        if (wanted.y == 0) return;
        wanted.x = wanted.y;
    }
    if (wanted.y == 0) wanted.y = wanted.x;
    float rx = wanted.x / actual.x, ry = wanted.y / actual.y;
    // The smaller ratio makes the result fit inside the wanted size. Actual (50, 200) and wanted
    // (100, 100) give ratios 2 and 0.5; 0.5 wins and the result is (25, 100).
    if (keepProportions) rx = ry = std::min(rx, ry);
    Vector3 lossy = cell->transform()->lossyScale();
    // The ratios multiply the current world scale, so the measure must describe the cell as it
    // stands now. Depth keeps its scale.
    SetLossyScale(cell, Vector3::Scale(lossy, Vector3(rx, ry, 1)), launchEvent);
}

void Dodovav::SetScaleIRL(engine::BoxCollider* collider, Vector3 scaleIRL, bool keepProportions, bool launchEvent) {
    if (!engine::IsAlive(collider) || !MainCameraOrReport("SetScaleIRL")) return;
    SetScaleIRL(collider->node(), WorldVectorToIRL(SimpleBounds(collider).size), scaleIRL, keepProportions,
                launchEvent);
}

void Dodovav::SetScaleIRL(engine::Renderer* renderer, Vector3 scaleIRL, bool keepProportions, bool launchEvent) {
    if (!engine::IsAlive(renderer) || !MainCameraOrReport("SetScaleIRL")) return;
    SetScaleIRL(renderer->node(), WorldVectorToIRL(SimpleBounds(renderer).size), scaleIRL, keepProportions,
                launchEvent);
}

void Dodovav::SetScaleIRL(engine::Node* cell, Vector3 scaleIRL, bool keepProportions, bool launchEvent) {
    if (!engine::IsAlive(cell) || !MainCameraOrReport("SetScaleIRL")) return;
    Vector3 actual;
    // The box may sit on a child, yet it is the cell itself that gets scaled. Without a box the
    // world scale stands in for the size, as if the cell measured one unit at scale 1.
    if (auto* box = cell->GetComponentInChildren<engine::BoxCollider>())
        actual = WorldVectorToIRL(SimpleBounds(box).size);
    else
        actual = WorldVectorToIRL(cell->transform()->lossyScale());
    SetScaleIRL(cell, actual, scaleIRL, keepProportions, launchEvent);
}

void Dodovav::SetScaleIRL(engine::Node* cell, const Bounds& bounds, Vector3 scaleIRL, bool keepProportions,
                          bool launchEvent) {
    if (!engine::IsAlive(cell) || !MainCameraOrReport("SetScaleIRL")) return;
    SetScaleIRL(cell, WorldVectorToIRL(bounds.size), scaleIRL, keepProportions, launchEvent);
}

void Dodovav::SetBoxColliderScaleIRL(engine::Node* cell, Vector3 scaleIRL, bool keepProportions, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    // Here the box's own node is scaled, not the cell, and a cell without a box is left alone.
    if (auto* box = cell->GetComponentInChildren<engine::BoxCollider>())
        SetScaleIRL(box, scaleIRL, keepProportions, launchEvent);
}

void Dodovav::SetRendererScaleIRL(engine::Node* cell, Vector3 scaleIRL, bool keepProportions, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    if (auto* r = cell->GetComponentInChildren<engine::Renderer>()) SetScaleIRL(r, scaleIRL, keepProportions, launchEvent);
}

// ---------------- constant scale ----------------

void Dodovav::ConstantScale(engine::Node* cell, float refsize, bool launchEvent) {
    engine::Camera* cam = MainCamera();
    if (!engine::IsAlive(cell) || !cam) return;
    // Only the proportions of the old scale survive, since normalized() brings its length to one;
    // repeated calls therefore do not pile up. A scale of (1, 1, 1) becomes about 0.577 per axis,
    // then 1.155 with an orthographic size of 10 and a refsize of 5.
    SetLocalScale(cell, cell->transform()->localScale().normalized() * (cam->orthographicSize / refsize),
                  launchEvent);
}

void Dodovav::ConstantScale(engine::Node* cell, float refsize, float maxsize, bool launchEvent) {
    engine::Camera* cam = MainCamera();
    if (!engine::IsAlive(cell) || !cam) return;
    // The cap applies to the factor, not to the resulting scale: 10 / 2 = 5 with a maxsize of 3
    // gives 3.
    float factor = std::min(cam->orthographicSize / refsize, maxsize);
    SetLocalScale(cell, cell->transform()->localScale().normalized() * factor, launchEvent);
}

void Dodovav::NormalizeConstantScale(engine::Node* cell, float refsize, float maxsize, bool launchEvent) {
    engine::Camera* cam = MainCamera();
    if (!engine::IsAlive(cell) || !cam) return;
    float factor = std::min(cam->orthographicSize / refsize, maxsize);
    // Starting from the inverse of the parents' scale makes the factor the cell's world scale.
    // Under a parent at 2, a factor of 3 gives a local 0.5 * 3 = 1.5, which is 3 in the world.
    SetLocalScale(cell, GetNormalizedScale(cell) * factor, launchEvent);
}

}  // namespace Brelum
