// Named scenes loaded additively over frames: the stages and their progress,
// held activation, merging, and names or files that give no scene.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/scene_file.hpp"
#include "platform/scene_manager.hpp"
#include "platform/types.hpp"

using namespace engine;

namespace {

// Counts the components that woke.
struct SceneWaker : Component {
    // The counter is static and outlives a test, so SetUp sets it back to 0; otherwise wakes from
    // an earlier test would be counted too.
    static inline int enables = 0;
    void OnEnable() override { ++enables; }
};

}  // namespace

// The scene texts below name the component by this plain type name, "SceneWaker", although the
// struct sits in an unnamed namespace.
ENGINE_TYPE(SceneWaker, engine::Component) {}

namespace {

// Gives a test its own engine and scene folder. The members are built before SetUp and destroyed
// after TearDown, so the engine is still alive while the folder is removed, and the scene manager
// pointer stays usable throughout the test body.
struct SceneManagerTest : ::testing::Test {
    std::filesystem::path dir;
    Engine eng;
    LogCapture log;
    SceneManager* scenes = nullptr;
    void SetUp() override {
        Log::SetConsole(false);
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("brelum_scenes_" + std::to_string(::getpid()));
        // Process ids are reused, so files left by a run that ended early are cleared first; a
        // stale scene file could make a missing name load.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        scenes = &eng.service<SceneManager>();
        scenes->folder = dir.string();
        SceneWaker::enables = 0;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        Log::SetConsole(true);
    }
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // text is complete on disk before a load reads it.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / (name + ".json")) << text; }
    // A scene of two top cells, the second authored inactive.
    void writeLevel(const std::string& name) {
        write(name, R"({"cells": [
            {"name": "Top", "components": [{"type": "SceneWaker"}], "children": [{"name": "Inner"}]},
            {"name": "Asleep", "active": false, "components": [{"type": "SceneWaker"}]}]})");
    }
};

TEST_F(SceneManagerTest, ALoadAdvancesOneStagePerFrameAndWakesTheSceneOnlyWhenActivated) {
    writeLevel("Shop_1");
    auto op = scenes->LoadSceneAsync("Shop_1");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->sceneName(), "Shop_1");
    EXPECT_FLOAT_EQ(op->progress(), 0);
    EXPECT_EQ(scenes->pendingCount(), 1);

    // Progress after the first, second and third frame. 0.9 means built but not yet activated; the
    // third frame activates the scene and brings it to 1.
    const float expected[] = {0.45f, 0.9f, 1};
    for (float p : expected) {
        EXPECT_FALSE(op->isDone());
        eng.Step();
        EXPECT_FLOAT_EQ(op->progress(), p);
        if (p < 1) {
            EXPECT_EQ(SceneWaker::enables, 0) << "nothing wakes before activation";
            EXPECT_EQ(scenes->GetSceneByName("Shop_1"), nullptr) << "not loaded before activation";
        }
    }
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    EXPECT_EQ(scenes->pendingCount(), 0);
    Scene* s = scenes->GetSceneByName("Shop_1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(op->scene(), s);
    ASSERT_EQ(s->rootCount(), 2);
    EXPECT_TRUE(s->roots()[0]->activeSelf());
    EXPECT_FALSE(s->roots()[1]->activeSelf()) << "the authored active flag holds";
    // The level holds two wakers, but the one on the inactive "Asleep" cell stays asleep, so the
    // count is 1 and not 2.
    EXPECT_EQ(SceneWaker::enables, 1);
    EXPECT_NE(s, eng.activeScene()) << "loaded beside the active scene";
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(SceneManagerTest, HeldActivationKeepsTheBuiltSceneAsleepUntilAllowed) {
    writeLevel("Shop_2");
    auto op = scenes->LoadSceneAsync("Shop_2");
    ASSERT_NE(op, nullptr);
    // The flag has to be cleared before the third frame, which would otherwise activate the scene.
    op->allowSceneActivation = false;
    // Six frames are twice what an unheld load takes, which shows that the operation waits at 0.9
    // rather than being slow.
    eng.Run(6);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneWaker::enables, 0);
    // The operation hands out its scene while activation is held, so callers must check isLoaded()
    // before treating it as live.
    ASSERT_NE(op->scene(), nullptr);
    EXPECT_FALSE(op->scene()->isLoaded());
    EXPECT_EQ(Node::Find("Top"), nullptr) << "a held scene's cells are not found";

    op->allowSceneActivation = true;
    eng.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(SceneWaker::enables, 1);
    EXPECT_NE(Node::Find("Top"), nullptr);
}

TEST_F(SceneManagerTest, MergingMovesTheRootsToTheEndOfTheTargetAndRemovesTheScene) {
    // This node goes into the active scene first, so the merged roots must land behind it.
    Node::Create("Existing");
    writeLevel("Shop_3");
    auto op = scenes->LoadSceneAsync("Shop_3");
    eng.Run(3);
    ASSERT_TRUE(op->isDone());
    Scene* loaded = scenes->GetSceneByName("Shop_3");
    ASSERT_NE(loaded, nullptr);
    // The root is fetched before the merge, which takes the roots out of the loaded scene and
    // removes that scene.
    Node* top = loaded->roots()[0];
    scenes->MergeScenes(loaded, eng.activeScene());
    EXPECT_EQ(scenes->GetSceneByName("Shop_3"), nullptr);
    EXPECT_EQ(op->scene(), nullptr) << "the operation does not answer a removed scene";
    // One existing root plus the two of the level make 3. The node pointer stays the same, so
    // cells are moved and not copied.
    ASSERT_EQ(eng.activeScene()->rootCount(), 3);
    EXPECT_EQ(eng.activeScene()->roots()[0]->name(), "Existing");
    EXPECT_EQ(eng.activeScene()->roots()[1], top);
    EXPECT_EQ(top->scene(), eng.activeScene());
    EXPECT_EQ(top->GetChild(0)->name(), "Inner");
    // One more frame gives a repeated wake the chance to show up in the counter.
    eng.Step();
    EXPECT_EQ(SceneWaker::enables, 1) << "merging wakes nothing again";
}

// Names that no file matches get no operation; a bad file fails its
// operation and leaves no scene and no cell behind.
TEST_F(SceneManagerTest, NamesWithoutAFileAndBadFilesGiveAnErrorAndNothingElse) {
    writeLevel("Ok_1");
    std::filesystem::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "Deep_1.json") << "{\"cells\": []}";
    // Ok_1.json and sub/Deep_1.json do exist, yet asking with the extension or through a subfolder
    // is refused: a scene is asked for by its bare name within the folder.
    for (const char* name : {"Missing_1", "", "sub/Deep_1", "../Ok_1", ".hidden", "Ok_1.json"}) {
        // Clearing the log for the name makes the count of 1 below apply to this request alone.
        log.clear();
        EXPECT_EQ(scenes->LoadSceneAsync(name), nullptr) << name;
        EXPECT_EQ(log.errorCount(), 1) << name;
        EXPECT_TRUE(log.contains("couldn't be loaded")) << log.text();
    }
    EXPECT_EQ(scenes->pendingCount(), 0);

    write("Bad_1", R"({"cells": [{"name": "Half", "components": [{"type": "NoSuchType"}]}]})");
    // Counted before the request, since the load may add a scene that a failure has to take away
    // again.
    const size_t before = eng.scenes().size();
    log.clear();
    auto op = scenes->LoadSceneAsync("Bad_1");
    // The file exists, so an operation is handed out; the unknown type comes to light later, while
    // frames run. Callers therefore have to check failed() as well as a null result.
    ASSERT_NE(op, nullptr);
    eng.Run(3);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    EXPECT_NE(op->error().find("NoSuchType"), std::string::npos) << op->error();
    EXPECT_EQ(op->scene(), nullptr);
    EXPECT_EQ(log.errorCount(), 1) << log.errors();
    // The scene count is compared after a further frame, so removal need not be complete in the
    // frame that fails.
    eng.Step();
    EXPECT_EQ(eng.scenes().size(), before) << "the failed scene is gone";
    EXPECT_EQ(Node::Find("Half"), nullptr);
}

TEST_F(SceneManagerTest, WithoutAFolderScenesAreFoundBesideTheActiveScenesFile) {
    // With no folder set, the path depends on the file the active scene came from. Before such a
    // load the answer is an empty path; after Shop_0.json is loaded, its directory is used.
    scenes->folder.clear();
    EXPECT_EQ(scenes->SceneFilePath("Shop_1"), "") << "no file loaded yet: no folder";
    write("Shop_0", R"({"cells": [{"name": "Main cell"}]})");
    writeLevel("Shop_1");
    std::string error;
    ASSERT_TRUE(SceneFile::Load((dir / "Shop_0.json").string(), error)) << error;
    EXPECT_EQ(eng.activeScene()->name(), "Shop_0") << "the first file names the scene";
    EXPECT_EQ(scenes->SceneFilePath("Shop_1"), (dir / "Shop_1.json").string());
    // A second file loaded into the same scene keeps its name.
    ASSERT_TRUE(SceneFile::Load((dir / "Shop_1.json").string(), error)) << error;
    EXPECT_EQ(eng.activeScene()->name(), "Shop_0");
}

}  // namespace
