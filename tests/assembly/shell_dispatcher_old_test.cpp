/*
 * Checks how DispatcherOld::Circular spreads its items around a root node and makes them its
 * children. Item k of N, counted from 1, is expected at angle 2πk/N, shifted by the root's
 * position and the offset. The radius keeps neighbours `size` apart but does not fall below
 * `size`.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "assembly/dispatcher_old.hpp"
#include "platform/engine.hpp"

using engine::Node;
using engine::Vector3;

TEST(DispatcherOld, DefaultsAndCircleAroundRoot) {
    engine::Engine eng;
    Brelum::DispatcherOld d;
    EXPECT_EQ(d.Nrow, 5);
    EXPECT_EQ(d.Ncol, 5);
    EXPECT_EQ(d.offset, Vector3(0, 0, 0));
    Node* root = Node::Create("root");
    root->transform()->setPosition({10, 0, 0});
    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    Node* c = Node::Create("c");
    Node* e = Node::Create("e");
    d.root = root;
    d.Items = {a, b, c, e};
    d.size = 1;
    d.offset = {0, 0, 2};
    d.Circular();
    // Four items: r = max(1 / (2 sin(π/4)), 1) = 1.
    const float r = 1.0f;
    EXPECT_EQ(a->parent(), root);
    Vector3 pa = a->transform()->position();
    // The first item is at a quarter turn, so it stands straight above the root in y.
    EXPECT_NEAR(pa.x, 10 + r * std::cos(3.14159265f / 2), 1e-5);
    EXPECT_NEAR(pa.y, r, 1e-5);
    EXPECT_NEAR(pa.z, 2, 1e-5);
    Vector3 pe = e->transform()->position();  // k = N: angle 2π
    EXPECT_NEAR(pe.x, 11, 1e-5);
    EXPECT_NEAR(pe.y, 0, 1e-5);
}

TEST(DispatcherOld, RadiusGrowsWithItemsAndOneItemStandsAtSize) {
    engine::Engine eng;
    Brelum::DispatcherOld d;
    d.size = 2;
    for (int i = 0; i < 12; ++i) d.Items.push_back(Node::Create("i"));
    Node* origin = Node::Create("origin");
    d.root = origin;
    d.Circular();
    // About 3.86, which is above the size of 2, so here the spacing decides the radius.
    const float r = 2.0f / (2.0f * std::sin(3.14159265f / 12));
    Vector3 p = d.Items.back()->transform()->position();
    EXPECT_NEAR(p.x, r, 1e-4);
    EXPECT_EQ(d.Items[0]->parent(), origin);

    Brelum::DispatcherOld one;
    one.root = origin;
    one.size = 3;
    // For one item the spacing formula would divide by sin(π), nearly 0, so the expected distance
    // is `size` itself.
    one.Items = {Node::Create("only")};
    one.Circular();
    Vector3 q = one.Items[0]->transform()->position();
    EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y), 3, 1e-4);
}
