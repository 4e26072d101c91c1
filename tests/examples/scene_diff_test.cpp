/*
 * Runs one scripted save and load twice, once inside the test process and once through the
 * headless player. In process the run pauses after 20 frames to check the saved bytes, then after
 * 20 more to compare the rebuilt nodes with the old ones. The player gets the same 40 frames in
 * one go and is judged by its exit status and log. Both tests look for the same two report lines,
 * kRed and kBlue.
 */
#include <gtest/gtest.h>

#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "persistence/scene_diff_writer.hpp"
#include "persistence/serializer_lit_load.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"
#include "platform/scene_file.hpp"
#include "runtime/identity.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";
const std::string kRed = "(-2.00, 0.00, 0.00) + RGBA(1.000, 0.000, 0.000, 1.000)";
const std::string kBlue = "(2.00, 1.50, 0.00) + RGBA(0.000, 0.000, 1.000, 1.000)";

// Steps on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// A click on Save writes the World's two boxes as a scene diff; a click on
// Load hands it to the reader, which empties the World and rebuilds both
// boxes from their model with the saved position and colour.
TEST(SceneDiffExample, TwoCopiesComeBackFromTheirModelWhereAndAsTheyWere) {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    // The guid registry is static and outlives an engine, so entries from a scene loaded earlier
    // in this process would still be there.
    Brelum::Identity::guids().clear();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "scene_diff.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "scene_diff.json", error)) << error;
    engine::Node* world = engine::Node::Find("World");
    ASSERT_NE(world, nullptr);
    // Kept for their addresses alone: the load replaces these nodes, so afterwards they are
    // compared but not dereferenced.
    const engine::Node* red = world->GetChild(0);
    const engine::Node* blue = world->GetChild(1);

    eng.Run(20);
    auto* saver = engine::Node::Find("Save")->GetComponent<Brelum::SerializerLitSave>();
    ASSERT_TRUE(saver->blk && !saver->blk->bytesArray.empty());
    // The log is not cleared between the two halves, so the count of 2 further down means exactly
    // one more report after the load.
    EXPECT_EQ(Count(log.text(), kRed), 1);
    EXPECT_EQ(Count(log.text(), kBlue), 1);

    eng.Run(20);
    ASSERT_EQ(world->childCount(), 2) << "the old boxes are gone, two new ones made";
    engine::Node* red2 = world->GetChild(0);
    engine::Node* blue2 = world->GetChild(1);
    EXPECT_NE(red2, red);
    EXPECT_NE(blue2, blue);
    EXPECT_EQ(red2->transform()->position(), (engine::Vector3{-2, 0, 0}));
    EXPECT_EQ(blue2->transform()->position(), (engine::Vector3{2, 1.5f, 0}));
    EXPECT_EQ(red2->GetComponent<engine::SpriteRenderer>()->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(blue2->GetComponent<engine::SpriteRenderer>()->color, (engine::Color{0, 0, 1, 1}));
    const auto* model = engine::Node::Find("App")->GetChild(0)->GetChild(0)->GetComponent<Brelum::Identity>();
    EXPECT_EQ(blue2->GetComponent<Brelum::Identity>()->source.get(), model);
    // The rebuilt boxes report the same positions and colours.
    EXPECT_EQ(Count(log.text(), kRed), 2);
    EXPECT_EQ(Count(log.text(), kBlue), 2);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    EXPECT_FALSE(log.contains("| Error")) << log.text();
    Brelum::SwitchCamera::ResetStatics();
}

using SceneDiffPlayer = Player;

TEST_F(SceneDiffPlayer, ThePlayerLogsTheSamePositionsAndColoursAfterTheRebuild) {
    std::string text;
    ASSERT_EQ(playExample("scene_diff", 40, &text), 0);
    const size_t saved = text.find("Serializer Save");
    const size_t rebuilt = text.find("After applydiff serializeload");
    ASSERT_NE(saved, std::string::npos) << text;
    ASSERT_NE(rebuilt, std::string::npos) << text;
    // A missing line fails here as well: find then gives npos, the largest size_t, which is not
    // below saved.
    EXPECT_LT(text.find(kRed), saved);
    EXPECT_LT(text.find(kBlue), saved);
    // Searching from rebuilt keeps the lines logged before the save from satisfying the check.
    EXPECT_NE(text.find(kRed, rebuilt), std::string::npos) << text;
    EXPECT_NE(text.find(kBlue, rebuilt), std::string::npos) << text;
    // Without its first letter the word matches both "Error" and "error".
    EXPECT_EQ(text.find("rror"), std::string::npos) << text;
}
