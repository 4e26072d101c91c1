// Shared pieces of the persistence suites: an engine whose storage root is a
// fresh temporary folder, and a log capture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "persistence/bytes.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "runtime/debugger.hpp"

namespace pt {

namespace fs = std::filesystem;

// The process id keeps parallel test programs apart and the static counter separates fixtures
// within one: the second root of process 4242 ends in "_4242_2".
struct TempRoot {
    fs::path path;
    TempRoot() {
        static int n = 0;
        path = fs::temp_directory_path() /
               ("brelum_persistence_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        // Clears what an earlier process with the same id may have left; a missing folder is no
        // error.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the program.
    ~TempRoot() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

struct PersistenceTest : ::testing::Test {
    // Declared first and so destroyed last: the folder outlives the engine and the log capture.
    TempRoot root;
    engine::Engine eng;
    engine::LogCapture log;
    // The root is set before EnsureFolders runs, and the debugger's previous value is static, so
    // it is emptied for each test. A fixture that overrides this must call it.
    void SetUp() override {
        engine::Log::SetConsole(false);
        Brelum::Debugger::frame.previous = engine::Value();
        eng.service<engine::Storage>().setRoot(root.path.string());
        eng.service<engine::Storage>().EnsureFolders();
    }
    void TearDown() override { engine::Log::SetConsole(true); }
    // Debugger entries at the error level (the system log writes every level as information).
    int errors() const { return Count(log.text(), "| Error   | "); }
    int warnings() const { return Count(log.text(), "| Warning | "); }
    // The search resumes one character after each hit, so overlapping matches count: "aa" in "aaa"
    // gives 2.
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::string readOnly() const { return (root.path / "StreamingAssets").string(); }
    std::string assets() const { return (root.path / "StreamingAssets" / "Assets").string(); }
};

// The same size and seed give the same bytes. Bits 16 to 23 are taken because the lowest bits of
// such a generator repeat quickly.
inline Brelum::Bytes Pattern(size_t n, unsigned seed = 1) {
    Brelum::Bytes b(n);
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

}  // namespace pt
