// Vector comparison with the vector printed on failure, and a small mesh.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"

namespace geometry_tests {

inline void ExpectVec(engine::Vector3 got, engine::Vector3 want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps) << engine::ToString(got);
    EXPECT_NEAR(got.y, want.y, eps) << engine::ToString(got);
    EXPECT_NEAR(got.z, want.z, eps) << engine::ToString(got);
}

// A flat 2 by 1 quad centred on the origin, its bounds computed.
inline engine::Mesh* FlatQuad() {
    engine::Mesh* mesh = engine::Mesh::Create("m");
    mesh->vertices = {{-1, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {-1, 0.5f, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateBounds();
    return mesh;
}

// A root cell at `position`, turned about the depth axis, with a box collider of `size`.
inline engine::BoxCollider* Box(const std::string& name, engine::Vector3 position, engine::Vector3 size,
                                float degrees = 0) {
    engine::Node* n = engine::Node::Create(name);
    n->transform()->setPosition(position);
    n->transform()->setRotation(engine::Quaternion::AngleAxis(degrees, {0, 0, 1}));
    auto* b = n->AddComponent<engine::BoxCollider>();
    b->setSize(size);
    return b;
}

}  // namespace geometry_tests
