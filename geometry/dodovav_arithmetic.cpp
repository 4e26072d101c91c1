// Vector and axis arithmetic of the geometry library.
#include <cmath>

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"

namespace Brelum {

Vector3 Dodovav::Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Keeps the magnitude of each target component and flips it when the two signs differ: target 3
// with reference -2 gives -3.
Vector3 Dodovav::SetSignOf(Vector3 target, Vector3 reference) {
    auto one = [](float t, float r) { return Sign(t) == Sign(r) ? t : -t; };
    return {one(target.x, reference.x), one(target.y, reference.y), one(target.z, reference.z)};
}

Vector3 Dodovav::Min(Vector3 a, Vector3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}

Vector3 Dodovav::Max(Vector3 a, Vector3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

// Chosen per axis, so the result can mix a and b. With value 3, 1 and 4 give 4 (distance 1 against
// 2); on a tie the strict comparison keeps a.
Vector3 Dodovav::ClosestToValue(Vector3 a, Vector3 b, float value) {
    auto one = [value](float p, float q) { return std::fabs(q - value) < std::fabs(p - value) ? q : p; };
    return {one(a.x, b.x), one(a.y, b.y), one(a.z, b.z)};
}

Vector3 Dodovav::Restrict(Vector3 V, Vector3 U, bool x, bool y, bool z) {
    return {x ? V.x : U.x, y ? V.y : U.y, z ? V.z : U.z};
}

Vector3 Dodovav::Restrict(Vector3 V, Vector3 U, Vector3 direction) {
    return Restrict(V, U, AxisSet(direction.x), AxisSet(direction.y), AxisSet(direction.z));
}

Vector3 Dodovav::CorrectScale(Vector3 v) { return {CorrectFloat(v.x), CorrectFloat(v.y), CorrectFloat(v.z)}; }

// 1 is the neutral scale factor: it replaces zero, NaN, infinities and magnitudes above 1e11,
// while small or negative values pass unchanged.
float Dodovav::CorrectFloat(float f) { return (f == 0 || IsIncorrect(f)) ? 1.0f : f; }

bool Dodovav::IsIncorrect(float f) { return !std::isfinite(f) || std::fabs(f) > 1e11f; }

bool Dodovav::IsIncorrect(Vector3 v) { return IsIncorrect(v.x) || IsIncorrect(v.y) || IsIncorrect(v.z); }

bool Dodovav::AxisSet(float component) {
    // Round to the nearest thousandth, halves to even (the default rounding mode).
    float scaled = component * 1000.0f;
    float rounded = std::nearbyint(scaled) / 1000.0f;
    // 0.0004 rounds to 0 and is unset, 0.0006 rounds to 0.001 and is set; the sign does not
    // matter. NaN compares unequal to 0, so it has to be excluded explicitly.
    return rounded != 0.0f && !std::isnan(rounded);
}

bool Dodovav::Equal(Vector3 a, Vector3 b, bool x, bool y, bool z) {
    // Written as a negated "less than" so that a NaN difference counts as unequal.
    if (x && !(std::fabs(a.x - b.x) < 0.01f)) return false;
    if (y && !(std::fabs(a.y - b.y) < 0.01f)) return false;
    if (z && !(std::fabs(a.z - b.z) < 0.01f)) return false;
    return true;
}

// Angle from U to V in the xy plane, in [0, 360), growing clockwise with y up: from (1, 0), the
// direction (0, -1) gives 90 and (0, 1) gives 270.
float Dodovav::Angle(Vector3 U, Vector3 V) {
    Vector3 u = U.normalized(), v = V.normalized();
    float c = u.x * v.y - u.y * v.x;
    // Rounding can put the cross product of unit vectors a hair beyond 1.
    float a = std::asin(std::clamp(c, -1.0f, 1.0f)) * -180.0f / engine::kPi;
    float result;
    // asin only covers -90 to 90, so a negative dot product mirrors the angle into the far half:
    // from (1, 0) to (-0.7, 0.7), a is -45 and the result 225.
    if (u.x * v.x + u.y * v.y < 0)
        result = 180.0f - a;
    else if (c > 0)
        result = a + 360.0f;
    else
        result = a;
    if (result >= 360.0f) result -= 360.0f;  // a tiny negative angle rounds to 360
    return result == 0.0f ? 0.0f : result;   // no negative zero
}

Vector3 Dodovav::Ortho(Vector3 U) { return Vector3(-U.y, U.x, 0).normalized(); }

Vector3 Dodovav::Width(Vector3 P1, Vector3 P2, Vector3 P3) {
    Vector3 d1 = (P2 - P1).normalized();
    Vector3 d2 = (P3 - P2).normalized();
    Vector3 m = ((d1 + d2) / 2.0f).normalized();
    return Ortho(m);
}

Vector3 Dodovav::RotatePositionAroundRef(Vector3 position, Quaternion rotation, Vector3 referencePosition) {
    return referencePosition + rotation * (position - referencePosition);
}

Vector3 Dodovav::GetPositionRelativeToRef(Vector3 position, const engine::Node* reference) {
    if (!engine::IsAlive(reference)) return position;
    const engine::Transform* t = reference->transform();
    return RotatePositionAroundRef(position, t->rotation().inverse(), t->position());
}

void Dodovav::RotateRestrict(bool& x, bool& y, bool& z, Quaternion rotation) {
    Vector3 flags(x ? 1.0f : 0.0f, y ? 1.0f : 0.0f, z ? 1.0f : 0.0f);
    // All three flags are read before any is overwritten. A quarter turn about z moves x alone to
    // y, and AxisSet drops the rounding residue left on x.
    Vector3 r = rotation * flags;
    x = AxisSet(r.x);
    y = AxisSet(r.y);
    z = AxisSet(r.z);
}

}  // namespace Brelum
