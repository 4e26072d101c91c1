// Handles are one word (the object's life key) and find their object through
// the life table; lists of handles keep their items out of line and mark
// their own edits.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ref_list.hpp"

using namespace engine;

namespace {

struct Part : Component {};

struct HandleWordTest : ::testing::Test {
    Engine eng;
    void SetUp() override { Log::SetConsole(false); }
};

TEST_F(HandleWordTest, AReleasedObjectIsReachedByNoHandleWhateverTakesItsMemory) {
    // A handle answers its object's address while the memory lives (destroyed
    // or not), and nothing once it is released: a later object made in the
    // same memory is never taken for the old one, by address or by identity.
    Node* old = Node::Create("old");
    Ref<Node> h(old);
    Object::DestroyImmediate(old);
    EXPECT_EQ(h.getRaw(), old);  // destroyed, memory kept to the end of the frame
    EXPECT_FALSE(h);
    eng.Step();
    EXPECT_EQ(h.getRaw(), nullptr);
    EXPECT_TRUE(h.wasAssigned());
    // Objects of the same class take freed memory first (with the pools, at
    // once); whichever lands at the old address, the handle does not see it.
    std::vector<Node*> fresh;
    for (int i = 0; i < 64; ++i) fresh.push_back(Node::Create("new"));
    for (Node* n : fresh) {
        EXPECT_NE(h.getRaw(), n);
        EXPECT_FALSE(h == Ref<Node>(n));
    }
    EXPECT_FALSE(h);
}

TEST_F(HandleWordTest, HandlesOfOneObjectThroughAnyClassAreEqualAliveOrDead) {
    Node* n = Node::Create("cell");
    auto* c = n->AddComponent<Part>();
    Ref<Component> rc(c);
    Ref<Object> ro(rc);
    Ref<Object> direct(static_cast<Object*>(c));
    EXPECT_TRUE(ro == rc);
    EXPECT_TRUE(direct == ro);
    EXPECT_EQ(ro.get(), static_cast<Object*>(c));
    EXPECT_FALSE(ro == Ref<Object>(n));
    Object::DestroyImmediate(n);
    eng.Step();
    EXPECT_TRUE(ro == rc);
    EXPECT_FALSE(ro == Ref<Object>());
    EXPECT_TRUE(ro == nullptr);
}

TEST_F(HandleWordTest, ListsMarkTheirEditsAndAnOwnedListMovedFromKeepsTellingItsOwner) {
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    RefList<Object> list;
    EXPECT_TRUE(list.edited());  // a new list has not been looked at
    list.clearEdits();
    const auto& read = list;
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(list.edited());
    list.reserve(4);  // no element changes
    EXPECT_FALSE(list.edited());
    list.push_back(a);
    EXPECT_TRUE(list.edited());
    list.clearEdits();
    EXPECT_EQ(read[0].get(), a);
    EXPECT_FALSE(list.edited());

    // An owned list whose items are moved away stays its owner's: the move is
    // an edit of it, and so are its later edits; the moved-to list is nobody's.
    bool owner = false;
    list.markEditsIn(&owner);
    RefList<Object> taken = std::move(list);
    EXPECT_TRUE(owner);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].get(), a);
    owner = false;
    taken.push_back(b);
    EXPECT_FALSE(owner);
    list.push_back(b);
    EXPECT_TRUE(owner);
    owner = false;
    list = std::move(taken);
    EXPECT_TRUE(owner);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].get(), b);
    Object::DestroyImmediate(a);
    Object::DestroyImmediate(b);
}

}  // namespace
