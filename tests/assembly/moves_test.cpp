// The stacking moves: Against, lifts, falls and the assembly of lifted stacks.
#include <string>
#include <vector>

#include "scene.hpp"

using Brelum::Assembler;
using namespace assembly_tests;

namespace {

using Colliders = Assembler::Colliders;

struct Moves : StackingService {
    // The place of `text` in the log, or npos.
    size_t At(const std::string& text) const { return log.text().find(text); }
};

}  // namespace

TEST_F(Moves, AgainstStopsTheLeadingFace01ShortOfTheFacingFaceAlongTheDirectionOnly) {
    struct Case {
        const char* what;
        Vector3 direction;
        Vector3 target, targetSize;
        float degreesAboutX;
        Vector3 reference, referenceSize;
        Vector3 expected;  // the target's centre afterwards
    };
    const std::vector<Case> cases{
        {"bottom 5 onto top 10", {0, 0, 1}, {0, 0, 4.5f}, {1, 1, 1}, 0, {0, 0, 10.5f}, {4, 4, 1}, {0, 0, 9.4f}},
        {"bottom 5 onto top 3", {0, 0, 1}, {0, 0, 4.5f}, {1, 1, 1}, 0, {0, 0, 3.5f}, {4, 4, 1}, {0, 0, 2.4f}},
        {"along +x", {1, 0, 0}, {0, 1, 2}, {1, 1, 1}, 0, {5, 0, 0}, {2, 2, 2}, {3.4f, 1, 2}},
        {"along -x", {-1, 0, 0}, {0, 1, 2}, {1, 1, 1}, 0, {-5, 0, 0}, {2, 2, 2}, {-3.4f, 1, 2}},
        {"a direction below 0.0005", {0.0004f, -0.0004f, 0.0004f}, {0, 0, 4.5f}, {1, 1, 1}, 0, {0, 0, 10.5f},
         {4, 4, 1}, {0, 0, 4.5f}},
        {"a target turned about x", {0, 0, 1}, {0, 0, 4.5f}, {1, 1, 1}, 90, {0, 0, 10.5f}, {4, 4, 1}, {0, 0, 9.4f}},
    };
    for (const Case& c : cases) {
        BoxCollider* t = Box("Target", c.target, c.targetSize);
        if (c.degreesAboutX != 0) t->transform()->setRotation(Quaternion::AngleAxis(c.degreesAboutX, {1, 0, 0}));
        BoxCollider* r = Box("Reference", c.reference, c.referenceSize);
        Assembler::Against(t, r, c.direction);
        SCOPED_TRACE(c.what);
        ExpectVec(t->transform()->position(), c.expected);
        engine::Object::DestroyImmediate(t->node());
        engine::Object::DestroyImmediate(r->node());
    }
}

TEST_F(Moves, AgainstWithPositionsAndBounds) {
    BoxCollider* table = Slab("Table", 10, {4, 4, 1});
    Node* marker = Node::Create("Marker");
    marker->transform()->setPosition({1, 2, 0});
    Assembler::OnTopOf(marker, table);  // the position 0.1 above the top face
    ExpectVec(marker->transform()->position(), {1, 2, 9.9f});
    Node* pin = Node::Create("Pin");
    pin->transform()->setPosition({0, 0, 20});
    Assembler::Against(marker, pin, Vector3::forward());
    ExpectVec(marker->transform()->position(), {1, 2, 19.9f});
    Assembler::Against(Bounds({1, 2, 19}, {2, 2, 2}), marker, Bounds({0, 0, 30}, {2, 2, 2}), nullptr,
                       Vector3::forward());  // bottom face 20 onto top face 29
    ExpectVec(marker->transform()->position(), {1, 2, 28.8f});
    BoxCollider* box = Slab("Box", 0, {1, 1, 1});
    Assembler::Against(box, pin, Vector3::forward());  // bottom face onto the pin's position
    EXPECT_NEAR(Bottom(box), 19.9f, 1e-4f);
    Assembler::Against(static_cast<engine::Collider*>(nullptr), table, Vector3::forward());  // nothing moved
}

TEST_F(Moves, LiftingHangsTheBoxUnderTheCeilingAndRecordsItOnce) {
    BoxCollider* a = Slab("A", 0, {1, 1, 1}, world);
    Assembler::Lift(a);  // no hands: the box's own top face is the ceiling
    EXPECT_NEAR(Top(a), 0.1f, 1e-5f);
    Assembler::Lift(a);
    EXPECT_NEAR(Top(a), 0.2f, 1e-5f);
    ASSERT_EQ(Assembler::liftedList.size(), 1u);

    Hands({-10, -2});
    BoxCollider* b = Slab("B", 0, {1, 1, 1}, world, 5);
    Assembler::Lift(b);  // under the lowest hand above it, hung under the lifted A
    EXPECT_NEAR(Top(b), Bottom(a) + 0.1f, 1e-5f);
    Assembler::liftedList.clear();
    BoxCollider* c = Slab("C", 0, {1, 1, 1}, world, 10);
    Assembler::Lift(c);
    EXPECT_NEAR(Top(c), -1.9f, 1e-5f);

    Node* meshCell = Node::Create("Mesh");
    Assembler::Lift(meshCell->AddComponent<engine::MeshCollider>());  // not a box: nothing
    Assembler::Lift(nullptr);
    EXPECT_EQ(Assembler::liftedList.size(), 1u);

    // A turned cell is lifted along the world's depth axis like any other.
    Assembler::liftedList.clear();
    BoxCollider* turned = Slab("Turned", 0, {1, 1, 1}, world, 20);
    turned->transform()->setRotation(Quaternion::AngleAxis(90, {1, 0, 0}));
    Assembler::Lift(turned);
    EXPECT_NEAR(Top(turned), -1.9f, 1e-4f);
    ExpectVec(turned->transform()->position(), {20, 0, -1.4f});
}

namespace {

// A on a table (aggregated into it) with B aggregated into A; C rests on A
// without being aggregated, and D is aggregated into C. The stack's top face
// (B's) is at z 0; hands hang at -10 and -2.
struct SmartLift : Moves {
    BoxCollider* table = Slab("Table", 3, {10, 10, 1}, world);
    BoxCollider* a = Slab("A", 1.9f, {4, 4, 1}, table->node());
    BoxCollider* b = Slab("B", 0, {1, 1, 1.8f}, a->node(), -1);
    BoxCollider* c = Slab("C", 0.8f, {1.5f, 1.5f, 1}, world, 1);
    BoxCollider* d = Slab("D", 0.1f, {1, 1, 0.6f}, c->node(), 1);
    SmartLift() {
        Hands({-10, -2});
        assembler->debug = true;
    }
};

}  // namespace

TEST_F(SmartLift, TheStackMovesAsOneBlockUnderTheHandsAndFallsBackLowestFirst) {
    Colliders moved = assembler->SmartLiftCollider(a);
    EXPECT_EQ(moved, (Colliders{a, c}));
    // Every cell moved by the same -1.9: the stack's top face is 0.1 under the hand at -2.
    EXPECT_NEAR(Top(b), -1.9f, 1e-4f);
    EXPECT_NEAR(Top(a), 0, 1e-4f);
    EXPECT_NEAR(Top(c), -1.1f, 1e-4f);
    EXPECT_NEAR(Top(d), -1.8f, 1e-4f);
    ASSERT_EQ(Assembler::liftedList.size(), 2u);
    EXPECT_EQ(Assembler::liftedList[0].get(), a);
    EXPECT_EQ(Assembler::liftedList[1].get(), c);
    EXPECT_EQ(a->node()->parent(), world);  // detached from the table
    EXPECT_EQ(c->node()->parent(), world);
    EXPECT_EQ(b->node()->parent(), a->node());
    EXPECT_EQ(d->node()->parent(), c->node());

    // Lifted already: nothing more.
    EXPECT_TRUE(assembler->SmartLiftCollider(a).empty());
    EXPECT_NEAR(Top(a), 0, 1e-4f);

    // A, the lower, falls first onto the table; C then lands on A, into which it goes.
    assembler->Trig();
    EXPECT_TRUE(Assembler::liftedList.empty());
    EXPECT_NEAR(Bottom(a), 2.9f, 1e-4f);
    EXPECT_NEAR(Bottom(c), 1.8f, 1e-4f);
    EXPECT_NEAR(Bottom(d), 0.7f, 1e-4f);
    EXPECT_EQ(a->node()->parent(), table->node());
    EXPECT_EQ(c->node()->parent(), a->node());
    EXPECT_LT(At("AssembleCollider : A"), At("AssembleCollider : C"));
    EXPECT_NE(At("Assembling A along (0.00, 0.00, 1.00)"), std::string::npos) << log.text();
    EXPECT_NE(At("Aggregating C with A"), std::string::npos);
}

TEST_F(Moves, ThreeBoxesLiftedTogetherFallLowestFirstEachIntoTheOneBelow) {
    Hands({-5});
    BoxCollider* table = Slab("Table", 10, {20, 20, 1}, world);
    BoxCollider* a = Slab("A", 8.9f, {4, 4, 1}, world);
    BoxCollider* b = Slab("B", 7.8f, {3, 3, 1}, world);
    BoxCollider* c = Slab("C", 6.7f, {2, 2, 1}, world);
    EXPECT_EQ(assembler->SmartLiftCollider(a), (Colliders{a, b, c}));
    EXPECT_NEAR(Top(c), -4.9f, 1e-4f);
    EXPECT_NEAR(Top(a), -2.7f, 1e-4f);
    // The walk takes the lifted list as it was: assembling each one shortens it.
    assembler->Trig();
    EXPECT_TRUE(Assembler::liftedList.empty());
    EXPECT_NEAR(Bottom(a), Top(table) - 0.1f, 1e-4f);
    EXPECT_NEAR(Bottom(b), Top(a) - 0.1f, 1e-4f);
    EXPECT_NEAR(Bottom(c), Top(b) - 0.1f, 1e-4f);
    EXPECT_EQ(a->node()->parent(), table->node());
    EXPECT_EQ(b->node()->parent(), a->node());
    EXPECT_EQ(c->node()->parent(), b->node());

    // Lifted one by one, the higher first: still the lower lands first.
    assembler->LiftCollider(c);
    assembler->LiftCollider(a);
    assembler->Trig();
    EXPECT_NEAR(Bottom(a), Top(table) - 0.1f, 1e-4f);
    EXPECT_NEAR(Bottom(c), Top(b) - 0.1f, 1e-4f);
}

TEST_F(SmartLift, OnlyAssemblableCellsAreLifted) {
    auto* assemblable = Filter("Assemblable");
    assembler->filterAssemblable = engine::Ref<Brelum::Varevor::Ability>(assemblable);
    assembler->SetStatics();
    EXPECT_TRUE(assembler->SmartLiftCollider(a).empty());
    Able(a, "Assemblable");
    EXPECT_EQ(assembler->SmartLiftCollider(a), Colliders{a});  // C is not assemblable: it stays
    EXPECT_NEAR(Top(c), 0.8f, 1e-4f);
    assembler->pointed = engine::Ref<engine::Collider>(c);
    assembler->Lifting();  // not assemblable: nothing
    EXPECT_FALSE(Lifted(c));
}

TEST_F(Moves, AChildStickingOutOfTheFootprintIsReassembledAloneBeforeTheCellFalls) {
    BoxCollider* table = Slab("Table", 3, {20, 20, 1}, world);
    BoxCollider* p = Slab("P", 1.9f, {2, 2, 1}, world);
    BoxCollider* out = Slab("Out", 0.8f, {2, 2, 1}, p->node(), 1.5f);     // reaches past P's right side
    BoxCollider* in = Slab("In", 0.8f, {0.8f, 0.8f, 1}, p->node(), -0.5f);  // within P's footprint
    assembler->debug = true;
    assembler->LiftCollider(p);
    ASSERT_TRUE(Lifted(p));
    assembler->Trig();
    EXPECT_TRUE(Assembler::liftedList.empty());
    EXPECT_EQ(p->node()->parent(), table->node());
    EXPECT_NEAR(Bottom(p), 2.9f, 1e-4f);
    EXPECT_EQ(in->node()->parent(), p->node());  // fell with the cell
    EXPECT_NEAR(Bottom(in), 1.8f, 1e-4f);
    EXPECT_EQ(out->node()->parent(), table->node());  // on its own, into the box that holds it
    EXPECT_LT(At(" - Out"), At("Assembling P"));
    EXPECT_LT(At("Assembling Out"), At("Assembling P"));
}

TEST_F(Moves, DestroyedLiftedCellsStayListedAndAreSkipped) {
    BoxCollider* table = Slab("Table", 3, {20, 20, 1}, world);
    BoxCollider* gone = Slab("Gone", 1.9f, {1, 1, 1}, world, -3);
    BoxCollider* kept = Slab("Kept", 1.9f, {1, 1, 1}, world, 3);
    assembler->LiftCollider(gone);
    assembler->LiftCollider(kept);
    engine::Object::Destroy(gone->node());
    eng.Step();  // destroyed at the end of the frame, its memory released
    EXPECT_EQ(Assembler::liftedList.size(), 2u);
    EXPECT_NEAR(Assembler::GetCeilingAlt(0, kept), 0, 1e-5f);
    assembler->Trig();
    EXPECT_EQ(kept->node()->parent(), table->node());
    ASSERT_EQ(Assembler::liftedList.size(), 1u);  // the destroyed entry stays
    EXPECT_EQ(Assembler::liftedList.front().get(), nullptr);
    EXPECT_FALSE(Lifted(kept));
}

TEST_F(Moves, NothingUnderneathLeavesTheCellInPlaceAndUnlifted) {
    BoxCollider* x = Slab("X", 0, {1, 1, 1}, world);
    assembler->LiftCollider(x);
    const Vector3 at = x->transform()->position();
    assembler->Assemble(x);
    EXPECT_TRUE(log.contains("| Error   | Error in Assemble no UnderneathCollider.")) << log.text();
    ExpectVec(x->transform()->position(), at);
    EXPECT_FALSE(Lifted(x));

    // With a box on the world root the cell rests against it, without aggregation.
    auto* ground = world->AddComponent<BoxCollider>();
    ground->setCenter({50, 0, 20});
    ground->setSize({1, 1, 2});  // top face at z 19, off to the side
    assembler->Assemble(x);
    EXPECT_NEAR(Bottom(x), 18.9f, 1e-4f);
    EXPECT_EQ(x->node()->parent(), world);

    log.clear();
    Assembler::Fall(x);
    EXPECT_TRUE(log.contains("Error in Gravity no UnderneathCollider."));
    EXPECT_NEAR(Bottom(x), 18.9f, 1e-4f);
}

TEST_F(Moves, FallRestsOnTheNearestPalpableBoxWithoutAggregating) {
    BoxCollider* table = Slab("Table", 10, {10, 10, 1}, world);
    BoxCollider* glass = Slab("Glass", 5, {4, 4, 1}, world);
    BoxCollider* x = Slab("X", 0, {1, 1, 1}, world);
    Assembler::Fall(x);
    EXPECT_NEAR(Bottom(x), 4.9f, 1e-4f);
    auto* palpable = Filter("Palpable");
    Able(table, "Palpable");
    Able(x, "Palpable");  // its own box counts in its composed box
    assembler->filterPalpable = engine::Ref<Brelum::Varevor::Ability>(palpable);
    assembler->SetStatics();
    Assembler::ReFall(x, false);  // lifted, then falls through the glass onto the palpable table
    EXPECT_NEAR(Bottom(x), 9.9f, 1e-4f);
    EXPECT_EQ(x->node()->parent(), world);
    EXPECT_TRUE(Lifted(x));  // a fall is not an assembly
    (void)glass;
}

TEST_F(Moves, ParentsAreReassembledOnlyWhileTheEnvelopeHasChanged) {
    Slab("Table", 3, {10, 10, 1}, world);
    BoxCollider* p = Slab("P", 1.9f, {4, 4, 1}, world);
    BoxCollider* b = Slab("B", 0.8f, {2, 2, 1}, p->node());
    BoxCollider* layer = Box("Layer", b->transform()->position(), {2, 2, 0.5f}, b->node());
    assembler->debug = true;
    assembler->RecursiveAssembleParent(b);  // B's envelope is its layer: nothing changed around it
    EXPECT_TRUE(log.contains("Assembling B"));
    EXPECT_FALSE(log.contains("Assembling P"));
    EXPECT_EQ(b->node()->parent(), p->node());

    engine::Object::DestroyImmediate(layer->node());
    log.clear();
    assembler->RecursiveAssembleParent(b);  // without content its envelope differs: P follows
    EXPECT_TRUE(log.contains("Assembling B"));
    EXPECT_TRUE(log.contains("Assembling P"));
}
