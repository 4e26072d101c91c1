// Single-precision geometry values of the engine: vectors, quaternions,
// matrices, colours, rectangles, bounds and rays.
//
// Conventions:
//  - Left-handed space: x right, y up, z forward (away from the camera).
//  - Euler angles are in degrees and applied Z first, then X, then Y
//    (q = qY * qX * qZ). Reading them back gives x in [-90, 90] when
//    possible and every angle in [0, 360).
//  - Two vectors are equal when their squared distance is below 1e-10.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace engine {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
    Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
    float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Closeness does not carry over: a may equal b and b equal c while a differs from c. Use
    // exactlyEquals where any change counts, as small steps pass as equal here.
    bool operator==(Vector2 o) const { return (*this - o).sqrMagnitude() < 1e-10f; }
    bool operator!=(Vector2 o) const { return !(*this == o); }
    bool exactlyEquals(Vector2 o) const { return x == o.x && y == o.y; }
    // Index 0 is x and any other value gives y; the range is not checked.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }
};

// A point, direction or scale, passed by value throughout. A Vector2 converts to it implicitly
// with z = 0, while going back drops z and must be written out.
struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    friend constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }
    Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }

    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // A vector of length 1e-5 or less becomes exactly zero rather than being blown up from noise.
    // AngleAxis, LookRotation and FromToRotation rely on that exact zero to detect a missing
    // direction.
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? *this / m : Vector3{};
    }
    bool operator==(Vector3 o) const { return (*this - o).sqrMagnitude() < 1e-10f; }
    bool operator!=(Vector3 o) const { return !(*this == o); }
    bool exactlyEquals(Vector3 o) const { return x == o.x && y == o.y && z == o.z; }
    // Indices other than 0 and 1 give z, without a range check.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order of arguments sets the sign. Cross(up, forward) is right, the order LookRotation
    // uses to build its axes.
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }
    // t is clamped, so the result does not go beyond a or b: -1 gives a, and 0.5 gives the
    // midpoint.
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        return a + (b - a) * t;
    }
    // onNormal need not be of unit length, because its squared length is divided out. Projecting
    // (3, 4, 0) onto (2, 0, 0) gives 6 / 4 = 1.5 times the normal, which is (3, 0, 0). A normal
    // near zero gives the zero vector.
    static Vector3 Project(Vector3 v, Vector3 onNormal) {
        float d = Dot(onNormal, onNormal);
        return d < 1e-15f ? Vector3{} : onNormal * (Dot(v, onNormal) / d);
    }
    // Unsigned angle in degrees, from 0 to 180; when either vector is nearly zero it is 0.
    static float Angle(Vector3 a, Vector3 b) {
        float d = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
        if (d < 1e-15f) return 0;
        // Rounding can take the cosine of parallel vectors slightly past 1, and acos would then
        // return NaN.
        return std::acos(std::clamp(Dot(a, b) / d, -1.0f, 1.0f)) * kRad2Deg;
    }
    explicit operator Vector2() const { return {x, y}; }
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const Vector4& o) const {
        float dx = x - o.x, dy = y - o.y, dz = z - o.z, dw = w - o.w;
        return dx * dx + dy * dy + dz * dz + dw * dw < 1e-10f;
    }
};

// A rotation, with the vector part in x, y, z and the scalar part in w; the default is no
// rotation. Rotating a vector assumes unit length, which the arithmetic does not restore, so long
// chains of products should be normalised.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    // The right-hand rotation is applied first, so the order matters; Euler depends on this to get
    // Z, then X, then Y.
    Quaternion operator*(const Quaternion& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    Vector3 operator*(Vector3 v) const {
        // v' = q v q^-1, expanded.
        Vector3 u{x, y, z};
        // Two cross products replace the two full quaternion products. Turning (0, 0, 1) by 90
        // degrees around y: t is about (1.414, 0, 0), t * w adds (1, 0, 0), and the last term adds
        // (0, 0, -1), leaving (1, 0, 0). This holds only for a unit quaternion.
        Vector3 t = Vector3::Cross(u, v) * 2.0f;
        return v + t * w + Vector3::Cross(u, t);
    }
    static float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Same rotation (q and -q included), within single-precision noise.
    bool operator==(const Quaternion& o) const { return std::fabs(Dot(*this, o)) > 1.0f - 1e-6f; }
    bool operator!=(const Quaternion& o) const { return !(*this == o); }
    // Compares components, so q and -q differ here although they are the same rotation.
    bool exactlyEquals(const Quaternion& o) const {
        return x == o.x && y == o.y && z == o.z && w == o.w;
    }
    // A quaternion with almost no length carries no rotation and becomes identity, which avoids a
    // division by zero.
    Quaternion normalized() const {
        float m = std::sqrt(x * x + y * y + z * z + w * w);
        if (m < 1e-12f) return identity();
        return {x / m, y / m, z / m, w / m};
    }
    // Negates the vector part and divides by the squared length, so it also inverts quaternions
    // that are not of unit length.
    Quaternion inverse() const {
        float n = x * x + y * y + z * z + w * w;
        if (n < 1e-20f) return identity();
        return {-x / n, -y / n, -z / n, w / n};
    }
    // The axis may have any length above the normalising limit; a shorter one gives identity. A
    // quaternion stores half the angle: 180 degrees around y is about (0, 1, 0, 0).
    static Quaternion AngleAxis(float degrees, Vector3 axis) {
        Vector3 a = axis.normalized();
        if (a.sqrMagnitude() == 0) return identity();
        float h = degrees * kDeg2Rad * 0.5f;
        float s = std::sin(h);
        return {a.x * s, a.y * s, a.z * s, std::cos(h)};
    }
    // Degrees, applied Z, then X, then Y.
    static Quaternion Euler(float ex, float ey, float ez) {
        return AngleAxis(ey, Vector3::up()) * AngleAxis(ex, Vector3::right()) *
               AngleAxis(ez, Vector3::forward());
    }
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    Vector3 eulerAngles() const;
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    // The dot product of unit quaternions is the cosine of half the angle between them, hence the
    // doubling. Its absolute value makes q and -q count as one rotation, so the result is at most
    // 180.
    static float Angle(const Quaternion& a, const Quaternion& b) {
        float d = std::min(std::fabs(Dot(a, b)), 1.0f);
        // Near 1, acos magnifies rounding noise, so turns below roughly 0.16 degrees are reported
        // as exactly 0. The limit matches that of operator==.
        return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
    }
};

// Column-major 4x4 matrix; m[col][row].
struct Matrix4x4 {
    // A new matrix is the identity. Ortho and Perspective set only some entries and rely on the
    // rest having these values.
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Matrix4x4 identity() { return {}; }
    static Matrix4x4 TRS(Vector3 t, const Quaternion& r, Vector3 s);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
    // Takes the row first although the storage has the column first; going through at() keeps the
    // two orders from being mixed up. Translation is at(0..2, 3), stored in m[3][0..2].
    float& at(int row, int col) { return m[col][row]; }
    float at(int row, int col) const { return m[col][row]; }
    Matrix4x4 operator*(const Matrix4x4& b) const;
    Vector4 operator*(const Vector4& v) const;
    Vector3 MultiplyPoint(Vector3 p) const;          // with perspective divide
    Vector3 MultiplyPoint3x4(Vector3 p) const;       // affine
    Vector3 MultiplyVector(Vector3 v) const;         // no translation
    Matrix4x4 inverse() const;                       // general inverse; identity if singular
};

// Float channels with alpha 1 by default. Nothing clamps them, so values outside 0 to 1 are kept.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
    bool operator==(const Color& o) const {
        // Uses the tolerance of Vector4, so channels that differ by 1e-6 still compare equal.
        return Vector4(r, g, b, a) == Vector4(o.r, o.g, o.b, o.a);
    }
};

// 8-bit colour.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color32&) const = default;
};

// A rectangle kept as its minimum corner and its size; the maximum edges are computed on demand,
// so changing x or y moves it without resizing.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 center() const { return {x + width / 2, y + height / 2}; }
    Vector2 size() const { return {width, height}; }
    // The minimum edges belong to the rectangle and the maximum edges do not, so a point on the
    // border of two adjoining ones is in just one. With Rect(0, 0, 10, 10), (0, 0) is inside and
    // (10, 5) is not. A zero or negative size contains nothing.
    bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
    bool operator==(const Rect& o) const {
        // Exact comparison, unlike the tolerant one of the vectors.
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Axis-aligned box given by centre and size (extents are half the size).
struct Bounds {
    Vector3 center;
    // The full edge lengths are stored, and extents() and setExtents() halve and double them.
    Vector3 size;
    constexpr Bounds() = default;
    constexpr Bounds(Vector3 c, Vector3 s) : center(c), size(s) {}
    Vector3 extents() const { return size * 0.5f; }
    void setExtents(Vector3 e) { size = e * 2.0f; }
    void setCenter(Vector3 c) { center = c; }
    Vector3 getCenter() const { return center; }
    Vector3 min() const { return center - extents(); }
    Vector3 max() const { return center + extents(); }
    // Expects mn to be no greater than mx on each axis; swapped corners give a negative size, and
    // Contains then fails.
    void SetMinMax(Vector3 mn, Vector3 mx) {
        center = (mn + mx) * 0.5f;
        size = mx - mn;
    }
    // Grows the box just enough to reach p. With centre (0, 0, 0) and size (2, 2, 2), adding (3,
    // 0, 0) gives corners (-1, -1, -1) and (3, 1, 1), so the centre moves to (1, 0, 0) and the
    // size to (4, 2, 2). A default box is a point at the origin, which stays included, so start
    // from the first point instead.
    void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
    void Encapsulate(const Bounds& b) {
        SetMinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max()));
    }
    // The amount is added to the whole size, so each face moves by half of it: Expand(2) pushes
    // every face out by 1.
    void Expand(float amount) { size += Vector3(amount, amount, amount); }
    bool Contains(Vector3 p) const {
        Vector3 mn = min(), mx = max();
        // Faces count as inside, unlike the maximum edges in Rect::Contains.
        return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    }
    bool Intersects(const Bounds& b) const {
        Vector3 a0 = min(), a1 = max(), b0 = b.min(), b1 = b.max();
        // Boxes overlap when their ranges meet on all three axes; merely touching is enough.
        return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
    }
    // Clamps p to the box on each axis. A point inside comes back as it is, which makes
    // SqrDistance zero there.
    Vector3 ClosestPoint(Vector3 p) const { return Vector3::Max(min(), Vector3::Min(max(), p)); }
    float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }
    bool operator==(const Bounds& o) const { return center == o.center && size == o.size; }
};

// The constructor makes distances along the ray real lengths. Writing direction afterwards skips
// the normalising, and a zero direction makes GetPoint return the origin at any distance.
struct Ray {
    Vector3 origin;
    Vector3 direction;  // normalised at construction
    Ray() = default;
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Text forms used by logs and conversions: "(1.00, 2.00, 3.00)".
std::string ToString(Vector2 v);
std::string ToString(Vector3 v);
std::string ToString(const Vector4& v);
std::string ToString(const Quaternion& q);
std::string ToString(const Color& c);
std::string ToString(const Rect& r);
std::string ToString(const Bounds& b);

}  // namespace engine
