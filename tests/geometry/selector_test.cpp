/*
 * Checks two blocks that frame a selected cell. The Selector tests give it pieces and widgets, run
 * Trig and read back visibility, position and scale, with sizes in real units turned into world
 * units by the scene camera's ratio. The SelectorPosition tests read the outline mesh and the
 * parts placed around the target's box collider. Both fixtures build the engine first, then the
 * camera, then the cells, and the expected numbers follow from the target's half extents plus an
 * offset or a step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/dispatcher.hpp"
#include "connectors/picture_loader.hpp"
#include "geometry/selector.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/content.hpp"
#include "runtime/fractal.hpp"
#include "runtime/shell_aids.hpp"
#include "runtime/transmitter.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/scene_camera.hpp"

using namespace Brelum;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;
using geometry_tests::SceneCamera;

namespace {

// 1.6 world units are 100 real units with the scene camera.
constexpr float kWorldPerReal = 1.6f / 100.0f;

class SelectorTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order: camera and input take eng, so it stands first,
    // and being destroyed last it outlives them.
    engine::Engine eng;
    SceneCamera camera{eng};
    engine::Input& input = eng.service<engine::Input>();
    Node* frame = Node::Create("frame");
    Node* own = Node::Create("own");
    Selector* sel = own->AddComponent<Selector>();

    // A piece shown through its fractal, with a unit box so that it can be given a real size.
    Node* Piece(const std::string& name, Node* parent) {
        Node* n = Node::Create(name, parent);
        auto* f = n->AddComponent<fractal>();
        f->systemicState = SystemicState::Instance;
        f->visible = true;
        n->AddComponent<engine::BoxCollider>();
        return n;
    }
    Node* Target(Vector3 realSize, Vector3 position = {}) {
        Node* t = Node::Create("target");
        t->transform()->setPosition(position);
        // 200 real units become 3.2 world units. The callers pass a z of 0, so the added 1 is what
        // gives the box its depth.
        t->AddComponent<engine::BoxCollider>()->setSize(realSize * kWorldPerReal + Vector3(0, 0, 1));
        return t;
    }
};

}  // namespace

// Pieces 10 real units wide: corners need twice that, edges three times.
TEST_F(SelectorTest, PiecesTheSelectedCellIsTooSmallForAreHidden) {
    sel->Select = frame;
    sel->contourWidgetScale = {10, 10, 0};
    Node* corner = Piece("corner", frame);
    Node* top = Piece("top", frame);
    Node* left = Piece("left", frame);
    sel->bottomLeft = {corner};
    sel->Top = {top};
    sel->Left = {left};
    struct Case {
        Vector3 size;
        bool corner, top, left;
    } cases[] = {
        {{15, 40, 0}, false, false, true},  // too narrow for corners and the top edge
        {{25, 40, 0}, true, false, true},   // corners but not the top edge
        {{35, 25, 0}, true, true, false},
        {{35, 35, 0}, true, true, true},
        {{35, 15, 0}, false, true, false},
    };
    // The corner needs 20 both ways, while the top edge depends only on the width and the left
    // edge only on the height. So 35 by 25 drops the left edge alone, and 35 by 15 loses the
    // corner through its height. One selector runs all the cases, so a piece hidden by one case
    // has to come back in a later one.
    for (const Case& c : cases) {
        Node* t = Target(c.size);
        sel->Target = t;
        sel->Trig();
        EXPECT_EQ(Visible::isVisible(corner), c.corner) << engine::ToString(c.size);
        EXPECT_EQ(Visible::isVisible(top), c.top) << engine::ToString(c.size);
        EXPECT_EQ(Visible::isVisible(left), c.left) << engine::ToString(c.size);
        engine::Object::DestroyImmediate(t);
    }
}

TEST_F(SelectorTest, PiecesStackFromTheCornersAndHiddenOnesLeaveNoGap) {
    frame->transform()->setLocalScale({2, 2, 1});
    sel->Select = frame;
    Node* a = Piece("a", frame);
    Node* hidden = Piece("hidden", frame);
    Node* b = Piece("b", frame);
    hidden->GetComponent<fractal>()->transparent = true;
    // The null entry takes no place: hidden lands one step of 5 from a. It is given a position
    // itself but does not advance the stack, so b lands on the same spot.
    sel->topRight = {a, nullptr, hidden, b};
    Node* t = Target({200, 100, 0});  // 3.2 by 1.6 world units: 1.6 by 0.8 in the frame's units
    sel->Target = t;
    sel->Trig();
    ExpectVec(a->transform()->localPosition(), {0.8f, 0.4f, 100});
    ExpectVec(hidden->transform()->localPosition(), {5.8f, 5.4f, 100});
    ExpectVec(b->transform()->localPosition(), {5.8f, 5.4f, 100});  // the hidden one took no place

    // The side column: first widget beside the top right corner, next one a step down.
    Node* w1 = Piece("w1", nullptr);
    Node* w2 = Piece("w2", nullptr);
    Node* w3 = Piece("w3", nullptr);
    w1->transform()->setPosition({0, 0, 3});
    w2->GetComponent<fractal>()->transparent = true;
    sel->RightWidgets = {w1, w2, w3};
    // Both offsets are in real units, 50 being 0.8 world units. The first shifts the column's
    // start outward from the corner at 1.6, 0.8; the second is the step between widgets. The
    // transparent w2 uses up no step, so w3 sits at y 0 and not at -0.8.
    sel->sideWidgetPositionOffset = {50, 0, 0};
    sel->sideWidgetOffset = {0, -50, 0};
    sel->Trig();
    ExpectVec(w1->transform()->position(), {1.6f + 0.8f, 0.8f, 3});  // depth kept
    ExpectVec(w3->transform()->position(), {1.6f + 0.8f, 0.8f - 0.8f, 0});
}

TEST_F(SelectorTest, RescalesOnlyWhenAWatchedValueChangedAndOneChangeARun) {
    sel->Select = frame;
    sel->contourWidgetScale = {50, 50, 0};
    Node* piece = Piece("piece", frame);
    sel->Top = {piece};
    Node* t = Target({200, 200, 0});
    sel->Target = t;
    // Start records the values that later runs compare against, so the target is set before it.
    sel->Start();
    // Putting the scale back to one makes a rescale visible, provided the scale the block computes
    // is not one itself. Each call is also a real run of the block, so it uses up a pending
    // change.
    auto rescaled = [&] {
        piece->transform()->setLocalScale({1, 1, 1});
        sel->Trig();
        return piece->transform()->localScale() != Vector3(1, 1, 1);
    };
    EXPECT_FALSE(rescaled());  // unchanged since start
    input.SetScreen(1000, 600, 0);
    EXPECT_TRUE(rescaled());
    EXPECT_FALSE(rescaled());
    input.SetScreen(1000, 700, 0);
    // Two values now differ before a single run. The run handles one and leaves the other to the
    // next, so two rescales follow and the third run finds nothing.
    camera.cam->orthographicSize = 6;
    EXPECT_TRUE(rescaled());  // the height
    EXPECT_TRUE(rescaled());  // the camera, seen on the next run
    EXPECT_FALSE(rescaled());
    sel->Target = Target({100, 100, 0});
    EXPECT_TRUE(rescaled());
}

TEST_F(SelectorTest, HandsTheSelectionToTheWidgetsAndPlacesTheSideLayouts) {
    sel->Select = frame;
    Node* widget = Node::Create("widget");
    auto* content = widget->AddComponent<Content>();
    sel->OtherWidgets = {widget};
    Node* right = Node::Create("right");
    right->transform()->setPosition({0, 0, 4});
    auto* layout = right->AddComponent<Dispatcher>();
    sel->RightWidget = layout;
    sel->widgetPositionOffset = 50;  // 0.8 world units outward
    Node* t = Target({200, 100, 0}, {1, 1, 0});
    sel->Target = t;
    sel->Trig();
    EXPECT_EQ(content->value.asObject(), t);
    // The centre's x of 1, the half width of 1.6 and the offset of 0.8 give 3.4; the depth of 4 is
    // the layout's own.
    ExpectVec(right->transform()->position(), {1 + 1.6f + 0.8f, 1, 4});
    EXPECT_NEAR(layout->offset, 0.15f * kWorldPerReal, 1e-6f);  // laid out with the column's step
}

TEST_F(SelectorTest, ASelectedCellWithoutABoxIsReportedAndNothingMoves) {
    engine::LogCapture log;
    sel->Select = frame;
    Node* piece = Piece("piece", frame);
    piece->transform()->setLocalPosition({7, 7, 7});
    sel->Top = {piece};
    sel->Target = Node::Create("bare");
    sel->Trig();
    EXPECT_TRUE(log.contains("Selector: bare has no box collider to frame"));
    ExpectVec(piece->transform()->localPosition(), {7, 7, 7});
    // Without a target the block frames its own cell, which has no box either.
    sel->Target = nullptr;
    // The run writes the block's own cell into the empty Target, and the field still holds it
    // afterwards.
    sel->Trig();
    EXPECT_EQ(sel->Target.get(), own);
}

// ---------------- SelectorPosition ----------------

namespace {

class SelectorPositionTest : public ::testing::Test {
protected:
    engine::Engine eng;
    SceneCamera camera{eng};
    Node* own = Node::Create("own");
    engine::MeshFilter* filter = own->AddComponent<engine::MeshFilter>();
    SelectorPosition* sp = own->AddComponent<SelectorPosition>();
    Node* Part(const char* name) { return Node::Create(name, own); }
};

}  // namespace

TEST_F(SelectorPositionTest, ATurnedTargetGetsItsUnturnedOutlineTurnedWithIt) {
    Node* t = Node::Create("target");
    t->transform()->setPosition({2, 1, 0});
    t->transform()->setRotation(Quaternion::AngleAxis(30, {0, 0, 1}));
    t->AddComponent<engine::BoxCollider>()->setSize({4, 2, 1});
    Node* left = Part("left");
    Node* top = Part("top");
    Node* p3 = Part("p3");
    // Switched off beforehand to show that a run turns the bars it places back on.
    left->SetActive(false);
    sp->LeftLightSaber = left;
    sp->TopLightSaber = top;
    sp->P3 = p3;
    sp->Target = t;
    sp->Trig();
    engine::Mesh* mesh = filter->sharedMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vertices.size(), 4u);
    // The bounds are in the outline's own frame. Along the world axes a 4 by 2 box turned by 30
    // degrees would span about 4.46 by 3.73, so 4 by 2 shows that the box was measured unturned.
    mesh->RecalculateBounds();
    ExpectVec(mesh->bounds().size, {4, 2, 0});
    EXPECT_TRUE(own->transform()->rotation() == t->transform()->rotation());
    ExpectVec(own->transform()->position(), {2, 1, -0.5f});
    // b: camera z -10 + 0.9 x near 0.3 - the box centre's z 0.
    float b = -10 + 0.27f;
    EXPECT_TRUE(left->activeSelf());
    // The left bar is centred on its edge, half the width out, and stretched along x to the edge's
    // length: 2 here, 4 for the top bar. P3 marks the top right corner.
    ExpectVec(left->transform()->localPosition(), {-2, 0, b + 1});
    EXPECT_NEAR(left->transform()->localScale().x, 2, 1e-5f);
    EXPECT_NEAR(top->transform()->localScale().x, 4, 1e-5f);
    ExpectVec(p3->transform()->localPosition(), {2, 1, b});
}

TEST_F(SelectorPositionTest, HandlesColumnAndEditors) {
    Node* t = Node::Create("target");
    t->AddComponent<engine::BoxCollider>()->setSize({4, 2, 1});
    auto* category = t->AddComponent<Category>();
    category->type = {"Textable"};
    auto* loader = t->AddComponent<PictureLoader>();
    Node* del = Part("delete");
    Node* browser = Part("browser");
    auto* transmitter = browser->AddComponent<Transmitter>();
    Node* text = Part("text");
    Node* placeholder = Part("placeholder");
    sp->delete_ = del;
    sp->TextEditor = text;
    sp->PlaceholderEditor = placeholder;
    sp->Target = t;
    float b = -10 + 0.27f;
    sp->Trig();
    // x is 5 beyond the half width of 2, and y is 10 below the top edge at 1, so -9. Once a
    // browser is set it takes this place, and delete moves down to -14.
    ExpectVec(del->transform()->localPosition(), {2 + 5, 1 - 5 - 5, b});
    sp->browser = browser;
    sp->Trig();
    ExpectVec(browser->transform()->localPosition(), {2 + 5, 1 - 5 - 5, b});
    ExpectVec(del->transform()->localPosition(), {2 + 5, 1 - 10 - 5, b});  // one interlining lower
    EXPECT_EQ(transmitter->Cell.get(), loader);
    EXPECT_TRUE(text->activeSelf());
    ExpectVec(text->transform()->localPosition(), {2, 1 + 40, b});
    EXPECT_FALSE(placeholder->activeSelf());  // the category lacks "Placeholderable"
    category->type = {"Other"};
    sp->Trig();
    EXPECT_FALSE(text->activeSelf());
}

TEST_F(SelectorPositionTest, NoTargetTakesTheFrameDownAndNoColliderKeepsIt) {
    Node* t = Node::Create("target");
    auto* box = t->AddComponent<engine::BoxCollider>();
    Node* bar = Part("bar");
    Node* text = Part("text");
    sp->RightLightSaber = bar;
    sp->TextEditor = text;
    sp->Target = t;
    sp->Trig();
    ASSERT_NE(filter->sharedMesh(), nullptr);
    box->setEnabled(false);
    // A marker position: a run that rebuilt the outline would pull the cell back to the target at
    // the origin.
    own->transform()->setPosition({9, 9, 9});
    sp->Trig();  // a disabled collider: the frame stays as it was
    ExpectVec(own->transform()->position(), {9, 9, 9});
    EXPECT_NE(filter->sharedMesh(), nullptr);
    sp->Target = nullptr;
    sp->Trig();
    EXPECT_EQ(filter->sharedMesh(), nullptr);
    EXPECT_FALSE(bar->activeSelf());
    EXPECT_FALSE(text->activeSelf());
}

TEST_F(SelectorPositionTest, ATargetWithItsOwnMeshLendsItToTheOutline) {
    Node* parent = Node::Create("parent");
    parent->transform()->setLocalScale({2, 2, 2});
    own->SetParent(parent);
    Node* t = Node::Create("target");
    t->transform()->setLocalScale({3, 4, 1});
    t->AddComponent<engine::BoxCollider>();
    engine::Mesh* quad = geometry_tests::FlatQuad();
    t->AddComponent<engine::MeshFilter>()->setSharedMesh(quad);
    sp->Target = t;
    sp->Trig();
    // The filter holds the same mesh object as the target, so changing its vertices would deform
    // the target too. The size comes from the cell's scale instead: 3, 4, 1 over the parent's 2 is
    // 1.5, 2, 0.5.
    EXPECT_EQ(filter->sharedMesh(), quad);
    ExpectVec(own->transform()->localScale(), {1.5f, 2, 0.5f});
    ExpectVec(quad->vertices[1], {1, -0.5f, 0});  // the target's mesh is not touched
}
