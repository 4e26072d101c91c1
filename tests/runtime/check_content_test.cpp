// Null tests, sameness and enabled tests; the Content value holder; the
// registered members of the component runtime reached by name.
#include "support.hpp"

#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/content.hpp"
#include "runtime/events.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using engine::Value;
using rt::RuntimeTest;

namespace {
// Each test gets a fresh fixture object from RuntimeTest. The member `eng`, stepped further down
// to move the runtime on, comes from there as well.
struct CheckTest : RuntimeTest {};
}  // namespace

// Only a missing value and the empty text are null among the plain values here: a single blank and
// the number 0 count as present. The test also goes through the raw pointer, Ref and string forms
// of the call.
TEST_F(CheckTest, IsNull) {
    engine::Node* cell = engine::Node::Create("c");
    EXPECT_TRUE(Check::isNull(Value()));
    EXPECT_TRUE(Check::isNull(Value("")));
    EXPECT_FALSE(Check::isNull(Value(" ")));
    EXPECT_FALSE(Check::isNull(Value(0)));
    EXPECT_FALSE(Check::isNull(Value(cell)));
    EXPECT_FALSE(Check::isNull(cell));
    // Both handles are taken while the node is alive and are not reset afterwards. After the
    // destroy they must read as null by themselves, which is how a stale handle is told from a
    // live one.
    Value held(cell);
    engine::Ref<engine::Node> ref(cell);
    engine::Object::DestroyImmediate(cell);
    EXPECT_TRUE(Check::isNull(held));
    EXPECT_TRUE(Check::isNull(ref));
    EXPECT_TRUE(Check::isNull(std::string()));
    EXPECT_TRUE(Check::isNull(nullptr));
}

TEST_F(CheckTest, IsSameAs) {
    struct Row {
        Value x, y;
        bool same;
    };
    engine::Node* a = engine::Node::Create("a");
    const Value listA = Value::NewList(engine::Types::Int32());
    const Value listB = Value::NewList(engine::Types::Int32());
    // Unlike kinds can be the same through their text forms, as 2 and "2" are, but a list is the
    // same only as itself. A node is not the same as the text of its name and type, so objects are
    // not compared by text.
    const Row rows[] = {
        {Value(), Value(""), true},
        {Value(), Value(1), false},
        {Value(1), Value(1.0), true},  // text forms "1" and "1"
        {Value(2), Value("2"), true},
        {Value("x"), Value("y"), false},
        {listA, listB, false},  // distinct lists, equal contents
        {listA, listA, true},
        {Value(a), Value(a), true},
        {Value(a), Value("a (engine.Node)"), false},
    };
    for (const Row& r : rows) EXPECT_EQ(Check::isSameAs(r.x, r.y), r.same) << r.x.ToString() << " / " << r.y.ToString();
}

TEST_F(CheckTest, IsEnabledLooksOnlyAtCollidersAndRenderers) {
    engine::Node* cell = engine::Node::Create("c");
    auto* behaviour = cell->AddComponent<rt::Recorder>();
    auto* collider = cell->AddComponent<engine::BoxCollider>();
    behaviour->setEnabled(false);
    collider->setEnabled(false);
    EXPECT_TRUE(Check::isEnabled(behaviour));
    EXPECT_FALSE(Check::isEnabled(collider));
    EXPECT_TRUE(Check::isEnabled(nullptr));
    collider->setEnabled(true);
    EXPECT_TRUE(Check::isEnabled(collider));
}

TEST_F(CheckTest, ContentTakesItsSceneTextAndMirrorsItsValue) {
    engine::Node* n = engine::Node::Create("c");
    // The node is switched off before the component is added, so `_value` can be filled before the
    // component is first enabled. Switching the node on then brings "42" into `value`.
    n->SetActive(false);
    auto* c = n->AddComponent<Content>();
    c->_value = "42";
    n->SetActive(true);
    EXPECT_EQ(c->value, Value(std::string("42")));
    c->value = Value(3.5);
    // The copy from `value` back to `_value` is seen after a step, so a test must step before it
    // reads the mirrored text.
    eng.Step();
    EXPECT_EQ(c->_value, "3.5");
    c->value = Value("");  // the empty text counts as missing
    eng.Step();
    EXPECT_EQ(c->_value, "");
    EXPECT_EQ(c->value.kind(), Value::Kind::Null);
    // A present value is kept when enabled.
    c->value = Value(true);
    // No step has run since `true` was assigned, and `_value` was last seen empty. If enabling
    // took the scene text again without looking at `value`, the `true` would be lost here.
    c->setEnabled(false);
    c->setEnabled(true);
    EXPECT_EQ(c->value, Value(true));
}

TEST_F(CheckTest, MembersAreReachedByName) {
    engine::Node* n = engine::Node::Create("T");
    // The cast is unchecked: it relies on the registered name leading to the Trigger type. The
    // assertion below catches only a null result.
    auto* t = static_cast<Trigger*>(n->AddComponent(engine::Types::Find("Brelum.Trigger")));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(engine::Types::Set(t, "threshold", Value(3)));
    EXPECT_EQ(t->threshold, 3);
    EXPECT_TRUE(engine::Types::Set(t, "debug", Value(true)));
    EXPECT_TRUE(t->debug);
    // Nothing in this test assigns `inhibited`, so the true read here is the trigger's own state.
    EXPECT_EQ(engine::Types::Get(t, "inhibited"), Value(true));
    auto* cond = n->AddComponent<State>();
    EXPECT_TRUE(engine::Types::Set(t, "state", Value(cond)));
    EXPECT_EQ(t->state.get(), cond);
    const engine::TypeInfo* life = engine::Types::Find("Brelum.LifeVisible");
    ASSERT_NE(life, nullptr);
    EXPECT_TRUE(life->isSubclassOf(engine::Types::Find("Brelum.State")));
    EXPECT_NE(life->field("forced"), nullptr);
    EXPECT_NE(life->field("debug"), nullptr);  // inherited from DNA
    EXPECT_TRUE(engine::Types::Find("Brelum.Function")->isAbstract());
    const engine::TypeInfo* tt = engine::Types::Find("Brelum.TriggerType");
    ASSERT_NE(tt, nullptr);
    EXPECT_EQ(tt->enumName(2), "OnExit");
    // Blocks run by name.
    auto* ev = n->AddComponent<OnEvent>();
    EXPECT_TRUE(engine::Types::Set(ev, "type", Value("position")));
    EXPECT_EQ(ev->type, "position");
    std::string error;
    // Invoke reports a failure through the error text, so an empty text after the call is the sign
    // of success.
    engine::Types::Invoke(t, "Trig", {}, &error);
    EXPECT_TRUE(error.empty()) << error;
}
