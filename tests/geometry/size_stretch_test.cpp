#include <gtest/gtest.h>

#include <string>

#include "connectors/cropper.hpp"
#include "geometry/size_stretch.hpp"
#include "platform/render.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/handles_scene.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::Size;
using Brelum::Stretch;
using engine::BoxCollider;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;
using Ref = Brelum::ColliderPosition::Ref;

namespace {

class Handles : public geometry_tests::HandlesScene {
protected:
    // Presses at `from`, runs Init, moves to `to`, runs Follow.
    template <class Block>
    void Drag(Block* block, Vector3 from, Vector3 to) {
        PointAt(from.x, from.y);
        block->Init();
        PointAt(to.x, to.y);
        block->Follow();
    }
    template <class Block>
    Block* Handle(BoxCollider* target, Ref fixed) {
        auto* b = Node::Create("Handle")->AddComponent<Block>();
        b->Target = target->node();
        b->colliderReference = fixed;
        b->magnet = 0;
        return b;
    }
};

}  // namespace

TEST_F(Handles, SizePastTheFixedCornerWithAndWithoutTheMinimum) {
    struct Case {
        bool restriction;
        Vector3 lo, hi;
    } cases[] = {
        {true, {-1, -1, 0}, {-0.3f, -0.3f, 0}},  // 0.7 by 0.7 on the side it started on
        {false, {-3, -3, 0}, {-1, -1, 0}},       // the factor -1: the whole size, beyond the corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restriction);
        BoxCollider* box = Box("T", {0, 0, 0}, {2, 2, 1});
        Size* size = Handle<Size>(box, Ref::BottomLeft);
        size->minsizeRestriction = c.restriction;
        Drag(size, {1, 1, 0}, {-3, -3, 0});
        EXPECT_NEAR(box->bounds().min().x, c.lo.x, 1e-4f);
        EXPECT_NEAR(box->bounds().min().y, c.lo.y, 1e-4f);
        EXPECT_NEAR(box->bounds().max().x, c.hi.x, 1e-4f);
        EXPECT_NEAR(box->bounds().max().y, c.hi.y, 1e-4f);
        ExpectVec(box->transform()->position(), {0, 0, 0});  // the cell itself does not move
        engine::Object::DestroyImmediate(box->node());
    }
}

TEST_F(Handles, SizeOfATurnedCellHoldsTheDragInTheCellsFrame) {
    // A 4 by 2 box turned a quarter: its own bottom-left corner is at world
    // (1, -2), its top-right at (-1, 2). Dragging that corner up and left by
    // (-0.5, 1) grows it to 5 by 2.5 in its own frame.
    BoxCollider* box = Box("T", {0, 0, 0}, {4, 2, 1});
    box->transform()->setRotation(Quaternion::Euler({0, 0, 90}));
    Size* size = Handle<Size>(box, Ref::BottomLeft);
    Drag(size, {-1, 2, 0}, {-1.5f, 3, 0});
    ExpectVec(box->size(), {5, 2.5f, 1}, 1e-4f);
    ExpectVec(Brelum::ColliderPosition::GetOverallPosition(box, Ref::BottomLeft), {1, -2, 0}, 1e-4f);
    size->Follow();  // again at the same pointer: the same box
    ExpectVec(box->size(), {5, 2.5f, 1}, 1e-4f);
}

TEST_F(Handles, SizeMovesThePinnedChildAndPrimesTheCropperOnce) {
    BoxCollider* box = Box("T", {0, 0, 0}, {4, 2, 1});
    Ability(box->node(), "Filter Pinive");
    BoxCollider* child = Box("Child", {1.5f, 0, 0}, {1, 1, 1}, box->node());  // flush with the right side
    auto* cropper = Node::Create("Picture", box->node())->AddComponent<Brelum::Cropper>();
    cropper->croppedFactor = {2, 1};
    Size* size = Handle<Size>(box, Ref::Left);
    Drag(size, {2, 0, 0}, {3, 0, 0});
    EXPECT_NEAR(box->bounds().min().x, -2, 1e-4f);
    EXPECT_NEAR(box->bounds().max().x, 3, 1e-4f);
    EXPECT_NEAR(box->bounds().size.y, 2, 1e-4f);  // the side handle leaves the height alone
    EXPECT_NEAR(child->bounds().max().x, 3, 1e-4f);
    EXPECT_NEAR(child->bounds().min().x, 2, 1e-4f);
    EXPECT_EQ(cropper->croppedFactor, engine::Vector2(1, 0.5f));  // primed at the press
    cropper->croppedFactor = {4, 2};
    size->Follow();
    EXPECT_EQ(cropper->croppedFactor, engine::Vector2(4, 2));  // not again while dragging
}

TEST_F(Handles, StretchAcrossAndOntoTheFixedPoint) {
    struct Case {
        const char* what;
        float to;  // where the source cell goes; the fixed left side is at x = -1
        float scale, position;
    } cases[] = {
        {"wider", 2, 1.5f, 0.5f},
        {"across: mirrored", -3, -1, -2},
        {"onto: a zero scale counts as 1", -1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxCollider* box = Box("T", {0, 0, 0}, {2, 2, 1});
        Stretch* stretch = Handle<Stretch>(box, Ref::Left);
        Node* source = Node::Create("Source");  // stands for the pointer, placed exactly
        source->transform()->setPosition({1, 0, 0});
        stretch->Source = source;
        stretch->Init();
        source->transform()->setPosition({c.to, 0, 0});
        stretch->Follow();
        ExpectVec(box->transform()->localScale(), {c.scale, 1, 1}, 1e-4f);
        ExpectVec(box->transform()->position(), {c.position, 0, 0}, 1e-4f);
        stretch->Follow();
        ExpectVec(box->transform()->localScale(), {c.scale, 1, 1}, 1e-4f);
        engine::Object::DestroyImmediate(box->node());
        engine::Object::DestroyImmediate(source);
    }
}

TEST_F(Handles, StretchOfATurnedCellFollowsItsOwnAxis) {
    BoxCollider* box = Box("T", {0, 0, 0}, {2, 1, 1});
    box->transform()->setRotation(Quaternion::Euler({0, 0, 90}));  // its x axis points up
    Stretch* stretch = Handle<Stretch>(box, Ref::Left);             // its left side is at world y = -1
    Drag(stretch, {0, 1, 0}, {0, 2, 0});
    ExpectVec(box->transform()->localScale(), {1.5f, 1, 1}, 1e-4f);
    ExpectVec(box->transform()->position(), {0, 0.5f, 0}, 1e-4f);
}

TEST_F(Handles, HandleBlocksWithoutABoxColliderChangeNothing) {
    Node* bare = Node::Create("Bare");
    bare->transform()->setPosition({1, 1, 0});
    auto* size = Node::Create("SizeHandle")->AddComponent<Size>();
    auto* stretch = Node::Create("StretchHandle")->AddComponent<Stretch>();
    size->Target = stretch->Target = bare;
    Drag(size, {1, 1, 0}, {3, 3, 0});
    Drag(stretch, {1, 1, 0}, {3, 3, 0});
    EXPECT_TRUE(log.contains("Size: Bare")) << log.text();
    EXPECT_TRUE(log.contains("Stretch: Bare")) << log.text();
    ExpectVec(bare->transform()->localScale(), {1, 1, 1});
    ExpectVec(bare->transform()->position(), {1, 1, 0});
    EXPECT_EQ(bare->GetComponent<BoxCollider>(), nullptr);
}

TEST_F(Handles, WithoutAMainCameraTheDragIsRefused) {
    BoxCollider* box = Box("T", {0, 0, 0}, {2, 2, 1});
    Brelum::SwitchCamera::main = nullptr;
    Size* size = Handle<Size>(box, Ref::BottomLeft);
    Drag(size, {1, 1, 0}, {3, 3, 0});
    EXPECT_TRUE(log.contains("no main camera")) << log.text();
    ExpectVec(box->size(), {2, 2, 1});
}

TEST_F(Handles, ASideHandleLeavesTheOtherAxisAlone) {
    // The press vector from the left side to the right one has no height: the
    // enabled y axis keeps the cell's scale (no 0 / 0 factor).
    BoxCollider* box = Box("T", {0, 0, 0}, {2, 1, 1});
    box->transform()->setLocalScale({1, 2, 1});
    Stretch* stretch = Handle<Stretch>(box, Ref::Left);
    Drag(stretch, {1, 0, 0}, {2, 0.5f, 0});
    ExpectVec(box->transform()->localScale(), {1.5f, 2, 1}, 1e-4f);
    ExpectVec(box->transform()->position(), {0.5f, 0, 0}, 1e-4f);
}

TEST_F(Handles, StretchAnnouncesItsScaleAndPosition) {
    geometry_tests::Listened cell("T");
    auto* box = cell.cell->AddComponent<BoxCollider>();
    box->setSize({2, 2, 1});
    Stretch* stretch = Handle<Stretch>(box, Ref::Left);
    Drag(stretch, {1, 0, 0}, {2, 0, 0});
    EXPECT_EQ(cell.count("scale"), 1);
    EXPECT_EQ(cell.count("position"), 1);
    EXPECT_EQ(cell.count("size"), 0);
}
