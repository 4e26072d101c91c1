// Application settings and environment: the App statics, variable files,
// the user, the scene's version text, quitting and the full-screen switch.
#include "support.hpp"

#include <filesystem>

#include "platform/application.hpp"
#include "platform/storage.hpp"
#include "runtime/app.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

using namespace Brelum;
using engine::Node;

namespace {
// Runs settings components against statics that outlive a test: App's ID, production flag and
// version, the shared DNA and Trigger::vers. SetUp clears them, or an App could adopt what an
// earlier test left, and fixes the application version at 2.3.4, which later checks expect.
// makeApp fills in the App while its node is inactive and then activates it, so it starts with its
// fields set.
struct AppTest : rt::RuntimeTest {
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        App::_ID.clear();
        App::_production = false;
        App::_version.clear();
        DNA::staticDNA().clear();
        Trigger::vers.clear();
        eng.service<engine::Application>().version = "2.3.4";
    }
    App* makeApp(const std::string& id, bool production) {
        Node* n = Node::Create("app");
        n->SetActive(false);
        auto* a = n->AddComponent<App>();
        a->ID = id;
        a->production = production;
        n->SetActive(true);
        return a;
    }
};
}  // namespace

TEST_F(AppTest, IdsThatReadAsNumbersAreAccepted) {
    for (const char* id : {"", "42", "12.5"}) {
        SCOPED_TRACE(id);
        // A later App adopts the settings of an earlier one; clearing the DNA makes each round's
        // App the first again, so 42 is not replaced by the ID of the round before.
        DNA::staticDNA().clear();
        log.clear();
        App* a = makeApp(id, true);
        EXPECT_EQ(App::_ID, id);
        EXPECT_TRUE(App::_production);
        EXPECT_EQ(App::_version, "2.3.4");
        EXPECT_EQ(a->version, "2.3.4");
        EXPECT_EQ(a->platform, "android");
        EXPECT_FALSE(log.has("AppID"));
    }
}

TEST_F(AppTest, NonNumericIdIsRefusedWithOneWarning) {
    makeApp("abc", false);
    EXPECT_EQ(App::_ID, "");
    EXPECT_EQ(log.count("AppID must be an integer"), 1);
    EXPECT_TRUE(log.has("abc is not an interger"));
}

TEST_F(AppTest, LaterAppsAdoptTheFirst) {
    makeApp("7", true);
    App* second = makeApp("9", false);
    EXPECT_EQ(second->ID, "7");
    EXPECT_TRUE(second->production);
    EXPECT_EQ(second->version, "2.3.4");
    // Changed on the second App alone; the static getter still answers with the first's platform.
    second->platform = "ios";
    EXPECT_EQ(App::GetPlatform(), "android");
}

TEST_F(AppTest, VariableFiles) {
    const std::string root = ::testing::TempDir() + "/brelum_var_test";
    std::filesystem::remove_all(root);
    auto& storage = eng.service<engine::Storage>();
    storage.setRoot(root);
    // The path depends on the root, so setRoot must come first, and the directory must exist
    // before the files are written.
    std::filesystem::create_directories(VAR::path());
    engine::Storage::WriteAllText(VAR::path() + "/suffix.txt", "_dev\nline 2");
    // Lies two levels above the variable directory: joining ../../secret and .txt to
    // root/StreamingAssets/VAR would land exactly here, so the refusal below is tested against a
    // file that exists.
    engine::Storage::WriteAllText(root + "/secret.txt", "do not read");
    EXPECT_EQ(VAR::path(), root + "/StreamingAssets/VAR");
    VAR v("suffix");
    EXPECT_EQ(v.value, "_dev\nline 2");
    EXPECT_EQ(VAR::Get("missing"), "");
    // A variable is a plain name: no separators, no parent steps.
    for (const char* bad : {"../../secret", "..", "a/b", "a\\b"}) {
        SCOPED_TRACE(bad);
        log.clear();
        EXPECT_EQ(VAR::Get(bad), "");
        EXPECT_TRUE(log.has("Invalid variable name"));
    }
    std::filesystem::remove_all(root);
}

TEST_F(AppTest, Environment) {
    auto* e = Node::Create("env")->AddComponent<Brelum::Environment>();
    EXPECT_EQ(e->username, "");
    e->Trig();
    EXPECT_EQ(e->username, "brelum");
    EXPECT_EQ(Brelum::Environment::GetUser(), "brelum");
    EXPECT_EQ(Brelum::Environment::alias("someone"), "someone");
}

TEST_F(AppTest, VersionTextIsHandedOnAndNeverLogged) {
    const std::string secret = std::string(64, 'k') + "tail";
    Node* bare = Node::Create("bare");
    bare->AddComponent<vers>();
    EXPECT_TRUE(log.has("v2.3.4"));
    EXPECT_EQ(Trigger::vers, "");  // no fractal: only the version line

    Node* n = Node::Create("scene");
    // Kept inactive until the fractal carries its text, because vers hands it on when activated.
    n->SetActive(false);
    n->AddComponent<fractal>()->vers = secret;
    auto* v = n->AddComponent<vers>();
    n->SetActive(true);
    EXPECT_EQ(v->cell.get(), n->GetComponent<fractal>());
    EXPECT_EQ(Trigger::vers, secret);
    v->debug = true;
    v->Trig();
    v->OnEditorReset();
    // Four of the 64 letters are enough to match, so a shortened copy in the log would be caught
    // too, even with debug on.
    EXPECT_FALSE(log.has("kkkk"));
}

TEST_F(AppTest, QuitAsksTheEngine) {
    auto* q = Node::Create("q")->AddComponent<Brelum::Quit>();
    EXPECT_FALSE(eng.quitRequested);
    q->Trig();
    EXPECT_TRUE(eng.quitRequested);
}

TEST_F(AppTest, FullScreenAlternates) {
    auto& app = eng.service<engine::Application>();
    // Must be set before the component is added, since ans already shows it right after.
    app.currentResolution = {1920, 1080, 60};
    auto* f = Node::Create("fs")->AddComponent<FullScreen>();
    EXPECT_EQ(f->ans, "Resolution = 1920 x 1080 @ 60Hz\nWidth = 0.5\nHeight = 0.5\nfullscreen = True\n");
    eng.Step();
    eng.Step();
    ASSERT_EQ(app.requests.size(), 1u);
    EXPECT_EQ(app.requests[0].width, 1920);
    EXPECT_EQ(app.requests[0].height, 1080);
    EXPECT_TRUE(app.requests[0].fullScreen);
    f->Trig();
    eng.Step();
    eng.Step();
    ASSERT_EQ(app.requests.size(), 2u);
    // Windowed, the fractions apply: 1920 x 0.5 = 960 and 1080 x 0.5 = 540.
    EXPECT_EQ(app.requests[1].width, 960);
    EXPECT_EQ(app.requests[1].height, 540);
    EXPECT_FALSE(app.requests[1].fullScreen);
    f->Trig();
    eng.Step();
    eng.Step();
    ASSERT_EQ(app.requests.size(), 3u);
    EXPECT_EQ(app.requests[2].width, 1920);
    EXPECT_TRUE(app.requests[2].fullScreen);

    // Pixels above 1, windowed.
    f->width = 1280;
    f->fullscreen = false;
    f->Trig();
    eng.Step();
    eng.Step();
    ASSERT_EQ(app.requests.size(), 4u);
    EXPECT_EQ(app.requests[3].width, 1280);
    // The stored height of 0.5 would give 540; with the width in pixels, the height matches the
    // screen's ratio instead: 1280 x 1080 / 1920 = 720.
    EXPECT_EQ(app.requests[3].height, 720);
}
