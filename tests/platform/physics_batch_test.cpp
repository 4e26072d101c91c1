// Colliders added between two queries enter the tree together, in one bulk
// build when they outnumber the tree. The same scene, put in one collider at a
// time (a query after each), must answer every query the same, in the same
// order, before and after further moves, removals and additions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"

using namespace engine;

namespace {

// One line per hit: the cell's name and the exact distance, point and normal.
std::string describe(const RaycastHit& h) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s %a (%a %a %a) (%a %a %a)", h.node()->name().c_str(), h.distance, h.point.x,
                  h.point.y, h.point.z, h.normal.x, h.normal.y, h.normal.z);
    return buf;
}

struct Scene {
    Scene(bool oneByOne, unsigned seed) : oneByOne(oneByOne), rng(seed) {}
    bool oneByOne;  // a query after every change, so each collider enters the tree alone
    std::mt19937 rng;
    Physics* physics = nullptr;
    std::vector<BoxCollider*> boxes;
    int made = 0;

    void settle() {
        if (!oneByOne) return;
        RaycastHit h;
        physics->Raycast(Ray({1e6f, 1e6f, 1e6f}, {0, 0, 1}), h);  // meets nothing; brings the tree up to date
    }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    Vector3 place() { return {uniform(-15, 15), uniform(-15, 15), uniform(-15, 15)}; }

    void add(int count) {
        for (int i = 0; i < count; ++i) {
            Node* n = Node::Create("B" + std::to_string(made++));
            // Every fifth box stands exactly on the one before it: equal boxes and tied hits.
            const bool twin = !boxes.empty() && rng() % 5 == 0;
            Transform* prev = twin ? boxes.back()->transform() : nullptr;
            n->transform()->setPosition(twin ? prev->position() : place());
            n->transform()->setEulerAngles(twin ? prev->eulerAngles()
                                                : Vector3{uniform(0, 360), uniform(0, 360), uniform(0, 360)});
            auto* c = n->AddComponent<BoxCollider>();
            c->setSize(twin ? boxes.back()->size() : Vector3{uniform(0.2f, 3), uniform(0.2f, 3), uniform(0.2f, 3)});
            if (rng() % 13 == 0) c->setEnabled(false);
            boxes.push_back(c);
            settle();
        }
    }
    void change(int moves, int removals) {
        for (int i = 0; i < moves; ++i) {
            boxes[rng() % boxes.size()]->transform()->setPosition(place());
            settle();
        }
        for (int i = 0; i < removals; ++i) {
            size_t k = rng() % boxes.size();
            Object::DestroyImmediate(boxes[k]->node());
            boxes.erase(boxes.begin() + static_cast<long>(k));
            settle();
        }
    }

    // Every kind of query, from places and in directions drawn from a stream of
    // its own, so that both scenes ask the same questions.
    std::vector<std::string> answers(unsigned seed) {
        std::mt19937 q(seed);
        auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(q); };
        std::vector<std::string> out;
        for (int i = 0; i < 40; ++i) {
            Vector3 o{u(-20, 20), u(-20, 20), -25};
            Vector3 d{u(-0.6f, 0.6f), u(-0.6f, 0.6f), 1};
            const float maxDistance = i % 4 == 0 ? u(5, 40) : kInfinity;
            out.push_back("ray " + std::to_string(i));
            for (const RaycastHit& h : physics->RaycastAll(Ray(o, d), maxDistance)) out.push_back(describe(h));
            RaycastHit first;
            out.push_back(physics->Raycast(Ray(o, d), first, maxDistance) ? "first " + describe(first) : "none");
            Vector3 half{u(0.1f, 2), u(0.1f, 2), u(0.1f, 2)};
            Quaternion turn = Quaternion::Euler(u(0, 90), u(0, 90), u(0, 90));
            out.push_back("box " + std::to_string(i));
            for (const RaycastHit& h : physics->BoxCastAll(o, half, d, turn, maxDistance)) out.push_back(describe(h));
            out.push_back(physics->BoxCast(o, half, d, first, turn, maxDistance) ? "first " + describe(first) : "none");
            out.push_back("overlap " + std::to_string(i));
            for (Collider* c : physics->OverlapBox({u(-15, 15), u(-15, 15), u(-15, 15)}, half * 3, turn))
                out.push_back(c->node()->name());
        }
        return out;
    }
};

// The answers of one scene, its colliders entering one by one or together.
std::vector<std::vector<std::string>> play(unsigned seed, bool oneByOne) {
    Log::SetConsole(false);
    Engine eng;
    Scene s(oneByOne, seed);
    s.physics = &eng.service<Physics>();
    std::vector<std::vector<std::string>> rounds;
    s.add(400);
    rounds.push_back(s.answers(seed + 1));
    EXPECT_TRUE(s.physics->validateTree());
    // Fewer than the tree holds: they go in one at a time, into the tree built in bulk.
    s.change(60, 40);
    s.add(50);
    rounds.push_back(s.answers(seed + 2));
    EXPECT_TRUE(s.physics->validateTree());
    // More than the tree holds: the tree is made anew above the leaves it keeps.
    s.add(900);
    s.change(100, 200);
    rounds.push_back(s.answers(seed + 3));
    EXPECT_TRUE(s.physics->validateTree());
    int enabled = 0;
    for (BoxCollider* b : s.boxes) enabled += b->enabled();
    EXPECT_EQ(s.physics->colliderCount(), enabled);
    return rounds;
}

TEST(PhysicsBatch, CollidersAddedTogetherAnswerAsWhenAddedOneByOne) {
    for (unsigned seed : {3u, 11u, 29u}) {
        const auto one = play(seed, true);
        const auto together = play(seed, false);
        ASSERT_EQ(one.size(), together.size());
        for (size_t r = 0; r < one.size(); ++r) {
            size_t hits = 0;
            for (const std::string& line : one[r]) hits += line.rfind('B', 0) == 0;
            EXPECT_GT(hits, 100u) << "seed " << seed << ", round " << r << ": too few hits to tell anything";
            EXPECT_EQ(one[r], together[r]) << "seed " << seed << ", round " << r;
        }
    }
}

// Many colliders on one spot (a scene built before anything is placed) give a
// balanced tree, not a list.
TEST(PhysicsBatch, CollidersOnOneSpotMakeABalancedTree) {
    Log::SetConsole(false);
    struct Case {
        int count;
        int height;  // ceil(log2(count))
    };
    for (Case c : {Case{1, 0}, Case{2, 1}, Case{1000, 10}, Case{4096, 12}, Case{20000, 15}}) {
        Engine eng;
        for (int i = 0; i < c.count; ++i) Node::Create("B")->AddComponent<BoxCollider>();
        Physics& physics = eng.service<Physics>();
        EXPECT_EQ(physics.colliderCount(), c.count);
        EXPECT_EQ(physics.treeHeight(), c.height) << c.count;
        EXPECT_TRUE(physics.validateTree());
        EXPECT_EQ(physics.RaycastAll(Ray({0, 0, -5}, {0, 0, 1})).size(), static_cast<size_t>(c.count));
    }
}

}  // namespace

namespace {

// A collider switched off and on again and again before any query keeps one
// place among the waiting ones, and is found where it stands once asked.
TEST(PhysicsBatch, SwitchingAColliderBeforeAnyQueryKeepsTheWaitingListShort) {
    Log::SetConsole(false);
    Engine eng;
    Physics& physics = eng.service<Physics>();
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < 3; ++i) {
        Node* n = Node::Create("B" + std::to_string(i));
        n->transform()->setPosition({float(i) * 3, 0, 5});
        boxes.push_back(n->AddComponent<BoxCollider>());
    }
    for (int k = 0; k < 10000; ++k) {
        BoxCollider* b = boxes[static_cast<size_t>(k) % 3];
        b->setEnabled(false);
        b->setEnabled(true);
    }
    boxes[1]->setEnabled(false);
    EXPECT_EQ(physics.waitingCount(), 2);
    EXPECT_EQ(physics.colliderCount(), 2);
    RaycastHit hit;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(physics.Raycast(Ray({float(i) * 3, 0, 0}, {0, 0, 1}), hit), i != 1) << i;
    EXPECT_EQ(physics.waitingCount(), 0);
    EXPECT_TRUE(physics.validateTree());
}

}  // namespace
