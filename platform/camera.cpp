/*
 * Keeps enabled cameras in a per-engine registry and converts points between world, viewport and
 * screen space. Cameras join the registry in OnEnable and leave it in OnDisable, and the static
 * lookups read it from there. Conversions pass through viewport space, using the view and
 * projection matrices on one side and the pixel rectangle on the other. In viewport and screen
 * points z is the distance along the camera's axis, which lets a point be converted back.
 */
#include "platform/camera.hpp"

#include <algorithm>
#include <cmath>

#include "platform/input.hpp"

namespace engine {

void CameraRegistry::add(Camera* c) {
    // Adding a camera twice has no effect, and registration order is kept; main and allCameras
    // both depend on that order.
    if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}

void CameraRegistry::remove(Camera* c) { std::erase(cameras_, c); }

void Camera::OnEnable() { Engine::get().service<CameraRegistry>().add(this); }

void Camera::OnDisable() {
    // Without a current engine there is no registry left to leave, so the call does nothing.
    if (Engine* e = Engine::current()) e->service<CameraRegistry>().remove(this);
}

Vector2 Camera::targetSize() const {
    if (RenderTexture* t = target_.get()) return {static_cast<float>(t->width()), static_cast<float>(t->height())};
    Input& in = Engine::get().service<Input>();
    return {static_cast<float>(in.screenWidth()), static_cast<float>(in.screenHeight())};
}

Rect Camera::pixelRect() const {
    Vector2 s = targetSize();
    // rect_ is held as fractions of the target: {0.5, 0, 0.5, 1} on 1920 by 1080 gives {960, 0,
    // 960, 1080}.
    return {rect_.x * s.x, rect_.y * s.y, rect_.width * s.x, rect_.height * s.y};
}

void Camera::setPixelRect(Rect r) {
    Vector2 s = targetSize();
    // A target without area would mean dividing by zero, so the old rectangle stays.
    if (s.x <= 0 || s.y <= 0) return;
    rect_ = {r.x / s.x, r.y / s.y, r.width / s.x, r.height / s.y};
}

int Camera::pixelWidth() const { return static_cast<int>(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(pixelRect().height)); }

float Camera::aspect() const {
    // A positive explicit aspect wins over the one derived from the pixel rectangle.
    if (aspect_ > 0) return aspect_;
    Rect p = pixelRect();
    return p.height > 0 ? p.width / p.height : 1.0f;
}

Matrix4x4 Camera::projectionMatrix() const {
    if (customProjection_) return projection_;
    float a = aspect();
    if (orthographic) {
        // The orthographic size is half the view's height: size 5 at aspect 2 spans -5 to 5
        // vertically and -10 to 10 horizontally.
        float h = orthographicSize, w = h * a;
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

void Camera::setProjectionMatrix(const Matrix4x4& m) {
    projection_ = m;
    customProjection_ = true;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    Transform* t = transform();
    Matrix4x4 flip = Matrix4x4::identity();
    // View space looks down its negative z axis, so points in front of the camera get a negative
    // view z. The unit scale below keeps the transform's own scale out of the view.
    flip.at(2, 2) = -1;
    Matrix4x4 camToWorld = t ? Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one()) : Matrix4x4{};
    return flip * camToWorld.inverse();
}

Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
    Matrix4x4 v = worldToCameraMatrix();
    Vector3 view = v.MultiplyPoint3x4(p);
    Vector4 clip = projectionMatrix() * Vector4(view.x, view.y, view.z, 1);
    float w = clip.w;
    if (std::fabs(w) < 1e-20f) w = 1e-20f;
    // Maps -1..1 to 0..1, so a clip position of 0 lands on 0.5. The negated view z is positive in
    // front of the camera and negative behind it.
    Vector3 out{(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -view.z};
    // A projection that shows nothing (an orthographic size or a field of view
    // of 0) maps every point onto the view's centre line.
    if (!std::isfinite(out.x) || !std::isfinite(out.y)) out.x = out.y = 0.5f;
    return out;
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
    Vector3 world;
    ViewportToWorldPoints(&vp, &world, 1);
    return world;
}

// Inverts the matrices once for the whole batch. Each input point is copied before its result is
// written, so both pointers may name the same array.
void Camera::ViewportToWorldPoints(const Vector3* viewport, Vector3* world, int count) const {
    // Unproject each viewport point on the near and far planes, then take the
    // point of that line at the asked distance along the camera's axis.
    const Matrix4x4 invP = projectionMatrix().inverse();
    const Matrix4x4 viewToWorld = worldToCameraMatrix().inverse();
    for (int i = 0; i < count; ++i) {
        const Vector3 vp = viewport[i];
        float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
        auto unproject = [&](float nz) {
            Vector4 r = invP * Vector4(nx, ny, nz, 1);
            float w = std::fabs(r.w) < 1e-20f ? 1e-20f : r.w;
            return Vector3(r.x / w, r.y / w, r.z / w);
        };
        Vector3 a = unproject(-1), b = unproject(1);
        float dz = b.z - a.z;
        // With a.z -1, b.z -11 and an asked distance of 6, t is (-6 + 1) / -10 = 0.5. Distances
        // outside the two planes extrapolate along the same line.
        float t = std::fabs(dz) < 1e-20f ? 0.0f : (-vp.z - a.z) / dz;
        Vector3 view = a + (b - a) * t;
        // A projection that shows nothing has no inverse: every viewport point
        // stands for the point of the centre line at the asked distance.
        if (!std::isfinite(view.x) || !std::isfinite(view.y) || !std::isfinite(view.z)) view = {0, 0, -vp.z};
        world[i] = viewToWorld.MultiplyPoint3x4(view);
    }
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Rect p = pixelRect();
    return {p.x + v.x * p.width, p.y + v.y * p.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect p = pixelRect();
    // An empty rectangle divides by 1 instead of 0.
    float w = p.width == 0 ? 1 : p.width, h = p.height == 0 ? 1 : p.height;
    return {(s.x - p.x) / w, (s.y - p.y) / h, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(Vector3 v) const {
    Vector3 o = ViewportToWorldPoint({v.x, v.y, nearClipPlane});
    Vector3 f = ViewportToWorldPoint({v.x, v.y, farClipPlane});
    Vector3 d = f - o;
    // When the near and far points coincide there is no direction between them, so the camera's
    // forward axis stands in.
    if (d.sqrMagnitude() < 1e-20f) d = transform() ? transform()->forward() : Vector3::forward();
    return Ray(o, d);
}

Ray Camera::ScreenPointToRay(Vector3 s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

Camera* Camera::main() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    // The first match in registration order wins; depth is not considered.
    for (Camera* c : e->service<CameraRegistry>().cameras())
        if (c->isActiveAndEnabled() && c->node()->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    Engine* e = Engine::current();
    if (!e) return out;
    for (Camera* c : e->service<CameraRegistry>().cameras())
        if (c->isActiveAndEnabled()) out.push_back(c);
    // Lower depth comes first, and the stable sort leaves cameras of equal depth in registration
    // order.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

}  // namespace engine
