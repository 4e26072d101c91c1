/*
 * Builds rotations and reads them back as angles, makes, combines and inverts 4x4 matrices, and
 * formats geometry values as text. Matrices act on column vectors, so in A * B the right-hand one
 * takes effect first. The rotation builders and the matrix inverse answer degenerate input, such
 * as a zero direction or a singular matrix, with identity. Nothing here keeps state between calls.
 */
#include "platform/math.hpp"

#include <cstdio>

namespace engine {

namespace {
// Brings an angle into [0, 360): -90 becomes 270 and 725 becomes 5. A tiny negative angle plus 360
// can round to 360 itself, and values within 1e-4 of a full turn snap to 0, so noise around zero
// does not read as 359.9999.
float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f - 1e-4f) a = 0;
    return a;
}
}  // namespace

Vector3 Quaternion::eulerAngles() const {
    // Inverse of q = qY * qX * qZ. Rotation matrix rows from the quaternion.
    Quaternion q = normalized();
    // This is the sine of the x angle. Rounding can push it just past 1, where asin would give
    // NaN, hence the clamp.
    float sx = 2.0f * (q.w * q.x - q.y * q.z);
    sx = std::clamp(sx, -1.0f, 1.0f);
    float ex, ey, ez;
    if (std::fabs(sx) > 0.99999f) {
        // Gimbal lock: put the whole remaining turn into y.
        ex = std::copysign(90.0f, sx);
        ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kRad2Deg;
        ez = 0;
    } else {
        // asin keeps x within [-90, 90] before wrapping, so a turn of -30 is reported as 330.
        ex = std::asin(sx) * kRad2Deg;
        ey = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRad2Deg;
        ez = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRad2Deg;
    }
    return {wrap360(ex), wrap360(ey), wrap360(ez)};
}

// Builds the orthonormal axes right, up and forward and converts them to a quaternion. The given
// up is only a hint: the real one is recomputed perpendicular to forward, so the two inputs need
// not be at right angles.
Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0) return identity();
    Vector3 r = Vector3::Cross(up, f).normalized();
    if (r.sqrMagnitude() == 0) {
        // forward parallel to up: pick any right axis.
        r = Vector3::Cross(std::fabs(f.y) < 0.99f ? Vector3::up() : Vector3::right(), f).normalized();
    }
    // Both inputs are unit length and perpendicular, so this needs no normalising. With f = (0, 0,
    // 1) and r = (1, 0, 0) it gives (0, 1, 0).
    Vector3 u = Vector3::Cross(f, r);
    // Matrix with columns r, u, f to quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quaternion q;
    // In each branch s is four times the quaternion component that the other three are divided by.
    // Choosing the branch by the trace or the largest diagonal entry keeps s away from zero. For
    // the identity matrix tr is 3, s is 4 and w is 1.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

// Gives the shortest turn that takes one direction onto the other; lengths do not matter.
Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0 || b.sqrMagnitude() == 0) return identity();
    float d = Vector3::Dot(a, b);
    if (d > 1.0f - 1e-6f) return identity();
    // For opposite directions the cross product vanishes and 1 + d is zero, so the general formula
    // has no axis. Any perpendicular axis serves for the half turn; the second cross product
    // covers a lying along x, where the first is zero.
    if (d < -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin(angle) and w is 1 + cos(angle), which after normalising are
    // the sine and cosine of half the angle. From right to up: c = (0, 0, 1) and d = 0 give about
    // (0, 0, 0.707, 0.707), 90 degrees around z.
    return Quaternion(c.x, c.y, c.z, 1.0f + d).normalized();
}

// Scales first, then rotates, then translates: each rotation column is multiplied by its axis
// scale, and t fills the last column. q must be of unit length, as it is not normalised here.
Matrix4x4 Matrix4x4::TRS(Vector3 t, const Quaternion& q, Vector3 s) {
    Matrix4x4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.at(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r.at(1, 0) = (2 * (xy + wz)) * s.x;
    r.at(2, 0) = (2 * (xz - wy)) * s.x;
    r.at(0, 1) = (2 * (xy - wz)) * s.y;
    r.at(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r.at(2, 1) = (2 * (yz + wx)) * s.y;
    r.at(0, 2) = (2 * (xz + wy)) * s.z;
    r.at(1, 2) = (2 * (yz - wx)) * s.z;
    r.at(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    r.at(3, 0) = r.at(3, 1) = r.at(3, 2) = 0;
    r.at(3, 3) = 1;
    return r;
}

// Maps the box to [-1, 1] on each axis, with z = -n going to -1 and z = -f to 1. Opposite planes
// must differ, since their distances are divisors.
Matrix4x4 Matrix4x4::Ortho(float l, float r, float b, float t, float n, float f) {
    // Camera looks along +z in view space flipped to OpenGL's -z convention by the caller;
    // here the view space has the camera looking along -z.
    Matrix4x4 m;
    m.at(0, 0) = 2 / (r - l);
    m.at(1, 1) = 2 / (t - b);
    m.at(2, 2) = -2 / (f - n);
    m.at(0, 3) = -(r + l) / (r - l);
    m.at(1, 3) = -(t + b) / (t - b);
    m.at(2, 3) = -(f + n) / (f - n);
    return m;
}

// fovDeg is the full vertical angle: at 90 degrees c is 1, so y reaches the edge of the view when
// it equals the depth. aspect is width over height and narrows x only.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float n, float f) {
    Matrix4x4 m;
    float c = 1.0f / std::tan(fovDeg * kDeg2Rad * 0.5f);
    m.at(0, 0) = c / aspect;
    m.at(1, 1) = c;
    m.at(2, 2) = -(f + n) / (f - n);
    m.at(2, 3) = -2 * f * n / (f - n);
    // Makes the resulting w equal to -z, the depth in front of the camera, for the later
    // perspective divide. The matrix starts as identity, so the 1 in the corner must be cleared
    // too.
    m.at(3, 2) = -1;
    m.at(3, 3) = 0;
    return m;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * b.at(k, col);
            r.at(row, col) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(const Vector4& v) const {
    float in[4] = {v.x, v.y, v.z, v.w}, out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = 0;
        for (int k = 0; k < 4; ++k) out[row] += at(row, k) * in[k];
    }
    return {out[0], out[1], out[2], out[3]};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p.x, p.y, p.z, 1);
    // A point with w near zero has no finite image, so its undivided coordinates are returned
    // instead of infinities.
    if (std::fabs(r.w) < 1e-20f) return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

// Ignores the bottom row, so it agrees with MultiplyPoint only when that row is (0, 0, 0, 1), as
// TRS makes it.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

// Scale still applies, so a direction of unit length may come out longer or shorter.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::inverse() const {
    // Gauss-Jordan elimination with partial pivoting, in double for accuracy.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = at(r, c);
            // The right half starts as identity; the row steps that turn the left half into
            // identity turn this half into the inverse.
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // Taking the largest entry left in the column as pivot avoids dividing by a zero or tiny
        // diagonal value, which a perfectly invertible matrix may have.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (std::fabs(a[p][c]) < 1e-30) return identity();
        if (p != c)
            for (int k = 0; k < 8; ++k) std::swap(a[p][k], a[c][k]);
        double d = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            double f = a[r][c];
            if (f == 0) continue;
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    Matrix4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.at(r, c) = static_cast<float>(a[r][c + 4]);
    return out;
}

namespace {
// The format must hold exactly as many floating-point conversions as there are values. snprintf
// bounds the write to the buffer.
std::string fmt(const char* f, double a, double b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}
std::string fmt(const char* f, double a, double b, double c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}
std::string fmt(const char* f, double a, double b, double c, double d) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}
}  // namespace

std::string ToString(Vector2 v) { return fmt("(%.2f, %.2f)", v.x, v.y); }
std::string ToString(Vector3 v) { return fmt("(%.2f, %.2f, %.2f)", v.x, v.y, v.z); }
std::string ToString(const Vector4& v) { return fmt("(%.2f, %.2f, %.2f, %.2f)", v.x, v.y, v.z, v.w); }
std::string ToString(const Quaternion& q) { return fmt("(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w); }
std::string ToString(const Color& c) { return fmt("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a); }
std::string ToString(const Rect& r) {
    return fmt("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", r.x, r.y, r.width, r.height);
}
// Prints half the size: a box of size (2, 2, 2) shows extents of (1.00, 1.00, 1.00).
std::string ToString(const Bounds& b) {
    return "Center: " + ToString(b.center) + ", Extents: " + ToString(b.extents());
}

}  // namespace engine
