/*
 * Tests a history of shown objects and a block that manages one component. BackStack keeps a
 * static list per type, so each history test uses its own Screen<K> and starts empty. Push and Pop
 * change that list, and stack() exposes it for the checks. Manager creates its component on first
 * request and replaces it once it is destroyed.
 */
#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "runtime/back_stack.hpp"

using engine::Node;
// A distinct history per test: the history is per type and lives for the run.
template <int K>
struct Screen : engine::Component {};

TEST(BackStack, PushExistingDropsEverythingAboveIt) {
    engine::Engine eng;
    using S = Screen<1>;
    auto* a = Node::Create("A")->AddComponent<S>();
    auto* b = Node::Create("B")->AddComponent<S>();
    auto* c = Node::Create("C")->AddComponent<S>();
    Brelum::BackStack<S>::Push(a);
    Brelum::BackStack<S>::Push(b);
    Brelum::BackStack<S>::Push(c);
    // b is already at index 1, so the history is cut back to it: A, B, C becomes A, B, without a
    // second B.
    Brelum::BackStack<S>::Push(b);
    auto& s = Brelum::BackStack<S>::stack();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].get(), a);
    EXPECT_EQ(s[1].get(), b);
}

TEST(BackStack, PopReturnsThePreviousObject) {
    engine::Engine eng;
    using S = Screen<2>;
    auto* a = Node::Create("A")->AddComponent<S>();
    auto* b = Node::Create("B")->AddComponent<S>();
    Brelum::BackStack<S>::Push(a);
    Brelum::BackStack<S>::Push(b);
    // Pop removes the current object and also the previous one that it returns. From A, B it
    // yields A and leaves nothing, so A must be pushed again to be in the history.
    EXPECT_EQ(Brelum::BackStack<S>::Pop(), a);
    EXPECT_TRUE(Brelum::BackStack<S>::stack().empty());
    EXPECT_EQ(Brelum::BackStack<S>::Pop(), nullptr);
    Brelum::BackStack<S>::Push(a);
    // A lone entry has no predecessor: the result is null, yet the entry is still removed.
    EXPECT_EQ(Brelum::BackStack<S>::Pop(), nullptr);
    EXPECT_TRUE(Brelum::BackStack<S>::stack().empty());
}

TEST(BackStack, MissingObjectsAreNotPushed) {
    engine::Engine eng;
    using S = Screen<3>;
    auto* a = Node::Create("A")->AddComponent<S>();
    Node* bn = Node::Create("B");
    auto* b = bn->AddComponent<S>();
    // The pointer b stays non-null after its node is destroyed, so Push has to test for a
    // destroyed object as well as for null.
    engine::Object::DestroyImmediate(bn);
    Brelum::BackStack<S>::Push(nullptr);
    Brelum::BackStack<S>::Push(b);
    EXPECT_TRUE(Brelum::BackStack<S>::stack().empty());
    Brelum::BackStack<S>::Push(a);
    EXPECT_EQ(Brelum::BackStack<S>::stack().size(), 1u);
}

namespace {
struct Managed : engine::Component {};
struct ManagingBlock : Brelum::Manager<Managed> {
    void Trig() override {}
};
}  // namespace

TEST(Manager, CreatesTheManagedComponentOnce) {
    engine::Engine eng;
    Node* n = Node::Create("m");
    auto* m = n->AddComponent<ManagingBlock>();
    // The first call adds the component to the block's cell and the second returns the same one.
    Managed* a = m->managedComponent();
    Managed* b = m->managedComponent();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(n->GetComponents<Managed>().size(), 1u);
    // A destroyed component is replaced by the one found or added on the cell.
    Node* other = Node::Create("other");
    auto* foreign = other->AddComponent<Managed>();
    m->managedComponent(foreign);
    EXPECT_EQ(m->managedComponent(), foreign);
    // This leaves the manager holding a dead reference. The component a was on the cell all along,
    // so the lookup finds it and adds no second one.
    engine::Object::DestroyImmediate(other);
    EXPECT_EQ(m->managedComponent(), a);
}
