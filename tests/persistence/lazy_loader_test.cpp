// The lazy sub-scene loader: level names, one load per sub-scene whatever
// the number of loaders, delivery to the remote member and its trigger,
// inhibition, and the loads that cannot happen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "persistence/lazy_loader.hpp"
#include "platform/input.hpp"
#include "platform/scene_file.hpp"
#include "platform/scene_manager.hpp"
#include "runtime/identity.hpp"
#include "runtime/trigger.hpp"
#include "tests/persistence/support.hpp"

namespace {

// A block that receives a delivered text and counts its runs.
struct RemoteProbe : Brelum::Function {
    static inline int runs = 0;
    std::string x;
    void Trig() override { ++runs; }
};

}  // namespace

ENGINE_TYPE(RemoteProbe, Brelum::Function) { r.field("x", &RemoteProbe::x).method("Trig", &RemoteProbe::Trig); }

namespace {

using Brelum::Identity;
using Brelum::LazyLoader;
using Brelum::Trigger;
using engine::Node;

// A remote cell: an identity of that GUID, a trigger that runs a probe.
std::string RemoteCell(const std::string& name, const std::string& guid) {
    return R"({"name": ")" + name + R"(", "components": [
        {"type": "Brelum.Identity", "fields": {"guid": ")" + guid + R"("}},
        {"type": "Brelum.Trigger", "fields": {"func": [{"ref": ")" + name + R"(probe"}]}},
        {"type": "RemoteProbe", "id": ")" + name + R"(probe"}]})";
}

struct LazyLoaderTest : pt::PersistenceTest {
    engine::SceneManager* scenes = nullptr;
    void SetUp() override {
        PersistenceTest::SetUp();
        LazyLoader::ResetStatics();
        Identity::guids().clear();
        RemoteProbe::runs = 0;
        scenes = &eng.service<engine::SceneManager>();
    }
    void TearDown() override {
        LazyLoader::ResetStatics();
        PersistenceTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(root.path / (name + ".json")) << text;
    }
    // Loads Shop_0 (empty) as the main scene and writes Shop_1 with two remote cells.
    void shop() {
        write("Shop_0", R"({"cells": []})");
        write("Shop_1", R"({"cells": [)" + RemoteCell("Far", "far-guid") + "," + RemoteCell("Other", "other-guid") +
                            "]}");
        std::string error;
        ASSERT_TRUE(engine::SceneFile::Load((root.path / "Shop_0.json").string(), error)) << error;
    }
    LazyLoader* loader(const std::string& name, int level, const std::string& guid, engine::Value content,
                       const std::string& target = "RemoteProbe", const std::string& gene = "x") {
        Node* n = Node::Create(name);
        n->AddComponent<Trigger>();
        auto* l = n->AddComponent<LazyLoader>();
        l->level = level;
        l->guid = guid;
        l->target = target;
        l->tGene = gene;
        l->content = std::move(content);
        l->SetSceneLevelName();  // the enable step ran before the fields were set
        return l;
    }
    static RemoteProbe* probe(const std::string& cell) {
        Node* n = Node::Find(cell);
        return n ? n->GetComponent<RemoteProbe>() : nullptr;
    }
    int loads() const { return Count(log.text(), "Loading Shop_"); }
};

TEST_F(LazyLoaderTest, LevelNamesComeFromTheSceneOfTheLoadersCell) {
    shop();
    struct Case {
        int level;
        const char* sceneName;
    } cases[] = {{2, "Shop_2"}, {0, "Shop_0"}, {-1, "Shop_-1"}, {13, "Shop_13"}};
    for (const Case& c : cases) {
        LazyLoader* l = loader("L", c.level, "g", engine::Value());
        EXPECT_EQ(l->GetSceneBasename(), "Shop");
        EXPECT_EQ(l->sceneName, c.sceneName);
        EXPECT_EQ(l->GetSceneLevelName(), std::string(c.sceneName) + "_" + std::to_string(c.level));
    }
    // The base is cut before the last separator.
    write("My_Shop_0", R"({"cells": [{"name": "Cell", "components": [{"type": "Brelum.LazyLoader",
        "fields": {"level": 4}}]}]})");
    engine::Engine other;
    std::string error;
    ASSERT_TRUE(engine::SceneFile::Load((root.path / "My_Shop_0.json").string(), error)) << error;
    auto* l = Node::Find("Cell")->GetComponent<LazyLoader>();
    EXPECT_EQ(l->GetSceneBasename(), "My_Shop");
    EXPECT_EQ(l->sceneName, "My_Shop_4") << "computed by the enable step";
}

// Two loaders of one level triggered in the same frame: one load, both deliver.
TEST_F(LazyLoaderTest, TwoLoadersOfALevelInOneFrameLoadItOnceAndBothDeliver) {
    shop();
    LazyLoader* a = loader("A", 1, "far-guid", engine::Value(std::string("from A")));
    LazyLoader* b = loader("B", 1, "other-guid", engine::Value(std::string("from B")));
    a->Trig();
    b->Trig();
    EXPECT_EQ(LazyLoader::loadingScenes, std::vector<std::string>{"Shop_1"});
    eng.Run(12);
    EXPECT_EQ(loads(), 1) << log.text();
    ASSERT_NE(probe("Far"), nullptr);
    ASSERT_NE(probe("Other"), nullptr);
    EXPECT_EQ(probe("Far")->x, "from A");
    EXPECT_EQ(probe("Other")->x, "from B");
    EXPECT_EQ(RemoteProbe::runs, 2) << "each target's trigger ran once";
    EXPECT_TRUE(LazyLoader::loadingScenes.empty());
    EXPECT_EQ(LazyLoader::loadedScenes, std::vector<std::string>{"Shop_1"});
    EXPECT_EQ(scenes->GetSceneByName("Shop_1"), nullptr) << "merged into the active scene";
    EXPECT_EQ(Node::Find("Far")->scene(), eng.activeScene());
    EXPECT_TRUE(log.contains("Remote Cell acts to level 1"));
    EXPECT_TRUE(log.contains(" -> Far (RemoteProbe), gene :x"));
    Trigger* far = Node::Find("Far")->GetComponent<Trigger>();
    EXPECT_EQ(far->stimulator.get(), a->node());
    EXPECT_EQ(far->stimulators.size(), 1u);
    EXPECT_EQ(far->stimulators[0].get(), a->GetTrigger());

    // A later loader finds the level loaded and delivers at once.
    LazyLoader* c = loader("C", 1, "far-guid", engine::Value(std::string("from C")));
    c->debug = true;
    c->Trig();
    EXPECT_EQ(probe("Far")->x, "from C");
    EXPECT_EQ(loads(), 1);
    EXPECT_EQ(errors(), 0) << log.text();
}

TEST_F(LazyLoaderTest, ATargetAlreadyThereIsServedInTheFrameOfTheTriggerWithoutALoad) {
    shop();
    std::string error;
    ASSERT_TRUE(engine::SceneFile::LoadText(R"({"cells": [)" + RemoteCell("Near", "near-guid") + "]}", "near", error))
        << error;
    LazyLoader* l = loader("L", 1, "near-guid", engine::Value(42));
    l->Trig();
    EXPECT_EQ(probe("Near")->x, "42") << "converted to the member's type";
    EXPECT_EQ(RemoteProbe::runs, 1);
    EXPECT_EQ(loads(), 0);
    EXPECT_TRUE(LazyLoader::loadedScenes.empty());
}

// A scene whose name has no "_" gives no level name: the loader never loads,
// and delivers only to a target that is already there.
TEST_F(LazyLoaderTest, WithoutASeparatorInTheSceneNameNothingIsLoaded) {
    write("Shop_1", R"({"cells": [)" + RemoteCell("Far", "far-guid") + "]}");
    eng.service<engine::SceneManager>().folder = root.path.string();
    LazyLoader* missing = loader("Missing", 1, "far-guid", engine::Value(std::string("lost")));
    missing->debug = true;
    EXPECT_EQ(missing->GetSceneBasename(), "") << eng.activeScene()->name();
    EXPECT_EQ(missing->sceneName, "");
    missing->Trig();
    eng.Run(8);
    EXPECT_EQ(loads(), 0);
    EXPECT_EQ(Node::Find("Far"), nullptr);
    EXPECT_TRUE(log.contains("far-guid not found")) << log.text();

    std::string error;
    ASSERT_TRUE(engine::SceneFile::LoadText(R"({"cells": [)" + RemoteCell("Near", "near-guid") + "]}", "near", error));
    LazyLoader* present = loader("Present", 1, "near-guid", engine::Value(std::string("kept")));
    present->Trig();
    EXPECT_EQ(probe("Near")->x, "kept");
}

// An inhibiting loader drives the remote trigger's gate: the trigger answers
// only its own cell, then only the loader, with the delivered flag.
TEST_F(LazyLoaderTest, TheInhibitorOpensTheRemoteGateWithTheDeliveredFlag) {
    shop();
    std::string error;
    ASSERT_TRUE(engine::SceneFile::LoadText(R"({"cells": [)" + RemoteCell("Gate", "gate-guid") + "]}", "gate", error));
    Node* gate = Node::Find("Gate");
    Trigger* tt = gate->GetComponent<Trigger>();
    eng.Step();

    LazyLoader* l = loader("Switch", 1, "gate-guid", engine::Value(true), "Trigger", "on");
    EXPECT_TRUE(l->IsInhibitor());
    l->SetRemoteInhibition();
    EXPECT_EQ(tt->inhibitor.get(), gate);
    ASSERT_EQ(tt->stimulators.size(), 1u);
    EXPECT_EQ(tt->stimulators[0].get(), tt);

    Node* stranger = Node::Create("Stranger");
    tt->on = true;
    tt->setStimulator(stranger);
    tt->Trig();
    EXPECT_EQ(RemoteProbe::runs, 0) << "another cell cannot stimulate an inhibited trigger";

    tt->on = false;
    l->Trig();
    EXPECT_TRUE(tt->on);
    EXPECT_EQ(tt->inhibitor.get(), l->node());
    EXPECT_EQ(tt->state.get(), nullptr);
    EXPECT_EQ(RemoteProbe::runs, 1) << "the delivered true opens the gate";

    eng.Step();
    l->content = engine::Value(false);
    l->Trig();
    EXPECT_FALSE(tt->on);
    EXPECT_EQ(RemoteProbe::runs, 1) << "the delivered false keeps it shut";

    // Not an inhibitor: the gate is left alone.
    LazyLoader* plain = loader("Plain", 1, "gate-guid", engine::Value(std::string("v")));
    tt->inhibitor = engine::Ref<Node>();
    plain->SetRemoteInhibition();
    EXPECT_EQ(tt->inhibitor.get(), nullptr);
}

// A level that no scene file matches ends every loader of it with an error:
// nothing delivered, nothing left loading or waiting.
TEST_F(LazyLoaderTest, AnUnknownSceneEndsWithAnErrorAndLeavesNoLoaderWaiting) {
    shop();
    LazyLoader* a = loader("A", 7, "far-guid", engine::Value(std::string("a")));
    LazyLoader* b = loader("B", 7, "far-guid", engine::Value(std::string("b")));
    a->debug = b->debug = true;
    a->Trig();
    b->Trig();
    eng.Run(6);
    EXPECT_TRUE(LazyLoader::loadingScenes.empty());
    EXPECT_TRUE(LazyLoader::loadedScenes.empty()) << "a scene that was not loaded is not listed as loaded";
    EXPECT_EQ(eng.runningTaskCount(), 0) << "no loader is left waiting";
    EXPECT_GE(log.errorCount(), 1);
    EXPECT_TRUE(log.contains("Shop_7 cannot be loaded")) << log.text();
    EXPECT_EQ(Count(log.text(), "far-guid not found"), 2);
    EXPECT_EQ(RemoteProbe::runs, 0);

    // A bad file is no scene either, and nothing of it stays.
    write("Shop_8", R"({"cells": [{"name": "Half", "components": [{"type": "NoSuchType"}]}]})");
    LazyLoader* c = loader("C", 8, "far-guid", engine::Value(std::string("c")));
    c->Trig();
    eng.Run(6);
    EXPECT_TRUE(log.contains("Shop_8 cannot be loaded")) << log.text();
    EXPECT_TRUE(LazyLoader::loadingScenes.empty());
    EXPECT_EQ(eng.runningTaskCount(), 0);
    EXPECT_EQ(Node::Find("Half"), nullptr);
}

// A loader destroyed while its level loads does not leave the others waiting for it.
TEST_F(LazyLoaderTest, ALoaderStoppedMidLoadLeavesNoOtherLoaderWaiting) {
    shop();
    LazyLoader* a = loader("A", 1, "far-guid", engine::Value(std::string("a")));
    LazyLoader* b = loader("B", 1, "far-guid", engine::Value(std::string("b")));
    a->Trig();
    b->Trig();
    eng.Step();
    engine::Object::DestroyImmediate(a->node());
    eng.Run(12);
    EXPECT_TRUE(LazyLoader::loadingScenes.empty());
    EXPECT_EQ(eng.runningTaskCount(), 0) << "B did not stay waiting";
    ASSERT_NE(probe("Far"), nullptr) << "B loaded the level itself";
    EXPECT_EQ(probe("Far")->x, "b");
}

// With `start` off the loaded level stays built and asleep; setting it lets the load go on.
TEST_F(LazyLoaderTest, StartOffHoldsTheLoadedLevelUntilStartIsSet) {
    shop();
    LazyLoader* l = loader("L", 1, "far-guid", engine::Value(std::string("late")));
    l->start = false;
    l->Trig();
    eng.Run(10);
    EXPECT_EQ(Node::Find("Far"), nullptr);
    EXPECT_EQ(LazyLoader::loadingScenes, std::vector<std::string>{"Shop_1"});
    l->start = true;
    eng.Run(6);
    ASSERT_NE(probe("Far"), nullptr);
    EXPECT_EQ(probe("Far")->x, "late");
}

// Once a debugged loader was enabled, loads wait for the Return key before the merge.
TEST_F(LazyLoaderTest, StepByStepLoadsWaitForTheReturnKey) {
    shop();
    LazyLoader* l = loader("L", 1, "far-guid", engine::Value(std::string("stepped")));
    l->debug = true;
    l->OnEnable();
    EXPECT_TRUE(LazyLoader::debugStepByStep);
    l->Trig();
    eng.Run(10);
    EXPECT_TRUE(log.contains("Press Enter to start loaded scenes"));
    EXPECT_TRUE(log.contains("Loading Shop_1@0.9")) << log.text();
    EXPECT_NE(scenes->GetSceneByName("Shop_1"), nullptr) << "activated, not merged";
    EXPECT_EQ(probe("Far")->x, "");
    auto& input = eng.service<engine::Input>();
    input.PressKey(engine::KeyCode::Return);
    eng.Run(2);
    EXPECT_EQ(probe("Far")->x, "") << "held down is not released";
    input.ReleaseKey(engine::KeyCode::Return);
    eng.Run(4);
    EXPECT_EQ(probe("Far")->x, "stepped");
    EXPECT_EQ(scenes->GetSceneByName("Shop_1"), nullptr);
    EXPECT_TRUE(log.contains("Merged Shop_1"));
}

}  // namespace
