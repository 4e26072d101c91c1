// A desk with a cell pair on it, for the expansion and collapse tests.
//
// Depth runs along z, +z away from the camera. The desk's top face is at z 0;
// a box resting on it has its bottom face at -0.1. Every cell carries a
// fractal (the systemic update reads the parent's), and the inside world of a
// collapsed pair is switched off by the systemic update as in a running scene.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assembly/inverter.hpp"
#include "recognisers/conf.hpp"
#include "recognisers/levitation.hpp"
#include "runtime/ability.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"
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

// Depth range of a box as (top, bottom).
inline std::pair<float, float> Z(const BoxCollider* b) { return {b->bounds().min().z, b->bounds().max().z}; }

// Counts the runs of a block.
struct Counter : Brelum::Function {
    int runs = 0;
    void Trig() override { ++runs; }
};

// A listener cell that counts the typed events of `type` fired on `source`.
inline Counter* Listen(Node* source, const char* type) {
    Node* l = Node::Create(std::string("Listener ") + type);
    auto* t = l->AddComponent<Brelum::Trigger>();
    auto* c = l->AddComponent<Counter>();
    t->func.emplace_back(c);
    auto* on = l->AddComponent<Brelum::OnEvent>();
    on->type = type;
    on->SetSource(source);
    return c;
}

// A cell pair on the desk: a layer inside the outside box (0.1 from each of
// its faces), a box stacked on it and aggregated into it, and one content box
// resting on the inside box.
class PairOnDesk : public InversionScene {
protected:
    Pair p = MakePair("Cell", desk->node(), {4, 4, 1});  // z -1.1 .. -0.1
    BoxCollider* layer = FBox("Layer", {0, 0, -0.6f}, {4, 4, 0.8f}, p.out());
    BoxCollider* onTop = FBox("OnTop", {0, 0, -1.7f}, {2, 2, 1}, p.out());
    BoxCollider* content = FBox("Content", {1, 0, -1.45f}, {1, 1, 0.5f}, p.in());

    PairOnDesk() {
        Hands({-20});
        Update();
    }

    struct Snapshot {
        std::vector<Bounds> bounds;
        std::vector<Node*> parents;
    };
    Snapshot Take() const {
        Snapshot s;
        for (BoxCollider* b : {p.outside, p.inside, layer, onTop, content}) {
            s.bounds.push_back(b->bounds());
            s.parents.push_back(b->node()->parent());
        }
        return s;
    }
    static void ExpectSame(const Snapshot& a, const Snapshot& b) {
        for (size_t i = 0; i < a.bounds.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectVec(b.bounds[i].center, a.bounds[i].center);
            ExpectVec(b.bounds[i].size, a.bounds[i].size);
            EXPECT_EQ(b.parents[i], a.parents[i]);
        }
    }
    bool Marked() const { return Brelum::Varevor::Ability_::Is(p.out(), Brelum::Inverter::NotTransformable); }
    bool Listed() const {
        for (const auto& r : Brelum::Inverter::expandedList)
            if (r.get() == p.fo) return true;
        return false;
    }
};


}  // namespace assembly_tests
