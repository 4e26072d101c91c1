// Stored preferences against outside text: values that are not UTF-8 are
// refused and never stop later saves; floats keep NaN and the infinities;
// numbers written into the file by hand are read only when they fit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/storage.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Checks that preferences pass from one Engine to the next through files on disk. Each test works
// in its own temporary folder, named after the process and the test so that parallel runs stay
// apart, and removed before and after. A test writes within an inner scope, whose end destroys the
// first Engine, and then calls run() again, so the values it reads come from the folder and not
// from memory.
struct PreferencesTest : ::testing::Test {
    std::string root;
    void SetUp() override {
        root = (fs::temp_directory_path() / ("brelum_prefs_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        // A process number can come round again, and files left by an interrupted run would then
        // be read as this test's own.
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // A fresh run of the application over the same folder.
    std::unique_ptr<Engine> run() {
        auto eng = std::make_unique<Engine>();
        eng->service<Storage>().setRoot(root);
        // The root must be set first, since the folders are to be made under it.
        eng->service<Storage>().EnsureFolders();
        return eng;
    }
};

TEST_F(PreferencesTest, TextThatIsNotUtf8IsRefusedAndLaterSavesGoOn) {
    {
        auto eng = run();
        Preferences& prefs = eng->service<Preferences>();
        ASSERT_TRUE(prefs.SetString("name", "Zoé"));
        LogCapture log;
        // Each pair is a key and a value. The first three try to replace the good "name" with bad
        // text; the last has a good value under a bad key.
        const std::pair<std::string, std::string> bad[] = {
            {"name", "caf\xE9"},          // ISO-8859-1, not UTF-8
            {"name", "\xC0\xAF"},         // overlong
            {"name", "\xED\xA0\x80"},     // a surrogate
            {"bad\xFF key", "fine"},
        };
        for (const auto& [key, value] : bad) EXPECT_FALSE(prefs.SetString(key, value));
        EXPECT_FALSE(prefs.SetInt("k\xFF", 1));
        EXPECT_FALSE(prefs.SetFloat("k\xFF", 1));
        // Four errors come from the table and one each from SetInt and SetFloat: a refusal logs
        // exactly one.
        EXPECT_EQ(log.errorCount(), 6) << log.errors();
        EXPECT_EQ(prefs.GetString("name"), "Zoé");  // the refused value replaced nothing
        // The store was not poisoned: the next saves succeed.
        log.clear();
        EXPECT_TRUE(prefs.SetString("city", "Zürich"));
        EXPECT_TRUE(prefs.SetInt("count", 3));
        EXPECT_EQ(log.errorCount(), 0) << log.errors();
    }
    auto eng = run();
    Preferences& prefs = eng->service<Preferences>();
    EXPECT_EQ(prefs.GetString("name"), "Zoé");
    EXPECT_EQ(prefs.GetString("city"), "Zürich");
    EXPECT_EQ(prefs.GetInt("count"), 3);
    EXPECT_FALSE(prefs.HasKey("bad\xFF key"));
}

TEST_F(PreferencesTest, FloatsReadBackAsWrittenNaNAndInfinitiesIncluded) {
    const float values[] = {0.25f, -0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    {
        auto eng = run();
        for (std::size_t i = 0; i < std::size(values); ++i)
            ASSERT_TRUE(eng->service<Preferences>().SetFloat("f" + std::to_string(i), values[i]));
    }
    auto eng = run();
    Preferences& prefs = eng->service<Preferences>();
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        std::string key = "f" + std::to_string(i);
        ASSERT_TRUE(prefs.HasKey(key));
        // The fallback 12345 is not among the values, so a failed read cannot pass for a good one.
        float f = prefs.GetFloat(key, 12345);
        if (std::isnan(values[i]))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_EQ(f, values[i]);
        // -0.0f equals 0.0f in a comparison, so a lost sign would show only here.
        EXPECT_EQ(std::signbit(f), std::signbit(values[i]));
    }
}

TEST_F(PreferencesTest, NumbersWrittenByHandAreReadOnlyWhenTheyFit) {
    {
        auto eng = run();
        // The text goes in after run() has made the folders, and the next Engine is the one that
        // reads it. "big" is 2^32 and "low" is one below the smallest 32-bit integer, while "max"
        // and "edge" stand exactly on their bounds.
        Storage::WriteAllText(eng->service<Storage>().persistentDataPath() + "/preferences.json", R"({
          "big": {"t": "int", "v": 4294967296}, "low": {"t": "int", "v": -2147483649},
          "max": {"t": "int", "v": 2147483647}, "huge": {"t": "float", "v": 1e300},
          "edge": {"t": "float", "v": 3.4028234663852886e38}, "word": {"t": "float", "v": "Lots"}
        })");
    }
    auto eng = run();
    Preferences& prefs = eng->service<Preferences>();
    // An entry that does not fit counts as absent, and the good entries beside it stay readable.
    EXPECT_FALSE(prefs.HasKey("big"));
    EXPECT_FALSE(prefs.HasKey("low"));
    EXPECT_EQ(prefs.GetInt("max"), 2147483647);
    EXPECT_FALSE(prefs.HasKey("huge"));
    EXPECT_EQ(prefs.GetFloat("edge"), std::numeric_limits<float>::max());
    EXPECT_FALSE(prefs.HasKey("word"));
}

}  // namespace
