// The player's reference options (--types, --schema), its log file and its
// refusals of folders, as a user runs them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/player_fixture.hpp"

namespace {

// Runs the player through the fixture's run and runPlain with real command lines, then checks the
// exit code and the text it printed or logged. The tests expect 0 for success, 2 for options the
// player cannot accept and 1 for a path that turns out to be a folder. The multiline flag lets ^
// and $ match at each line of the output, so a pattern can pin down one whole line of a long
// listing.
bool hasLine(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern, std::regex::multiline));
}

TEST_F(Player, TypesListsPlaceableTypesWithFieldsAndMethods) {
    std::string out, err;
    ASSERT_EQ(runPlain("--types", &out, &err), 0) << err;
    EXPECT_TRUE(hasLine(out, "^engine\\.BoxCollider : engine\\.Collider$")) << out.substr(0, 2000);
    EXPECT_TRUE(hasLine(out, "^    size +engine\\.Vector3 +\\[1, 1, 1\\]$"));
    EXPECT_TRUE(hasLine(out, "^Brelum\\.PLUS : Brelum\\.Function$"));
    EXPECT_TRUE(hasLine(out, "^    sep +System\\.String +\"\"$"));
    EXPECT_TRUE(hasLine(out, "^    Trig\\(\\)$"));
    EXPECT_TRUE(hasLine(out, "^engine\\.Camera : engine\\.Component$"));
    EXPECT_TRUE(hasLine(out, "^    orthographicSize +System\\.Single +5$"));
    // What a scene cannot place is not listed: the transform, abstract bases, plain structures.
    EXPECT_FALSE(hasLine(out, "^engine\\.Transform"));
    // The space after the name limits this to a heading of the base type itself; headings that
    // name it as their base begin with another type.
    EXPECT_FALSE(hasLine(out, "^engine\\.Component "));
    EXPECT_FALSE(hasLine(out, "^engine\\.Vector3"));

    ASSERT_EQ(runPlain("--types BoxCollider", &out), 0);
    // Searching backwards from position 0 can match only at the start, so the listing must open
    // with this heading.
    EXPECT_EQ(out.rfind("engine.BoxCollider : engine.Collider\n", 0), 0u) << out;
    EXPECT_EQ(out.find("engine.Camera"), std::string::npos);
    ASSERT_EQ(runPlain("--types engine.KeyCode", &out), 0);
    EXPECT_TRUE(hasLine(out, "^  Space = 32$")) << out.substr(0, 500);

    // The short name was misspelt, yet the hint gives the full name.
    EXPECT_EQ(runPlain("--types BoxColider", &out, &err), 2);
    EXPECT_EQ(err, "brelum-player: --types: no type is named 'BoxColider'; did you mean 'engine.BoxCollider'?\n");
    EXPECT_EQ(runPlain("--types engine.Vector3", &out, &err), 2);
    EXPECT_NE(err.find("'engine.Vector3' is not a type a scene can place"), std::string::npos) << err;
}

TEST_F(Player, SchemaIsJsonSchemaOfSceneFiles) {
    std::string out, err;
    ASSERT_EQ(runPlain("--schema", &out, &err), 0) << err;
    auto schema = nlohmann::json::parse(out);
    EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
    const auto& box = schema["$defs"]["component engine.BoxCollider"];
    // A scene may write the type by its full or its short name, so the schema must allow both.
    EXPECT_EQ(box["properties"]["type"]["enum"], nlohmann::json::array({"engine.BoxCollider", "BoxCollider"}));
    const auto& size = box["properties"]["fields"]["properties"]["size"];
    EXPECT_EQ(size["minItems"], 3);
    EXPECT_EQ(size["default"], nlohmann::json::array({1, 1, 1}));
    EXPECT_EQ(schema["$defs"]["cell"]["properties"]["layer"]["maximum"], 31);
}

TEST_F(Player, TheLogFileIsReplacedUnlessAppendIsGiven) {
    std::string scene = write("s.json", R"({"cells": []})");
    std::string log = dir + "/keep.log";
    // Counts the runs recorded in the log by the "Ran 2 frames" text each run leaves, so the runs
    // below must all use --frames 2.
    auto runs = [&] {
        std::string text = read(log);
        std::size_t n = 0;
        for (std::size_t at = text.find("Ran 2 frames"); at != std::string::npos; at = text.find("Ran 2 frames", at + 1))
            ++n;
        return n;
    };
    write("keep.log", "an old line\n");
    ASSERT_EQ(runPlain(scene + " --frames 2 --log " + log), 0);
    EXPECT_EQ(read(log).find("an old line"), std::string::npos);
    ASSERT_EQ(runPlain(scene + " --frames 2 --log " + log), 0);
    // Two runs have passed, but the second replaced the first's log; the --append run then brings
    // the count to 2.
    EXPECT_EQ(runs(), 1u);
    ASSERT_EQ(runPlain(scene + " --frames 2 --log " + log + " --append"), 0);
    EXPECT_EQ(runs(), 2u);
    // Without --log there is nothing to append to, which is an error of the command line.
    EXPECT_EQ(runPlain(scene + " --append"), 2);
    EXPECT_EQ(runPlain(scene + " --log " + dir), 1);  // a folder cannot be the log
}

TEST_F(Player, FoldersAreNeitherScenesNorScripts) {
    std::string scene = write("s.json", R"({"cells": []})");
    std::string log;
    EXPECT_EQ(run(dir, &log), 1);
    EXPECT_NE(log.find(dir + ": is a folder, not a scene file"), std::string::npos) << log;
    // The scene file is valid here, so the refusal can come only from the input path.
    EXPECT_EQ(run(scene + " --input " + dir, &log), 1);
    EXPECT_NE(log.find(dir + ": is a folder, not an input script"), std::string::npos) << log;
}

}  // namespace
