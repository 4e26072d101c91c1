// Plays a bundled example scene through the headless player and reads back
// the log it wrote.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace example_tests {

// Runs the player on examples/<name>.json with examples/<name>.input for
// `frames` frames; the log's text, and the exit status in `status`.
inline std::string PlayExample(const std::string& name, int frames, int& status) {
    const std::string dir = std::string(BRELUM_SOURCE_DIR) + "/examples/";
    const std::string logFile = ::testing::TempDir() + name + "_example.log";
    std::remove(logFile.c_str());
    const std::string cmd = "'" + std::string(BRELUM_PLAYER) + "' '" + dir + name + ".json' --input '" + dir + name +
                            ".input' --frames " + std::to_string(frames) + " --log '" + logFile + "' >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(logFile);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(logFile.c_str());
    return ss.str();
}

}  // namespace example_tests
