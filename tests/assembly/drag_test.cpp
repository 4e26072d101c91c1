#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assembly/dragable.hpp"
#include "assembly/dragable_ng.hpp"
#include "assembly/switch_camera.hpp"
#include "geometry/alignment.hpp"
#include "persistence/memory_watchdog.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/ability.hpp"
#include "runtime/fractal.hpp"
#include "scene.hpp"

namespace {

using assembly_tests::ExpectVec;
using Brelum::Dragable;
using Brelum::DragableNG;
using engine::BoxCollider;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;

// A screen of 800 by 600 pixels seen by an orthographic main camera of size 3:
// 100 pixels per world unit, the screen's centre on the world origin.
class DragScene : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    engine::Input& input = eng.service<engine::Input>();
    engine::Camera* cam = nullptr;

    DragScene() {
        Brelum::SwitchCamera::ResetStatics();
        DragableNG::ResetStatics();
        input.SetScreen(800, 600, 96);
        Node* c = Node::Create("Camera");
        c->transform()->setPosition({0, 0, -10});
        cam = c->AddComponent<engine::Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 3;
        Brelum::SwitchCamera::main = cam;
    }
    ~DragScene() override {
        Brelum::SwitchCamera::ResetStatics();
        DragableNG::ResetStatics();
    }
    // Puts the pointer over a world point and runs the frame that samples it.
    void PointAt(float wx, float wy) {
        input.SetMousePosition({400 + 100 * wx, 300 + 100 * wy});
        eng.Step();
    }
    int frameRate() const { return eng.clock.targetFrameRate; }
    static Node* Cell(const std::string& name, Vector3 at, Node* parent = nullptr) {
        Node* n = Node::Create(name, parent);
        n->transform()->setPosition(at);
        return n;
    }
    static BoxCollider* Box(const std::string& name, Vector3 at, Vector3 size, Node* parent = nullptr) {
        Node* n = Cell(name, at, parent);
        auto* b = n->AddComponent<BoxCollider>();
        b->setSize(size);
        return b;
    }
};

// ---------------- Dragable ----------------

class DragableTest : public DragScene {
protected:
    Node* target = Cell("Target", {1, 1, 0});
    Node* source = Cell("Source", {1, 1, 0});
    Dragable* drag = Node::Create("Drag")->AddComponent<Dragable>();
    DragableTest() { drag->Target = target; }
    Vector3 at() const { return target->transform()->position(); }
    void MoveSource(Vector3 by) { source->transform()->setPosition(source->transform()->position() + by); }
};

TEST_F(DragableTest, FollowsThePointerOnTheChosenAxesKeepingTheGrabOffset) {
    drag->y = false;
    PointAt(0.5f, 0.5f);  // grabbed half a unit left of and below the target's centre
    drag->Init();
    ExpectVec(at(), {1, 1, 0});
    EXPECT_EQ(frameRate(), Dragable::kBoostedFrameRate);
    PointAt(2.5f, 3.5f);
    drag->Follow();
    ExpectVec(at(), {3, 1, 0});
    EXPECT_FLOAT_EQ(drag->posX, 3);
    EXPECT_FLOAT_EQ(drag->posY, 1);  // still reports the target's y
    EXPECT_TRUE(drag->hasMoved);
    EXPECT_TRUE(drag->handled);
    drag->Slide();
    EXPECT_FALSE(drag->handled);
    ExpectVec(at(), {3, 1, 0});  // no inertia, stairs or roll: the slide moves nothing
}

TEST_F(DragableTest, LimitsClampTheWorldYOnlyWhenBothAreSet) {
    struct Case {
        float min, max, expectedY;
    };
    for (Case c : {Case{-2, 3, 3}, Case{0, 3, 4}, Case{-2, 0, 4}}) {
        SCOPED_TRACE(std::to_string(c.min) + " " + std::to_string(c.max));
        target->transform()->setPosition({1, 1, 0});
        source->transform()->setPosition({1, 1, 0});
        drag->Source = source;
        drag->min = c.min;
        drag->max = c.max;
        drag->Init();
        MoveSource({0, 3, 0});
        drag->Follow();
        EXPECT_NEAR(at().y, c.expectedY, 1e-5f);
        EXPECT_NEAR(drag->posY, c.expectedY, 1e-5f);
    }
    // Sliding on against the limit: stopped there, the velocity zeroed.
    drag->min = -2;
    drag->max = 3;
    drag->inertia = true;
    target->transform()->setPosition({1, 1, 0});
    source->transform()->setPosition({1, 1, 0});
    drag->Init();
    MoveSource({0, 3, 0});
    drag->Follow();
    drag->Slide();
    drag->Slide();
    EXPECT_NEAR(at().y, 3, 1e-5f);
    EXPECT_EQ(drag->velocity, Vector3::zero());
}

TEST_F(DragableTest, InertiaSlidesUntilTheVelocityDiesAndThenRestsTheFrameRate) {
    drag->Source = source;
    drag->inertia = true;
    drag->friction = 1500;  // 25 per frame of 1/60 s
    drag->Init();
    MoveSource({1, 0, 0});
    drag->Follow();  // one unit in one frame: 60 per second
    ExpectVec(drag->velocity, {60, 0, 0}, 1e-3f);
    drag->Slide();  // the frame of the drag step: no motion
    ExpectVec(at(), {2, 1, 0});
    drag->Slide();  // 35 per second
    EXPECT_EQ(frameRate(), Dragable::kBoostedFrameRate);
    drag->Slide();  // 10 per second
    EXPECT_EQ(frameRate(), Dragable::kBoostedFrameRate);
    drag->Slide();  // would be -15: the slide has died out
    EXPECT_EQ(frameRate(), Dragable::kRestingFrameRate);
    EXPECT_EQ(drag->velocity, Vector3::zero());
    ExpectVec(at(), {2 + 45.0f / 60.0f, 1, 0}, 1e-4f);
    drag->Slide();
    ExpectVec(at(), {2 + 45.0f / 60.0f, 1, 0}, 1e-4f);
}

TEST_F(DragableTest, VelocityIsCappedAndAFrameOfNoTimeKeepsThePreviousOne) {
    drag->Source = source;
    drag->inertia = true;
    drag->Init();
    MoveSource({20, 0, 0});
    drag->Follow();
    ExpectVec(drag->velocity, {500, 0, 0}, 1e-2f);  // 1200 per second, capped
    eng.clock.timeScale = 0;
    eng.Step();  // a frame that lasts no time
    ASSERT_EQ(eng.clock.deltaTime(), 0.0f);
    MoveSource({1, 0, 0});
    drag->Follow();
    EXPECT_TRUE(std::isfinite(drag->velocity.x)) << engine::ToString(drag->velocity);
    ExpectVec(drag->velocity, {500, 0, 0}, 1e-2f);
    ExpectVec(at(), {22, 1, 0});
}

TEST_F(DragableTest, ASlideAfterAStepOfNoLengthEnds) {
    drag->Source = source;
    drag->inertia = true;
    drag->minvelocity = -100;  // even a slide that may go on below zero
    drag->Init();  // the source has not moved: the step has no length
    drag->velocity = {30, 0, 0};
    drag->Slide();
    drag->Slide();
    EXPECT_EQ(drag->velocity, Vector3::zero());
    EXPECT_EQ(frameRate(), Dragable::kRestingFrameRate);
    ExpectVec(at(), {1, 1, 0});
}

TEST_F(DragableTest, StairsGoToTheNextStepFromARemainderAboveHalfAndBackBelow) {
    struct Case {
        float travel, expectedX;
    };
    for (Case c : {Case{160, 101}, Case{140, 1}}) {
        SCOPED_TRACE(c.travel);
        target->transform()->setPosition({1, 1, 0});
        source->transform()->setPosition({1, 1, 0});
        drag->Source = source;
        drag->stairs = true;
        drag->Init();
        MoveSource({c.travel - 1, 0, 0});
        drag->Follow();
        MoveSource({1, 0, 0});  // the last drag step, one unit along +x
        drag->Follow();
        drag->Slide();  // the drag's own frame
        log.clear();
        drag->Slide();
        EXPECT_NEAR(drag->f, c.travel - 100, 1e-3f);
        EXPECT_NEAR(at().x, c.expectedX, 1e-3f);
        EXPECT_NE(log.text().find(std::to_string(static_cast<int>(c.travel - 100))), std::string::npos) << log.text();
    }
}

TEST_F(DragableTest, RollSnapsToTheNearestPositionAndSelectsTheFacingField) {
    drag->roll = true;
    drag->cycle = 10;
    for (float local : {-36.0f, -72.0f}) {
        Node* item = Node::Create("Item", target);
        item->transform()->setLocalRotation(Quaternion::Euler(local, 0, 0));
        item->AddComponent<engine::InputField>()->setText(local == -36.0f ? "facing" : "below");
    }
    target->transform()->setEulerAngles({47, 0, 0});
    drag->Slide();
    EXPECT_NEAR(Dragable::AngleAboutX(target->transform()->rotation()), 36, 1e-3f);
    EXPECT_EQ(drag->n, 2);  // 47 / 360 * 10 = 1.31
    EXPECT_EQ(drag->selected, "facing");

    drag->forceselected = "below";
    drag->CenterOn();
    EXPECT_NEAR(std::fmod(Dragable::AngleAboutX(target->transform()->rotation()) + 720.0f, 360.0f), 72, 1e-3f);
}

TEST_F(DragableTest, NoSnapPositionsMeansNoSnapAndNoSelection) {
    drag->roll = true;
    Node* item = Node::Create("Item", target);
    item->AddComponent<engine::InputField>()->setText("any");
    for (int cycle : {0, 400}) {
        SCOPED_TRACE(cycle);
        drag->cycle = cycle;
        drag->selected = "kept";
        target->transform()->setEulerAngles({1, 0, 0});
        drag->Slide();
        EXPECT_NEAR(Dragable::AngleAboutX(target->transform()->rotation()), 1, 1e-3f);
        EXPECT_EQ(drag->selected, "kept");
    }
}

TEST_F(DragableTest, ATinyDifferenceLeavesTheTargetUntouched) {
    drag->Source = source;
    drag->Init();
    target->transform()->setPosition({1.0005f, 1, 0});
    target->transform()->setHasChanged(false);
    drag->Slide();  // `position` is the target's position: nothing to apply
    drag->Follow();  // a pending position 0.0005 away
    EXPECT_FALSE(target->transform()->hasChanged());
    EXPECT_FLOAT_EQ(at().x, 1.0005f);
}

TEST_F(DragableTest, ResetTopAndBottomPutTheTargetAtTheLimits) {
    drag->min = -2;
    drag->max = 3;
    drag->velocity = {0, 9, 0};
    drag->resetTop = true;
    drag->Slide();
    EXPECT_NEAR(at().y, -2, 1e-5f);
    EXPECT_FALSE(drag->resetTop);
    EXPECT_EQ(drag->velocity, Vector3::zero());
    drag->resetBottom = true;
    drag->Slide();
    EXPECT_NEAR(at().y, 3, 1e-5f);
}

TEST_F(DragableTest, WithoutAMainCameraAPointerDragMovesNothing) {
    PointAt(0.5f, 0.5f);
    Brelum::SwitchCamera::main = nullptr;
    drag->Init();
    PointAt(2.5f, 3.5f);
    drag->Follow();
    ExpectVec(at(), {1, 1, 0});
    EXPECT_FALSE(drag->handled);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(DragableTest, TheFrameRateIsOneRecordedValueAndTheLastWriterWins) {
    const engine::TypeInfo* t = engine::Types::Find("Brelum.Dragable");
    ASSERT_NE(t, nullptr);
    std::string error;
    t->method("UpdateFramerate")->invoke(engine::Instance::Of(drag), {engine::Value(30)}, &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(frameRate(), 30);
    drag->Source = source;
    drag->Init();
    EXPECT_EQ(frameRate(), 300);
    Brelum::Analytics::LowMemory::_targetFrameRate = 60;
    Brelum::Analytics::LowMemory::SetFrameRate();
    EXPECT_EQ(frameRate(), 60);
    drag->Follow();
    EXPECT_EQ(frameRate(), 300);
    Brelum::Analytics::LowMemory::_targetFrameRate = -1;
}

// ---------------- DragableNG ----------------

// A guide shows while it has both its boxes.
bool Shown(const Brelum::Alignment* guide) { return guide->Reference && guide->Target; }

// A board 16 by 6 at depth 1 with cards 2 by 1 resting on it (depth 0.5).
class MagnetTest : public DragScene {
protected:
    BoxCollider* board = Box("Board", {0, 0, 1}, {16, 6, 0.2f});
    BoxCollider* a = Box("A", {0, 0, 0.5f}, {2, 1, 0.2f}, board->node());
    BoxCollider* b = Box("B", {3, 0, 0.5f}, {2, 1, 0.2f}, board->node());
    Node* source = Cell("Source", {0, 0, 0});
    Brelum::Alignment* xGuide = Node::Create("xGuide")->AddComponent<Brelum::Alignment>();
    Brelum::Alignment* yGuide = Node::Create("yGuide")->AddComponent<Brelum::Alignment>();
    DragableNG* drag = Node::Create("Drag")->AddComponent<DragableNG>();

    MagnetTest() {
        yGuide->vertical = false;
        drag->Target = a->node();
        drag->Source = source;
        drag->xAlignment = xGuide->node();
        drag->yAlignment = yGuide->node();
        drag->magnet = 50;  // 0.48 world units on this screen
    }
    void DragBy(Vector3 d) {
        source->transform()->setPosition(source->transform()->position() + d);
        drag->Follow();
    }
    Vector3 at() const { return a->transform()->position(); }
};

TEST_F(MagnetTest, MagnetOffFollowsExactlyAndLeavesTheGuides) {
    drag->magnet = 0;
    xGuide->Reference = b;
    xGuide->Target = a;
    drag->Init();
    DragBy({4.1f, 0.1f, 0});  // the left edge 0.1 from B's right edge
    ExpectVec(at(), {4.1f, 0.1f, 0.5f});
    EXPECT_TRUE(Shown(xGuide));
}

TEST_F(MagnetTest, AnEdgeNearASiblingsEdgeSnapsOntoItAndTheGuidesShowThere) {
    drag->Init();
    DragBy({5.2f, 0.2f, 0});  // left edge 0.2 right of B's right edge (4); 0.2 above B
    ExpectVec(at(), {5, 0, 0.5f});
    EXPECT_EQ(xGuide->Reference.get(), b);
    EXPECT_EQ(xGuide->Target.get(), a);
    EXPECT_EQ(yGuide->Reference.get(), b);
    EXPECT_NEAR(xGuide->node()->transform()->position().x, 4, 1e-4f);
    // Equal heights: edges and centres all line up; the guide runs on the last, the centres.
    EXPECT_NEAR(yGuide->node()->transform()->position().y, 0, 1e-4f);

    // Away from every edge: nothing snaps and both guides are cleared.
    DragBy({-5.2f, -2.2f, 0});
    ExpectVec(at(), {0, -2, 0.5f});
    EXPECT_FALSE(Shown(xGuide));
    EXPECT_FALSE(Shown(yGuide));
}

TEST_F(MagnetTest, ANotMagneticSiblingIsNeverSnappedToButTheBoardIs) {
    Brelum::Varevor::Ability_::AddAbility(b->node(), DragableNG::NotMagnetive);
    drag->Init();
    DragBy({5.2f, 0.2f, 0});
    // Only the board's centre line is near: y snaps to it, x stays.
    ExpectVec(at(), {5.2f, 0, 0.5f});
    EXPECT_EQ(xGuide->Reference.get(), nullptr);
    EXPECT_EQ(yGuide->Reference.get(), board);
    // A right edge 0.3 short of the board's right side snaps to it.
    DragBy({1.5f, 0, 0});
    EXPECT_NEAR(at().x, 7, 1e-4f);
    EXPECT_EQ(xGuide->Reference.get(), board);
}

TEST_F(MagnetTest, AMagnetFilterNamesTheCellsThatSnap) {
    auto* filter = Node::Create("Filter Magnetic")->AddComponent<Brelum::Varevor::Ability>();
    filter->Convert();
    drag->filter_magnet = filter;
    drag->Init();
    DragBy({5.2f, 0.2f, 0});  // A does not carry the filter: no magnets at all
    ExpectVec(at(), {5.2f, 0.2f, 0.5f});
    EXPECT_EQ(DragableNG::_filter_magnet.get(), filter);
    Brelum::Varevor::Ability_::AddAbility(a->node(), "Filter Magnetic");
    Brelum::Varevor::Ability_::AddAbility(b->node(), "Filter Magnetic");
    DragBy({0, 0, 0});
    ExpectVec(at(), {5, 0, 0.5f});
}

TEST_F(MagnetTest, FastFramesTurnTheMagnetsOffAndSlowOnesSnap) {
    drag->velocity_threshold = 5;  // 0.048 world units per frame
    xGuide->Reference = b;
    xGuide->Target = a;
    drag->Init();
    DragBy({5.2f, 0.2f, 0});  // a long way in one frame
    ExpectVec(at(), {5.2f, 0.2f, 0.5f});
    EXPECT_FALSE(Shown(xGuide));
    DragBy({0.01f, 0, 0});  // slowly
    ExpectVec(at(), {5, 0, 0.5f});
    EXPECT_TRUE(Shown(xGuide));
}

TEST_F(MagnetTest, ARestrainableCardStopsFlushWithItsTurnedBoardsSide) {
    board->transform()->setRotation(Quaternion::AngleAxis(30, {0, 0, 1}));
    Brelum::Varevor::Ability_::AddAbility(a->node(), DragableNG::Restrainable);
    drag->magnet = 1;  // the restraint, with magnets too weak to snap anything here
    drag->Init();
    const Vector3 along = board->transform()->rotation() * Vector3(10, 0, 0);
    DragBy(along);  // far past the board's right side, along the board's own x
    const Vector3 local = board->transform()->InverseTransformPoint(at());
    ExpectVec({local.x, local.y, 0}, {7, 0, 0});  // the board's half width less the card's
    // On the board's y as well.
    DragBy(board->transform()->rotation() * Vector3(0, 9, 0));
    const Vector3 up = board->transform()->InverseTransformPoint(at());
    EXPECT_NEAR(up.x, 7, 1e-3f);
    EXPECT_NEAR(up.y, 2.5f, 1e-3f);
}

// An image behind a viewport: the inside world's box holds the image, the
// outside box of that pair is the viewport the image must keep covering.
TEST_F(DragScene, AnOuterRestrainableImageKeepsCoveringTheOutsideBoxOfItsPair) {
    BoxCollider* viewport = Box("Viewport", {0, 0, 2}, {100, 100, 0.2f});
    BoxCollider* inside = Box("Inside", {0, 0, 1}, {20, 20, 0.2f}, viewport->node());
    auto* outer = viewport->node()->AddComponent<Brelum::fractal>();
    auto* inner = inside->node()->AddComponent<Brelum::fractal>();
    outer->inside = inner;
    inner->inside = inner;
    inner->outside = outer;
    BoxCollider* image = Box("Image", {0, 0, 0.5f}, {200, 200, 0.2f}, inside->node());
    Brelum::Varevor::Ability_::AddAbility(image->node(), DragableNG::OuterRestrainable);
    Node* source = Cell("Source", {0, 0, 0});
    auto* drag = Node::Create("Drag")->AddComponent<DragableNG>();
    drag->Target = image->node();
    drag->Source = source;
    drag->magnet = 1;
    drag->Init();
    source->transform()->setPosition({70, -20, 0});
    drag->Follow();
    ExpectVec(image->transform()->position(), {50, -20, 0.5f});
    source->transform()->setPosition({-70, 90, 0});
    drag->Follow();
    ExpectVec(image->transform()->position(), {-50, 50, 0.5f});
}

TEST_F(MagnetTest, InvertedControlsMoveAgainstTheDrag) {
    drag->magnet = 0;
    drag->invertedControls = true;
    drag->Init();
    DragBy({1, 0.5f, 0});
    ExpectVec(at(), {-1, -0.5f, 0.5f});
}

TEST_F(MagnetTest, APanningCameraUnderAStillPointerLeavesTheTargetWhereItIs) {
    drag->Source = nullptr;
    drag->magnet = 0;
    PointAt(0.2f, 0.1f);
    drag->Init();
    cam->transform()->setPosition({2, 1, -10});  // the camera pans; the pointer stays on the screen
    eng.Step();
    drag->Follow();
    ExpectVec(at(), {0, 0, 0.5f});
    PointAt(1.2f, 0.1f);  // now the pointer moves one unit right on the screen
    drag->Follow();
    ExpectVec(at(), {1, 0, 0.5f});
}

TEST_F(MagnetTest, WithoutAMainCameraAPointerDragMovesNothing) {
    drag->Source = nullptr;
    Brelum::SwitchCamera::main = nullptr;
    PointAt(0.2f, 0.1f);
    drag->Init();
    PointAt(2, 2);
    drag->Follow();
    ExpectVec(at(), {0, 0, 0.5f});
}

TEST_F(MagnetTest, ATargetWithoutBoxMovesWithoutMagnetsAndTheGuidesReset) {
    Node* plain = Cell("Plain", {0, 0, 0.5f}, board->node());
    drag->Target = plain;
    xGuide->Reference = b;
    xGuide->Target = a;
    drag->Init();
    DragBy({4.2f, 0.2f, 0});
    ExpectVec(plain->transform()->position(), {4.2f, 0.2f, 0.5f});
    EXPECT_FALSE(Shown(xGuide));
}

struct RestrainCase {
    const char* what;
    float targetWidth, referenceWidth;
    bool inside;
    float dragged, expected;
};

class Restrain : public DragScene, public ::testing::WithParamInterface<RestrainCase> {};

TEST_P(Restrain, KeepsInsideOrCovering) {
    const RestrainCase& c = GetParam();
    BoxCollider* t = Box("Target", {0, 0, 0}, {c.targetWidth, c.targetWidth, 1});
    BoxCollider* r = Box("Reference", {0, 0, 1}, {c.referenceWidth, c.referenceWidth, 1});
    Vector3 got = DragableNG::RestrainPositionInReference({c.dragged, 0, 0}, t, r, c.inside, false);
    EXPECT_NEAR(got.x, c.expected, 1e-4f) << c.what;
    EXPECT_NEAR(got.y, 0, 1e-4f);
    EXPECT_NEAR(got.z, 0, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Restraints, Restrain,
    ::testing::Values(RestrainCase{"covering: 200 behind 100, dragged 70", 200, 100, false, 70, 50},
                      RestrainCase{"covering: dragged -70", 200, 100, false, -70, -50},
                      RestrainCase{"covering: within the slack", 200, 100, false, 30, 30},
                      RestrainCase{"inside: 40 in 100, dragged 45", 40, 100, true, 45, 30},
                      RestrainCase{"inside: dragged -45", 40, 100, true, -45, -30},
                      RestrainCase{"inside: within", 40, 100, true, 10, 10}));

TEST_F(DragScene, MissingBoxesLeaveThePositionAsItIs) {
    BoxCollider* t = Box("T", {0, 0, 0}, {1, 1, 1});
    Vector3 p(3, 4, 5), alignment;
    ExpectVec(DragableNG::RestrainPositionInReference(p, t, nullptr, true, false), p);
    ExpectVec(DragableNG::MagnetPositionInReference(p, nullptr, t, 1, alignment, false), p);
    ExpectVec(DragableNG::AvoidCollision(p, t, nullptr, false), p);
    ExpectVec(DragableNG::MagnetPosition(p, p, nullptr, 10, 0, nullptr, nullptr, false), p);
}

TEST_F(DragScene, AvoidCollisionMovesTheBoxOutOfTheReference) {
    BoxCollider* c = Box("Moving", {0, 0, 0}, {2, 2, 1});
    BoxCollider* r = Box("Still", {1.5f, 0, 0}, {1.8f, 1.8f, 1});
    // The reference's left corners lie inside the box: it backs off to the left until they meet its right side.
    ExpectVec(DragableNG::AvoidCollision({0, 0, 0}, c, r, false), {-0.4f, 0, 0});
    // Clear of the reference: no correction.
    ExpectVec(DragableNG::AvoidCollision({-5, 0, 0}, c, r, false), {-5, 0, 0});
}

TEST_F(DragScene, SixAnchorPassesPutABoxAgainstASideOrOnACentre) {
    BoxCollider* t = Box("T", {0, 0, 0}, {2, 2, 1});
    BoxCollider* r = Box("R", {10, 0, 0}, {4, 4, 1});
    Vector3 alignment;
    // Its left edge 0.2 past the reference's right side (12): placed against it.
    Vector3 got = DragableNG::MagnetPositionInReference({13.2f, 5, 0}, t, r, 0.5f, alignment, false);
    EXPECT_NEAR(got.x, 13, 1e-4f);
    EXPECT_NEAR(alignment.x, 12, 1e-4f);
    EXPECT_NEAR(got.y, 5, 1e-4f);
    // Its centre 0.3 from the reference's centre: onto it.
    got = DragableNG::MagnetPositionInReference({10.3f, 20, 0}, t, r, 0.5f, alignment, false);
    EXPECT_NEAR(got.x, 10, 1e-4f);
    // A magnet of 0 never snaps.
    got = DragableNG::MagnetPositionInReference({13.2f, 5, 0}, t, r, 0, alignment, false);
    EXPECT_NEAR(got.x, 13.2f, 1e-4f);
}

}  // namespace
