// Typed events: listeners filtered by type, recursive firing, the listener's
// pass through its own trigger's gate, moving a subscription, the Event block.
#include "support.hpp"

#include "platform/node.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using rt::RuntimeTest;

namespace {

struct EventsTest : RuntimeTest {
    // Plain pointers to the parts of one listening cell, without ownership. They can dangle once a
    // test destroys a part.
    struct Listener {
        engine::Node* cell;
        Trigger* trigger;
        OnEvent* on;
        rt::Recorder* block;
    };
    // A listening cell: trigger, one block, and an OnEvent subscribed from its enable step.
    Listener listen(const std::string& name, Trigger* source, const std::string& type = "event") {
        engine::Node* n = engine::Node::Create(name);
        // Inactive until source and type are set, because OnEvent subscribes when it is enabled
        // and needs both by then.
        n->SetActive(false);
        auto* t = n->AddComponent<Trigger>();
        auto* b = n->AddComponent<rt::Recorder>();
        // The recorder is what the listener's trigger runs, so its run count shows whether an
        // event got through the gate.
        t->func.emplace_back(b);
        auto* e = n->AddComponent<OnEvent>();
        e->source = source;
        e->type = type;
        n->SetActive(true);
        // The order must match the fields of Listener, as this is aggregate initialisation.
        return {n, t, e, b};
    }
    Trigger* source(const std::string& name, engine::Node* parent = nullptr) {
        return engine::Node::Create(name, parent)->AddComponent<Trigger>();
    }
};

}  // namespace

// Both listeners sit in the same list of the source; the type is compared only when an event is
// fired.
TEST_F(EventsTest, ListenersAreFilteredByType) {
    Trigger* s = source("S");
    auto l = listen("L", s);
    auto p = listen("P", s, "position");
    ASSERT_EQ(s->events.size(), 2u);
    s->Fire("position");
    EXPECT_EQ(l.block->runs, 0);
    EXPECT_EQ(p.block->runs, 1);
    eng.Step();
    s->Fire("event");
    EXPECT_EQ(l.block->runs, 1);
    EXPECT_EQ(p.block->runs, 1);
    eng.Step();
    s->Fire("");  // an empty name reaches every listener
    EXPECT_EQ(l.block->runs, 2);
    EXPECT_EQ(p.block->runs, 2);
    EXPECT_EQ(s->GetTypedOnEvents("position").size(), 1u);
    EXPECT_EQ(s->GetTypedOnEvents("").size(), 2u);
}

TEST_F(EventsTest, OtherBlocksInTheListRunThroughTrig) {
    Trigger* s = source("S");
    auto* plain = engine::Node::Create("B")->AddComponent<rt::Recorder>();
    s->Subscribe(plain);
    s->Subscribe(plain);
    // Subscribing the same block twice leaves one entry, so one firing runs it once.
    EXPECT_EQ(s->events.size(), 1u);
    s->Fire("");
    EXPECT_EQ(plain->runs, 1);
    s->Fire("event");  // typed: only OnEvent blocks of that type
    EXPECT_EQ(plain->runs, 1);
}

// The inactive cell is the source "Hidden", not its listener: C is an active cell outside the
// tree. Recursion therefore filters on where the sources are, not on the state of the listeners.
TEST_F(EventsTest, RecursiveFiringReachesTheSubtree) {
    Trigger* parent = source("Parent");
    Trigger* child = source("Child", parent->node());
    Trigger* hidden = source("Hidden", parent->node());
    hidden->node()->SetActive(false);
    auto a = listen("A", parent, "position");
    auto b = listen("B", child, "position");
    auto c = listen("C", hidden, "position");
    // GetFired only collects the listeners and runs nothing: A and B with recursion, A alone
    // without it.
    EXPECT_EQ(Trigger::GetFired(parent->node(), "position", true).size(), 2u);
    EXPECT_EQ(Trigger::GetFired(parent->node(), "position", false).size(), 1u);
    Trigger::Fire(parent->node(), "position", false);
    EXPECT_EQ(a.block->runs, 1);
    EXPECT_EQ(b.block->runs, 0);
    eng.Step();
    Trigger::Fire(parent->node(), "position", true);
    EXPECT_EQ(a.block->runs, 2);
    EXPECT_EQ(b.block->runs, 1);
    EXPECT_EQ(c.block->runs, 0);  // inactive cells are left out
    // A cell without a trigger: nothing.
    engine::Node* bare = engine::Node::Create("bare");
    Trigger::Fire(bare, "position", true);
    EXPECT_TRUE(Trigger::GetFired(bare, "position", true).empty());
}

// Receiving an event makes the listener's own cell both stimulator and inhibitor of its trigger,
// and records the OnEvent block as the stimulating one. That is how an event passes the gate.
TEST_F(EventsTest, ListenerBecomesItsTriggersInhibitor) {
    Trigger* s = source("S");
    auto l = listen("L", s);
    s->Fire("event");
    EXPECT_EQ(l.block->runs, 1);
    EXPECT_EQ(l.trigger->inhibitor.get(), l.cell);
    EXPECT_EQ(l.trigger->stimulator.get(), l.cell);
    ASSERT_EQ(l.trigger->stimulators.size(), 1u);
    EXPECT_EQ(l.trigger->stimulators[0].get(), l.on);
    // Another cell's stimulation is refused by row 2' ...
    eng.Step();
    engine::Node* other = engine::Node::Create("O");
    // The stimulator is now O while the inhibitor is still L's cell, and this mismatch makes the
    // trigger refuse.
    l.trigger->setStimulator(other);
    l.trigger->Trig();
    EXPECT_EQ(l.block->runs, 1);
    // ... until the gate fields are reset.
    l.trigger->inhibitor.reset();
    // The stimulator is still O; clearing the inhibitor alone is enough to let it run.
    l.trigger->Trig();
    EXPECT_EQ(l.block->runs, 2);
}

// With a condition attached, being the trigger's own listener no longer opens the gate.
TEST_F(EventsTest, ListenerUnderAConditionObeysRowOne) {
    Trigger* s = source("S");
    auto l = listen("L", s);
    auto* cond = l.cell->AddComponent<State>();
    l.trigger->state = cond;
    s->Fire("event");
    EXPECT_EQ(l.block->runs, 0);  // inhibited: only the condition itself passes
    eng.Step();
    // The gate flag is cleared by hand and the condition switched on before the same event is
    // fired again.
    l.trigger->inhibited = false;
    cond->on = true;
    s->Fire("event");
    EXPECT_EQ(l.block->runs, 1);
}

// SetSource takes a cell and finds the trigger on it. It leaves the old list before joining the
// new one, so repeating the same cell cannot produce a second entry.
TEST_F(EventsTest, SetSourceMovesTheSubscription) {
    Trigger* s1 = source("S1");
    Trigger* s2 = source("S2");
    auto l = listen("L", s1);
    l.on->SetSource(s1->node());  // the same cell: only re-subscribes
    EXPECT_EQ(s1->events.size(), 1u);
    l.on->SetSource(s2->node());
    EXPECT_TRUE(s1->events.empty());
    ASSERT_EQ(s2->events.size(), 1u);
    EXPECT_EQ(l.on->_source.get(), s2);
    // Disabling unsubscribes; enabling subscribes again.
    l.on->setEnabled(false);
    EXPECT_TRUE(s2->events.empty());
    l.on->setEnabled(true);
    EXPECT_EQ(s2->events.size(), 1u);
}

TEST_F(EventsTest, DestroyedListenerIsSkipped) {
    Trigger* s = source("S");
    auto a = listen("A", s);
    auto b = listen("B", s);
    // Only the OnEvent component is destroyed. The cell and its recorder live on, so the run count
    // of A can still be read below.
    engine::Object::DestroyImmediate(a.on);
    EXPECT_EQ(s->events.size(), 1u);  // its destruction step unsubscribed it
    s->events.emplace_back(a.on);     // a stale entry is skipped when fired
    s->Fire("event");
    EXPECT_EQ(b.block->runs, 1);
    EXPECT_EQ(a.block->runs, 0);
}

TEST_F(EventsTest, EventBlockFiresItsConfiguredType) {
    engine::Node* cell = engine::Node::Create("E");
    Trigger* own = cell->AddComponent<Trigger>();
    auto* ev = cell->AddComponent<Event>();
    // The listener's source is the trigger on the Event block's own cell, which the block has to
    // find by itself.
    auto l = listen("L", own, "deselect");
    // An Event block without a type stays silent, unlike Trigger::Fire with an empty name, which
    // reaches every listener.
    ev->Trig();  // no type: fires nothing
    EXPECT_EQ(l.block->runs, 0);
    ev->type = "deselect";
    ev->Trig();
    // The test never assigns this field; firing filled it with the trigger of the block's own
    // cell.
    EXPECT_EQ(ev->cell.get(), own);
    EXPECT_EQ(l.block->runs, 1);
    // Recursive from a parent reaches a child's listeners.
    eng.Step();
    Trigger* child = source("C", cell);
    auto lc = listen("LC", child, "deselect");
    ev->recursive = true;
    ev->Trig();
    // The recursive firing includes the cell itself, so L goes from 1 to 2 while the child's
    // listener runs for the first time.
    EXPECT_EQ(l.block->runs, 2);
    EXPECT_EQ(lc.block->runs, 1);
}

// The source and the listener have separate debug flags. The sender's entry comes from the first,
// and both entries name the source S.
TEST_F(EventsTest, DiagnosticsWithDebug) {
    Trigger* s = source("S");
    auto l = listen("L", s);
    s->debug = true;
    l.on->debug = true;
    s->Fire("event");
    EXPECT_TRUE(log.has("Firing typed event events from S (Brelum.Trigger)\n"));
    EXPECT_TRUE(log.has("Receiving event event from S (Brelum.Trigger)\n"));
    // This entry names the listener's trigger, although the test sets no debug flag on that
    // trigger.
    EXPECT_TRUE(log.has("Internal Stimulation L (Brelum.Trigger)\n"));
}
