// Ray and box casts over box and mesh colliders, and the tree behind them.
#include <gtest/gtest.h>

#include <random>

#include "platform/engine.hpp"
#include "platform/physics.hpp"

using namespace engine;

namespace {

// The reference is bound from eng while the fixture is being built, so eng must stay declared
// above physics: members are initialised in the order they are declared. GoogleTest builds a new
// fixture for each test, so no colliders carry over from one to the next.
struct PhysicsTest : ::testing::Test {
    Engine eng;
    Physics& physics = eng.service<Physics>();

    // The size is a full edge length, not a half extent: the default box at z 5 spans 4.5 to 5.5.
    // The returned pointer lets a test compare hits by collider rather than by name.
    BoxCollider* box(const std::string& name, Vector3 pos, Vector3 size = {1, 1, 1}, Vector3 euler = {}) {
        Node* n = Node::Create(name);
        n->transform()->setPosition(pos);
        n->transform()->setEulerAngles(euler);
        auto* c = n->AddComponent<BoxCollider>();
        c->setSize(size);
        return c;
    }
    // Keeps the order of the hits, so comparing the result with a list checks the sorting as well
    // as which colliders were hit.
    static std::vector<std::string> names(const std::vector<RaycastHit>& hits) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h.node()->name());
        return out;
    }
};

// With an empty nearest the distance and normal are ignored. A zero normal means that the normal
// is not compared.
struct RayCase {
    const char* what;
    Vector3 origin, direction;
    float maxDistance;
    const char* nearest;  // "" for none
    float distance;
    Vector3 normal;
};

// Sends each row through Raycast and RaycastLinear, which must find the same collider, and then
// checks the details of the first result against the table.
TEST_F(PhysicsTest, RayCastTable) {
    box("A", {0, 0, 5});                             // unit box, faces at z 4.5 and 5.5
    box("Rot", {3, 0, 5}, {2, 2, 2}, {0, 0, 45});   // turned 45 degrees about z
    // The near face is at z 19.5, so a ray leaving A from z 5.5 travels 14 to reach it.
    box("Far", {0, 0, 20});
    // No thickness along z: both faces lie at z 5, and a ray from z 0 must still hit at distance
    // 5.
    box("Flat", {-3, 0, 5}, {2, 2, 0});
    // Stands in front of A on the main ray, with its near face at 1.5. If disabled colliders
    // counted, the first row would report Off instead of A.
    BoxCollider* off = box("Off", {0, 0, 2});
    off->setEnabled(false);

    // The rows fix what happens at the edges. A start inside or on the entry face gives distance 0
    // with the normal turned against the ray, while a start on the exit face going outwards skips
    // that box. A hit exactly at the maximum distance counts. Beside A, whose side is at x 0.5, a
    // parallel ray at x 0.5 hits and one at x 0.6 misses.
    const RayCase cases[] = {
        {"straight hit on the near face", {0, 0, 0}, {0, 0, 1}, kInfinity, "A", 4.5f, {0, 0, -1}},
        {"max distance short of the face", {0, 0, 0}, {0, 0, 1}, 4.4f, "", 0, {}},
        {"max distance exactly at the face", {0, 0, 0}, {0, 0, 1}, 4.5f, "A", 4.5f, {0, 0, -1}},
        {"origin inside: distance 0", {0, 0, 5}, {0, 0, 1}, kInfinity, "A", 0, {0, 0, -1}},
        {"origin on the exit face, leaving", {0, 0, 5.5f}, {0, 0, 1}, kInfinity, "Far", 14.0f, {0, 0, -1}},
        {"origin on the entry face", {0, 0, 4.5f}, {0, 0, 1}, kInfinity, "A", 0, {0, 0, -1}},
        {"pointing away", {0, 0, 0}, {0, 0, -1}, kInfinity, "", 0, {}},
        // The turned box's corner lies at x = 3 - sqrt(2).
        {"origin inside, cast sideways", {0, 0, 5}, {1, 0, 0}, kInfinity, "A", 0, {-1, 0, 0}},
        {"rotated box from the side", {0, 0.8f, 5}, {1, 0, 0}, kInfinity, "Rot", 0, {}},
        {"flat box hit", {-3, 0, 0}, {0, 0, 1}, kInfinity, "Flat", 5, {0, 0, -1}},
        {"parallel ray beside a box", {0.6f, 0, 0}, {0, 0, 1}, kInfinity, "", 0, {}},
        {"ray along a face (touching counts)", {0.5f, 0, 0}, {0, 0, 1}, kInfinity, "A", 4.5f, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        bool got = physics.Raycast(Ray(c.origin, c.direction), hit, c.maxDistance);
        RaycastHit lin;
        bool gotLin = physics.RaycastLinear(Ray(c.origin, c.direction), lin, c.maxDistance);
        ASSERT_EQ(got, gotLin);
        if (std::string(c.nearest).empty()) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(hit.node()->name(), c.nearest);
        // Compares the colliders themselves, so the two searches must agree on the object and not
        // just on hitting something.
        EXPECT_EQ(lin.get(), hit.get());
        // The row is recognised by its text, so the two strings must change together. Otherwise it
        // falls through to the general check and is compared with the table's placeholder distance
        // of 0. The ray at y 0.8 passes above A, whose top is at 0.5, and meets the slanted edge
        // at about 2.386.
        if (std::string(c.what) == "rotated box from the side") {
            // At y = 0.8 the diamond's upper-left edge lies at x = 3 - sqrt(2) + 0.8.
            float expect = 3.0f - std::sqrt(2.0f) + 0.8f;
            EXPECT_NEAR(hit.distance, expect, 1e-4f);
            EXPECT_NEAR(hit.normal.x, -std::sqrt(0.5f), 1e-4f);
            EXPECT_NEAR(hit.normal.y, std::sqrt(0.5f), 1e-4f);
            continue;
        }
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        if (c.normal.sqrMagnitude() > 0) { EXPECT_TRUE(hit.normal == c.normal) << ToString(hit.normal); }
        // The hit point must lie on the ray at the reported distance. It is left unchecked for
        // distance 0, when the cast starts in or on the collider.
        EXPECT_TRUE(hit.point == Ray(c.origin, c.direction).GetPoint(hit.distance) || hit.distance == 0);
    }
}

TEST_F(PhysicsTest, RayCastAllOrdersByDistanceThenCreation) {
    BoxCollider* first = box("First", {0, 0, 5});
    BoxCollider* second = box("Second", {0, 0, 5});  // same place: a tie
    // Created after the tied pair but listed first, which shows that distance is compared before
    // age.
    box("Near", {0, 0, 2});
    box("Beside", {5, 0, 5});
    auto hits = physics.RaycastAll(Ray({0, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(names(hits), (std::vector<std::string>{"Near", "First", "Second"}));
    EXPECT_EQ(hits[1].get(), first);
    EXPECT_EQ(hits[2].get(), second);
    RaycastHit nearest;
    // Starts at z 3, past Near's back face at 2.5, so the two tied boxes are the nearest, both at
    // distance 1.5.
    ASSERT_TRUE(physics.Raycast(Ray({0, 0, 3}, {0, 0, 1}), nearest));
    EXPECT_EQ(nearest.get(), first);  // the tie goes to the older collider
    // Near's face is at 1.5 and the tied pair's at 4.5, so a limit of 3 keeps just Near.
    EXPECT_EQ(names(physics.RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), 3.0f)), (std::vector<std::string>{"Near"}));
}

// Takes three boxes on one ray out of the search in three ways: collider disabled, node inactive,
// node destroyed. The first two must come back when switched on again.
TEST_F(PhysicsTest, DisabledInactiveAndDestroyedCollidersAreNotHit) {
    BoxCollider* a = box("A", {0, 0, 5});
    BoxCollider* b = box("B", {0, 0, 8});
    BoxCollider* c = box("C", {0, 0, 11});
    a->setEnabled(false);
    b->node()->SetActive(false);
    Object::DestroyImmediate(c->node());
    EXPECT_TRUE(physics.RaycastAll(Ray({0, 0, 0}, {0, 0, 1})).empty());
    a->setEnabled(true);
    b->node()->SetActive(true);
    EXPECT_EQ(names(physics.RaycastAll(Ray({0, 0, 0}, {0, 0, 1}))), (std::vector<std::string>{"A", "B"}));
    // A and B are counted again after being switched back on; C is gone for good.
    EXPECT_EQ(physics.colliderCount(), 2);
}

TEST_F(PhysicsTest, MovedCollidersAreFoundWhereTheyAre) {
    BoxCollider* a = box("A", {0, 0, 5});
    RaycastHit hit;
    // This first query makes the tree hold the box at its old place, so the casts after the move
    // show whether that place is refreshed.
    ASSERT_TRUE(physics.Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    a->transform()->setPosition({10, 0, 5});
    EXPECT_FALSE(physics.Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_TRUE(physics.Raycast(Ray({10, 0, 0}, {0, 0, 1}), hit));
    // Moving a parent moves the child's collider.
    Node* parent = Node::Create("Parent");
    a->node()->SetParent(parent);
    // The box sits at x 10 and its parent moves by -10, which brings it back onto the ray from the
    // origin without touching its own transform.
    parent->transform()->setPosition({-10, 0, 0});
    EXPECT_TRUE(physics.Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    // Scale and size changes count too.
    parent->transform()->setLocalScale({1, 1, 3});  // the box spans z 13.5 .. 16.5 now
    ASSERT_TRUE(physics.Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_NEAR(hit.distance, 13.5f, 1e-3f);
    // The parent's scale of 3 turns the depth of 2 into 6. Around the centre at z 15 the box now
    // spans 12 to 18.
    a->setSize({1, 1, 2});
    ASSERT_TRUE(physics.Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_NEAR(hit.distance, 12.0f, 1e-3f);
}

TEST_F(PhysicsTest, CollidersDestroyedAfterMovingLeaveTheOthersToBeFoundWhereTheyMoved) {
    // Moves are applied to the tree at the next query; colliders destroyed in between
    // drop out of that pending list, whatever their place in it.
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < 6; ++i) boxes.push_back(box("B" + std::to_string(i), {float(i) * 3, 0, 5}));
    RaycastHit hit;
    // A query before the moves puts the boxes in the tree at their first places, so the moves
    // below are what is left pending.
    ASSERT_TRUE(physics.Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    for (int i = 0; i < 6; ++i) boxes[i]->transform()->setPosition({float(i) * 3, 10, 5});
    // Removes the first, a middle and the last of the six moved boxes, so the pending list loses
    // entries at both ends and inside.
    for (int i : {0, 2, 5}) Object::DestroyImmediate(boxes[i]->node());
    for (int i = 0; i < 6; ++i) {
        const bool alive = i == 1 || i == 3 || i == 4;
        EXPECT_EQ(physics.Raycast(Ray({float(i) * 3, 10, 0}, {0, 0, 1}), hit), alive) << i;
        // The old places must be empty for survivors and destroyed boxes alike: a stale entry
        // would still be hit at y 0.
        EXPECT_FALSE(physics.Raycast(Ray({float(i) * 3, 0, 0}, {0, 0, 1}), hit)) << i;
    }
    // A survivor moved again is moved again.
    boxes[3]->transform()->setPosition({9, -10, 5});
    EXPECT_TRUE(physics.Raycast(Ray({9, -10, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(physics.colliderCount(), 3);
}

// The half field holds half extents, unlike the full sizes given to box(). The names in all are in
// the expected hit order, and firstDistance belongs to the first of them.
struct BoxCase {
    const char* what;
    Vector3 center, half, direction, euler;
    float maxDistance;
    std::vector<std::string> all;
    float firstDistance;
};

TEST_F(PhysicsTest, BoxCastTable) {
    box("Below", {0, 0, 5});                            // unit box under the caster, z 4.5 .. 5.5
    box("Deeper", {0, 0, 10}, {4, 4, 1});               // wide, z 9.5 .. 10.5
    box("Side", {1.0f, 0, 0});                          // touches the caster's side at x 0.5
    box("Turned", {3, 0, 5}, {1, 1, 1}, {0, 0, 45});    // diamond reaching x 3 - 0.707

    // Distances run from the caster's leading face, not its centre: with half extent 0.4 the face
    // starts at z 0.4 and reaches Below at 4.5 after 4.1. Deeper would need 9.1, so a limit of 5
    // drops it. In the first row the caster's side at x 0.5 touches Side, which counts as a hit at
    // distance 0.
    const BoxCase cases[] = {
        {"down from above, all hits, the touching side box at 0", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 1}, {},
         kInfinity, {"Side", "Below", "Deeper"}, 0},
        {"shrunk box keeps the side box out", {0, 0, 0}, {0.4f, 0.4f, 0.4f}, {0, 0, 1}, {}, kInfinity,
         {"Below", "Deeper"}, 4.1f},
        {"max distance", {0, 0, 0}, {0.4f, 0.4f, 0.4f}, {0, 0, 1}, {}, 5.0f, {"Below"}, 4.1f},
        {"starting inside the box below", {0, 0, 5}, {0.1f, 0.1f, 0.1f}, {0, 0, 1}, {}, kInfinity,
         {"Below", "Deeper"}, 0},
        {"upward sees nothing but what it overlaps", {0, 0, 5}, {0.1f, 0.1f, 0.1f}, {0, 0, -1}, {}, kInfinity,
         {"Below"}, 0},
        {"sideways toward the turned box", {0, 0, 5}, {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {}, kInfinity,
         {"Below", "Turned"}, 0},
        {"a turned caster reaches further", {0, 2.0f, 10}, {0.5f, 0.5f, 0.2f}, {0, 0, 1}, {0, 0, 45}, kInfinity,
         {"Deeper"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Quaternion q = Quaternion::Euler(c.euler);
        auto hits = physics.BoxCastAll(c.center, c.half, c.direction, q, c.maxDistance);
        EXPECT_EQ(names(hits), c.all);
        auto lin = physics.BoxCastAllLinear(c.center, c.half, c.direction, q, c.maxDistance);
        EXPECT_EQ(names(lin), c.all);
        RaycastHit first;
        bool got = physics.BoxCast(c.center, c.half, c.direction, first, q, c.maxDistance);
        // The single cast must agree with the full list: a hit exactly when the list has entries,
        // and then its first one.
        ASSERT_EQ(got, !c.all.empty());
        if (got) {
            EXPECT_EQ(first.node()->name(), c.all.front());
            EXPECT_NEAR(first.distance, c.firstDistance, 1e-4f);
        }
    }
}

TEST_F(PhysicsTest, BoxCastContactAgainstTurnedBox) {
    box("Turned", {3, 0, 0}, {1, 1, 1}, {0, 0, 45});
    RaycastHit hit;
    ASSERT_TRUE(physics.BoxCast({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, hit));
    // The diamond's left corner is at 3 - sqrt(0.5); the caster's right face is at 0.5.
    EXPECT_NEAR(hit.distance, 3 - std::sqrt(0.5f) - 0.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 3 - std::sqrt(0.5f), 1e-3f);
    // The diamond's edge meets the caster's flat face, so the normal runs along x and not along
    // one of the diamond's slanted faces.
    EXPECT_TRUE(hit.normal == Vector3(-1, 0, 0)) << ToString(hit.normal);
    RaycastHit start;
    // A cast that starts in overlap has no travelled contact to report. It gives distance 0, the
    // caster's starting centre as the point and the reversed direction as the normal.
    ASSERT_TRUE(physics.BoxCast({3, 0, 0}, {0.1f, 0.1f, 0.1f}, {1, 0, 0}, start));
    EXPECT_EQ(start.distance, 0);
    EXPECT_TRUE(start.point == Vector3(3, 0, 0));
    EXPECT_TRUE(start.normal == Vector3(-1, 0, 0));
}

// A box collider's bounds are the axis-aligned hull of its turned, scaled box:
// the same as the oriented box's own hull, for any pose, mirrored scales and
// a turned parent included.
TEST_F(PhysicsTest, BoxBoundsAreTheHullOfTheTurnedScaledBox) {
    struct Case {
        const char* what;
        Vector3 size, center, euler, scale, parentEuler;
        Bounds expected;  // size zero: compare with the oriented box's hull only
    };
    // Worked sizes: a 2 by 2 face turned 45 degrees is 2 * 0.7071 + 2 * 0.7071 = 2.828 wide. With
    // scale -2, a centre offset of 1 becomes -2 and moves the middle from x 3 to 1, while the
    // width stays positive at 4.
    const Case cases[] = {
        {"plain", {2, 1, 1}, {}, {}, {1, 1, 1}, {}, Bounds({3, 4, 5}, {2, 1, 1})},
        {"quarter turn about z", {2, 1, 1}, {}, {0, 0, 90}, {1, 1, 1}, {}, Bounds({3, 4, 5}, {1, 2, 1})},
        {"eighth turn about z", {2, 2, 1}, {}, {0, 0, 45}, {1, 1, 1}, {}, Bounds({3, 4, 5}, {2.828427f, 2.828427f, 1})},
        {"mirrored scale", {2, 1, 1}, {1, 0, 0}, {}, {-2, 1, 1}, {}, Bounds({1, 4, 5}, {4, 1, 1})},
        {"negative size", {-2, 1, 1}, {}, {}, {1, 1, 1}, {}, Bounds({3, 4, 5}, {2, 1, 1})},
        {"flat box", {2, 0, 1}, {}, {0, 0, 90}, {1, 1, 1}, {}, Bounds({3, 4, 5}, {0, 2, 1})},
        {"turned about every axis", {1, 2, 3}, {0.5f, 0, -1}, {30, 40, 50}, {1, 2, 0.5f}, {}, Bounds()},
        {"under a turned parent", {1, 2, 3}, {0, 1, 0}, {10, 0, 70}, {1.5f, 1, 1}, {0, 35, 20}, Bounds()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* parent = Node::Create("Parent");
        parent->transform()->setEulerAngles(c.parentEuler);
        BoxCollider* b = box("Box", {3, 4, 5}, c.size, {});
        b->node()->SetParent(parent, true);
        b->transform()->setEulerAngles(c.euler);
        b->transform()->setLocalScale(c.scale);
        b->setCenter(c.center);
        // The same hull is reached by two routes, the collider's own bounds and the corners of its
        // oriented box. Rows with known numbers are then also compared with those, so an error
        // shared by both routes would still show there.
        const Bounds got = b->bounds();
        const Bounds hull = b->worldBox().aabb();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got.center[k], hull.center[k], 1e-4f) << k;
            EXPECT_NEAR(got.size[k], hull.size[k], 1e-4f) << k;
            if (c.expected.size == Vector3::zero()) continue;
            EXPECT_NEAR(got.center[k], c.expected.center[k], 1e-4f) << k;
            EXPECT_NEAR(got.size[k], c.expected.size[k], 1e-4f) << k;
        }
        Object::DestroyImmediate(parent);
    }
}

TEST_F(PhysicsTest, GeometryTests) {
    Bounds b({0, 0, 5}, {2, 2, 2});
    // Starts at a value that no hit distance can have, so the check below fails if IntersectRay
    // leaves it unwritten.
    float d = -1;
    EXPECT_TRUE(Physics::IntersectRay(b, Ray({0, 0, 0}, {0, 0, 1}), &d));
    EXPECT_FLOAT_EQ(d, 4);
    EXPECT_TRUE(Physics::IntersectRay(b, Ray({0, 0, 5}, {0, 0, 1}), &d));
    EXPECT_FLOAT_EQ(d, 0);
    EXPECT_FALSE(Physics::IntersectRay(b, Ray({3, 0, 0}, {0, 0, 1})));
    // The box ends at z 6, and points on its surface count as inside.
    EXPECT_TRUE(b.Contains({1, 1, 6}));
    EXPECT_FALSE(b.Contains({1, 1, 6.01f}));

    BoxCollider* a = box("A", {0, 0, 0});
    BoxCollider* touching = box("T", {1, 0, 0});
    BoxCollider* apart = box("P", {1.01f, 0, 0});
    BoxCollider* turned = box("R", {1.2f, 0, 0}, {1, 1, 1}, {0, 0, 45});  // corner reaches 1.2 - 0.707
    // A ends at x 0.5. T starts there and touches, P starts at 0.51 and misses, and R's corner at
    // about 0.493 reaches just inside.
    EXPECT_TRUE(Physics::BoxesOverlap(*a, *touching));
    EXPECT_FALSE(Physics::BoxesOverlap(*a, *apart));
    EXPECT_TRUE(Physics::BoxesOverlap(*a, *turned));
    // The query box has the same extent as A, so P is left out here for the same gap.
    auto over = physics.OverlapBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(over.size(), 3u);  // A, T and R, in creation order
    EXPECT_EQ(over[0], a);
    EXPECT_EQ(over[1], touching);
    EXPECT_EQ(over[2], turned);
}

TEST_F(PhysicsTest, MeshColliderRayAndBox) {
    Mesh* quad = Mesh::Create("Quad");
    quad->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    quad->triangles = {0, 1, 2, 0, 2, 3};
    Node* n = Node::Create("Wall");
    n->transform()->setPosition({0, 0, 7});
    auto* mc = n->AddComponent<MeshCollider>();
    mc->setSharedMesh(quad);
    RaycastHit hit;
    // The point (0.5, 0.5) lies on the diagonal shared by the two triangles, so a gap between them
    // would show up as a miss.
    ASSERT_TRUE(physics.Raycast(Ray({0.5f, 0.5f, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(hit.get(), mc);
    EXPECT_NEAR(hit.distance, 7, 1e-5f);
    // The vertex order gives the triangles a right-handed normal of +z, yet the reported one faces
    // back towards the ray's origin.
    EXPECT_TRUE(hit.normal == Vector3(0, 0, -1));
    // Both faces count.
    ASSERT_TRUE(physics.Raycast(Ray({0, 0, 10}, {0, 0, -1}), hit));
    EXPECT_NEAR(hit.distance, 3, 1e-5f);
    EXPECT_FALSE(physics.Raycast(Ray({1.5f, 0, 0}, {0, 0, 1}), hit));
    // The caster's centre is outside the quad, which ends at x 1, but its side reaches in to 0.9.
    // Its front face starts at z 0.5, so it travels 6.5 to z 7.
    ASSERT_TRUE(physics.BoxCast({1.4f, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
    EXPECT_TRUE(mc->bounds() == Bounds({0, 0, 7}, {2, 2, 0}));
}

// The tree answers as a scan does, through many random moves.
TEST_F(PhysicsTest, TreeMatchesLinearScanUnderMoves) {
    // The fixed seed gives the generator the same sequence on each run, so a failure can be
    // repeated with the same build.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-20, 20), s(0.2f, 3);
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < 300; ++i)
        boxes.push_back(box("B" + std::to_string(i), {u(rng), u(rng), u(rng)}, {s(rng), s(rng), s(rng)},
                            {u(rng) * 4, u(rng) * 4, u(rng) * 4}));
    for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < 30; ++k) {
            // The same box can be drawn more than once in a round, so repeated moves before a
            // single query are covered too.
            BoxCollider* b = boxes[rng() % boxes.size()];
            b->transform()->setPosition({u(rng), u(rng), u(rng)});
        }
        ASSERT_TRUE(physics.validateTree());
        // Starts in front of the whole field: centres stay above z -20 and the largest half
        // diagonal is about 2.6.
        Ray r({u(rng), u(rng), -30}, {u(rng) * 0.05f, u(rng) * 0.05f, 1});
        auto a = physics.RaycastAll(r);
        auto b = physics.RaycastAllLinear(r);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the length
        // of the first.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].get(), b[i].get());
        Vector3 from{u(rng), u(rng), -30};
        Quaternion q = Quaternion::Euler(0, 0, 30);
        auto c = physics.BoxCastAll(from, {1, 2, 0.5f}, {0, 0.1f, 1}, q);
        auto d = physics.BoxCastAllLinear(from, {1, 2, 0.5f}, {0, 0.1f, 1}, q);
        ASSERT_EQ(c.size(), d.size());
        for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].get(), d[i].get());
    }
    // The limit is far below the 300 boxes, so a tree that had sunk into a long chain would fail.
    EXPECT_LE(physics.treeHeight(), 20);
}

}  // namespace
