// A desk with a cell pair on it, for the expansion and collapse tests.
//
// Depth runs along z, +z away from the camera. The desk's top face is at z 0;
// a box resting on it has its bottom face at -0.1. Every cell carries a
// fractal (the systemic update reads the parent's), and the inside world of a
// collapsed pair is switched off by the systemic update as in a running scene.
#pragma once

#include <memory>
#include <string>

#include "assembly/inverter.hpp"
#include "recognisers/conf.hpp"
#include "recognisers/levitation.hpp"
#include "scene.hpp"

namespace assembly_tests {

struct Pair {
    BoxCollider* outside = nullptr;
    BoxCollider* inside = nullptr;
    Brelum::fractal* fo = nullptr;
    Brelum::fractal* fi = nullptr;
    Node* out() const { return outside->node(); }
    Node* in() const { return inside->node(); }
};

// The levitation recogniser answering through the registry's back end.
struct LevitationRegistry : Brelum::Analytics::Conf::Backend {
    int upgrades = 0;
    std::shared_ptr<Brelum::Analytics::Recogniser> Get(Node* cell, std::type_index type) override {
        if (type != std::type_index(typeid(Brelum::Analytics::isLevitating))) return nullptr;
        return Brelum::Analytics::isLevitating::Recognise(cell);
    }
    std::shared_ptr<Brelum::Analytics::Recogniser> Upgrade(Node* cell, const engine::TypeInfo* current,
                                                           const engine::TypeInfo* target) override {
        if (current != engine::TypeOf<Brelum::Analytics::isLevitating>() ||
            target != engine::TypeOf<Brelum::Analytics::isLevitating::Corrected>())
            return nullptr;
        ++upgrades;
        return Brelum::Analytics::isLevitating::Corrected::Upgrade(cell);
    }
};

class InversionScene : public StackingService {
protected:
    BoxCollider* desk = nullptr;
    Brelum::Inverter* inverter = nullptr;
    LevitationRegistry registry;

    InversionScene() {
        world->AddComponent<Brelum::fractal>();
        desk = Box("Desk", {0, 0, 0.5f}, {60, 60, 1}, world);
        Frac(desk->node());
        Node* n = Node::Create("Inverter", world);
        Frac(n);
        inverter = n->AddComponent<Brelum::Inverter>();
        inverter->assembler = engine::Ref<Brelum::Assembler>(assembler);
        Brelum::Analytics::Conf::backend = &registry;
    }
    ~InversionScene() override { Brelum::Analytics::Conf::backend = nullptr; }

    static Brelum::fractal* Frac(Node* n) {
        auto* f = n->GetComponent<Brelum::fractal>();
        return f ? f : n->AddComponent<Brelum::fractal>();
    }
    // A box cell with a fractal, placed by its world centre.
    static BoxCollider* FBox(const std::string& name, Vector3 center, Vector3 size, Node* parent) {
        BoxCollider* b = Box(name, center, size, parent);
        Frac(b->node());
        return b;
    }
    // A collapsed pair whose outside box of `size` rests with its bottom face
    // at z `bottom`; the inside box starts as a copy of the outside box.
    static Pair MakePair(const std::string& name, Node* parent, Vector3 size, float bottom = -0.1f, float x = 0,
                         float y = 0) {
        Pair p;
        p.outside = FBox(name, {x, y, bottom - size.z / 2}, size, parent);
        p.inside = FBox(name + " inside", {x, y, bottom - size.z / 2}, size, p.out());
        p.fo = p.out()->GetComponent<Brelum::fractal>();
        p.fi = p.in()->GetComponent<Brelum::fractal>();
        p.fo->inside = engine::Ref<Brelum::fractal>(p.fi);
        p.fo->outside = engine::Ref<Brelum::fractal>(p.fo);
        p.fi->inside = engine::Ref<Brelum::fractal>(p.fi);
        p.fi->outside = engine::Ref<Brelum::fractal>(p.fo);
        return p;
    }
    // The systemic update of the whole world: inside worlds of collapsed pairs go off.
    void Update() { world->GetComponent<Brelum::fractal>()->SystemicUpdate(); }

    static Bounds B(const BoxCollider* b) { return b->bounds(); }
};

}  // namespace assembly_tests
