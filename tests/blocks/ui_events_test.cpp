/*
 * Builds small cells with a UIEvent and a trigger, and checks when a control's event makes that
 * trigger run. Listening sets up both parts with a mark that records the runs; the tests then
 * click, type or change a value and advance the engine. A UIEvent finds its control, picks a
 * default name and moves its listener during a step, so listener counts are read only after one.
 * Where earlier runs would blur a check, the record is cleared first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blocks/ui_events.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "tests/blocks/frames.hpp"

using namespace Brelum;
using engine::Node;

namespace {

// Runs the callable it holds from the engine's own update, so that clicks happen inside a frame
// and not between two steps. An empty `f` is skipped, because calling an empty std::function
// throws.
struct EveryFrame : engine::Component {
    std::function<void()> f;
    void Update() override {
        if (f) f();
    }
};

// The engine, the log, the record and helpers such as AddMark and Runs come from the base fixture.
struct UiEvents : frames::Fixture {
    // A cell with a UIEvent and an ungated trigger that stamps `label`.
    UIEvent* Listening(const std::string& label, Node* cell) {
        auto* ev = cell->AddComponent<UIEvent>();
        auto* t = cell->AddComponent<Trigger>();
        // The mark is the trigger's only function, so an empty Runs() means that the trigger did
        // not run.
        t->func.push_back(AddMark(cell, label));
        return ev;
    }
    // The driver stays in the scene, so variables that `f` captures by reference must live as long
    // as the test keeps stepping.
    void Each(std::function<void()> f) { Node::Create("driver")->AddComponent<EveryFrame>()->f = std::move(f); }
};

}  // namespace

TEST_F(UiEvents, TwoClicksInOneFrameStimulateOnceAtTheEndOfThatFrame) {
    Node* cell = Node::Create("button");
    auto* button = cell->AddComponent<engine::Button>();
    UIEvent* ev = Listening("clicked", cell);
    eng.Step();  // started: the default name, then the listener
    EXPECT_EQ(ev->eventName, "onClick");
    EXPECT_EQ(ev->uiTrigger.get(), button);
    EXPECT_EQ(button->onClick.listenerCount(), 1);

    // Captured by reference below: changing it between steps sets how often the driver presses in
    // the coming frame.
    int clicks = 0;
    Each([&] {
        for (int i = 0; i < clicks; ++i) button->Press();
    });
    // Two or three presses in a frame still give one run. The rows with 0 check that nothing is
    // left over from the frame before, and the 1 followed by 3 that two frames in a row both get
    // their run.
    struct Step {
        int clicks;
        bool stimulated;
    } script[] = {{2, true}, {0, false}, {1, true}, {3, true}, {0, false}};
    for (const Step& s : script) {
        // Read before the step, since the step runs the frame with this number and then moves the
        // count on: at a count of 5 the expected run is `clicked@5:end`.
        const std::string f = std::to_string(eng.clock.frameCount());
        SCOPED_TRACE(f);
        record.clear();
        clicks = s.clicks;
        eng.Step();
        EXPECT_EQ(Runs(), s.stimulated ? std::vector<std::string>{"clicked@" + f + ":end"} : std::vector<std::string>{});
        // Down again after the step, whether or not there was a click, so that the next frame can
        // stimulate anew.
        EXPECT_FALSE(ev->asAlreadyActed);
    }
    EXPECT_FALSE(ev->on);  // never set by the condition itself
    EXPECT_EQ(button->onClick.listenerCount(), 1);  // the per-frame checks never attach twice
}

TEST_F(UiEvents, APointerClickOnAButtonReachesItsListeners) {
    engine::Input& input = eng.service<engine::Input>();
    input.SetScreen(800, 600);
    Node* canvas = Node::Create("canvas");
    canvas->AddComponent<engine::Canvas>();
    Node* cell = Node::Create("button", canvas);
    cell->transform()->setPosition({400, 300, 0});
    // Half the size is 80 by 20, so (470, 310), which is 70 and 10 away from the position, hits
    // the button, while (100, 100) and (700, 300) miss it.
    cell->AddComponent<engine::RectTransform>()->sizeDelta = {160, 40};
    cell->AddComponent<engine::Button>();
    Listening("clicked", cell);
    // The rows form one sequence, as the mouse button stays down from a row with 1 to the next row
    // with -1. The order therefore matters, and a click counts in the frame of the release.
    struct Step {
        float x, y;
        int button;  // 1 down, -1 up, 0 none
        bool clicked;
    } script[] = {
        {400, 300, 0, false}, {470, 310, 1, false}, {470, 310, 0, false}, {470, 310, -1, true},  // a click
        {100, 100, 1, false}, {400, 300, -1, false},  // pressed elsewhere, released on it: no click
        {400, 300, 1, false}, {700, 300, -1, false},  // pressed on it, released elsewhere: no click
    };
    int frame = 0;
    for (const Step& s : script) {
        SCOPED_TRACE(frame++);
        record.clear();
        input.SetMousePosition({s.x, s.y});
        if (s.button > 0) input.PressButton(0);
        if (s.button < 0) input.ReleaseButton(0);
        eng.Step();
        EXPECT_EQ(!Runs().empty(), s.clicked);
    }
}

// The control is searched for on the cell and then upwards, but the default name depends on the
// cell's own control. With a button on the parent, `uiTrigger` is that button, yet the name stays
// empty and nothing is attached.
TEST_F(UiEvents, TheDefaultEventNameFollowsTheControlOnTheOwnCell) {
    struct Case {
        const char* name;
        std::function<engine::Component*(Node*)> control;
        bool onEndEdit;
        bool onAncestor;  // the control sits on the parent cell
        const char* eventName;
        bool attached;
    } cases[] = {
        {"button", [](Node* n) { return n->AddComponent<engine::Button>(); }, false, false, "onClick", true},
        {"input field", [](Node* n) { return n->AddComponent<engine::InputField>(); }, false, false, "onValueChanged", true},
        {"input field, end of edit", [](Node* n) { return n->AddComponent<engine::InputField>(); }, true, false, "onEndEdit",
         true},
        {"drop-down", [](Node* n) { return n->AddComponent<engine::Dropdown>(); }, false, false, "onValueChanged", false},
        {"another control", [](Node* n) { return n->AddComponent<engine::Selectable>(); }, false, false, "onValueChanged",
         false},
        {"a button on the parent", [](Node* n) { return n->AddComponent<engine::Button>(); }, false, true, "", false},
        {"no control", nullptr, false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Node* parent = Node::Create("parent");
        Node* cell = Node::Create("cell", parent);
        engine::Component* control = c.control ? c.control(c.onAncestor ? parent : cell) : nullptr;
        UIEvent* ev = Listening("ev", cell);
        // Set before the first step, because the default name is chosen there: an input field then
        // gets onEndEdit in place of onValueChanged.
        ev->onEndEdit = c.onEndEdit;
        ev->debug = true;
        eng.Step();
        EXPECT_EQ(ev->eventName, c.eventName);
        EXPECT_EQ(ev->uiTrigger.get(), control);  // found upwards, also from an ancestor
        EXPECT_EQ(log.contains("successfully added to"), c.attached);
        // Takes the cell below it along, so that the next case starts without this one's
        // components.
        engine::Object::DestroyImmediate(parent);
    }
}

TEST_F(UiEvents, ADropDownsValueChangeIsNeverAttached) {
    Node* cell = Node::Create("choice");
    auto* dropdown = cell->AddComponent<engine::Dropdown>();
    // Three options make 2 a valid index for the setValue below.
    dropdown->AddOptions({"a", "b", "c"});
    UIEvent* ev = Listening("chosen", cell);
    ev->debug = true;
    eng.Step();
    EXPECT_EQ(ev->eventName, "onValueChanged");
    EXPECT_EQ(dropdown->onValueChanged.listenerCount(), 0);
    EXPECT_TRUE(log.contains("Event onValueChanged cannot be added to choice"));
    dropdown->setValue(2);
    eng.Run(2);
    EXPECT_TRUE(Runs().empty());
    engine::Object::DestroyImmediate(ev);  // detaching from it says so too
    EXPECT_TRUE(log.contains("Event onValueChanged cannot be removed to choice"));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(UiEvents, TheListenerMovesWithTheControlAndTheEventName) {
    Node* cell = Node::Create("fields");
    auto* first = Node::Create("first", cell)->AddComponent<engine::InputField>();
    auto* second = Node::Create("second", cell)->AddComponent<engine::InputField>();
    UIEvent* ev = Listening("typed", cell);
    // Control and name are both given before the first step, so the test does not depend on the
    // defaults; the input fields sit on child cells, not on the cell of the UIEvent.
    ev->uiTrigger = first;
    ev->eventName = "onValueChanged";
    eng.Step();
    EXPECT_EQ(first->onValueChanged.listenerCount(), 1);

    record.clear();
    first->setText("a");  // between frames: stimulated at the end of the coming frame
    eng.Step();
    EXPECT_EQ(Runs().size(), 1u);

    ev->uiTrigger = second;  // the scene replaces the control
    // The swap takes effect during the step: the listener leaves the first field and joins the
    // second.
    eng.Step();
    EXPECT_EQ(first->onValueChanged.listenerCount(), 0);
    EXPECT_EQ(second->onValueChanged.listenerCount(), 1);
    record.clear();
    first->setText("b");
    eng.Step();
    EXPECT_TRUE(Runs().empty());
    second->setText("c");
    eng.Step();
    EXPECT_EQ(Runs().size(), 1u);

    ev->eventName = "onEndEdit";  // and then the event
    eng.Step();
    EXPECT_EQ(second->onValueChanged.listenerCount(), 0);
    EXPECT_EQ(second->onEndEdit.listenerCount(), 1);
    record.clear();
    // A text change does not raise onEndEdit; ending the edit, by activating and then deactivating
    // the field, does.
    second->setText("d");
    eng.Step();
    EXPECT_TRUE(Runs().empty());
    second->ActivateInputField();
    second->DeactivateInputField();
    eng.Step();
    EXPECT_EQ(Runs().size(), 1u);

    // Destroyed, it leaves no listener behind.
    engine::Object::DestroyImmediate(ev);
    EXPECT_EQ(second->onEndEdit.listenerCount(), 0);
    second->DeactivateInputField();
    eng.Step();
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(UiEvents, EventsAreFoundByNameThroughTheRegistry) {
    Node* cell = Node::Create("field");
    auto* field = cell->AddComponent<engine::InputField>();
    UIEvent* ev = Listening("ev", cell);
    ev->debug = true;
    for (const char* name : {"onValueChanged", "onEndEdit", "onSubmit"}) {
        auto e = ev->GetEvent(field, name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->argument(), engine::EventArgument::Text);
        EXPECT_EQ(e->control(), field);
    }
    // An unknown name gives null and a log line with the cell's name; a null control gives null
    // too.
    EXPECT_EQ(ev->GetEvent(field, "onClick"), nullptr);
    EXPECT_EQ(ev->GetEvent(field, "text"), nullptr);  // a member that is no event
    EXPECT_TRUE(log.contains("Event onClick does not exist in field"));
    EXPECT_EQ(ev->GetEvent(nullptr, "onClick"), nullptr);
    // A handle on an event of a destroyed control holds no list.
    auto e = ev->GetEvent(field, "onSubmit");
    // The handle outlives the field: its list turns null and its argument kind goes from Text to
    // Other, so whoever keeps a handle must check `list()` before using it.
    engine::Object::DestroyImmediate(field);
    EXPECT_EQ(e->list(), nullptr);
    EXPECT_EQ(e->argument(), engine::EventArgument::Other);
    eng.Run(2);  // the condition's checks find no control: nothing to do
}
