// Dodovav: the static geometry library.
//
// Component-wise vector arithmetic, per-axis restriction (the x, y, z axis
// flags many blocks carry), tolerant equality, plane angles, degenerate-scale
// correction, flat-array reshaping, simple and composed bounds, real sizes in
// hundredths of an inch, the setters that announce position, scale, size
// and parent changes to a cell's listeners, and the procedural meshes that
// frames, highlights and guides are drawn with (dodovav_meshes.cpp).
//
// Geometry is single precision. Bounds are centre and size; a bounds value of
// zero size (squared length below 1e-10) counts as absent when merged.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/math.hpp"

namespace engine {
class Node;
class Collider;
class BoxCollider;
class Renderer;
class SpriteRenderer;
class Component;
class RectTransform;
class InputField;
class Mesh;
class Transform;
}

namespace Brelum {

namespace Varevor {
class Ability;
}

// Cursor hot spots (the mouse-cursor block's setting).
enum class Pivot : std::int32_t {
    Custom = 0,
    Center = 1,
    Top = 2,
    Left = 3,
    Right = 4,
    Bottom = 5,
    TopLeft = 6,
    TopRight = 7,
    BottomRight = 8,
    BottomLeft = 9,
};

using engine::Bounds;
using engine::Quaternion;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;

// A two-dimensional array of `rows` by `cols`, stored row by row.
template <class T>
struct Matrix2D {
    int rows = 0;
    int cols = 0;
    std::vector<T> cells;
    T& at(int r, int c) { return cells[static_cast<size_t>(r) * cols + c]; }
    const T& at(int r, int c) const { return cells[static_cast<size_t>(r) * cols + c]; }
};

class Dodovav {
public:
    // ---------------- component-wise vectors ----------------
    static Vector3 div(Vector3 u, Vector3 v) { return {u.x / v.x, u.y / v.y, u.z / v.z}; }
    static Vector3 Abs(Vector3 v);
    // 1 for 0 and positive components, -1 for negative ones (and for NaN).
    static float Sign(float f) { return f >= 0 ? 1.0f : -1.0f; }
    static Vector3 Sign(Vector3 v) { return {Sign(v.x), Sign(v.y), Sign(v.z)}; }
    static Vector3 SetSignOf(Vector3 target, Vector3 reference);
    // vect1's component when strictly smaller (Max: larger), else vect2's.
    static Vector3 Min(Vector3 vect1, Vector3 vect2);
    static Vector3 Max(Vector3 vect1, Vector3 vect2);
    // vect2's component when strictly closer to `value`, else vect1's.
    static Vector3 ClosestToValue(Vector3 vect1, Vector3 vect2, float value);
    static Vector3 X(Vector3 v, float x) { return {x, v.y, v.z}; }
    static Vector3 Y(Vector3 v, float y) { return {v.x, y, v.z}; }
    static Vector3 Z(Vector3 v, float z) { return {v.x, v.y, z}; }
    // V's component on the flagged axes, U's on the others.
    static Vector3 Restrict(Vector3 V, Vector3 U, bool x, bool y, bool z);
    static Vector3 Restrict(Vector3 V, Vector3 U, Vector3 direction);
    static Vector3 CorrectScale(Vector3 v);

    // ---------------- single values ----------------
    // 1 for 0, infinities, NaN and magnitudes over 1e11; the value otherwise.
    static float CorrectFloat(float f);
    static bool IsIncorrect(float f);
    static bool IsIncorrect(Vector3 v);
    // Whether a direction component counts as set: its value times 1000,
    // rounded half to even, is not zero (|c| > 0.0005).
    static bool AxisSet(float component);
    // Components closer than 0.01 on every flagged axis (true with no flag).
    static bool Equal(Vector3 a, Vector3 b, bool x, bool y, bool z);
    // Counter-clockwise angle in degrees from V to U in the x-y plane, in [0, 360).
    static float Angle(Vector3 U, Vector3 V);
    static float Angle(Vector3 U) { return Angle(U, Vector3(1, 0, 0)); }
    // In-plane unit perpendicular (-U.y, U.x, 0).
    static Vector3 Ortho(Vector3 U);
    // Unit perpendicular at P2 of the polyline P1-P2-P3.
    static Vector3 Width(Vector3 P1, Vector3 P2, Vector3 P3);
    static Vector3 RotatePositionAroundRef(Vector3 position, Quaternion rotation, Vector3 referencePosition);
    // The point as seen in the reference cell's unrotated frame, about its position.
    static Vector3 GetPositionRelativeToRef(Vector3 position, const engine::Node* reference);
    // Replaces the flags with those of the rotated flag vector.
    static void RotateRestrict(bool& x, bool& y, bool& z, Quaternion rotation);

    // ---------------- flat arrays cut into rows ----------------
    // Nothing when nColumns is 0 or negative.
    template <class T>
    static std::optional<Matrix2D<T>> ToMatrix(const std::vector<T>& array, int nColumns);
    template <class T>
    static std::optional<std::vector<std::vector<T>>> ToArray(const std::vector<T>& array, int nColumns);
    template <class T>
    static std::optional<std::vector<std::vector<T>>> ToArray(const Matrix2D<T>* matrix);

    // ---------------- bounds ----------------
    // Zero size (squared length below 1e-10): absent when merged.
    static bool IsEmpty(const Bounds& b) { return b.size == Vector3::zero(); }
    // Size of the axis-aligned box around a box of `size` turned by `rotation`.
    static Vector3 RotateBoundsSize(Vector3 size, Quaternion rotation);
    static Bounds Extend(const Bounds& b, float extend, bool x, bool y, bool z);
    static Bounds Extend(const Bounds& b, Vector3 extend) { return Bounds(b.center, b.size + extend); }
    // centre - extents * direction: the face met by something arriving along the direction.
    static Vector3 GetClosestBoundsPosition(const Bounds& b, Vector3 direction);
    static float GetClosestBoundZPosition(const Bounds& b, Vector3 direction) {
        return GetClosestBoundsPosition(b, direction).z;
    }
    // b1 when b2 is absent, b2 when b1 is absent, else the box around both.
    static Bounds MergeBox(const Bounds& b1, const Bounds& b2);
    // Container over content: min (fit) or max (extra fit) of the x and y ratios.
    static float GetRatioToFit(Vector3 containerSize, Vector3 contentSize);
    static float GetRatioToFit(const Bounds& container, const Bounds& content) {
        return GetRatioToFit(container.size, content.size);
    }
    static float GetRatioToFit(const Rect& container, const Rect& content);
    static float GetRatioToExtraFit(Vector3 containerSize, Vector3 contentSize);
    static float GetRatioToExtraFit(const Bounds& container, const Bounds& content) {
        return GetRatioToExtraFit(container.size, content.size);
    }
    static float GetRatioToExtraFit(const Rect& container, const Rect& content);
    // The cell's position plus the reference size, on the flagged axes, toward
    // the reference's centre (0 counts as positive). Does not move the cell.
    static Vector3 Rotated4DPosition(const engine::Node* cell, const Bounds& reference, bool x, bool y, bool z);
    // Where the line from the box's centre toward `x` leaves the box, in the x-y plane.
    static Vector3 ClosestPointToCenter(const Bounds& b, Vector3 x);
    // The offset from a start point to where a line toward `d` (relative to
    // the start) leaves a box whose sides lie `e` away in the directions of d.
    static Vector3 ExitOffset(Vector3 d, Vector3 e);

    // ---- measured on cells (the "simple" bounds: world centre, unrotated world size) ----
    static Vector3 GetUnrotatedSize(const engine::Collider* collider);
    static Vector3 GetUnrotatedSize(const engine::Renderer* renderer);
    // (width, height, 0) of the layout rectangle times the world scale.
    static Vector3 GetUnrotatedSize(const engine::RectTransform* rect);
    static Vector3 GetUnrotatedSize(const engine::InputField* field);
    // Dispatch on the kind of visual: renderer, text input field, interface
    // rectangle, collider; (0, 0, 0) otherwise.
    static Vector3 GetUnrotatedSize(const engine::Component* visual);
    static Bounds SimpleBounds(const engine::BoxCollider* collider);
    static Bounds SimpleBounds(const engine::Renderer* renderer);
    static Bounds SimpleBounds(const engine::RectTransform* rect);
    // The cell's own box collider's simple bounds; zero size at its position without one.
    static Bounds ColliderBounds(const engine::Node* cell);
    // The interface rectangle of a direct child, else the first renderer on
    // the cell or its active descendants; zero size at the cell's position.
    static Bounds VisualBounds(const engine::Node* cell);
    // A box collider seen from a reference cell's rotation, about its position.
    static Bounds RelativeSimpleBounds(const engine::BoxCollider* collider, const engine::Node* reference);
    // The enabled colliders of the list merged, from zero size at the origin.
    static Bounds ComposedBounds(const std::vector<engine::BoxCollider*>& colliders);
    // The enclosing box in the reference's orientation: size in its frame, centre in the world.
    static Bounds RelativeComposedBounds(const std::vector<engine::BoxCollider*>& colliders,
                                         const engine::Node* reference);
    // The box colliders of the cell and its active descendants, with the cell as
    // reference; with a filter present only those whose cell carries its ability.
    static Bounds RelativeComposedBounds(const engine::Node* cell, const Varevor::Ability* filter = nullptr);
    // The same for the collider's cell.
    static Bounds RelativeComposedBounds(const engine::BoxCollider* collider, const Varevor::Ability* filter = nullptr);
    // Moves the cell across the reference box on the flagged axes (world axes).
    static void Rotate4D(engine::Node* cell, const Bounds& reference, bool x, bool y, bool z);
    // Moves the cell forward or backward along the direction by the reference box's size.
    static void Rotate4D(engine::Node* cell, const Bounds& reference, Vector3 direction);
    // Exit point on a sprite's own bounds, in the renderer's frame; its cell's
    // position without a sprite.
    static Vector3 ClosestPointToCenter(const engine::SpriteRenderer* target, Vector3 x);
    // Exit point on a box collider, from the local point `center` toward `x`.
    static Vector3 ClosestPointToCenter(const engine::BoxCollider* cell, Vector3 x, Vector3 center, bool debug);
    static Vector3 ClosestPointToCenter(const engine::BoxCollider* cell, const engine::BoxCollider* source,
                                        Vector3 cellCenterOffset, Vector3 sourceCenterOffset, bool debug);
    static Vector3 ClosestPointToCenter(const engine::BoxCollider* cell, const engine::BoxCollider* source,
                                        bool debug) {
        return ClosestPointToCenter(cell, source, Vector3::zero(), Vector3::zero(), debug);
    }

    // ---------------- setters that announce the change ----------------
    // With `launchEvent` the cell's typed event is fired after the change:
    // "position", "scale" and "aggregate" through the whole subtree, "size" on
    // the cell's own trigger only; nothing when the cell carries no trigger.
    static void SetPosition(engine::Node* cell, Vector3 position, bool launchEvent);
    static void SetPosition(engine::Node* cell, Vector3 position, bool x, bool y, bool z, bool launchEvent);
    // Moves by `translation` given in the cell's own axes (turned, not scaled).
    static void ApplyTranslation(engine::Node* cell, Vector3 translation, bool launchEvent);
    // Moves by a world vector.
    static void ApplyWorldTranslation(engine::Node* cell, Vector3 translation, bool launchEvent);
    static void SetLocalScale(engine::Node* cell, Vector3 scale, bool launchEvent);
    static void SetLossyScale(engine::Node* cell, Vector3 lossyScale, bool launchEvent);
    static void SetLossyScale(engine::Node* cell, Vector3 lossyScale, bool x, bool y, bool z, bool launchEvent);
    // The cell takes the source's world scale.
    static void SetLossyScale(engine::Node* cell, const engine::Node* source, bool launchEvent);
    // Size delta of an interface rectangle; a zero or degenerate side becomes 1.
    static void SetSizeDelta(engine::RectTransform* rect, Vector2 sizeDelta, bool launchEvent);
    // Box size, never below 0.001 per axis.
    static void SetSize(engine::BoxCollider* collider, Vector3 size, bool launchEvent);
    // Re-parents, keeping the world pose.
    static void SetAncester(engine::Node* cell, engine::Node* parent, bool launchEvent);
    static void LaunchPositionChangeEvent(engine::Node* cell);
    static void LaunchScaleChangeEvent(engine::Node* cell);
    static void LaunchSizeChangeEvent(engine::Node* cell);

    // ---------------- real sizes: hundredths of an inch on screen ----------------
    // Through the camera switcher's main camera; a screen without dpi counts as 96.
    static float ScreenDpi();
    static Vector3 WorldVectorToIRL(Vector3 vector);
    static Vector3 IRLToWorldVector(Vector3 vector);
    static float IRLToWorldDistance(float distance) {
        return IRLToWorldVector(Vector3(distance, distance, distance)).x;
    }
    static Vector3 LocalVectorToIRL(const engine::Node* cell, Vector3 vector);
    static Vector3 ScaleIRL(const engine::BoxCollider* collider);
    // Of the first box collider of the cell or its active descendants; zero without one.
    static Vector3 ScaleIRL(const engine::Node* cell);
    // Core: scales the cell on x and y by wanted / actual real size.
    static void SetScaleIRL(engine::Node* cell, Vector3 actualScaleIRL, Vector3 scaleIRL, bool keepProportions,
                            bool launchEvent);
    static void SetScaleIRL(engine::BoxCollider* collider, Vector3 scaleIRL, bool keepProportions, bool launchEvent);
    static void SetScaleIRL(engine::Renderer* renderer, Vector3 scaleIRL, bool keepProportions, bool launchEvent);
    static void SetScaleIRL(engine::Node* cell, Vector3 scaleIRL, bool keepProportions, bool launchEvent);
    static void SetScaleIRL(engine::Node* cell, const Bounds& bounds, Vector3 scaleIRL, bool keepProportions,
                            bool launchEvent);
    static void SetBoxColliderScaleIRL(engine::Node* cell, Vector3 scaleIRL, bool keepProportions, bool launchEvent);
    static void SetRendererScaleIRL(engine::Node* cell, Vector3 scaleIRL, bool keepProportions, bool launchEvent);

    // ---------------- procedural meshes ----------------
    // Shaders and callers index into these meshes, so vertex, texture
    // coordinate and triangle orders are fixed. Meshes built from a size lie
    // in the x-y plane, centred on the origin, every triangle clockwise seen
    // with x right and y up; quads and frames built from points keep the
    // caller's winding. An operation given `mesh0` replaces its content and
    // returns it; a null `mesh0` gets a new mesh. Meshes made for one step of
    // a composite shape are destroyed once merged.
    static engine::Mesh* GetQuadMesh(Vector3 P1, Vector3 P2, Vector3 P3, Vector3 P4);
    static engine::Mesh* GetQuadMesh(engine::Mesh* mesh0, Vector3 P1, Vector3 P2, Vector3 P3, Vector3 P4);
    // A band between an outer quadrilateral E and an inner one I, corner by corner.
    static engine::Mesh* GetFrameMesh(engine::Mesh* mesh0, Vector3 E1, Vector3 E2, Vector3 E3, Vector3 E4,
                                      Vector3 I1, Vector3 I2, Vector3 I3, Vector3 I4);
    // A ring sector from `wstart` to `wend` degrees counter-clockwise from x.
    // Without segments (nbDisc 0 or less) both its points lie at the centre.
    static engine::Mesh* GetRingMesh(engine::Mesh* mesh0, Vector3 center, float int_radius, float width,
                                     float wstart, float wend, int nbDisc);
    static engine::Mesh* Rectangle(engine::Mesh* mesh0, float width, float height);
    static engine::Mesh* Rectangle(engine::Mesh* mesh0, Vector3 center, float width, float height);
    static engine::Mesh* Rectangle(engine::Mesh* mesh0, const Bounds& box, bool centered);
    // A disc of radius 1: the centre, then `nbTriangle` points on the circle.
    static engine::Mesh* Circle(engine::Mesh* mesh0, int nbTriangle);
    static engine::Mesh* Circle(engine::Mesh* mesh0) { return Circle(mesh0, 50); }
    static engine::Mesh* GetCorneredRectangleMesh(engine::Mesh* mesh0, const Bounds& box, float radius, int nbDisc);
    static engine::Mesh* GetCorneredFrameMesh(engine::Mesh* mesh0, const Bounds& bounds, float thickness,
                                              float ext_radius, int nbDisc);
    static engine::Mesh* GetFrame3DMesh(engine::Mesh* mesh0, Vector3 E1, Vector3 E2, Vector3 E3, Vector3 E4,
                                        Vector3 I1, Vector3 I2, Vector3 I3, Vector3 I4, Vector3 offset);
    // Writes the n-th triangle (from 1): entries 3n - 3 to 3n - 1 become i, j, k.
    static void Connect(int n, std::vector<int>& triangles, int i, int j, int k);
    // Appends mesh2 to mesh1 (vertices, first coordinates, re-indexed triangles).
    static engine::Mesh* MergeMeshes(engine::Mesh* mesh1, const engine::Mesh* mesh2);
    // Tags every vertex in the second (right or top band) and third (middle
    // band) texture-coordinate channels for the frame shaders.
    static engine::Mesh* AddInvariantPropToMesh(engine::Mesh* mesh, float invariant_height, float invariant_width);

    // ---------------- cursor pivots ----------------
    // The hot spot as a fraction of the cursor image's larger side, from its
    // top-left corner (y downward).
    static Vector2 Pivot(::Brelum::Pivot o);

    // ---------------- measuring a cell as if it were not turned ----------------
    // The bounds a collider or renderer would report with its cell's world
    // rotation set to none, computed without touching the cell: measuring
    // never marks a cell as moved.
    static Bounds UnrotatedWorldBounds(const engine::Collider* collider);
    static Bounds UnrotatedWorldBounds(const engine::Renderer* renderer);

    // ---------------- scale normalisation ----------------
    // The local scale that gives the cell a world scale of one.
    static Vector3 GetNormalizedScale(const engine::Node* cell);
    static void NormalizeScale(engine::Node* cell, bool launchEvent);
    // Keeps the apparent size under camera zoom. Without a main camera nothing changes.
    static void ConstantScale(engine::Node* cell, float refsize, bool launchEvent);
    static void ConstantScale(engine::Node* cell, float refsize, float maxsize, bool launchEvent);
    static void NormalizeConstantScale(engine::Node* cell, float refsize, float maxsize, bool launchEvent);
};

// ---------------- inline templates ----------------

template <class T>
std::optional<Matrix2D<T>> Dodovav::ToMatrix(const std::vector<T>& array, int nColumns) {
    if (nColumns <= 0) return std::nullopt;
    Matrix2D<T> m;
    m.cols = nColumns;
    m.rows = static_cast<int>((array.size() + nColumns - 1) / static_cast<size_t>(nColumns));
    m.cells.assign(static_cast<size_t>(m.rows) * nColumns, T{});
    for (size_t i = 0; i < array.size(); ++i) m.cells[i] = array[i];
    return m;
}

template <class T>
std::optional<std::vector<std::vector<T>>> Dodovav::ToArray(const std::vector<T>& array, int nColumns) {
    if (nColumns <= 0) return std::nullopt;
    size_t n = static_cast<size_t>(nColumns);
    std::vector<std::vector<T>> rows((array.size() + n - 1) / n, std::vector<T>(n, T{}));
    for (size_t i = 0; i < array.size(); ++i) rows[i / n][i % n] = array[i];
    return rows;
}

template <class T>
std::optional<std::vector<std::vector<T>>> Dodovav::ToArray(const Matrix2D<T>* matrix) {
    if (!matrix) return std::nullopt;
    std::vector<std::vector<T>> rows(static_cast<size_t>(matrix->rows));
    for (int r = 0; r < matrix->rows; ++r) {
        rows[r].reserve(static_cast<size_t>(matrix->cols));
        for (int c = 0; c < matrix->cols; ++c) rows[r].push_back(matrix->at(r, c));
    }
    return rows;
}

}  // namespace Brelum
