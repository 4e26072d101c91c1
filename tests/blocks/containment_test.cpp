#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/containment.hpp"
#include "blocks/pointer.hpp"
#include "platform/render.hpp"
#include "pointer_scene.hpp"

using namespace Brelum;
using engine::Node;
using engine::Vector3;

namespace {

// A screen root "Screen" holding "Card" (a 2 by 2 box at the origin, pixels
// 336 to 464 across) and, on it, "Dot" (a small box at world (0.5, 0.5));
// "Outside" is a box at world x = 5 (pixel 720) that is not in the screen.
struct ContainmentScene : pointer_scene::Scene {
    Node* screen = Node::Create("Screen");
    engine::BoxCollider* card = Child("Card", screen, {0, 0, 0}, {2, 2, 1});
    engine::BoxCollider* dot = Child("Dot", card->node(), {0.5f, 0.5f, -0.6f}, {0.2f, 0.2f, 0.2f});
    engine::BoxCollider* outside = Box("Outside", {5, 0, 0});
    MousePointer* pointer = nullptr;

    ContainmentScene() {
        // The pointer comes before the conditions in scene order, so they read this frame's sample.
        Node* p = Node::Create("Pointer");
        pointer = p->AddComponent<MousePointer>();
        Node::Create("Life", p)->AddComponent<Life>();
    }
    engine::BoxCollider* Child(const std::string& name, Node* parent, Vector3 pos, Vector3 size) {
        engine::BoxCollider* b = Box(name, pos, size);
        b->node()->SetParent(parent);
        return b;
    }
};

}  // namespace

TEST(ContainmentConditions, InTellsTwoBoxesMeet) {
    struct Case {
        const char* what;
        Vector3 at;
        bool on;
    } cases[] = {
        {"sharing a face", {1, 0, 0}, true},
        {"overlapping", {0.5f, 0.5f, 0}, true},
        {"sharing an edge", {1, 1, 0}, true},
        {"a gap on x", {1.01f, 0, 0}, false},
        {"a gap on y", {0, -1.01f, 0}, false},
        {"a gap in depth", {0, 0, 1.01f}, false},
    };
    for (const Case& c : cases) {
        pointer_scene::Scene s;
        In* in = s.Condition<In>("In");
        in->Container = s.Box("a", {0, 0, 0});
        in->Content = s.Box("b", c.at);
        s.eng.Step();
        EXPECT_EQ(in->on, c.on) << c.what;
    }
    pointer_scene::Scene s;
    In* in = s.Condition<In>("In");
    in->Container = s.Box("a", {0, 0, 0});
    s.eng.Step();
    EXPECT_FALSE(in->on);  // no content
}

TEST(ContainmentConditions, OverFrameScripts) {
    struct Case {
        const char* what;
        bool any;
        const char* script;
        const char* on;
        const char* cells;  // the first letter of Cell's name after each frame, '-' for none
    } cases[] = {
        {"over the container, then another box, then nothing", false,
         "0 pointer 400 320\n1 pointer 720 320\n2 pointer 400 600\n3 pointer 400 320\n", "1001", "C--C"},
        {"any container: whatever is pointed", true, "0 pointer 400 320\n1 pointer 720 320\n2 pointer 400 600\n",
         "110", "CO-"},
    };
    for (const Case& c : cases) {
        ContainmentScene s;
        Over* over = s.Condition<Over>("Over");
        over->Pointer = s.pointer;
        over->Container = s.card;
        over->AnyContainer = c.any;
        std::string cells;
        std::string on = s.Play(c.script, static_cast<int>(std::string(c.on).size()), [&] {
            Node* cell = over->Cell.get();
            cells += cell ? cell->name()[0] : '-';
            return over->on ? '1' : '0';
        });
        EXPECT_EQ(on, c.on) << c.what;
        EXPECT_EQ(cells, c.cells) << c.what;
    }
}

TEST(ContainmentConditions, OverAnswersFromThePointersLastEvaluation) {
    ContainmentScene s;
    // A pointer without a heartbeat: evaluated once, by hand.
    auto* still = Node::Create("Still")->AddComponent<MousePointerFiltered>();
    Over* over = s.Condition<Over>("Over");
    over->Pointer = still;
    over->Container = s.card;
    s.input.SetMousePosition({400, 320});
    s.eng.Step();
    still->isOn();
    s.input.SetMousePosition({720, 320});
    EXPECT_EQ(s.PlayOn("", 3, over), "111");
    EXPECT_EQ(over->Cell.get(), s.card->node());
    over->Pointer = nullptr;
    s.eng.Step();
    EXPECT_FALSE(over->on);
}

TEST(ContainmentConditions, IsInsideStaysOnAfterThePointerLeavesForNothing) {
    ContainmentScene s;
    IsInside* inside = s.Condition<IsInside>("Inside");
    inside->Pointer = s.pointer;
    inside->Cell = s.screen;
    inside->debug = true;
    std::string containers;
    // Card, Dot (below the card), nothing (kept: Dot), the outside box, nothing (kept: Outside).
    const std::string on = s.Play(
        "0 pointer 400 320\n1 pointer 432 352\n2 pointer 400 600\n3 pointer 720 320\n4 pointer 400 600\n", 5, [&] {
            Node* c = inside->Container.get();
            containers += c ? c->name()[0] : '-';
            return inside->on ? '1' : '0';
        });
    EXPECT_EQ(on, "11100");
    EXPECT_EQ(containers, "CDDOO");
    EXPECT_TRUE(s.log.contains("Overed Dot")) << s.log.text();
    EXPECT_TRUE(s.log.contains("| Cell Screen")) << s.log.text();

    // Without a cell, or without a pointer: off.
    inside->Cell = nullptr;
    EXPECT_EQ(s.PlayOn("5 pointer 400 320\n", 1, inside), "0");
    inside->Cell = s.screen;
    inside->Pointer = nullptr;
    EXPECT_EQ(s.PlayOn("", 1, inside), "0");
}

TEST(ContainmentConditions, RayConditionsMeetWhatLiesUnderThePointer) {
    ContainmentScene s;
    isUnder* under = s.Condition<isUnder>("Under");
    under->Cell = s.card->node();
    InWorld* world = s.Condition<InWorld>("World");
    Node* picture = Node::Create("Picture");
    picture->transform()->setPosition({3, 0, 0});
    picture->AddComponent<engine::SpriteRenderer>()->setSprite(
        engine::Sprite::Create(engine::Texture2D::Create(100, 100), {0, 0, 100, 100}));  // 1 by 1
    world->Cell = picture;
    std::string answers;
    s.Play("0 pointer 400 320\n1 pointer 592 320\n2 pointer 400 600\n", 3, [&] {
        answers += under->on ? 'U' : '.';
        answers += world->on ? 'W' : '.';
        return ' ';
    });
    EXPECT_EQ(answers, "U..W..");

    // A cell without a collider, or without a sprite renderer, is never under the pointer.
    under->Cell = Node::Create("bare");
    under->debug = true;
    world->Cell = under->Cell;
    EXPECT_EQ(s.PlayOn("3 pointer 400 320\n", 1, under), "0");
    EXPECT_FALSE(world->on);
    EXPECT_TRUE(s.log.contains("isUnder\n")) << s.log.text();

    // Without a main camera the ray conditions are off.
    under->Cell = s.card->node();
    SwitchCamera::main.reset();
    EXPECT_EQ(s.PlayOn("", 1, under), "0");
}
