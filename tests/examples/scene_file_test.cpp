/*
 * Saves a cell tree to an XML file and loads it back, first with an engine inside the test
 * process, then through the player run as a shell command. Each test has its own emptied folder as
 * storage root, passed by setRoot in process and by BRELUM_DATA_ROOT to the player. The first test
 * can inspect the file and the scene's roots; the second has the exit status and the log, so it
 * relies on the order of the lines.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assembly/switch_camera.hpp"
#include "blocks/operators.hpp"
#include "blocks/pointer.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/storage.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

// Removes what an earlier run left under this name, so a MyScene.xml found later was written by
// this run. A folder that does not exist yet is no error for remove_all.
std::string FreshRoot(const std::string& name) {
    std::string root = ::testing::TempDir() + name;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    return root;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// A click on Save writes the data cell's tree to MyScene.xml; a click on Load
// reads it back as a new tree whose sum runs again with the same values.
TEST(SceneFileExample, SaveOnOneClickAndLoadOnAnother) {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    engine::Engine eng;
    const std::string root = FreshRoot("scene_file_example");
    eng.service<engine::Storage>().setRoot(root);
    eng.service<engine::Storage>().EnsureFolders();
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "scene_file.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "scene_file.json", error)) << error;
    const std::string file = root + "/Persistent/MyScene.xml";

    eng.Run(20);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(log.contains(" Saved in "));
    EXPECT_EQ(Count(log.text(), "40 + 2 = 42"), 1);  // the original at its start

    eng.Run(20);
    for (const char* line : {"Load ", "Loading", "Creating", "Binding", "Bound", "Loaded in ", "2 Cells"})
        EXPECT_TRUE(log.contains(line)) << line;
    // The copy: a second "Data" at the top level, its sum run again from the values read.
    int data = 0;
    // Counts over the roots because Find hands back a single node and could not show that there
    // are two.
    for (engine::Node* n : eng.activeScene()->roots()) data += n->name() == "Data" ? 1 : 0;
    EXPECT_EQ(data, 2);
    EXPECT_EQ(Count(log.text(), "40 + 2 = 42"), 2);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    EXPECT_FALSE(log.contains("| Error")) << log.text();
    Brelum::SwitchCamera::ResetStatics();
    //KEEP
}

TEST(SceneFileExample, ThePlayerLogsTheStatusLinesAndTheSameValues) {
    const std::string root = FreshRoot("scene_file_player");
    std::string logFile = root + "/player.log";
    // The variable is set for this one command only, and the single quotes keep paths with spaces
    // whole.
    std::string cmd = "BRELUM_DATA_ROOT='" + root + "' '" + BRELUM_PLAYER + "' '" + kDir +
                      "scene_file.json' --input '" + kDir + "scene_file.input' --frames 40 --log '" + logFile +
                      "' 2>/dev/null";
    int status = std::system(cmd.c_str());
    // The exit status has a meaning only if the process ended normally, so that is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(logFile);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const size_t saved = text.find(" Saved in ");
    const size_t loaded = text.find("Loaded in ");
    ASSERT_NE(saved, std::string::npos) << text;
    ASSERT_NE(loaded, std::string::npos) << text;
    EXPECT_LT(saved, loaded);
    // Searches from the load line onwards; for the sum this matters, because the original has
    // already logged the same text at its start.
    EXPECT_NE(text.find("2 Cells", loaded), std::string::npos);
    EXPECT_NE(text.find("40 + 2 = 42", loaded), std::string::npos);  // the same values, after loading
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
    // Not reached when an ASSERT returns early, so a failed run leaves its log in place until
    // FreshRoot empties the folder next time.
    std::filesystem::remove_all(root);
}
