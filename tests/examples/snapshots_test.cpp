/*
 * Plays a scripted save and rebuild of one cell's children, in process and through the player. In
 * process, the saved Blk is examined after 20 frames and the rebuilt tree after 20 more, from its
 * transform down to an inactive child. The sum's log line links the two tests: the original logs
 * it once and the copy once more, which shows that the operands survived the trip. Static camera
 * and pointer state is reset before the engine is made, because it outlives an engine.
 */
#include <gtest/gtest.h>

#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/operators.hpp"
#include "blocks/pointer.hpp"
#include "persistence/snapshot_blocks.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/scene_file.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

// The search resumes one character after each hit, so it ends once find gives npos, and a text
// that does not occur counts 0.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// A click on Save writes the Kept cell's children into a Blk; a click on Load
// hands the Blk to the LoadWrapper, which rebuilds them under Elsewhere.
TEST(SnapshotsExample, SaveOnOneClickRebuildElsewhereOnAnother) {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "snapshots.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "snapshots.json", error)) << error;

    eng.Run(20);
    auto* saver = engine::Node::Find("Save")->GetComponent<Brelum::SerializerMed::SaveWrapper>();
    // ASSERT leaves the test on a null blk; an EXPECT would go on and dereference it in the next
    // line.
    ASSERT_NE(saver->blk, nullptr);
    EXPECT_FALSE(saver->blk->bytesArray.empty());
    EXPECT_TRUE(log.contains("Serializer Save"));
    EXPECT_EQ(Count(log.text(), "40 + 2 = 42"), 1);
    engine::Node* elsewhere = engine::Node::Find("Elsewhere");
    // Empty before the load, so the one child found later comes from the rebuild.
    EXPECT_EQ(elsewhere->childCount(), 0);

    eng.Run(20);
    auto* loader = engine::Node::Find("Rebuild")->GetComponent<Brelum::SerializerMed::LoadWrapper>();
    EXPECT_TRUE(loader->checkedBlk);
    // Has to stop the test when the count is wrong, since GetChild(0) and all the checks on sum
    // depend on that child.
    ASSERT_EQ(elsewhere->childCount(), 1);
    engine::Node* sum = elsewhere->GetChild(0);
    EXPECT_EQ(sum->name(), "Sum");
    EXPECT_EQ(sum->transform()->localPosition(), (engine::Vector3{1, 0.5f, 0}));
    EXPECT_EQ(sum->transform()->localScale(), (engine::Vector3{2, 2, 1}));
    auto* plus = sum->GetComponent<Brelum::PLUS>();
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->x, "40");
    EXPECT_EQ(plus->y, "2");
    EXPECT_EQ(sum->GetComponent<engine::BoxCollider>()->size(), (engine::Vector3{1, 2, 0.5f}));
    ASSERT_EQ(sum->childCount(), 1);
    EXPECT_EQ(sum->GetChild(0)->name(), "Note");
    EXPECT_FALSE(sum->GetChild(0)->activeSelf());
    // The copy's Begin starts and runs its PLUS with the values read back.
    EXPECT_EQ(Count(log.text(), "40 + 2 = 42"), 2);
    // The rebuild copies rather than moves, so the source cell must still have its child.
    EXPECT_EQ(engine::Node::Find("Kept")->childCount(), 1) << "the original stays";
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    EXPECT_FALSE(log.contains("| Error")) << log.text();
    Brelum::SwitchCamera::ResetStatics();
}

using SnapshotsPlayer = Player;

TEST_F(SnapshotsPlayer, ThePlayerLogsTheSaveAndTheSameValuesAfterTheRebuild) {
    std::string text;
    ASSERT_EQ(playExample("snapshots", 40, &text), 0);
    const size_t saved = text.find("Serializer Save");
    const size_t rebuilt = text.find("Rebuild (Brelum.SerializerMed.LoadWrapper)");
    ASSERT_NE(saved, std::string::npos) << text;
    ASSERT_NE(rebuilt, std::string::npos) << text;
    EXPECT_LT(saved, rebuilt);
    EXPECT_NE(text.find("40 + 2 = 42"), std::string::npos);
    // Starts at the rebuild line, because the original's sum was logged earlier and would satisfy
    // a search from the beginning, as it may in the check above.
    EXPECT_NE(text.find("40 + 2 = 42", rebuilt), std::string::npos) << "the same values, after the rebuild";
    EXPECT_EQ(text.find("rror"), std::string::npos) << text;
}
