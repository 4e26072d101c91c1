#include <gtest/gtest.h>

#include <string>

#include "assembly/assembler.hpp"
#include "assembly/dragable_ng.hpp"
#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "geometry/alignment.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/scene_file.hpp"
#include "tests/examples/pointer_statics.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    examples::ResetPointerStatics();
    Brelum::Assembler::ResetStatics();
    Brelum::DragableNG::ResetStatics();
}

engine::BoxCollider* BoxOf(const char* name) {
    engine::Node* n = engine::Node::Find(name);
    return n ? n->GetComponent<engine::BoxCollider>() : nullptr;
}

}  // namespace

// Three cards laid out on a board by a justified layout; one dragged near a
// sibling snaps onto its edge with the x guide there; a restrainable one
// dragged past the board's right side stops flush with it.
TEST(DragExample, CardsSnapToEdgesAndStayOnTheBoard) {
    ResetStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "drag.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "drag.json", error)) << error;
    engine::BoxCollider* board = BoxOf("Board");
    engine::BoxCollider* a = BoxOf("CardA");
    engine::BoxCollider* b = BoxOf("CardB");
    engine::BoxCollider* c = BoxOf("CardC");
    ASSERT_TRUE(board && a && b && c);
    auto x = [](engine::BoxCollider* box) { return box->bounds().center.x; };

    eng.Run(10);  // laid out: 12 wide, cards 2 wide, justified
    EXPECT_NEAR(x(a), -5, 1e-4f);
    EXPECT_NEAR(x(b), 0, 1e-4f);
    EXPECT_NEAR(x(c), 5, 1e-4f);
    EXPECT_NEAR(b->transform()->position().z, 0.5f, 1e-4f);

    eng.Run(10);  // CardB dragged 2.85 to the left: its left edge 0.15 from CardA's right edge
    EXPECT_NEAR(b->bounds().min().x, a->bounds().max().x, 1e-4f);
    EXPECT_NEAR(x(b), -3, 1e-4f);
    engine::Node* xGuide = engine::Node::Find("XGuide");
    ASSERT_NE(xGuide, nullptr);
    auto* guide = xGuide->GetComponent<Brelum::Alignment>();
    EXPECT_EQ(guide->Reference.get(), a);
    EXPECT_NEAR(xGuide->transform()->position().x, -4, 1e-4f);

    eng.Run(20);  // CardC dragged left by 1, then right by 3: stopped at the board's right side
    EXPECT_NEAR(c->bounds().max().x, board->bounds().max().x, 1e-4f);
    EXPECT_NEAR(x(c), 5, 1e-4f);
    const std::string& text = log.text();
    EXPECT_NE(text.find("Align Reference is CardA"), std::string::npos) << text;
    EXPECT_NE(text.find("CardC (engine.BoxCollider) stopped inside Board (engine.BoxCollider) at (5.00, 0.00, 0.50)"),
              std::string::npos)
        << text;
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    ResetStatics();
}

// The same scene through the headless player, its log written to a file.
TEST_F(Player, TheDragExamplesLogShowsTheSnapAndTheStop) {
    std::string text;
    EXPECT_EQ(playExample("drag", 40, &text), 0);
    size_t snap = text.find(" x: CardA (engine.BoxCollider)");
    ASSERT_NE(snap, std::string::npos) << text;
    EXPECT_NE(text.find("Align Reference is CardA", snap), std::string::npos);
    size_t stop = text.find("CardC (engine.BoxCollider) stopped inside Board (engine.BoxCollider) at (5.00, 0.00, 0.50)");
    EXPECT_NE(stop, std::string::npos) << text;
    EXPECT_LT(snap, stop);
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
