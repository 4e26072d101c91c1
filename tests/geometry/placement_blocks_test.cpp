#include <gtest/gtest.h>

#include <string>

#include "geometry/placement.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/fractal.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/listened.hpp"
#include "tests/geometry/scene_camera.hpp"

using namespace Brelum;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::Box;
using geometry_tests::ExpectVec;
using geometry_tests::Listened;
using geometry_tests::SceneCamera;

namespace {

class PlacementBlocks : public ::testing::Test {
protected:
    engine::Engine eng;
    SceneCamera camera{eng};
    engine::Input& input = eng.service<engine::Input>();
};

// A real size on the screen's two axes (depth is not a screen size).
void ExpectFace(Vector3 irl, float w, float h) {
    EXPECT_NEAR(irl.x, w, 0.05f) << engine::ToString(irl);
    EXPECT_NEAR(irl.y, h, 0.05f) << engine::ToString(irl);
}

}  // namespace

TEST_F(PlacementBlocks, DepthStepsAwayThenTowardsTheCamera) {
    engine::LogCapture log;
    Node* t = Node::Create("t");
    auto* d = Node::Create("d")->AddComponent<Depth>();
    d->Trig();  // no target: nothing
    d->Target = t;
    d->Trig();
    d->Trig();
    EXPECT_NEAR(t->transform()->position().z, 0.2f, 1e-6f);
    d->Front();
    EXPECT_EQ(d->sense, -1);
    d->Trig();
    EXPECT_NEAR(t->transform()->position().z, 0.1f, 1e-6f);
    d->Back();
    EXPECT_EQ(d->sense, 1);
    EXPECT_TRUE(log.contains("Front"));
    EXPECT_TRUE(log.contains("Back"));
}

TEST_F(PlacementBlocks, LookAtTurnsTheForwardAxisOntoTheTarget) {
    Node* own = Node::Create("own");
    Node* t = Node::Create("t");
    t->transform()->setPosition({3, 0, 0});
    auto* l = own->AddComponent<LookAt>();
    l->Target = t;
    l->Trig();
    ExpectVec(own->transform()->forward(), {1, 0, 0});
    // A target on the cell's own position gives no direction: the turn is kept.
    t->transform()->setPosition({0, 0, 0});
    l->Trig();
    ExpectVec(own->transform()->forward(), {1, 0, 0});
}

// How the face of `cell` lies on `underneath`, for each mode: the answers and
// the corner count. Behind means further along +z, away from the camera.
TEST_F(PlacementBlocks, IsOverlappingModeTable) {
    using M = IsOverlapping::EnglobingMode;
    struct Case {
        const char* what;
        Vector3 cellPos, cellSize, underPos, underSize;
        int edges;
        bool any, contained, containing, corner;
    } cases[] = {
        {"half over, behind", {1, 0, 0}, {2, 2, 1}, {0, 0, 2}, {2, 2, 1}, 2, true, false, false, true},
        {"inside, behind", {0, 0, 0}, {1, 1, 1}, {0, 0, 2}, {4, 4, 1}, 4, true, true, false, true},
        {"containing, behind", {0, 0, 0}, {4, 4, 1}, {0, 0, 2}, {1, 1, 1}, 0, true, false, true, false},
        {"half over, in front", {1, 0, 0}, {2, 2, 1}, {0, 0, -2}, {2, 2, 1}, 2, false, false, false, true},
        {"apart", {5, 0, 0}, {1, 1, 1}, {0, 0, 2}, {1, 1, 1}, 0, false, false, false, false},
    };
    Node* own = Node::Create("own");
    auto* block = own->AddComponent<IsOverlapping>();
    for (const Case& c : cases) {
        engine::BoxCollider* cell = Box("cell", c.cellPos, c.cellSize);
        engine::BoxCollider* under = Box("under", c.underPos, c.underSize);
        block->cell = cell;
        block->underneath = under;
        const std::pair<M, bool> modes[] = {
            {M::Any, c.any}, {M::CellIsContained, c.contained}, {M::CellIsContaining, c.containing},
            {M::LeastOneCellCorner, c.corner}};
        for (auto [mode, want] : modes) {
            block->englobingMode = mode;
            block->Trig();
            EXPECT_EQ(block->ans, want) << c.what << " mode " << static_cast<int>(mode);
            EXPECT_EQ(block->containedEdges, c.edges) << c.what;
        }
        // The box tested against itself overlaps in every mode; the count is still made.
        block->underneath = cell;
        for (auto [mode, want] : modes) {
            block->englobingMode = mode;
            block->Trig();
            EXPECT_TRUE(block->ans) << c.what;
            EXPECT_EQ(block->containedEdges, 4) << c.what;
        }
        engine::Object::DestroyImmediate(cell->node());
        engine::Object::DestroyImmediate(under->node());
    }
    // A missing box: no overlap, no corner.
    block->Trig();
    EXPECT_FALSE(block->ans);
    EXPECT_EQ(block->containedEdges, 0);
}

TEST_F(PlacementBlocks, FollowerTakesTheTargetOrThePointerOnTheFlaggedAxes) {
    Node* own = Node::Create("own");
    own->transform()->setPosition({0, 0, 7});
    auto* f = own->AddComponent<Follower>();
    Node* t = Node::Create("t");
    t->transform()->setPosition({1, 2, 3});
    f->target = t;
    f->Follow();
    ExpectVec(own->transform()->position(), {1, 2, 7});  // z is off
    f->target = nullptr;
    f->y = false;
    input.SetMousePosition(camera.Pixel({-2, 4, 0}));
    input.BeginFrame();
    f->Follow();
    ExpectVec(own->transform()->position(), {-2, 2, 7});
}

TEST_F(PlacementBlocks, ResizeGivesTheOwnCellOrTheListedCellsARealSize) {
    engine::BoxCollider* own = Box("own", {0, 0, 0}, {1.6f, 0.8f, 1});  // 100 by 50 real units
    auto* r = own->node()->AddComponent<Resize>();
    r->Trig();  // size zero: nothing
    ExpectVec(own->transform()->localScale(), {1, 1, 1});
    r->size = {200, 0, 0};
    r->ratio = true;
    r->Trig();  // empty list: the own cell, proportions kept
    ExpectFace(Dodovav::ScaleIRL(own), 200, 100);
    EXPECT_TRUE(r->_cells.empty());
    engine::BoxCollider* other = Box("other", {4, 0, 0}, {1.6f, 1.6f, 1});
    r->cells = {other->node(), nullptr};
    r->size = {50, 25, 0};
    r->ratio = false;
    r->Trig();
    ExpectFace(Dodovav::ScaleIRL(other), 50, 25);
    ExpectFace(Dodovav::ScaleIRL(own), 200, 100);  // not listed: unchanged
}

// The move is computed in world axes and applied in world axes: a turned cell
// still moves along the world's x.
TEST_F(PlacementBlocks, MoveToPositionMovesAlongTheWorldAxes) {
    Listened moving("moving");
    moving.cell->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    moving.cell->transform()->setPosition({1, 1, 5});
    auto* m = Node::Create("own")->AddComponent<MoveToPosition>();
    m->pointed = moving.cell;
    m->offset = {2, 0, 0};
    m->Trig();
    ExpectVec(moving.cell->transform()->position(), {3, 1, 5});
    EXPECT_EQ(moving.count("position"), 1);

    // Onto a goal, depth difference ignored with z off, the offset in world units.
    Node* goal = Node::Create("goal");
    goal->transform()->setPosition({-4, 2, -3});
    m->target = goal;
    m->offset = {0, 1, 0};
    m->Trig();
    ExpectVec(moving.cell->transform()->position(), {-4, 3, 5});

    // In hundredths of the camera's size (5): an offset of 40 is 2 world units.
    m->offsetType = OffsetType::CamRelative;
    m->offset = {40, 0, 0};
    m->Trig();
    ExpectVec(moving.cell->transform()->position(), {-2, 2, 5});
}

TEST_F(PlacementBlocks, MoveToPositionObjectRelativePutsBoxesSideBySide) {
    engine::BoxCollider* a = Box("a", {5, 3, 0}, {1, 1, 1}, 30);
    engine::BoxCollider* b = Box("b", {0, 0, 0}, {1, 1, 1});
    a->setCenter({0, 0, 0});
    a->transform()->setRotation(Quaternion::identity());
    auto* m = a->node()->AddComponent<MoveToPosition>();
    m->target = b->node();
    m->offset = {1, 0, 0};
    m->offsetType = OffsetType::ObjectRelative;
    m->Trig();
    // Box centres: b's plus the two half widths on x.
    ExpectVec(a->bounds().center, {1, 0, 0});
    EXPECT_NEAR(a->bounds().min().x, b->bounds().max().x, 1e-5f);
}

TEST_F(PlacementBlocks, SpacerMeasuresWhatTheTargetShowsAlongTheZone) {
    Node* t = Node::Create("t");
    t->AddComponent<fractal>();
    engine::Texture2D* tex = engine::Texture2D::Create(200, 100);  // 2 by 1 world units
    t->AddComponent<engine::SpriteRenderer>()->setSprite(engine::Sprite::Create(tex, {0, 0, 200, 100}));
    auto* s = Node::Create("own")->AddComponent<Spacer>();
    s->Trig();  // no target: X stays zero
    ExpectVec(s->X, {0, 0, 0});
    s->Target = t;
    struct Case {
        Spacer::Zone zone;
        Vector3 want;
    } cases[] = {{Spacer::Zone::OnRightOf, {2.2f, 0, 0}}, {Spacer::Zone::OnLeftOf, {-2.2f, 0, 0}},
                 {Spacer::Zone::OnTopOf, {0, 1.1f, 0}}, {Spacer::Zone::OnFloorOf, {0, -1.1f, 0}}};
    for (const Case& c : cases) {
        s->zone = c.zone;
        s->Trig();
        ExpectVec(s->X, c.want);
    }
}

TEST_F(PlacementBlocks, ReScalerTakesItsCellAndTheCamerasSize) {
    Node* own = Node::Create("own");
    auto* r = own->AddComponent<ReScaler>();
    EXPECT_EQ(r->refsize, 4000);
    EXPECT_EQ(r->maxsize, 200);
    r->Trig();
    EXPECT_EQ(r->Target.get(), own);
    camera.cam->orthographicSize = 7;
    const engine::TypeInfo* type = engine::Types::Find("Brelum.ReScaler");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->method("start"), nullptr);  // invoked by name
    type->method("start")->invoke(engine::Instance::Of(r));
    EXPECT_EQ(r->refsize, 7);
}
