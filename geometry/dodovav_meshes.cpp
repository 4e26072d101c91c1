// Procedural meshes of the geometry library: quads, frames, rings, discs,
// rounded rectangles and frames, a frame with depth, merging and the vertex
// tags the frame shaders read. Orders of vertices, texture coordinates and
// triangles are part of the contract: shaders and callers index into them.
#include <algorithm>
#include <cmath>

#include "geometry/dodovav.hpp"
#include "platform/render.hpp"

namespace Brelum {

namespace {

// A live mesh is reused and returned; otherwise a new one is created, and the caller has to
// destroy it when it is no longer needed.
engine::Mesh* Target(engine::Mesh* mesh0) { return engine::IsAlive(mesh0) ? mesh0 : engine::Mesh::Create(); }

// Writes a new vertex list with its coordinates and triangles. An engine that
// checks triangles against the vertex count needs the longer list first, so
// a mesh that grows takes its vertices first and one that shrinks its
// triangles first.
void Write(engine::Mesh* m, std::vector<Vector3> vertices, std::vector<Vector2> uv, std::vector<int> triangles) {
    // With equal counts the valid index range stays the same, so either order would hold.
    if (m->vertices.size() < vertices.size()) {
        m->vertices = std::move(vertices);
        m->uv = std::move(uv);
        m->triangles = std::move(triangles);
    } else {
        m->triangles = std::move(triangles);
        m->vertices = std::move(vertices);
        m->uv = std::move(uv);
    }
    // Channels of the former content no longer describe these vertices.
    m->normals.clear();
    m->uv2.clear();
    m->uv3.clear();
    m->touch();
}

void Destroy(engine::Mesh* m) { engine::Object::DestroyImmediate(m); }

}  // namespace

engine::Mesh* Dodovav::GetQuadMesh(Vector3 P1, Vector3 P2, Vector3 P3, Vector3 P4) {
    return GetQuadMesh(nullptr, P1, P2, P3, P4);
}

engine::Mesh* Dodovav::GetQuadMesh(engine::Mesh* mesh0, Vector3 P1, Vector3 P2, Vector3 P3, Vector3 P4) {
    engine::Mesh* m = Target(mesh0);
    // The corners must run around the outline, because both triangles share the diagonal P1-P3; a
    // crossed order would make them overlap. P1 to P2 is the edge with u = 0, P3 to P4 the one
    // with u = 1, which the strips of the rounded shapes rely on. Normals stay empty after this.
    Write(m, {P1, P2, P3, P4}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {0, 1, 2, 2, 3, 0});
    m->RecalculateBounds();
    return m;
}

engine::Mesh* Dodovav::GetFrameMesh(engine::Mesh* mesh0, Vector3 E1, Vector3 E2, Vector3 E3, Vector3 E4,
                                    Vector3 I1, Vector3 I2, Vector3 I3, Vector3 I4) {
    engine::Mesh* m = Target(mesh0);
    // u is 1 on the four outer corners and 0 on the inner ones, so it fades across the thickness
    // of the frame. The resize keeps the first four entries and fills only the new ones.
    std::vector<Vector2> uv(4, Vector2(1, 0));
    uv.resize(8, Vector2(0, 0));
    // Two triangles per side. Outer corner i and inner corner i must face each other, since the
    // indices pair 0 with 4, 1 with 5 and so on.
    Write(m, {E1, E2, E3, E4, I1, I2, I3, I4}, std::move(uv),
          {0, 1, 4, 4, 1, 5, 1, 6, 5, 1, 2, 6, 2, 7, 6, 2, 3, 7, 4, 7, 0, 7, 3, 0});
    m->RecalculateBounds();
    m->RecalculateNormals();
    return m;
}

engine::Mesh* Dodovav::GetRingMesh(engine::Mesh* mesh0, Vector3 center, float int_radius, float width, float wstart,
                                   float wend, int nbDisc) {
    engine::Mesh* m = Target(mesh0);
    int segments = std::max(nbDisc, 0);
    float s = wstart * 0.017453292f, e = wend * 0.017453292f;
    // Without segments the step would be a division by zero; the sector is
    // then empty and both its points sit on the centre.
    float step = segments > 0 ? (e - s) / static_cast<float>(segments) : 0.0f;
    float outer = int_radius + width;
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    // Each step adds an inner and an outer point, plus one closing pair: 3 segments give 8
    // vertices, 6 triangles and 18 indices. Even indices are inner, odd ones outer.
    vertices.reserve(2 * static_cast<size_t>(segments) + 2);
    uv.reserve(vertices.capacity());
    // The inclusive bound adds the pair at wend. It is not shared with the first pair, even when
    // the ring closes a full circle.
    for (int i = 0; i <= segments; ++i) {
        if (segments == 0) {
            vertices.push_back(center);
            vertices.push_back(center);
        } else {
            float a = s + step * static_cast<float>(i);
            float c = std::cos(a), sn = std::sin(a);
            vertices.push_back({center.x + c * int_radius, center.y + sn * int_radius, center.z});
            vertices.push_back({center.x + c * outer, center.y + sn * outer, center.z});
        }
        uv.push_back({0, 0});
        uv.push_back({1, 0});
    }
    std::vector<int> triangles(6 * static_cast<size_t>(segments));
    for (int b = 0; b < segments; ++b) {
        // Segment b fills triangles 2b+1 and 2b+2, counted from one: the first segment writes (0,
        // 2, 1) and (1, 2, 3). With wend above wstart they wind clockwise, like the quads they are
        // merged with; a reversed range would flip them.
        Connect(2 * b + 1, triangles, 2 * b, 2 * b + 2, 2 * b + 1);
        Connect(2 * b + 2, triangles, 2 * b + 1, 2 * b + 2, 2 * b + 3);
    }
    // The ring writes vertices, coordinates and triangles in this order whatever its former size.
    m->vertices = std::move(vertices);
    m->uv = std::move(uv);
    m->triangles = std::move(triangles);
    m->normals.clear();
    m->uv2.clear();
    m->uv3.clear();
    m->RecalculateBounds();
    m->RecalculateNormals();
    return m;
}

engine::Mesh* Dodovav::Rectangle(engine::Mesh* mesh0, float width, float height) {
    return Rectangle(mesh0, Vector3::zero(), width, height);
}

engine::Mesh* Dodovav::Rectangle(engine::Mesh* mesh0, Vector3 center, float width, float height) {
    float w = width / 2, h = height / 2, x = center.x, y = center.y;
    // The corners run bottom left, top left, top right, bottom right, which puts texture origin at
    // the bottom left. The depth of center is dropped: z is 0.
    return GetQuadMesh(mesh0, {x - w, y - h, 0}, {x - w, y + h, 0}, {x + w, y + h, 0}, {x + w, y - h, 0});
}

engine::Mesh* Dodovav::Rectangle(engine::Mesh* mesh0, const Bounds& box, bool centered) {
    // Centred here means around the origin, so the position of the box is ignored.
    if (centered) return Rectangle(mesh0, box.size.x, box.size.y);
    return Rectangle(mesh0, box.center, box.size.x, box.size.y);
}

engine::Mesh* Dodovav::Circle(engine::Mesh* mesh0, int nbTriangle) {
    engine::Mesh* m = Target(mesh0);
    m->Clear();
    int n = std::max(nbTriangle, 0);
    std::vector<Vector3> vertices{Vector3::zero()};
    std::vector<Vector2> uv{{0.5f, 0.5f}};
    for (int i = 1; i <= n; ++i) {
        // i starts at 1, so the last point lands on the full turn, at (1, 0). Index 0 is left to
        // the centre.
        float a = 2.0f * (static_cast<float>(i) / static_cast<float>(n) * engine::kPi);
        float c = std::cos(a), s = std::sin(a);
        vertices.push_back({c, s, 0});
        uv.push_back({0.5f + c / 2, 0.5f + s / 2});
    }
    std::vector<int> triangles(3 * static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        // The last triangle wraps back to the first rim point, as n + 1 is past the end. For n = 3
        // the triangles are (0, 2, 1), (0, 3, 2) and (0, 1, 3).
        if (j == n - 1)
            Connect(j + 1, triangles, 0, 1, n);
        else
            Connect(j + 1, triangles, 0, j + 2, j + 1);
    }
    m->vertices = std::move(vertices);
    m->triangles = std::move(triangles);
    m->uv = std::move(uv);
    m->RecalculateBounds();
    return m;
}

engine::Mesh* Dodovav::GetCorneredRectangleMesh(engine::Mesh* mesh0, const Bounds& box, float radius, int nbDisc) {
    float R = std::max(radius, 0.0f);
    float hx = box.size.x / 2, hy = box.size.y / 2;
    // Corner centres, kept from crossing the middle when the radius exceeds half the size.
    float xm = std::max(hx - R, 0.0f), ym = std::max(hy - R, 0.0f);
    // Both are 0 while the radius fits. A larger one makes them negative, which pushes the strips
    // out to meet the corner sectors: hx 2 and R 3 give xm 0 and dx -1, so the left strip runs
    // from 0 to -3 and the shape becomes wider than the box.
    float dx = (hx - R) - xm, dy = (hy - R) - ym;
    // The first strip replaces the former content of the mesh; the other pieces are appended.
    // Everything is laid out around the origin, as only the size of the box is read. Each strip
    // lists its inner edge first, so u grows outwards from 0 to 1 as in the sectors.
    engine::Mesh* m = GetQuadMesh(mesh0, {R - hx + dx, ym, 0}, {R - hx + dx, -ym, 0}, {-hx + dx, -ym, 0},
                                  {-hx + dx, ym, 0});
    // MergeMeshes copies the piece and leaves it alive, so the temporary has to be destroyed here.
    auto merge = [m](engine::Mesh* piece) {
        MergeMeshes(m, piece);
        Destroy(piece);
    };
    merge(GetQuadMesh({xm, -ym, 0}, {xm, ym, 0}, {hx - dx, ym, 0}, {hx - dx, -ym, 0}));
    merge(GetQuadMesh({xm, ym, 0}, {-xm, ym, 0}, {-xm, hy - dy, 0}, {xm, hy - dy, 0}));
    merge(GetQuadMesh({-xm, -ym, 0}, {xm, -ym, 0}, {xm, -hy + dy, 0}, {-xm, -hy + dy, 0}));
    // An inner radius of 0 turns each ring into a quarter disc. The four ranges follow the
    // quadrants counterclockwise, starting at the top right.
    merge(GetRingMesh(nullptr, {xm, ym, 0}, 0, R, 0, 90, nbDisc));
    merge(GetRingMesh(nullptr, {-xm, ym, 0}, 0, R, 90, 180, nbDisc));
    merge(GetRingMesh(nullptr, {-xm, -ym, 0}, 0, R, 180, 270, nbDisc));
    merge(GetRingMesh(nullptr, {xm, -ym, 0}, 0, R, 270, 360, nbDisc));
    merge(GetQuadMesh({xm, ym, 0}, {xm, -ym, 0}, {-xm, -ym, 0}, {-xm, ym, 0}));
    return m;
}

engine::Mesh* Dodovav::GetCorneredFrameMesh(engine::Mesh* mesh0, const Bounds& bounds, float thickness,
                                            float ext_radius, int nbDisc) {
    engine::Mesh* m = Target(mesh0);
    float hx = bounds.size.x / 2, hy = bounds.size.y / 2;
    float T = thickness;
    // The inner max keeps the upper limit at 0 or above; std::clamp is undefined when the upper
    // limit lies below the lower.
    float c = std::clamp(ext_radius, 0.0f, std::max(std::min(hx, hy), 0.0f));
    float corner = c;
    if (T > std::min(hx, hy)) {
        // The frame would close: a filled rounded rectangle.
        GetCorneredRectangleMesh(m, bounds, c, nbDisc);
    } else {
        engine::Mesh* inner = nullptr;
        // While the thickness fits within the corner radius, the inner outline is rounded too: c 5
        // and T 2 give sectors from radius 3 to 5.
        float t = T, sectorInner = c - T;
        // A frame thicker than its corner radius has a square inner outline. It is split into a
        // rounded band of thickness c and a plain frame inside it: with hx 10, c 2 and T 5 the
        // band spans 10 to 8 and the frame 8 to 5.
        if (T > c) {
            // The quad written to m further down replaces its content, so the plain frame needs a
            // mesh of its own until it is merged last. Without rounding no band follows, and it
            // can go straight into m.
            engine::Mesh* into = c > 0 ? engine::Mesh::Create() : m;
            float ex = hx - c, ey = hy - c, ix = hx - T, iy = hy - T;
            GetFrameMesh(into, {-ex, -ey, 0}, {-ex, ey, 0}, {ex, ey, 0}, {ex, -ey, 0}, {-ix, -iy, 0}, {-ix, iy, 0},
                         {ix, iy, 0}, {ix, -iy, 0});
            if (c > 0) inner = into;
            t = c;
            sectorInner = 0;
            corner = T;
        }
        if (c > 0) {
            float ec = hx - c, fc = hy - c;
            // First piece of the band, and the one that overwrites m; the merges must come after
            // it.
            GetQuadMesh(m, {-(hx - t), fc, 0}, {-(hx - t), -fc, 0}, {-hx, -fc, 0}, {-hx, fc, 0});
            auto merge = [m](engine::Mesh* piece) {
                MergeMeshes(m, piece);
                Destroy(piece);
            };
            merge(GetQuadMesh({hx - t, -fc, 0}, {hx - t, fc, 0}, {hx, fc, 0}, {hx, -fc, 0}));
            merge(GetQuadMesh({ec, hy - t, 0}, {-ec, hy - t, 0}, {-ec, hy, 0}, {ec, hy, 0}));
            merge(GetQuadMesh({-ec, -(hy - t), 0}, {ec, -(hy - t), 0}, {ec, -hy, 0}, {-ec, -hy, 0}));
            merge(GetRingMesh(nullptr, {ec, fc, 0}, sectorInner, t, 0, 90, nbDisc));
            merge(GetRingMesh(nullptr, {-ec, fc, 0}, sectorInner, t, 90, 180, nbDisc));
            merge(GetRingMesh(nullptr, {-ec, -fc, 0}, sectorInner, t, 180, 270, nbDisc));
            merge(GetRingMesh(nullptr, {ec, -fc, 0}, sectorInner, t, 270, 360, nbDisc));
            if (inner) merge(inner);
        }
    }
    return AddInvariantPropToMesh(m, 2 * (hy - corner), hx - corner);
}

engine::Mesh* Dodovav::GetFrame3DMesh(engine::Mesh* mesh0, Vector3 E1, Vector3 E2, Vector3 E3, Vector3 E4,
                                      Vector3 I1, Vector3 I2, Vector3 I3, Vector3 I4, Vector3 offset) {
    engine::Mesh* m = GetFrameMesh(mesh0, E1, E2, E3, E4, I1, I2, I3, I4);
    engine::Mesh* back = GetFrameMesh(nullptr, E1 + offset, E2 + offset, E3 + offset, E4 + offset, I1 + offset,
                                      I2 + offset, I3 + offset, I4 + offset);
    // The merge must come before the walls: it places the back copy at 8 to 15, the indices the
    // walls refer to.
    MergeMeshes(m, back);
    Destroy(back);
    // Index i + 8 is the back copy of i. The first row closes the outer sides between 0-3 and
    // 8-11, the second the inner sides between 4-7 and 12-15, with no vertices added.
    static const int walls[] = {0, 8,  1,  8,  9,  1,  1, 10, 9,  1, 2, 10, 3, 10, 2,  3, 11, 10, 0, 3,  11, 0, 11, 8,
                                4, 12, 5,  12, 13, 5,  5, 14, 13, 5, 6, 14, 7, 14, 6,  7, 15, 14, 4, 7,  15, 4, 15, 12};
    m->triangles.insert(m->triangles.end(), std::begin(walls), std::end(walls));
    m->RecalculateBounds();
    // Normals come last, because the merge cleared them and the walls have to be included.
    m->RecalculateNormals();
    return m;
}

void Dodovav::Connect(int n, std::vector<int>& triangles, int i, int j, int k) {
    // A triangle outside the list is not written.
    if (n < 1 || 3 * static_cast<size_t>(n) > triangles.size()) return;
    // n counts triangles from one: n = 1 fills entries 0 to 2, n = 2 entries 3 to 5.
    size_t at = 3 * static_cast<size_t>(n) - 3;
    triangles[at] = i;
    triangles[at + 1] = j;
    triangles[at + 2] = k;
}

engine::Mesh* Dodovav::MergeMeshes(engine::Mesh* mesh1, const engine::Mesh* mesh2) {
    if (!engine::IsAlive(mesh1)) return mesh1;
    if (!engine::IsAlive(mesh2)) return mesh1;
    // Indices of the second mesh move up by this count: appended to a quad, its vertex 0 becomes
    // 4. It has to be read before the vertices are replaced.
    int base = mesh1->vertexCount();
    std::vector<Vector3> vertices = mesh1->vertices;
    vertices.insert(vertices.end(), mesh2->vertices.begin(), mesh2->vertices.end());
    std::vector<Vector2> uv = mesh1->uv;
    // Coordinates are joined without padding, so both meshes need one per vertex, or those of the
    // second would land on the wrong vertices.
    uv.insert(uv.end(), mesh2->uv.begin(), mesh2->uv.end());
    std::vector<int> triangles = mesh1->triangles;
    triangles.reserve(triangles.size() + mesh2->triangles.size());
    for (int t : mesh2->triangles) triangles.push_back(t + base);
    // Vertices go in before triangles, so no index ever points past the list.
    mesh1->vertices = std::move(vertices);
    mesh1->uv = std::move(uv);
    mesh1->triangles = std::move(triangles);
    // Normals and the other channels are not carried over: those of mesh1
    // alone would no longer match its vertices.
    mesh1->normals.clear();
    mesh1->uv2.clear();
    mesh1->uv3.clear();
    mesh1->RecalculateBounds();
    return mesh1;
}

engine::Mesh* Dodovav::AddInvariantPropToMesh(engine::Mesh* mesh, float invariant_height, float invariant_width) {
    if (!engine::IsAlive(mesh) || mesh->vertices.empty()) return mesh;
    float x0 = mesh->vertices[0].x, x1 = x0, y0 = mesh->vertices[0].y, y1 = y0;
    for (const Vector3& v : mesh->vertices) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    // The limit to the real extent keeps the margins gx and gy from going negative.
    float w = std::min(invariant_width, x1 - x0), h = std::min(invariant_height, y1 - y0);
    float gx = (x1 - x0 - w) / 2, gy = (y1 - y0 - h) / 2;
    // One tag per vertex. MergeMeshes clears both channels, so tagging has to follow the last
    // merge.
    mesh->uv2.resize(mesh->vertices.size());
    mesh->uv3.resize(mesh->vertices.size());
    for (size_t i = 0; i < mesh->vertices.size(); ++i) {
        Vector3 v = mesh->vertices[i];
        // Together the two channels name three bands per axis. With x from -10 to 10 and an
        // invariant width of 12, gx is 4: x >= 6 sets uv2, x strictly between -6 and 6 sets uv3,
        // and x <= -6 sets neither. The border at 6 belongs to the upper band only.
        mesh->uv2[i] = {v.x >= x1 - gx ? 1.0f : 0.0f, v.y >= y1 - gy ? 1.0f : 0.0f};
        mesh->uv3[i] = {(x0 + gx < v.x && v.x < x1 - gx) ? 1.0f : 0.0f, (y0 + gy < v.y && v.y < y1 - gy) ? 1.0f : 0.0f};
    }
    mesh->touch();
    return mesh;
}

// The type needs its full name because the method of the same name hides it inside the class. y
// counts downwards: 0 at the top, 1 at the bottom.
Vector2 Dodovav::Pivot(::Brelum::Pivot o) {
    switch (o) {
        case ::Brelum::Pivot::Center: return {0.5f, 0.5f};
        case ::Brelum::Pivot::Top: return {0.5f, 0};
        case ::Brelum::Pivot::Left: return {0, 0.5f};
        case ::Brelum::Pivot::TopLeft: return {0, 0};
        case ::Brelum::Pivot::Right: return {1, 0.5f};
        case ::Brelum::Pivot::Bottom: return {0.5f, 1};
        case ::Brelum::Pivot::TopRight: return {1, 0};
        case ::Brelum::Pivot::BottomRight: return {1, 1};
        case ::Brelum::Pivot::BottomLeft: return {0, 1};
        // Values without a case of their own share the result of TopLeft.
        default: return {0, 0};
    }
}

}  // namespace Brelum
