/*
 * Plays pointer input over a small scene of boxes and checks in which frames Touch, Drag and
 * TouchNoMove are on and which node they name in Cell. The table tests build a new scene for each
 * row, give the condition the pad as its container, let the row adjust the condition and compare
 * on, frame by frame, with a string of 0 and 1. Other tests step the engine or call Init and isOn
 * directly to look at states that a script can't reach. Touch and Drag each hold a static pointer
 * sample shared by their instances, so the order of evaluations within a frame matters in the last
 * test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blocks/controls.hpp"
#include "blocks/touch.hpp"
#include "pointer_scene.hpp"
#include "runtime/functor.hpp"

using namespace Brelum;
using engine::Node;
using engine::Vector3;

namespace {

// The pad (4 by 4 world units at the origin, pixels 272 to 528 across) is the
// container; another box lies at world x = 5 (pixel 720); pixel (400, 600)
// points at nothing.
struct TouchScene : pointer_scene::Scene {
    engine::BoxCollider* pad = Box("Pad", {0, 0, 0}, {4, 4, 1});
    engine::BoxCollider* other = Box("Other", {5, 0, 0});
};

struct FrameScript {
    const char* what;
    // May be null, which keeps the defaults; it runs after Container is set, so a row can override
    // anything but starts from the pad.
    std::function<void(Touch&)> setup;
    // Each line is a frame number, a command and its arguments. pointer sets an absolute pixel
    // position, move adds to the current one, and buttons count 0 left, 1 right, 2 middle. Several
    // commands may share a frame, as in the row that presses and releases in frame 1.
    const char* script;
    const char* on;  // the condition's on after each frame
};

}  // namespace

// Thresholds are in world units and moves in pixels, 64 to the unit: 38 pixels are 0.59 and 26 are
// 0.41. The row that goes 38 out and 38 back stays off, so the farthest point counts and not just
// the distance at release. In the timed rows 38.4 pixels are 0.6: after 0.75 s the limit is 1 -
// 0.75 / 2 = 0.625, after 1 s it is 0.5.
TEST(TouchConditions, TouchFrameScripts) {
    const FrameScript cases[] = {
        {"on in the press frame only", nullptr, "0 pointer 400 320\n1 down 0\n3 up 0\n", "01000"},
        {"a press on another box", nullptr, "0 pointer 720 320\n1 down 0\n2 up 0\n", "000"},
        {"another button than the chosen one", nullptr, "0 pointer 400 320\n1 down 1\n2 up 1\n", "000"},
        {"the right button chosen", [](Touch& t) { t.mouseButton = Touch::MouseButton::Rght; },
         "0 pointer 400 320\n1 down 1\n2 up 1\n3 down 0\n", "0100"},
        {"not the container: a press on another box", [](Touch& t) { t.NotContainer = true; },
         "0 pointer 720 320\n1 down 0\n", "01"},
        {"not the container: a press on nothing", [](Touch& t) { t.NotContainer = true; },
         "0 pointer 400 600\n1 down 0\n", "00"},
        {"not the container: a press on the container", [](Touch& t) { t.NotContainer = true; },
         "0 pointer 400 320\n1 down 0\n", "00"},
        {"any container: a press on another box", [](Touch& t) { t.AnyContainer = true; },
         "0 pointer 720 320\n1 down 0\n", "01"},
        {"any container and not the container is never on",
         [](Touch& t) { t.AnyContainer = t.NotContainer = true; },
         "0 pointer 720 320\n1 down 0\n2 up 0\n3 pointer 400 320\n4 down 0\n5 up 0\n6 pointer 400 600\n7 down 0\n"
         "8 up 0\n",
         "000000000"},
        {"press and release: on at the release", [](Touch& t) { t.NG = true; },
         "0 pointer 400 320\n1 down 0\n3 up 0\n", "00010"},
        {"press and release in one frame", [](Touch& t) { t.NG = true; }, "0 pointer 400 320\n1 down 0\n1 up 0\n",
         "010"},
        {"press and release: moved 0.59 beyond 0.5 and back", [](Touch& t) { t.NG = true, t.moveThreshold = 0.5f; },
         "0 pointer 400 320\n1 down 0\n2 move 38 0\n3 move -38 0\n4 up 0\n", "00000"},
        {"press and release: moved 0.41 within 0.5", [](Touch& t) { t.NG = true, t.moveThreshold = 0.5f; },
         "0 pointer 400 320\n1 down 0\n2 move 26 0\n3 up 0\n", "0001"},
        {"press and release without a threshold tolerates any movement", [](Touch& t) { t.NG = true; },
         "0 pointer 400 320\n1 down 0\n2 move 100 0\n3 up 0\n", "0001"},
        {"press and release: pressed elsewhere", [](Touch& t) { t.NG = true; },
         "0 pointer 720 320\n1 down 0\n2 pointer 400 320\n3 up 0\n", "0000"},
        {"press and release: released elsewhere", [](Touch& t) { t.NG = true; },
         "0 pointer 400 320\n1 down 0\n2 pointer 720 320\n3 up 0\n", "0000"},
        // The allowed 1 shrinks to 0 over 2 s: 0.6 is tolerated until 0.8 s after the press.
        {"timed threshold: released 0.75 s after the press",
         [](Touch& t) { t.NG = true, t.moveThreshold = 1, t.timedThreshold = 2; },
         "0 timestep 0.25\n0 pointer 400 320\n1 down 0\n2 move 38.4 0\n4 up 0\n", "00001"},
        {"timed threshold: released 1 s after the press",
         [](Touch& t) { t.NG = true, t.moveThreshold = 1, t.timedThreshold = 2; },
         "0 timestep 0.25\n0 pointer 400 320\n1 down 0\n2 move 38.4 0\n5 up 0\n", "000000"},
    };
    for (const FrameScript& c : cases) {
        // A new scene per row keeps a held button, a pointer position or a changed time step from
        // leaking into the next row.
        TouchScene s;
        Touch* touch = s.Condition<Touch>("Touch");
        touch->Container = s.pad;
        // Calling an empty std::function throws, so rows with nullptr must be skipped here.
        if (c.setup) c.setup(*touch);
        // The length of the expected string decides how many frames are played, so a trailing
        // character checks a frame after the last command.
        EXPECT_EQ(s.PlayOn(c.script, static_cast<int>(std::string(c.on).size()), touch), c.on) << c.what;
    }
}

TEST(TouchConditions, TouchNamesTheTouchedCell) {
    TouchScene s;
    pointer_scene::Counter* counter = nullptr;
    Touch* touch = s.Condition<Touch>("Touch", &counter);
    // With the pad excluded, the press on the other box counts and the later press on the pad does
    // not.
    touch->NotContainer = true;
    touch->Container = s.pad;
    touch->debug = true;
    std::vector<Node*> cells;
    s.Play("0 pointer 720 320\n1 down 0\n2 up 0\n3 pointer 400 320\n4 down 0\n", 5,
         [&] { cells.push_back(touch->Cell.get()); return '.'; });
    // Cell outlives the touch: it stays on the other box through the release and the pointer's
    // move in frame 3, and is emptied only by the rejected press in frame 4.
    EXPECT_EQ(cells, (std::vector<Node*>{nullptr, s.other->node(), s.other->node(), s.other->node(), nullptr}));
    // Only the press in frame 1 ran the trigger; the rejected one adds nothing.
    EXPECT_EQ(counter->runs, 1);
    EXPECT_FALSE(touch->stimulateTwice);

    // With NG the release names the cell and the log says so.
    touch->NotContainer = false;
    touch->NG = true;
    // Frame numbers carry on from the earlier Play, and so do pointer and button: the pointer is
    // still on the pad and the button still down from frame 4. Frames 6 and 7 give a complete
    // press and release under NG.
    s.Play("5 up 0\n6 down 0\n7 up 0\n", 3, [] { return '.'; });
    EXPECT_EQ(touch->Cell.get(), s.pad->node());
    EXPECT_TRUE(s.log.contains("Touch Pad")) << s.log.text();
}

TEST(TouchConditions, TargetGivesTheContainerAtEveryEvaluation) {
    TouchScene s;
    Touch* touch = s.Condition<Touch>("Touch");
    // Set first to show that it gets replaced: a Target overrides Container, while the tests
    // without a Target keep the container they assign.
    touch->Container = s.pad;
    touch->Target = s.other->node();
    EXPECT_EQ(s.PlayOn("0 pointer 720 320\n1 down 0\n", 2, touch), "01");
    EXPECT_EQ(touch->Container.get(), s.other);
    // A target without a collider leaves the container empty.
    touch->Target = Node::Create("bare");
    // The pointer still rests on the other box, which was accepted in frame 1, so the zeros come
    // from the emptied container.
    EXPECT_EQ(s.PlayOn("2 up 0\n3 down 0\n", 2, touch), "00");
    EXPECT_EQ(touch->Container.get(), nullptr);
}

// Drag turns on once the movement since the press exceeds the threshold and stays on through
// frames without movement until the release. Moves add up: 16 then 32 pixels give 0.25 and then
// 0.75. In the staysUnder row 64 + 128 pixels put the pointer 3 units from the centre, outside the
// pad's half width of 2, and coming back doesn't resume the drag.
TEST(TouchConditions, DragFrameScripts) {
    struct DragScript {
        const char* what;
        std::function<void(Drag&)> setup;
        const char* script;
        const char* on;
    } cases[] = {
        {"threshold 0: any movement, until the release", nullptr,
         "0 pointer 400 320\n1 down 0\n3 move 1 0\n5 up 0\n", "0001100"},
        {"threshold 0.5: 0.25 is not enough, 0.75 is", [](Drag& d) { d.moveThreshold = 0.5f; },
         "0 pointer 400 320\n1 down 0\n2 move 16 0\n3 move 32 0\n5 up 0\n", "000110"},
        {"leaving the container without staysUnder goes on", nullptr,
         "0 pointer 400 320\n1 down 0\n2 move 64 0\n3 move 128 0\n4 up 0\n", "00110"},
        {"staysUnder: leaving ends the drag for good, a new press starts again",
         [](Drag& d) { d.staysUnder = true; },
         "0 pointer 400 320\n1 down 0\n2 move 64 0\n3 move 128 0\n4 move -128 0\n6 up 0\n7 down 0\n8 move 10 0\n"
         "9 up 0\n",
         "0010000010"},
        {"a press on another box", nullptr, "0 pointer 720 320\n1 down 0\n2 move 10 0\n3 up 0\n", "0000"},
        {"any container: a press on another box", [](Drag& d) { d.AnyContainer = true; },
         "0 pointer 720 320\n1 down 0\n2 move 10 0\n3 up 0\n", "0010"},
        {"the middle button chosen", [](Drag& d) { d.mouseButton = Drag::MouseButton::Middle; },
         "0 pointer 400 320\n1 down 0\n2 move 10 0\n3 up 0\n4 down 2\n5 move 10 0\n6 up 2\n", "0000010"},
        // The allowed 1 shrinks to 0 over 1 s: 0.31 is within it 0.5 s after the press, not 0.75 s.
        {"timed threshold", [](Drag& d) { d.moveThreshold = 1, d.timedThreshold = 1; },
         "0 timestep 0.25\n0 pointer 400 320\n1 down 0\n2 move 20 0\n", "00001"},
    };
    // The timed row turns on in frame 4 although nothing moves then: the distance stays 20 / 64 =
    // 0.31 while the limit falls from 0.5 to 0.25. The movement is therefore tested again in later
    // frames, not just when the pointer moves.
    for (const auto& c : cases) {
        TouchScene s;
        Drag* drag = s.Condition<Drag>("Drag");
        drag->Container = s.pad;
        if (c.setup) c.setup(*drag);
        EXPECT_EQ(s.PlayOn(c.script, static_cast<int>(std::string(c.on).size()), drag), c.on) << c.what;
    }
}

TEST(TouchConditions, DragNamesTheDraggedCellWhileOn) {
    TouchScene s;
    Drag* drag = s.Condition<Drag>("Drag");
    drag->Container = s.pad;
    drag->debug = true;
    std::vector<Node*> cells;
    s.Play("0 pointer 400 320\n1 down 0\n2 move 5 0\n3 up 0\n", 4, [&] {
        cells.push_back(drag->Cell.get());
        return '.';
    });
    // Unlike Touch, Drag empties Cell at the release. It is already filled in the press frame,
    // before there is any movement to turn the condition on.
    EXPECT_EQ(cells, (std::vector<Node*>{nullptr, s.pad->node(), s.pad->node(), nullptr}));
    EXPECT_TRUE(s.log.contains("Drag Pad")) << s.log.text();
}

// TouchNoMove is armed by Init at the press: here a cell whose left-button-in
// condition runs a Functor that calls Init by name, as a scene wires it.
TEST(TouchConditions, TouchNoMoveFrameScripts) {
    // Movement is measured in pixels along direction, so (0, 50) along x counts as 0, and the
    // limit lies at 10 inclusive, in either sense. The condition is on in the release frame alone,
    // which the extra frame of the second row shows.
    struct NoMoveScript {
        const char* what;
        std::function<void(TouchNoMove&)> setup;
        const char* script;
        const char* on;
    } cases[] = {
        {"no direction never detects movement", nullptr, "0 pointer 400 320\n1 down 0\n2 move 50 50\n3 up 0\n",
         "0001"},
        {"along x: a vertical movement of 50 still counts as still",
         [](TouchNoMove& t) { t.direction = {1, 0, 0}; }, "0 pointer 400 320\n1 down 0\n2 move 0 50\n3 up 0\n",
         "00010"},
        {"along x: 11 pixels is a move", [](TouchNoMove& t) { t.direction = {1, 0, 0}; },
         "0 pointer 400 320\n1 down 0\n2 move 11 0\n3 up 0\n", "0000"},
        {"along x: exactly 10 pixels is not", [](TouchNoMove& t) { t.direction = {1, 0, 0}; },
         "0 pointer 400 320\n1 down 0\n2 move -10 0\n3 up 0\n", "0001"},
        {"pressed on another box", nullptr, "0 pointer 720 320\n1 down 0\n2 pointer 400 320\n3 up 0\n", "0000"},
        {"released on another box", nullptr, "0 pointer 400 320\n1 down 0\n2 pointer 720 320\n3 up 0\n", "0000"},
        {"any container: pressed and released on another box", [](TouchNoMove& t) { t.AnyContainer = true; },
         "0 pointer 720 320\n1 down 0\n3 up 0\n", "0001"},
        {"the right button is not the left", nullptr, "0 pointer 400 320\n1 down 1\n3 up 1\n", "0000"},
    };
    for (const auto& c : cases) {
        TouchScene s;
        // The arming cell comes first in scene order: Init runs before the
        // condition's own evaluation in the press frame.
        Node* arm = Node::Create("Arm");
        auto* trigger = arm->AddComponent<Trigger>();
        auto* functor = arm->AddComponent<Functor>();
        functor->Method = "Init";
        trigger->func.push_back(functor);
        trigger->state = arm->AddComponent<MouseButtonLeftIn>();
        Node::Create("Life", arm)->AddComponent<Life>();
        TouchNoMove* t = s.Condition<TouchNoMove>("NoMove");
        // Wired only now because the condition has to be created after the arming cell to come
        // later in scene order.
        functor->DNA = t;
        t->Container = s.pad;
        if (c.setup) c.setup(*t);
        EXPECT_EQ(s.PlayOn(c.script, static_cast<int>(std::string(c.on).size()), t), c.on) << c.what;
        // A row of zeros would also pass if Init had never run, so the log must be free of errors
        // too.
        EXPECT_EQ(s.log.errorCount(), 0) << c.what << s.log.errors();
    }
}

TEST(TouchConditions, TouchNoMoveUsesThePlatformsMainCamera) {
    TouchScene s;
    TouchNoMove* t = s.Condition<TouchNoMove>("NoMove");
    t->Container = s.pad;
    // SwitchCamera::main is there, the platform's designated camera is not.
    s.camera->node()->setTag("Untagged");
    s.input.SetMousePosition({400, 320});
    s.input.PressButton(0);
    // The step makes the position and the press current before Init is called directly.
    s.eng.Step();
    t->Init();
    EXPECT_FALSE(t->isEntered);
    s.camera->node()->setTag("MainCamera");
    // Pointer and button are unchanged since the first call, so the tag alone makes the
    // difference.
    t->Init();
    EXPECT_TRUE(t->isEntered);
    EXPECT_EQ(t->Cell.get(), s.pad->node());
    // Set from outside, hasMoved counts as moved.
    t->hasMoved = true;
    // Released on the pad without any pointer movement, which would otherwise turn the condition
    // on; hasMoved alone keeps it off.
    s.input.ReleaseButton(0);
    s.eng.Step();
    EXPECT_FALSE(t->on);
}

TEST(TouchConditions, WithoutMainCameraTouchAndDragAreOffButTheSampleIsTaken) {
    TouchScene s;
    Touch* touch = s.Condition<Touch>("Touch");
    touch->Container = s.pad;
    Drag* drag = s.Condition<Drag>("Drag");
    drag->Container = s.pad;
    // Cleared after both conditions are set up and before any frame runs. The script would
    // otherwise turn Touch on in frame 1 and Drag in frame 2.
    SwitchCamera::main.reset();
    EXPECT_EQ(s.PlayOn("0 pointer 400 320\n1 down 0\n2 move 30 0\n", 3, touch), "000");
    EXPECT_FALSE(drag->on);
    // The shared samples still found the pad, so taking the sample does not depend on
    // SwitchCamera::main.
    EXPECT_EQ(Touch::pointed_static.get(), s.pad);
    EXPECT_EQ(Drag::pointed_static.get(), s.pad);
    EXPECT_TRUE(Touch::MouseDown[0] == false);  // frame 2's sample: the button went down in frame 1
}

// One sample per class per frame: every Touch of a frame sees the same
// pointer, and the casts of a frame do not grow with the number of conditions.
TEST(TouchConditions, OneSamplePerClassPerFrame) {
    TouchScene s;
    std::vector<Touch*> touches;
    std::vector<Drag*> drags;
    // Many instances of both classes, so that a cast per condition would show up as 80 in the
    // count below instead of 2.
    for (int i = 0; i < 40; ++i) {
        touches.push_back(s.Condition<Touch>("Touch" + std::to_string(i)));
        touches.back()->Container = s.pad;
        drags.push_back(s.Condition<Drag>("Drag" + std::to_string(i)));
        drags.back()->Container = s.pad;
    }
    auto& physics = s.eng.service<engine::Physics>();
    s.input.SetMousePosition({400, 320});
    s.input.PressButton(0);
    s.eng.Step();
    for (Touch* t : touches) EXPECT_TRUE(t->on);
    const auto before = physics.castCount();
    // One pixel is enough to turn on each Drag, as the default threshold is 0.
    s.input.SetMousePosition({401, 320});
    s.eng.Step();
    EXPECT_EQ(physics.castCount() - before, 2u);  // one Touch sample, one Drag sample
    for (Drag* d : drags) EXPECT_TRUE(d->on);

    // Within a frame the sample stays, wherever the pointer goes.
    s.input.SetMousePosition({400, 320});
    // BeginFrame makes the new position current without advancing the engine's frame, which lets
    // the pointer change twice within one frame.
    s.input.BeginFrame();
    touches[0]->isOn();  // the first evaluation of this frame takes the sample
    s.input.SetMousePosition({720, 320});
    s.input.BeginFrame();
    touches[1]->isOn();
    // The pointer is over the other box by now, but this instance reads the sample that touches[0]
    // caused to be taken.
    EXPECT_EQ(touches[1]->pointed.get(), s.pad);
    s.eng.Step();  // still frame 2: the frame's sample stands
    EXPECT_EQ(touches[1]->pointed.get(), s.pad);
    s.eng.Step();
    // The next frame takes a new sample, which finds the box the pointer has been over since the
    // second BeginFrame.
    EXPECT_EQ(touches[1]->pointed.get(), s.other);
}
