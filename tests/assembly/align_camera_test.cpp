// Camera fitting: the rectangle arithmetic, a screen camera fitted to its
// target (size, rectangle, planes), nested cameras shown through a viewport
// box, refits when the screen size changes, and the caster.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "assembly/align_camera.hpp"
#include "blocks/signal_states.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/shell_aids.hpp"

using Brelum::_AlignCamera;
using Brelum::AlignCamera;
using engine::Camera;
using engine::Node;
using engine::Rect;
using engine::Vector3;

namespace {

constexpr float kEps = 1e-4f;

#define EXPECT_RECT(actual, X, Y, W, H, what)                                        \
    do {                                                                             \
        const Rect r_ = (actual);                                                    \
        EXPECT_NEAR(r_.x, X, kEps) << what;                                          \
        EXPECT_NEAR(r_.y, Y, kEps) << what;                                          \
        EXPECT_NEAR(r_.width, W, kEps) << what;                                      \
        EXPECT_NEAR(r_.height, H, kEps) << what;                                     \
    } while (0)

class AlignCameraTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    engine::Input& input = eng.service<engine::Input>();

    AlignCameraTest() { _AlignCamera::debug = false; }

    static Node* Box(const std::string& name, Vector3 position, Vector3 size, Node* parent = nullptr) {
        Node* n = Node::Create(name, parent);
        n->transform()->setPosition(position);
        n->AddComponent<engine::BoxCollider>()->setSize(size);
        return n;
    }
    // A camera cell at z -10 with an aligner on `target` (published: fitted to it).
    static AlignCamera* Screen(const std::string& name, Node* target, Node* parent = nullptr) {
        Node* n = Node::Create(name, parent);
        n->transform()->setPosition({0, 0, -10});
        auto* cam = n->AddComponent<Camera>();
        cam->orthographic = true;
        auto* a = n->AddComponent<AlignCamera>();
        a->Target = target;
        a->release = true;
        return a;
    }
};

}  // namespace

TEST(AlignCameraArithmetic, CentredFitsAndRectangleScaling) {
    struct Case {
        float ar, screenAr;
        Rect expected;
    };
    for (const Case& c : {Case{1, 2, {0.25f, 0, 0.5f, 1}}, Case{2, 1, {0, 0.25f, 1, 0.5f}},
                          Case{1, 1, {0, 0, 1, 1}}, Case{2, 16.0f / 9.0f, {0, 0.0555556f, 1, 0.888889f}}}) {
        const std::string what = std::to_string(c.ar) + " into " + std::to_string(c.screenAr);
        EXPECT_RECT(_AlignCamera::FitToAR(c.ar, c.screenAr), c.expected.x, c.expected.y, c.expected.width,
                    c.expected.height, what);
        // The other forms take the two aspects from rectangles and boxes.
        const Rect shown{5, 5, c.ar * 2, 2};
        EXPECT_RECT(_AlignCamera::FitToRect(shown, Rect{0, 0, c.screenAr * 3, 3}), c.expected.x, c.expected.y,
                    c.expected.width, c.expected.height, what);
        EXPECT_RECT(_AlignCamera::FitTo(shown, engine::Bounds({9, 9, 9}, {c.screenAr, 1, 7})), c.expected.x,
                    c.expected.y, c.expected.width, c.expected.height, what);
    }
    const engine::Bounds b({1, 1, 1}, {2, 4, 8});
    EXPECT_RECT(_AlignCamera::ScaleRect(Rect{0.1f, 0.2f, 0.5f, 0.5f}, b), 0.1f, 0.2f, 1, 2, "scale by box");
    EXPECT_RECT(_AlignCamera::DivRect(Rect{0.1f, 0.2f, 1, 2}, b), 0.1f, 0.2f, 0.5f, 0.5f, "divide by box");
    EXPECT_RECT(_AlignCamera::ScaleRect(Rect{0.1f, 0.2f, 0.5f, 0.5f}, Rect{7, 7, 0.5f, 2}), 0.1f, 0.2f, 0.25f, 1,
                "scale by rect");
}

TEST_F(AlignCameraTest, ACameraIsFittedToItsTargetOnTheScreen) {
    struct Case {
        const char* name;
        int screenW, screenH;
        Vector3 size;
        float orthographic;
        Rect rect;
    };
    const Case cases[] = {
        {"4 x 2 on 1920 x 1080", 1920, 1080, {4, 2, 1}, 1, {0, 0.0555556f, 1, 0.888889f}},
        {"2 x 4 on 1920 x 1080", 1920, 1080, {2, 4, 1}, 2, {0.359375f, 0, 0.28125f, 1}},
        {"square on 800 x 600", 800, 600, {3, 3, 1}, 1.5f, {0.125f, 0, 0.75f, 1}},
        // Zero height: an infinite aspect, the rectangle collapses to the middle line.
        {"zero height", 1920, 1080, {4, 0, 1}, 0, {0, 0.5f, 1, 0}},
    };
    for (const Case& c : cases) {
        input.SetScreen(c.screenW, c.screenH);
        Node* target = Box("Target", {3, 1, 0}, c.size);
        AlignCamera* a = Screen("Cam", target);
        a->Trig();
        Camera* cam = a->camera();
        ASSERT_NE(cam, nullptr) << c.name;
        EXPECT_NEAR(cam->orthographicSize, c.orthographic, kEps) << c.name;
        EXPECT_RECT(cam->rect(), c.rect.x, c.rect.y, c.rect.width, c.rect.height, c.name);
        // Conversions through a camera whose rectangle has no height stay finite.
        const Vector3 w = cam->ScreenToWorldPoint({10, 10, 0});
        EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y)) << c.name;
        engine::Object::DestroyImmediate(target);
        engine::Object::DestroyImmediate(a->node());
    }
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(AlignCameraTest, NothingToShowKeepsTheCameraButSetsThePlanes) {
    struct Case {
        const char* name;
        bool zeroSize;  // a box of no size, else no box and no renderer at all
        const char* error;
    };
    for (const Case& c : {Case{"zero size", true, "Impossible to align Camera on zero size renderer"},
                          Case{"nothing rendered", false, "Nothing rendered to align the Camera on"}}) {
        Node* target = c.zeroSize ? Box("Target", {0, 0, 4}, {0, 0, 0}) : Node::Create("Target");
        target->transform()->setPosition({0, 0, 4});
        AlignCamera* a = Screen("Cam", target);
        a->debug = true;
        Camera* cam = a->node()->GetComponent<Camera>();
        cam->orthographicSize = 7;
        cam->setRect({0.1f, 0.2f, 0.3f, 0.4f});
        log.clear();
        a->Trig();
        EXPECT_EQ(cam->orthographicSize, 7) << c.name;
        EXPECT_RECT(cam->rect(), 0.1f, 0.2f, 0.3f, 0.4f, c.name);
        EXPECT_NEAR(cam->farClipPlane, 14, kEps) << c.name;  // the target's depth, 14 behind the camera
        EXPECT_NEAR(cam->nearClipPlane, -0.1f, kEps) << c.name;
        EXPECT_TRUE(log.contains(c.error)) << c.name << "\n" << log.text();
        // Without the debug flag the failure is silent.
        a->debug = false;
        log.clear();
        a->Trig();
        EXPECT_EQ(log.errorCount(), 0) << c.name;
        engine::Object::DestroyImmediate(target);
        engine::Object::DestroyImmediate(a->node());
    }
}

TEST_F(AlignCameraTest, AnAuthoringCameraIsFittedToItsOwnCellAndTurnedUsesTheHalfWidth) {
    input.SetScreen(1920, 1080);
    Node* target = Box("Target", {0, 0, 0}, {8, 8, 1});
    struct Case {
        const char* name;
        Vector3 turns;  // successive turns about z, in degrees
        float orthographic;
    };
    // The own cell's box is 6 wide and 2 high. Turns made of steps carry the
    // rounding of the rotation: 30 three times reads back close to, not exactly, 90.
    const Case cases[] = {{"not turned", {0, 0, 0}, 1},
                          {"90 degrees", {90, 0, 0}, 3},
                          {"270 degrees", {270, 0, 0}, 3},
                          {"90 in three steps", {30, 30, 30}, 3},
                          {"270 in three steps", {90, 90, 90}, 3},
                          {"45 degrees", {45, 0, 0}, 1}};
    for (const Case& c : cases) {
        AlignCamera* a = Screen("Cam", target);
        a->release = false;
        a->node()->AddComponent<engine::BoxCollider>()->setSize({6, 2, 1});
        for (float turn : {c.turns.x, c.turns.y, c.turns.z})
            if (turn != 0) a->node()->transform()->Rotate(Vector3{0, 0, turn});
        a->Trig();
        EXPECT_NEAR(a->camera()->orthographicSize, c.orthographic, kEps)
            << c.name << " (z angle " << a->node()->transform()->eulerAngles().z << ")";
        engine::Object::DestroyImmediate(a->node());
    }
    // Published, the same camera shows its target.
    AlignCamera* a = Screen("Cam", target);
    a->node()->AddComponent<engine::BoxCollider>()->setSize({6, 2, 1});
    a->node()->transform()->Rotate(Vector3{0, 0, 90});
    a->Trig();
    EXPECT_NEAR(a->camera()->orthographicSize, 4, kEps);
}

TEST_F(AlignCameraTest, ThePreparationForPublicationFitsCamerasToTheirTargets) {
    Node* target = Box("Target", {0, 0, 0}, {8, 4, 1});
    AlignCamera* a = Screen("Cam", target);
    a->release = false;
    Node* prep = Node::Create("Prepare");
    prep->AddComponent<Brelum::PreBuild>()->Trig();
    EXPECT_TRUE(a->release);
    a->Trig();
    EXPECT_NEAR(a->camera()->orthographicSize, 2, kEps);
}

TEST_F(AlignCameraTest, ClipPlanesEncloseTheCameraCellAndTheWorld) {
    struct Case {
        const char* name;
        Vector3 worldAt, worldSize;
        bool cameraChild;  // a box below the camera cell, 15 to 16 behind it
        float nearPlane, farPlane;
    };
    const Case cases[] = {
        // The world's faces at -1 and 1 and its position at 0, 9 to 11 behind the camera.
        {"world in front", {0, 0, 0}, {4, 4, 2}, false, -0.1f, 11},
        // Everything lies behind the camera: the near plane is positive.
        {"world behind, camera box", {0, 0, 6}, {4, 4, 2}, true, 14.9f, 17},
    };
    for (const Case& c : cases) {
        Node* world = Box("World", c.worldAt, c.worldSize);
        Node* target = Box("Target", {0, 0, 0}, {2, 2, 0.2f});
        AlignCamera* a = Screen("Cam", target);
        a->World = world;
        if (c.cameraChild) {
            Box("Child", {0, 0, 5.5f}, {1, 1, 1}, a->node());
        }
        a->Init();
        a->SetPlanes();
        EXPECT_NEAR(a->camera()->nearClipPlane, c.nearPlane, kEps) << c.name;
        EXPECT_NEAR(a->camera()->farClipPlane, c.farPlane, kEps) << c.name;
        for (Node* n : {world, target, a->node()}) engine::Object::DestroyImmediate(n);
    }
    // Without `World` the target bounds the planes.
    Node* target = Box("Target", {0, 0, 10}, {2, 2, 2});
    AlignCamera* a = Screen("Cam", target);
    a->Init();
    a->SetPlanes();
    EXPECT_NEAR(a->camera()->farClipPlane, 21, kEps);
    EXPECT_NEAR(a->camera()->nearClipPlane, -0.1f, kEps);
}

namespace {

// A parent screen on a 1000 x 500 device showing a 4 x 2 target over the
// whole device, and a viewport box over the right half of that target.
struct Nested {
    Node* parentTarget;
    AlignCamera* parent;
    Node* viewBox;
    Node* target;
    AlignCamera* nested;
};

Nested MakeNested(engine::Input& input, Vector3 targetSize = {2, 1, 1}) {
    input.SetScreen(1000, 500);
    Nested n{};
    Node* world = Node::Create("ParentWorld");
    n.parentTarget = Node::Create("ParentTarget", world);
    n.parentTarget->AddComponent<engine::BoxCollider>()->setSize({4, 2, 1});
    Node* parentCell = Node::Create("ParentScreen");
    parentCell->transform()->setPosition({0, 0, -10});
    parentCell->AddComponent<Camera>()->orthographic = true;
    n.parent = parentCell->AddComponent<AlignCamera>();
    n.parent->Target = n.parentTarget;
    n.parent->release = true;
    n.parent->Trig();
    n.viewBox = Node::Create("ViewBox", parentCell);
    n.viewBox->transform()->setPosition({1, 0, 0});
    n.viewBox->AddComponent<engine::BoxCollider>()->setSize({2, 2, 1});
    n.target = Node::Create("Inner");
    n.target->transform()->setPosition({50, 20, 0});
    n.target->AddComponent<engine::BoxCollider>()->setSize(targetSize);
    Node* nestedCell = Node::Create("NestedScreen");
    nestedCell->AddComponent<Camera>()->orthographic = true;
    n.nested = nestedCell->AddComponent<AlignCamera>();
    n.nested->Target = n.target;
    n.nested->release = true;
    n.nested->viewPort = n.viewBox->GetComponent<engine::BoxCollider>();
    return n;
}

}  // namespace

TEST_F(AlignCameraTest, ANestedCameraShowsItsTargetInTheViewportsPartOfTheDevice) {
    struct Case {
        const char* name;
        Vector3 targetSize;
        Rect rect;
    };
    // The right half of the device; a 2 x 1 target is shrunk to its aspect within it.
    for (const Case& c : {Case{"square target", {1, 1, 1}, {0.5f, 0, 0.5f, 1}},
                          Case{"2 x 1 target", {2, 1, 1}, {0.5f, 0.25f, 0.5f, 0.5f}}}) {
        Nested n = MakeNested(input, c.targetSize);
        EXPECT_RECT(n.parent->camera()->rect(), 0, 0, 1, 1, c.name);
        n.nested->debug = true;
        n.nested->Trig();
        EXPECT_RECT(n.nested->camera()->rect(), c.rect.x, c.rect.y, c.rect.width, c.rect.height, c.name);
        EXPECT_NEAR(n.nested->camera()->orthographicSize, c.targetSize.y / 2, kEps) << c.name;
        // The nested camera is cast onto its target.
        const Vector3 p = n.nested->node()->transform()->position();
        EXPECT_NEAR(p.x, 50, kEps) << c.name;
        EXPECT_NEAR(p.y, 20, kEps) << c.name;
        for (const char* line : {"Fit To Viewport ", "Fit To Screen ", "Fit To Device ", "Cast on "})
            EXPECT_TRUE(log.contains(line)) << c.name << ": " << line;
        for (Node* x : {n.parentTarget->parent(), n.parent->node(), n.target, n.nested->node()})
            engine::Object::DestroyImmediate(x);
    }
}

TEST_F(AlignCameraTest, TheCastMovesAlongTheWorldAxesWhateverTheCameraCellsTurn) {
    Nested n = MakeNested(input);
    // The target's box lies 1 to the right of the target's position.
    n.target->GetComponent<engine::BoxCollider>()->setCenter({1, 0, 0});
    n.nested->node()->transform()->setEulerAngles({0, 0, 90});
    n.nested->Trig();
    const Vector3 p = n.nested->node()->transform()->position();
    EXPECT_NEAR(p.x, 51, kEps);
    EXPECT_NEAR(p.y, 20, kEps);
}

TEST_F(AlignCameraTest, ANestedCameraWithoutParentAlignerKeepsTheViewportFitAndItsPlanes) {
    Nested n = MakeNested(input);
    engine::Object::DestroyImmediate(n.parent);
    Camera* cam = n.nested->node()->GetComponent<Camera>();
    cam->nearClipPlane = 0.3f;
    cam->farClipPlane = 1000;
    n.nested->Trig();
    EXPECT_RECT(cam->rect(), 0, 0.25f, 1, 0.5f, "fit into the viewport box only");
    EXPECT_EQ(cam->nearClipPlane, 0.3f);
    EXPECT_EQ(cam->farClipPlane, 1000);
    EXPECT_EQ(n.nested->node()->transform()->position(), Vector3::zero());  // not cast
}

TEST_F(AlignCameraTest, ACameraThatIsItsOwnViewportIsNotMoved) {
    Nested n = MakeNested(input);
    // The nested camera sits on the viewport box itself, inside the parent screen.
    n.viewBox->AddComponent<Camera>()->orthographic = true;
    auto* a = n.viewBox->AddComponent<AlignCamera>();
    a->Target = n.target;
    a->release = true;
    a->viewPort = n.viewBox->GetComponent<engine::BoxCollider>();
    a->debug = true;
    a->Trig();
    EXPECT_EQ(n.viewBox->transform()->position(), (Vector3{1, 0, 0}));
    EXPECT_TRUE(log.contains("Impossible to Cast"));
    EXPECT_TRUE(log.contains("Viewport and Camera are the same object"));
}

TEST_F(AlignCameraTest, TheCameraIsRefittedWhenTheScreenSizeChanges) {
    input.SetScreen(800, 600);
    Node* target = Box("Target", {0, 0, 0}, {4, 2, 1});
    AlignCamera* a = Screen("Cam", target);
    a->debug = true;
    auto fits = [&] {
        int n = 0;
        for (size_t at = log.text().find("Screen AR = "); at != std::string::npos;
             at = log.text().find("Screen AR = ", at + 1))
            ++n;
        return n;
    };
    eng.Step();  // starts (a fit) and sees the width for the first time (another)
    EXPECT_EQ(fits(), 2);
    EXPECT_RECT(a->camera()->rect(), 0, 1.0f / 6, 1, 2.0f / 3, "800 x 600");
    eng.Step();  // sees the height for the first time
    EXPECT_EQ(fits(), 3);
    eng.Run(3);
    EXPECT_EQ(fits(), 3);  // nothing changed
    input.SetScreen(600, 800);  // a turn: width and height change, on consecutive frames
    eng.Step();
    EXPECT_EQ(fits(), 4);
    EXPECT_RECT(a->camera()->rect(), 0, 0.3125f, 1, 0.375f, "600 x 800");
    eng.Step();
    EXPECT_EQ(fits(), 5);
    eng.Step();
    EXPECT_EQ(fits(), 5);
    // A camera that is off is not refitted.
    a->camera()->setEnabled(false);
    input.SetScreen(1000, 1000);
    eng.Run(2);
    EXPECT_EQ(fits(), 5);
    EXPECT_RECT(a->camera()->rect(), 0, 0.3125f, 1, 0.375f, "off");
}

TEST_F(AlignCameraTest, ACasterRetargetsTheAlignerWithoutFittingAndCastsOnce) {
    input.SetScreen(1000, 500);
    Node* first = Box("First", {0, 0, 0}, {4, 2, 1});
    Node* second = Box("Second", {0, 0, 0}, {1, 1, 1});
    Node* screen = Node::Create("Screen");
    auto* begin = screen->AddComponent<Brelum::Begin>();
    auto* caster = screen->AddComponent<Brelum::Caster>();
    AlignCamera* a = Screen("Cam", first, screen);
    eng.Step();  // the aligner fits its first target at start
    EXPECT_RECT(a->camera()->rect(), 0, 0, 1, 1, "first");
    caster->Target = second;
    caster->Trig();
    EXPECT_EQ(a->Target.get(), second);
    EXPECT_RECT(a->camera()->rect(), 0, 0, 1, 1, "not fitted yet");
    EXPECT_TRUE(begin->destroyed() || begin->pendingDestroy());
    a->Trig();  // the next fit shows the new target
    EXPECT_RECT(a->camera()->rect(), 0.25f, 0, 0.5f, 1, "second");
    // Without a target the caster does nothing.
    caster->Target.reset();
    caster->Trig();
    EXPECT_EQ(a->Target.get(), second);
}
