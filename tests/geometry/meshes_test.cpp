#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/render.hpp"
#include "tests/geometry/expect.hpp"

using Brelum::Dodovav;
using engine::Bounds;
using engine::Mesh;
using engine::Vector2;
using engine::Vector3;
using geometry_tests::ExpectVec;

namespace {

class Meshes : public ::testing::Test {
protected:
    engine::Engine eng;
    Mesh* mesh = Mesh::Create("m");

    static void ExpectVertices(const Mesh* m, const std::vector<Vector3>& want) {
        ASSERT_EQ(m->vertices.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectVec(m->vertices[i], want[i]);
        }
    }
    static void ExpectUv(const std::vector<Vector2>& got, const std::vector<Vector2>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-5f) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-5f) << i;
        }
    }
    // The triangles as sets of three indices, each counted once.
    static std::set<std::array<int, 3>> TriangleSet(const Mesh* m) {
        std::set<std::array<int, 3>> out;
        for (size_t t = 0; t + 2 < m->triangles.size(); t += 3) {
            std::array<int, 3> tri{m->triangles[t], m->triangles[t + 1], m->triangles[t + 2]};
            std::sort(tri.begin(), tri.end());
            out.insert(tri);
        }
        return out;
    }
    // Twice the signed area of each triangle in the x-y plane: negative means clockwise.
    static void ExpectClockwise(const Mesh* m) {
        for (size_t t = 0; t + 2 < m->triangles.size(); t += 3) {
            Vector3 a = m->vertices[m->triangles[t]], b = m->vertices[m->triangles[t + 1]],
                    c = m->vertices[m->triangles[t + 2]];
            float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            EXPECT_LE(area, 1e-5f) << "triangle " << t / 3;
        }
    }
};

}  // namespace

TEST_F(Meshes, RectangleHasTheFixedQuadOrder) {
    Mesh* m = Dodovav::Rectangle(mesh, 2, 1);
    EXPECT_EQ(m, mesh);
    ExpectVertices(m, {{-1, -0.5f, 0}, {-1, 0.5f, 0}, {1, 0.5f, 0}, {1, -0.5f, 0}});
    ExpectUv(m->uv, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    EXPECT_EQ(m->triangles, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    ExpectVec(m->bounds().size, {2, 1, 0});
    ExpectClockwise(m);
    // Offset by a centre's x and y, the depth staying 0; from a box, centred or not.
    Dodovav::Rectangle(mesh, {3, 4, 5}, 2, 1);
    ExpectVertices(mesh, {{2, 3.5f, 0}, {2, 4.5f, 0}, {4, 4.5f, 0}, {4, 3.5f, 0}});
    Dodovav::Rectangle(mesh, Bounds({3, 4, 5}, {2, 1, 1}), true);
    ExpectVertices(mesh, {{-1, -0.5f, 0}, {-1, 0.5f, 0}, {1, 0.5f, 0}, {1, -0.5f, 0}});
    Dodovav::Rectangle(mesh, Bounds({3, 4, 5}, {2, 1, 1}), false);
    ExpectVertices(mesh, {{2, 3.5f, 0}, {2, 4.5f, 0}, {4, 4.5f, 0}, {4, 3.5f, 0}});
    // A null mesh gets a new one.
    Mesh* fresh = Dodovav::GetQuadMesh({0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0});
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, mesh);
    EXPECT_EQ(fresh->triangles.size(), 6u);
}

TEST_F(Meshes, CircleIsAFanClosedOnItsFirstPoint) {
    Dodovav::Circle(mesh, 4);
    ExpectVertices(mesh, {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}});
    ExpectUv(mesh->uv, {{0.5f, 0.5f}, {0.5f, 1}, {0, 0.5f}, {0.5f, 0}, {1, 0.5f}});
    EXPECT_EQ(mesh->triangles, (std::vector<int>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
    ExpectClockwise(mesh);

    // The default has 50 points; the old content is cleared first.
    mesh->uv2.assign(5, {1, 1});
    Dodovav::Circle(mesh);
    EXPECT_EQ(mesh->vertices.size(), 51u);
    EXPECT_EQ(mesh->triangles.size(), 150u);
    EXPECT_TRUE(mesh->uv2.empty());
    EXPECT_EQ(std::vector<int>(mesh->triangles.end() - 3, mesh->triangles.end()), (std::vector<int>{0, 1, 50}));
    ExpectVec(mesh->vertices[50], {1, 0, 0});
    ExpectClockwise(mesh);
}

TEST_F(Meshes, RingSectorsAndTheEmptyRing) {
    Dodovav::GetRingMesh(mesh, {0, 0, 0}, 1, 0.5f, 0, 90, 4);
    EXPECT_EQ(mesh->vertices.size(), 10u);
    EXPECT_EQ(mesh->triangles.size(), 24u);
    ExpectVec(mesh->vertices[0], {1, 0, 0});
    ExpectVec(mesh->vertices[1], {1.5f, 0, 0});
    ExpectVec(mesh->vertices[8], {0, 1, 0});
    ExpectVec(mesh->vertices[9], {0, 1.5f, 0});
    EXPECT_EQ(std::vector<int>(mesh->triangles.begin(), mesh->triangles.begin() + 6),
              (std::vector<int>{0, 2, 1, 1, 2, 3}));
    ExpectUv(std::vector<Vector2>(mesh->uv.begin(), mesh->uv.begin() + 2), {{0, 0}, {1, 0}});
    ExpectClockwise(mesh);
    EXPECT_EQ(mesh->normals.size(), 10u);

    // No segment: two points on the centre, no triangle, nothing undefined.
    Dodovav::GetRingMesh(mesh, {0, 0, 0}, 1, 0.5f, 0, 90, 0);
    ExpectVertices(mesh, {{0, 0, 0}, {0, 0, 0}});
    EXPECT_TRUE(mesh->triangles.empty());
    ExpectUv(mesh->uv, {{0, 0}, {1, 0}});

    // An inner radius of 0 makes a pie slice; its inner points sit on the centre.
    Dodovav::GetRingMesh(mesh, {2, 3, 1}, 0, 1, 90, 180, 2);
    ExpectVec(mesh->vertices[0], {2, 3, 1});
    ExpectVec(mesh->vertices[2], {2, 3, 1});
    ExpectVec(mesh->vertices[5], {1, 3, 1});
}

TEST_F(Meshes, MergingReindexesTheSecondMesh) {
    Mesh* a = Dodovav::Rectangle(mesh, 2, 1);
    Mesh* b = Dodovav::Rectangle(Mesh::Create("b"), {5, 0, 0}, 2, 2);
    Dodovav::MergeMeshes(a, b);
    EXPECT_EQ(a->vertices.size(), 8u);
    EXPECT_EQ(a->uv.size(), 8u);
    EXPECT_EQ(a->triangles, (std::vector<int>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    ExpectVec(a->vertices[4], {4, -1, 0});
    ExpectVec(a->bounds().center, {2.5f, 0, 0});
    ExpectVec(a->bounds().size, {7, 2, 0});
}

TEST_F(Meshes, FramesFlatAndWithDepth) {
    Vector3 E[4] = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}};
    Vector3 I[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    Dodovav::GetFrameMesh(mesh, E[0], E[1], E[2], E[3], I[0], I[1], I[2], I[3]);
    EXPECT_EQ(mesh->triangles, (std::vector<int>{0, 1, 4, 4, 1, 5, 1, 6, 5, 1, 2, 6, 2, 7, 6, 2, 3, 7, 4, 7, 0, 7, 3, 0}));
    ExpectUv(mesh->uv, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    EXPECT_EQ(mesh->normals.size(), 8u);
    ExpectClockwise(mesh);

    Dodovav::GetFrame3DMesh(mesh, E[0], E[1], E[2], E[3], I[0], I[1], I[2], I[3], {0, 0, 1});
    EXPECT_EQ(mesh->vertices.size(), 16u);
    EXPECT_EQ(mesh->triangles.size(), 3u * (8 + 8 + 16));
    ExpectVec(mesh->vertices[8], {-2, -2, 1});
    EXPECT_EQ(std::vector<int>(mesh->triangles.begin() + 24, mesh->triangles.begin() + 30),
              (std::vector<int>{8, 9, 12, 12, 9, 13}));
    EXPECT_EQ(std::vector<int>(mesh->triangles.begin() + 48, mesh->triangles.begin() + 54),
              (std::vector<int>{0, 8, 1, 8, 9, 1}));
    EXPECT_EQ(std::vector<int>(mesh->triangles.end() - 3, mesh->triangles.end()), (std::vector<int>{4, 15, 12}));
    ExpectVec(mesh->bounds().size, {4, 4, 1});
    EXPECT_EQ(mesh->normals.size(), 16u);
}

TEST_F(Meshes, RoundedRectangleCornersAndOversizedRadius) {
    const Bounds box({7, 7, 0}, {4, 2, 0});  // the centre is not used
    Dodovav::GetCorneredRectangleMesh(mesh, box, 0.5f, 3);
    // Four side quads, four sectors of 3 segments, the centre quad.
    EXPECT_EQ(mesh->vertices.size(), 4u * 4 + 4 * 8 + 4);
    // Left side first, as given; the centre quad last.
    ExpectVec(mesh->vertices[0], {-1.5f, 0.5f, 0});
    ExpectVec(mesh->vertices[3], {-2, 0.5f, 0});
    ExpectVec(mesh->vertices[mesh->vertices.size() - 4], {1.5f, 0.5f, 0});
    // The first sector is centred at (1.5, 0.5): its outer point at 0 degrees is (2, 0.5).
    ExpectVec(mesh->vertices[16], {1.5f, 0.5f, 0});
    ExpectVec(mesh->vertices[17], {2, 0.5f, 0});
    ExpectVec(mesh->bounds().size, {4, 2, 0});
    ExpectVec(mesh->bounds().center, {0, 0, 0});
    ExpectClockwise(mesh);

    // A radius above a half side widens the shape to twice the radius on that axis.
    Dodovav::GetCorneredRectangleMesh(mesh, Bounds({}, {4, 2, 0}), 1.5f, 3);
    ExpectVec(mesh->bounds().size, {4, 3, 0});
}

TEST_F(Meshes, RoundedFrameInItsThreeRegimes) {
    const Bounds bounds({}, {4, 2, 0});
    // A thin band below the radius: no inner band, sides 0.2 thick, corner
    // sectors of inner radius 0.3 centred at (+-1.5, +-0.5).
    Dodovav::GetCorneredFrameMesh(mesh, bounds, 0.2f, 0.5f, 4);
    EXPECT_EQ(mesh->vertices.size(), 4u * 4 + 4 * 10);
    ExpectVec(mesh->vertices[0], {-1.8f, 0.5f, 0});  // the left side, 0.2 thick
    ExpectVec(mesh->vertices[1], {-1.8f, -0.5f, 0});
    ExpectVec(mesh->vertices[2], {-2, -0.5f, 0});
    ExpectVec(mesh->vertices[3], {-2, 0.5f, 0});
    ExpectVec(mesh->vertices[8], {1.5f, 0.8f, 0});   // top side, inner edge at hy - t
    ExpectVec(mesh->vertices[16], {1.8f, 0.5f, 0});  // first sector: inner radius 0.3 about (1.5, 0.5)
    ExpectVec(mesh->vertices[17], {2.0f, 0.5f, 0});
    ExpectVec(mesh->bounds().size, {4, 2, 0});
    ExpectClockwise(mesh);
    // The tags: every vertex at x >= 1.5 is in the right band, none in the middle band on x.
    ASSERT_EQ(mesh->uv2.size(), mesh->vertices.size());
    for (size_t i = 0; i < mesh->vertices.size(); ++i) {
        EXPECT_EQ(mesh->uv2[i].x, mesh->vertices[i].x >= 1.5f - 1e-5f ? 1.0f : 0.0f) << i;
        EXPECT_EQ(mesh->uv3[i].x, 0.0f) << i;
    }

    // Radius 0: one square band of 8 vertices and 8 triangles, each once.
    Dodovav::GetCorneredFrameMesh(mesh, bounds, 0.2f, 0, 4);
    ExpectVertices(mesh, {{-2, -1, 0}, {-2, 1, 0}, {2, 1, 0}, {2, -1, 0},
                          {-1.8f, -0.8f, 0}, {-1.8f, 0.8f, 0}, {1.8f, 0.8f, 0}, {1.8f, -0.8f, 0}});
    EXPECT_EQ(mesh->triangles.size(), 24u);
    EXPECT_EQ(TriangleSet(mesh).size(), 8u);

    // A band thicker than the radius: the rounded outer band, then the square inner band.
    Dodovav::GetCorneredFrameMesh(mesh, bounds, 0.7f, 0.5f, 2);
    EXPECT_EQ(mesh->vertices.size(), 4u * 4 + 4 * 6 + 8);
    ExpectVec(mesh->vertices[0], {-1.5f, 0.5f, 0});  // the outer band is the radius wide
    ExpectVec(mesh->vertices[16], {1.5f, 0.5f, 0});  // sectors of inner radius 0
    ExpectVec(mesh->vertices[mesh->vertices.size() - 8], {-1.5f, -0.5f, 0});
    ExpectVec(mesh->vertices[mesh->vertices.size() - 4], {-1.3f, -0.3f, 0});

    // Thicker than a half side: the frame closes into the rounded rectangle.
    Dodovav::GetCorneredFrameMesh(mesh, bounds, 1.5f, 0.5f, 4);
    Mesh* filled = Dodovav::GetCorneredRectangleMesh(Mesh::Create("filled"), bounds, 0.5f, 4);
    ExpectVertices(mesh, filled->vertices);
    EXPECT_EQ(mesh->triangles, filled->triangles);

    // No radius and no thickness: nothing is built, the mesh keeps its content.
    Dodovav::Rectangle(mesh, 1, 1);
    Dodovav::GetCorneredFrameMesh(mesh, bounds, 0, 0, 4);
    EXPECT_EQ(mesh->vertices.size(), 4u);
    EXPECT_EQ(mesh->uv2.size(), 4u);
}

TEST_F(Meshes, InvariantTagsLeaveEmptyMeshesAlone) {
    EXPECT_EQ(Dodovav::AddInvariantPropToMesh(nullptr, 1, 1), nullptr);
    EXPECT_EQ(Dodovav::AddInvariantPropToMesh(mesh, 1, 1), mesh);
    EXPECT_TRUE(mesh->uv2.empty());
    // A 4 by 2 rectangle with invariant 2 by 1: bands of 1 on x, 0.5 on y.
    mesh->vertices = {{-2, -1, 0}, {0, 0, 0}, {1.5f, 0.25f, 0}, {2, 1, 0}};
    Dodovav::AddInvariantPropToMesh(mesh, 1, 2);
    ExpectUv(mesh->uv2, {{0, 0}, {0, 0}, {1, 0}, {1, 1}});
    ExpectUv(mesh->uv3, {{0, 0}, {1, 1}, {0, 1}, {0, 0}});
}

TEST_F(Meshes, ConnectWritesTheNthTriangleOnly) {
    std::vector<int> tri(6, -1);
    Dodovav::Connect(2, tri, 7, 8, 9);
    EXPECT_EQ(tri, (std::vector<int>{-1, -1, -1, 7, 8, 9}));
    Dodovav::Connect(3, tri, 1, 2, 3);  // outside the list: nothing
    Dodovav::Connect(0, tri, 1, 2, 3);
    EXPECT_EQ(tri, (std::vector<int>{-1, -1, -1, 7, 8, 9}));
}
