// Physics queries over box and mesh colliders.
//
// Colliders on active nodes, while enabled, live in a bounding-volume
// hierarchy (platform/bvh.hpp) kept current as their transforms change, so a
// nearest-hit query costs O(log n) and an all-hits query O(log n + hits).
// Colliders added since the last query wait in a list and enter the tree
// together at the next one: a scene built whole puts its colliders in by one
// bulk build instead of one insertion each. Answers never depend on that.
//
// Casts:
//  - A ray cast meets a box collider where the ray enters the oriented box.
//    A ray cast meets a mesh collider at its first triangle (both faces count).
//  - A box cast sweeps an oriented box (centre, half extents, orientation)
//    along a direction and meets a box collider at the first contact
//    (separating axes over the two boxes). Against a mesh collider the box
//    cast uses the mesh's local bounds as an oriented box.
//  - Starting inside: a cast whose ray origin lies strictly inside a box
//    collider, or whose box overlaps a collider where it starts (touching
//    counts), reports that collider at distance 0 with the cast's origin
//    (the ray origin, the box centre) as point and the reverse of the cast
//    direction as normal. A ray that starts on a box's face and leaves it
//    does not meet that box.
//  - A maximum distance keeps the hits at distance <= maxDistance; the
//    default (infinity) has no limit.
//  - Order: hits come nearest first; equal distances come in the order the
//    colliders were created (instance id), so results never depend on the
//    tree's shape. The nearest-hit forms answer the first of that order.
//  - Disabled colliders, colliders on inactive nodes and destroyed ones are
//    never hit.
//  - Trigger colliders (isTrigger) are hit like any other: the flag tells
//    the scene that a collider only marks a region, and the casts carry no
//    layer mask or trigger filter, so every query sees every collider.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/bvh.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"

namespace engine {

class Physics;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// An oriented box: centre, unit axes and half extents along them.
struct OrientedBox {
    Vector3 center;
    Vector3 axis[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    Vector3 half;
    static OrientedBox From(Vector3 center, Vector3 halfExtents, const Quaternion& q);
    Bounds aabb() const;
    bool Contains(Vector3 p) const;
    Vector3 ClosestPoint(Vector3 p) const;
};

class Collider : public Component {
public:
    ~Collider() override;
    // World-space axis-aligned bounds.
    virtual Bounds bounds() const = 0;
    bool isTrigger = false;
    Node* attachedNode() const { return node(); }

    void OnEnable() override;
    void OnDisable() override;
    void onTransformChanged() override;

protected:
    // Its shape changed: the tree needs the new bounds.
    void markShapeChanged();

private:
    friend class Physics;
    Physics* world_ = nullptr;
    int proxy_ = -1;  // its leaf in the tree; -2 - i while it waits at the world's pending_[i]
    int dirtyAt_ = -1;  // its place in the world's list of moved colliders, or -1
};

class BoxCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void setCenter(Vector3 c) {
        center_ = c;
        markShapeChanged();
    }
    Vector3 size() const { return size_; }
    void setSize(Vector3 s) {
        size_ = s;
        markShapeChanged();
    }
    Bounds bounds() const override;
    // The box in world space (the transform's rotation and scale applied).
    OrientedBox worldBox() const;

private:
    Vector3 center_;
    Vector3 size_{1, 1, 1};
};

class MeshCollider : public Collider {
public:
    Mesh* sharedMesh() const { return mesh_.get(); }
    void setSharedMesh(Mesh* m) {
        mesh_ = m;
        markShapeChanged();
    }
    bool convex = false;
    Bounds bounds() const override;
    OrientedBox worldBox() const;  // the mesh's local bounds, oriented
    // The box around the mesh's vertices, in the collider's local frame (empty without a mesh).
    Bounds localBounds() const;

private:
    Ref<Mesh> mesh_;
};

struct RaycastHit {
    Ref<Collider> collider;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* get() const { return collider.get(); }
    Transform* transform() const { return collider ? collider->transform() : nullptr; }
    Node* node() const { return collider ? collider->node() : nullptr; }
    explicit operator bool() const { return collider.get() != nullptr; }
};

class Physics : public Service {
public:
    Physics();
    ~Physics() override;

    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity);
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity) {
        return Raycast(Ray(origin, direction), hit, maxDistance);
    }
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity);
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = kInfinity) {
        return RaycastAll(Ray(origin, direction), maxDistance);
    }
    bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit& hit,
                 const Quaternion& orientation = Quaternion::identity(), float maxDistance = kInfinity);
    std::vector<RaycastHit> BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction,
                                       const Quaternion& orientation = Quaternion::identity(),
                                       float maxDistance = kInfinity);
    // Colliders whose shape overlaps the oriented box (touching counts), in creation order.
    std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                      const Quaternion& orientation = Quaternion::identity());

    // ---- Geometry tests ----
    // Ray against an axis-aligned box: entry distance (0 when the origin is inside).
    static bool IntersectRay(const Bounds& b, const Ray& ray, float* distance = nullptr);
    // Two oriented boxes overlap (touching counts).
    static bool BoxesOverlap(const OrientedBox& a, const OrientedBox& b);
    static bool BoxesOverlap(const BoxCollider& a, const BoxCollider& b) {
        return BoxesOverlap(a.worldBox(), b.worldBox());
    }
    // First contact of box `a` moving along unit `dir` with box `b`; false when none.
    // `startsOverlapping` tells the boxes overlapped at t = 0.
    static bool SweepBox(const OrientedBox& a, Vector3 dir, const OrientedBox& b, float maxDistance,
                         float& t, Vector3& normal, bool& startsOverlapping);
    // Ray against an oriented box: the entry distance, normal and whether the origin was inside.
    static bool RayBox(const Ray& ray, const OrientedBox& b, float maxDistance, float& t, Vector3& normal,
                       bool& inside);

    // ---- Linear-scan forms (same answers, no tree; for comparison and checks) ----
    std::vector<RaycastHit> RaycastAllLinear(const Ray& ray, float maxDistance = kInfinity);
    std::vector<RaycastHit> BoxCastAllLinear(Vector3 center, Vector3 halfExtents, Vector3 direction,
                                             const Quaternion& orientation = Quaternion::identity(),
                                             float maxDistance = kInfinity);
    bool RaycastLinear(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity);

    // Ray and box casts made so far (Raycast, RaycastAll, BoxCast, BoxCastAll).
    std::uint64_t castCount() const { return casts_; }
    int colliderCount() const { return tree_.leafCount() + waitingCount(); }
    // Colliders enabled since the last query, waiting to enter the tree.
    int waitingCount() const { return static_cast<int>(pending_.size()); }
    int treeHeight() {
        flush();
        return tree_.height();
    }
    bool validateTree() { flush(); return tree_.validate(); }

    // ---- Collider bookkeeping ----
    void add(Collider* c);
    void remove(Collider* c, bool unwatch = true);
    void markDirty(Collider* c);

private:
    AabbTree tree_{0.05f};
    std::uint64_t casts_ = 0;
    std::vector<Collider*> dirty_;
    // Colliders added since the last query; one removed before it entered gives
    // its place to the last.
    std::vector<Collider*> pending_;
    void flush();
    bool testRay(Collider* c, const Ray& ray, float maxDistance, RaycastHit& hit) const;
    bool testBox(Collider* c, const OrientedBox& box, Vector3 dir, float maxDistance, RaycastHit& hit) const;
};

// Hit order: distance, then instance id of the collider.
bool HitBefore(const RaycastHit& a, const RaycastHit& b);

}  // namespace engine
