// The type registry: declaration, look-up by name, member access, methods, tasks, creation.
#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/types.hpp"

namespace TypesTest {

// A block-like base and a derived component, declared as other folders do.
class Function : public engine::Component {
public:
    int status = 0;
    bool debug = false;
    virtual void Trig() {}
};
ENGINE_TYPE(Function, engine::Component) {
    r.field("status", &Function::status).field("debug", &Function::debug).method("Trig", &Function::Trig);
}

class PLUS : public Function {
public:
    float x = 0, y = 0, output = 0;
    void Trig() override { output = x + y; }
};
ENGINE_TYPE(PLUS, Function) {
    r.field("x", &PLUS::x).field("y", &PLUS::y).field("output", &PLUS::output).method("Trig", &PLUS::Trig);
}

}  // namespace TypesTest

namespace {

using namespace engine;

TEST(TypesQuick, DeclaredComponentIsFoundAndWritten) {
    Engine eng;
    const TypeInfo* t = Types::Find("TypesTest.PLUS");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name(), "PLUS");
    EXPECT_EQ(t->namespaceName(), "TypesTest");
    EXPECT_EQ(t->library(), "TypesTest");
    EXPECT_TRUE(t->isComponent());
    EXPECT_TRUE(t->isSubclassOf(Types::Find("TypesTest.Function")));
    EXPECT_TRUE(t->isSubclassOf(TypeOf<Component>()));
    Node* n = Node::Create("n");
    Component* c = n->AddComponent(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->typeInfo(), t);
    std::string err;
    EXPECT_TRUE(Types::Set(c, "x", 2.0f, &err)) << err;
    EXPECT_TRUE(Types::Set(c, "y", 3.5f, &err)) << err;
    EXPECT_FALSE(Types::Set(c, "x", 2.0, &err));  // a double is not a float
    EXPECT_FALSE(err.empty());
    Types::Invoke(c, "Trig");
    EXPECT_EQ(Types::Get(c, "output"), Value(5.5f));
    EXPECT_EQ(Types::Get(c, "status"), Value(0));
    EXPECT_EQ(n->GetComponent("PLUS"), c);
    EXPECT_EQ(n->GetComponent("TypesTest.Function"), c);
}

}  // namespace

namespace {
using namespace engine;
TEST(TypesQuick, KernelTypesAreNamed) {
    EXPECT_EQ(TypeOf<Transform>()->fullName(), "engine.Transform");
    EXPECT_EQ(TypeOf<Vector3>()->fullName(), "engine.Vector3");
    EXPECT_EQ(TypeOf<Space>()->fullName(), "engine.Space");
    EXPECT_EQ(Types::Find("engine.Transform"), TypeOf<Transform>());
    EXPECT_EQ(Types::Find("System.Int32"), Types::Int32());
    EXPECT_EQ(Types::Find("mscorlib:System.String"), Types::String());
}
}  // namespace
