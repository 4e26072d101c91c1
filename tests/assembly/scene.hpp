// A small stacking scene built in code: box cells placed by their world centre.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "assembly/aggregate.hpp"
#include "assembly/assembler.hpp"
#include "assembly/inverter.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"
#include "runtime/fractal.hpp"

namespace assembly_tests {

using engine::Bounds;
using engine::BoxCollider;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;

inline void ExpectVec(Vector3 got, Vector3 want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps) << engine::ToString(got);
    EXPECT_NEAR(got.y, want.y, eps) << engine::ToString(got);
    EXPECT_NEAR(got.z, want.z, eps) << engine::ToString(got);
}

class StackingScene : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;

    StackingScene() {
        Brelum::Assembler::ResetStatics();
        Brelum::Inverter::ResetStatics();
    }
    ~StackingScene() override {
        Brelum::Assembler::ResetStatics();
        Brelum::Inverter::ResetStatics();
    }

    // A cell at `center` (world) carrying a box collider of `size`, turned by
    // `degrees` about the depth axis.
    static BoxCollider* Box(const std::string& name, Vector3 center, Vector3 size, Node* parent = nullptr,
                            float degrees = 0) {
        Node* n = Node::Create(name, parent);
        n->transform()->setPosition(center);
        if (degrees != 0) n->transform()->setRotation(Quaternion::AngleAxis(degrees, {0, 0, 1}));
        auto* b = n->AddComponent<BoxCollider>();
        b->setSize(size);
        return b;
    }
    // A flat table whose top face is at z `top`, and a box of `size` resting
    // with its bottom face at z `bottom`.
    static BoxCollider* Slab(const std::string& name, float top, Vector3 size, Node* parent = nullptr,
                             float x = 0, float y = 0) {
        return Box(name, {x, y, top + size.z / 2}, size, parent);
    }
    static float Top(const BoxCollider* b) { return b->bounds().min().z; }
    static float Bottom(const BoxCollider* b) { return b->bounds().max().z; }

    // An ability filter: a definition cell named with the text.
    static Brelum::Varevor::Ability* Filter(const std::string& text) {
        Node* n = Node::Create(text);
        auto* a = n->AddComponent<Brelum::Varevor::Ability>();
        a->Convert();
        return a;
    }
    static void Able(const BoxCollider* b, const std::string& text) {
        Brelum::Varevor::Ability_::AddAbility(b->node(), text);
    }
    static bool Lifted(const BoxCollider* b) { return Brelum::Assembler::IsLifted(b); }
};

// The stacking service set up in a scene: a world root, an aggregator that
// puts un-aggregated cells under it, and an Assembler publishing both.
class StackingService : public StackingScene {
protected:
    Node* world = Node::Create("World");
    Brelum::Aggregate* aggregator = nullptr;
    Brelum::Assembler* assembler = nullptr;

    StackingService() {
        Node* a = Node::Create("Aggregator");
        aggregator = a->AddComponent<Brelum::Aggregate>();
        aggregator->world = engine::Ref<Node>(world);
        Node* s = Node::Create("Assembler");
        assembler = s->AddComponent<Brelum::Assembler>();
        assembler->World = engine::Ref<Node>(world);
        assembler->aggregator = engine::Ref<Brelum::Aggregate>(aggregator);
        assembler->SetStatics();
    }
    // Hand cells at the given depths, published.
    void Hands(std::initializer_list<float> depths) {
        assembler->hand_list.clear();
        for (float z : depths) {
            Node* n = Node::Create("Hand");
            n->transform()->setPosition({0, 0, z});
            assembler->hand_list.emplace_back(n->AddComponent<Brelum::fractal>());
        }
        assembler->SetStatics();
    }
};

}  // namespace assembly_tests
