#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "connectors/cropper.hpp"
#include "geometry/crop.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/scene_camera.hpp"

using namespace Brelum;
using engine::Node;
using engine::Vector2;
using engine::Vector3;
using geometry_tests::ExpectVec;
using geometry_tests::SceneCamera;
using Ref = ColliderPosition::Ref;

namespace {

// A 4 by 2 picture cell centred on the origin; its sprite (4 by 2 world
// units) on a child, drawn through a window of half the texture from (0.25, 0.25).
class CropTest : public ::testing::Test {
protected:
    engine::Engine eng;
    SceneCamera camera{eng};
    engine::Input& input = eng.service<engine::Input>();
    Node* picture = Node::Create("picture");
    engine::BoxCollider* box = picture->AddComponent<engine::BoxCollider>();
    Node* spriteCell = Node::Create("sprite", picture);
    engine::SpriteRenderer* sprite = spriteCell->AddComponent<engine::SpriteRenderer>();
    Crop* crop = Node::Create("handle")->AddComponent<Crop>();

    void SetUp() override {
        box->setSize({4, 2, 0.2f});
        auto* tex = engine::Texture2D::Create(400, 200);
        sprite->setSprite(engine::Sprite::Create(tex, {0, 0, 400, 200}));
        Window(0.5f, 0.5f, 0.25f, 0.25f);
        crop->Target = picture;
    }
    void Window(float fx, float fy, float ox, float oy) {
        engine::Material* m = sprite->material();
        m->SetFloat("_CroppedFactorX", fx);
        m->SetFloat("_CroppedFactorY", fy);
        m->SetFloat("_CroppedOffsetX", ox);
        m->SetFloat("_CroppedOffsetY", oy);
    }
    Vector3 Factor() const {
        engine::Material* m = sprite->material();
        return {m->GetFloat("_CroppedFactorX"), m->GetFloat("_CroppedFactorY"), 0};
    }
    Vector3 Offset() const {
        engine::Material* m = sprite->material();
        return {m->GetFloat("_CroppedOffsetX"), m->GetFloat("_CroppedOffsetY"), 0};
    }
    void Pointer(Vector3 world) {
        input.SetMousePosition(camera.Pixel(world));
        input.BeginFrame();
    }
    // Presses on `from` and drags to `to`.
    void Drag(Ref fixed, Vector3 from, Vector3 to) {
        crop->colliderReference = fixed;
        Pointer(from);
        crop->Init();
        Pointer(to);
        crop->Follow();
    }
};

}  // namespace

// The top right corner dragged right, the bottom left corner fixed: the
// window widens until it reaches the texture's right border and stops there.
TEST_F(CropTest, TheWindowStopsAtTheRightBorder) {
    Drag(Ref::BottomLeft, {2, 1, 0}, {3, 1, 0});  // a quarter wider
    ExpectVec(Factor(), {0.625f, 0.5f, 0});
    ExpectVec(Offset(), {0.25f, 0.25f, 0});
    ExpectVec(spriteCell->transform()->localScale(), {1.25f, 1, 1});
    ExpectVec(spriteCell->transform()->position(), {0.5f, 0, 0});  // the left edge stays at -2
    ExpectVec(box->size(), {5, 2, 0.2f});
    ExpectVec(box->center(), {0.5f, 0, 0});

    Pointer({6, 1, 0});  // twice as wide would pass the border
    crop->Follow();
    ExpectVec(Factor(), {0.75f, 0.5f, 0});
    EXPECT_NEAR(Factor().x + Offset().x, 1, 1e-6f);
    ExpectVec(box->size(), {6, 2, 0.2f});
    crop->Follow();  // the same step again: the same result, no drift
    ExpectVec(Factor(), {0.75f, 0.5f, 0});
    ExpectVec(box->size(), {6, 2, 0.2f});
    ExpectVec(spriteCell->transform()->position(), {1, 0, 0});
}

// The bottom left corner dragged left, the top right fixed: the window's
// offset would go below 0; it stays at 0 and the factor comes from the start
// offset, so the window reaches the texture's left border.
TEST_F(CropTest, TheOffsetStopsAtTheLeftBorder) {
    Drag(Ref::TopRight, {-2, -1, 0}, {-4, -1, 0});
    ExpectVec(Factor(), {0.75f, 0.5f, 0});
    ExpectVec(Offset(), {0, 0.25f, 0});
    Pointer({-6, -1, 0});
    crop->Follow();
    ExpectVec(Factor(), {0.75f, 0.5f, 0});  // 1 - (0 - 0.25) / (1 x 0.5) = 1.5 of 0.5
    ExpectVec(Offset(), {0, 0.25f, 0});
    ExpectVec(box->size(), {6, 2, 0.2f});
    ExpectVec(box->center(), {-1, 0, 0});  // the right edge stays at 2
    EXPECT_NEAR(spriteCell->transform()->position().z, 0, 1e-6f);  // z is off: no depth change
}

TEST_F(CropTest, AHandleDrivesTheCropAndTheCropperFollows) {
    auto* cropper = picture->AddComponent<Cropper>();
    Node* handle = Node::Create("source");
    handle->transform()->setPosition({2, 1, 0});
    crop->Source = handle;
    crop->colliderReference = Ref::BottomLeft;
    Pointer({-5, -5, 0});
    crop->Init();
    handle->transform()->setPosition({3, 1, 0});
    Pointer({9, 9, 0});  // ignored
    crop->Follow();
    ExpectVec(Factor(), {0.625f, 0.5f, 0});
    EXPECT_NEAR(cropper->croppedFactor.x, 0.625f, 1e-6f);
    EXPECT_NEAR(cropper->croppedOffset.x, 0.25f, 1e-6f);
}

TEST_F(CropTest, ASpriteOnThePictureCellItselfKeepsTheBox) {
    Node* own = Node::Create("own");
    auto* b = own->AddComponent<engine::BoxCollider>();
    b->setSize({4, 2, 0.2f});
    auto* sr = own->AddComponent<engine::SpriteRenderer>();
    sr->setSprite(sprite->sprite());
    sr->material()->CopyPropertiesFrom(*sprite->material());
    crop->Target = own;
    Drag(Ref::BottomLeft, {2, 1, 0}, {3, 1, 0});
    EXPECT_NEAR(sr->material()->GetFloat("_CroppedFactorX"), 0.625f, 1e-6f);
    ExpectVec(own->transform()->localScale(), {1.25f, 1, 1});
    ExpectVec(b->size(), {4, 2, 0.2f});
    ExpectVec(b->center(), {0, 0, 0});
}

// Window factors that come out infinite or undefined are not written: the
// step is reported and nothing changes.
TEST_F(CropTest, ABadFactorIsReportedAndChangesNothing) {
    struct Case {
        const char* what;
        Ref fixed;
        Vector3 from, to;
        float fx, ox;  // the start window on x
    } cases[] = {
        // The left clamp's divisor is q.x times the start factor: 0.
        {"no start width, below the left border", Ref::TopRight, {-2, -1, 0}, {-4, -1, 0}, 0, -0.1f},
        // A side handle dragged with x on: the dragged point has no x extent from the anchor.
        {"a side with both axes on", Ref::Top, {0, -1, 0}, {0, -2, 0}, 0.5f, 0.25f},
    };
    for (const Case& c : cases) {
        Window(c.fx, 0.5f, c.ox, 0.25f);
        spriteCell->transform()->setLocalScale({1, 1, 1});
        spriteCell->transform()->setLocalPosition({0, 0, 0});
        box->setSize({4, 2, 0.2f});
        box->setCenter({0, 0, 0});
        engine::LogCapture log;
        Drag(c.fixed, c.from, c.to);
        EXPECT_TRUE(log.contains("ERROR IN CROP")) << c.what;
        ExpectVec(Factor(), {c.fx, 0.5f, 0});
        ExpectVec(Offset(), {c.ox, 0.25f, 0});
        ExpectVec(spriteCell->transform()->localScale(), {1, 1, 1});
        ExpectVec(spriteCell->transform()->localPosition(), {0, 0, 0});
        ExpectVec(box->size(), {4, 2, 0.2f});
    }
}

TEST_F(CropTest, APictureWithoutABoxIsReportedAndTheDragDoesNothing) {
    engine::LogCapture log;
    Node* bare = Node::Create("bare");
    bare->AddComponent<engine::SpriteRenderer>();
    crop->Target = bare;
    Drag(Ref::BottomLeft, {2, 1, 0}, {3, 1, 0});
    EXPECT_TRUE(log.contains("Crop: bare has no box collider")) << log.text();
    ExpectVec(bare->transform()->localScale(), {1, 1, 1});
    crop->Target = nullptr;
    crop->Init();
    crop->Follow();  // no target: nothing
}
