// The player as a user runs it: a fixture that writes files into a folder of
// its own and runs the brelum-player built beside the test program.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct Player : ::testing::Test {
    std::string dir, exe;
    void SetUp() override {
        dir = (std::filesystem::temp_directory_path() / ("brelum_player_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        exe = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "brelum-player").string();
        if (!std::filesystem::exists(exe)) GTEST_SKIP() << "no player at " << exe;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        std::string p = dir + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
    static std::string read(const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Runs the player with `args` and a fresh log file; the exit status.
    int run(const std::string& args, std::string* log = nullptr) {
        std::string logPath = dir + "/out.log";
        std::filesystem::remove(logPath);
        int rc = std::system((exe + " " + args + " --log " + logPath + " >" + dir + "/stdout 2>&1").c_str());
        if (log) *log = read(logPath);
        return WEXITSTATUS(rc);
    }
    // Plays the bundled example examples/<name>.json with its input script
    // examples/<name>.input for `frames` frames; the exit status.
    int playExample(const std::string& name, int frames, std::string* log = nullptr) {
        const std::string examples = std::string(BRELUM_SOURCE_DIR) + "/examples/";
        return run("'" + examples + name + ".json' --input '" + examples + name + ".input' --frames " +
                       std::to_string(frames),
                   log);
    }
    // Runs the player with `args` alone; its standard output and error.
    int runPlain(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
        int rc = std::system((exe + " " + args + " >" + dir + "/stdout 2>" + dir + "/stderr").c_str());
        if (out) *out = read(dir + "/stdout");
        if (err) *err = read(dir + "/stderr");
        return WEXITSTATUS(rc);
    }
};
