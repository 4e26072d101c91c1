#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "blocks/loops.hpp"
#include "blocks/transform_watch.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"

// The bundled scene of a click, a loop and a moved cell: each drives a
// trigger, and the log shows each in its frame.
TEST(LoopsAndEvents, TheClickTheLoopAndTheMovedCellEachRunATriggerInTheirFrame) {
    Brelum::TransformChangeManager::activeList.clear();
    const std::string dir = std::string(BRELUM_SOURCE_DIR) + "/examples/";
    engine::Engine eng;
    engine::Input& input = eng.service<engine::Input>();
    std::string error;
    ASSERT_TRUE(input.LoadScript(dir + "loops_and_events.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(dir + "loops_and_events.json", error)) << error;

    const std::string loop1 = "1 + 0 = 1", loop2 = "2 + 0 = 2", loop3 = "3 + 0 = 3";
    const std::string click = "button + clicked = button clicked", moved = "box + moved = box moved";
    // What each frame's log holds; every other frame holds none of these.
    const std::map<int, std::vector<std::string>> expected = {
        {0, {moved, loop1}},  // the watcher's stimulation at start, the loop's first value
        {1, {loop2}},
        {2, {loop3}},
        {12, {click}},  // the button goes up over the button in this frame: the click
        {13, {moved}},  // the click turned the box at the end of frame 12; the pass reports it now
    };
    const std::vector<std::string> all = {loop1, loop2, loop3, click, moved};
    engine::Node* box = engine::Node::Find("Box");
    ASSERT_NE(box, nullptr);
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        log.clear();
        eng.Step();
        auto it = expected.find(frame);
        for (const std::string& s : all) {
            const bool want = it != expected.end() && std::find(it->second.begin(), it->second.end(), s) != it->second.end();
            EXPECT_EQ(log.contains(s), want) << s;
        }
        EXPECT_EQ(log.errorCount(), 0) << log.errors();
        EXPECT_FALSE(log.contains("| Error   |")) << log.text();
        EXPECT_FALSE(log.contains("| Warning |")) << log.text();
    }
    // The box turned once, by the busy indicator's step; the loop ran out.
    EXPECT_NEAR(box->transform()->localEulerAngles().z, 350, 1e-3);
    auto* loop = engine::Node::Find("Counter")->GetComponent<Brelum::FOR>();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->index, 4);
}
