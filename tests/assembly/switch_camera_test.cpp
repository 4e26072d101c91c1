// Screens as cameras: switching, layers, cameras kept on, depths, the main
// camera and the way back through the screen stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/align_camera.hpp"
#include "assembly/switch_camera.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "presentation/fx.hpp"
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

// Borrowed pointers to one screen's cell and the components on it; they are valid until that cell
// is destroyed, and the tests that destroy cells drop the whole Screen.
struct Screen {
    Node* cell;
    Camera* cam;
    SwitchCamera* sw;
    Trigger* trigger;  // null for a screen without trigger
};

// SwitchCamera keeps its camera lists, screen stack, main camera and depth counter in static
// members, so they outlive the engine of a test. The fixture gives each test a fresh engine and
// empty statics.
class SwitchCameraTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;

    // The member eng already exists when this body runs and still exists when the destructor body
    // runs, so both resets happen while the engine is alive.
    SwitchCameraTest() { SwitchCamera::ResetStatics(); }
    ~SwitchCameraTest() override { SwitchCamera::ResetStatics(); }

    // A screen cell: camera, visible fractal, optional aligner, trigger whose
    // block list runs the switch.
    static Screen MakeScreen(const std::string& name, Node* parent = nullptr, bool visible = true,
                             bool withTrigger = true) {
        // The empty braces null every pointer, which is what leaves trigger null for a screen
        // built without one.
        Screen s{};
        s.cell = Node::Create(name, parent);
        s.cam = s.cell->AddComponent<Camera>();
        s.cam->orthographic = true;
        s.cell->AddComponent<fractal>()->visible = visible;
        if (withTrigger) s.trigger = s.cell->AddComponent<Trigger>();
        s.sw = s.cell->AddComponent<SwitchCamera>();
        // Triggering through the trigger passes its enabled state and its once-per-frame watchdog
        // first; calling sw->Trig() directly skips both.
        if (s.trigger) s.trigger->func.emplace_back(s.sw);
        return s;
    }

    // Returns the active cameras in list order, highest depth first, keeping duplicates. The tests
    // compare whole lists, so order and repetition count.
    static std::vector<Camera*> Active() {
        std::vector<Camera*> out;
        // The list itself may be null, which is reported as no active cameras.
        if (SwitchCamera::activeCameras)
            for (const auto& c : *SwitchCamera::activeCameras) out.push_back(c.get());
        return out;
    }
    // Oldest screen first: after A and then B the result is {A, B}.
    static std::vector<Trigger*> Stack() {
        std::vector<Trigger*> out;
        for (const auto& t : SwitchCamera::screens) out.push_back(t.get());
        return out;
    }
};

}  // namespace

// One trigger on A has to handle the whole tree below it: A and Sub are switched on and numbered 1
// and 2, while Hidden is passed over because its fractal is not visible.
TEST_F(SwitchCameraTest, AScreenWithSubCamerasStacksDepthsAndNamesItsOwnCameraMain) {
    eng.service<engine::Input>().SetScreen(800, 600);
    Screen a = MakeScreen("A");
    Node* target = Node::Create("Target");
    // 8 by 6 has the same 4:3 aspect as the 800 by 600 screen, so the fitted orthographic size is
    // half the height, 3, with no margin on either axis.
    target->AddComponent<engine::BoxCollider>()->setSize({8, 6, 1});
    auto* align = a.cell->AddComponent<AlignCamera>();  // no viewport: a main camera
    align->Target = target;
    align->release = true;
    Screen sub = MakeScreen("Sub", a.cell);
    Node* box = Node::Create("ViewBox");
    auto* subAlign = sub.cell->AddComponent<AlignCamera>();
    subAlign->viewPort = box->AddComponent<engine::BoxCollider>();
    box->GetComponent<engine::BoxCollider>()->setSize({2, 1, 1});
    subAlign->Target = target;
    subAlign->release = true;
    // 99 is far from any fitted value, so reading 3 later proves that the switch ran the aligner.
    a.cam->orthographicSize = 99;
    sub.cam->orthographicSize = 99;
    Screen hidden = MakeScreen("Hidden", a.cell, /*visible=*/false);
    // Switched off by hand beforehand, so that the check below shows the switch did not turn it
    // on.
    hidden.cam->setEnabled(false);
    hidden.cell->setTag("Untagged");
    // With the tags cleared, a "MainCamera" tag found afterwards must have been set by the switch.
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
    // Sub has depth 2 and A has depth 1, so Sub comes first.
    EXPECT_EQ(Active(), (std::vector<Camera*>{sub.cam, a.cam}));
    // Sub has a trigger of its own, but it was switched on as a part of A and gets no entry on the
    // stack.
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger}));
    // Each camera switched on was fitted: A to the screen, Sub into its viewport box.
    EXPECT_EQ(a.cam->orthographicSize, 3);
    EXPECT_EQ(a.cam->rect(), (engine::Rect{0, 0, 1, 1}));
    EXPECT_EQ(sub.cam->orthographicSize, 3);
    // The view is 4:3 and the box 2:1, so the view fills (4/3) / 2 = 2/3 of the width. The
    // remaining 1/3 is split evenly, which puts the left edge at 1/6.
    const engine::Rect r = sub.cam->rect();
    EXPECT_NEAR(r.x, 1.0f / 6, 1e-5f);  // aspect 4:3 into 2:1
    EXPECT_NEAR(r.width, 2.0f / 3, 1e-5f);
    EXPECT_EQ(hidden.cam->orthographicSize, 5);  // untouched
}

TEST_F(SwitchCameraTest, ALayerThatCanNotClearLeavesThePreviousScreenOn) {
    Screen a = MakeScreen("A");
    Screen b = MakeScreen("B");
    // This ability belongs to the screen being switched to and spares the cameras already on; "Not
    // Clearable" in the next test belongs to the camera that is to be kept.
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
    // The counter hands out whole numbers, so a fraction would reveal any renumbering of the kept
    // camera. It also sorts below the new screen's depth of 1.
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
    // A carries no such ability, so B's switch turned it off as usual.
    EXPECT_FALSE(a.cam->enabled());
}

TEST_F(SwitchCameraTest, ANegativeDepthIsKeptAndDoesNotAdvanceTheCounter) {
    Screen a = MakeScreen("A");
    // A negative depth is taken as fixed: the camera still becomes active and main, but the
    // counter stays at 0.
    a.cam->depth = -1;
    Screen b = MakeScreen("B");
    a.trigger->Trig();
    EXPECT_EQ(a.cam->depth, -1);
    EXPECT_EQ(SwitchCamera::depth, 0);
    EXPECT_EQ(SwitchCamera::main.get(), a.cam);
    eng.Step();
    b.trigger->Trig();
    EXPECT_FALSE(a.cam->enabled());
    // Being switched off must not overwrite the fixed depth either.
    EXPECT_EQ(a.cam->depth, -1);
    EXPECT_EQ(b.cam->depth, 1);
}

TEST_F(SwitchCameraTest, BackReturnsToThePreviousScreen) {
    Screen a = MakeScreen("A");
    Screen b = MakeScreen("B");
    Node* backCell = Node::Create("BackButton");
    // Here a block on a button cell starts the way back; the two tests that follow call
    // SwitchCamera::Back() directly.
    auto* back = backCell->AddComponent<Brelum::Back>();
    a.trigger->Trig();
    eng.Step();
    b.trigger->Trig();
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger, b.trigger}));
    // A new frame is needed because A's trigger has to act again, and its watchdog lets it act
    // once per frame.
    eng.Step();
    back->Trig();
    EXPECT_FALSE(b.cam->enabled());
    EXPECT_TRUE(a.cam->enabled());
    EXPECT_EQ(SwitchCamera::main.get(), a.cam);
    EXPECT_EQ(Active(), (std::vector<Camera*>{a.cam}));
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger}));  // pushed again by A's own switch
}

TEST_F(SwitchCameraTest, BackWithoutAPreviousScreenLeavesStackAndCamerasAlone) {
    // With one entry the stack holds just the current screen, so there is still nothing to go back
    // to.
    for (int entries : {0, 1}) {
        // The fixture resets the statics once per test, so each pass has to do it again.
        SwitchCamera::ResetStatics();
        Screen a = MakeScreen("A" + std::to_string(entries));
        if (entries == 1) a.trigger->Trig();
        // 0 in the first pass, where no switch ran, and 1 in the second; Back() must leave either
        // value as it was.
        const float depth = a.cam->depth;
        eng.Step();
        SwitchCamera::Back();
        EXPECT_EQ(SwitchCamera::screens.size(), static_cast<size_t>(entries)) << entries << " entries";
        EXPECT_TRUE(a.cam->enabled()) << entries << " entries";
        EXPECT_EQ(a.cam->depth, depth) << entries << " entries";
        engine::Object::DestroyImmediate(a.cell);
    }
}

// Going back depends on the previous screen's trigger agreeing to run. If it refuses, both entries
// must remain in their order, or a later attempt would have nowhere to go.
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
        // Without the steps, both switches and the call to Back() share one frame. B can still act
        // after A because each trigger has its own watchdog, but A has used up its turn.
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
        // The new frame frees A's watchdog in the first case; enabling the trigger above does the
        // same for the second.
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
    // The switch is called directly since its cell has no trigger. The cameras change as usual,
    // but the stack has nothing to record, so A stays its last entry.
    bare.sw->Trig();
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger}));
    EXPECT_TRUE(bare.cam->enabled());
    EXPECT_FALSE(a.cam->enabled());
}

TEST_F(SwitchCameraTest, ASwitchEnabledTwiceListsItsCameraTwice) {
    Screen a = MakeScreen("A");
    a.sw->setEnabled(false);
    // Disabling leaves the camera in the list and enabling adds it again, which makes two entries
    // for one camera.
    a.sw->setEnabled(true);
    ASSERT_EQ(SwitchCamera::cameras.size(), 2u);
    a.trigger->Trig();
    EXPECT_EQ(Active(), (std::vector<Camera*>{a.cam, a.cam}));
    // Just the switch component goes, not its cell, so the camera stays alive. One destroyed
    // switch takes out one entry and the other still points at that camera.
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
    // The active list records the last switch, not the current state: both cameras are still in it
    // although they are off. Code that needs to know whether a camera is on must ask the camera.
    EXPECT_EQ(Active(), (std::vector<Camera*>{sub.cam, a.cam}));
    EXPECT_EQ(Stack(), (std::vector<Trigger*>{a.trigger}));
}

TEST_F(SwitchCameraTest, NoColliderIsOnTheMainCameraWhenThereIsNone) {
    Node* n = Node::Create("Box");
    auto* box = n->AddComponent<engine::BoxCollider>();
    // The box is a real collider, so the answer of false below can come only from the absent main
    // camera.
    ASSERT_EQ(SwitchCamera::main.get(), nullptr);
    EXPECT_FALSE(SwitchCamera::IsColliderOnMainCamera(box));
}

TEST_F(SwitchCameraTest, DebugLinesNameEachCameraWithItsDepths) {
    Screen a = MakeScreen("A");
    a.sw->debug = true;
    a.trigger->Trig();
    // These strings must match the logged text letter for letter, spelling included.
    EXPECT_TRUE(log.contains("Camera Swicth"));
    EXPECT_TRUE(log.contains(">> A [1/1]"));
    EXPECT_TRUE(log.contains("Can Clear ? True - Clearable ? True"));
}

TEST_F(SwitchCameraTest, TheRenderedCameraIsTheTopOneThroughWhichThePointerFallsOnTheCell) {
    engine::Input& input = eng.service<engine::Input>();
    // With an orthographic size of 5 the view is 10 units high, so 1000 pixels give 100 pixels a
    // unit and pixel (500, 500) is the centre of the view.
    input.SetScreen(1000, 1000);
    Node* panel = Node::Create("Panel");
    // The rectangle spans -1 to 1 on both axes around the origin.
    panel->AddComponent<engine::RectTransform>()->sizeDelta = {2, 2};
    EXPECT_EQ(SwitchCamera::GetRenderedCamera(panel), nullptr);  // before the first switch

    // Two layers: 100 pixels a unit, the lower one looking half a unit further left.
    Screen lower = MakeScreen("Lower");
    Screen top = MakeScreen("Top");
    // Without this, the switch to Top would turn Lower off and there would be a single layer to
    // look through.
    Brelum::Varevor::Ability_::AddAbility(top.cell, "Can Not Clear");
    for (Screen* s : {&lower, &top}) s->cam->orthographicSize = 5;
    lower.cell->transform()->setPosition({-0.5f, 0, -10});
    top.cell->transform()->setPosition({0, 0, -10});
    lower.trigger->Trig();
    top.trigger->Trig();
    ASSERT_EQ(Active(), (std::vector<Camera*>{top.cam, lower.cam}));

    // The comment on each row gives the world point under the pixel. At pixel 600 the top camera
    // sees x = 1, which lies on the edge and counts as outside, so the search goes on to Lower,
    // which sees x = 0.5.
    struct Case {
        const char* name;
        engine::Vector2 pixel;
        Camera* expected;
    };
    const Case cases[] = {
        {"inside through the top camera", {550, 550}, top.cam},  // world (0.5, 0.5)
        {"on the edge through the top camera, inside through the next", {600, 500}, lower.cam},  // (1, 0), (0.5, 0)
        {"outside through both", {800, 500}, nullptr},
    };
    for (const Case& c : cases) {
        input.SetMousePosition(c.pixel);
        // Advancing the input alone, without an engine step, leaves the screens and cameras as
        // they are between the cases.
        input.BeginFrame();
        EXPECT_EQ(SwitchCamera::GetRenderedCamera(panel), c.expected) << c.name;
    }
    // A box collider wins over the rectangle; both are measured in the world
    // through the cell's scale (the rectangle would reach 6 units out, the box 1.5).
    panel->AddComponent<engine::BoxCollider>()->setSize({0.5f, 1, 1});
    panel->transform()->setLocalScale({6, 1, 1});
    // Pixel 600 is x = 1, within the box's reach of 0.5 * 6 / 2 = 1.5. Pixel 750 is x = 2.5
    // through Top and 2 through Lower, beyond the box but still within the rectangle, so a null
    // answer shows that the rectangle was not used.
    for (const Case& c : {Case{"within the box", {600, 500}, top.cam}, Case{"beyond the box", {750, 500}, nullptr}}) {
        input.SetMousePosition(c.pixel);
        input.BeginFrame();
        EXPECT_EQ(SwitchCamera::GetRenderedCamera(panel), c.expected) << c.name;
    }
}

namespace {

// A transition that writes its progress into its material before each blend.
class Fade : public Brelum::FX {
public:
    float progress = 0.25f;
    int pushes = 0;
    void SetFX() override {
        // Counted before the material is looked up, so pushes tells how often the switch called
        // SetFX(), even if nothing could be written.
        ++pushes;
        if (auto* m = fx.get()) m->SetFloat("_x", progress);
    }
};

}  // namespace

TEST_F(SwitchCameraTest, EveryFrameOfTheScreenIsBlendedThroughItsTransition) {
    eng.service<engine::Input>().SetScreen(4, 2);
    Screen a = MakeScreen("A");
    a.cam->backgroundColor = {1, 0.5f, 0.2f, 1};
    auto* out = engine::RenderTexture::Create(4, 2);
    // Rendering into a texture lets the test read back the finished pixels.
    a.cam->setTargetTexture(out);
    // Something to render: the render pass runs once the scene has a renderer.
    Node::Create("Shown")->AddComponent<engine::MeshRenderer>();
    a.trigger->Trig();

    eng.Step();  // no transition: a plain copy
    EXPECT_EQ(out->GetPixel(1, 1), (engine::Color{1, 0.5f, 0.2f, 1}));

    Node* effectCell = Node::Create("Effect");
    auto* fade = effectCell->AddComponent<Fade>();
    // The transition is assigned while its fx is still empty, to test that case separately.
    a.sw->transition = fade;
    eng.Step();  // a transition without material: still a plain copy, nothing pushed
    EXPECT_EQ(out->GetPixel(1, 1), (engine::Color{1, 0.5f, 0.2f, 1}));
    EXPECT_EQ(fade->pushes, 0);

    auto* m = engine::Material::Create(engine::Shader::Find("Standard"));
    // The blend multiplies by this colour: (1, 0.5, 0.2) becomes (0.5, 0.25, 0.1), and alpha stays
    // 1.
    m->SetColor("_Color", {0.5f, 0.5f, 0.5f, 1});
    fade->fx = m;
    eng.Step();
    EXPECT_EQ(fade->pushes, 1);
    EXPECT_EQ(m->GetFloat("_x"), 0.25f);
    EXPECT_EQ(out->GetPixel(1, 1), (engine::Color{0.5f, 0.25f, 0.1f, 1}));
    // Changed between frames to show that the progress is written again for each blend, not just
    // when the transition starts.
    fade->progress = 0.5f;
    eng.Step();
    EXPECT_EQ(m->GetFloat("_x"), 0.5f);

    // A camera that is off renders nothing and blends nothing.
    a.sw->TurnOff();
    eng.Step();
    // Two pushes from the two frames with a material; the frame after TurnOff() adds none.
    EXPECT_EQ(fade->pushes, 2);
}
