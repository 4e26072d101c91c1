// Systemic levels: the state table, visibility, responsiveness and life of
// cells, level requests and their notification, expansion of cell pairs and
// the Visible block.
#include "support.hpp"

#include <functional>

#include "platform/camera.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "runtime/ability.hpp"
#include "runtime/fractal.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using engine::Node;

namespace {

// A cell with a fractal of the given order, a renderer, a box collider and a trigger.
fractal* makeCell(const std::string& name, Node* parent, int order) {
    // The order is written after AddComponent returns, so whatever the fractal does while it is
    // being added still sees its default order. Tests that need the order at enable time must
    // switch the component off and on again.
    Node* n = Node::Create(name, parent);
    auto* f = n->AddComponent<fractal>();
    f->systemicOrder = order;
    n->AddComponent<engine::MeshRenderer>();
    n->AddComponent<engine::BoxCollider>();
    n->AddComponent<Trigger>();
    return f;
}

// This and the two helpers below read the switch that an update sets on the component itself, not
// the fractal's own flags. They dereference the look-up directly, so the cell must carry that
// component, as the cells of makeCell do.
bool drawn(fractal* f) { return f->GetComponent<engine::Renderer>()->enabled(); }
bool responsive(fractal* f) { return f->GetComponent<engine::Collider>()->enabled(); }
bool living(fractal* f) { return f->GetComponent<Trigger>()->enabled(); }

// Counts its stimulations.
struct Counter : State {
    // Tests compare this number before and after a step with greater-than or equality instead of
    // expecting a fixed count, so one notification may evaluate isOn more than once.
    int runs = 0;
    bool isOn() override {
        ++runs;
        return true;
    }
};

// The level, the maximum and the subscriber list are statics of fractal and would carry over from
// one test to the next, so SetUp resets them before it builds the root cell that tests hang their
// cells under.
struct SystemicTest : rt::RuntimeTest {
    fractal* root = nullptr;
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        fractal::_systemicLevel = 0;
        fractal::_maxsystemicLevel = 0;
        fractal::OnSystemicLevelChangeList().clear();
        root = makeCell("root", nullptr, 0);
    }
    // Writes the level straight into the static and updates the tree from the root. The level
    // requests are bypassed, so the maximum is not consulted and a test can use level(2) while the
    // maximum is lower.
    void level(int L) {
        fractal::_systemicLevel = L;
        root->SystemicUpdate();
    }
};

}  // namespace

// The state follows from the order compared with the level. At level 2, order 1 lies below and is
// Meta, order 2 is equal and is Instance, order 3 is one above and is Class, and order 4 is
// further above and is Null. Instance and Class are the two visible states.
TEST_F(SystemicTest, StateTableAtLevelTwo) {
    struct Row {
        int order;
        SystemicState state;
        bool visible;
    };
    const Row rows[] = {{1, SystemicState::Meta, false},
                        {2, SystemicState::Instance, true},
                        {3, SystemicState::Class, true},
                        {4, SystemicState::Null, false}};
    // Cells are pushed in the order of the rows, so one index serves both lists in the checks
    // below.
    std::vector<fractal*> cells;
    for (const Row& r : rows) cells.push_back(makeCell("o" + std::to_string(r.order), root->node(), r.order));
    level(2);
    EXPECT_TRUE(root->visible);  // a root is always visible
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(rows[i].order);
        EXPECT_EQ(cells[i]->systemicState, rows[i].state);
        EXPECT_EQ(cells[i]->visible, rows[i].visible);
        EXPECT_EQ(drawn(cells[i]), rows[i].visible);
        EXPECT_EQ(responsive(cells[i]), rows[i].visible);  // active follows visibility under an active root
        EXPECT_TRUE(living(cells[i]));                     // isAliveWhen Always
    }
    EXPECT_EQ(log.count("Error"), 0);
}

// At level 2 the orders 1 to 4 give Meta, Instance, Class and Null, so the four flags of a row are
// the expected life of the four cells in that sequence. Active, for example, holds for orders 2
// and 3 and fails for orders 1 and 4.
TEST_F(SystemicTest, RulesOfLife) {
    using W = Brelum::isAliveWhen;
    struct Row {
        W rule;
        bool meta, instance, klass, null;
    };
    const Row rows[] = {
        {W::Always, true, true, true, true},         {W::Null, false, false, false, true},
        {W::Instance, false, true, false, false},    {W::Class, false, false, true, false},
        {W::Meta, true, false, false, false},        {W::NotNull, true, true, true, false},
        {W::NotInstance, true, false, true, true},   {W::NotClass, true, true, false, true},
        {W::NotMeta, false, true, true, true},       {W::Active, false, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.rule));
        std::vector<fractal*> cells;
        for (int o = 1; o <= 4; ++o) {
            cells.push_back(makeCell("c", root->node(), o));
            // The rule has to be in place before level(2), because life is worked out during the
            // update.
            cells.back()->isAliveWhen = r.rule;
        }
        level(2);
        EXPECT_EQ(cells[0]->alive, r.meta);
        EXPECT_EQ(cells[1]->alive, r.instance);
        EXPECT_EQ(cells[2]->alive, r.klass);
        EXPECT_EQ(cells[3]->alive, r.null);
        // Life must also reach the component: the cell's Trigger is enabled exactly when the cell
        // is alive.
        for (fractal* f : cells) EXPECT_EQ(living(f), f->alive);
        // The cells are removed at once, so the update for the next rule does not meet those of
        // this one.
        for (fractal* f : cells) engine::Object::DestroyImmediate(f->node());
    }
}

// Order 2 at level 2 is an Instance, which under the default rule Always would be alive. The
// pattern flag alone takes life away, and it leaves drawing and the collider as they were.
TEST_F(SystemicTest, PatternIsShownButNeverAlive) {
    fractal* p = makeCell("pattern", root->node(), 2);
    p->pattern = true;
    level(2);
    EXPECT_TRUE(p->visible);
    EXPECT_TRUE(responsive(p));
    EXPECT_FALSE(p->alive);
    EXPECT_FALSE(living(p));
}

// The child has order 2 and would be shown at level 2 directly below the root. It is hidden
// because its parent, order 1, is Meta at that level, so visibility depends on the whole chain
// above a cell.
TEST_F(SystemicTest, HiddenParentHidesChildren) {
    fractal* meta = makeCell("meta", root->node(), 1);
    fractal* child = makeCell("child", meta->node(), 2);
    level(2);
    EXPECT_FALSE(meta->visible);
    EXPECT_FALSE(child->visible);
    EXPECT_FALSE(child->active);
}

// Transparent takes the renderer away and decorative the collider, both for the flagged cell
// alone. The children ac and bc are Instances too and show that neither flag is passed down,
// unlike the hiding by an invisible parent.
TEST_F(SystemicTest, TransparentAndDecorativeInstancesKeepTheirChildren) {
    fractal* a = makeCell("a", root->node(), 2);
    fractal* ac = makeCell("ac", a->node(), 2);
    a->transparent = true;
    fractal* b = makeCell("b", root->node(), 2);
    fractal* bc = makeCell("bc", b->node(), 2);
    b->decorative = true;
    level(2);
    EXPECT_FALSE(drawn(a));
    EXPECT_TRUE(a->visible);  // stored visibility stays
    EXPECT_TRUE(drawn(ac));
    EXPECT_FALSE(responsive(b));
    EXPECT_TRUE(responsive(bc));
    // Outside the Instance state both flags are ignored.
    level(1);
    // At level 1 a cell of order 2 is in the Class state, which is still visible. The renderer and
    // the collider therefore come back although both flags are still set.
    EXPECT_TRUE(drawn(a));
    EXPECT_TRUE(responsive(b));
}

// Order 4 at level 2 is Null, so both cells are hidden. On the first the renderer goes off and the
// image beside it keeps its switch; the second has no renderer, so its image and canvas are
// switched instead.
TEST_F(SystemicTest, OnlyTheRendererIsSwitchedWhenBothExist) {
    Node* n = Node::Create("ui", root->node());
    auto* f = n->AddComponent<fractal>();
    f->systemicOrder = 4;
    auto* r = n->AddComponent<engine::MeshRenderer>();
    auto* g = n->AddComponent<engine::Image>();
    Node* m = Node::Create("uionly", root->node());
    auto* f2 = m->AddComponent<fractal>();
    f2->systemicOrder = 4;
    auto* g2 = m->AddComponent<engine::Image>();
    auto* c2 = m->AddComponent<engine::Canvas>();
    level(2);
    EXPECT_FALSE(r->enabled());
    EXPECT_TRUE(g->enabled());
    EXPECT_FALSE(g2->enabled());
    EXPECT_FALSE(c2->enabled());
}

// Order 4 is Null at level 2, so the cell is hidden and, under NotNull, dead. At level 3 it is one
// above the level, in the Class state, and both responsiveness and life return.
TEST_F(SystemicTest, ResponsivenessAndLifeOfControls) {
    Node* n = Node::Create("field", root->node());
    auto* f = n->AddComponent<fractal>();
    f->systemicOrder = 4;
    f->isAliveWhen = Brelum::isAliveWhen::NotNull;
    auto* field = n->AddComponent<engine::InputField>();
    auto* life = n->AddComponent<Life>();
    level(2);
    EXPECT_FALSE(field->interactable);
    EXPECT_FALSE(field->enabled());  // a selectable control is switched with life
    EXPECT_FALSE(life->enabled());
    level(3);
    EXPECT_TRUE(field->interactable);
    EXPECT_TRUE(field->enabled());
    EXPECT_TRUE(life->enabled());
}

// The camera is switched in one direction. Level 3 makes the order 2 cell Meta and ends its life,
// which turns the camera off; back at level 2 the cell lives again, but the update does not turn
// the camera back on.
TEST_F(SystemicTest, CameraOfADyingCellStaysOff) {
    fractal* f = makeCell("cam", root->node(), 2);
    f->isAliveWhen = Brelum::isAliveWhen::Instance;
    auto* cam = f->node()->AddComponent<engine::Camera>();
    level(2);
    EXPECT_TRUE(cam->enabled());
    level(3);
    EXPECT_FALSE(cam->enabled());
    level(2);
    EXPECT_TRUE(f->alive);
    EXPECT_FALSE(cam->enabled());
}

// A node without a fractal sits between the cell and the root. The update reports the gap in the
// log and still shows the cell instead of treating the missing parent as a hidden one.
TEST_F(SystemicTest, MissingParentFractalIsReported) {
    Node* plain = Node::Create("plain", root->node());
    fractal* f = makeCell("under", plain, 2);
    level(2);
    EXPECT_TRUE(log.has("fractal DNA missing"));
    EXPECT_TRUE(f->visible);
}

TEST_F(SystemicTest, LevelRequests) {
    fractal* a = makeCell("a", root->node(), 2);
    // The maximum is set by hand, so it does not depend on the orders of the cells made above.
    fractal::_maxsystemicLevel = 6;
    auto* sub = Node::Create("sub", root->node())->AddComponent<Counter>();
    fractal::SubscribeOnSystemicLevelChange(sub);
    fractal::SubscribeOnSystemicLevelChange(sub);  // once only
    EXPECT_EQ(fractal::OnSystemicLevelChangeList().size(), 1u);

    // A fractal of order 5 asked to go up from level 2 goes to 6, not 3.
    fractal::_systemicLevel = 2;
    // Going up is reckoned from the cell's order and not from the current level: 5 + 1 gives 6,
    // where the current level would have given 3.
    a->systemicOrder = 5;
    int runs = sub->runs;
    a->SystemicLevelUp();
    EXPECT_EQ(fractal::_systemicLevel, 6);
    EXPECT_GT(sub->runs, runs);

    // At the maximum: the level stays, the entry is written, nobody is told.
    runs = sub->runs;
    a->SystemicLevelUp();
    EXPECT_EQ(fractal::_systemicLevel, 6);
    EXPECT_TRUE(log.has("Impossible to get upper systemic level ( max=6 )"));
    EXPECT_EQ(sub->runs, runs);

    // Going down with order 1 from level 6 lands on 1 and not on 5, so this request too follows
    // the cell's order.
    a->systemicOrder = 1;
    a->SystemicLevelDown();
    EXPECT_EQ(fractal::_systemicLevel, 1);
    a->systemicOrder = 0;
    a->SystemicLevelDown();
    EXPECT_EQ(fractal::_systemicLevel, 0);
    runs = sub->runs;
    // The level is already 0, the lowest, so the request is refused like the one at the maximum:
    // an entry in the log, no notification.
    a->SystemicLevelDown();
    EXPECT_TRUE(log.has("Impossible to get lower systemic level"));
    EXPECT_EQ(sub->runs, runs);

    // The level takes the cell's order, 3. Order and level are then equal, which is the Instance
    // state.
    a->systemicOrder = 3;
    a->SetSystemicLevel();
    EXPECT_EQ(fractal::_systemicLevel, 3);
    EXPECT_EQ(a->systemicState, SystemicState::Instance);
}

// With systemicNode set, a request up or down refreshes that node at the current level instead of
// moving the level. Subscribers are told in both directions although the level stays at 2, so a
// notification does not prove that the level has changed.
TEST_F(SystemicTest, SystemicNodeRefreshesWithoutChangingTheLevel) {
    fractal* a = makeCell("a", root->node(), 2);
    fractal* b = makeCell("b", root->node(), 3);
    a->systemicNode = b->node();
    // The maximum lies above the current level 2, so the request is not turned down for being at
    // the top.
    fractal::_maxsystemicLevel = 5;
    auto* sub = Node::Create("sub", root->node())->AddComponent<Counter>();
    fractal::SubscribeOnSystemicLevelChange(sub);
    fractal::_systemicLevel = 2;
    int runs = sub->runs;
    a->SystemicLevelUp();
    EXPECT_EQ(fractal::_systemicLevel, 2);
    EXPECT_EQ(b->systemicState, SystemicState::Class);
    EXPECT_GT(sub->runs, runs);
    runs = sub->runs;
    a->SystemicLevelDown();
    EXPECT_EQ(fractal::_systemicLevel, 2);
    EXPECT_GT(sub->runs, runs);
}

// The first subscriber takes itself off the list from inside its own isOn, while the notification
// is running. The second must still be told, so the notification has to survive a change of the
// list under it.
TEST_F(SystemicTest, SubscribersMayLeaveDuringTheNotification) {
    struct Leaver : State {
        bool isOn() override {
            fractal::UnSubscribeOnSystemicLevelChange(this);
            return true;
        }
    };
    auto* a = Node::Create("l1", root->node())->AddComponent<Leaver>();
    auto* b = Node::Create("l2", root->node())->AddComponent<Counter>();
    fractal::SubscribeOnSystemicLevelChange(a);
    fractal::SubscribeOnSystemicLevelChange(b);
    // The baseline is taken after both subscriptions, so the check below sees just the
    // stimulations of the explicit notification.
    int runs = b->runs;
    fractal::OnSystemicLevelChange();
    EXPECT_GT(b->runs, runs);
    EXPECT_EQ(fractal::OnSystemicLevelChangeList().size(), 1u);
}

// A shift of the order applies to the cell and to the cells below it: a goes from 2 to 3 and b
// from 3 to 4, then both return, which keeps the distance between parent and child.
TEST_F(SystemicTest, OrdersAndInit) {
    fractal* a = makeCell("a", root->node(), 2);
    fractal* b = makeCell("b", a->node(), 3);
    a->SystemicOrderUp();
    EXPECT_EQ(a->systemicOrder, 3);
    EXPECT_EQ(b->systemicOrder, 4);
    a->SystemicOrderDown();
    EXPECT_EQ(b->systemicOrder, 3);
    fractal::_systemicLevel = 4;
    // Init places the cell one above the current level: 4 + 1 gives order 5. The maximum rises to
    // 5 with it, and order 5 at level 4 is the Class state.
    a->Init();
    EXPECT_EQ(a->systemicOrder, 5);
    EXPECT_EQ(fractal::_maxsystemicLevel, 5);
    EXPECT_EQ(a->systemicState, SystemicState::Class);
    a->startLevel = 1;
    // InitLevel still moves the level to startLevel, from 4 to 1, and besides that writes the
    // advice to use SystemicLevelUp.
    a->InitLevel();
    EXPECT_TRUE(log.has("Please Use SystemicLevelUp instead"));
    EXPECT_EQ(fractal::_systemicLevel, 1);
}

TEST_F(SystemicTest, EnableStepFindsTheRootAndRaisesTheMaximum) {
    fractal* a = makeCell("a", root->node(), 7);
    EXPECT_EQ(a->root.get(), root);
    // makeCell wrote order 7 after the component had been added, so the component is switched off
    // and on to run its enable step with that order. The maximum then reaches 7 without an update.
    a->setEnabled(false);
    a->setEnabled(true);
    EXPECT_EQ(fractal::_maxsystemicLevel, 7);
    Node* bare = Node::Create("bare");
    Node* under = Node::Create("under", bare);
    // The topmost node of this branch has no fractal, and adding the component is enough to have
    // that reported.
    under->AddComponent<fractal>();
    EXPECT_TRUE(log.has("No fractal in root"));
}

namespace {
// A cell pair: outside A with inside I below it, and content below I.
struct PairTest : SystemicTest {
    fractal *A = nullptr, *I = nullptr, *content = nullptr;
    void SetUp() override {
        SystemicTest::SetUp();
        A = makeCell("A", root->node(), 1);
        I = makeCell("I", A->node(), 2);
        content = makeCell("content", I->node(), 2);
        A->SetInside(I);
    }
};
}  // namespace

TEST_F(PairTest, LinksAndExpansion) {
    EXPECT_EQ(A->outside.get(), A);
    EXPECT_EQ(I->outside.get(), A);
    EXPECT_EQ(I->inside.get(), I);
    EXPECT_TRUE(I->IsInside());
    EXPECT_FALSE(A->IsInside());
    EXPECT_FALSE(A->IsExpanded());
    EXPECT_FALSE(I->IsExpanded());

    level(1);
    EXPECT_FALSE(I->visible);  // an inside is hidden while collapsed

    A->Expand();
    EXPECT_EQ(I->node()->parent(), root->node());
    EXPECT_EQ(A->node()->parent(), I->node());
    EXPECT_TRUE(A->IsExpanded());
    EXPECT_TRUE(I->IsExpanded());  // asked of the inside, answered for the pair
    // No level() call stands between Expand and these checks, so Expand refreshes the visibility
    // of the inside and its content by itself.
    EXPECT_TRUE(I->visible);
    EXPECT_TRUE(content->visible);

    // Expanding again does nothing.
    A->Expand();
    EXPECT_EQ(A->node()->parent(), I->node());

    A->Collapse();
    EXPECT_EQ(A->node()->parent(), root->node());
    EXPECT_EQ(I->node()->parent(), A->node());
    EXPECT_FALSE(A->IsExpanded());
    A->Collapse();
    EXPECT_EQ(I->node()->parent(), A->node());
}

TEST_F(PairTest, CellsInsideFollowTheInsidePart) {
    // A component below the inside belongs to the inside part; none on a cell without fractal.
    auto list = A->GetCellsInside<engine::BoxCollider>();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->node(), content->node());
    Node* plain = Node::Create("plain");
    auto* probe = plain->AddComponent<Counter>();
    EXPECT_TRUE(probe->GetCellsInside<engine::BoxCollider>().empty());
    EXPECT_TRUE(content->GetCellsInside<engine::BoxCollider>().empty());  // no inside
}

// The block hides an Instance by setting transparent and decorative, and each Trig takes effect at
// once without a separate update. Order 2 at level 2 matters here, because both flags count in the
// Instance state alone.
TEST_F(SystemicTest, VisibleBlock) {
    fractal* a = makeCell("a", root->node(), 2);
    fractal* b = makeCell("b", root->node(), 2);
    level(2);
    auto* v = Node::Create("vis", root->node())->AddComponent<Visible>();
    v->Target = a->node();
    v->visible = false;
    v->Trig();
    EXPECT_TRUE(a->transparent);
    EXPECT_TRUE(a->decorative);
    EXPECT_FALSE(drawn(a));
    EXPECT_FALSE(responsive(a));

    // With an ability: not drawn, collider on, "Filter Not Interceptable" carried.
    auto* ability = Node::Create("Filter Any")->AddComponent<Varevor::Ability>();
    v->Target = b->node();
    v->ability = ability;
    v->Trig();
    EXPECT_FALSE(drawn(b));
    EXPECT_TRUE(responsive(b));
    EXPECT_TRUE(Varevor::Ability_::Is(b->node(), "Filter Not Interceptable"));
    // Showing the cell again must undo everything the hiding did, including the ability put on the
    // cell.
    v->visible = true;
    v->Trig();
    EXPECT_TRUE(drawn(b));
    EXPECT_FALSE(Varevor::Ability_::Is(b->node(), "Filter Not Interceptable"));
    EXPECT_TRUE(Visible::isVisible(b->node()));
    EXPECT_FALSE(Visible::isVisible(a->node()));

    // Without fractal the target's active flag is switched.
    v->fractal = false;
    v->visible = false;
    // The single target is cleared, so the node named in Targets is the one that gets switched.
    v->Target = nullptr;
    v->Targets = {a->node()};
    v->Trig();
    EXPECT_FALSE(a->node()->activeSelf());
}

// The two questions differ when they have no subject: isSystemicState answers true and isPattern
// answers false.
TEST_F(SystemicTest, SmallBlocks) {
    auto* q = Node::Create("q", root->node())->AddComponent<isSystemicState>();
    q->Trig();
    EXPECT_TRUE(q->ans);  // no subject
    fractal* a = makeCell("a", root->node(), 2);
    level(2);
    q->Subject = a->node();
    q->state = SystemicState::Instance;
    q->Trig();
    EXPECT_TRUE(q->ans);
    // A pattern is refused although its state is still Instance. There is no update in between, so
    // the flag is read when the block runs.
    a->pattern = true;
    q->Trig();
    EXPECT_FALSE(q->ans);
    auto* p = q->node()->AddComponent<isPattern>();
    p->Trig();
    EXPECT_FALSE(p->ans);
    p->Subject = a->node();
    p->Trig();
    EXPECT_TRUE(p->ans);

    auto* s = q->node()->AddComponent<Systemics>();
    s->cell = a->node();
    // With its other settings left at their defaults, the block makes the cell its own
    // systemicNode and lowers its order from 2 to 1.
    s->Trig();
    EXPECT_EQ(a->systemicNode.get(), a->node());
    EXPECT_EQ(a->systemicOrder, 1);
}

// The condition subscribes itself to level changes and stimulates the trigger on its cell, whose
// list holds the recorder. A run of the recorder therefore stands for a notification that arrived.
TEST_F(SystemicTest, LevelChangeConditionRunsItsTrigger) {
    Node* n = Node::Create("listener", root->node());
    auto* cond = n->AddComponent<OnSystemicLevelChange>();
    auto* rec = n->AddComponent<rt::Recorder>();
    auto* trig = n->AddComponent<Trigger>();
    trig->func = {rec};
    eng.Step();
    // The trigger has already run at start, so later runs are measured against this count.
    const int afterStart = rec->runs;
    EXPECT_GE(afterStart, 1);  // at start
    EXPECT_TRUE(cond->on);
    eng.Step();
    fractal::OnSystemicLevelChange();
    EXPECT_GT(rec->runs, afterStart);
    // The subscriber list is static and outlives the node. Destroying the condition must take its
    // entry out, or the next notification would reach a destroyed component.
    engine::Object::DestroyImmediate(cond);
    EXPECT_TRUE(fractal::OnSystemicLevelChangeList().empty());
}

// The look-ups an update keeps follow the cell's components: one added after an
// update is switched by the next one, one destroyed is no longer read; a cell
// that is its own outside and one whose outside is gone are told apart.
TEST_F(SystemicTest, KeptLookUpsFollowComponentsAddedAndDestroyed) {
    struct Case {
        const char* kind;
        std::function<engine::Component*(Node*)> add;
        std::function<bool(engine::Component*)> on;  // how the update's switch shows
    };
    auto enabled = [](engine::Component* c) { return c->enabled(); };
    const std::vector<Case> cases = {
        {"image", [](Node* n) { return n->AddComponent<engine::Image>(); }, enabled},
        {"canvas", [](Node* n) { return n->AddComponent<engine::Canvas>(); }, enabled},
        {"input field",
         [](Node* n) { return n->AddComponent<engine::InputField>(); },
         [](engine::Component* c) { return static_cast<engine::InputField*>(c)->interactable && c->enabled(); }},
        {"life", [](Node* n) { return n->AddComponent<Life>(); }, enabled},
        {"level change condition", [](Node* n) { return n->AddComponent<OnSystemicLevelChange>(); }, enabled},
        {"camera", [](Node* n) { return n->AddComponent<engine::Camera>(); }, enabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Node* n = Node::Create(c.kind, root->node());
        auto* f = n->AddComponent<fractal>();
        // Order 2 with the rule Instance is shown and alive at level 2 and both hidden and dead at
        // level 3. One change of level thus switches components that follow visibility as well as
        // those that follow life.
        f->systemicOrder = 2;
        f->isAliveWhen = Brelum::isAliveWhen::Instance;
        level(2);  // shown, responsive and alive; the cell's look-ups are kept
        engine::Component* x = c.add(n);
        level(3);  // the next update finds the new component and switches it off
        EXPECT_FALSE(c.on(x));
        // The component is destroyed while the cell stays, and the two updates that follow must
        // cope with a look-up whose component is gone. The cells of earlier cases remain under the
        // root and are updated again too.
        engine::Object::DestroyImmediate(x);
        level(2);  // not read once destroyed
        level(3);
    }
    EXPECT_FALSE(log.has("Outisde null WTF"));  // each cell is its own outside
    // A pair's inside part whose outside cell is gone is reported, as before.
    fractal* in = makeCell("inside", root->node(), 2);
    fractal* out = makeCell("outside", root->node(), 2);
    // The links are set by hand in the shape SetInside gives an inside part: its inside is itself,
    // its outside another cell. Once that other cell is destroyed, the link is neither the cell
    // itself nor a living cell.
    in->inside = in;
    in->outside = out;
    engine::Object::DestroyImmediate(out->node());
    level(2);
    EXPECT_TRUE(log.has("Outisde null WTF"));
}
