/*
 * Loads the bundled gallery scene in this process and compares each generated cell with a table of
 * expected values, then plays the same scene through the player and searches its log. Cells are
 * matched by child index, so their order under the gallery is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/scene_file.hpp"
#include "runtime/fractal.hpp"
#include "tests/examples/pointer_statics.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

}  // namespace

// Every picture of the scene gets a cell of its own in the gallery, named
// after its sprite, its larger side brought to the browser's size and its box
// fitted to it, in a column at twice that size apart.
TEST(GalleryExample, EachPictureGetsACellInTheGallery) {
    // Reset here as well as at the end, since a failed ASSERT returns early and skips the closing
    // reset.
    examples::ResetPointerStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "gallery.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "gallery.json", error)) << error;
    eng.Run(2);
    engine::Node* gallery = engine::Node::Find("Gallery");
    ASSERT_NE(gallery, nullptr);
    // Guards the loop below, which takes children 0 to 2 without checking them.
    ASSERT_EQ(gallery->childCount(), 3);
    // Width and height are the box's own size before scaling. Sky's larger side gives 2 * 0.25 =
    // 0.5 and Sun's 1 * 0.5 = 0.5, so the pictures end equally large.
    const struct {
        const char* name;
        float scale, width, height;
    } expected[] = {{"Sky", 0.25f, 2, 1}, {"Tree", 0.25f, 1, 2}, {"Sun", 0.5f, 1, 1}};
    for (int k = 0; k < 3; ++k) {
        engine::Node* cell = gallery->GetChild(k);
        EXPECT_EQ(cell->name(), expected[k].name);
        EXPECT_EQ(cell->GetComponent<engine::SpriteRenderer>()->sprite()->name(), expected[k].name);
        EXPECT_NEAR(cell->transform()->localScale().x, expected[k].scale, 1e-6f) << k;
        // The step of 1 is twice the scaled side of 0.5, leaving a gap between neighbours.
        EXPECT_NEAR(cell->transform()->localPosition().y, 1.0f * k, 1e-5f) << k;
        EXPECT_NEAR(cell->GetComponent<engine::BoxCollider>()->size().x, expected[k].width, 1e-4f) << k;
        EXPECT_NEAR(cell->GetComponent<engine::BoxCollider>()->size().y, expected[k].height, 1e-4f) << k;
        EXPECT_EQ(cell->GetComponent<Brelum::fractal>()->systemicOrder, 1);
    }
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    examples::ResetPointerStatics();
}

TEST_F(Player, TheGalleryExampleIsPlayed) {
    std::string text;
    EXPECT_EQ(playExample("gallery", 3, &text), 0);
    // The number in this text must follow the frame count passed to playExample.
    EXPECT_NE(text.find("Ran 3 frames"), std::string::npos) << text;
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
