// The transform-changed flag that the system reads and clears, and the
// visibility edges that reach disabled components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"

using namespace engine;

namespace {

// The cells of a chain root > mid > leaf plus a sibling of mid, flags cleared.
struct Chain {
    Node* root = Node::Create("root");
    Node* mid = Node::Create("mid", root);
    Node* leaf = Node::Create("leaf", mid);
    Node* other = Node::Create("other", root);
    void clear() {
        for (Node* n : {root, mid, leaf, other}) n->transform()->setHasChanged(false);
    }
    std::string flags() const {
        std::string s;
        for (Node* n : {root, mid, leaf, other}) s += n->transform()->hasChanged() ? '1' : '0';
        return s;
    }
};

}  // namespace

TEST(TransformFlag, SetOnEveryWorldPoseChangeDescendantsIncluded) {
    Engine eng;
    Chain c;
    EXPECT_EQ(c.flags(), "1111");  // new cells start changed
    struct Case {
        const char* name;
        void (*change)(Chain&);
        const char* flags;  // root mid leaf other
    } cases[] = {
        {"root position", [](Chain& c) { c.root->transform()->setPosition({1, 0, 0}); }, "1111"},
        {"mid rotation", [](Chain& c) { c.mid->transform()->setLocalEulerAngles({0, 0, 30}); }, "0110"},
        {"leaf scale", [](Chain& c) { c.leaf->transform()->setLocalScale({2, 2, 2}); }, "0010"},
        {"same position again", [](Chain& c) { c.leaf->transform()->setLocalPosition(c.leaf->transform()->localPosition()); }, "0010"},
        {"mid re-parented", [](Chain& c) { c.mid->SetParent(c.other); }, "0110"},
        {"other translated", [](Chain& c) { c.other->transform()->Translate({0, 1, 0}); }, "0111"},
        {"nothing", [](Chain&) {}, "0000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.clear();
        k.change(c);
        EXPECT_EQ(c.flags(), k.flags);
    }
}

TEST(TransformFlag, AClearedDescendantIsFlaggedAgainWhenItsAncestorMovesAgain) {
    Engine eng;
    Chain c;
    c.clear();
    c.root->transform()->setPosition({1, 0, 0});
    EXPECT_EQ(c.flags(), "1111");
    // The system reports the leaf and clears its flag only; the root keeps its own.
    c.leaf->transform()->setHasChanged(false);
    EXPECT_EQ(c.flags(), "1101");
    c.root->transform()->setPosition({2, 0, 0});  // the root's matrix is still stale and its flag set
    EXPECT_EQ(c.flags(), "1111");
    EXPECT_FLOAT_EQ(c.leaf->transform()->position().x, 2);
    // Many moves of the root with no reader in between stay cheap and correct.
    for (int i = 0; i < 100; ++i) c.root->transform()->setPosition({float(i), 0, 0});
    c.mid->transform()->setHasChanged(false);
    c.other->transform()->setHasChanged(false);
    c.root->transform()->setPosition({0, 5, 0});
    EXPECT_EQ(c.flags(), "1111");
}

namespace {
struct Edges : Component {
    std::vector<std::string>* events = nullptr;
    void OnBecameVisible() override { events->push_back("visible"); }
    void OnBecameInvisible() override { events->push_back("invisible"); }
};
}  // namespace

TEST(Render, VisibilityEdgesReachDisabledComponents) {
    Engine eng;
    eng.service<Input>().SetScreen(200, 100);
    Node* camNode = Node::Create("Cam");
    camNode->transform()->setPosition({0, 0, -10});
    auto* cam = camNode->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    Node* n = Node::Create("Sprite");
    auto* sr = n->AddComponent<SpriteRenderer>();
    sr->setSprite(Sprite::Create(Texture2D::Create(100, 100), Rect(0, 0, 100, 100)));
    std::vector<std::string> events;
    auto* edges = n->AddComponent<Edges>();
    edges->events = &events;
    edges->setEnabled(false);
    eng.Step();
    n->transform()->setPosition({50, 0, 0});
    eng.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"visible", "invisible"}));
    // A cell that is not active hears nothing.
    events.clear();
    n->transform()->setPosition({0, 0, 0});
    n->SetActive(false);
    eng.Step();
    EXPECT_TRUE(events.empty());
}
