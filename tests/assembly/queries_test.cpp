// The stacking service's settings and spatial queries over small scenes.
#include <pthread.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scene.hpp"

using Brelum::Assembler;
using namespace assembly_tests;

namespace {

using Colliders = Assembler::Colliders;

struct Queries : StackingScene {};

}  // namespace

TEST_F(Queries, TheCastBoxIsShrunkSoThatSideNeighboursStayOut) {
    struct Case {
        float size, half;
    };
    for (Case c : std::vector<Case>{{0.1f, 0.045f}, {0.2f, 0.0001f}, {0, 0.0001f}, {2, 0.9f}, {0.05f, 0.0225f}}) {
        Vector3 h = Assembler::CastHalfExtents({c.size, c.size, c.size});
        ExpectVec(h, {c.half, c.half, c.half}, 1e-6f);
    }

    // A 2 by 2 box; neighbours one unit below it reach into its footprint from the side.
    BoxCollider* a = Box("A", {0, 0, 0}, {2, 2, 1});
    struct Reach {
        float into;
        bool found;
    };
    for (Reach r : std::vector<Reach>{{-0.3f, false}, {0, false}, {0.05f, false}, {0.15f, true}, {1, true}}) {
        BoxCollider* n = Box("N", {1 + 1 - r.into, 0, 2}, {2, 2, 1});  // left face at x 1 - into
        Colliders under = Assembler::GetUnderneathColliders(a, Vector3::forward(), nullptr, nullptr);
        bool found = std::find(under.begin(), under.end(), n) != under.end();
        EXPECT_EQ(found, r.found) << "reaching " << r.into;
        engine::Object::DestroyImmediate(n->node());
    }
}

TEST_F(Queries, ACellNeverFindsItselfOrWhatLiesInsideIt) {
    BoxCollider* table = Slab("Table", 10, {10, 10, 1});
    BoxCollider* a = Slab("A", 5, {2, 2, 4});
    BoxCollider* inner = Box("Inner", {0, 0, 8}, {1, 1, 1}, a->node());  // a child reaching below A
    BoxCollider* over = Slab("Over", 0, {1, 1, 1});

    EXPECT_EQ(Assembler::GetUnderneathColliders(a, Vector3::forward(), nullptr, nullptr), Colliders{table});
    EXPECT_EQ(Assembler::GetUnderneathColliders(a, Vector3::back(), nullptr, nullptr), Colliders{over});
    // From the child: A is around it, not under it, but the cast starts inside A.
    Colliders fromInner = Assembler::GetUnderneathColliders(inner, Vector3::forward(), nullptr, nullptr);
    EXPECT_EQ(fromInner.front(), a);
    EXPECT_EQ(fromInner.back(), table);
    EXPECT_EQ(Assembler::GetUnderneathCollider(a), table);
}

TEST_F(Queries, BoxesComeNearestFacePositionFirstAndTiesKeepTheCastOrder) {
    BoxCollider* a = Box("A", {0, 0, 0}, {4, 2, 1});
    BoxCollider* far = Slab("Far", 20, {10, 10, 1});
    BoxCollider* right = Slab("Right", 3, {1, 1, 1}, nullptr, 1);
    BoxCollider* left = Slab("Left", 3, {1, 1, 1}, nullptr, -1);  // same top face, made later
    BoxCollider* thick = Slab("Thick", 2, {1, 1, 30}, nullptr, 0);
    Colliders under = Assembler::GetUnderneathColliders(a, Vector3::forward(), nullptr, nullptr);
    EXPECT_EQ(under, (Colliders{thick, right, left, far}));
    // Along x the face that looks at the caster decides.
    BoxCollider* side = Box("Side", {10, 0, 0}, {1, 1, 1});
    EXPECT_EQ(Assembler::GetUnderneathColliders(a, Vector3::right(), nullptr, nullptr), Colliders{side});
}

TEST_F(Queries, AFacingPositionThatIsNotANumberKeepsTheHitOrderAndIsLogged) {
    BoxCollider* far = Slab("Far", 20, {1, 1, 1});
    BoxCollider* near = Slab("Near", 5, {1, 1, 1});
    BoxCollider* odd = Box("Odd", {0, 0, 8}, {1, 1, 1});
    odd->setEnabled(false);  // outside the physics world: only handed over as a hit
    const float inf = std::numeric_limits<float>::infinity();
    odd->setSize({inf, inf, inf});
    auto hit = [](BoxCollider* b) {
        engine::RaycastHit h;
        h.collider = engine::Ref<engine::Collider>(b);
        return h;
    };
    std::vector<engine::RaycastHit> hits{hit(far), hit(odd), hit(near)};
    EXPECT_EQ(Assembler::GetUnderneathColliders(hits, Vector3::forward(), nullptr), (Colliders{far, odd, near}));
    EXPECT_TRUE(log.contains("| Error   | Ordering of the underneath colliders failed")) << log.text();

    log.clear();
    hits = {hit(far), hit(near)};
    EXPECT_EQ(Assembler::GetUnderneathColliders(hits, Vector3::forward(), nullptr), (Colliders{near, far}));
    EXPECT_FALSE(log.contains("Ordering"));
}

TEST_F(Queries, MissingAndNonBoxCollidersFindNothing) {
    Slab("Table", 10, {10, 10, 1});
    Node* meshCell = Node::Create("Mesh");
    auto* mesh = meshCell->AddComponent<engine::MeshCollider>();
    EXPECT_TRUE(Assembler::GetUnderneathColliders(mesh, Vector3::forward(), nullptr, nullptr).empty());
    EXPECT_TRUE(Assembler::GetUnderneathColliders(nullptr, Vector3::forward(), nullptr, nullptr).empty());
    EXPECT_EQ(Assembler::GetUnderneathCollider(nullptr), nullptr);
    EXPECT_FALSE(Assembler::IsLifted(mesh));
    Colliders list;
    Assembler::GetTopBoxColliders(nullptr, list, nullptr);
    EXPECT_TRUE(list.empty());
}

TEST_F(Queries, TriggerCollidersCanBeRestedOn) {
    BoxCollider* a = Slab("A", 0, {1, 1, 1});
    BoxCollider* zone = Slab("Zone", 5, {4, 4, 1});
    zone->isTrigger = true;
    EXPECT_EQ(Assembler::GetUnderneathCollider(a), zone);
}

TEST_F(Queries, FiltersReferenceAndWorldRestrictWhatIsFound) {
    Node* world = Node::Create("World");
    BoxCollider* a = Slab("A", 0, {2, 2, 1}, world);
    BoxCollider* inWorld = Slab("InWorld", 5, {4, 4, 1}, world);
    BoxCollider* outside = Slab("Outside", 3, {4, 4, 1});
    auto* palpable = Filter("Palpable");
    Able(inWorld, "Palpable");

    EXPECT_EQ(Assembler::GetUnderneathColliders(a, Vector3::forward(), nullptr, nullptr), (Colliders{outside, inWorld}));
    EXPECT_EQ(Assembler::GetUnderneathColliders(a, Vector3::forward(), nullptr, world), Colliders{inWorld});
    EXPECT_EQ(Assembler::GetUnderneathColliders(a, Vector3::forward(), palpable, nullptr), Colliders{inWorld});
    // The single form falls back to the published palpable filter.
    EXPECT_EQ(Assembler::GetUnderneathCollider(a), outside);
    Assembler::_filterPalpable = engine::Ref<Brelum::Varevor::Ability>(palpable);
    EXPECT_EQ(Assembler::GetUnderneathCollider(a), inWorld);
    // Rays: from a point along a direction, and along a ray ordered along +z.
    EXPECT_EQ(Assembler::GetUnderneathColliders(Vector3(0, 0, -5), Vector3::forward()),
              (Colliders{a, outside, inWorld}));
    EXPECT_EQ(Assembler::GetUnderneathColliders(engine::Ray({0, 0, 50}, Vector3::back())),
              (Colliders{a, outside, inWorld}));
}

TEST_F(Queries, TheCeilingIsTheLowestHandAboveTheBoxOrTheBottomOfTheOtherLiftedBoxes) {
    EXPECT_EQ(Assembler::GetCeilingAlt(3, nullptr), 3);  // no hands: the box's own top face
    auto hand = [](float z) {
        Node* n = Node::Create("Hand");
        n->transform()->setPosition({0, 0, z});
        return engine::Ref<Brelum::fractal>(n->AddComponent<Brelum::fractal>());
    };
    Assembler::_hand_list = {hand(-2), hand(-10)};
    struct Case {
        float top, ceiling;
    };
    for (Case c : std::vector<Case>{{0, -2}, {-5, -10}, {-20, -10}})
        EXPECT_EQ(Assembler::GetCeilingAlt(c.top, nullptr), c.ceiling) << "top " << c.top;

    Assembler::_hand_list = {hand(-2)};
    BoxCollider* lifted = Box("Lifted", {0, 0, -1.5f}, {1, 1, 1});  // bottom face at -1
    BoxCollider* other = Box("Other", {5, 0, 3}, {1, 1, 1});
    Assembler::liftedList = {engine::Ref<BoxCollider>(lifted)};
    EXPECT_EQ(Assembler::GetCeilingAlt(0, other), -1);    // hung under the lifted box
    EXPECT_EQ(Assembler::GetCeilingAlt(0, nullptr), -2);  // a stack lifted together: the hand only
    EXPECT_EQ(Assembler::GetCeilingAlt(0, lifted), -2);   // a box does not count itself
    lifted->setEnabled(false);
    EXPECT_EQ(Assembler::GetCeilingAlt(0, other), -2);  // a disabled box has no bottom to hang under
    engine::Object::DestroyImmediate(lifted->node());
    EXPECT_EQ(Assembler::GetCeilingAlt(0, other), -2);  // destroyed: skipped
    engine::Object::DestroyImmediate(Assembler::_hand_list.front().get()->node());
    EXPECT_EQ(Assembler::GetCeilingAlt(4, other), 4);  // the only hand is gone
}

TEST_F(Queries, OnlyAncestersAndOnlyChildren) {
    BoxCollider* parent = Box("Parent", {0, 0, 0}, {4, 4, 1});
    BoxCollider* child = Box("Child", {0, 0, -1}, {1, 1, 1}, parent->node());
    BoxCollider* other = Box("Other", {9, 0, 0}, {1, 1, 1});
    EXPECT_EQ(Assembler::GetOnlyAncesters({child, other, parent}), (Colliders{other, parent}));
    auto* twin = other->node()->AddComponent<BoxCollider>();  // two boxes on one cell remove each other
    EXPECT_EQ(Assembler::GetOnlyAncesters({other, twin, child}), Colliders{child});
    EXPECT_EQ(Assembler::GetOnlyChildren({parent, child, other}, parent->node()), (Colliders{parent, child}));
    EXPECT_EQ(Assembler::GetOnlyChildren({parent, other}, nullptr), (Colliders{parent, other}));
}

TEST_F(Queries, FootprintRelations) {
    BoxCollider* big = Box("Big", {0, 0, 5}, {6, 6, 1});
    BoxCollider* small = Box("Small", {1, 1, 0}, {2, 2, 1});
    BoxCollider* straddling = Box("Straddling", {3, 0, 0}, {2, 2, 1});
    BoxCollider* away = Box("Away", {20, 0, 0}, {2, 2, 1});
    EXPECT_TRUE(Assembler::IsFullyCovered(big, small));
    EXPECT_FALSE(Assembler::IsFullyCovered(small, big));
    EXPECT_TRUE(Assembler::IsFullyEnglobing(small, big));
    EXPECT_FALSE(Assembler::IsFullyEnglobing(straddling, big));
    Colliders all{big, small, straddling, away};
    EXPECT_EQ(Assembler::GetFullyCovered(all, big), (Colliders{big, small}));
    EXPECT_EQ(Assembler::GetFullyEnglobing(all, small), (Colliders{big, small}));
    EXPECT_EQ(Assembler::GetOnlyCovered(all, big), (Colliders{big, small, straddling}));
    EXPECT_EQ(Assembler::GetNotCovered(all, big), Colliders{away});
    EXPECT_EQ(Assembler::GetNotCovered(all, Bounds({20, 0, 0}, {2, 2, 1}), nullptr),
              (Colliders{big, small, straddling}));
    EXPECT_EQ(Assembler::GetUpperThanReference(all, Bounds({0, 0, 0}, {1, 1, 1}), Vector3::forward()),
              (Colliders{small, straddling, away}));
    straddling->setEnabled(false);
    EXPECT_EQ(Assembler::GetEnabled(all), (Colliders{big, small, away}));
}

TEST_F(Queries, SettingsArePublishedOnEnableAndOnEditTheLastWins) {
    Node* worldA = Node::Create("WorldA");
    auto* filter = Filter("Assemblable");
    Node* a = Node::Create("AssemblerA");
    a->SetActive(false);
    auto* first = a->AddComponent<Assembler>();
    first->World = engine::Ref<Node>(worldA);
    first->filterAssemblable = engine::Ref<Brelum::Varevor::Ability>(filter);
    EXPECT_EQ(Assembler::_World.get(), nullptr);  // nothing until enabled
    a->SetActive(true);
    EXPECT_EQ(Assembler::_World.get(), worldA);
    EXPECT_EQ(Assembler::_filterAssemblable.get(), filter);

    Node* b = Node::Create("AssemblerB");
    b->AddComponent<Assembler>();  // no world, no filter
    EXPECT_EQ(Assembler::_World.get(), nullptr);
    EXPECT_EQ(Assembler::_filterAssemblable.get(), nullptr);
    first->OnInspectorChange();
    EXPECT_EQ(Assembler::_World.get(), worldA);
}

TEST_F(Queries, TopBoxesAreCollectedDepthFirstEachOnce) {
    Node* world = Node::Create("World");
    BoxCollider* a = Slab("A", 10, {4, 2, 1}, world);
    BoxCollider* b = Slab("B", 8.9f, {1.5f, 1.5f, 1}, world, -1);
    BoxCollider* c = Slab("C", 8.9f, {1.5f, 1.5f, 1}, world, 1);
    BoxCollider* d = Slab("D", 7.8f, {1, 1, 1}, world, -1);
    BoxCollider* e = Slab("E", 6.7f, {3, 1, 1}, world, 0);  // rests on D and reaches over C
    Slab("Elsewhere", 7, {1, 1, 1}, nullptr, -1.2f);         // outside the world root
    Assembler::_World = engine::Ref<Node>(world);
    Colliders list;
    Assembler::GetTopBoxColliders(a, list, nullptr);
    EXPECT_EQ(list, (Colliders{b, d, e, c}));

    // A child of the target met through another box is left out of the no-child form.
    e->node()->SetParent(a->node());
    EXPECT_EQ(Assembler::GetTopBoxCollidersNoChild(a), (Colliders{b, d, c}));
    auto* only = Filter("Stackable");
    Able(b, "Stackable");
    list.clear();
    Assembler::GetTopBoxColliders(a, list, only);
    EXPECT_EQ(list, Colliders{b});
}

namespace {

// Runs `f` on a thread with a small call stack, so that walking a stack of
// boxes by deep calls would overflow it.
template <class F>
void OnSmallStack(F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &f), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST_F(Queries, ATallStackIsWalkedWithoutDeepCalls) {
    // A staircase: each box overlaps the one under it by 0.4 in x and nothing
    // further down, so every box finds exactly one box on top of it.
    const int n = 3000;
    std::vector<BoxCollider*> steps;
    for (int i = 0; i < n; ++i) steps.push_back(Box("Step", {0.6f * i, 0, -1.2f * i}, {1, 1, 1}));
    Colliders list;
    OnSmallStack([&] { Assembler::GetTopBoxColliders(steps[0], list, nullptr); });
    ASSERT_EQ(list.size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(list.front(), steps[1]);
    EXPECT_EQ(list.back(), steps[n - 1]);
}
