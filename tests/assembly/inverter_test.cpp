// The inside-out model: which cells belong to a pair's outside part or inside
// world, depth relations, collectors and the shared state.
#include <vector>

#include "runtime/events.hpp"
#include "runtime/trigger.hpp"
#include "scene.hpp"

using Brelum::Inverter;
using Brelum::fractal;
using namespace assembly_tests;

namespace {

using Colliders = Inverter::Colliders;

// The two cells of a pair and their fractals: fo sits on the outside cell, fi on the inside cell.
// The pointers are plain, so they dangle once a test destroys the cells.
struct Pair {
    Node* outside;
    Node* inside;
    fractal* fo;
    fractal* fi;
};

// Fixture for the model tests. Pairs are built in the hierarchy only and opened or closed through
// their fractals, so no stacking or inversion in depth takes part.
class InverterTest : public StackingScene {
protected:
    Node* world = WithFractal(Node::Create("World"));

    static Node* WithFractal(Node* n) {
        n->AddComponent<fractal>();
        return n;
    }
    // A cell pair, collapsed: the inside object is a child of the outside box.
    static Pair MakePair(const std::string& name, Node* parent, Vector3 center = {0, 0, 0}) {
        Pair p;
        // With a depth of 1 the top face lies 0.5 above the centre: z -0.5 for the default centre,
        // z 0 for a centre at z 0.5.
        p.outside = Box(name, center, {4, 4, 1}, parent)->node();
        // The inside cell is a bare node without a box collider; a test that needs one adds it
        // itself.
        p.inside = Node::Create(name + " inside", p.outside);
        p.fo = p.outside->AddComponent<fractal>();
        p.fi = p.inside->AddComponent<fractal>();
        // Both fractals name the same two cells, and each also names itself in its own role. That
        // lets a lookup start from either cell of the pair and reach the other.
        p.fo->outside = engine::Ref<fractal>(p.fo);
        p.fo->inside = engine::Ref<fractal>(p.fi);
        p.fi->outside = engine::Ref<fractal>(p.fo);
        p.fi->inside = engine::Ref<fractal>(p.fi);
        return p;
    }
};

}  // namespace

// Membership must depend on the pair, not on where its cells hang at the moment: the same cells
// are asked about before and after the inside cell changes its parent.
TEST_F(InverterTest, OneTruthTableForAPairCollapsedAndExpanded) {
    Pair p = MakePair("Box", world);
    Node* inner = Box("Inner", {0, 0, 0.2f}, {1, 1, 0.2f}, p.inside)->node();  // in the inside world
    Node* deep = Node::Create("Deep", inner);
    // The bottom face is at -0.5, exactly the top face of the pair's box. Layer lies within the
    // box's depth instead, yet both count as the outside part, because both are children of the
    // outside cell.
    Node* top = Box("Top", {0, 0, -0.6f}, {1, 1, 0.2f}, p.outside)->node();  // stacked on the box
    Node* layer = Box("Layer", {0, 0, 0.3f}, {4, 4, 0.2f}, p.outside)->node();  // the box's background
    Node* other = Box("Other", {9, 0, 0}, {1, 1, 1}, world)->node();

    // Expected answers for one cell, first with the pair collapsed, then expanded. The two cells
    // of the pair are in neither part, and no cell may be in both.
    struct Row {
        Node* cell;
        bool outsideCollapsed, insideCollapsed, outsideExpanded, insideExpanded;
    };
    const std::vector<Row> rows{
        {p.outside, false, false, false, false}, {p.inside, false, false, false, false},
        {inner, false, true, false, true},       {deep, false, true, false, true},
        {top, true, false, true, false},         {layer, true, false, true, false},
        {other, false, false, false, false},
    };
    // The collapsed pass has to come first, since MakePair builds the pair closed and the second
    // pass opens it.
    for (bool expanded : {false, true}) {
        if (expanded) p.fo->Expand();
        ASSERT_EQ(p.fo->IsExpanded(), expanded);
        // Expanding lifts the inside cell out of the outside cell and up to the world. Without
        // this check the second pass could repeat the collapsed case unnoticed.
        ASSERT_EQ(p.inside->parent(), expanded ? world : p.outside);
        // Either cell of the pair may serve as the reference, and the answers must not differ.
        for (Node* reference : {p.outside, p.inside})
            for (const Row& r : rows) {
                EXPECT_EQ(Inverter::IsInOutsideOf(r.cell, reference),
                          expanded ? r.outsideExpanded : r.outsideCollapsed)
                    << r.cell->name() << " in the outside part of " << reference->name() << (expanded ? ", expanded" : "");
                EXPECT_EQ(Inverter::IsInInsideOf(r.cell, reference), expanded ? r.insideExpanded : r.insideCollapsed)
                    << r.cell->name() << " in the inside world of " << reference->name() << (expanded ? ", expanded" : "");
            }
    }
    p.fo->Collapse();
    EXPECT_TRUE(Inverter::IsInInsideOf(inner, p.outside));
    EXPECT_TRUE(Inverter::IsInOutsideOf(top, p.outside));

    // The pair relations themselves.
    EXPECT_TRUE(Inverter::IsInside(p.fo, p.inside));
    EXPECT_TRUE(Inverter::IsOutside(p.fi, p.outside));
    EXPECT_FALSE(Inverter::IsInside(p.fo, p.outside));
    // Deep is a grandchild of the inside cell, so the relation covers descendants and not just
    // direct children.
    EXPECT_TRUE(Inverter::IsChildOfInside(p.fo, deep));
    EXPECT_FALSE(Inverter::IsChildOfInside(p.fo, top));
    // A fractal that names itself as outside and has no inside. Top is nowhere below it, so the
    // true answer comes from the unset inside alone; a caller must check for an inside before
    // relying on it.
    auto* plain = other->AddComponent<fractal>();
    plain->outside = engine::Ref<fractal>(plain);
    EXPECT_TRUE(Inverter::IsChildOfInside(plain, top));  // no inside: true
}

// Ref has no fractal and thus no inside world. It also counts as part of itself, unlike the
// outside cell of a pair, which is not in its own outside part.
TEST_F(InverterTest, APlainReferenceOwnsItsWholeSubtreeAsItsOutsidePart) {
    BoxCollider* ref = Box("Ref", {0, 0, 0.5f}, {4, 4, 1}, world);  // top face at z 0
    BoxCollider* onTop = Box("OnTop", {0, 0, -0.5f}, {1, 1, 1}, ref->node());   // bottom exactly at 0
    // The bottom face is at -0.499 + 0.5 = 0.001, just below Ref's top face at 0. That is enough
    // to be internal, so this test has no slack of that size, whereas a box touching at exactly 0
    // is external.
    BoxCollider* sunk = Box("Sunk", {2, 0, -0.499f}, {1, 1, 1}, ref->node());   // 0.001 lower
    BoxCollider* loose = Box("Loose", {0, 0, -0.5f}, {1, 1, 1}, world);         // on top, not in the subtree
    EXPECT_TRUE(Inverter::IsInOutsideOf(ref->node(), ref->node()));
    EXPECT_TRUE(Inverter::IsInOutsideOf(onTop->node(), ref->node()));
    EXPECT_FALSE(Inverter::IsInInsideOf(onTop->node(), ref->node()));
    // These two compare depth with the given bounds only, while IsExternal and IsInternal below
    // also require the box to be in the reference's outside part.
    EXPECT_TRUE(Inverter::IsExternalBoxColliderOf(onTop, ref->bounds()));
    EXPECT_TRUE(Inverter::IsInternalBoxColliderOf(sunk, ref->bounds()));

    EXPECT_TRUE(Inverter::IsExternal(onTop, ref));
    EXPECT_FALSE(Inverter::IsInternal(onTop, ref));
    EXPECT_TRUE(Inverter::IsInternal(sunk, ref));
    EXPECT_TRUE(Inverter::IsInternal(ref, ref));  // the reference reaches below its own top face
    // Loose has the same place and size as OnTop, so only its parent makes the difference.
    EXPECT_FALSE(Inverter::IsExternal(loose, ref));  // not in its outside part
    EXPECT_FALSE(Inverter::IsInternal(nullptr, ref));
}

TEST_F(InverterTest, ACellOfTheInsideWorldIsNeitherExternalNorInternal) {
    Pair p = MakePair("Box", world, {0, 0, 0.5f});
    BoxCollider* box = p.outside->GetComponent<BoxCollider>();
    // Its bottom face is at 0.75, below the top face at 0, so depth alone would make it internal.
    // Being in the inside world rules it out first.
    BoxCollider* inner = Box("Inner", {0, 0, 0.5f}, {1, 1, 0.5f}, p.inside);
    BoxCollider* onTop = Box("OnTop", {0, 0, -0.5f}, {1, 1, 1}, p.outside);
    EXPECT_FALSE(Inverter::IsInternal(inner, box));
    EXPECT_FALSE(Inverter::IsExternal(inner, box));
    EXPECT_TRUE(Inverter::IsExternal(onTop, box));
}

TEST_F(InverterTest, Collectors) {
    Pair p = MakePair("Box", world, {0, 0, 0.5f});  // top face at z 0
    BoxCollider* box = p.outside->GetComponent<BoxCollider>();
    BoxCollider* insideBox = p.inside->AddComponent<BoxCollider>();
    BoxCollider* inner = Box("Inner", {0, 0, 0.5f}, {1, 1, 0.5f}, p.inside);
    BoxCollider* onTop = Box("OnTop", {0, 0, -0.5f}, {1, 1, 1}, p.outside);
    BoxCollider* layer = Box("Layer", {0, 0, 0.5f}, {4, 4, 0.5f}, p.outside);
    // The bottom face is at -1.1, which is 0.1 above the top face of OnTop. As a child of OnTop it
    // is in the outside part but not on the first level.
    BoxCollider* onOnTop = Box("OnOnTop", {0, 0, -1.6f}, {1, 1, 1}, onTop->node());
    Node* mark = Node::Create("Mark", p.outside);  // a plain transform on top
    mark->transform()->setPosition({1, 1, -0.2f});

    // The comparison includes the order: a child follows its parent before the next sibling. The
    // box itself, the inside cell's collider and Inner are left out.
    EXPECT_EQ(Inverter::GetInOutsideBoxColliders(box), (Colliders{onTop, onOnTop, layer}));
    EXPECT_EQ(Inverter::GetExternalBoxColliders(box), (Colliders{onTop, onOnTop}));
    auto* palpable = Filter("Palpable");
    Able(onOnTop, "Palpable");
    // With this filter set, only external boxes carrying the ability are returned, so OnTop drops
    // out. The filter is static and would stay set for later checks, hence the reset.
    Brelum::Assembler::_filterPalpable = engine::Ref<Brelum::Varevor::Ability>(palpable);
    EXPECT_EQ(Inverter::GetExternalBoxColliders(box), Colliders{onOnTop});
    Brelum::Assembler::_filterPalpable.reset();
    // Here the candidates come from the list and only depth decides: Inner and Layer reach down to
    // 0.75 and drop out, and OnOnTop is missing because it was not passed in.
    EXPECT_EQ(Inverter::GetAllExternalBoxColliders({inner, onTop, layer}, box->bounds()), Colliders{onTop});

    EXPECT_EQ(Inverter::GetAllFirstLevelBoxColliders(p.outside), (Colliders{onTop, layer}));
    EXPECT_EQ(Inverter::GetAllFirstLevelTransforms(p.outside), (std::vector<Node*>{onTop->node(), layer->node(), mark}));
    // The inside cell's own collider counts here, unlike in the first-level collectors above. The
    // second argument is the one child to leave out; null leaves out none.
    EXPECT_EQ(Inverter::GetInteriorChildColliders(box, layer), (Colliders{insideBox, onTop}));
    EXPECT_EQ(Inverter::GetInteriorChildColliders(box, nullptr), (Colliders{insideBox, onTop, layer}));

    // Transforms at or above the top face, of cells carrying an active fractal.
    for (Node* n : {onTop->node(), onOnTop->node(), layer->node(), mark}) n->AddComponent<fractal>();
    // Mark is at z -0.2, above the top face, so only its inactive fractal can keep it out of the
    // result.
    mark->GetComponent<fractal>()->active = false;
    EXPECT_EQ(Inverter::GetExternalTransforms(box, Vector3::forward()),
              (std::vector<Node*>{onTop->node(), onOnTop->node()}));
    mark->GetComponent<fractal>()->active = true;
    // The list changes how a cell is treated: OnOnTop is on top and listed, so it is left out,
    // while Layer is below the top face and listed, so it is added at the end.
    EXPECT_EQ(Inverter::GetExternalTransformsForAdaptingEnvelop(box, Vector3::forward(), {onOnTop, layer}),
              (std::vector<Node*>{onTop->node(), mark, layer->node()}));
}

TEST_F(InverterTest, ExpandedListHoldsEachExpandedPairOfASubtreeOnce) {
    Pair outer = MakePair("Outer", world);
    Pair nestedInside = MakePair("NestedInside", outer.inside, {0, 0, 0.3f});
    Pair onTheBox = MakePair("OnTheBox", outer.outside, {0, 0, -1});
    Pair collapsed = MakePair("Collapsed", outer.inside, {1, 1, 0.3f});
    nestedInside.fo->Expand();
    onTheBox.fo->Expand();
    outer.fo->Expand();

    // One call walks the whole subtree and lists the open pairs of both the inside world and the
    // outside part. Collapsed is skipped because it is closed.
    Inverter::AddInExpandedList(outer.outside);
    ASSERT_EQ(Inverter::expandedList.size(), 3u);
    std::vector<fractal*> listed;
    for (auto& r : Inverter::expandedList) listed.push_back(r.get());
    for (fractal* f : {outer.fo, nestedInside.fo, onTheBox.fo})
        EXPECT_NE(std::find(listed.begin(), listed.end(), f), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), collapsed.fo), listed.end());
    Inverter::AddInExpandedList(outer.inside);  // either cell of the pair: nothing new
    EXPECT_EQ(Inverter::expandedList.size(), 3u);

    Inverter::RemoveInExpandedList(collapsed.outside);  // never listed: nothing changes
    EXPECT_EQ(Inverter::expandedList.size(), 3u);
    Inverter::RemoveInExpandedList(onTheBox.inside);
    EXPECT_EQ(Inverter::expandedList.size(), 2u);

    // A destroyed listed cell reads as missing; the pair taken out comes back once.
    engine::Object::DestroyImmediate(nestedInside.inside);
    // The destroyed inside cell took its outside cell with it, as that hangs below it while open.
    // The dead entry is kept at its index, Outer is not added twice, and OnTheBox goes to the end,
    // so code walking the list must expect null entries.
    Inverter::AddInExpandedList(outer.outside);
    ASSERT_EQ(Inverter::expandedList.size(), 3u);
    EXPECT_EQ(Inverter::expandedList[0].get(), nullptr);
    EXPECT_EQ(Inverter::expandedList[1].get(), outer.fo);
    EXPECT_EQ(Inverter::expandedList[2].get(), onTheBox.fo);
}

TEST_F(InverterTest, OnlyAncestersDropsAPairPlacedDirectlyInAListedPair) {
    Pair outer = MakePair("Outer", world);
    Pair direct = MakePair("Direct", outer.inside);
    // The extra level between Outer and Deeper is what the last expectation depends on.
    Node* holder = Node::Create("Holder", outer.inside);
    holder->AddComponent<fractal>();
    Pair deeper = MakePair("Deeper", holder);
    for (Pair* p : {&direct, &deeper, &outer}) p->fo->Expand();
    EXPECT_EQ(Inverter::GetOnlyAncesters({direct.fo, outer.fo}), std::vector<fractal*>{outer.fo});
    EXPECT_EQ(Inverter::GetOnlyAncesters({outer.fo, direct.fo}), std::vector<fractal*>{outer.fo});
    // Deeper is also somewhere below Outer, yet it stays: only a pair placed directly in a listed
    // pair is dropped. The two lines before show that the order of the input does not matter.
    EXPECT_EQ(Inverter::GetOnlyAncesters({outer.fo, deeper.fo}), (std::vector<fractal*>{outer.fo, deeper.fo}));
}

TEST_F(InverterTest, ReboundKeepsTheFaceOppositeTheDirection) {
    struct Case {
        Vector3 direction;
        Vector3 center, size;
    };
    const Bounds b({1, 2, 5}, {2, 2, 1});
    // Only the axis of the direction takes the new size. Toward -z the face at 5.5 stays, so depth
    // 3 puts the centre at 5.5 - 1.5 = 4; along +x the face at 0 stays and width 6 puts it at 3. A
    // zero direction changes nothing.
    for (Case c : std::vector<Case>{{{0, 0, -1}, {1, 2, 4}, {2, 2, 3}},
                                    {{0, 0, 1}, {1, 2, 6}, {2, 2, 3}},
                                    {{1, 0, 0}, {3, 2, 5}, {6, 2, 1}},
                                    {{0, 0, 0}, {1, 2, 5}, {2, 2, 1}}}) {
        Bounds r = Inverter::Rebound(b, {6, 7, 3}, c.direction);
        ExpectVec(r.center, c.center);
        ExpectVec(r.size, c.size);
    }
    // Depth 1 at z 5 to depth 3 toward the camera: the bottom face stays at 5.5.
    EXPECT_FLOAT_EQ(Inverter::Rebound(Bounds({0, 0, 5}, {1, 1, 1}), {0, 0, 3}, {0, 0, -1}).max().z, 5.5f);
}

TEST_F(InverterTest, SharedStateHoldsItsCellsWeakly) {
    BoxCollider* cell = Box("Cell", {0, 0, 0}, {1, 1, 1});
    BoxCollider* a = Box("A", {0, 0, -1}, {1, 1, 1});
    BoxCollider* b = Box("B", {0, 0, -2}, {1, 1, 1});
    Inverter::topBoxColliderDict.Set(cell->node(), {a, b});
    EXPECT_EQ(Inverter::topBoxColliderDict.Get(cell->node()), (Colliders{a, b}));
    engine::Object::DestroyImmediate(a->node());
    // The dead box is filtered out of the stored list, and the rest of the entry survives.
    EXPECT_EQ(Inverter::topBoxColliderDict.Get(cell->node()), Colliders{b});
    Node* key = cell->node();
    engine::Object::DestroyImmediate(key);
    EXPECT_FALSE(Inverter::topBoxColliderDict.Contains(key));
    EXPECT_EQ(Inverter::topBoxColliderDict.Count(), 0);
    // B is still alive here, so the list can only become empty through ResetStatics and not
    // because its cell is gone.
    Inverter::collapsing.emplace_back(b->node());
    Inverter::ResetStatics();
    EXPECT_TRUE(Inverter::collapsing.empty());
}

TEST_F(InverterTest, AbilitiesAndVisualsOfAPair) {
    Pair p = MakePair("Box", world);
    // Both calls end at the outside cell, whichever cell is passed, and the second adds no
    // duplicate: one filter there, and no ability component on the inside cell.
    Inverter::AddNotTransformable(p.inside);
    Inverter::AddNotTransformable(p.outside);
    EXPECT_TRUE(Brelum::Varevor::Ability_::Is(p.outside, "Filter Not Transformable"));
    EXPECT_EQ(p.outside->GetComponent<Brelum::Varevor::Ability>()->filterList.size(), 1u);
    EXPECT_EQ(p.inside->GetComponent<Brelum::Varevor::Ability>(), nullptr);
    Inverter::RemoveNotTransformable(p.inside);
    EXPECT_FALSE(Brelum::Varevor::Ability_::Is(p.outside, "Filter Not Transformable"));
    Node* plainCell = Node::Create("Plain");
    Inverter::AddNotTransformable(plainCell);  // no fractal: nothing
    EXPECT_EQ(plainCell->GetComponent<Brelum::Varevor::Ability>(), nullptr);

    // The visual children carrying an ability.
    Node* visual = Node::Create("Visual", p.outside);
    Brelum::Varevor::Ability_::AddAbility(visual, "Filter Visual Invertion");
    auto* sprite = visual->AddComponent<engine::SpriteRenderer>();
    Node* hidden = Node::Create("Hidden", p.outside);
    Brelum::Varevor::Ability_::AddAbility(hidden, "Filter Zoning");
    hidden->SetActive(false);
    Node* blockCell = Node::Create("Inverter");
    auto* inv = blockCell->AddComponent<Inverter>();
    // No filter has been set on the block yet, so the lookup falls back to the visual inversion
    // ability.
    EXPECT_EQ(inv->GetVisualInvertionSpriteRenderer(p.outside), sprite);
    inv->filterVisualInvertion = engine::Ref<Brelum::Varevor::Ability>(Filter("Filter Zoning"));
    EXPECT_EQ(inv->GetVisualInvertionSpriteRenderer(p.outside), nullptr);  // the match is inactive
    // Unlike the sprite lookup, this one also returns an inactive child, so a hidden visual can
    // still be found and shown again.
    EXPECT_EQ(Inverter::GetVisualInvertableAbility(p.outside, inv->filterVisualInvertion.get()), hidden);
    EXPECT_EQ(Inverter::GetVisualInvertableAbility(p.outside, nullptr), visual);
}

TEST_F(InverterTest, InvertSelectionFiresOnItsOwnCellOnly) {
    struct Count : Brelum::Function {
        int runs = 0;
        void Trig() override { ++runs; }
    };
    Node* own = Node::Create("Own");
    own->AddComponent<Brelum::Trigger>();
    auto* inv = own->AddComponent<Inverter>();
    Node* child = Node::Create("Child", own);
    // The child gets a trigger of its own, so its silence shows that the event does not travel
    // down the hierarchy.
    child->AddComponent<Brelum::Trigger>();
    // Builds a separate cell that waits for the event on the given source; its trigger then runs
    // the counting block.
    auto listen = [](Node* source) {
        Node* l = Node::Create("Listener");
        auto* t = l->AddComponent<Brelum::Trigger>();
        auto* c = l->AddComponent<Count>();
        t->func.emplace_back(c);
        auto* on = l->AddComponent<Brelum::OnEvent>();
        on->type = Brelum::Events::InvertSelection;
        on->SetSource(source);
        return c;
    };
    Count* atOwn = listen(own);
    Count* atChild = listen(child);
    inv->InvertSelection();
    EXPECT_EQ(atOwn->runs, 1);
    EXPECT_EQ(atChild->runs, 0);
}
