// What a trigger's run keeps between runs: the view of a list of several
// blocks or nerves follows every edit of the list, a frame-stepped block that
// comes into a kept list is awaited, and `inhibited` answers the gate the same
// whichever way it was written.
#include "support.hpp"

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using rt::RuntimeTest;

namespace {

struct RunViewTest : RuntimeTest {
    std::vector<std::string> rec;

    rt::Recorder* block(engine::Node* cell, const std::string& label) {
        auto* b = cell->AddComponent<rt::Recorder>();
        b->record = &rec;
        b->label = label;
        return b;
    }
    Trigger* nerve(const std::string& label) {
        engine::Node* n = engine::Node::Create(label);
        auto* t = n->AddComponent<Trigger>();
        t->func.emplace_back(block(n, label));
        return t;
    }
};

}  // namespace

// A block list of two, kept as it is by a run, then edited in each way; the
// next run walks the list as it now stands, and so do the nerves.
TEST_F(RunViewTest, AKeptListOfSeveralFollowsEveryFormOfEdit) {
    using Edit = void (*)(engine::RefList<Function>&, Function* c);
    struct Case {
        const char* what;
        Edit edit;
        std::vector<std::string> blocks;  // the second run's blocks, after the edit
    };
    const Case cases[] = {
        {"element replaced", [](engine::RefList<Function>& l, Function* c) { l[1] = c; }, {"A", "C"}},
        {"pushed", [](engine::RefList<Function>& l, Function* c) { l.push_back(c); }, {"A", "B", "C"}},
        {"first erased", [](engine::RefList<Function>& l, Function*) { l.erase(l.items().begin()); }, {"B"}},
        {"cleared", [](engine::RefList<Function>& l, Function*) { l.clear(); }, {}},
        {"assigned a list moved from",
         [](engine::RefList<Function>& l, Function* c) {
             engine::RefList<Function> other{engine::Ref<Function>(c), l.items()[0]};
             l = std::move(other);
         },
         {"C", "A"}},
        {"moved away (its storage then goes)",
         [](engine::RefList<Function>& l, Function*) { engine::RefList<Function> gone = std::move(l); }, {}},
        {"assigned a vector",
         [](engine::RefList<Function>& l, Function* c) { l = std::vector<engine::Ref<Function>>{c}; }, {"C"}},
        {"through an iterator", [](engine::RefList<Function>& l, Function* c) { *(l.begin() + 1) = c; }, {"A", "C"}},
        {"the items themselves", [](engine::RefList<Function>& l, Function* c) { l.mut().front() = c; }, {"C", "B"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (bool onNerves : {false, true}) {
            SCOPED_TRACE(onNerves ? "nerves" : "blocks");
            rec.clear();
            engine::Node* cell = engine::Node::Create(std::string("T ") + k.what);
            auto* t = cell->AddComponent<Trigger>();
            Function* a = onNerves ? static_cast<Function*>(nerve("A")) : block(cell, "A");
            Function* b = onNerves ? static_cast<Function*>(nerve("B")) : block(cell, "B");
            Function* c = onNerves ? static_cast<Function*>(nerve("C")) : block(cell, "C");
            engine::RefList<Function>& list = onNerves ? t->nerves : t->func;
            list.emplace_back(a);
            list.emplace_back(b);
            eng.Step();
            t->Trig();  // keeps the list of two
            ASSERT_EQ(rec, (std::vector<std::string>{"A", "B"}));
            eng.Step();
            rec.clear();
            k.edit(list, c);
            t->Trig();
            EXPECT_EQ(rec, k.blocks);
            eng.Step();
            rec.clear();
            t->Trig();  // and keeps the edited list
            EXPECT_EQ(rec, k.blocks);
            engine::Object::Destroy(cell);
            eng.Step();
        }
    }
}

// A kept list of several blocks, none frame-stepped, runs within the call;
// once a frame-stepped block joins it the run waits for that block, and once
// the block is destroyed the list runs within the call again.
TEST_F(RunViewTest, AFrameSteppedBlockThatJoinsAKeptListIsAwaited) {
    engine::Node* cell = engine::Node::Create("T");
    auto* t = cell->AddComponent<Trigger>();
    t->func.emplace_back(block(cell, "A"));
    t->func.emplace_back(block(cell, "B"));
    eng.Step();
    t->Trig();
    ASSERT_EQ(rec, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(t->IsPTrigger());
    auto* p = cell->AddComponent<rt::Waiter>();
    p->record = &rec;
    p->label = "P";
    p->frames = 1;
    t->func.insert(t->func.items().begin() + 1, p);
    EXPECT_TRUE(t->IsPTrigger());
    eng.Step();
    rec.clear();
    t->Trig();
    EXPECT_EQ(rec, (std::vector<std::string>{"A", "P:start"}));
    eng.Step();
    EXPECT_EQ(rec, (std::vector<std::string>{"A", "P:start", "P:end", "B"}));
    engine::Object::DestroyImmediate(p);
    EXPECT_FALSE(t->IsPTrigger());
    eng.Step();
    rec.clear();
    t->Trig();
    EXPECT_EQ(rec, (std::vector<std::string>{"A", "B"}));
}

// A trigger controlled by a condition that does not stimulate it passes only
// while not inhibited (taking the condition's value), whichever way
// `inhibited` was last written.
TEST_F(RunViewTest, InhibitedGatesTheSameWhicheverWayItIsWritten) {
    using Write = void (*)(Trigger* t, bool v);
    struct Case {
        const char* what;
        Write write;
    };
    const Case cases[] = {
        {"assigned", [](Trigger* t, bool v) { t->inhibited = v; }},
        {"assigned another trigger's",
         [](Trigger* t, bool v) {
             auto* other = engine::Node::Create("Other")->AddComponent<Trigger>();
             other->inhibited = v;
             t->inhibited = other->inhibited;
         }},
        {"by name through the registry",
         [](Trigger* t, bool v) {
             const engine::MemberInfo* m = engine::TypeOf<Trigger>()->member("inhibited");
             ASSERT_NE(m, nullptr);
             std::string error;
             ASSERT_TRUE(m->set(engine::Instance::Of(t), engine::Value(v), &error)) << error;
         }},
        {"through the types' set", [](Trigger* t, bool v) { engine::Types::Set(t, "inhibited", engine::Value(v)); }},
        {"through a kept accessor (in place after its first write)",
         [](Trigger* t, bool v) {
             static engine::MemberAccessor accessor(engine::TypeOf<Trigger>()->member("inhibited"));
             ASSERT_TRUE(accessor);
             ASSERT_TRUE(accessor.set(engine::Instance::Of(t), engine::Value(v)));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        engine::Node* cell = engine::Node::Create(std::string("T ") + k.what);
        auto* t = cell->AddComponent<Trigger>();
        auto* b = block(cell, "B");
        t->func.emplace_back(b);
        auto* control = engine::Node::Create("Control")->AddComponent<State>();
        auto* other = engine::Node::Create("Other")->AddComponent<State>();
        control->on = true;
        t->state = control;
        eng.Step();
        const bool order[] = {false, true, false};
        const int runsAfter[] = {1, 1, 2};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(order[i] ? "inhibited" : "not inhibited");
            k.write(t, order[i]);
            EXPECT_EQ(static_cast<bool>(t->inhibited), order[i]);
            EXPECT_EQ(engine::Types::Get(t, "inhibited"), engine::Value(order[i]));
            t->setStimulus(other);
            t->Trig();
            EXPECT_EQ(b->runs, runsAfter[i]);
            eng.Step();
        }
    }
}
