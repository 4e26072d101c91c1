#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

namespace {

const std::string kLoop1 = "1 + 0 = 1", kLoop2 = "2 + 0 = 2", kLoop3 = "3 + 0 = 3";
const std::string kClick = "button + clicked = button clicked", kMoved = "box + moved = box moved";
const std::vector<std::string> kDrives = {kLoop1, kLoop2, kLoop3, kClick, kMoved};
// What each frame's log holds; every other frame holds none of these.
const std::map<int, std::vector<std::string>> kExpected = {
    {0, {kMoved, kLoop1}},  // the watcher's stimulation at start, the loop's first value
    {1, {kLoop2}},
    {2, {kLoop3}},
    {12, {kClick}},  // the button goes up over the button in this frame: the click
    {13, {kMoved}},  // the click turned the box at the end of frame 12; the pass reports it now
};

}  // namespace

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

    engine::Node* box = engine::Node::Find("Box");
    ASSERT_NE(box, nullptr);
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        log.clear();
        eng.Step();
        auto it = kExpected.find(frame);
        for (const std::string& s : kDrives) {
            const bool want = it != kExpected.end() && std::find(it->second.begin(), it->second.end(), s) != it->second.end();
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

// The same scene through the headless player: its log file shows each drive in
// its frame (an entry's first line starts with its frame number).
TEST(LoopsAndEvents, ThePlayersLogShowsEachDriveInItsFrame) {
    const std::string dir = std::string(BRELUM_SOURCE_DIR) + "/examples/";
    const std::string logFile = ::testing::TempDir() + "loops_and_events_example.log";
    std::remove(logFile.c_str());
    const std::string cmd = "'" + std::string(BRELUM_PLAYER) + "' '" + dir + "loops_and_events.json' --input '" + dir +
                            "loops_and_events.input' --frames 20 --log '" + logFile + "' 2>/dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(logFile);
    ASSERT_TRUE(in) << logFile;
    std::map<int, std::vector<std::string>> seen;
    int frame = -1;
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_EQ(line.find("| Error"), std::string::npos) << line;
        EXPECT_EQ(line.find("| Warning"), std::string::npos) << line;
        int n = 0, used = 0;
        if (std::sscanf(line.c_str(), " %d |%n", &n, &used) == 1 && used > 0) frame = n;
        for (const std::string& s : kDrives)
            if (line.find(s) != std::string::npos) seen[frame].push_back(s);
    }
    std::map<int, std::vector<std::string>> want = kExpected;
    for (auto* m : {&seen, &want})
        for (auto& [f, texts] : *m) std::sort(texts.begin(), texts.end());
    EXPECT_EQ(seen, want);
    std::remove(logFile.c_str());
}
