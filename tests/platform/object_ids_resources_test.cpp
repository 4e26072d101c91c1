// Object numbers by identity, library locations and the resource folder.
#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/libraries.hpp"
#include "platform/node.hpp"
#include "platform/object_ids.hpp"
#include "platform/render.hpp"
#include "platform/resources.hpp"
#include "platform/types.hpp"

using namespace engine;

// Checks three ways the platform hands things out: ObjectIDGenerator numbers objects by identity,
// Libraries turns a library name into a file path, and Resources finds objects by name and type.
// The numbers follow the order of the GetId calls, so reordering them changes the expected values.
// The object and resource tests need a live Engine before they create anything, while the library
// test runs without one.
TEST(ObjectIds, NumbersObjectsByIdentityFromOne) {
    Engine eng;
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    Value list = Value::NewList(Types::Int32());
    Value sameList = list;  // shares the one collection
    ObjectIDGenerator ids;
    bool first = false;
    EXPECT_EQ(ids.GetId(ObjectIDGenerator::IdentityOf(Value(a)), first), 1);
    EXPECT_TRUE(first);
    EXPECT_EQ(ids.GetId(ObjectIDGenerator::IdentityOf(list), first), 2);
    EXPECT_EQ(ids.GetId(ObjectIDGenerator::IdentityOf(Value(a)), first), 1);
    EXPECT_FALSE(first);
    // A second Value over the same collection gets the collection's number, 2, not a new one.
    EXPECT_EQ(ids.GetId(ObjectIDGenerator::IdentityOf(sameList), first), 2);
    // HasId only asks: it answers 0 for an object without a number and uses none up, so b still
    // gets 3 from the GetId below.
    EXPECT_EQ(ids.HasId(ObjectIDGenerator::IdentityOf(Value(b)), first), 0);
    EXPECT_TRUE(first);
    EXPECT_EQ(ids.GetId(ObjectIDGenerator::IdentityOf(Value(b)), first), 3);
    // Numbers, texts and structures have no identity.
    EXPECT_EQ(ObjectIDGenerator::IdentityOf(Value(3)), nullptr);
    EXPECT_EQ(ObjectIDGenerator::IdentityOf(Value("x")), nullptr);
    EXPECT_EQ(ObjectIDGenerator::IdentityOf(Value(Vector3{1, 2, 3})), nullptr);
}

TEST(Libraries, LinkedLibrariesLiveInTheProgramFile) {
    EXPECT_FALSE(Libraries::ProgramPath().empty());
    EXPECT_EQ(Libraries::Location("engine"), Libraries::ProgramPath());
    EXPECT_EQ(Libraries::Location("mscorlib"), "");  // built into the registry
    EXPECT_EQ(Libraries::Location("NoSuchLibrary"), "");
}

TEST(Resources, ObjectsByNameAndTypeAndTemplates) {
    Engine eng;
    Resources& res = eng.service<Resources>();
    Mesh* mesh = Mesh::Create("Cube");
    Texture2D* tex = Texture2D::Create(1, 1);
    res.Add("Thing", mesh);
    res.Add("Thing", tex);
    // The mesh was added first under the same name, so the type has to steer the search past it.
    EXPECT_EQ(res.Load("Thing", TypeOf<Texture>()), tex);  // derived types count
    EXPECT_EQ(res.Load("Thing", TypeOf<Mesh>()), mesh);
    // Without a type the first object added under the name is the answer.
    EXPECT_EQ(res.Load("Thing", nullptr), mesh);
    EXPECT_EQ(res.Load("Thing", TypeOf<Sprite>()), nullptr);
    EXPECT_EQ(res.Load("Other", nullptr), nullptr);
    Object::DestroyImmediate(mesh);
    EXPECT_EQ(res.Load("Thing", TypeOf<Mesh>()), nullptr);  // a destroyed object is gone

    // The carrier is itself named "Cube", so Find would meet it if it still stood in the scene.
    Node* carrier = Node::Create("Cube");
    res.AddTemplate("Cube", carrier);
    EXPECT_EQ(res.LoadTemplate("Cube"), carrier);
    EXPECT_FALSE(carrier->activeSelf());  // kept out of the running scene
    EXPECT_EQ(Node::Find("Cube"), nullptr);
    EXPECT_EQ(res.LoadTemplate("Sphere"), nullptr);
}
