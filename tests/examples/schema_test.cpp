// Every bundled example scene is valid under the schema the player prints,
// and the check itself refuses what the loader refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/player_fixture.hpp"

namespace {

// Takes the schema from the player itself, so the scenes are checked against what the built
// program prints. All scenes go to the checker in one call, and its output is kept in check.txt to
// be shown on failure.
TEST_F(Player, EveryExampleSceneIsValidUnderTheSchema) {
    const std::string src = BRELUM_SOURCE_DIR;
    std::string schema;
    ASSERT_EQ(runPlain("--schema", &schema), 0);
    std::string schemaPath = write("scene.schema.json", schema);
    std::string scenes;
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(src + "/examples"))
        if (e.path().extension() == ".json") {
            scenes += " " + e.path().string();
            ++count;
        }
    // With no scene found the checks below would say nothing about the examples, so an empty
    // folder fails here.
    ASSERT_GT(count, 0);
    std::string check = "/usr/bin/python3 " + src + "/tests/examples/check_scenes.py " + schemaPath;
    int rc = std::system((check + scenes + " >" + dir + "/check.txt 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 0) << read(dir + "/check.txt");

    // Scenes the loader refuses are invalid under the schema too.
    const char* bad[] = {
        R"({"cells": [{"components": [{"type": "engine.BoxCollider", "fields": {"sise": [1, 1, 1]}}]}]})",
        R"({"cells": [{"components": [{"type": "engine.BoxCollider", "fields": {"size": [1, 1e39, 1]}}]}]})",
        R"({"cells": [{"components": [{"type": "NoSuchType"}]}]})",
        R"({"cells": [{"layer": 32}]})",
        R"({"cells": [{"colour": 1}]})",
        R"({"cells": [{"components": [{"type": "engine.Camera", "fields": {"cullingMask": 2147483648}}]}]})",
    };
    // One call per text, so each must be refused by itself. The status must be exactly 1: a shell
    // that cannot find the interpreter gives 127 and fails the test. Among the values, 1e39 is
    // beyond the largest float, about 3.4e38, and 2147483648 is one more than a signed 32-bit
    // integer holds.
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string p = write("bad.json", text);
        rc = std::system((check + " " + p + " >" + dir + "/check.txt 2>&1").c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 1) << read(dir + "/check.txt");
    }
}

}  // namespace
