// Shared fixture of the XML scene file suites: an engine whose data folders
// live in a fresh temporary root, a log sink, and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "persistence/serializer.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "runtime/debugger.hpp"

namespace xmltest {

// Collects platform log text through a sink and gives each test an engine whose storage root is a
// temporary folder of its own. SetUp empties the folder before storage points at it, and TearDown
// deletes it, so no file passes from one test to the next. Tests act on files through the helpers,
// then search the entries the sink gathered. The log member is built after the engine and
// destroyed before it, so messages from the engine's construction are not captured.
struct Entries {
    std::vector<std::pair<engine::LogLevel, std::string>> all;
    int id;
    Entries() {
        // The sink holds this object's address, so an Entries must stay where it was built: a copy
        // would be fed nothing and would remove the same id again.
        id = engine::Log::AddSink([this](engine::LogLevel l, std::string_view t) { all.emplace_back(l, std::string(t)); });
    }
    ~Entries() { engine::Log::RemoveSink(id); }
    int count(const std::string& s) const {
        int n = 0;
        for (auto& e : all)
            if (e.second.find(s) != std::string::npos) ++n;
        return n;
    }
    bool has(const std::string& s) const { return count(s) > 0; }
    bool hasError(const std::string& s) const {
        for (auto& e : all)
            if (e.first == engine::LogLevel::Error && e.second.find(s) != std::string::npos) return true;
        return false;
    }
    // Index of the first entry holding `s`, or -1.
    int index(const std::string& s) const {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].second.find(s) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
};

struct XmlTest : ::testing::Test {
    engine::Engine eng;
    Entries log;
    std::string dir;

    void SetUp() override {
        engine::Log::SetConsole(false);
        // The debugger frame is static, so a value from an earlier test would otherwise still be
        // there.
        Brelum::Debugger::frame.previous = engine::Value();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = (std::filesystem::temp_directory_path() /
               ("brelum_xml_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name()))
                  .string();
        std::filesystem::remove_all(dir);
        eng.service<engine::Storage>().setRoot(dir);
        eng.service<engine::Storage>().EnsureFolders();
        Brelum::Serializer::debug = false;
    }
    void TearDown() override {
        Brelum::Serializer::debug = false;
        engine::Log::SetConsole(true);
        std::filesystem::remove_all(dir);
    }
    std::string persistent() { return eng.service<engine::Storage>().persistentDataPath(); }
    std::string read(const std::string& path) const {
        auto t = engine::Storage::ReadAllText(path);
        // A file that cannot be read gives an empty text, so a test that compares contents should
        // first check that they are not empty.
        return t ? *t : std::string();
    }
    void write(const std::string& path, const std::string& text) const { engine::Storage::WriteAllText(path, text); }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) eng.Step();
    }
};

}  // namespace xmltest
