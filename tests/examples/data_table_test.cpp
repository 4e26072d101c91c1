#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembly/switch_camera.hpp"
#include "blocks/data_object.hpp"
#include "blocks/pointer.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/storage.hpp"
#include "platform/ui.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

std::vector<std::string> Cities(const engine::TableWidget* w) {
    std::vector<std::string> out;
    for (const auto& r : w->rows) out.push_back(r.elements.empty() ? "" : r.elements[0]);
    return out;
}

}  // namespace

// The data table example: a file loaded at start, filtered by a typed
// country and ordered by population, shown in the table widget.
TEST(DataTableExample, ATypedCountryFiltersAndOrdersTheTableWidget) {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    engine::Engine eng;
    eng.service<engine::Storage>().setRoot(kDir + "data");
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "data_table.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "data_table.json", error)) << error;
    auto* widget = engine::Node::Find("Cities")->GetComponent<engine::TableWidget>();
    auto* field = engine::Node::Find("Search")->GetComponent<engine::InputField>();
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(field, nullptr);

    eng.Run(2);  // loaded at start: every city, the largest first
    EXPECT_EQ(Cities(widget),
              (std::vector<std::string>{"Berlin", "Madrid", "Paris", "Hamburg", "Marseille", "Lyon", "Toulouse"}));
    ASSERT_EQ(widget->columns.size(), 3u);
    EXPECT_EQ(widget->columns[2].name, "population");
    EXPECT_TRUE(field->isFocused());

    eng.Run(8);  // up to frame 9: the country is typed at frame 5
    EXPECT_EQ(field->text(), "France");
    EXPECT_EQ(widget->rows.size(), 7u);  // nothing searched yet
    eng.Step();  // frame 10: the click
    EXPECT_EQ(Cities(widget), (std::vector<std::string>{"Paris", "Marseille", "Lyon", "Toulouse"}));
    EXPECT_EQ(widget->rows[0].elements, (std::vector<std::string>{"Paris", "France", "2133111"}));
    ASSERT_NE(widget->body(), nullptr);
    EXPECT_EQ(widget->body()->childCount(), 4);
    EXPECT_TRUE(log.contains("words[0] = Toulouse"));
    eng.Run(10);
    EXPECT_EQ(widget->rows.size(), 4u);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    EXPECT_FALSE(log.contains("| Error")) << log.text();
    Brelum::SwitchCamera::ResetStatics();
}

// The same scene through the headless player, its log written to a file.
TEST(DataTableExample, ThePlayerLogsTheRowsItShows) {
    std::string logFile = ::testing::TempDir() + "data_table_example.log";
    std::remove(logFile.c_str());
    std::string cmd = "BRELUM_DATA_ROOT='" + kDir + "data' '" + BRELUM_PLAYER + "' '" + kDir +
                      "data_table.json' --input '" + kDir + "data_table.input' --frames 20 --log '" + logFile +
                      "' 2>/dev/null";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(logFile);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Every city at start, then only the French ones after the click.
    EXPECT_NE(text.find("words[0] = Berlin"), std::string::npos) << text;
    size_t click = text.rfind("words[0] = Paris");
    ASSERT_NE(click, std::string::npos);
    EXPECT_EQ(text.find("words[0] = Berlin", click), std::string::npos);
    EXPECT_NE(text.find("words[0] = Toulouse", click), std::string::npos);
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
    std::remove(logFile.c_str());
}
