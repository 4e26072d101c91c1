/*
 * Checks the button, wheel and pointer conditions by feeding a simulated input and stepping the
 * engine frame by frame. Input is set before eng.Step() and read after it, so a test presses,
 * scrolls or moves, steps, and then asks isOn() or isPressed(). Press and Point hand the question
 * to the control they hold, and a grouping Controllable hands it to its children. Where a trigger
 * is involved, a Life child evaluates the condition in each frame and the trigger runs a counter
 * while the condition is on.
 */
#include <gtest/gtest.h>

#include "assembly/switch_camera.hpp"
#include "blocks/controls.hpp"
#include "blocks/pointer.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using engine::Node;
using engine::Vector3;

namespace {

// Stands at the end of a trigger's list, so runs grows by one each time the trigger lets its
// blocks through.
class Counter : public Function {
public:
    int runs = 0;
    void Trig() override { ++runs; }
};

class Controls : public ::testing::Test {
protected:
    engine::Engine eng;
    // Bound to a service of eng, so it must stay declared after eng.
    engine::Input& input = eng.service<engine::Input>();
    void SetUp() override {
        SwitchCamera::ResetStatics();
        MousePointer::ResetStatics();
    }
    // Runs before the fixture's members are destroyed, so the static camera references are dropped
    // while the engine still exists.
    void TearDown() override { SwitchCamera::ResetStatics(); }

    // A cell with `T` as its condition, a heartbeat child and a trigger gated
    // by the condition that counts its runs.
    template <class T>
    std::pair<T*, Counter*> Conditioned(const std::string& name) {
        Node* cell = Node::Create(name);
        T* state = cell->AddComponent<T>();
        auto* trigger = cell->AddComponent<Trigger>();
        auto* counter = cell->AddComponent<Counter>();
        trigger->func.push_back(counter);
        // The trigger asks this condition before it runs the list; without it the counter would
        // not depend on the control.
        trigger->state = state;
        // The heartbeat sits on a child cell and drives the condition and trigger of its parent on
        // each eng.Step().
        Node::Create("Life", cell)->AddComponent<Life>();
        return {state, counter};
    }
};

}  // namespace

TEST_F(Controls, PressRunsItsTriggerInEveryFrameTheButtonIsHeld) {
    auto [press, counter] = Conditioned<Press>("Press");
    Node* button = Node::Create("Button", press->node());
    // The button has no heartbeat or trigger of its own; it is read through Press.
    press->Control = button->AddComponent<MouseButtonLeft>();
    auto [in, inCount] = Conditioned<MouseButtonLeftIn>("In");
    auto [out, outCount] = Conditioned<MouseButtonLeftOut>("Out");

    // frame: 0 idle, 1 down, 2 and 3 held, 4 up, 5 idle
    std::vector<int> pressRuns, inRuns, outRuns;
    // Presses and releases come before the step, so frame 1 already sees the button down and frame
    // 4 already sees it up.
    for (int frame = 0; frame < 6; ++frame) {
        if (frame == 1) input.PressButton(0);
        if (frame == 4) input.ReleaseButton(0);
        eng.Step();
        pressRuns.push_back(counter->runs);
        inRuns.push_back(inCount->runs);
        outRuns.push_back(outCount->runs);
    }
    // The totals are cumulative: Press adds one in each of frames 1, 2 and 3 and nothing in the
    // release frame. In adds one in frame 1 alone, and Out one in frame 4 alone.
    EXPECT_EQ(pressRuns, (std::vector<int>{0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(inRuns, (std::vector<int>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(outRuns, (std::vector<int>{0, 0, 0, 0, 1, 1}));
    EXPECT_FALSE(press->on);
}

namespace {
// A left button that answers the other way round: a Press over it must ask it.
class InvertedLeft : public MouseButtonLeft {
public:
    // A Press that read the mouse button itself, or called the base class, would give the opposite
    // of this answer.
    bool isPressed() override { return !MouseButtonLeft::isPressed(); }
};
}  // namespace

TEST_F(Controls, PressAnswersAsItsControlWhicheverControlItHoldsNow) {
    // The control is swapped between frames, destroyed and replaced; each frame the
    // press answers exactly what its control's isPressed() answers.
    auto* press = Node::Create("p")->AddComponent<Press>();
    Node* holder = Node::Create("controls");
    Node* group = Node::Create("group", holder);
    group->AddComponent<Controllable>();
    Node::Create("right", group)->AddComponent<MouseButtonRight>();
    // The steps below pick a control by its index here, so the order matters: 6 is the inverted
    // left button and 7 is the group, which holds a right button.
    Controllable* controls[] = {
        Node::Create("left", holder)->AddComponent<MouseButtonLeft>(),
        Node::Create("leftIn", holder)->AddComponent<MouseButtonLeftIn>(),
        Node::Create("leftOut", holder)->AddComponent<MouseButtonLeftOut>(),
        Node::Create("right", holder)->AddComponent<MouseButtonRight>(),
        Node::Create("wheel", holder)->AddComponent<MouseWheelButton>(),
        Node::Create("wheelIn", holder)->AddComponent<MouseWheelButtonIn>(),
        Node::Create("inverted", holder)->AddComponent<InvertedLeft>(),
        group->GetComponent<Controllable>(),
    };
    // per frame: the button pressed or released before it (-1 none), the control held
    struct Step {
        int press, release, control;
    } steps[] = {
        {0, -1, 0}, {-1, -1, 0}, {-1, -1, 6}, {-1, 0, 6}, {-1, -1, 0}, {0, -1, 1}, {-1, -1, 1}, {-1, 0, 2},
        {1, -1, 3}, {-1, -1, 7}, {-1, 1, 7}, {2, -1, 5}, {-1, -1, 4}, {-1, 2, 4}, {-1, -1, 6}, {0, -1, 0},
    };
    // For example, the third step still has the left button held from the first, so control 6
    // answers false; the fourth releases it and the same control answers true.
    int frame = 0;
    for (const Step& s : steps) {
        if (s.press >= 0) input.PressButton(s.press);
        if (s.release >= 0) input.ReleaseButton(s.release);
        eng.Step();
        // Swapped after the step, so an answer remembered from the previous control would show up
        // as a mismatch.
        press->Control = controls[s.control];
        EXPECT_EQ(press->isOn(), controls[s.control]->isPressed()) << "frame " << frame << " control " << s.control;
        ++frame;
    }
    // A destroyed control answers nothing; a new one made in its place is asked.
    input.PressButton(0);
    eng.Step();
    press->Control = controls[6];
    EXPECT_FALSE(press->isOn());
    // Control still refers to the destroyed object, and Press has to notice that and answer false.
    // The left button stays held from here on, so the plain replacement answers true and the
    // inverted one false.
    engine::Object::DestroyImmediate(controls[6]);
    EXPECT_FALSE(press->isOn());
    eng.Step();
    press->Control = Node::Create("left2", holder)->AddComponent<MouseButtonLeft>();
    EXPECT_TRUE(press->isOn());
    press->Control = Node::Create("inverted2", holder)->AddComponent<InvertedLeft>();
    EXPECT_FALSE(press->isOn());
}

TEST_F(Controls, PressAndPointWithoutControlAreOff) {
    auto* press = Node::Create("p")->AddComponent<Press>();
    auto* point = Node::Create("q")->AddComponent<Point>();
    // With the button held, the false answers come from the empty Control and not from idle input.
    input.PressButton(0);
    eng.Step();
    EXPECT_FALSE(press->isOn());
    EXPECT_FALSE(point->isOn());
}

TEST_F(Controls, GroupingControlsAskTheirChildren) {
    Node* group = Node::Create("group");
    auto* control = group->AddComponent<Controllable>();
    Node* right = Node::Create("right", group);
    right->AddComponent<MouseButtonRight>();
    Node* left = Node::Create("left", group);
    left->AddComponent<MouseButtonLeft>();
    Node* inner = Node::Create("inner", group);
    // A group inside a group: the wheel button is a grandchild of the outer control, so its answer
    // has to pass through two levels.
    auto* innerControl = inner->AddComponent<Controllable>();
    Node* wheel = Node::Create("wheel", inner);
    wheel->AddComponent<MouseWheelButton>();

    struct Case {
        int button;
        bool pressed;
    } cases[] = {{0, true}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        input.PressButton(c.button);
        eng.Step();
        EXPECT_EQ(control->isPressed(), c.pressed) << c.button;
        EXPECT_EQ(control->isOn(), c.pressed) << c.button;
        EXPECT_FALSE(control->isPointing());
        // Released before the next case, so that each button is tested alone.
        input.ReleaseButton(c.button);
        eng.Step();
        EXPECT_FALSE(control->isPressed());
    }
    EXPECT_FALSE(innerControl->isPressed());

    // With both buttons held, the first child in sibling order answers.
    control->debug = true;
    // Right was created first and is the earlier sibling. Its true answer ends the search, which
    // is why the log has no line for left.
    input.PressButton(0);
    input.PressButton(1);
    eng.Step();
    // Created after the step, so it collects just what the calls below write.
    engine::LogCapture log;
    EXPECT_TRUE(control->isPressed());
    EXPECT_TRUE(log.contains("Controlable>>rightis pressable(Brelum.MouseButtonRight)"));
    EXPECT_TRUE(log.contains("Controlable>>right:True"));
    EXPECT_FALSE(log.contains("Controlable>>left:True"));

    // A control without controls among its children says so.
    Node* lonely = Node::Create("lonely");
    auto* empty = lonely->AddComponent<Controllable>();
    empty->debug = true;
    EXPECT_FALSE(empty->isOn());
    EXPECT_TRUE(log.contains("Controlable>>lonely has no controlable child"));
}

TEST_F(Controls, PointingAsksPointersAndPressingAsksButtons) {
    Node* camCell = Node::Create("cam");
    camCell->transform()->setPosition({0, 0, -10});
    auto* cam = camCell->AddComponent<engine::Camera>();
    cam->orthographic = true;
    camCell->AddComponent<SwitchCamera>();
    // No screen switch runs in this test, so the list of active cameras is built by hand.
    SwitchCamera::RebuildActiveCameras();
    Node* box = Node::Create("box");
    box->AddComponent<engine::BoxCollider>();
    input.SetScreen(800, 600, 96);
    // The centre of the 800 by 600 screen, which the camera at x = 0, y = 0 sees as the origin,
    // where the box stands.
    input.SetMousePosition({400, 300});

    Node* group = Node::Create("group");
    auto* control = group->AddComponent<Controllable>();
    Node* pointerCell = Node::Create("pointer", group);
    auto* mp = pointerCell->AddComponent<MousePointer>();
    Node* buttonCell = Node::Create("button", group);
    buttonCell->AddComponent<MouseButtonLeft>();
    eng.Step();
    mp->isOn();  // a pointer answers its last evaluation
    EXPECT_TRUE(control->isPointing());
    EXPECT_TRUE(control->isOn());
    EXPECT_FALSE(control->isPressed());  // the pointer is no button

    auto* point = Node::Create("point")->AddComponent<Point>();
    point->Control = control;
    EXPECT_TRUE(point->isOn());
    // The box no longer takes part, yet the pointer keeps its earlier result until isOn() is
    // called on it again.
    box->SetActive(false);
    eng.Step();
    EXPECT_TRUE(point->isOn());  // Point never evaluates the pointer
    mp->isOn();
    EXPECT_FALSE(point->isOn());
}

TEST_F(Controls, WheelConditions) {
    auto* forward = Node::Create("f")->AddComponent<MouseWheelForward>();
    auto* backward = Node::Create("b")->AddComponent<MouseWheelBackward>();
    auto* wheelIn = Node::Create("w")->AddComponent<MouseWheelButtonIn>();
    eng.Step();
    EXPECT_FALSE(forward->isOn());
    EXPECT_FALSE(backward->isOn());
    input.Scroll(1);
    // Scroll and press fall in the same frame, to show that the wheel's turning and its button are
    // told apart.
    input.PressButton(2);
    eng.Step();
    EXPECT_TRUE(forward->isOn());
    EXPECT_TRUE(forward->isPressed());
    EXPECT_FALSE(backward->isOn());
    EXPECT_TRUE(wheelIn->isOn());
    input.Scroll(-0.5f);
    eng.Step();
    // The scroll amount counts for one frame, so forward goes off without being reset, and half a
    // unit the other way is enough for backward.
    EXPECT_FALSE(forward->isOn());
    EXPECT_TRUE(backward->isPressed());
    // The wheel button was not released; the condition holds just in the frame where the press
    // began.
    EXPECT_FALSE(wheelIn->isOn());
}

TEST_F(Controls, PointerWorldPositions) {
    Node* camCell = Node::Create("cam");
    camCell->transform()->setPosition({0, 0, -10});
    auto* cam = camCell->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    camCell->setTag("MainCamera");
    // Set directly because no switch runs here; the blocks below convert the pointer position
    // through this camera.
    SwitchCamera::main = cam;
    input.SetScreen(800, 600, 96);
    // A size of 5 shows 10 units over 600 pixels, or 60 pixels a unit, and this point is 60 pixels
    // from (400, 300) on both axes.
    input.SetMousePosition({460, 360});  // one world unit right and up of the centre
    eng.Step();

    auto* offset = Node::Create("o")->AddComponent<MouseOffset>();
    offset->Trig();
    EXPECT_NEAR(offset->offset.x, 1, 1e-4f);
    EXPECT_NEAR(offset->offset.y, 1, 1e-4f);
    // The reference is subtracted from the pointer's world position: 1 - 1 = 0 on x.
    offset->reference = {1, 0, 0};
    offset->Trig();
    EXPECT_NEAR(offset->offset.x, 0, 1e-4f);

    auto* cursor = Node::Create("c")->AddComponent<CursorPosition>();
    cursor->Trig();
    EXPECT_NEAR(cursor->mousePositionX, 1, 1e-4f);
    EXPECT_NEAR(cursor->mousePositionY, 1, 1e-4f);
    // The depth is that of the near plane: the camera's z of -10 plus its distance to that plane.
    EXPECT_NEAR(cursor->mousePositionZ, -10 + cam->nearClipPlane, 1e-4f);

    auto* slide = Node::Create("s")->AddComponent<MouseSlide>();
    // Takes the current world position (1, 1) as the start, so it must run before the pointer
    // moves. Pixel (520, 300) is world (2, 0), which makes the slide (1, -1).
    slide->Init();
    input.SetMousePosition({520, 300});
    eng.Step();
    slide->Trig();
    EXPECT_NEAR(slide->slide.x, 1, 1e-4f);
    EXPECT_NEAR(slide->slide.y, -1, 1e-4f);
}
