/*
 * Builds flat rectangles and mitred ribbons as mesh data, and fits box colliders to the result.
 * Border writes one pair of vertices per outline point, then joins neighbouring pairs into quads.
 */
#include "presentation/drawer.hpp"

#include <cmath>

#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"

namespace Brelum {

using engine::Vector3;

void Drawer::Rectangle(engine::Mesh* mesh, const engine::Bounds& r) {
    if (!engine::IsAlive(mesh)) return;
    Vector3 c = r.center;
    float w = r.size.x / 2, h = r.size.y / 2;
    Dodovav::GetQuadMesh(mesh, {c.x - w, c.y - h, c.z}, {c.x - w, c.y + h, c.z}, {c.x + w, c.y + h, c.z},
                         {c.x + w, c.y - h, c.z});
}

engine::Mesh* Drawer::Border(engine::Mesh* mesh0, const engine::Bounds& r, float width) {
    engine::Mesh* m = engine::IsAlive(mesh0) ? mesh0 : engine::Mesh::Create("Border");
    // The vertices are appended below, so a reused mesh must be emptied first.
    m->Clear();
    float w = r.size.x / 2, h = r.size.y / 2;
    // The outline, closed back to its first corner.
    const Vector3 points[5] = {{-w, -h, 0}, {-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
    const int n = 5;
    for (int i = 0; i < n; ++i) {
        // Points 0 and 4 coincide, so the neighbours skip the duplicate: point 0 looks back to 3
        // and point 4 looks ahead to 1.
        Vector3 prev = points[i == 0 ? n - 2 : i - 1];
        Vector3 next = points[i == n - 1 ? 1 : i + 1];
        Vector3 normal = Dodovav::Width(prev, points[i], next);
        // Mitred: the offset along the bisecting normal that keeps each side's
        // band half the width away from the side.
        Vector3 along = Dodovav::Ortho(next - points[i]);
        float cosine = std::fabs(Vector3::Dot(normal, along));
        // At a square corner the cosine is about 0.707, so a width of 0.2 reaches 0.1 / 0.707 =
        // 0.141. A cosine near zero falls back to half the width instead of dividing by it.
        float reach = cosine > 1e-4f ? (width / 2) / cosine : width / 2;
        m->vertices.push_back(points[i] - normal * reach);
        m->vertices.push_back(points[i] + normal * reach);
        float t = static_cast<float>(i) / (n - 1);
        m->uv.push_back({0, t});
        m->uv.push_back({1, t});
    }
    for (int i = 0; i + 1 < n; ++i) {
        int a = 2 * i;
        // Pair i holds vertices 2i and 2i + 1; side 0 uses triangles 0, 1, 2 and 1, 3, 2.
        m->triangles.insert(m->triangles.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
    }
    m->RecalculateBounds();
    m->RecalculateNormals();
    return m;
}

void Drawer::AlignCollider(engine::Node* Cell) {
    if (!engine::IsAlive(Cell)) return;
    auto* box = Cell->GetComponent<engine::BoxCollider>();
    auto* filter = Cell->GetComponent<engine::MeshFilter>();
    if (!box || !filter || !filter->sharedMesh()) return;
    engine::Bounds b = filter->sharedMesh()->bounds();
    box->setCenter(b.center);
    Dodovav::SetSize(box, b.size, true);
}

}  // namespace Brelum
