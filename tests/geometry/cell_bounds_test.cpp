#include <gtest/gtest.h>

#include "tests/geometry/expect.hpp"

#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "runtime/ability.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::Dodovav;
using engine::Bounds;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::Listened;

using geometry_tests::ExpectVec;

namespace {


class CellBounds : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::BoxCollider* Box(Node* n, Vector3 size, Vector3 center = {}) {
        auto* b = n->AddComponent<engine::BoxCollider>();
        b->setSize(size);
        b->setCenter(center);
        return b;
    }
};

}  // namespace

TEST_F(CellBounds, SimpleBoundsIgnoreRotation) {
    Node* n = Node::Create("n");
    n->transform()->setPosition({1, 2, 3});
    n->transform()->setLocalScale({2, 3, 1});
    n->transform()->setRotation(Quaternion::AngleAxis(30, {0, 0, 1}));
    auto* b = Box(n, {1, 1, 1}, {0.5f, 0, 0});
    Bounds s = Dodovav::SimpleBounds(b);
    ExpectVec(s.size, {2, 3, 1});
    ExpectVec(s.center, n->transform()->TransformPoint({0.5f, 0, 0}));
    EXPECT_EQ(Dodovav::ColliderBounds(n), s);
    // A negative scale gives a negative size.
    n->transform()->setLocalScale({-2, 1, 1});
    ExpectVec(Dodovav::GetUnrotatedSize(static_cast<engine::Collider*>(b)), {-2, 1, 1});
}

TEST_F(CellBounds, OtherCollidersAndRenderersAreMeasuredUnturned) {
    engine::Mesh* mesh = geometry_tests::FlatQuad();
    Node* n = Node::Create("n");
    Quaternion q = Quaternion::AngleAxis(45, {0, 0, 1});
    n->transform()->setRotation(q);
    auto* mc = n->AddComponent<engine::MeshCollider>();
    mc->setSharedMesh(mesh);
    ExpectVec(Dodovav::GetUnrotatedSize(static_cast<engine::Collider*>(mc)), {2, 1, 0});
    EXPECT_TRUE(n->transform()->rotation().exactlyEquals(q));

    // A sprite: its own size times the world scale.
    auto* tex = engine::Texture2D::Create(200, 100);
    auto* sprite = engine::Sprite::Create(tex, {0, 0, 200, 100});
    Node* s = Node::Create("s");
    s->transform()->setLocalScale({2, 2, 1});
    s->transform()->setRotation(q);
    auto* sr = s->AddComponent<engine::SpriteRenderer>();
    sr->setSprite(sprite);
    ExpectVec(Dodovav::GetUnrotatedSize(static_cast<engine::Renderer*>(sr)), {4, 2, 0});
    // Without a sprite it is measured unturned; the rotation comes back.
    sr->setSprite(nullptr);
    Dodovav::GetUnrotatedSize(static_cast<engine::Renderer*>(sr));
    EXPECT_TRUE(s->transform()->rotation().exactlyEquals(q));

    // A mesh renderer with its mesh: the mesh size as a world vector.
    Node* m = Node::Create("m");
    m->transform()->setLocalScale({3, 1, 1});
    m->AddComponent<engine::MeshFilter>()->setSharedMesh(mesh);
    auto* mr = m->AddComponent<engine::MeshRenderer>();
    ExpectVec(Dodovav::GetUnrotatedSize(static_cast<engine::Component*>(mr)), {6, 1, 0});
    ExpectVec(Dodovav::VisualBounds(m).size, {6, 1, 0});
    ExpectVec(Dodovav::GetUnrotatedSize(static_cast<engine::Component*>(m->transform())), {0, 0, 0});

    // Fallbacks: zero size at the cell's position.
    Node* bare = Node::Create("bare");
    bare->transform()->setPosition({4, 5, 6});
    EXPECT_EQ(Dodovav::ColliderBounds(bare), Bounds({4, 5, 6}, {0, 0, 0}));
    EXPECT_EQ(Dodovav::VisualBounds(bare), Bounds({4, 5, 6}, {0, 0, 0}));
}

TEST_F(CellBounds, ComposedBounds) {
    EXPECT_EQ(Dodovav::ComposedBounds({}), Bounds({0, 0, 0}, {0, 0, 0}));
    Node* a = Node::Create("a");
    a->transform()->setPosition({5, 5, 0});
    auto* ba = Box(a, {1, 1, 1});
    EXPECT_EQ(Dodovav::ComposedBounds({ba}), Dodovav::SimpleBounds(ba));
    Node* b = Node::Create("b");
    b->transform()->setPosition({8, 5, 0});
    auto* bb = Box(b, {1, 1, 1});
    Bounds both = Dodovav::ComposedBounds({ba, bb, nullptr});
    ExpectVec(both.center, {6.5f, 5, 0});
    ExpectVec(both.size, {4, 1, 1});
    bb->setEnabled(false);
    EXPECT_EQ(Dodovav::ComposedBounds({ba, bb}), Dodovav::SimpleBounds(ba));
}

TEST_F(CellBounds, RelativeBoundsFollowTheReferenceRotation) {
    Quaternion q = Quaternion::AngleAxis(90, {0, 0, 1});
    Node* ref = Node::Create("ref");
    ref->transform()->setPosition({1, 0, 0});
    ref->transform()->setRotation(q);
    Box(ref, {2, 1, 1});
    Node* child = Node::Create("child", ref);
    child->transform()->setLocalPosition({3, 0, 0});  // along the reference's own x axis
    Box(child, {2, 1, 1});

    Bounds rel = Dodovav::RelativeSimpleBounds(child->GetComponent<engine::BoxCollider>(), ref);
    ExpectVec(rel.size, {2, 1, 1});      // seen in the reference's frame it is not turned
    ExpectVec(rel.center, {4, 0, 0});    // and lies 3 along its x

    Bounds composed = Dodovav::RelativeComposedBounds(ref);
    ExpectVec(composed.size, {5, 1, 1});             // in the reference's frame
    ExpectVec(composed.center, {1, 1.5f, 0});        // a world point
    EXPECT_EQ(Dodovav::RelativeComposedBounds(ref->GetComponent<engine::BoxCollider>()), composed);
    // No colliders: zero size at the reference's position.
    EXPECT_EQ(Dodovav::RelativeComposedBounds(std::vector<engine::BoxCollider*>{}, ref), Bounds({1, 0, 0}, {}));
}

// With a filter, only the boxes whose cells carry its ability are composed.
TEST_F(CellBounds, RelativeComposedBoundsKeepsTheFilteredBoxes) {
    Node* ref = Node::Create("ref");
    ref->transform()->setPosition({1, 0, 0});
    Box(ref, {2, 1, 1});
    Node* a = Node::Create("a", ref);
    a->transform()->setLocalPosition({3, 0, 0});
    Box(a, {1, 1, 1});
    Node* b = Node::Create("b", ref);
    b->transform()->setLocalPosition({-4, 0, 0});
    Box(b, {1, 1, 1});
    auto* filter = Node::Create("Sizeable")->AddComponent<Brelum::Varevor::Ability>();
    filter->Convert();
    Brelum::Varevor::Ability_::AddAbility(a, "Filter Sizeable");

    Bounds all = Dodovav::RelativeComposedBounds(ref);
    ExpectVec(all.size, {8, 1, 1});
    Bounds kept = Dodovav::RelativeComposedBounds(ref, filter);
    ExpectVec(kept.center, {4, 0, 0});
    ExpectVec(kept.size, {1, 1, 1});
    EXPECT_EQ(Dodovav::RelativeComposedBounds(ref->GetComponent<engine::BoxCollider>(), filter), kept);
    // No cell carries it: zero size at the reference's position.
    Brelum::Varevor::Ability_::RemoveAbility(a, "Filter Sizeable");
    EXPECT_EQ(Dodovav::RelativeComposedBounds(ref, filter), Bounds({1, 0, 0}, {}));
}

TEST_F(CellBounds, Rotate4DMovesAlongWorldAxesWhateverTheCellsRotation) {
    Listened a("a");
    a.cell->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    Bounds ref({5, 0, 0}, {3, 2, 1});
    Dodovav::Rotate4D(a.cell, ref, true, false, false);
    ExpectVec(a.cell->transform()->position(), {3, 0, 0});
    EXPECT_EQ(a.count("position"), 1);

    // Direction form: the trailing face lies behind the reference's leading face: forward.
    Listened b("b");
    b.cell->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    Box(b.cell, {1, 1, 1});
    Bounds wide({0, 0, 0}, {3, 3, 3});
    Dodovav::Rotate4D(b.cell, wide, Vector3(1, 0, 0));
    ExpectVec(b.cell->transform()->position(), {3, 0, 0});
    // Now its left face lies beyond the reference's shrunk right face: backward.
    Dodovav::Rotate4D(b.cell, wide, Vector3(1, 0, 0));
    ExpectVec(b.cell->transform()->position(), {0, 0, 0});
    EXPECT_EQ(b.count("position"), 2);
}

TEST_F(CellBounds, ExitPointsOnSpritesAndBoxes) {
    Node* n = Node::Create("n");
    n->transform()->setPosition({10, 0, 0});
    n->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    auto* b = Box(n, {4, 2, 1});
    // The box's own x runs along world y: a target far up leaves through its local +x side.
    ExpectVec(Dodovav::ClosestPointToCenter(b, Vector3(10, 100, 0), Vector3::zero(), false), {10, 2, 0});
    // From an off-centre start point the distances are measured from that point.
    ExpectVec(Dodovav::ClosestPointToCenter(b, Vector3(10, 100, 0), Vector3(1, 0, 0), false), {10, 2, 0});

    Node* other = Node::Create("other");
    other->transform()->setPosition({0, 0, 0});
    auto* src = Box(other, {1, 1, 1});
    // Toward the source at the origin: world -x is the box's local -y.
    ExpectVec(Dodovav::ClosestPointToCenter(b, src, false), {9, 0, 0});
    ExpectVec(Dodovav::ClosestPointToCenter(b, nullptr, false), {10, 0, 0});

    auto* tex = engine::Texture2D::Create(200, 100);
    Node* s = Node::Create("s");
    auto* sr = s->AddComponent<engine::SpriteRenderer>();
    s->transform()->setPosition({0, 5, 0});
    EXPECT_TRUE(Dodovav::ClosestPointToCenter(sr, Vector3(50, 5, 0)) == Vector3(0, 5, 0));
    sr->setSprite(engine::Sprite::Create(tex, {0, 0, 200, 100}));
    ExpectVec(Dodovav::ClosestPointToCenter(sr, Vector3(50, 5, 0)), {1, 5, 0});
}

TEST_F(CellBounds, InterfaceRectangles) {
    Listened a("panel");
    Node* child = Node::Create("rect", a.cell);
    child->transform()->setPosition({1, 2, 0});
    child->transform()->setLocalScale({2, 0.5f, 1});
    auto* rect = child->AddComponent<engine::RectTransform>();
    rect->sizeDelta = {10, 40};
    ExpectVec(Dodovav::GetUnrotatedSize(rect), {20, 20, 0});
    auto* field = child->AddComponent<engine::InputField>();
    ExpectVec(Dodovav::GetUnrotatedSize(static_cast<engine::Component*>(field)), {20, 20, 0});
    // A direct child's rectangle comes before any renderer.
    EXPECT_EQ(Dodovav::VisualBounds(a.cell), Bounds({1, 2, 0}, {20, 20, 0}));

    auto* own = a.cell->AddComponent<engine::RectTransform>();
    Dodovav::SetSizeDelta(own, {0, 30}, true);
    EXPECT_TRUE(own->sizeDelta.exactlyEquals({1, 30}));
    EXPECT_EQ(a.count("scale"), 1);
}
