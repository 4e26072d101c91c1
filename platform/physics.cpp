/*
 * Answers ray casts, box casts and overlap queries over colliders. add and remove move a collider
 * between three states: outside the world, waiting in pending_, or a leaf of tree_; a leaf that
 * has moved is also noted in dirty_. A query first calls flush to bring the tree up to date, then
 * collects candidates from the tree and lets testRay or testBox decide on the real shape. Hits are
 * put in order by HitBefore. The linear forms run the same shape tests over every leaf instead of
 * a tree walk.
 */
#include "platform/physics.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Below this speed along an axis a cast counts as not moving along it, which keeps RayBox and
// SweepBox from dividing by a value near zero.
constexpr float kParallel = 1e-9f;

Vector3 absV(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Half the length of the box's shadow on L, which must be a unit vector for the result to be a
// distance. An unrotated box with half extents (1, 2, 3) on L = (0, 1, 0) gives 0 + 2 + 0 = 2.
float projectRadius(const OrientedBox& b, Vector3 L) {
    return std::fabs(Vector3::Dot(L, b.axis[0])) * b.half.x + std::fabs(Vector3::Dot(L, b.axis[1])) * b.half.y +
           std::fabs(Vector3::Dot(L, b.axis[2])) * b.half.z;
}

// The 15 separating-axis candidates of two boxes (cross products of nearly
// parallel edges are left out: the face axes cover them).
int candidateAxes(const OrientedBox& a, const OrientedBox& b, Vector3* out) {
    // The caller's array needs room for 15 entries: three face axes of each box and up to nine
    // edge products.
    int n = 0;
    for (int i = 0; i < 3; ++i) out[n++] = a.axis[i];
    for (int i = 0; i < 3; ++i) out[n++] = b.axis[i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            Vector3 c = Vector3::Cross(a.axis[i], b.axis[j]);
            float m = c.magnitude();
            // For unit axes this length is the sine of the angle between the edges. Dividing by
            // one close to 0 would blow rounding noise up into a meaningless axis.
            if (m > 1e-5f) out[n++] = c / m;
        }
    return n;
}

// Builds the world box by sending each local edge through the matrix. A size of 2 under a scale of
// 3 gives an edge of length 6 and a half extent of 3. The sign of a size is dropped, so half
// extents are never negative.
OrientedBox boxFromMatrix(const Matrix4x4& m, const Quaternion& rot, Vector3 localCenter, Vector3 localSize) {
    OrientedBox b;
    b.center = m.MultiplyPoint3x4(localCenter);
    const Vector3 units[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    for (int i = 0; i < 3; ++i) {
        Vector3 col = m.MultiplyVector(units[i] * std::fabs(localSize[i]));
        float len = col.magnitude();
        b.half[i] = len * 0.5f;
        // The direction comes from the unit vector, not from the scaled edge, so a flat box of
        // size 0 still has a proper axis. If the matrix itself flattens the axis, the rotation
        // supplies one.
        Vector3 ax = m.MultiplyVector(units[i]).normalized();
        b.axis[i] = ax.sqrMagnitude() > 0 ? ax : rot * units[i];
    }
    return b;
}

// Solves for the hit as weights u and v along the two edges plus the distance t along the ray. For
// a = (0,0,0), b = (1,0,0), c = (0,1,0) and a ray from (0.25, 0.25, -1) towards +z, det is -1, u
// and v are 0.25 and t is 1. The normal (0,0,1) is then turned to (0,0,-1) to face the ray.
bool rayTriangle(const Ray& ray, Vector3 a, Vector3 b, Vector3 c, float& t, Vector3& n) {
    Vector3 e1 = b - a, e2 = c - a;
    Vector3 p = Vector3::Cross(ray.direction, e2);
    float det = Vector3::Dot(e1, p);
    // det is near 0 when the ray runs parallel to the triangle's plane or the triangle has no
    // area. Its sign is not tested, so both faces count.
    if (std::fabs(det) < 1e-12f) return false;
    float inv = 1.0f / det;
    Vector3 s = ray.origin - a;
    float u = Vector3::Dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    Vector3 q = Vector3::Cross(s, e1);
    float v = Vector3::Dot(ray.direction, q) * inv;
    // Together with the test on u this keeps the point within the three edges; points exactly on
    // an edge count as hits.
    if (v < 0 || u + v > 1) return false;
    t = Vector3::Dot(e2, q) * inv;
    if (t < 0) return false;
    n = Vector3::Cross(e1, e2).normalized();
    if (Vector3::Dot(n, ray.direction) > 0) n = -n;
    return true;
}

}  // namespace

// ---------------- oriented boxes ----------------

OrientedBox OrientedBox::From(Vector3 c, Vector3 h, const Quaternion& q) {
    OrientedBox b;
    b.center = c;
    // ClosestPoint clamps to the range from -half to half, which std::clamp requires to be in
    // order, so negative extents are made positive here.
    b.half = absV(h);
    b.axis[0] = q * Vector3::right();
    b.axis[1] = q * Vector3::up();
    b.axis[2] = q * Vector3::forward();
    return b;
}

// Each world extent adds up what the three half edges contribute to that coordinate. A box with
// half extents of 1 turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 along x.
Bounds OrientedBox::aabb() const {
    Vector3 e;
    for (int j = 0; j < 3; ++j)
        e[j] = std::fabs(axis[0][j]) * half.x + std::fabs(axis[1][j]) * half.y + std::fabs(axis[2][j]) * half.z;
    return {center, e * 2.0f};
}

// Measures the point along each box axis; a point exactly on a face is inside.
bool OrientedBox::Contains(Vector3 p) const {
    Vector3 d = p - center;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(Vector3::Dot(d, axis[i])) > half[i]) return false;
    return true;
}

// Clamps the point's offset along each axis to the box and rebuilds the position from there, so a
// point already inside comes back as itself, up to rounding.
Vector3 OrientedBox::ClosestPoint(Vector3 p) const {
    Vector3 d = p - center, out = center;
    for (int i = 0; i < 3; ++i) out += axis[i] * std::clamp(Vector3::Dot(d, axis[i]), -half[i], half[i]);
    return out;
}

// ---------------- colliders ----------------

Collider::~Collider() {
    // The node may be half torn down here: leave its transform alone.
    if (world_) world_->remove(this, false);
}

void Collider::OnEnable() { Engine::get().service<Physics>().add(this); }

void Collider::OnDisable() {
    // remove clears world_, so the destructor will not take the collider out a second time.
    if (world_) world_->remove(this);
}

void Collider::onTransformChanged() {
    // Outside a world there is nothing to refresh: the bounds are read afresh once the collider is
    // added and flushed.
    if (world_) world_->markDirty(this);
}

void Collider::markShapeChanged() {
    if (world_) world_->markDirty(this);
}

OrientedBox BoxCollider::worldBox() const {
    Transform* t = transform();
    // Without a transform the local box is taken as the world box.
    if (!t) return OrientedBox::From(center_, size_ * 0.5f, Quaternion::identity());
    return boxFromMatrix(t->localToWorldMatrix(), t->rotation(), center_, size_);
}

// The box's axis-aligned hull taken from the matrix directly: each world extent
// sums a row of the matrix's absolute values against the half size, which is
// the oriented box's hull without normalising its axes.
Bounds BoxCollider::bounds() const {
    Transform* t = transform();
    if (!t) return worldBox().aabb();
    const Matrix4x4& m = t->localToWorldMatrix();
    const Vector3 half(std::fabs(size_.x) * 0.5f, std::fabs(size_.y) * 0.5f, std::fabs(size_.z) * 0.5f);
    Vector3 e;
    for (int k = 0; k < 3; ++k)
        e[k] = std::fabs(m.at(k, 0)) * half.x + std::fabs(m.at(k, 1)) * half.y + std::fabs(m.at(k, 2)) * half.z;
    return {m.MultiplyPoint3x4(center_), e * 2.0f};
}

Bounds MeshCollider::localBounds() const {
    const Mesh* m = mesh_.get();
    // The first vertex seeds both corners below, so an empty mesh has to leave here.
    if (!m || m->vertices.empty()) return {};
    Vector3 mn = m->vertices[0], mx = mn;
    for (Vector3 v : m->vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
    }
    Bounds b;
    b.SetMinMax(mn, mx);
    return b;
}

OrientedBox MeshCollider::worldBox() const {
    Bounds lb = localBounds();
    Transform* t = transform();
    // From takes half extents while boxFromMatrix takes the full size, hence extents() here and
    // size below.
    if (!t) return OrientedBox::From(lb.center, lb.extents(), Quaternion::identity());
    return boxFromMatrix(t->localToWorldMatrix(), t->rotation(), lb.center, lb.size);
}

Bounds MeshCollider::bounds() const {
    Transform* t = transform();
    Bounds lb = localBounds();
    if (!t) return lb;
    // Computed on each call from a pass over all vertices; the tree holds the result until the
    // collider is marked dirty.
    return TransformBounds(t->localToWorldMatrix(), lb);
}

// ---------------- geometry tests ----------------

bool Physics::IntersectRay(const Bounds& b, const Ray& ray, float* distance) {
    float t0, t1;
    // The reach is unlimited here, and distance is written only on a hit.
    if (!RaySlab(ray.origin, ray.direction, Aabb::FromBounds(b), kInfinity, t0, t1)) return false;
    if (distance) *distance = t0;
    return true;
}

// The boxes are apart if on some candidate axis their centres lie further from each other than the
// two projected radii together. Equality is not a gap, so touching boxes overlap.
bool Physics::BoxesOverlap(const OrientedBox& a, const OrientedBox& b) {
    Vector3 axes[15];
    int n = candidateAxes(a, b, axes);
    Vector3 d = b.center - a.center;
    for (int k = 0; k < n; ++k) {
        float s = std::fabs(Vector3::Dot(d, axes[k]));
        if (s > projectRadius(a, axes[k]) + projectRadius(b, axes[k])) return false;
    }
    return true;
}

// Cuts the ray against the three pairs of faces in the box's own axes, keeping the latest entry
// and the earliest exit. The ray meets the box only while entry does not pass exit. t is a
// distance only if the ray's direction has unit length.
bool Physics::RayBox(const Ray& ray, const OrientedBox& b, float maxDistance, float& t, Vector3& normal,
                     bool& inside) {
    Vector3 rel = ray.origin - b.center;
    float tEnter = -kInfinity, tExit = kInfinity;
    int enterAxis = -1;
    float enterSign = 1;
    for (int i = 0; i < 3; ++i) {
        float o = Vector3::Dot(rel, b.axis[i]);
        float d = Vector3::Dot(ray.direction, b.axis[i]);
        float h = b.half[i];
        if (std::fabs(d) < kParallel) {
            // A ray running along this pair of faces never crosses them, so it misses if it starts
            // outside them and is not limited by them otherwise.
            if (o < -h || o > h) return false;
            continue;
        }
        // With h = 1, o = -3 and d = 1 this gives 2 and 4, an entry through the negative face.
        // With o = 3 and d = -1 it gives 4 and 2, so the swap makes 2 the entry and the sign
        // positive.
        float ta = (-h - o) / d, tb = (h - o) / d;
        float sign = -1;  // entering through the -axis face
        if (ta > tb) {
            std::swap(ta, tb);
            sign = 1;
        }
        if (ta > tEnter) {
            tEnter = ta;
            enterAxis = i;
            enterSign = sign;
        }
        tExit = std::min(tExit, tb);
        if (tEnter > tExit) return false;
    }
    // tExit is exactly 0 when the ray starts on a face and leaves, which counts as a miss.
    if (tExit <= 0 && enterAxis >= 0) return false;  // behind, or leaving from a face
    // enterAxis stays -1 only if the ray moves along none of the axes, and then the tests above
    // have already placed its origin within the box. A tEnter of exactly 0 is an ordinary hit with
    // the face's normal.
    if (tEnter < 0 || enterAxis < 0) {
        inside = true;
        t = 0;
        normal = -ray.direction;
        return true;
    }
    if (tEnter > maxDistance) return false;
    inside = false;
    t = tEnter;
    normal = b.axis[enterAxis] * enterSign;
    return true;
}

// Separating axes extended over time: on each axis the shadows overlap during one interval of t,
// and the boxes touch when all intervals overlap. The latest entry gives the contact and its axis
// the normal.
bool Physics::SweepBox(const OrientedBox& a, Vector3 dir, const OrientedBox& b, float maxDistance, float& t,
                       Vector3& normal, bool& startsOverlapping) {
    Vector3 axes[15];
    int n = candidateAxes(a, b, axes);
    Vector3 d = b.center - a.center;
    float tEnter = -kInfinity, tExit = kInfinity;
    Vector3 enterNormal = -dir;
    for (int k = 0; k < n; ++k) {
        Vector3 L = axes[k];
        float R = projectRadius(a, L) + projectRadius(b, L);
        float s = Vector3::Dot(d, L);
        float v = Vector3::Dot(dir, L);
        if (std::fabs(v) < kParallel) {
            if (std::fabs(s) > R) return false;
            continue;
        }
        // The shadows meet while s - v * t lies between -R and R. With centres 5 apart, R = 2 and
        // v = 1, they first touch at t = 3 and part at t = 7.
        float t0 = (s - R) / v, t1 = (s + R) / v;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tEnter) {
            tEnter = t0;
            // The normal points against the motion, away from the box that is hit.
            enterNormal = v > 0 ? -L : L;
        }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit) return false;
    }
    if (tExit < 0) return false;
    // Zero is included, so boxes that only touch at the start count as overlapping, unlike a ray
    // starting on a face in RayBox.
    if (tEnter <= 0) {
        startsOverlapping = true;
        t = 0;
        normal = -dir;
        return true;
    }
    if (tEnter > maxDistance) return false;
    startsOverlapping = false;
    t = tEnter;
    normal = enterNormal;
    return true;
}

// Both hits must hold a collider, since the tie-break reads its instance id without a check.
bool HitBefore(const RaycastHit& a, const RaycastHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    const Collider* ca = a.collider.getRaw();
    const Collider* cb = b.collider.getRaw();
    return ca->instanceId() < cb->instanceId();
}

// ---------------- the world ----------------

Physics::Physics() = default;

Physics::~Physics() {
    // Colliders outliving the service (none in a normal teardown) forget it.
    for (Collider* c : dirty_)
        if (c) c->dirtyAt_ = -1;
    for (Collider* c : pending_)
        if (c) c->proxy_ = -1;
}

void Physics::add(Collider* c) {
    if (c->world_ == this) return;
    // A collider belongs to one world at a time, so its leaf, list places and watcher in the old
    // one are given up first.
    if (c->world_) c->world_->remove(c);
    c->world_ = this;
    // Its bounds are read when it enters the tree, at the next query.
    c->proxy_ = -2 - static_cast<int>(pending_.size());
    pending_.push_back(c);
    // Paired with removeWatcher in remove; an early return in add or remove leaves the count
    // untouched.
    if (Transform* t = c->transform()) t->addWatcher();
}

void Physics::remove(Collider* c, bool unwatch) {
    if (c->world_ != this) return;
    if (c->proxy_ >= 0) {
        tree_.remove(c->proxy_);
    } else if (c->proxy_ <= -2) {
        // The last waiting one takes its place: a collider switched on and off
        // again and again before any query leaves the list as long as it was.
        const size_t at = static_cast<size_t>(-2 - c->proxy_);
        // With A, B, C waiting as -2, -3, -4, removing A puts C into place 0 and gives it -2. If c
        // is itself the last, this writes c onto itself, which is why proxy_ is reset only after
        // this block.
        pending_[at] = pending_.back();
        pending_[at]->proxy_ = -2 - static_cast<int>(at);
        pending_.pop_back();
    }
    c->proxy_ = -1;
    // Its slot in the list of moved colliders is emptied, not erased: a search and a
    // shift per removal made destroying many freshly moved colliders quadratic.
    if (c->dirtyAt_ >= 0) {
        // The other entries keep their places, so their dirtyAt_ values stay valid; flush skips
        // the hole.
        dirty_[static_cast<size_t>(c->dirtyAt_)] = nullptr;
        c->dirtyAt_ = -1;
    }
    c->world_ = nullptr;
    if (unwatch)
        if (Transform* t = c->transform()) t->removeWatcher();
}

void Physics::markDirty(Collider* c) {
    // One waiting to enter the tree is read where it is when it enters.
    if (c->dirtyAt_ >= 0 || c->proxy_ < 0) return;
    c->dirtyAt_ = static_cast<int>(dirty_.size());
    dirty_.push_back(c);
}

// Brings the tree up to date: moved leaves get their new bounds, then waiting colliders go in as
// one batch. It has to run before anything reads the tree.
void Physics::flush() {
    if (!dirty_.empty()) {
        std::vector<Collider*> d;
        // Swapping the list out first means that a collider marked while bounds are being read
        // lands in a fresh list, not in the one being walked.
        d.swap(dirty_);
        for (Collider* c : d) {
            if (!c) continue;  // removed since it moved
            c->dirtyAt_ = -1;
            if (c->world_ == this && c->proxy_ >= 0) tree_.move(c->proxy_, Aabb::FromBounds(c->bounds()));
        }
    }
    if (pending_.empty()) return;
    std::vector<Collider*> added;
    added.swap(pending_);
    std::vector<AabbTree::NewLeaf> leaves;
    leaves.reserve(added.size());
    // The leaf's value is the collider's raw address, which the queries cast back. A collider must
    // therefore leave the tree before it dies, as its destructor sees to.
    for (Collider* c : added) leaves.push_back({Aabb::FromBounds(c->bounds()), reinterpret_cast<std::uintptr_t>(c)});
    std::vector<int> proxies;
    tree_.insertBatch(leaves, proxies);
    // Replaces the waiting code with the leaf number; proxies must be in the same order as leaves.
    for (size_t i = 0; i < added.size(); ++i) added[i]->proxy_ = proxies[i];
}

bool Physics::testRay(Collider* c, const Ray& ray, float maxDistance, RaycastHit& hit) const {
    // Asked at query time, so a collider still in the tree is passed over if it is not active and
    // enabled at that moment.
    if (!c->isActiveAndEnabled()) return false;
    if (auto* box = dynamic_cast<BoxCollider*>(c)) {
        float t;
        Vector3 n;
        bool inside;
        if (!RayBox(ray, box->worldBox(), maxDistance, t, n, inside)) return false;
        hit.collider = c;
        hit.distance = t;
        // A ray starting inside reports its own origin, matching distance 0.
        hit.point = inside ? ray.origin : ray.GetPoint(t);
        hit.normal = n;
        return true;
    }
    if (auto* mc = dynamic_cast<MeshCollider*>(c)) {
        Mesh* m = mc->sharedMesh();
        Transform* tr = mc->transform();
        if (!m || !tr) return false;
        const Matrix4x4& w = tr->localToWorldMatrix();
        float best = kInfinity;
        Vector3 bestN;
        int nv = m->vertexCount();
        // The bound i + 2 leaves out an incomplete triple at the end of the index list.
        for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
            int ia = m->triangles[i], ib = m->triangles[i + 1], ic = m->triangles[i + 2];
            // A triangle with an index outside the vertex list is skipped before it can read out
            // of range.
            if (ia < 0 || ib < 0 || ic < 0 || ia >= nv || ib >= nv || ic >= nv) continue;
            float t;
            Vector3 n;
            // The vertices are taken to world space instead of the ray to local space, so t stays
            // comparable between colliders whatever their scale.
            if (rayTriangle(ray, w.MultiplyPoint3x4(m->vertices[ia]), w.MultiplyPoint3x4(m->vertices[ib]),
                            w.MultiplyPoint3x4(m->vertices[ic]), t, n) &&
                t < best) {
                best = t;
                bestN = n;
            }
        }
        if (best > maxDistance) return false;
        hit.collider = c;
        hit.distance = best;
        hit.point = ray.GetPoint(best);
        hit.normal = bestN;
        return true;
    }
    return false;
}

bool Physics::testBox(Collider* c, const OrientedBox& box, Vector3 dir, float maxDistance, RaycastHit& hit) const {
    if (!c->isActiveAndEnabled()) return false;
    OrientedBox target;
    if (auto* bc = dynamic_cast<BoxCollider*>(c))
        target = bc->worldBox();
    else if (auto* mc = dynamic_cast<MeshCollider*>(c)) {
        // Without a mesh localBounds gives default bounds, which must not be swept as if they were
        // a shape.
        if (!mc->sharedMesh()) return false;
        target = mc->worldBox();
    } else
        return false;
    float t;
    Vector3 n;
    bool overlap;
    if (!SweepBox(box, dir, target, maxDistance, t, n, overlap)) return false;
    hit.collider = c;
    hit.distance = t;
    hit.normal = n;
    if (overlap) {
        hit.point = box.center;
    } else {
        OrientedBox moved = box;
        // Moves the box to the contact, takes its point nearest the target's centre and then the
        // target's point nearest to that. This gives one point on the target even where whole
        // faces meet.
        moved.center = box.center + dir * t;
        hit.point = target.ClosestPoint(moved.ClosestPoint(target.center));
    }
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance) {
    ++casts_;
    flush();
    std::vector<RaycastHit> out;
    // Written as a negation so that NaN is turned away along with negative distances.
    if (!(maxDistance >= 0)) return out;
    tree_.raycast(ray.origin, ray.direction, maxDistance, {}, [&](int proxy, float maxT) {
        RaycastHit h;
        if (testRay(reinterpret_cast<Collider*>(tree_.value(proxy)), ray, maxDistance, h)) out.push_back(h);
        // Returning the limit unchanged keeps the search at full reach, since all hits are wanted.
        return maxT;
    });
    std::sort(out.begin(), out.end(), HitBefore);
    return out;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    ++casts_;
    flush();
    hit = {};
    if (!(maxDistance >= 0)) return false;
    bool found = false;
    tree_.raycast(ray.origin, ray.direction, maxDistance, {}, [&](int proxy, float maxT) {
        RaycastHit h;
        // The test uses the shrinking limit maxT but still accepts a hit exactly at it, so of two
        // colliders at equal distance HitBefore can pick the lower instance id.
        if (testRay(reinterpret_cast<Collider*>(tree_.value(proxy)), ray, maxT, h) &&
            (!found || HitBefore(h, hit))) {
            hit = std::move(h);
            found = true;
            return hit.distance;  // prune what lies beyond the best so far
        }
        return maxT;
    });
    return found;
}

std::vector<RaycastHit> Physics::BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction,
                                            const Quaternion& orientation, float maxDistance) {
    ++casts_;
    flush();
    std::vector<RaycastHit> out;
    if (!(maxDistance >= 0)) return out;
    OrientedBox box = OrientedBox::From(center, halfExtents, orientation);
    // With unit length, the t from SweepBox is a distance and can be held against maxDistance.
    Vector3 dir = direction.normalized();
    Vector3 grow = box.aabb().extents();
    // The sweep is searched as a ray from the box's centre, with the half extents of its upright
    // hull passed along as a margin. That only selects candidates; testBox then uses the oriented
    // box.
    tree_.raycast(center, dir, maxDistance, grow, [&](int proxy, float maxT) {
        RaycastHit h;
        if (testBox(reinterpret_cast<Collider*>(tree_.value(proxy)), box, dir, maxDistance, h)) out.push_back(h);
        return maxT;
    });
    std::sort(out.begin(), out.end(), HitBefore);
    return out;
}

bool Physics::BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit& hit,
                      const Quaternion& orientation, float maxDistance) {
    ++casts_;
    flush();
    hit = {};
    if (!(maxDistance >= 0)) return false;
    OrientedBox box = OrientedBox::From(center, halfExtents, orientation);
    Vector3 dir = direction.normalized();
    Vector3 grow = box.aabb().extents();
    bool found = false;
    tree_.raycast(center, dir, maxDistance, grow, [&](int proxy, float maxT) {
        RaycastHit h;
        if (testBox(reinterpret_cast<Collider*>(tree_.value(proxy)), box, dir, maxT, h) &&
            (!found || HitBefore(h, hit))) {
            hit = std::move(h);
            found = true;
            // Narrows the rest of the search to what can still beat or tie this hit.
            return hit.distance;
        }
        return maxT;
    });
    return found;
}

std::vector<Collider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, const Quaternion& orientation) {
    flush();
    OrientedBox box = OrientedBox::From(center, halfExtents, orientation);
    std::vector<Collider*> out;
    tree_.query(Aabb::FromBounds(box.aabb()), [&](int proxy) {
        auto* c = reinterpret_cast<Collider*>(tree_.value(proxy));
        RaycastHit h;
        // A zero direction sends SweepBox down its not-moving branch on every axis, which leaves a
        // plain overlap test where touching counts.
        if (testBox(c, box, {}, 0, h)) out.push_back(c);
        return true;
    });
    // Tree order depends on how the tree was built, so the result is sorted by instance id.
    std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->instanceId() < b->instanceId(); });
    return out;
}

// ---------------- linear scans ----------------

namespace {
template <class F>
void forEachCollider(const AabbTree& tree, F&& f) {
    // Every leaf: an unbounded box query.
    Aabb all{{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}};
    tree.query(all, [&](int proxy) {
        f(reinterpret_cast<Collider*>(tree.value(proxy)));
        return true;
    });
}
}  // namespace

std::vector<RaycastHit> Physics::RaycastAllLinear(const Ray& ray, float maxDistance) {
    // The leaves are the source of the scan, so waiting colliders have to be in the tree first.
    flush();
    std::vector<Collider*> cs;
    forEachCollider(tree_, [&](Collider* c) { cs.push_back(c); });
    std::vector<RaycastHit> out;
    for (Collider* c : cs) {
        RaycastHit h;
        if (testRay(c, ray, maxDistance, h)) out.push_back(h);
    }
    std::sort(out.begin(), out.end(), HitBefore);
    return out;
}

bool Physics::RaycastLinear(const Ray& ray, RaycastHit& hit, float maxDistance) {
    // Collects and sorts all hits to take the first, so its cost grows with the number of
    // colliders.
    auto all = RaycastAllLinear(ray, maxDistance);
    hit = all.empty() ? RaycastHit{} : all.front();
    return !all.empty();
}

std::vector<RaycastHit> Physics::BoxCastAllLinear(Vector3 center, Vector3 halfExtents, Vector3 direction,
                                                  const Quaternion& orientation, float maxDistance) {
    flush();
    std::vector<Collider*> cs;
    // Gathers the colliders before testing any, so the shape tests run outside the tree walk.
    forEachCollider(tree_, [&](Collider* c) { cs.push_back(c); });
    OrientedBox box = OrientedBox::From(center, halfExtents, orientation);
    Vector3 dir = direction.normalized();
    std::vector<RaycastHit> out;
    for (Collider* c : cs) {
        RaycastHit h;
        if (testBox(c, box, dir, maxDistance, h)) out.push_back(h);
    }
    std::sort(out.begin(), out.end(), HitBefore);
    return out;
}

}  // namespace engine
