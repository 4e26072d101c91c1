// Bounds of the geometry library: merging, fitting, rotated sizes, exit points.
#include <cmath>

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"

namespace Brelum {

namespace {
// Sign with 0 counted as positive.
float SignOf(float f) { return f >= 0 ? 1.0f : -1.0f; }
// min(a, b), giving b when a is NaN.
float MinOrSecond(float a, float b) { return a < b ? a : b; }
}  // namespace

Vector3 Dodovav::RotateBoundsSize(Vector3 s, Quaternion q) {
    // Unturned (the common case): each diagonal comes back as it went, so the
    // answer is the size's absolute value, bit for bit.
    if (q.exactlyEquals(Quaternion::identity())) return Abs(s);
    Vector3 diagonals[4] = {{s.x, s.y, s.z}, {-s.x, -s.y, -s.z}, {s.x, -s.y, s.z}, {-s.x, s.y, s.z}};
    Vector3 out = Abs(q * diagonals[0]);
    for (int i = 1; i < 4; ++i) out = Vector3::Max(out, Abs(q * diagonals[i]));
    return out;
}

// The amount goes to the full size around a fixed centre, so extend 2 moves each face of a chosen
// axis by 1; negative values shrink.
Bounds Dodovav::Extend(const Bounds& b, float extend, bool x, bool y, bool z) {
    Vector3 add(x ? extend : 0.0f, y ? extend : 0.0f, z ? extend : 0.0f);
    return Bounds(b.center, b.size + add);
}

Vector3 Dodovav::GetClosestBoundsPosition(const Bounds& b, Vector3 direction) {
    return b.center - Vector3::Scale(b.extents(), direction);
}

Bounds Dodovav::MergeBox(const Bounds& b1, const Bounds& b2) {
    // Empty boxes are dropped rather than encapsulated, otherwise their position would stretch the
    // union.
    if (IsEmpty(b2)) return b1;
    if (IsEmpty(b1)) return b2;
    Bounds out = b1;
    out.Encapsulate(b2);
    return out;
}

// The smaller ratio keeps the whole content inside: 4x3 in a 10x6 container gives min(2.5, 2) = 2,
// so 8x6. Depth is ignored.
float Dodovav::GetRatioToFit(Vector3 container, Vector3 content) {
    return std::min(container.x / content.x, container.y / content.y);
}

float Dodovav::GetRatioToFit(const Rect& container, const Rect& content) {
    return std::min(container.width / content.width, container.height / content.height);
}

// The larger ratio covers the whole container: the same 4x3 in 10x6 gives 2.5, so 10x7.5 with
// overhang.
float Dodovav::GetRatioToExtraFit(Vector3 container, Vector3 content) {
    return std::max(container.x / content.x, container.y / content.y);
}

float Dodovav::GetRatioToExtraFit(const Rect& container, const Rect& content) {
    return std::max(container.width / content.width, container.height / content.height);
}

Vector3 Dodovav::Rotated4DPosition(const engine::Node* cell, const Bounds& reference, bool x, bool y, bool z) {
    if (!engine::IsAlive(cell)) return Vector3::zero();
    Vector3 position = cell->transform()->position();
    Vector3 s = Sign(reference.center - position);
    // The jump is one full reference size towards its centre: with centre 0 and size 10, a cell at
    // 4 lands on -6. Axes not selected get no offset.
    Vector3 offset = Restrict(Vector3::Scale(reference.size, s), Vector3::zero(), x, y, z);
    return position + offset;
}

// Finds where a ray from the centre along d leaves a box of half extents e. For d (4, 2) and e (3,
// 1), x is min(2, 3) = 2 and y is min(1.5, 1) = 1. A zero d makes both quotients NaN, and
// MinOrSecond then yields the corner e, which is why the quotient must stay the first argument.
Vector3 Dodovav::ExitOffset(Vector3 d, Vector3 e) {
    float px = SignOf(d.x) * MinOrSecond(std::fabs(d.x * e.y / d.y), e.x);
    float py = SignOf(d.y) * MinOrSecond(std::fabs(d.y * e.x / d.x), e.y);
    return {px, py, 0};
}

Vector3 Dodovav::ClosestPointToCenter(const Bounds& b, Vector3 x) {
    return b.center + ExitOffset(x - b.center, b.extents());
}

}  // namespace Brelum
