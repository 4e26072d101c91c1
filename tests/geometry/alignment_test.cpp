/*
 * Draws a guide line between a reference box and a target box, then measures the resulting mesh.
 * The base scene supplies the engine, the log and the box helper, so its setup runs before the
 * guide cell is built. Both boxes and the snap position are set before Trig, which turns them into
 * a line. The last two tests leave the line aside and check the static search for boxes lined up
 * with a given one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "assembly/assembler.hpp"
#include "geometry/alignment.hpp"
#include "geometry/dodovav.hpp"
#include "platform/render.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/handles_scene.hpp"

using Brelum::Alignment;
using Brelum::Dodovav;
using engine::BoxCollider;
using engine::Node;
using engine::Vector3;
using geometry_tests::ExpectVec;

namespace {

class AlignmentGuide : public geometry_tests::HandlesScene {
protected:
    Node* guideCell = nullptr;
    Alignment* guide = nullptr;
    void SetUp() override {
        HandlesScene::SetUp();
        guideCell = Node::Create("Guide");
        guideCell->AddComponent<engine::MeshFilter>();
        guideCell->AddComponent<engine::MeshRenderer>();
        guide = guideCell->AddComponent<Alignment>();
    }
    engine::Mesh* Line() const { return guideCell->GetComponent<engine::MeshFilter>()->sharedMesh(); }
    // The line's world box: its mesh bounds placed on the guide cell.
    engine::Bounds WorldLine() const {
        // Needs a drawn line, so callers trigger the guide first. Only scale and position place
        // the bounds: the guide cell is taken to be unrotated.
        engine::Bounds b = Line()->bounds();
        Vector3 s = guideCell->transform()->lossyScale();
        return engine::Bounds(guideCell->transform()->position() + Vector3::Scale(b.center, s), Vector3::Scale(b.size, s));
    }
};

}  // namespace

TEST_F(AlignmentGuide, AVerticalLineSpansBothBoxesAtTheSnapX) {
    BoxCollider* reference = Box("Reference", {0, 1, 0}, {2, 2, 1});  // y from 0 to 2
    BoxCollider* target = Box("Target", {0.5f, 11, 0.25f}, {1, 2, 1});  // y from 10 to 12
    guide->Reference = reference;
    guide->Target = target;
    guide->position = {1, 7, 3};
    guide->Trig();
    ASSERT_NE(Line(), nullptr);
    ExpectVec(guideCell->transform()->position(), {1, 1, 0.25f});  // snap x, the reference's middle, the target's depth
    // The boxes together run from y 0 to 12, so the middle is 6 and the length 12. The cell itself
    // stays at the reference's middle, y 1, and the mesh is offset by 5 to make up the difference.
    engine::Bounds line = WorldLine();
    ExpectVec(line.center, {1, 6, 0.25f});
    EXPECT_NEAR(line.size.y, 12, 1e-4f);
    EXPECT_NEAR(line.size.x, Dodovav::IRLToWorldDistance(0.5f), 1e-5f);  // half a hundredth of an inch
    // A horizontal guide along y = 0 over the same boxes.
    guide->vertical = false;
    guide->position = {9, 0, 0};
    guide->Trig();
    ExpectVec(guideCell->transform()->position(), {0, 0, 0.25f});
    line = WorldLine();
    EXPECT_NEAR(line.center.x, 0, 1e-4f);
    EXPECT_NEAR(line.size.x, 2, 1e-4f);
    EXPECT_NEAR(line.size.y, Dodovav::IRLToWorldDistance(0.5f), 1e-5f);
}

TEST_F(AlignmentGuide, ATargetCoveringTheReferenceGetsTheExtraLength) {
    BoxCollider* reference = Box("Reference", {0, 1, 0}, {2, 2, 1});
    BoxCollider* target = Box("Target", {3, 1, 0}, {2, 6, 1});  // y from -2 to 4: covers the reference
    guide->Reference = reference;
    guide->Target = target;
    guide->position = {1, 0, 0};
    guide->Trig();
    // The target's own span of 6 is the whole union here, so the line would end flush with its
    // edges without the extra. The centre stays at 1, so the extra is shared equally by both ends.
    EXPECT_NEAR(WorldLine().size.y, 6 + 0.16f, 1e-4f);  // 10 real units are 0.16 world units here
    EXPECT_NEAR(WorldLine().center.y, 1, 1e-4f);
}

TEST_F(AlignmentGuide, ResetTakesTheLineAwayAtOnce) {
    guide->Reference = Box("Reference", {0, 0, 0}, {1, 1, 1});
    guide->Target = Box("Target", {2, 0, 0}, {1, 1, 1});
    guide->Trig();
    ASSERT_NE(Line(), nullptr);
    guide->Reset();
    // No engine step runs between the reset and this check, so a removal put off to a later frame
    // would fail it.
    EXPECT_EQ(Line(), nullptr);
    EXPECT_EQ(guide->Reference.get(), nullptr);
    EXPECT_EQ(guide->Target.get(), nullptr);
}

TEST_F(AlignmentGuide, AScaledGuideCellShowsTheLineAtWorldSize) {
    guideCell->transform()->setLocalScale({2, 4, 1});
    guide->Reference = Box("Reference", {0, 1, 0}, {2, 2, 1});
    guide->Target = Box("Target", {0, 11, 0}, {1, 2, 1});
    guide->Trig();
    // The mesh is divided by the cell's scale so that the scaling cancels out: 3 in the mesh times
    // 4 is 12 in the world.
    EXPECT_NEAR(Line()->bounds().size.y, 3, 1e-4f);  // 12 over a scale of 4
    EXPECT_NEAR(WorldLine().size.y, 12, 1e-4f);
}

TEST_F(AlignmentGuide, AGuideCellWithoutAMeshIsReported) {
    Node* bare = Node::Create("Bare");
    auto* g = bare->AddComponent<Alignment>();
    g->Reference = Box("Reference", {0, 0, 0}, {1, 1, 1});
    g->Target = Box("Target", {2, 0, 0}, {1, 1, 1});
    g->Trig();
    EXPECT_TRUE(log.contains("Alignment guide Bare")) << log.text();
}

TEST_F(AlignmentGuide, TheStartGivesTheGuideItsMaterial) {
    Node* n = Node::Create("Styled");
    auto* renderer = n->AddComponent<engine::MeshRenderer>();
    n->AddComponent<engine::MeshFilter>();
    // The cell is inactive while the component is added, so its start waits until Align and the
    // material are set. Activating it and stepping once then runs the start with both in place.
    n->SetActive(false);
    auto* g = n->AddComponent<Alignment>();
    g->Align = n;
    g->alignment_material = engine::Material::Create(static_cast<engine::Shader*>(nullptr));
    n->SetActive(true);
    eng.Step();
    EXPECT_EQ(renderer->sharedMaterial(), g->alignment_material.get());
}

TEST_F(AlignmentGuide, SideSearchFindsEachLinedUpBoxOnceAndNeverTheBoxOrItsChildren) {
    BoxCollider* target = Box("Target", {0, 0, 0}, {2, 2, 1});
    Box("Inside", {0.5f, 0, 0}, {0.5f, 0.5f, 1}, target->node());
    BoxCollider* left = Box("Left", {-4, 0.5f, 0}, {1, 1, 1});
    BoxCollider* above = Box("Above", {0.5f, 3.5f, 0}, {1, 1, 1});
    BoxCollider* corner = Box("Corner", {-3, 3, 0}, {1, 1, 1});  // in line leftward and upward
    Box("Behind", {4, 0, -20}, {1, 1, 1});                       // behind the camera
    auto found = Alignment::GetAlignmentBoxColliders(target);
    auto has = [&](BoxCollider* b) { return std::count(found.begin(), found.end(), b); };
    EXPECT_EQ(has(left), 1);
    EXPECT_EQ(has(above), 1);
    EXPECT_EQ(has(corner), 1);
    // With the three counts of one above, a total of three leaves no room for the target, its
    // child or the box behind the camera.
    EXPECT_EQ(found.size(), 3u);
    // Corner's right edge at -2.5 is 1.5 away from the target's left edge at -1, while Left's edge
    // at -3.5 is 2.5 away.
    EXPECT_EQ(found.front(), corner);  // the left side first, nearest first
}

TEST_F(AlignmentGuide, SideSearchKeepsOnlyPalpableBoxesWhenAFilterIsPublished) {
    BoxCollider* target = Box("Target", {0, 0, 0}, {2, 2, 1});
    BoxCollider* left = Box("Left", {-4, 0.5f, 0}, {1, 1, 1});
    BoxCollider* above = Box("Above", {0.5f, 3.5f, 0}, {1, 1, 1});
    Ability(above->node(), "Filter Palpable");
    Brelum::Assembler::_filterPalpable = Filter("Filter Palpable");
    auto found = Alignment::GetAlignmentBoxColliders(target);
    // The filter is static and would outlast this test. It is reset before the assertions because
    // a failing ASSERT returns at once and would leave it set for later tests.
    Brelum::Assembler::ResetStatics();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), above);
    EXPECT_NE(found.front(), left);
}
