// A chain of 100,000 nodes built in code: every walk of the tree (activation,
// destruction, subtree visits and look-ups, change marking, world matrices,
// copying, the frame's order) handles it without running out of stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"

using namespace engine;

namespace {

// Far more levels than a call stack can be relied on to hold, so a walk that recursed once per
// level would crash here instead of failing a check.
constexpr int kDepth = 100000;

// The counters are static because the components are gone by the time some totals are read. They
// outlive a test, so SetUp has to zero them before it builds the chain.
struct Counted : Component {
    static inline int enables = 0, disables = 0, destroys = 0, updates = 0;
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
    void OnDestroy() override { ++destroys; }
    void Update() override { ++updates; }
};

struct Leaf : Component {};

struct DeepTree : ::testing::Test {
    Engine eng;
    LogCapture log;
    Node* root = nullptr;
    Node* leaf = nullptr;
    void SetUp() override {
        Log::SetConsole(false);
        Counted::enables = Counted::disables = Counted::destroys = Counted::updates = 0;
        root = Node::Create("n0");
        Node* n = root;
        // Starts at 1 because the root is n0, so the chain has exactly kDepth nodes and the last
        // one is n99999. Each node but the root sits 1 to the right of its parent.
        for (int i = 1; i < kDepth; ++i) {
            n = Node::Create("n" + std::to_string(i), n);
            n->transform()->setLocalPosition({1, 0, 0});
            if (i % 1000 == 0) n->AddComponent<Counted>();
        }
        leaf = n;
        leaf->AddComponent<Leaf>();
    }
    void TearDown() override { Log::SetConsole(true); }
};

}  // namespace

TEST_F(DeepTree, ActivationLookupsAndDestructionOverAHundredThousandLevels) {
    // Multiples of 1000 from 1000 to 99000 carry a Counted: 100000 / 1000 - 1 = 99. Level 100000
    // does not exist.
    const int counted = kDepth / 1000 - 1;
    // OnEnable has already run inside AddComponent, before the first frame.
    EXPECT_EQ(Counted::enables, counted);
    eng.Step();
    EXPECT_EQ(Counted::updates, counted) << "the frame's order reaches every level";

    EXPECT_EQ(root->GetComponentInChildren<Leaf>(), leaf->GetComponent<Leaf>());
    EXPECT_EQ(root->GetComponentsInChildren<Counted>().size(), static_cast<size_t>(counted));
    int visited = 0;
    root->ForEachInSubtree([&visited](Node*) { ++visited; });
    EXPECT_EQ(visited, kDepth);
    EXPECT_EQ(Node::Find("n99999"), leaf);
    EXPECT_TRUE(leaf->IsChildOf(root));

    // World pose through every level, and change marking down all of them.
    EXPECT_FLOAT_EQ(leaf->transform()->position().x, static_cast<float>(kDepth - 1));
    // The root has no parent, so its own x becomes 10 and the leaf moves from 99999 to 100009.
    // Both are whole numbers a float holds exactly.
    root->transform()->setPosition({10, 0, 0});
    EXPECT_TRUE(leaf->transform()->hasChanged());
    EXPECT_FLOAT_EQ(leaf->transform()->position().x, static_cast<float>(kDepth - 1 + 10));

    root->SetActive(false);
    EXPECT_FALSE(leaf->activeInHierarchy());
    EXPECT_EQ(Counted::disables, counted);
    // The look-up skips inactive nodes by default, although the Leaf still exists.
    EXPECT_EQ(root->GetComponentInChildren<Leaf>(), nullptr);
    root->SetActive(true);
    EXPECT_TRUE(leaf->activeInHierarchy());
    EXPECT_EQ(Counted::enables, 2 * counted);

    // Re-parenting the whole chain under another node.
    Node* holder = Node::Create("holder");
    root->SetParent(holder);
    EXPECT_TRUE(leaf->IsChildOf(holder));

    // The raw leaf pointer says nothing about whether its node is alive, so a handle is taken
    // before the chain goes.
    Ref<Node> leafRef(leaf);
    Object::DestroyImmediate(holder);
    EXPECT_FALSE(leafRef);
    // One round of 99 came from SetActive(false) and one from this destruction, so moving the
    // chain under the active holder must not have disabled anything.
    EXPECT_EQ(Counted::disables, 2 * counted);
    EXPECT_EQ(Counted::destroys, counted);
    eng.Step();
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(DeepTree, CopyOfAHundredThousandLevels) {
    Node* copy = Node::Instantiate(root);
    ASSERT_NE(copy, nullptr);
    int depth = 0;
    // Follows the first child in a loop, so the check itself needs no deep stack. It counts the
    // copied root too, hence kDepth and not one less.
    for (Node* n = copy; n; n = n->childCount() ? n->GetChild(0) : nullptr) ++depth;
    EXPECT_EQ(depth, kDepth);
    eng.Step();
    Object::DestroyImmediate(copy);
    eng.Step();
}
