#include <gtest/gtest.h>

#include <string>

#include "connectors/cropper.hpp"
#include "geometry/align_renderer.hpp"
#include "geometry/surrounder.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "presentation/highlight.hpp"
#include "presentation/text_input_settings.hpp"
#include "runtime/ability.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/listened.hpp"

using Brelum::AlignRenderer;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;
using geometry_tests::Listened;

namespace {

// Keeps moving its cell: something else than the alignment moving what it aligns.
class Mover : public engine::Component {
public:
    void Update() override { transform()->setPosition(transform()->position() + Vector3(0.1f, 0, 0)); }
};

class AlignTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    engine::Texture2D* tex = engine::Texture2D::Create(100, 100);
    Node* box = nullptr;
    engine::BoxCollider* collider = nullptr;

    void SetUp() override {
        box = Node::Create("box");
        box->transform()->setPosition({1, 2, 0});
        collider = box->AddComponent<engine::BoxCollider>();
        collider->setSize({4, 2, 1});
        collider->setCenter({0.5f, 0, 3});
    }
    // A 1 by 1 sprite on a child of `parent`.
    engine::SpriteRenderer* Picture(const char* name, Node* parent) {
        Node* n = Node::Create(name, parent);
        auto* r = n->AddComponent<engine::SpriteRenderer>();
        r->setSprite(engine::Sprite::Create(tex, {0, 0, 100, 100}));
        return r;
    }
};

}  // namespace

TEST_F(AlignTest, TheBlockAlignsAChildsRendererAndRefusesItsOwn) {
    engine::SpriteRenderer* pic = Picture("pic", box);
    box->transform()->setRotation(Quaternion::AngleAxis(30, {0, 0, 1}));
    auto* block = box->AddComponent<AlignRenderer>();
    block->Trig();
    engine::Transform* t = pic->transform();
    EXPECT_TRUE(t->rotation() == box->transform()->rotation());
    ExpectVec(t->position(), box->transform()->TransformPoint({0.5f, 0, 3}));  // z on: it moves in depth
    ExpectVec(t->localScale(), {4, 2, 1});                                     // never scaled in depth
    EXPECT_EQ(log.warningCount() + log.errorCount(), 0);
    EXPECT_FALSE(log.contains("Warning"));

    // A renderer on the reference cell itself, which has the box: refused.
    Node* both = Node::Create("both");
    both->AddComponent<engine::BoxCollider>();
    both->AddComponent<engine::SpriteRenderer>();
    both->AddComponent<AlignRenderer>()->Trig();
    EXPECT_TRUE(log.contains("AlignRenderer on itself, use ResetCollider instead !")) << log.text();

    // No box on the reference cell nor above it.
    Node* lone = Node::Create("lone");
    Picture("p", lone);
    lone->AddComponent<AlignRenderer>()->Trig();
    EXPECT_TRUE(log.contains("no box collider found to align with")) << log.text();

    // The box of an ancestor serves when the reference cell has none.
    Node* middle = Node::Create("middle", box);
    middle->transform()->setLocalPosition({0, 5, 0});
    engine::SpriteRenderer* deep = Picture("deep", middle);
    auto* up = middle->AddComponent<AlignRenderer>();
    up->renderer = deep;
    up->z = false;
    up->Trig();
    ExpectVec(deep->transform()->localScale(), {4, 2, 1});
}

TEST_F(AlignTest, WithoutRotationWorldBoundsAreCompared) {
    engine::SpriteRenderer* pic = Picture("pic", box);
    Quaternion q = Quaternion::AngleAxis(45, {0, 0, 1});
    pic->transform()->setRotation(q);
    AlignRenderer::_AlignRenderer(pic, collider, true, false, true, true, true, false);
    EXPECT_TRUE(pic->transform()->rotation().exactlyEquals(q));
    // The turned unit square's world box is about 1.414 on a side.
    ExpectVec(pic->transform()->localScale(), {4 / 1.41421356f, 2 / 1.41421356f, 1}, 1e-3f);
    ExpectVec(pic->transform()->position(), {1, 2, 0});  // position off: not moved

    // Disabled: nothing.
    collider->setEnabled(false);
    AlignRenderer::_AlignRenderer(pic, collider, true, true, true, true, true, true);
    EXPECT_TRUE(pic->transform()->rotation().exactlyEquals(q));
}

TEST_F(AlignTest, OnlyTheFirstMarkedRendererIsAligned) {
    engine::SpriteRenderer* plain = Picture("plain", box);
    engine::SpriteRenderer* first = Picture("first", box);
    engine::SpriteRenderer* second = Picture("second", box);
    Brelum::Varevor::Ability_::AddAbility(first->node(), "Filter Visual Alignement");
    Brelum::Varevor::Ability_::AddAbility(second->node(), "Filter Visual Alignement");
    AlignRenderer::_AlignVisualAlignementChildren(collider, true, true, true, true, false, true);
    ExpectVec(first->transform()->localScale(), {4, 2, 1});
    ExpectVec(second->transform()->localScale(), {1, 1, 1});
    ExpectVec(plain->transform()->localScale(), {1, 1, 1});
    ExpectVec(first->transform()->position(), {1.5f, 2, 0});  // z off: its depth kept
}

TEST_F(AlignTest, TextInputsHighlightsAndCroppedPictures) {
    // A text input: its rectangle takes the box's size, its point size is re-applied.
    Node* field = Node::Create("field", box);
    field->transform()->setLocalScale({0.01f, 0.01f, 1});
    auto* rect = field->AddComponent<engine::RectTransform>();
    rect->sizeDelta = {100, 100};
    auto* input = field->AddComponent<engine::InputField>();
    auto* text = field->AddComponent<engine::Text>();
    text->setText(std::string(200, 'x'));  // far more than fits at 40
    input->textComponent = text;
    auto* settings = field->AddComponent<Brelum::TextInputSettings>();
    settings->pointSize = 40;
    AlignRenderer::AlignVisual(input, collider, true, true, true, true, false);
    EXPECT_NEAR(rect->sizeDelta.x, 400, 1e-3f);
    EXPECT_NEAR(rect->sizeDelta.y, 200, 1e-3f);
    EXPECT_LT(text->fontSize, 40);
    EXPECT_GT(text->fontSize, 0);

    // A cornered-rectangle highlight rebuilds its frame to the box.
    Node* frame = Node::Create("frame", box);
    auto* filter = frame->AddComponent<engine::MeshFilter>();
    auto* rounded = frame->AddComponent<Brelum::CorneredRectangleMesh>();
    AlignRenderer::AlignVisual(rounded, collider, true, true, true, true, false);
    ASSERT_NE(filter->sharedMesh(), nullptr);
    ExpectVec(filter->sharedMesh()->bounds().size, {4, 2, 0});

    // A cropped picture: the crop is applied again.
    engine::SpriteRenderer* pic = Picture("cropped", box);
    pic->setSharedMaterial(engine::Material::Create(static_cast<engine::Shader*>(nullptr)));
    auto* cropper = pic->node()->AddComponent<Brelum::Cropper>();
    cropper->croppedFactor = {0.5f, 0.25f};
    AlignRenderer::AlignVisual(pic, collider, true, true, true, true, false);
    EXPECT_FLOAT_EQ(pic->material()->GetFloat("_CroppedFactorY"), 0.25f);
    ExpectVec(pic->transform()->localScale(), {4, 2, 1});

    // A zero ratio on a flagged axis leaves the scale alone.
    AlignRenderer::SetLocalScale(pic, {0, 3, 3}, true, true, true);
    ExpectVec(pic->transform()->localScale(), {4, 2, 1});
}

TEST_F(AlignTest, TheAnimatedAlignmentRepeatsWhileTheVisualMoves) {
    Listened watched("pic", box);  // counts the position events of the aligned cell
    auto* pic = watched.cell->AddComponent<engine::SpriteRenderer>();
    pic->setSprite(engine::Sprite::Create(tex, {0, 0, 100, 100}));
    Brelum::Varevor::Ability_::AddAbility(pic->node(), "Filter Visual Alignement");
    auto* owner = box->AddComponent<Brelum::Surrounder>();  // any component owns the task

    // Nothing moves it: it aligns, looks once more and stops.
    engine::TaskHandle calm = owner->StartTask(AlignRenderer::_AlignRendererAnimated(collider, true, true, true, true, true));
    eng.Run(6);
    EXPECT_TRUE(calm.finished());
    EXPECT_EQ(watched.count("position"), 3);  // the first looks at position and scale count as changes
    EXPECT_FALSE(log.contains("Stack Overflow"));

    // Something keeps moving it (its box, here): 100 alignments, then the error.
    box->AddComponent<Mover>();
    engine::TaskHandle busy = owner->StartTask(AlignRenderer::_AlignRendererAnimated(pic, collider, true, true, true, true, true));
    eng.Run(120);
    EXPECT_TRUE(busy.finished());
    EXPECT_EQ(watched.count("position"), 3 + 100);
    EXPECT_TRUE(log.contains("Stack Overflow in _AlignRendererAnimated on pic (engine.SpriteRenderer)")) << log.text();

    // Neither size nor position: one run and done.
    engine::TaskHandle idle = owner->StartTask(AlignRenderer::_AlignRendererAnimated(pic, collider, false, false, true, true, true));
    eng.Step();
    EXPECT_TRUE(idle.finished());
}
