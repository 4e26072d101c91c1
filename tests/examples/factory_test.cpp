/*
 * Runs the bundled factory scene twice, once inside this process frame by frame and once through
 * the player, whose log text is searched. The in-process test checks the cards' number, texts and
 * places on live nodes, then the captured log. It resets the pointer statics at both ends because
 * they outlive an engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"
#include "tests/examples/pointer_statics.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

// The child index is the field's place in the card: 0 holds the name, 1 the price and 2 the note.
// That child must carry an InputField, as the lookup is dereferenced directly.
std::string FieldText(engine::Node* card, int field) {
    return card->GetChild(field)->GetComponent<engine::InputField>()->text();
}

}  // namespace

// Three cards from a table of a header row and three rows, one a frame: the
// first "Name" column wins, the "Note" field names no column and keeps its
// text, and each card's trigger lays the cards out in a column.
TEST(FactoryExample, OneCardAFrameFilledFromItsRow) {
    examples::ResetPointerStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "factory.input", error)) << error;
    // Capturing starts before the load, so errors logged while the scene loads also count in the
    // final check.
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "factory.json", error)) << error;
    engine::Node* cards = engine::Node::Find("Cards");
    ASSERT_NE(cards, nullptr);
    for (int made = 1; made <= 3; ++made) {
        eng.Step();
        // Checked after each single step, so cards made all at once or a frame late fail here.
        ASSERT_EQ(cards->childCount(), made);
    }
    // Three more frames with no rows left must add no fourth card.
    eng.Run(3);
    ASSERT_EQ(cards->childCount(), 3);
    const char* names[] = {"Apple", "Pear", "Fig"};
    const char* prices[] = {"1.20", "0.90", "2.50"};
    for (int i = 0; i < 3; ++i) {
        engine::Node* card = cards->GetChild(i);
        EXPECT_EQ(card->name(), "Card");
        EXPECT_EQ(FieldText(card, 0), names[i]);
        EXPECT_EQ(FieldText(card, 1), prices[i]);
        EXPECT_EQ(FieldText(card, 2), "Note");
        // Cards stand 1.5 apart from zero, so the third is at y = 3.
        EXPECT_NEAR(card->transform()->localPosition().y, 1.5f * i, 1e-5f) << i;
        EXPECT_NEAR(card->transform()->localPosition().x, 0, 1e-5f) << i;
    }
    EXPECT_TRUE(log.contains("3 items to produce"));
    // The unmatched field is reported in the log, yet must not count as an error below.
    EXPECT_TRUE(log.contains("Aucune info \"Note\" dans la base de données"));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    examples::ResetPointerStatics();
}

TEST_F(Player, TheFactoryExampleIsPlayed) {
    std::string text;
    EXPECT_EQ(playExample("factory", 6, &text), 0);
    EXPECT_NE(text.find("Header[1] = Price"), std::string::npos) << text;
    EXPECT_NE(text.find("J'ai trouvé un champ Note"), std::string::npos);
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
