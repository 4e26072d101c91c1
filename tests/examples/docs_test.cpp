// The scene author's guide (docs/scenes.md) stays true: every whole scene
// file it shows loads, and every input script it shows is read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/scene_file.hpp"

namespace {

// The fenced blocks of a language ("json", "input") in a Markdown text.
std::vector<std::string> blocks(const std::string& md, const std::string& lang) {
    std::vector<std::string> out;
    std::istringstream in(md);
    std::string line, cur;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```" + lang) {
            inside = true;
            cur.clear();
        } else if (inside && line == "```") {
            inside = false;
            out.push_back(cur);
        } else if (inside) {
            cur += line + "\n";
        }
    }
    return out;
}

TEST(SceneGuide, ItsScenesLoadAndItsScriptsAreRead) {
    std::ifstream f(std::string(BRELUM_SOURCE_DIR) + "/docs/scenes.md");
    ASSERT_TRUE(f);
    std::stringstream ss;
    ss << f.rdbuf();
    int scenes = 0;
    for (const std::string& b : blocks(ss.str(), "json")) {
        if (b.find("\"cells\"") == std::string::npos) continue;  // a part of a file, not a whole one
        SCOPED_TRACE(b);
        engine::Engine eng;
        std::string err;
        EXPECT_TRUE(engine::SceneFile::LoadText(b, "docs/scenes.md", err)) << err;
        eng.Run(2);
        ++scenes;
    }
    EXPECT_GE(scenes, 1);
    int scripts = 0;
    for (const std::string& b : blocks(ss.str(), "input")) {
        SCOPED_TRACE(b);
        engine::Engine eng;
        std::string err;
        EXPECT_TRUE(eng.service<engine::Input>().LoadScriptText(b, err, "docs/scenes.md")) << err;
        ++scripts;
    }
    EXPECT_GE(scripts, 1);
}

}  // namespace
