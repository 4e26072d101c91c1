#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"
#include "persistence/respawner.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/storage.hpp"
#include "platform/ui.hpp"
#include "tests/examples/pointer_statics.hpp"
#include "tests/player_fixture.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

void ResetStatics() {
    examples::ResetPointerStatics();
}

int LiveChildren(engine::Node* n) {
    int count = 0;
    for (engine::Node* c : n->children())
        if (engine::IsAlive(c) && !c->pendingDestroy()) ++count;
    return count;
}

// The text the pool cell showing `row` shows in its name field; "" when no cell shows it.
std::string Shown(const Brelum::ReSpawner* spawner, int row) {
    for (const Brelum::Item& item : spawner->Items())
        if (item.dataIndex == row) return item.cell->GetChild(0)->GetComponent<engine::InputField>()->text();
    return "";
}

}  // namespace

// A table of 10,000 rows shown by 13 row cells: dragged up by 20 rows, the
// cells that leave at the top come back at the bottom bound to the rows that
// scroll in, and the pool never grows.
TEST(RecyclingExample, ThePoolStaysWhileTheRowsScrollThrough) {
    ResetStatics();
    engine::Engine eng;
    eng.service<engine::Storage>().setRoot(kDir + "data");
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "recycling.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "recycling.json", error)) << error;
    engine::Node* list = engine::Node::Find("List");
    ASSERT_NE(list, nullptr);
    auto* spawner = engine::Node::Find("Spawner")->GetComponent<Brelum::ReSpawner>();

    eng.Run(5);
    ASSERT_EQ(spawner->DataCount(), 10000);
    EXPECT_EQ(LiveChildren(list), 13);
    EXPECT_EQ(Shown(spawner, 1), "Row 1");
    EXPECT_EQ(Shown(spawner, 13), "Row 13");
    EXPECT_FALSE(spawner->Model->activeSelf());  // the model is hidden in play

    for (int frame = 5; frame < 60; ++frame) {
        eng.Step();
        ASSERT_EQ(LiveChildren(list), 13) << frame;
    }
    // Dragged 600 pixels, 10 units: row 21 is at the viewport's top edge.
    EXPECT_NEAR(list->transform()->position().y - spawner->Min, 10, 1e-3f);
    EXPECT_EQ(Shown(spawner, 1), "");
    EXPECT_EQ(Shown(spawner, 21), "Row 21");
    EXPECT_EQ(Shown(spawner, 30), "Row 30");
    EXPECT_TRUE(log.contains("Respawn #1 -> #14"));
    EXPECT_TRUE(log.contains("Respawn #7 -> #20"));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    ResetStatics();
}

TEST_F(Player, TheRecyclingExampleIsPlayed) {
    ::setenv("BRELUM_DATA_ROOT", (kDir + "data").c_str(), 1);
    std::string text;
    EXPECT_EQ(playExample("recycling", 70, &text), 0);
    ::unsetenv("BRELUM_DATA_ROOT");
    EXPECT_NE(text.find("Respawn #1 -> #14"), std::string::npos) << text;
    EXPECT_NE(text.find("Respawn #13 -> #26"), std::string::npos);
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
}
