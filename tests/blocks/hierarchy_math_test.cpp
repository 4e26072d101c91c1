/*
 * Checks the blocks that answer questions about the cell tree, then the snapping functions of
 * Math. Each hierarchy test gets a fresh tree, sets a block's inputs as fields, calls Trig by hand
 * and reads the result back from the block; the engine is never stepped. Results stay in a block
 * between calls, so some checks plant or clear a value first.
 */
#include <gtest/gtest.h>

#include <string>

#include "blocks/hierarchy_blocks.hpp"
#include "blocks/math.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "runtime/fractal.hpp"

using namespace Brelum;
using engine::Node;

namespace {

class Hierarchy : public ::testing::Test {
protected:
    engine::Engine eng;
    // World hangs under root and holds A and B; A holds X, then Y, and Y holds deep. Children is
    // expected to list X before Y, the order of creation.
    Node* root = Node::Create("root");
    Node* world = Node::Create("World", root);
    Node* a = Node::Create("A", world);
    Node* x = Node::Create("X", a);
    Node* y = Node::Create("Y", a);
    Node* deep = Node::Create("deep", y);
    Node* b = Node::Create("B", world);
    template <class T>
    T* Block() {
        return Node::Create("block")->AddComponent<T>();
    }
};

}  // namespace

TEST_F(Hierarchy, ChildrenParentAndContainment) {
    auto* has = Block<HasChild>();
    auto* is = Block<IsChild>();
    auto* ch = Block<Children>();
    auto* par = Block<Parent>();
    has->Cell = a;
    has->Trig();
    EXPECT_TRUE(has->ans);
    has->Cell = x;
    has->Trig();
    EXPECT_FALSE(has->ans);
    has->Cell = nullptr;
    // Set to true by hand, so the false expected below can only come from Trig writing it for a
    // null cell.
    has->ans = true;
    has->Trig();
    EXPECT_FALSE(has->ans);

    // True when Container is Cell itself or lies below it: deep is inside A by way of Y, but A is
    // not inside deep.
    struct Case {
        Node *container, *cell;
        bool ans;
    } cases[] = {{deep, a, true}, {a, a, true}, {a, deep, false}, {b, a, false}, {nullptr, a, false}};
    for (const Case& c : cases) {
        is->Container = c.container;
        is->Cell = c.cell;
        is->Trig();
        EXPECT_EQ(is->ans, c.ans);
    }
    engine::LogCapture log;
    is->debug = true;
    is->Container = deep;
    is->Cell = y;
    is->Trig();
    EXPECT_TRUE(log.contains("Overed deep"));
    EXPECT_TRUE(log.contains("Is child of"));

    ch->mother = a;
    ch->Trig();
    ASSERT_EQ(ch->children.size(), 2u);
    EXPECT_EQ(ch->children[0].get(), x);
    EXPECT_EQ(ch->children[1].get(), y);
    // X has no children, so the two entries of the run before must go: Trig replaces the list.
    ch->mother = x;
    ch->Trig();
    EXPECT_TRUE(ch->children.empty());

    par->cell = deep;
    par->Trig();
    EXPECT_EQ(par->parent.get(), y);
    par->cell = nullptr;
    // A null cell leaves the earlier answer Y in place, unlike HasChild, which turns false.
    par->Trig();
    EXPECT_EQ(par->parent.get(), y);
}

TEST_F(Hierarchy, AncesterTreatsACellAndItsInsideAsOnePlace) {
    auto* anc = Block<Ancester>();
    auto run = [&](Node* c1, Node* c2) {
        // Cleared before each run, so that a root left by the run before cannot pass for an
        // answer.
        anc->root = nullptr;
        anc->cell_1 = c1;
        anc->cell_2 = c2;
        anc->Trig();
        return anc->root.get();
    };
    EXPECT_EQ(run(x, y), a);
    EXPECT_EQ(run(deep, x), a);
    EXPECT_EQ(run(x, b), world);
    EXPECT_EQ(run(x, x), x);
    EXPECT_EQ(run(a, b), world);
    EXPECT_EQ(run(world, x), world);  // a cell above the other
    EXPECT_EQ(run(root, x), nullptr);  // the hierarchy's root is never a result
    EXPECT_EQ(run(x, nullptr), nullptr);
    Node* other = Node::Create("other");
    EXPECT_EQ(run(x, other), nullptr);

    // A cell below A and the inside cell of A: the inside cell.
    Node* inside = Node::Create("I", a);
    auto* fa = a->AddComponent<fractal>();
    auto* fi = inside->AddComponent<fractal>();
    fa->SetInside(fi);
    EXPECT_EQ(fa->inside.get(), fi);
    EXPECT_EQ(run(x, inside), inside);
    EXPECT_EQ(run(inside, x), inside);
    // A itself starts at its inside cell, which stands for A.
    EXPECT_EQ(run(a, y), inside);
}

TEST(MathSnapping, ClampsAndMagnets) {
    EXPECT_EQ(Math::Clamp(5, 1, 3), 3);
    EXPECT_EQ(Math::Clamp(0, 1, 3), 1);
    EXPECT_EQ(Math::Clamp(2, 1, 3), 2);
    EXPECT_EQ(Math::NotLowerThan(-2, 0), 0);
    EXPECT_EQ(Math::NotLowerThan(2.5f, 0.0f), 2.5f);
    EXPECT_EQ(Math::NotGreaterThan(7, 5), 5);
    EXPECT_EQ(Math::Clamp(std::string("m"), std::string("a"), std::string("k")), "k");

    struct Case {
        // The last two are expected results: Magnetism pulls only to the magnet itself,
        // CyclicMagnetism to its nearest multiple. 47 is 32 away from 15 and stays, but 2 away
        // from 45 and snaps.
        float teta, magnet, threshold, magnetism, cyclic;
    } cases[] = {
        {88, 90, 5, 90, 90},     // 88 is within 5 of 90 = 1 x 90
        {85, 90, 5, 85, 85},     // the bound is strict
        {47, 15, 3, 47, 45},
        {37.5f, 15, 10, 37.5f, 30},  // 2.5 steps round to the even 2
        {52.5f, 15, 10, 52.5f, 60},  // 3.5 steps round to the even 4
        {-47, 15, 3, -47, -45},
        {9.9f, 5, 0.5f, 9.9f, 10},
        {7, 5, 0.5f, 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Math::Magnetism(c.teta, c.magnet, c.threshold), c.magnetism) << c.teta;
        EXPECT_FLOAT_EQ(Math::CyclicMagnetism(c.teta, c.magnet, c.threshold), c.cyclic) << c.teta;
    }
    // With the threshold equal to the step every value snaps.
    for (float v = -20; v <= 20; v += 0.7f) {
        // No value is further than 2.5 from a multiple of 5, which is always under the threshold
        // of 5.
        float s = Math::CyclicMagnetism(v, 5, 5);
        EXPECT_FLOAT_EQ(std::fmod(s, 5.0f), 0.0f) << v;
    }

    engine::Vector3 m = Math::Magnetism(engine::Vector3(88, 85, 92), 90, 5);
    EXPECT_FLOAT_EQ(m.x, 90);
    EXPECT_FLOAT_EQ(m.y, 85);
    EXPECT_FLOAT_EQ(m.z, 90);
    engine::Vector3 v = Math::CyclicMagnetism(engine::Vector3(10.2f, -10.2f, 7), 5, 0.5f);
    EXPECT_NEAR(v.x, 10, 1e-5);
    EXPECT_NEAR(v.y, -10, 1e-5);
    EXPECT_FLOAT_EQ(v.z, 7);
    // The vector form snaps only towards zero: 9.9 stays.
    EXPECT_FLOAT_EQ(Math::CyclicMagnetism(engine::Vector3(9.9f, 0, 0), 5, 0.5f).x, 9.9f);
    EXPECT_DOUBLE_EQ(Math::Deg2Rad * Math::Rad2Deg, 1.0);
}
