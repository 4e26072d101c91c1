#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "blocks/controls.hpp"
#include "blocks/gestures.hpp"
#include "platform/types.hpp"
#include "pointer_scene.hpp"

using namespace Brelum;
using engine::Node;
using engine::Vector3;

namespace {

// A Press on the left button, evaluated before the gesture that wraps it
// (it comes first in scene order).
struct GestureScene : pointer_scene::Scene {
    Press* press = Condition<Press>("Press");
    GestureScene() { press->Control = Node::Create("Button", press->node())->AddComponent<MouseButtonLeft>(); }
};

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace

// Times at their bounds: frame steps of 0.25 and 0.125 s add up exactly.
TEST(GestureConditions, DoubleClickFrameScripts) {
    struct Case {
        const char* what;
        float threshold;
        const char* script;
        std::string on;
    } cases[] = {
        {"0.05 s apart: on at the second press; a third 0.05 s later again; 0.2 s later off", 0.1f,
         "0 timestep 0.05\n10 down 0\n10 up 0\n11 down 0\n11 up 0\n12 down 0\n12 up 0\n16 down 0\n16 up 0\n",
         Repeat('0', 11) + "11" + "0000"},
        {"a first press within the threshold of the start counts", 0.1f, "0 timestep 0.05\n1 down 0\n", "01"},
        {"exactly the threshold apart counts, a step more does not", 0.25f,
         "0 timestep 0.125\n8 down 0\n8 up 0\n10 down 0\n10 up 0\n13 down 0\n13 up 0\n",
         Repeat('0', 10) + "1" + "000"},
    };
    for (const Case& c : cases) {
        pointer_scene::Scene s;
        auto* dc = s.Condition<DoubleClick>("DoubleClick");
        dc->threshold = c.threshold;
        EXPECT_EQ(s.PlayOn(c.script, static_cast<int>(c.on.size()), dc), c.on) << c.what;
    }
}

TEST(GestureConditions, LongWindowMoveVelocityFrameScripts) {
    enum Kind { KLong, KWindow, KMove, KVelocity };
    struct Case {
        const char* what;
        Kind kind;
        float setting;  // duration, distance or threshold
        const char* script;
        std::string on;
    } cases[] = {
        // Held from 0.5 s: on from 1.5 s (1 s exactly counts) until the release;
        // pressed again at 2.5 s, on again from 3.5 s.
        {"long press of 1 s", KLong, 1, "0 timestep 0.25\n2 down 0\n8 up 0\n10 down 0\n",
         "000000110000001111"},
        {"long press of 0 s is the press", KLong, 0, "0 timestep 0.25\n2 down 0\n4 up 0\n", "00110"},
        // The first evaluation at 2 s is 2 s after the start: off; then on every 0.25 s.
        {"window of 1 s: on from the second evaluation", KWindow, 1, "0 timestep 0.25\n8 down 0\n11 up 0\n",
         "00000000011000"},
        // Last on at 2.25 s; pressed again at 3.5 s (1.25 s later): off, then on.
        {"window of 1 s: a longer pause", KWindow, 1, "0 timestep 0.25\n8 down 0\n10 up 0\n14 down 0\n",
         "000000000100000 1"},
        // Pressed again at 3.25 s, exactly 1 s after 2.25 s: on at once.
        {"window of 1 s: a pause of exactly 1 s", KWindow, 1, "0 timestep 0.25\n8 down 0\n10 up 0\n13 down 0\n",
         "0000000001000 11"},
        {"move of 20 px: 19 is not enough, 20 is; sticky until the release", KMove, 20,
         "0 pointer 400 320\n1 down 0\n2 move 19 0\n3 move 1 0\n4 move -20 0\n5 up 0\n", "000110"},
        {"move with distance 0 is the press", KMove, 0, "0 pointer 400 320\n1 down 0\n3 up 0\n", "0110"},
        {"velocity threshold 0 is the press", KVelocity, 0, "0 pointer 400 320\n1 down 0\n3 up 0\n", "0110"},
        // 74 px in 0.125 s is 592 px/s, 75 px is 600 px/s.
        {"velocity of 600 px/s", KVelocity, 600,
         "0 timestep 0.125\n0 pointer 400 320\n1 down 0\n2 move 74 0\n3 move 75 0\n4 move 75 0\n4 up 0\n",
         "00010"},
    };
    for (const Case& c : cases) {
        GestureScene s;
        State* g = nullptr;
        switch (c.kind) {
            case KLong: {
                auto* l = s.Condition<Long>("Long");
                l->state = s.press;
                l->duration = c.setting;
                g = l;
                break;
            }
            case KWindow: {
                auto* w = s.Condition<Window>("Window");
                w->state = s.press;
                w->duration = c.setting;
                g = w;
                break;
            }
            case KMove: {
                auto* m = s.Condition<Move>("Move");
                m->state = s.press;
                m->distance = c.setting;
                g = m;
                break;
            }
            case KVelocity: {
                auto* v = s.Condition<Velocity>("Velocity");
                v->state = s.press;
                v->threshold = c.setting;
                g = v;
                break;
            }
        }
        std::string expected = c.on;
        std::erase(expected, ' ');  // spaces only group the frames for the reader
        EXPECT_EQ(s.PlayOn(c.script, static_cast<int>(expected.size()), g), expected) << c.what;
    }
}

TEST(GestureConditions, WithoutAWrappedConditionTheyAreOff) {
    GestureScene s;
    auto* l = s.Condition<Long>("Long");
    auto* w = s.Condition<Window>("Window");
    auto* m = s.Condition<Move>("Move");
    auto* v = s.Condition<Velocity>("Velocity");
    m->hasMoved = true;
    std::string answers = s.Play("0 pointer 400 320\n1 down 0\n", 3, [&] {
        return (l->on || w->on || m->on || v->on) ? '1' : '0';
    });
    EXPECT_EQ(answers, "000");
    EXPECT_FALSE(m->hasMoved);
}

// Long::Init restarts the count, as a scene binds it to a pointer event.
TEST(GestureConditions, LongInitRestartsTheCount) {
    GestureScene s;
    auto* l = s.Condition<Long>("Long");
    l->state = s.press;
    l->duration = 1;
    EXPECT_EQ(s.PlayOn("0 timestep 0.25\n1 down 0\n", 5, l), "00000");
    const engine::TypeInfo* t = engine::Types::Find("Brelum.Long");
    t->method("Init")->invoke(engine::Instance::Of(l));  // at 1.25 s
    EXPECT_EQ(s.PlayOn("", 5, l), "00001");              // on 1 s later
}

// A frame of no duration (time stopped) gives a speed of 0 to a still pointer,
// never NaN: a threshold of 0 keeps meaning "whenever the condition is on".
TEST(GestureConditions, VelocityInAFrameOfNoDuration) {
    GestureScene s;
    auto* v = s.Condition<Velocity>("Velocity");
    v->state = s.press;
    s.eng.clock.timeScale = 0;
    EXPECT_EQ(s.PlayOn("0 pointer 400 320\n1 down 0\n4 move 5 0\n", 6, v), "011111");
    EXPECT_EQ(v->velocity, 0.0f);
    EXPECT_FALSE(std::isnan(v->velocity));
}

TEST(GestureConditions, HasMovedCountsThousandthsOfTheScreen) {
    pointer_scene::Scene s;
    s.input.SetScreen(1000, 500, 96);
    auto* block = Node::Create("hasMoved")->AddComponent<hasMoved>();
    block->distance = 10;
    block->debug = true;
    struct Case {
        const char* what;
        float dx, dy;
        bool ans;
    } cases[] = {
        {"11 px across is 0.011 of the width", 11, 0, true},
        {"10 px across is 0.010: not more", 10, 0, false},
        {"5 px up is 0.010 of the height: not more", 0, 5, false},
        {"6 px up is 0.012 of the height", 0, -6, true},
    };
    for (const Case& c : cases) {
        s.input.SetMousePosition({500, 250});
        s.eng.Step();
        block->Init();
        EXPECT_FALSE(block->ans);
        s.input.SetMousePosition({500 + c.dx, 250 + c.dy});
        s.eng.Step();
        block->Trig();
        EXPECT_EQ(block->ans, c.ans) << c.what;
        // Sticky until the next Init, even back at the start.
        s.input.SetMousePosition({500, 250});
        s.eng.Step();
        block->Trig();
        EXPECT_EQ(block->ans, c.ans) << c.what;
    }
    EXPECT_TRUE(s.log.contains("Init x=(500.00, 250.00, 0.00) | ans=False")) << s.log.text();
    EXPECT_TRUE(s.log.contains("screen 1000 500")) << s.log.text();
    EXPECT_TRUE(s.log.contains("Trig dx=(0.00, -6.00, 0.00) | dk=(0.00, -0.01, 0.00)| ans=True")) << s.log.text();
}

namespace {

// A guide 2 units high, a stick 0.5 high (so it may stray 0.75 from the
// guide's centre) and a controlled cell turned a quarter turn, so that its own
// x axis is the world's y axis. Frames last 0.25 s.
struct StickScene : pointer_scene::Scene {
    Node* guide = Box("Guide", {0, 0, 0}, {2, 2, 1})->node();
    Node* stickCell = Box("Stick", {0, 0, 0}, {0.5f, 0.5f, 1})->node();
    Node* controlled = Node::Create("Controlled");
    VisualStick* stick = Node::Create("VisualStick")->AddComponent<VisualStick>();
    StickScene() {
        eng.clock.fixedFrameDelta = 0.25f;
        eng.Step();  // from here on every frame's delta is 0.25 s
        controlled->transform()->setRotation(engine::Quaternion::Euler({0, 0, 90}));
        stick->Controlled = controlled;
        stick->guide = guide;
        stick->stick = stickCell;
    }
    Vector3 Stick() const { return stickCell->transform()->position(); }
    Vector3 Moved() const { return controlled->transform()->position(); }
};

void ExpectNear(Vector3 a, Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

}  // namespace

TEST(OnScreenStick, TheControlledCellMovesByTheOffsetWhileTheStickReturns) {
    StickScene s;
    s.stickCell->transform()->setPosition({0.5f, 0, 0});
    s.eng.Step();
    // Moved by offset × velocity × delta along its own x axis (the world's y).
    ExpectNear(s.Moved(), {0, 0.125f, 0}, "first frame");
    ExpectNear(s.Stick(), {0.25f, 0, 0}, "halfway back");
    s.eng.Step();
    ExpectNear(s.Moved(), {0, 0.1875f, 0}, "second frame: half the offset");
    ExpectNear(s.Stick(), {0.125f, 0, 0}, "halfway again");

    // Pulled beyond the guide, the stick is held on its rim; the move uses the
    // offset measured before.
    s.stickCell->transform()->setPosition({3, 0, 0});
    s.eng.Step();
    ExpectNear(s.Moved(), {0, 0.1875f + 0.75f, 0}, "a long pull");
    ExpectNear(s.Stick(), {0.375f, 0, 0}, "held at 0.75, then halfway");
}

TEST(OnScreenStick, TakenNothingMoves) {
    StickScene s;
    const engine::TypeInfo* t = engine::Types::Find("Brelum.VisualStick");
    ASSERT_NE(t, nullptr);
    t->method("take")->invoke(engine::Instance::Of(s.stick));
    EXPECT_FALSE(s.stick->released);
    s.stickCell->transform()->setPosition({0.5f, 0.2f, 0});
    s.eng.Step();
    s.eng.Step();
    ExpectNear(s.Moved(), {0, 0, 0}, "taken");
    ExpectNear(s.Stick(), {0.5f, 0.2f, 0}, "taken");
    t->method("release")->invoke(engine::Instance::Of(s.stick));
    s.eng.Step();
    ExpectNear(s.Stick(), {0.25f, 0.1f, 0}, "released");
}

// The stick returns to its guide, wherever the guide sits, and rests on it:
// the controlled cell then stops.
TEST(OnScreenStick, TheStickSnapsOntoItsGuide) {
    struct Case {
        const char* what;
        Vector3 guide;
    } cases[] = {
        {"a guide at the origin", {0, 0, 0}},
        {"a guide away from the origin", {10, 5, 0}},
        {"a guide just off the origin", {0.05f, 0, 0}},
    };
    for (const Case& c : cases) {
        StickScene s;
        s.guide->transform()->setPosition(c.guide);
        s.stickCell->transform()->setPosition(c.guide + Vector3(0.4f, 0.3f, 0));
        for (int i = 0; i < 10; ++i) s.eng.Step();
        EXPECT_TRUE(s.Stick().exactlyEquals(c.guide)) << c.what << " " << engine::ToString(s.Stick());
        const Vector3 rest = s.Moved();
        for (int i = 0; i < 5; ++i) s.eng.Step();
        EXPECT_TRUE(s.Moved().exactlyEquals(rest)) << c.what << " " << engine::ToString(s.Moved());
    }
}
