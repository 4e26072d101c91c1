// Screens as cameras: switching, layers, cameras kept on, depths, the main
// camera and the way back through the screen stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/align_camera.hpp"
#include "assembly/switch_camera.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

using Brelum::AlignCamera;
using Brelum::fractal;
using Brelum::SwitchCamera;
using Brelum::Trigger;
using engine::Camera;
using engine::Node;

namespace {

struct Screen {
    Node* cell;
    Camera* cam;
    SwitchCamera* sw;
    Trigger* trigger;  // null for a screen without trigger
};

class SwitchCameraTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;

    SwitchCameraTest() { SwitchCamera::ResetStatics(); }
    ~SwitchCameraTest() override { SwitchCamera::ResetStatics(); }

    // A screen cell: camera, visible fractal, optional aligner, trigger whose
    // block list runs the switch.
    static Screen MakeScreen(const std::string& name, Node* parent = nullptr, bool visible = true,
                             bool withTrigger = true) {
        Screen s{};
        s.cell = Node::Create(name, parent);
        s.cam = s.cell->AddComponent<Camera>();
        s.cam->orthographic = true;
        s.cell->AddComponent<fractal>()->visible = visible;
        if (withTrigger) s.trigger = s.cell->AddComponent<Trigger>();
        s.sw = s.cell->AddComponent<SwitchCamera>();
        if (s.trigger) s.trigger->func.emplace_back(s.sw);
        return s;
    }

    static std::vector<Camera*> Active() {
        std::vector<Camera*> out;
        if (SwitchCamera::activeCameras)
            for (const auto& c : *SwitchCamera::activeCameras) out.push_back(c.get());
        return out;
    }
    static std::vector<Trigger*> Stack() {
        std::vector<Trigger*> out;
        for (const auto& t : SwitchCamera::screens) out.push_back(t.get());
        return out;
    }
};

}  // namespace

TEST_F(SwitchCameraTest, AScreenWithSubCamerasStacksDepthsAndNamesItsOwnCameraMain) {
    Screen a = MakeScreen("A");
    a.cell->AddComponent<AlignCamera>();  // no viewport: a main camera
    Screen sub = MakeScreen("Sub", a.cell);
    Node* box = Node::Create("ViewBox");
    sub.cell->AddComponent<AlignCamera>()->viewPort = box->AddComponent<engine::BoxCollider>();
    Screen hidden = MakeScreen("Hidden", a.cell, /*visible=*/false);
    hidden.cam->setEnabled(false);
    hidden.cell->setTag("Untagged");
    for (Screen* s : {&a, &sub}) s->cell->setTag("Untagged");

    a.trigger->Trig();

    EXPECT_EQ(a.cam->depth, 1);
    EXPECT_EQ(a.cell->tag(), "MainCamera");
    EXPECT_EQ(SwitchCamera::main.get(), a.cam);
    EXPECT_EQ(sub.cam->depth, 2);
    EXPECT_EQ(sub.cell->tag(), "Untagged");
    EXPECT_TRUE(sub.cam->enabled());
    EXPECT_FALSE(hidden.cam->enabled());
    EXPECT_EQ(hidden.cam->depth, 0);
    EXPECT_EQ(hidden.cell->tag(), "Untagged");
    EXPECT_EQ(SwitchCamera::depth, 2);
    EXPECT_EQ(Active(), (std::vector<Camera*>{sub.cam, a.cam}));
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger}));
}

TEST_F(SwitchCameraTest, ALayerThatCanNotClearLeavesThePreviousScreenOn) {
    Screen a = MakeScreen("A");
    Screen b = MakeScreen("B");
    Brelum::Varevor::Ability_::AddAbility(b.cell, "Can Not Clear");
    a.trigger->Trig();
    eng.Step();
    b.trigger->Trig();

    EXPECT_TRUE(a.cam->enabled());
    EXPECT_EQ(a.cam->depth, 1);
    EXPECT_EQ(b.cam->depth, 2);  // the counter was not reset: the layer renders above
    EXPECT_EQ(SwitchCamera::depth, 2);
    EXPECT_EQ(SwitchCamera::main.get(), b.cam);
    EXPECT_EQ(Active(), (std::vector<Camera*>{b.cam, a.cam}));
}

TEST_F(SwitchCameraTest, ANotClearableCameraStaysOnThroughEverySwitch) {
    Screen keep = MakeScreen("Keep");
    keep.cam->depth = 0.5f;
    Brelum::Varevor::Ability_::AddAbility(keep.cell, "Not Clearable");
    Screen a = MakeScreen("A");
    Screen b = MakeScreen("B");
    for (Screen* s : {&a, &b}) {
        s->trigger->Trig();
        eng.Step();
        EXPECT_TRUE(keep.cam->enabled()) << s->cell->name();
        EXPECT_EQ(keep.cam->depth, 0.5f);
        EXPECT_EQ(Active(), (std::vector<Camera*>{s->cam, keep.cam})) << s->cell->name();
    }
    EXPECT_FALSE(a.cam->enabled());
}

TEST_F(SwitchCameraTest, ANegativeDepthIsKeptAndDoesNotAdvanceTheCounter) {
    Screen a = MakeScreen("A");
    a.cam->depth = -1;
    Screen b = MakeScreen("B");
    a.trigger->Trig();
    EXPECT_EQ(a.cam->depth, -1);
    EXPECT_EQ(SwitchCamera::depth, 0);
    EXPECT_EQ(SwitchCamera::main.get(), a.cam);
    eng.Step();
    b.trigger->Trig();
    EXPECT_FALSE(a.cam->enabled());
    EXPECT_EQ(a.cam->depth, -1);
    EXPECT_EQ(b.cam->depth, 1);
}

TEST_F(SwitchCameraTest, BackReturnsToThePreviousScreen) {
    Screen a = MakeScreen("A");
    Screen b = MakeScreen("B");
    Node* backCell = Node::Create("BackButton");
    auto* back = backCell->AddComponent<Brelum::Back>();
    a.trigger->Trig();
    eng.Step();
    b.trigger->Trig();
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger, b.trigger}));
    eng.Step();
    back->Trig();
    EXPECT_FALSE(b.cam->enabled());
    EXPECT_TRUE(a.cam->enabled());
    EXPECT_EQ(SwitchCamera::main.get(), a.cam);
    EXPECT_EQ(Active(), (std::vector<Camera*>{a.cam}));
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger}));  // pushed again by A's own switch
}

TEST_F(SwitchCameraTest, BackWithoutAPreviousScreenLeavesStackAndCamerasAlone) {
    for (int entries : {0, 1}) {
        SwitchCamera::ResetStatics();
        Screen a = MakeScreen("A" + std::to_string(entries));
        if (entries == 1) a.trigger->Trig();
        const float depth = a.cam->depth;
        eng.Step();
        SwitchCamera::Back();
        EXPECT_EQ(SwitchCamera::screens.size(), static_cast<size_t>(entries)) << entries << " entries";
        EXPECT_TRUE(a.cam->enabled()) << entries << " entries";
        EXPECT_EQ(a.cam->depth, depth) << entries << " entries";
        engine::Object::DestroyImmediate(a.cell);
    }
}

TEST_F(SwitchCameraTest, BackKeepsTheWayWhenThePreviousTriggerRefuses) {
    struct Case {
        const char* name;
        bool sameFrame;        // A's watchdog has already let A act in this frame
        bool disableTrigger;   // A's trigger is off
    };
    for (const Case& c : {Case{"watchdog", true, false}, Case{"disabled trigger", false, true}}) {
        SwitchCamera::ResetStatics();
        Screen a = MakeScreen("A");
        Screen b = MakeScreen("B");
        a.trigger->Trig();
        if (!c.sameFrame) eng.Step();
        b.trigger->Trig();
        if (!c.sameFrame) eng.Step();
        if (c.disableTrigger) a.trigger->setEnabled(false);
        SwitchCamera::Back();
        EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger, b.trigger})) << c.name;
        EXPECT_TRUE(b.cam->enabled()) << c.name;
        EXPECT_FALSE(a.cam->enabled()) << c.name;
        // Once A can act again, the kept way leads back to it.
        a.trigger->setEnabled(true);
        eng.Step();
        SwitchCamera::Back();
        EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger})) << c.name;
        EXPECT_TRUE(a.cam->enabled()) << c.name;
        for (Screen* s : {&a, &b}) engine::Object::DestroyImmediate(s->cell);
    }
}

TEST_F(SwitchCameraTest, ASwitchWithoutTriggerPushesNothing) {
    Screen a = MakeScreen("A");
    Screen bare = MakeScreen("Bare", nullptr, true, /*withTrigger=*/false);
    a.trigger->Trig();
    eng.Step();
    bare.sw->Trig();
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger}));
    EXPECT_TRUE(bare.cam->enabled());
    EXPECT_FALSE(a.cam->enabled());
}

TEST_F(SwitchCameraTest, ASwitchEnabledTwiceListsItsCameraTwice) {
    Screen a = MakeScreen("A");
    a.sw->setEnabled(false);
    a.sw->setEnabled(true);
    ASSERT_EQ(SwitchCamera::cameras.size(), 2u);
    a.trigger->Trig();
    EXPECT_EQ(Active(), (std::vector<Camera*>{a.cam, a.cam}));
    engine::Object::DestroyImmediate(a.sw);
    ASSERT_EQ(SwitchCamera::cameras.size(), 1u);
    EXPECT_EQ(SwitchCamera::cameras[0].get(), a.cam);
}

TEST_F(SwitchCameraTest, TurnOffSwitchesTheScreensCamerasOffAndKeepsTheRecord) {
    Screen a = MakeScreen("A");
    Screen sub = MakeScreen("Sub", a.cell);
    a.trigger->Trig();
    a.sw->TurnOff();
    EXPECT_FALSE(a.cam->enabled());
    EXPECT_FALSE(sub.cam->enabled());
    EXPECT_EQ(a.cam->depth, 0);
    EXPECT_EQ(Active(), (std::vector<Camera*>{sub.cam, a.cam}));
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger}));
}

TEST_F(SwitchCameraTest, NoColliderIsOnTheMainCameraWhenThereIsNone) {
    Node* n = Node::Create("Box");
    auto* box = n->AddComponent<engine::BoxCollider>();
    ASSERT_EQ(SwitchCamera::main.get(), nullptr);
    EXPECT_FALSE(SwitchCamera::IsColliderOnMainCamera(box));
}

TEST_F(SwitchCameraTest, DebugLinesNameEachCameraWithItsDepths) {
    Screen a = MakeScreen("A");
    a.sw->debug = true;
    a.trigger->Trig();
    EXPECT_TRUE(log.contains("Camera Swicth"));
    EXPECT_TRUE(log.contains(">> A [1/1]"));
    EXPECT_TRUE(log.contains("Can Clear ? True - Clearable ? True"));
}
