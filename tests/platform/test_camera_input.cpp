// Camera conversions, the main camera, and the per-frame input snapshot.
#include <gtest/gtest.h>

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"

using namespace engine;

namespace {

// Drives cameras and input through an Engine built for the test and compares the results with
// values worked out by hand. Camera tests set the screen size on the Input service where pixels
// matter, because the conversions between world, viewport and screen depend on it. Input tests
// queue events, directly or from a script text, then step frames and sample the state from a hook
// inside the frame. Events queued before a Step are seen in that Step, so the order of queueing
// and stepping decides the expected frame.
Camera* makeCamera(const std::string& name, bool ortho, Vector3 pos, Vector3 euler = {}) {
    Node* n = Node::Create(name);
    n->transform()->setPosition(pos);
    n->transform()->setEulerAngles(euler);
    auto* c = n->AddComponent<Camera>();
    c->orthographic = ortho;
    return c;
}

// Compares by component with an absolute tolerance, so callers choose it to suit the unit: pixels
// need a looser one than viewport fractions.
void expectNear(Vector3 a, Vector3 b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(Camera, OrthographicConversions) {
    Engine eng;
    eng.service<Input>().SetScreen(800, 600);
    Camera* cam = makeCamera("Cam", true, {0, 0, -10});
    cam->orthographicSize = 5;  // 10 units high, 13.33 wide
    expectNear(cam->WorldToScreenPoint({0, 0, 0}), {400, 300, 10}, 1e-3f, "centre");
    // World y 5 is the upper edge at half height 5, so it lands on pixel 600; screen y grows
    // upwards. The z result is the distance from the camera: 3 - (-10) = 13.
    expectNear(cam->WorldToScreenPoint({0, 5, 3}), {400, 600, 13}, 1e-3f, "top edge");
    // The way back: pixel (0, 0) at distance 10 is the lower-left corner on the plane z = 0. Half
    // the width is 5 * 800 / 600, about 6.67.
    expectNear(cam->ScreenToWorldPoint({0, 0, 10}), {-5 * 800.0f / 600.0f, -5, 0}, 1e-3f, "lower-left corner");
    // 200 / 800 and 150 / 600 both give 0.25; the depth of 4 passes through unchanged.
    expectNear(cam->ScreenToViewportPoint({200, 150, 4}), {0.25f, 0.25f, 4}, 1e-6f, "screen to viewport");
    // The ray starts on the near plane and not at the camera, so distances measured along it are
    // shorter by nearClipPlane.
    Ray r = cam->ScreenPointToRay({400, 300, 0});
    expectNear(r.origin, {0, 0, -10 + cam->nearClipPlane}, 1e-3f, "ray origin on the near plane");
    expectNear(r.direction, {0, 0, 1}, 1e-5f, "ray along +z");
    // A viewport rectangle narrows the pixel rectangle.
    cam->setRect({0.5f, 0, 0.5f, 1});
    // The rectangle is in fractions of the screen: x 0.5 * 800 = 400 and width 0.5 * 800 = 400.
    // The aspect follows this area, and the centre moves to 400 + 200 = 600.
    EXPECT_EQ(cam->pixelRect(), Rect(400, 0, 400, 600));
    EXPECT_EQ(cam->pixelWidth(), 400);
    EXPECT_NEAR(cam->aspect(), 400.0f / 600.0f, 1e-6f);
    expectNear(cam->WorldToScreenPoint({0, 0, 0}), {600, 300, 10}, 1e-3f, "centre of the right half");
}

TEST(Camera, ConversionsRoundTrip) {
    Engine eng;
    eng.service<Input>().SetScreen(1024, 768);
    // The camera is turned about all three axes, so a wrong rotation order or sign would break the
    // round trip.
    Camera* persp = makeCamera("P", false, {1, 2, -8}, {10, 20, 5});
    persp->fieldOfView = 50;
    Camera* ortho = makeCamera("O", true, {-3, 1, -5}, {0, 30, 0});
    ortho->setRect({0.1f, 0.2f, 0.6f, 0.7f});
    const Vector3 points[] = {{0, 0, 0}, {3, -2, 7}, {-4, 5, 20}, {0.5f, 0.25f, 1}};
    for (Camera* c : {persp, ortho}) {
        for (Vector3 p : points) {
            Vector3 s = c->WorldToScreenPoint(p);
            expectNear(c->ScreenToWorldPoint(s), p, 2e-3f, "world -> screen -> world");
            Vector3 v = c->WorldToViewportPoint(p);
            expectNear(c->ViewportToWorldPoint(v), p, 2e-3f, "world -> viewport -> world");
            // Pixel values run into the hundreds, so the tolerance is wider here than for world
            // units.
            expectNear(c->ViewportToScreenPoint(c->ScreenToViewportPoint(s)), s, 1e-2f, "screen <-> viewport");
            // The ray through the point's screen position passes through the point.
            Ray ray = c->ScreenPointToRay(s);
            Vector3 toP = p - ray.origin;
            // The part of toP that lies along the ray; what is left after subtracting it is the
            // point's distance from the ray. This holds for a direction of length 1.
            Vector3 along = ray.direction * Vector3::Dot(toP, ray.direction);
            EXPECT_LT((toP - along).magnitude(), 2e-3f);
        }
    }
    // A custom projection is used until it is reset.
    Matrix4x4 def = persp->projectionMatrix();
    Matrix4x4 twice = def;
    // Element (0, 0) scales x, so doubling it doubles a point's distance from the viewport middle
    // at 0.5, which is why 0.5 is subtracted in the check below.
    twice.at(0, 0) *= 2;
    persp->setProjectionMatrix(twice);
    Vector3 s1 = persp->WorldToViewportPoint({1, 0, 5});
    persp->ResetProjectionMatrix();
    Vector3 s0 = persp->WorldToViewportPoint({1, 0, 5});
    EXPECT_NEAR(s1.x - 0.5f, 2 * (s0.x - 0.5f), 1e-4f);
}

TEST(Camera, MainCameraByTagAndOrderByDepth) {
    Engine eng;
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* a = makeCamera("A", true, {});
    Camera* b = makeCamera("B", true, {});
    // The depths order allCameras(), lowest first, but do not pick the main camera: they stay
    // fixed while main() moves from a to b below.
    a->depth = 2;
    b->depth = -1;
    // Both cameras are enabled, yet without the MainCamera tag neither is taken.
    EXPECT_EQ(Camera::main(), nullptr);
    b->node()->setTag("MainCamera");
    EXPECT_EQ(Camera::main(), b);
    a->node()->setTag("MainCamera");
    EXPECT_EQ(Camera::main(), a);  // enabled first
    // Disabling takes a out of the choice; enabling it again puts it behind b, so switching the
    // main camera off and on can change which one is main.
    a->setEnabled(false);
    EXPECT_EQ(Camera::main(), b);
    a->setEnabled(true);
    EXPECT_EQ(Camera::main(), b);  // now enabled after b
    auto all = Camera::allCameras();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], b);
    EXPECT_EQ(all[1], a);
}

TEST(Camera, PointerRayHitsTheBoxUnderThePointer) {
    Engine eng;
    eng.service<Input>().SetScreen(800, 600);
    Camera* cam = makeCamera("Cam", true, {0, 0, -10});
    Node* n = Node::Create("Box");
    n->transform()->setPosition({2, 1, 0});
    n->AddComponent<BoxCollider>();
    Vector3 s = cam->WorldToScreenPoint({2, 1, 0});
    RaycastHit hit;
    // No frame runs between adding the collider and casting, so the query has to see the new box
    // and its position at once.
    ASSERT_TRUE(eng.service<Physics>().Raycast(cam->ScreenPointToRay(s), hit));
    EXPECT_EQ(hit.node(), n);
    // Moving 100 pixels to the right keeps the direction the same and shifts the origin of the
    // orthographic ray, which now passes beside the box.
    EXPECT_FALSE(eng.service<Physics>().Raycast(cam->ScreenPointToRay(s + Vector3(100, 0, 0)), hit));
}

TEST(Input, DownAndUpLastOneFrame) {
    Engine eng;
    Input& in = eng.service<Input>();
    struct Sample {
        bool held, down, up, key, keyDown, keyUp;
    };
    std::vector<Sample> seen;
    // Sampling happens inside the frame, because the down and up flags are true for a single
    // frame.
    eng.AddHook(Phase::FrameHooks, [&] {
        seen.push_back({in.GetMouseButton(0), in.GetMouseButtonDown(0), in.GetMouseButtonUp(0),
                        in.GetKey(KeyCode::A), in.GetKeyDown(KeyCode::A), in.GetKeyUp(KeyCode::A)});
    });
    in.PressButton(0);
    in.PressKey(KeyCode::A);
    eng.Step();  // frame 0: down
    eng.Step();  // frame 1: held
    in.PressButton(0);  // already held: no second down
    eng.Step();  // frame 2
    in.ReleaseButton(0);
    in.ReleaseKey(KeyCode::A);
    eng.Step();  // frame 3: up
    eng.Step();  // frame 4: nothing
    // Fields are held, down, up for the button, then the same for the key. In the release frame
    // held is already false while up is true, so code that tests held alone misses the release.
    const Sample expect[] = {{true, true, false, true, true, false},
                             {true, false, false, true, false, false},
                             {true, false, false, true, false, false},
                             {false, false, true, false, false, true},
                             {false, false, false, false, false, false}};
    // Stops the test if a frame was not sampled, as the loop below indexes five entries.
    ASSERT_EQ(seen.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(seen[i].held, expect[i].held);
        EXPECT_EQ(seen[i].down, expect[i].down);
        EXPECT_EQ(seen[i].up, expect[i].up);
        EXPECT_EQ(seen[i].key, expect[i].key);
        EXPECT_EQ(seen[i].keyDown, expect[i].keyDown);
        EXPECT_EQ(seen[i].keyUp, expect[i].keyUp);
    }
}

TEST(Input, ScriptDrivesFrames) {
    Engine eng;
    Input& in = eng.service<Input>();
    std::string err;
    // A line is a frame number, an event and its arguments. The text also covers a comment line, a
    // CRLF ending, and typed text that keeps its inner space and its non-ASCII letters.
    ASSERT_TRUE(in.LoadScriptText("# a click and some typing\n"
                                  "0 screen 640 480 0\r\n"
                                  "0 pointer 10 20\n"
                                  "1 down 0\n"
                                  "1 wheel -1.5\n"
                                  "2 text héllo wörld\n"
                                  "2 keydown LeftShift\n"
                                  "3 up 0\n"
                                  "3 touch 4 began 5 6\n"
                                  "4 touch 4 moved 7 9\n"
                                  "5 touch 4 ended 7 9\n"
                                  "6 quit\n",
                                  err))
        << err;
    // Known as soon as the script is loaded, before a frame has run.
    EXPECT_EQ(in.quitFrame(), 6);
    std::vector<std::string> log;
    eng.AddHook(Phase::FrameHooks, [&] {
        std::string s = std::to_string(eng.clock.frameCount()) + ":";
        if (in.GetMouseButtonDown(0)) s += " down";
        if (in.GetMouseButtonUp(0)) s += " up";
        // Doubling keeps the half step through the cast to int: -1.5 becomes -3, where a plain
        // cast would give -1.
        if (in.mouseScrollDelta() != 0) s += " wheel" + std::to_string(static_cast<int>(in.mouseScrollDelta() * 2));
        if (!in.inputString().empty()) s += " text=" + in.inputString();
        if (in.GetKeyDown(KeyCode::LeftShift)) s += " shift";
        // Touches are logged as phase number and y: began is 0, moved 1 and ended 3. An ended
        // touch is still listed in its last frame and gone in the next, so frame 6 logs nothing.
        for (int i = 0; i < in.touchCount(); ++i)
            s += " touch" + std::to_string(static_cast<int>(in.GetTouch(i).phase)) + "@" +
                 std::to_string(static_cast<int>(in.GetTouch(i).position.y));
        log.push_back(s);
    });
    // Runs frames 0 to 6. The quit event in frame 6 does not keep that frame's hook from running,
    // as the final "6:" shows.
    eng.Run(7);
    EXPECT_EQ(in.screenWidth(), 640);
    EXPECT_EQ(in.dpi(), 0);
    // The pointer set in frame 0 keeps its place to the end; the later touch at (7, 9) does not
    // move it.
    EXPECT_TRUE(in.mousePosition() == Vector3(10, 20, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"0:", "1: down wheel-3", "2: text=héllo wörld shift",
                                             "3: up touch0@6", "4: touch1@9", "5: touch3@9", "6:"}));
}

TEST(Input, BadScriptLinesNameTheLine) {
    Engine eng;
    Input& in = eng.service<Input>();
    // The prefix is the script name passed in and a line number from 1. Comment lines count, so
    // the bad key after "# ok" is reported at s:2. Frame numbers must not go backwards.
    const std::pair<const char*, const char*> bad[] = {
        {"0 pointer 1\n", "s:1: pointer needs <x> <y>"},
        {"0 down 3\n", "s:1: down needs a button 0, 1 or 2"},
        {"# ok\n0 keydown NoSuchKey\n", "s:2: unknown key 'NoSuchKey'"},
        {"x pointer 1 2\n", "s:1: bad frame number 'x'"},
        {"3 pointer 1 2\n1 pointer 1 2\n", "s:2: frame 1 comes after frame 3"},
        {"0 jump\n", "s:1: unknown event 'jump'"},
        {"0 touch 1 flying 2 3\n", "s:1: unknown touch phase 'flying'"},
        {"0 screen 0 10\n", "s:1: screen needs <width> <height> [dpi]"},
    };
    for (const auto& [text, msg] : bad) {
        std::string err;
        EXPECT_FALSE(in.LoadScriptText(text, err, "s"));
        EXPECT_EQ(err, msg);
    }
    // Nothing of a bad script was queued.
    std::string err;
    // The first line is valid by itself. Loading is all or nothing, so its press must not show up
    // after the Step.
    EXPECT_FALSE(in.LoadScriptText("0 down 0\n1 bogus\n", err, "s"));
    eng.Step();
    EXPECT_FALSE(in.GetMouseButton(0));
}

TEST(Input, KeyNames) {
    EXPECT_EQ(KeyName(KeyCode::A), "A");
    EXPECT_EQ(KeyName(KeyCode::Tab), "Tab");
    EXPECT_EQ(KeyName(KeyCode::Keypad5), "Keypad5");
    // A code without a name is written as its decimal number.
    EXPECT_EQ(KeyName(static_cast<KeyCode>(1000)), "1000");
    KeyCode k;
    // Parsing ignores the case of this name and also takes a number, 304 being LeftShift; a
    // negative number is refused.
    ASSERT_TRUE(ParseKey("space", k));
    EXPECT_EQ(k, KeyCode::Space);
    ASSERT_TRUE(ParseKey("304", k));
    EXPECT_EQ(k, KeyCode::LeftShift);
    EXPECT_FALSE(ParseKey("-1", k));
    for (KeyCode c : AllKeyCodes()) {
        KeyCode back;
        // The round trip needs names to be unique: two codes sharing one would parse back to the
        // same code. The assertion stops before back is read unset.
        ASSERT_TRUE(ParseKey(KeyName(c), back));
        EXPECT_EQ(back, c) << KeyName(c);
    }
}

}  // namespace
