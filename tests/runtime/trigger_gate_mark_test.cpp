// Every write of a gate handle (`state`, `inhibitor`, `controller`) gates the
// trigger's next run, however it is written; and the run's kept block and
// nerve answer exactly as the lists' own handles.
#include "support.hpp"

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using rt::RuntimeTest;

namespace {

struct GateMarkTest : RuntimeTest {
    struct Wired {
        engine::Node* cell;
        Trigger* trigger;
        rt::Recorder* block;
    };
    Wired make(const std::string& name) {
        engine::Node* n = engine::Node::Create(name);
        auto* t = n->AddComponent<Trigger>();
        auto* b = n->AddComponent<rt::Recorder>();
        t->func.emplace_back(b);
        return {n, t, b};
    }
};

// Every way a gate handle is written, each naming an object that shuts the
// gate for the next stimulation (whose stimulator is `caller`). The trigger
// has run before with no gate handle set, so the write must reach a trigger
// whose runs so far passed by the last row.
TEST_F(GateMarkTest, EveryWriteOfAGateHandleShutsTheGateItNames) {
    struct Ctx {
        Trigger* t;
        engine::Node* gate;  // a cell that is not the caller
        State* off;          // a condition that is off
        Trigger* other;      // a trigger whose controller is `gate`
    };
    using Write = void (*)(const Ctx&);
    struct Case {
        const char* what;
        Write write;
    };
    const Case cases[] = {
        {"controller = handle", [](const Ctx& c) { c.t->controller = engine::Ref<engine::Node>(c.gate); }},
        {"controller = object", [](const Ctx& c) { c.t->controller = c.gate; }},
        {"controller = another trigger's controller", [](const Ctx& c) { c.t->controller = c.other->controller; }},
        {"controller through SetRef", [](const Ctx& c) { SetRef(c.t->controller, c.gate); }},
        {"inhibitor = handle", [](const Ctx& c) { c.t->inhibitor = engine::Ref<engine::Node>(c.gate); }},
        {"inhibitor through SetRef", [](const Ctx& c) { SetRef(c.t->inhibitor, c.gate); }},
        {"state = a condition that is off", [](const Ctx& c) { c.t->state = c.off; }},
        {"controller by name through the registry",
         [](const Ctx& c) {
             const engine::MemberInfo* m = engine::TypeOf<Trigger>()->member("controller");
             ASSERT_NE(m, nullptr);
             std::string error;
             ASSERT_TRUE(m->set(engine::Instance::Of(c.t), engine::Value(engine::Ref<engine::Object>(c.gate)), &error))
                 << error;
         }},
        {"inhibitor by name through the registry",
         [](const Ctx& c) {
             const engine::MemberInfo* m = engine::TypeOf<Trigger>()->member("inhibitor");
             ASSERT_NE(m, nullptr);
             ASSERT_TRUE(m->set(engine::Instance::Of(c.t), engine::Value(engine::Ref<engine::Object>(c.gate))));
         }},
        {"state by name through the registry",
         [](const Ctx& c) {
             const engine::MemberInfo* m = engine::TypeOf<Trigger>()->member("state");
             ASSERT_NE(m, nullptr);
             ASSERT_TRUE(m->set(engine::Instance::Of(c.t), engine::Value(engine::Ref<engine::Object>(c.off))));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto w = make(std::string("T ") + k.what);
        engine::Node* caller = engine::Node::Create("Caller");
        engine::Node* gate = engine::Node::Create("Gate");
        auto* off = engine::Node::Create("Off")->AddComponent<State>();
        auto* other = engine::Node::Create("Other")->AddComponent<Trigger>();
        other->controller = gate;
        eng.Step();
        w.trigger->setStimulator(caller);
        w.trigger->Trig();
        ASSERT_EQ(w.block->runs, 1);
        eng.Step();
        k.write({w.trigger, gate, off, other});
        w.trigger->setStimulator(caller);
        w.trigger->Trig();
        EXPECT_EQ(w.block->runs, 1) << "ran through a gate that was written shut";
        eng.Step();
    }
}

// Once every gate handle names a destroyed object the gate passes by its
// last row again; a new write shuts it again.
TEST_F(GateMarkTest, AGateWhoseObjectsAreGonePassesUntilItIsWrittenAgain) {
    auto w = make("T");
    engine::Node* caller = engine::Node::Create("Caller");
    engine::Node* gate = engine::Node::Create("Gate");
    w.trigger->controller = gate;
    eng.Step();
    w.trigger->setStimulator(caller);
    w.trigger->Trig();
    EXPECT_EQ(w.block->runs, 0);
    engine::Object::DestroyImmediate(gate);
    eng.Step();
    w.trigger->setStimulator(caller);
    w.trigger->Trig();
    EXPECT_EQ(w.block->runs, 1);
    eng.Step();
    w.trigger->Trig();
    EXPECT_EQ(w.block->runs, 2);
    eng.Step();
    w.trigger->inhibitor = engine::Node::Create("Gate 2");
    w.trigger->setStimulator(caller);
    w.trigger->Trig();
    EXPECT_EQ(w.block->runs, 2);
}

// The kept block and nerve of a one-element list answer as the lists' own
// handles do: once destroyed they are skipped, and an object made later in
// the same memory is not reached through them.
TEST_F(GateMarkTest, AKeptElementDestroyedIsNotReachedThroughItsMemory) {
    auto w = make("T");
    auto down = make("Down");
    w.trigger->nerves.emplace_back(down.trigger);
    eng.Step();
    w.trigger->Trig();
    ASSERT_EQ(w.block->runs, 1);
    ASSERT_EQ(down.block->runs, 1);
    eng.Step();
    const void* blockAt = w.block;
    const void* nerveAt = down.trigger;
    engine::Object::DestroyImmediate(w.block);
    engine::Object::DestroyImmediate(down.trigger);
    eng.Step();  // the memory is released
    // Made after the release: the pools hand back the memory just freed.
    auto* block2 = w.cell->AddComponent<rt::Recorder>();
    auto* nerve2 = down.cell->AddComponent<Trigger>();
    auto* nerveBlock2 = down.cell->AddComponent<rt::Recorder>();
    nerve2->func.emplace_back(nerveBlock2);
    eng.Step();
    w.trigger->Trig();
    EXPECT_EQ(block2->runs, 0) << (static_cast<const void*>(block2) == blockAt ? "same memory" : "other memory");
    EXPECT_EQ(nerveBlock2->runs, 0) << (static_cast<const void*>(nerve2) == nerveAt ? "same memory" : "other memory");
    EXPECT_EQ(down.block->runs, 1);
    EXPECT_FALSE(w.trigger->IsPTrigger());
}

}  // namespace
