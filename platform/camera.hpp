// Cameras: orthographic or perspective views of the scene.
//
// A camera looks along its transform's forward axis (+z when unrotated; a
// smaller z is nearer to the viewer). Coordinates:
//  - screen: pixels, origin at the lower left of the screen (or of the target
//    texture), y up; z is the distance from the camera along its forward axis;
//  - viewport: the camera's own rectangle mapped to 0..1 on x and y, z as above;
//  - world.
// Conversions go through the projection matrix (the default one built from
// the camera's settings, or one set with setProjectionMatrix until
// ResetProjectionMatrix) and the world-to-camera matrix, whose view space has
// the camera looking along -z. A projection that shows nothing (orthographic
// size or field of view 0) has no inverse: its conversions answer points of
// the view's centre line, never non-finite ones. A rectangle of no width or
// height converts screen points as if it were one pixel wide or high.
//
// The main camera is the first enabled camera, in the order cameras were
// enabled, on an active node tagged "MainCamera".
#pragma once

#include <vector>

#include "platform/node.hpp"
#include "platform/render.hpp"

namespace engine {

class Camera : public Component {
public:
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view's height, world units
    float fieldOfView = 60.0f;      // vertical, degrees
    float depth = 0.0f;             // render order: higher renders later, on top
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0.0f};
    int cullingMask = -1;

    // Viewport rectangle in 0..1 units of the target.
    Rect rect() const { return rect_; }
    void setRect(Rect r) { rect_ = r; }
    // The rectangle in pixels of the target (the screen, or targetTexture).
    Rect pixelRect() const;
    void setPixelRect(Rect r);
    int pixelWidth() const;
    int pixelHeight() const;

    // Width over height: the pixel rectangle's unless set.
    float aspect() const;
    void setAspect(float a) { aspect_ = a; }
    void ResetAspect() { aspect_ = -1; }

    RenderTexture* targetTexture() const { return target_.get(); }
    void setTargetTexture(RenderTexture* t) { target_ = t; }

    Matrix4x4 projectionMatrix() const;
    void setProjectionMatrix(const Matrix4x4& m);
    void ResetProjectionMatrix() { customProjection_ = false; }
    bool hasCustomProjection() const { return customProjection_; }
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
    Matrix4x4 cullingMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    Vector3 WorldToScreenPoint(Vector3 p) const;
    Vector3 WorldToViewportPoint(Vector3 p) const;
    Vector3 ViewportToWorldPoint(Vector3 v) const;
    // The same for `count` points, the matrices inverted once for all.
    void ViewportToWorldPoints(const Vector3* viewport, Vector3* world, int count) const;
    Vector3 ScreenToWorldPoint(Vector3 s) const;
    Vector3 ScreenToViewportPoint(Vector3 s) const;
    Vector3 ViewportToScreenPoint(Vector3 v) const;
    // A ray from the near plane through the point, away from the camera.
    Ray ScreenPointToRay(Vector3 s) const;
    Ray ViewportPointToRay(Vector3 v) const;

    // The picture of the last render pass (the camera's pixel size).
    RenderTexture* renderedImage() const { return image_.get(); }

    static Camera* main();
    // Enabled cameras on active nodes, lowest depth first (ties in enabling order).
    static std::vector<Camera*> allCameras();
    static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderService;
    Rect rect_{0, 0, 1, 1};
    float aspect_ = -1;
    bool customProjection_ = false;
    Matrix4x4 projection_;
    Ref<RenderTexture> target_;
    Ref<RenderTexture> image_;
    Vector2 targetSize() const;
};

// Enabled cameras in the order they were enabled.
class CameraRegistry : public Service {
public:
    void add(Camera* c);
    void remove(Camera* c);
    const std::vector<Camera*>& cameras() const { return cameras_; }

private:
    std::vector<Camera*> cameras_;
};

}  // namespace engine
