/*
 * Checks how the space taken by a cell's content is measured, how a backing rectangle is fitted to
 * it, and how boxes are tested for containment and overlap. Content is filtered by the active flag
 * and systemic order of each element's fractal, so the picture helper gives every sprite one.
 * Turned cells are measured in their own frame, and the tests clear the moved flags first to prove
 * that measuring leaves them clear. Most expected values follow from a 2 by 1 sprite or a plain
 * box and can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "geometry/surrounder.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "runtime/fractal.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::Dodovav;
using Brelum::Surrounder;
using engine::Bounds;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;
using geometry_tests::Listened;

namespace {

class SurrounderTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the engine exists before the texture is
    // created. Keep it first.
    engine::Engine eng;
    // 200 by 100 pixels at the default 100 a unit: each sprite made from it measures 2 by 1.
    engine::Texture2D* tex = engine::Texture2D::Create(200, 100);

    // A child showing a 2 by 1 sprite, systemically active or not, at a given order.
    Node* Picture(const char* name, Node* parent, Vector3 local, bool active = true, int order = 0) {
        Node* n = Node::Create(name, parent);
        n->transform()->setLocalPosition(local);
        n->AddComponent<engine::SpriteRenderer>()->setSprite(engine::Sprite::Create(tex, {0, 0, 200, 100}));
        auto* f = n->AddComponent<Brelum::fractal>();
        f->active = active;
        f->systemicOrder = order;
        return n;
    }
    // Turns the node about z only, so a box keeps its depth axis and the flat corner tests stay
    // meaningful.
    engine::BoxCollider* Box(const char* name, Vector3 position, Vector3 size, float degrees = 0) {
        Node* n = Node::Create(name);
        n->transform()->setPosition(position);
        n->transform()->setRotation(Quaternion::AngleAxis(degrees, {0, 0, 1}));
        auto* b = n->AddComponent<engine::BoxCollider>();
        b->setSize(size);
        return b;
    }
};

}  // namespace

TEST_F(SurrounderTest, DrawsBehindItsOwnContentAndRecentresOnIt) {
    Listened frame("frame");
    Node* own = frame.cell;
    own->AddComponent<engine::MeshFilter>();
    own->AddComponent<engine::MeshRenderer>();  // its own rectangle: the first renderer, left out
    auto* box = own->AddComponent<engine::BoxCollider>();
    own->AddComponent<Brelum::fractal>();
    auto* s = own->AddComponent<Surrounder>();
    Node* pic = Picture("pic", own, {2, 1, 0});
    Node* deep = Picture("deep", pic, {0, 0, 1});  // a second sprite, one unit further away
    Picture("hidden", own, {10, 10, 0}, false);   // systemically inactive: not shown

    s->Trig();
    // No cell was set, so Trig falls back to the component's own node; that is the case in which
    // the cell is recentred.
    EXPECT_EQ(s->cell.get(), own);
    // Content: x 1 to 3, y 0.5 to 1.5, z 0 to 1. The cell moved onto its centre,
    // the content stayed in place, the event was fired.
    ExpectVec(own->transform()->position(), {2, 1, 0.5f});
    // Moving a parent carries its children along, so Trig has to put them back: this one ends at
    // local (0, 0, -0.5).
    ExpectVec(pic->transform()->position(), {2, 1, 0});
    ExpectVec(deep->transform()->position(), {2, 1, 1});
    EXPECT_EQ(frame.count("position"), 1);
    // The rectangle lies 0.01 behind the back face, in the cell's local units.
    engine::Mesh* mesh = own->GetComponent<engine::MeshFilter>()->sharedMesh();
    ASSERT_NE(mesh, nullptr);
    // Stops the test here if the count is wrong, since the next lines index the vertices. Corners
    // 0 and 2 are opposite, so the two fix the whole rectangle.
    ASSERT_EQ(mesh->vertices.size(), 4u);
    ExpectVec(mesh->vertices[0], {-1, -0.5f, 0.51f});
    ExpectVec(mesh->vertices[2], {1, 0.5f, 0.51f});
    ExpectVec(box->center(), {0, 0, 0.51f});
    ExpectVec(box->size(), {2, 1, 0.001f});
    EXPECT_EQ(frame.count("size"), 1);
    // The stored bounds keep the content's full depth of 1, not the thinness of the rectangle.
    ExpectVec(s->b.size, {2, 1, 1});
}

TEST_F(SurrounderTest, SurroundsAnotherCellInItsOwnUnits) {
    Node* target = Node::Create("target");
    target->transform()->setPosition({4, 0, 0});
    Picture("pic", target, {0, 0, 0});
    Node* own = Node::Create("outline");
    own->transform()->setLocalScale({2, 2, 2});
    own->AddComponent<engine::MeshFilter>();
    auto* s = own->AddComponent<Surrounder>();
    s->cell = target;
    s->Trig();
    ExpectVec(own->transform()->position(), {0, 0, 0});  // not moved
    engine::Mesh* mesh = own->GetComponent<engine::MeshFilter>()->sharedMesh();
    // The picture spans x 3 to 5 and y -0.5 to 0.5 in the world; the outline's scale of 2 halves
    // these, and the 0.01 gap behind the picture becomes 0.005.
    ExpectVec(mesh->vertices[0], {1.5f, -0.25f, 0.005f});
    ExpectVec(mesh->vertices[2], {2.5f, 0.25f, 0.005f});

    // Without a mesh the block stops.
    Node* bare = Node::Create("bare");
    auto* none = bare->AddComponent<Surrounder>();
    none->cell = target;
    none->Trig();
    // Still zero in size: the block stopped before storing a measurement.
    ExpectVec(none->b.size, {0, 0, 0});
}

TEST_F(SurrounderTest, SurroundAtTheTargetsSystemicOrder) {
    Node* target = Node::Create("target");
    target->AddComponent<Brelum::fractal>()->systemicOrder = 2;
    Picture("same", target, {0, 0, 0}, true, 2);
    Picture("deeper", target, {8, 0, 0}, true, 3);
    Node* ui = Node::Create("ui", target);
    ui->transform()->setLocalPosition({-3, 0, 0});
    // Brings the 100 by 50 rectangle down to 1 by 0.5 units.
    ui->transform()->setLocalScale({0.01f, 0.01f, 1});
    ui->AddComponent<engine::RectTransform>()->sizeDelta = {100, 50};
    ui->AddComponent<engine::Image>();
    ui->AddComponent<Brelum::fractal>()->systemicOrder = 2;
    // The target's own fractal sets the order to match, 2, so the picture of order 3 at x = 8 is
    // left out.
    Bounds b = Surrounder::GetSurround(target);
    // The picture (x -1 to 1) and the image (x -3.5 to -2.5, y -0.25 to 0.25, z -0.1 to 0.1).
    ExpectVec(b.min(), {-3.5f, -0.5f, -0.1f});
    ExpectVec(b.max(), {1, 0.5f, 0.1f});
    // The visible measure counts every systemically active element; the image as a thin box at its position.
    Bounds v = Surrounder::GetVisibleSurround(target);
    // The left end is -3, not -3.5, because the image's width is not counted here. The right end
    // is 9 because the deeper picture at x = 8 now counts.
    ExpectVec(v.min(), {-3, -0.5f, -0.05f});
    ExpectVec(v.max(), {9, 0.5f, 0.05f});
    // A target without a fractal counts nothing.
    Node* plain = Node::Create("plain");
    Picture("p", plain, {0, 0, 0}, true, 0);
    EXPECT_TRUE(Dodovav::IsEmpty(Surrounder::GetSurround(plain)));
}

TEST_F(SurrounderTest, OverallBoundsAndTheUnturnedBox) {
    engine::BoxCollider* own = Box("cell", {1, 0, 0}, {2, 2, 1}, 90);
    Node* cell = own->node();
    Node* child = Node::Create("child", cell);
    child->transform()->setLocalPosition({2, 0, 0});
    child->AddComponent<engine::BoxCollider>()->setSize({2, 1, 1});
    // In the cell's frame: x from -1 to 3, y from -1 to 1; the centre turned back into the world.
    Bounds all = Surrounder::GetOverallBounds(cell, false, true);
    ExpectVec(all.size, {4, 2, 1});
    // The local centre (1, 0, 0) turned a quarter is (0, 1, 0), added to the cell's position (1,
    // 0, 0).
    ExpectVec(all.center, {1, 1, 0});
    // The last flag takes in the cell's own box; without it the child's 2 by 1 remains.
    Bounds children = Surrounder::GetOverallBounds(cell, false, false);
    ExpectVec(children.size, {2, 1, 1});

    // The box as if the cell were not turned, and the cell is not marked as moved.
    cell->transform()->setHasChanged(false);
    child->transform()->setHasChanged(false);
    Quaternion q = cell->transform()->rotation();
    Bounds box = Surrounder::GetBox(cell, true, false, true);
    ExpectVec(box.size, {4, 2, 1});
    // Here the local centre (1, 0, 0) is added to the position without the turn.
    ExpectVec(box.center, {2, 0, 0});
    Bounds own_ = Surrounder::GetBox(cell, false, false, true);
    ExpectVec(own_.size, {2, 2, 1});
    ExpectVec(own_.center, {1, 0, 0});
    EXPECT_FALSE(cell->transform()->hasChanged());
    EXPECT_FALSE(child->transform()->hasChanged());
    // Compared without tolerance: turning the cell to zero and back with a rounding error would
    // fail here.
    EXPECT_TRUE(cell->transform()->rotation().exactlyEquals(q));
}

TEST_F(SurrounderTest, CornerCountsInEachBoxsOwnFrame) {
    // Both turned by 30 degrees; the inner box's edge lies on the container's edge.
    engine::BoxCollider* container = Box("container", {0, 0, 0}, {4, 4, 1}, 30);
    Quaternion q = container->transform()->rotation();
    engine::BoxCollider* inner = Box("inner", q * Vector3(1.5f, 0, 0), {1, 1, 1}, 30);
    EXPECT_EQ(Surrounder::ContainedVerticesCount(container, inner), 4);
    EXPECT_TRUE(Surrounder::IsFullyEnglobed(inner, container));
    // Reaches from 1.5 to 2.5 along the container's x, whose edge is at 2, so two corners are in
    // and two out. World-aligned bounds would hide this: the poking box would reach x of about
    // 2.42, inside the container's 2.73.
    engine::BoxCollider* poking = Box("poking", q * Vector3(2, 0, 0), {1, 1, 1}, 30);
    EXPECT_EQ(Surrounder::ContainedVerticesCount(container, poking), 2);
    EXPECT_FALSE(Surrounder::IsFullyEnglobed(poking, container));
    // Some corners inside are enough here, while IsFullyEnglobed wants all four.
    EXPECT_TRUE(Surrounder::ContainsVertices(container, poking));

    // Edge to edge is no overlap; a plus sign overlaps through its centres.
    engine::BoxCollider* left = Box("left", {10, 0, 0}, {2, 2, 1});
    engine::BoxCollider* right = Box("right", {12, 0, 0}, {2, 2, 1});
    EXPECT_FALSE(Surrounder::IsOverlapping(left, right));
    engine::BoxCollider* bar = Box("bar", {20, 0, 0}, {4, 0.5f, 1});
    engine::BoxCollider* post = Box("post", {20, 0, 0}, {0.5f, 4, 1});
    // The bar is 0.25 high on either side and the post 2, while the post is 0.25 wide and the bar
    // 2, so neither has a corner in the other. Counting corners alone would miss this overlap.
    EXPECT_EQ(Surrounder::ContainedVerticesCount(bar, post), 0);
    EXPECT_EQ(Surrounder::ContainedVerticesCount(post, bar), 0);
    EXPECT_TRUE(Surrounder::IsOverlapping(bar, post));
}

TEST_F(SurrounderTest, FlatBoxTests) {
    const Bounds ref({0, 0, 0}, {2, 2, 2});
    // The cell spans x -2 to 2 and passes the reference's left and right edges at -1 and 1, but
    // stays within top and bottom. The 3 by 3 one below passes all four.
    EXPECT_EQ(Surrounder::GetCellNbOfOutsideRefEdges(ref, Bounds({0, 0, 5}, {4, 1, 1})), 2);
    EXPECT_EQ(Surrounder::GetCellNbOfOutsideRefEdges(ref, Bounds({0, 0, 0}, {1, 1, 1})), 0);
    EXPECT_EQ(Surrounder::GetCellNbOfOutsideRefEdges(ref, Bounds({0, 0, 0}, {3, 3, 1})), 4);
    // Depth never matters once flattened.
    EXPECT_TRUE(Surrounder::zIntersects(ref, Bounds({1.5f, 0, 40}, {1, 1, 1})));
    // Spans x 2.1 to 3.1, clear of the edge at 1. The box before it starts exactly at 1, and
    // touching counts.
    EXPECT_FALSE(Surrounder::zIntersects(ref, Bounds({2.6f, 0, 0}, {1, 1, 1})));
    EXPECT_TRUE(Surrounder::ContainsVertices(ref, Bounds({1.5f, 1.5f, 9}, {1, 1, 1})));
    EXPECT_FALSE(Surrounder::ContainsVertices(Bounds({0, 0, 0}, {0.5f, 4, 1}), Bounds({0, 0, 0}, {4, 0.5f, 1})));
    EXPECT_TRUE(Surrounder::IsOverlapping(ref, Bounds({0, 0, 0}, {1, 1, 1})));
    // The first number is the new depth, the second the new centre on z; x and y are kept.
    Bounds z = Surrounder::SetZBounds(ref, 3, 7);
    ExpectVec(z.center, {0, 0, 7});
    ExpectVec(z.size, {2, 2, 3});
    // A box of zero size is ignored in the merge. Counted as a point at (5, 5, 5), it would pull
    // the centre to (2, 2, 2).
    ExpectVec(Surrounder::MergeBox(Bounds({5, 5, 5}, {0, 0, 0}), ref).center, {0, 0, 0});
}

TEST_F(SurrounderTest, MeasuringATurnedCellDoesNotMarkItMoved) {
    engine::Mesh* mesh = geometry_tests::FlatQuad();
    Node* n = Node::Create("n");
    Quaternion q = Quaternion::AngleAxis(45, {0, 0, 1});
    n->transform()->setRotation(q);
    n->transform()->setLocalScale({2, 1, 1});
    auto* mc = n->AddComponent<engine::MeshCollider>();
    mc->setSharedMesh(mesh);
    Node* s = Node::Create("s");
    s->transform()->setRotation(q);
    auto* line = s->AddComponent<engine::LineRenderer>();
    line->useWorldSpace = false;
    line->SetPositions({{0, 0, 0}, {3, 0, 0}});
    // With no width, the line's bounds are those of its points alone.
    line->startWidth = line->endWidth = 0;
    eng.Step();
    // Building the nodes turned and scaled them, so the flags are cleared last, just before the
    // measuring.
    n->transform()->setHasChanged(false);
    s->transform()->setHasChanged(false);

    // 4 by 1 is the size along the cell's own axes, scale included; world-aligned bounds at 45
    // degrees would be about 3.54 on both sides.
    ExpectVec(Dodovav::GetUnrotatedSize(static_cast<engine::Collider*>(mc)), {4, 1, 0});
    ExpectVec(Dodovav::GetUnrotatedSize(static_cast<engine::Renderer*>(line)), {3, 0, 0});
    ExpectVec(Dodovav::UnrotatedWorldBounds(static_cast<engine::Renderer*>(line)).center, {1.5f, 0, 0});
    EXPECT_FALSE(n->transform()->hasChanged());
    EXPECT_FALSE(s->transform()->hasChanged());
    EXPECT_TRUE(n->transform()->rotation().exactlyEquals(q));
}
