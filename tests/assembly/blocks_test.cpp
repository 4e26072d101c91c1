// The stacking blocks: Fall, Underneath and UnderneathSystemics.
#include <vector>

#include "assembly/stacking_blocks.hpp"
#include "geometry/surrounder.hpp"
#include "runtime/text.hpp"
#include "platform/render.hpp"
#include "scene.hpp"

using Brelum::Assembler;
using Brelum::Underneath;
using Brelum::UnderneathSystemics;
using Brelum::fractal;
using namespace assembly_tests;

namespace {

using Colliders = Assembler::Colliders;
using Mode = Underneath::EnglobingMode;

// The tests share one pattern: lay out box colliders along z, put a block on a cell of its own,
// hand it references to the boxes, call Trig and read back positions or output lists. Depth grows
// with z, so a box's top face is the one with the smaller z.
struct Blocks : StackingScene {
    engine::Texture2D* texture = engine::Texture2D::Create(200, 100);

    // A cell showing a flat 2 by 1 picture at depth z, with a box collider.
    BoxCollider* Picture(const std::string& name, float z, Node* parent = nullptr) {
        // The collider is 0.2 deep, so its faces lie 0.1 either side of the sprite's plane. That
        // offset shows whether a block measured the picture or its collider.
        BoxCollider* b = Box(name, {0, 0, z}, {2, 1, 0.2f}, parent);
        b->node()->AddComponent<fractal>();
        b->node()->AddComponent<engine::SpriteRenderer>()->setSprite(engine::Sprite::Create(texture, {0, 0, 200, 100}));
        return b;
    }
    template <class T>
    T* Block() {
        return Node::Create("Block")->AddComponent<T>();
    }
    // A reference whose box is gone becomes a null entry instead of being skipped, so a stale list
    // fails the comparison.
    static Colliders Live(const std::vector<engine::Ref<BoxCollider>>& list) {
        Colliders out;
        for (auto& r : list) out.push_back(r.get());
        return out;
    }
};

}  // namespace

TEST_F(Blocks, FallPutsTheVisibleBottomOnTheSupportsTopFaceWithoutAGap) {
    auto* fall = Block<Brelum::Fall>();
    fall->debug = true;
    struct Case {
        float supportTop, moved;
    };
    // The move is the support's top minus the sprite's depth: 9 - 4 = 5, and 1 - 4 = -3, so a cell
    // already below the support is lifted. Measuring the collider's far face at 4.1 would give 4.9
    // and miss the tolerance.
    for (Case c : std::vector<Case>{{9, 5}, {1, -3}}) {
        BoxCollider* pic = Picture("Pic", 4);  // its sprite lies at z 4
        BoxCollider* support = Slab("Support", c.supportTop, {4, 4, 1});
        fall->pointed = engine::Ref<engine::Collider>(pic);
        fall->subpointed = engine::Ref<engine::Collider>(support);
        fall->Trig();
        EXPECT_NEAR(pic->transform()->position().z, 4 + c.moved, 1e-4f) << "support at " << c.supportTop;
        EXPECT_TRUE(log.contains("dz = " + Brelum::Text(c.moved)));
        engine::Object::DestroyImmediate(pic->node());
        engine::Object::DestroyImmediate(support->node());
    }

    // Without a support the cell drops onto its parent: its collider, else its renderer, else its position.
    Node* parent = Node::Create("Parent");
    parent->transform()->setPosition({0, 0, 7});
    BoxCollider* pic = Picture("Pic", 4, parent);
    fall->pointed = engine::Ref<engine::Collider>(pic);
    fall->subpointed.reset();
    fall->Trig();
    EXPECT_NEAR(pic->transform()->position().z, 7, 1e-4f);
    // A depth of 2 centred on z 7 spans 6 to 8. The cell already rests at 7, so this second run
    // has to move it back by 1.
    parent->AddComponent<BoxCollider>()->setSize({1, 1, 2});  // top face at 6
    fall->Trig();
    EXPECT_NEAR(pic->transform()->position().z, 6, 1e-4f);
    EXPECT_EQ(Brelum::Fall::TopOf(parent), 6);

    fall->pointed.reset();
    // Clearing first ensures the message comes from the run without a pointed cell.
    log.clear();
    fall->Trig();
    EXPECT_TRUE(log.contains("Pointed is empty"));
}

TEST_F(Blocks, FallMovesATurnedCellAlongTheWorldDepth) {
    BoxCollider* pic = Picture("Pic", 4);
    // After this turn the picture's width of 2 runs along world z and the cell's own z axis along
    // world x.
    pic->transform()->setRotation(Quaternion::AngleAxis(90, {0, 1, 0}));
    BoxCollider* support = Slab("Support", 9, {4, 4, 1});
    auto* fall = Block<Brelum::Fall>();
    fall->pointed = engine::Ref<engine::Collider>(pic);
    fall->subpointed = engine::Ref<engine::Collider>(support);
    // Taken before the fall, since the expected move depends on it: with the width centred on z 4
    // the bottom is at 5, and the move is 9 - 5 = 4.
    const float bottom = Brelum::Surrounder::GetSurround(pic->node()).max().z;
    fall->Trig();
    // A move along the cell's own z axis would show up here as a change of x.
    EXPECT_NEAR(pic->transform()->position().x, 0, 1e-4f);
    EXPECT_NEAR(Brelum::Surrounder::GetSurround(pic->node()).max().z, 9, 1e-4f);
    EXPECT_NEAR(pic->transform()->position().z, 4 + 9 - bottom, 1e-4f);
}

TEST_F(Blocks, UnderneathByModeAndNesting) {
    BoxCollider* table = Slab("Table", 10, {20, 20, 2});
    // Its depth runs from 10.25 to 10.75, inside the table's 10 to 12, so it sorts after the table
    // by top face.
    BoxCollider* groove = Box("Groove", {0, 0, 10.5f}, {1, 1, 0.5f}, table->node());  // within the table's depth
    BoxCollider* mat = Slab("Mat", 8.9f, {12, 12, 1}, table->node());               // on the table, aggregated
    BoxCollider* coin = Slab("Coin", 7.8f, {1, 1, 1});                              // small, on the mat
    BoxCollider* big = Slab("Big", 0, {6, 6, 1});
    BoxCollider* small = Slab("Small", 0, {1, 1, 1}, nullptr, 8);

    auto* u = Block<Underneath>();
    u->cell = engine::Ref<BoxCollider>(big);
    struct Case {
        const char* what;
        Mode mode;
        bool all;
        Colliders expected;
    };
    // Tops at 7.8, 8.9, 10 and 10.25 give the order. The mat and groove are children of the table,
    // so they drop out when all is false. Against the 6 by 6 cell, the 12 and 20 wide boxes hold
    // it and the 1 wide ones fit within it.
    const std::vector<Case> cases{
        {"all boxes, nearest first", Mode::All, true, {coin, mat, table, groove}},
        {"outermost only", Mode::All, false, {coin, table}},
        {"only boxes holding the cell", Mode::OnlyEnglobing, true, {mat, table}},
        {"outermost boxes holding it", Mode::OnlyEnglobing, false, {table}},
        {"only boxes within its footprint", Mode::OnlyEnglobed, true, {coin, groove}},
        {"outermost within it", Mode::OnlyEnglobed, false, {coin}},
    };
    for (const Case& c : cases) {
        u->englobingMode = c.mode;
        u->all = c.all;
        u->Trig();
        EXPECT_EQ(Live(u->underneaths), c.expected) << c.what;
        EXPECT_EQ(u->count, static_cast<int>(c.expected.size())) << c.what;
        // Calling front() requires every case to expect at least one box.
        EXPECT_EQ(u->underneath.get(), c.expected.front()) << c.what;
    }

    // A small cell over the table: only the table holds it.
    u->cell = engine::Ref<BoxCollider>(small);
    u->englobingMode = Mode::OnlyEnglobing;
    u->all = false;
    u->Trig();
    EXPECT_EQ(Live(u->underneaths), Colliders{table});
    // An ability filter, and a search that finds nothing.
    auto* filter = Filter("Shelf");
    Able(mat, "Shelf");
    u->cell = engine::Ref<BoxCollider>(big);
    u->ability = engine::Ref<Brelum::Varevor::Ability>(filter);
    // The all flag is still false here, yet the mat is found although it is the table's child: the
    // table lacks the ability, so it does not displace the mat.
    u->englobingMode = Mode::All;
    u->Trig();
    EXPECT_EQ(Live(u->underneaths), Colliders{mat});
    u->direction = Vector3::back();
    u->Trig();
    EXPECT_EQ(u->count, 0);
    EXPECT_EQ(u->underneath.get(), nullptr);
    // Without a cell the outputs stay.
    u->direction = Vector3::forward();
    // Refills the outputs that the backward search emptied; otherwise kept outputs could not be
    // told from cleared ones.
    u->Trig();
    u->cell.reset();
    u->Trig();
    EXPECT_EQ(Live(u->underneaths), Colliders{mat});
}

TEST_F(Blocks, UnderneathSystemicsPicksTheNextOrderBoxThatMayExpand) {
    BoxCollider* pointed = Slab("Pointed", 0, {1, 1, 1});
    auto* fp = pointed->node()->AddComponent<fractal>();
    fp->systemicOrder = 2;
    BoxCollider* below = Slab("Below", 5, {4, 4, 1});
    auto* fb = below->node()->AddComponent<fractal>();
    // The floor carries no fractal, so it is listed but never becomes the target, even when the
    // box above it is refused.
    BoxCollider* floor = Slab("Floor", 10, {9, 9, 1});

    auto* s = Block<UnderneathSystemics>();
    s->Cell = engine::Ref<engine::Collider>(pointed);
    struct Case {
        const char* what;
        int order;
        bool expandedRelative;
        const char* ability;
        bool picked;
    };
    // The pointed cell has order 2, so only order 3 qualifies. Each middle case keeps that order
    // and changes one other condition, which isolates the reason for the refusal.
    const std::vector<Case> cases{
        {"the next order", 3, false, nullptr, true},
        {"expanded relative to its level", 3, true, nullptr, false},
        {"refusing to expand by itself", 3, false, "Filter Not Spontaneously Expandable", false},
        {"refusing to collapse", 3, false, "Filter Not Collapsable", false},
        {"two orders down", 4, false, nullptr, false},
    };
    for (const Case& c : cases) {
        fb->systemicOrder = c.order;
        fb->expandedRelative = c.expandedRelative;
        // The box is reused, so an ability left from the previous case would refuse it for the
        // wrong reason. The first cases have no such component yet, hence the null check.
        if (auto* a = below->node()->GetComponent<Brelum::Varevor::Ability>()) a->filterList.clear();
        if (c.ability) Brelum::Varevor::Ability_::AddAbility(below->node(), c.ability);
        s->Trig();
        EXPECT_EQ(s->Target.get(), c.picked ? below->node() : nullptr) << c.what;
        // The list is filled whether or not a target is picked.
        EXPECT_EQ(Live(s->subpointedlist), (Colliders{below, floor})) << c.what;
    }

    // A pointed decoration expanded relative to its level looks at nothing.
    fp->decoration = true;
    fp->expandedRelative = true;
    s->Trig();
    // The last case left two boxes in the list, so this run must have emptied it.
    EXPECT_TRUE(s->subpointedlist.empty());
    EXPECT_EQ(s->Target.get(), nullptr);
    s->debug = true;
    s->Reset();
    EXPECT_TRUE(log.contains("Reset target"));
}
