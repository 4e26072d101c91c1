/*
 * Checks which collider lies under the mouse, and what pointer blocks report about it. A test
 * places cameras and boxes, has the switcher rebuild its list of active cameras, sets the mouse
 * pixel, then asks either the static hit or a pointer block on a cell of its own. The active
 * cameras, the pointer's sample and the published interceptable filter are static state shared
 * between tests, so the fixture clears them before and after each one. Cameras look along +z from
 * z = -10, so of two boxes in line the one with the smaller z is in front.
 */
#include <gtest/gtest.h>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "presentation/worm_hole.hpp"
#include "recognisers/filter_interceptable.hpp"
#include "runtime/ability.hpp"
#include "runtime/fractal.hpp"

using namespace Brelum;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {

class PointerHit : public ::testing::Test {
protected:
    engine::Engine eng;
    // Bound from eng, so it has to stay declared after it: members are initialised in declaration
    // order.
    engine::Input& input = eng.service<engine::Input>();

    void SetUp() override {
        SwitchCamera::ResetStatics();
        MousePointer::ResetStatics();
        // A filter left published by another test would make Hit() pass over boxes that carry no
        // ability.
        Analytics::FilterInterceptable::_variable.reset();
        input.SetScreen(800, 600, 96);
    }
    void TearDown() override {
        SwitchCamera::ResetStatics();
        MousePointer::ResetStatics();
        Analytics::FilterInterceptable::_variable.reset();
    }

    // An orthographic camera at (x, y, -10) looking along +z, registered with the switcher.
    engine::Camera* MakeCamera(const std::string& name, float x, float depth, engine::Rect rect = {0, 0, 1, 1}) {
        Node* n = Node::Create(name);
        n->transform()->setPosition({x, 0, -10});
        auto* cam = n->AddComponent<engine::Camera>();
        cam->orthographic = true;
        // Half the visible height: 10 world units fill the 600 pixel screen, which gives 60 pixels
        // per unit. Pixel (400, 300) is the centre, so with a full viewport it looks at world (x,
        // 0).
        cam->orthographicSize = 5;
        cam->depth = depth;
        cam->setRect(rect);
        // The component alone is not enough for the tests that use the list: they call
        // RebuildActiveCameras() once their cameras exist, and before they point.
        n->AddComponent<SwitchCamera>();
        return cam;
    }
    engine::BoxCollider* MakeBox(const std::string& name, Vector3 pos, Vector3 size = {1, 1, 1},
                                 Quaternion rot = Quaternion::identity()) {
        Node* n = Node::Create(name);
        n->transform()->setPosition(pos);
        n->transform()->setRotation(rot);
        auto* b = n->AddComponent<engine::BoxCollider>();
        b->setSize(size);
        return b;
    }
    // Moves the mouse and begins an input frame without stepping the engine. The engine's frame
    // stays the same, so a sample already taken in it by a pointer block survives this call.
    void PointAt(float x, float y) {
        input.SetMousePosition({x, y});
        input.BeginFrame();
    }
};

}  // namespace

TEST_F(PointerHit, NoActiveCamerasMeansNoHit) {
    // The box sits at the origin, yet with no camera there is no ray that could reach it.
    MakeBox("box", {0, 0, 0});
    Node* n = Node::Create("pointer");
    auto* mp = n->AddComponent<MousePointer>();
    PointAt(400, 300);
    EXPECT_EQ(MousePointer::Hit(), nullptr);
    EXPECT_FALSE(mp->isOn());
    EXPECT_FALSE(mp->isPointing());
}

TEST_F(PointerHit, HigherCameraIsAskedFirstAndLowerOneWhenItFindsNothing) {
    MakeCamera("low", 0, 1);
    // The two cameras stand 100 units apart, so the same centre pixel means x = 0 for "low" and x
    // = 100 for "high". The answer therefore tells which camera gave it.
    MakeCamera("high", 100, 2);
    SwitchCamera::RebuildActiveCameras();
    ASSERT_EQ(SwitchCamera::activeCameras->size(), 2u);
    // The greater depth comes first, although "high" was created second.
    EXPECT_EQ((*SwitchCamera::activeCameras)[0]->name(), "high");

    auto* under = MakeBox("under-low", {0, 0, 0});
    auto* high = MakeBox("under-high", {100, 0, 0});
    PointAt(400, 300);
    EXPECT_EQ(MousePointer::Hit(), high);
    // Now the ray of "high" meets nothing, and the search goes on to "low" instead of ending with
    // null.
    high->setEnabled(false);
    EXPECT_EQ(MousePointer::Hit(), under);
}

TEST_F(PointerHit, ViewportEdgesCountAndOutsideTheViewportTheNextCameraAnswers) {
    MakeCamera("low", 0, 1);
    MakeCamera("high", 100, 2, {0.5f, 0, 0.5f, 1});  // the right half of the screen
    SwitchCamera::RebuildActiveCameras();
    // The high camera's half screen is 400 px wide for 10 world units of height: its
    // right edge lies at x = 100 + 5 * (400 / 600).
    auto* edge = MakeBox("edge", {100 + 5 * 400.0f / 600.0f, 0, 0}, {0.5f, 10, 1});
    // Spans x = -6 to -4. Pixel 100 seen by the low camera is (100 - 400) / 60 = -5, the middle of
    // this box.
    auto* left = MakeBox("left", {-5, 0, 0}, {2, 10, 1});
    PointAt(800, 300);  // viewport x exactly 1
    EXPECT_EQ(MousePointer::Hit(), edge);
    // The viewport of "high" starts at pixel 400, so it is skipped and "low" answers.
    PointAt(100, 300);  // outside the high camera's viewport
    EXPECT_EQ(MousePointer::Hit(), left);
}

TEST_F(PointerHit, BoxWhoseBoundsBeginNearerWinsEvenWhenMetLater) {
    MakeCamera("cam", 0, 1);
    SwitchCamera::RebuildActiveCameras();
    // Its front face is at z = 0, nearer along the ray than the tilted box's surface. Ordering by
    // ray distance would choose this one.
    auto* first = MakeBox("met-first", {0, 0, 0.5f});
    // Tilted about x: the ray meets it at z = 2, but its bounds begin near z = -0.9.
    auto* tilted = MakeBox("tilted", {0, 0, 2}, {2, 8, 0.2f}, Quaternion::AngleAxis(45, {1, 0, 0}));
    // Guards the premise: the tilted box reaches (4 + 0.1) * 0.707 = 2.9 to either side of z = 2,
    // so its bounds begin at about -0.9, before 0.
    ASSERT_LT(tilted->bounds().min().z, first->bounds().min().z);
    PointAt(400, 300);
    EXPECT_EQ(MousePointer::Hit(), tilted);
    tilted->setEnabled(false);
    EXPECT_EQ(MousePointer::Hit(), first);
}

TEST_F(PointerHit, OneSampleForEveryPointerOfAFrame) {
    MakeCamera("cam", 0, 1);
    SwitchCamera::RebuildActiveCameras();
    auto* a = MakeBox("a", {0, 0, 0});
    auto* b = MakeBox("b", {3, 0, 0});
    auto* p1 = Node::Create("p1")->AddComponent<MousePointer>();
    auto* p2 = Node::Create("p2")->AddComponent<MousePointer>();
    PointAt(400, 300);
    EXPECT_TRUE(p1->isOn());
    EXPECT_EQ(p1->pointed.get(), a);
    EXPECT_EQ(p1->Cell.get(), a->node());
    // 180 pixels at 60 per unit is x = 3, the centre of b. Since p1 has already sampled in this
    // frame, p2 must still report a.
    PointAt(400 + 3 * 60, 300);  // the pointer moves within the frame: b is under it now
    EXPECT_TRUE(p2->isOn());
    EXPECT_EQ(p2->pointed.get(), a);
    EXPECT_TRUE(p2->isPointing());
    // A new frame ends the life of the sample. The mouse has stayed at pixel 580, so whichever
    // pointer asks first now finds b, and the other shares it.
    eng.Step();
    EXPECT_TRUE(p2->isOn());
    EXPECT_EQ(p2->pointed.get(), b);
    EXPECT_TRUE(p1->isOn());
    EXPECT_EQ(p1->Cell.get(), b->node());
}

TEST_F(PointerHit, InterceptableFilterLetsTheRayThroughUnmarkedBoxes) {
    MakeCamera("cam", 0, 1);
    SwitchCamera::RebuildActiveCameras();
    auto* top = MakeBox("top", {0, 0, 0});
    auto* below = MakeBox("below", {0, 0, 2});
    PointAt(400, 300);
    EXPECT_EQ(MousePointer::Hit(), top);  // no filter published: the first box wins

    Node* definition = Node::Create("Interceptable");
    auto* filter = definition->AddComponent<Varevor::Ability>();
    filter->Convert();
    Varevor::Ability_::AddAbility(below->node(), "Interceptable");
    Node* settingsCell = Node::Create("settings");
    // The cell is inactive while the component is added and its variable set. Activating it first
    // would enable the component with no variable to publish.
    settingsCell->SetActive(false);
    auto* settings = settingsCell->AddComponent<Analytics::FilterInterceptable>();
    settings->variable = filter;
    settingsCell->SetActive(true);  // the first enabled settings component publishes
    ASSERT_EQ(Analytics::FilterInterceptable::_variable.get(), filter);
    // "top" lacks the ability and has no fractal, so the ray goes on to the marked box behind it.
    EXPECT_EQ(MousePointer::Hit(), below);
    below->setEnabled(false);
    // With no marked box left there is no fallback to the nearest rejected one.
    EXPECT_EQ(MousePointer::Hit(), nullptr);
}

// The walk steps down through rejected boxes, also through colliders without
// depth: a flat box, which a ray starting on it leaves, and a flat quad, which a
// ray starting on its plane meets again at distance 0 (the walk must step over
// it instead of meeting it for ever).
TEST_F(PointerHit, FilteredPointerWalksBelowRejectedBoxes) {
    MakeCamera("cam", 0, 1);
    SwitchCamera::RebuildActiveCameras();
    auto* top = MakeBox("top", {0, 0, 0});
    // Zero depth: entry and exit coincide at z = 1.
    auto* flat = MakeBox("flat", {0, 0, 1}, {1, 1, 0});
    engine::Mesh* quadMesh = engine::Mesh::Create("Quad");
    quadMesh->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    quadMesh->triangles = {0, 1, 2, 0, 2, 3};
    Node* quadCell = Node::Create("quad");
    quadCell->transform()->setPosition({0, 0, 2});
    auto* quad = quadCell->AddComponent<engine::MeshCollider>();
    quad->setSharedMesh(quadMesh);
    auto* below = MakeBox("below", {0, 0, 3});
    Varevor::Ability_::AddAbility(top->node(), "Not Pointable");
    Varevor::Ability_::AddAbility(flat->node(), "Not Pointable");
    Varevor::Ability_::AddAbility(quadCell, "Not Pointable");
    // The quad is met again by a ray that starts on its plane.
    engine::RaycastHit again;
    // Guards the premise of the quad case: a ray starting at z = 2, on the quad's own plane, still
    // reports the quad.
    ASSERT_TRUE(eng.service<engine::Physics>().Raycast(engine::Ray(Vector3(0, 0, 2), Vector3(0, 0, 1)), again));
    ASSERT_EQ(again.get(), quad);
    ASSERT_EQ(quad->bounds().size.z, 0.0f);

    auto* fp = Node::Create("fp")->AddComponent<MousePointerFiltered>();
    PointAt(400, 300);
    EXPECT_TRUE(fp->isOn());
    EXPECT_EQ(fp->pointed.get(), top);
    // The filter takes effect within the same frame: the second isOn() walks again instead of
    // repeating the answer "top". It rejects the boxes at z = 0 and 1 and the quad at z = 2, and
    // stops at z = 3.
    fp->filterNotPointable = "Not Pointable";
    EXPECT_TRUE(fp->isOn());
    EXPECT_EQ(fp->pointed.get(), below);
    EXPECT_EQ(fp->Cell.get(), below->node());
    // The walk now runs out of colliders. The pointer goes off and its Cell is emptied, not left
    // on the last match.
    below->setEnabled(false);
    EXPECT_FALSE(fp->isOn());
    EXPECT_EQ(fp->Cell.get(), nullptr);
}

// With an interceptable filter published, a box whose cell lacks the ability is
// passed over only when it has no fractal or its fractal shows an instance.
TEST_F(PointerHit, InterceptableFilterKeepsCellsShownAsClassOrMeta) {
    MakeCamera("cam", 0, 1);
    SwitchCamera::RebuildActiveCameras();
    auto* top = MakeBox("top", {0, 0, 0});
    auto* below = MakeBox("below", {0, 0, 2});
    Node* definition = Node::Create("Interceptable");
    auto* filter = definition->AddComponent<Varevor::Ability>();
    filter->Convert();
    Varevor::Ability_::AddAbility(below->node(), "Interceptable");
    // Published directly, without a settings component.
    Analytics::FilterInterceptable::_variable = filter;
    auto* f = top->node()->AddComponent<fractal>();
    struct Case {
        SystemicState state;
        engine::Collider* answer;
    };
    const Case cases[] = {{SystemicState::Instance, below},
                          {SystemicState::Null, top},
                          {SystemicState::Class, top},
                          {SystemicState::Meta, top}};
    PointAt(400, 300);
    // One scene serves all the cases: only the state of the fractal on "top" changes, and Hit()
    // must follow it at once, within the same frame.
    for (const Case& c : cases) {
        f->systemicState = c.state;
        EXPECT_EQ(MousePointer::Hit(), c.answer) << static_cast<int>(c.state);
    }
    // Immediate destruction matters here, because the next line asks again before any frame has
    // ended.
    engine::Object::DestroyImmediate(f);
    EXPECT_EQ(MousePointer::Hit(), below);  // no fractal, no ability: passed over
}

TEST_F(PointerHit, FilteredPointerFollowsAPortalIntoItsCamera) {
    MakeCamera("cam", 0, 1);
    SwitchCamera::RebuildActiveCameras();
    // The portal surface: a 2 x 2 quad at the origin showing camera "far".
    Node* surface = Node::Create("surface");
    auto* quadBox = surface->AddComponent<engine::BoxCollider>();
    quadBox->setSize({2, 2, 0.1f});
    engine::Mesh* quad = engine::Mesh::Create("quad");
    quad->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    quad->triangles = {0, 1, 2, 0, 2, 3};
    quad->RecalculateBounds();
    surface->AddComponent<engine::MeshFilter>()->setSharedMesh(quad);
    surface->AddComponent<engine::MeshRenderer>();
    Node* farNode = Node::Create("far");
    // This camera has no SwitchCamera component, so it is not among the active cameras and its
    // view is reached only through the portal.
    farNode->transform()->setPosition({500, 0, -10});
    auto* farCam = farNode->AddComponent<engine::Camera>();
    farCam->orthographic = true;
    farCam->orthographicSize = 5;
    surface->AddComponent<WormHole>()->portal = farCam;
    // The mouse is over the middle of the quad, which corresponds to the middle of the far view,
    // world (500, 0). A pointer that stopped at the portal would report quadBox instead.
    auto* seen = MakeBox("seen", {500, 0, 0});

    auto* fp = Node::Create("fp")->AddComponent<MousePointerFiltered>();
    PointAt(400, 300);
    EXPECT_TRUE(fp->isOn());
    EXPECT_EQ(fp->pointed.get(), seen);
    EXPECT_EQ(fp->Cell.get(), seen->node());
}

TEST_F(PointerHit, EnlargedPointerSweepsACube) {
    MakeCamera("cam", 0, 1);
    SwitchCamera::RebuildActiveCameras();
    // Spans x = 0.7 to 1.7. The near side at 0.7 decides the cases below: the thin ray at x = 0
    // misses it and a sweep with enlargement 1 reaches it.
    auto* beside = MakeBox("beside", {1.2f, 0, 0});
    Varevor::Ability_::AddAbility(beside->node(), "Not Pointable");
    auto* ep = Node::Create("ep")->AddComponent<EnlargedMousePointer>();
    ep->filterNotPointable = "Not Pointable";
    PointAt(400, 300);
    EXPECT_FALSE(ep->isOn());  // a thin ray misses it
    ep->Enlargement = 1;
    EXPECT_FALSE(ep->isOn());  // found, but filtered
    ep->filterNotPointable.clear();
    EXPECT_TRUE(ep->isOn());
    EXPECT_EQ(ep->Cell.get(), beside->node());
    // The reference cell's world scale multiplies the enlargement.
    Node* ref = Node::Create("ref");
    // Scaling by 0.5 brings the effective enlargement down to 0.5, which no longer reaches x =
    // 0.7.
    ref->transform()->setLocalScale({0.5f, 1, 1});
    ep->Reference_Enlargement = ref;
    EXPECT_FALSE(ep->isOn());
    // With no enlargement the filters are not applied.
    auto* centre = MakeBox("centre", {0, 0, 0});
    // Marked with the very ability the filter names, so finding it shows that the filter was
    // ignored.
    Varevor::Ability_::AddAbility(centre->node(), "Not Pointable");
    ep->Enlargement = 0;
    ep->filterNotPointable = "Not Pointable";
    EXPECT_TRUE(ep->isOn());
    EXPECT_EQ(ep->pointed.get(), centre);
}

TEST_F(PointerHit, LaserAndSubPointedLookBehindAndBelow) {
    engine::Camera* cam = MakeCamera("cam", 0, 1);
    // MakeCamera tags no camera as the main one, so the test sets it by hand.
    SwitchCamera::main = cam;
    SwitchCamera::RebuildActiveCameras();
    auto* top = MakeBox("top", {0, 0, 0});
    // The top box ends at z = 0.5 and this one begins at 1.1 - 0.5 = 0.6.
    auto* lower = MakeBox("lower", {0, 0, 1.1f});  // resting 0.1 below the top box
    PointAt(400, 300);

    auto* laser = Node::Create("laser")->AddComponent<Laser>();
    // Both blocks start from the collider given in pointed, which is assigned here rather than
    // found by a pointer.
    laser->pointed = top;
    laser->Trig();
    EXPECT_EQ(laser->subpointed.get(), lower);

    auto* sub = Node::Create("sub")->AddComponent<SubPointed>();
    sub->pointed = top;
    sub->Trig();
    EXPECT_TRUE(sub->hasMatched);
    EXPECT_EQ(sub->subpointed.get(), lower);

    lower->setEnabled(false);
    // Another run that finds nothing must clear the previous result, or the disabled box would
    // still be reported.
    laser->Trig();
    EXPECT_EQ(laser->subpointed.get(), nullptr);
    sub->Trig();
    EXPECT_FALSE(sub->hasMatched);
    EXPECT_EQ(sub->subpointed.get(), nullptr);

    // An empty pointed is a valid input: Trig() must return normally and leave subpointed null.
    sub->pointed.reset();
    sub->Trig();
    EXPECT_EQ(sub->subpointed.get(), nullptr);
}

// Both limits are inclusive: 0 and 800 by 600 count as inside, while half a pixel beyond the right
// edge does not. No camera is needed, since only the mouse position and the screen size matter.
TEST_F(PointerHit, MouseInsideScreenIncludesTheEdges) {
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {800, 600, true}, {800.5f, 10, false}, {-1, 10, false}, {10, 601, false}};
    for (const Case& c : cases) {
        PointAt(c.x, c.y);
        EXPECT_EQ(MousePointer::IsMouseInsideScreen(), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(EnlargedMousePointer::IsMouseInsideScreen(), c.inside);
    }
}
