// Aggregation: where a landed cell goes, the automatic binding into an inside
// world, the envelope of a box and the resizes to it.
#include <string>
#include <vector>

#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/binder.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"
#include "scene.hpp"

using Brelum::Aggregate;
using Brelum::Assembler;
using Brelum::fractal;
using namespace assembly_tests;

namespace Brelum::AggregationFixture {
// The value an outside cell carries, and the input of a cell that lands in its inside world.
class Level : public Function {
public:
    float level = 0;
    // Running the cell does nothing: the test sets the value directly, and it travels through the
    // field registered below.
    void Trig() override {}
};
class Display : public Function {
public:
    float amount = 0;
    void Trig() override {}
};
class Runs : public Function {
public:
    int runs = 0;
    // Counts rather than sets a flag, so that a cell stimulated twice shows up as 2 instead of
    // passing as "stimulated".
    void Trig() override { ++runs; }
};
// The strings "level" and "amount" are the names Expose later receives as genes, so a field
// renamed here must be renamed in those calls too. Runs is read directly by the tests and is not
// registered.
ENGINE_TYPE(Level, Function) { r.field("level", &Level::level); }
ENGINE_TYPE(Display, Function) { r.field("amount", &Display::amount); }
}  // namespace Brelum::AggregationFixture

namespace {

using Brelum::AggregationFixture::Display;
using Brelum::AggregationFixture::Level;
using Brelum::AggregationFixture::Runs;
using Colliders = Assembler::Colliders;

struct Aggregation : StackingService {
    // Makes one field of a component reachable from its cell: the transmitter holds the component
    // and the field's registered name. The binding test gives one to the outside cell and one to
    // each landing cell.
    static void Expose(Node* cell, engine::Object* object, const std::string& gene) {
        auto* t = cell->AddComponent<Brelum::Transmitter>();
        t->Cell = engine::Ref<engine::Object>(object);
        t->Gene = gene;
    }
};

}  // namespace

TEST_F(Aggregation, ACellGoesIntoTheNearestBoxThatHoldsItsFootprintElseTheNearest) {
    BoxCollider* table = Slab("Table", 10, {10, 10, 1}, world);
    BoxCollider* plate = Slab("Plate", 8.9f, {1, 1, 1}, world);  // nearer, smaller than the cell
    BoxCollider* x = Slab("X", 0, {2, 2, 1}, world);
    // Candidates are listed nearest first. The 1 by 1 plate cannot hold a 2 by 2 footprint, so the
    // search goes on to the 10 by 10 table; with the plate alone the nearest is taken although it
    // is too small, and an empty list gives null.
    EXPECT_EQ(Assembler::GetBoxColliderToAggregateWith(x, {plate, table}), table);
    EXPECT_EQ(Assembler::GetBoxColliderToAggregateWith(x, {plate}), plate);
    EXPECT_EQ(Assembler::GetBoxColliderToAggregateWith(x, {}), nullptr);

    Assembler::Assemble(x, aggregator, false);
    EXPECT_NEAR(Bottom(x), 8.8f, 1e-4f);  // rests on the plate
    EXPECT_EQ(x->node()->parent(), table->node());  // but belongs to the table
    // Beside the table, only a plate under it: into the plate.
    BoxCollider* stand = Slab("Stand", 8.9f, {1, 1, 1}, world, 20);
    // The trailing 20 puts Y at the same place as Stand, away from the table. Stand is again
    // smaller than the cell, so this reaches the fallback to the nearest box through a full
    // Assemble.
    BoxCollider* y = Slab("Y", 0, {2, 2, 1}, world, 20);
    Assembler::Assemble(y, aggregator, false);
    EXPECT_EQ(y->node()->parent(), stand->node());
}

TEST_F(Aggregation, AnInsideObjectIsJudgedByItsOutsideBoxFootprint) {
    BoxCollider* table = Slab("Table", 10, {10, 10, 1}, world);
    BoxCollider* plate = Slab("Plate", 8.9f, {2, 2, 1}, world);
    BoxCollider* outside = Slab("Outside", 0, {4, 4, 1}, world);
    BoxCollider* inside = Box("Inside", outside->transform()->position(), {1, 1, 1}, outside->node());
    auto* fo = outside->node()->AddComponent<fractal>();
    auto* fi = inside->node()->AddComponent<fractal>();
    EXPECT_EQ(Assembler::GetBoxColliderToAggregateWith(inside, {plate, table}), plate);  // a plain 1 by 1 box
    // Both ends of the pair hold the same two references, so either fractal leads to the inside
    // and to the outside. Before this link the 1 by 1 box fits the 2 by 2 plate; after it the 4 by
    // 4 outside counts, and only the table is large enough.
    fo->inside = fi->inside = engine::Ref<fractal>(fi);
    fo->outside = fi->outside = engine::Ref<fractal>(fo);
    EXPECT_EQ(Assembler::GetBoxColliderToAggregateWith(inside, {plate, table}), table);  // the 4 by 4 outside
}

TEST_F(Aggregation, TheRootMustLieInTheWorld) {
    // Stray is created without a parent and so lies outside the world, while Home is a child of
    // it. The first may not serve as root as long as a world is given.
    Node* stray = Node::Create("Stray");
    Node* home = Node::Create("Home", world);
    Node* cell = Node::Create("Cell");
    cell->transform()->setPosition({1, 2, 3});
    Aggregate::_Aggregate(cell, stray, world, nullptr, false, false);
    EXPECT_EQ(cell->parent(), world);
    Aggregate::_Aggregate(cell, home, world, nullptr, false, false);
    EXPECT_EQ(cell->parent(), home);
    Aggregate::_Aggregate(cell, nullptr, world, nullptr, false, false);
    EXPECT_EQ(cell->parent(), world);
    Aggregate::_Aggregate(cell, stray, nullptr, nullptr, false, false);  // no world: the root as given
    EXPECT_EQ(cell->parent(), stray);
    // The cell has changed parent four times by now; its world position must come through each
    // move unchanged.
    ExpectVec(cell->transform()->position(), {1, 2, 3});

    // The block form needs both its cell and its root.
    aggregator->cell = engine::Ref<Node>(cell);
    // Only the cell is set at this point, so the run must leave the parent from the previous call
    // in place.
    aggregator->Trig();
    EXPECT_EQ(cell->parent(), stray);
    aggregator->root = engine::Ref<Node>(home);
    aggregator->Trig();
    EXPECT_EQ(cell->parent(), home);
}

TEST_F(Aggregation, MissingAggregatorParentOrWorldAreReported) {
    BoxCollider* x = Slab("X", 0, {1, 1, 1}, world);
    BoxCollider* box = Slab("Box", 2, {3, 3, 1}, world);
    // Without an aggregator the call warns and leaves the cell where it was, instead of failing.
    Assembler::Aggregate(nullptr, x, box, false);
    EXPECT_TRUE(log.contains("| Warning | Aggregator is missing in Assembler"));
    EXPECT_EQ(x->node()->parent(), world);
    Assembler::Aggregate(aggregator, x, box, false);
    EXPECT_EQ(x->node()->parent(), box->node());
    EXPECT_FALSE(aggregator->debug);  // its own flag is given back
    Assembler::Aggregate(aggregator, x, nullptr, true);  // nothing to rest in: back under the world
    EXPECT_EQ(x->node()->parent(), world);

    // Cleared only now because the calls above still need it to put the cell back under the world.
    aggregator->world.reset();
    aggregator->UnAggregate(x->node());
    EXPECT_TRUE(log.contains("| Error   | World missing in Aggregator"));
    Aggregate::UnAggregate(x->node(), nullptr);
    EXPECT_TRUE(log.contains("| Error   | World missing in UnAggregate"));
    // The static form takes the world as an argument, so whatever node is passed becomes the
    // parent, here the box.
    Aggregate::UnAggregate(x->node(), box->node());
    EXPECT_EQ(x->node()->parent(), box->node());
}

TEST_F(Aggregation, AnAutoBindableCellLandingInAnInsideWorldGetsTheOutsideValueOnce) {
    // The pair: an outside cell exposing a level, and its inside object.
    Node* outside = Node::Create("Outside", world);
    Node* inside = Node::Create("Inside", outside);
    auto* fo = outside->AddComponent<fractal>();
    auto* fi = inside->AddComponent<fractal>();
    fo->inside = fi->inside = engine::Ref<fractal>(fi);
    fo->outside = fi->outside = engine::Ref<fractal>(fo);
    auto* level = outside->AddComponent<Level>();
    level->level = 7.5f;
    Expose(outside, level, "level");
    // The landing cell: a display input and a trigger that counts its runs (no watchdog).
    auto cellWithDisplay = [&](const std::string& name, Display** display, Runs** runs) {
        Node* n = Node::Create(name, world);
        auto* t = n->AddComponent<Brelum::Trigger>();
        t->threshold = 0;
        *runs = n->AddComponent<Runs>();
        // The trigger runs the counter, so each stimulation of the cell adds one to it.
        t->func.emplace_back(*runs);
        *display = n->AddComponent<Display>();
        Expose(n, *display, "amount");
        return n;
    };
    Node* binderCell = Node::Create("AutoBinder");
    binderCell->AddComponent<Brelum::Trigger>();
    auto* binder = binderCell->AddComponent<Brelum::Binder>();

    Display* display = nullptr;
    Runs* runs = nullptr;
    Node* cell = cellWithDisplay("Cell", &display, &runs);
    Brelum::Varevor::Ability_::AddAbility(cell, "Filter AutoBindable");
    // The cell carries the ability and its new parent is the inside of a linked pair, so the
    // binder copies the outside's 7.5 from "level" to the cell's "amount".
    Aggregate::_Aggregate(cell, inside, world, binder, false, true);
    EXPECT_EQ(cell->parent(), inside);
    EXPECT_EQ(display->amount, 7.5f);
    EXPECT_EQ(runs->runs, 1);  // the binder's run stimulates it; nothing stimulates it again
    EXPECT_EQ(binder->source.get(), nullptr);  // left unbound
    EXPECT_EQ(binder->target.get(), nullptr);
    EXPECT_TRUE(log.contains("AutoBind de Cell"));

    // A binder that does not stimulate by itself: the aggregation does, once.
    binder->stimulator = false;
    Display* quiet = nullptr;
    Runs* quietRuns = nullptr;
    Node* second = cellWithDisplay("Second", &quiet, &quietRuns);
    Brelum::Varevor::Ability_::AddAbility(second, "Filter AutoBindable");
    Aggregate::_Aggregate(second, inside, world, binder, false, false);
    EXPECT_EQ(quiet->amount, 7.5f);
    // Still exactly one run: whichever of the binder and the aggregation stimulates the cell, the
    // total must not change.
    EXPECT_EQ(quietRuns->runs, 1);
    binder->stimulator = true;

    // Without the ability, or into an ordinary box: no binding.
    Display* plain = nullptr;
    Runs* plainRuns = nullptr;
    Node* third = cellWithDisplay("Third", &plain, &plainRuns);
    // Each of the two calls lacks one condition: first the right parent without the ability, then
    // the ability with the outside cell as parent. The checks after both cover them together,
    // since a binding in either would leave 7.5 in the display.
    Aggregate::_Aggregate(third, inside, world, binder, false, false);
    Brelum::Varevor::Ability_::AddAbility(third, "Filter AutoBindable");
    Aggregate::_Aggregate(third, outside, world, binder, false, false);
    EXPECT_EQ(plain->amount, 0);
    EXPECT_EQ(plainRuns->runs, 0);
}

TEST_F(Aggregation, TheEnvelopeAndWhetherABoxHasEvolved) {
    BoxCollider* box = Box("Box", {0, 0, 0}, {3, 1, 1}, world);
    Box("Left", {-1, 0, -0.5f}, {1, 1, 1}, box->node());
    Box("Right", {1, 0, -0.5f}, {1, 1, 1}, box->node());
    // The children span -1.5 to 1.5 in width and -1 to 0 in depth, which gives a width of 3 and a
    // depth centre of -0.5.
    Bounds envelope = Assembler::GetResizedToChildrenBounds(box);
    ExpectVec(envelope.center, {0, 0, -0.5f});
    ExpectVec(envelope.size, {3, 1, 1});
    // The flags choose the axes to compare, in the order x, y, z. Width and height already match
    // the envelope, so only the depth comparison sees a change.
    EXPECT_FALSE(Assembler::HasBoundsEvolved(box, true, true, false));
    EXPECT_TRUE(Assembler::HasBoundsEvolved(box, false, false, true));  // its depth centre is 0, theirs -0.5

    struct Case {
        float offset;
        bool x, y, z, evolved;
    };
    // A shift of 0.01 counts as a change and 0.005 does not. The shift is along x only, so even
    // 0.5 goes unnoticed when just y, or no axis, is compared.
    for (Case c : std::vector<Case>{{0.01f, true, false, false, true},
                                    {0.005f, true, false, false, false},
                                    {0.5f, false, true, false, false},
                                    {0.5f, false, false, false, false}}) {
        // The depth centre is set to the children's -0.5, leaving the x offset as the only
        // difference.
        box->setCenter({c.offset, 0, -0.5f});
        EXPECT_EQ(Assembler::HasBoundsEvolved(box, c.x, c.y, c.z), c.evolved) << "offset " << c.offset;
    }
    // Differences of 0.009 in centre and size are within the tolerance, and the large ones in
    // depth are skipped by the last flag.
    EXPECT_TRUE(Assembler::AreEqualBounds(Bounds({0, 0, 0}, {1, 1, 1}), Bounds({0.009f, 0, 5}, {1, 1.009f, 9}),
                                          true, true, false));

    // Without enabled first-level children the envelope is the visual box.
    BoxCollider* bare = Box("Bare", {5, 0, 0}, {2, 2, 1}, world);
    BoxCollider* off = Box("Off", {5, 0, 0}, {9, 9, 1}, bare->node());
    // Were the disabled 9 by 9 child still counted, the envelope would be 9 wide. The expected
    // result is the label's rectangle, 4 by 3 without depth and centred at 6, not the box's own 2
    // by 2 at 5.
    off->setEnabled(false);
    Node* label = Node::Create("Label", bare->node());
    auto* rect = label->AddComponent<engine::RectTransform>();
    rect->sizeDelta = {4, 3};
    label->transform()->setPosition({6, 0, 0});
    envelope = Assembler::GetResizedToChildrenBounds(bare);
    ExpectVec(envelope.center, {6, 0, 0});
    ExpectVec(envelope.size, {4, 3, 0});
}

TEST_F(Aggregation, ResizeTasksStartedByNameFitTheBoxesUpToTheOutermost) {
    BoxCollider* outer = Box("Outer", {0, 0, 0}, {1, 1, 1}, world);
    BoxCollider* inner = Box("Inner", {0, 0, 0}, {1, 1, 1}, outer->node());
    Box("A", {-2, 0, 0}, {1, 1, 1}, inner->node());
    Box("B", {2, 1, 0}, {1, 1, 1}, inner->node());
    assembler->debug = true;
    // The task is found by a string, so a renamed method would still compile; the validity check
    // stops the test in that case.
    engine::TaskHandle h = assembler->StartTask("RecursiveResizeColliderToChildren", engine::Value(inner));
    ASSERT_TRUE(h.valid());
    eng.Run(30);
    EXPECT_TRUE(h.finished());
    // A covers -2.5 to -1.5 in x and -0.5 to 0.5 in y, B covers 1.5 to 2.5 and 0.5 to 1.5.
    // Together that is 5 by 2, centred at 0.5 in height.
    ExpectVec(inner->bounds().size, {5, 2, 1}, 1e-3f);
    ExpectVec(inner->bounds().center, {0, 0.5f, 0}, 1e-3f);
    ExpectVec(outer->bounds().size, {5, 2, 1}, 1e-3f);  // fitted to Inner afterwards
    EXPECT_TRUE(log.contains("Updating Inner envelopp"));
    // The order matters: Outer is fitted to Inner's box, so resizing it first would use Inner's
    // old 1 by 1 size.
    EXPECT_LT(log.text().find("Updating Inner"), log.text().find("Updating Outer"));

    // The collider form ends at once for anything but a box.
    Node* meshCell = Node::Create("Mesh");
    engine::TaskHandle none =
        assembler->StartTask("ResizeColliderToChildren", engine::Value(meshCell->AddComponent<engine::MeshCollider>()));
    // Checked without running the engine in between, so the task must finish within the start call
    // itself.
    EXPECT_TRUE(none.finished());
}
