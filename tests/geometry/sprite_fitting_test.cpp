/*
 * Checks that a box collider is fitted to the pictures below its cell, that a background box
 * covers the camera's view, and that a sprite is recut, or its cell rescaled, to suit a zone. A
 * test builds its cells, fills in the component's fields and then calls Trig, which reads them, so
 * a field set later would miss that run. Results are read back from the collider, the sprite or
 * the cell's scale. The animated fit also needs the engine to run, because Trig alone does not
 * finish it.
 */
#include <gtest/gtest.h>

#include "geometry/sprite_fitting.hpp"
#include "platform/render.hpp"
#include "runtime/fractal.hpp"
#include "tests/geometry/expect.hpp"
#include "tests/geometry/handles_scene.hpp"

using Brelum::ResetCollider;
using Brelum::ResetWorldCollider;
using Brelum::ResizeSprite;
using engine::BoxCollider;
using engine::Node;
using engine::Rect;
using engine::Vector3;
using geometry_tests::ExpectVec;
using Mode = ResizeSprite::PictureLoadType;

namespace {

class Fitting : public geometry_tests::HandlesScene {
protected:
    // A sprite renderer showing a whole texture of w by h pixels at 100 a unit.
    engine::SpriteRenderer* Picture(Node* cell, int w, int h) {
        auto* r = cell->AddComponent<engine::SpriteRenderer>();
        engine::Texture2D* t = engine::Texture2D::Create(w, h);
        r->setSprite(engine::Sprite::Create(t, Rect(0, 0, static_cast<float>(w), static_cast<float>(h))));
        return r;
    }
};

}  // namespace

TEST_F(Fitting, ResetColliderFitsTheBoxToWhatTheCellShows) {
    BoxCollider* box = Box("Card", {0, 0, 0}, {1, 1, 1});
    Node* shown = Node::Create("Shown", box->node());
    // Off the origin, so that the box has to take over the centre as well as the size; fitting the
    // size alone would fail the next checks.
    shown->transform()->setPosition({2, 1, 0});
    Picture(shown, 300, 200);  // 3 by 2 units
    auto* reset = box->node()->AddComponent<ResetCollider>();
    reset->Trig();
    ExpectVec(box->bounds().center, {2, 1, 0});
    EXPECT_NEAR(box->bounds().size.x, 3, 1e-4f);
    EXPECT_NEAR(box->bounds().size.y, 2, 1e-4f);
    EXPECT_LT(box->bounds().size.z, 0.01f);  // z is fitted too: to the flat picture
    ExpectVec(shown->transform()->position(), {2, 1, 0});  // the visual already lies on the box
}

TEST_F(Fitting, ResetColliderAnimatedFitsOverTheSteps) {
    BoxCollider* box = Box("Card", {0, 0, 0}, {1, 1, 1});
    Node* shown = Node::Create("Shown", box->node());
    Picture(shown, 300, 200);
    auto* reset = box->node()->AddComponent<ResetCollider>();
    // The fit is spread over five steps. Two runs must land between the old width 1 and the final
    // 3; six more make eight, so the width must also hold once the animation is over.
    reset->animation = 5;
    reset->z = false;
    reset->Trig();
    EXPECT_LT(box->size().x, 3 - 1e-3f);  // not there at once
    eng.Run(2);
    float partway = box->size().x;
    EXPECT_GT(partway, 1);
    EXPECT_LT(partway, 3 - 1e-3f);
    eng.Run(6);
    EXPECT_NEAR(box->size().x, 3, 1e-4f);
    EXPECT_NEAR(box->size().y, 2, 1e-4f);
}

TEST_F(Fitting, ResetWorldColliderCoversAnOrthographicView) {
    input.SetScreen(800, 400, 96);  // aspect 2
    Node* holder = Node::Create("Brelum");
    Node* camCell = Node::Create("Cam", holder);
    camCell->transform()->setPosition({3, 1, -10});
    auto* c = camCell->AddComponent<engine::Camera>();
    c->orthographic = true;
    c->orthographicSize = 5;
    BoxCollider* box = Box("Background", {0, 0, 0}, {1, 1, 1});
    box->setCenter({0, 0, 0.5f});
    auto* fit = box->node()->AddComponent<ResetWorldCollider>();
    fit->Brelum = holder;
    fit->Thickness = 2;
    fit->Trig();
    EXPECT_EQ(ResetWorldCollider::cam.get(), c);
    // The orthographic size is half the view's height: 2 * 5 = 10 high, times the aspect 2 gives
    // 20 wide. The depth is Thickness.
    ExpectVec(box->size(), {20, 10, 2}, 1e-3f);
    // x and y come from the camera's position, while z keeps the 0.5 set before Trig; the camera's
    // -10 does not enter.
    ExpectVec(box->center(), {3, 1, 0.5f}, 1e-3f);
}

TEST_F(Fitting, ResizeSpriteCutsTheTextureByMode) {
    // The numbers for the 400 by 400 texture: filling takes the largest 2 to 1 part, 400 by 200,
    // centred at y = (400 - 200) / 2 = 100, and 400 pixels over a box 2 wide give 200 a unit.
    // Cropping centres 200 by 100 at (100, 150), and the offset 10 makes x 110. Stretching keeps
    // the whole rect and scales the cell by 200 / 400 and 100 / 400.
    struct Case {
        const char* what;
        Mode mode;
        Rect zone;
        engine::Vector2 offset;
        bool collider;       // a 2 by 1 box on the picture's cell
        bool cut;            // a new sprite is made
        Rect rect;
        float ppu;
        Vector3 scale;       // the cell's local scale afterwards
    } cases[] = {
        {"natural", Mode::Natural, {0, 0, 200, 100}, {}, false, false, {0, 0, 400, 400}, 100, {1, 1, 1}},
        {"fitted inside the zone", Mode::ReSized, {0, 0, 200, 100}, {}, false, true, {0, 0, 400, 400}, 400, {1, 1, 1}},
        {"filling the box", Mode::Filled, {0, 0, 200, 100}, {0, 0}, true, true, {0, 100, 400, 200}, 200, {1, 1, 1}},
        {"filling, moved", Mode::Filled, {0, 0, 200, 100}, {0, 20}, true, true, {0, 120, 400, 200}, 200, {1, 1, 1}},
        {"filling without a box", Mode::Filled, {0, 0, 200, 100}, {}, false, false, {0, 0, 400, 400}, 100, {1, 1, 1}},
        {"cropped", Mode::Croped, {0, 0, 200, 100}, {10, 0}, false, true, {110, 150, 200, 100}, 100, {1, 1, 1}},
        {"cropped beyond the texture", Mode::Croped, {0, 0, 500, 100}, {}, false, false, {0, 0, 400, 400}, 100,
         {1, 1, 1}},
        {"stretched", Mode::Streched, {0, 0, 200, 100}, {}, false, true, {0, 0, 400, 400}, 100, {0.5f, 0.25f, 1}},
        {"stretched onto nothing", Mode::Streched, {0, 0, 0, 100}, {}, false, false, {0, 0, 400, 400}, 100, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* cell = Node::Create("Picture");
        engine::SpriteRenderer* picture = Picture(cell, 400, 400);
        if (c.collider) cell->AddComponent<BoxCollider>()->setSize({2, 1, 1});
        engine::Sprite* before = picture->sprite();
        auto* resize = cell->AddComponent<ResizeSprite>();
        resize->r = picture;
        resize->loadtype = c.mode;
        resize->original = c.zone;
        resize->offset = c.offset;
        // Drops what the setup and the earlier cases logged, so the error check below sees this
        // Trig alone.
        log.clear();
        resize->Trig();
        // Compares pointers: a cut puts a new sprite on the renderer, and a refused one leaves the
        // old sprite in place.
        EXPECT_EQ(picture->sprite() != before, c.cut);
        EXPECT_EQ(picture->sprite()->rect(), c.rect);
        EXPECT_FLOAT_EQ(picture->sprite()->pixelsPerUnit(), c.ppu);
        EXPECT_EQ(picture->sprite()->texture(), before->texture());
        ExpectVec(cell->transform()->localScale(), c.scale);
        // A cut that cannot be made is reported; the others are silent.
        bool refused = !c.cut && c.mode != Mode::Natural;
        EXPECT_EQ(log.contains("| Error   | ResizeSprite"), refused) << log.text();
        engine::Object::DestroyImmediate(cell);
    }
}

TEST_F(Fitting, AResizedSpriteMeasuresOneUnit) {
    Node* cell = Node::Create("Picture");
    engine::SpriteRenderer* picture = Picture(cell, 400, 400);
    auto* resize = cell->AddComponent<ResizeSprite>();
    resize->r = picture;
    resize->loadtype = Mode::ReSized;
    resize->original = {0, 0, 200, 100};
    resize->Trig();
    // 400 pixels at 400 a unit make one unit on both sides, although the zone is 200 by 100.
    ExpectVec(picture->bounds().size, {1, 1, 0}, 1e-4f);
    // The pivot is in pixels: half of 400 on each axis, so the new sprite stays centred on its
    // cell.
    EXPECT_EQ(picture->sprite()->pivot(), engine::Vector2(200, 200));
}

TEST_F(Fitting, APatternCellIsRescaledForTheCameraZoom) {
    BoxCollider* box = Box("Pattern", {0, 0, 0}, {1, 1, 1});
    box->node()->AddComponent<Brelum::fractal>()->pattern = true;
    Node* shown = Node::Create("Shown", box->node());
    Picture(shown, 300, 200);
    auto* reset = box->node()->AddComponent<ResetCollider>();
    reset->Trig();
    ExpectVec(box->transform()->localScale(), {10, 10, 1});  // 50 over an orthographic size of 5
    // The size is local to the cell, so the tenfold scale does not show in it.
    EXPECT_NEAR(box->size().x, 3, 1e-4f);                     // fitted before the rescale
}
