// Scene persistence: the two save paths, loading, scene paths, the self
// container and the refused code-block loader.
#include <gtest/gtest.h>

#include <filesystem>

#include "blocks/waits.hpp"
#include "persistence/persistence.hpp"
#include "persistence/remote_class_loader.hpp"
#include "persistence/self_container.hpp"
#include "persistence/serializer.hpp"
#include "platform/node.hpp"
#include "runtime/trigger.hpp"
#include "tests/persistence/xml_cases.hpp"
#include "tests/persistence/xml_fixture.hpp"

using namespace Brelum;
using engine::Node;

namespace {

// Counts its runs.
struct Count : Function {
    // The waiter's next trigger runs this block, so the count is also the number of times the
    // waiter was released.
    int runs = 0;
    void Trig() override { ++runs; }
};

// Builds the scene that the save tests share: a root with three children, a keeper cell with the
// component under test, a waiter cell and a next cell. p->waiter is left unset, so each test picks
// its save path: without an enabled waiter the save is done when Save returns, and with one it is
// spread over frames that run() must step.
struct ScenePersistence : xmltest::XmlTest {
    std::string data() { return persistent() + "/MyScene.xml"; }
    Node* root = nullptr;
    Persistence* p = nullptr;
    parallel* waiter = nullptr;
    Count* next = nullptr;

    void SetUp() override {
        XmlTest::SetUp();
        root = Node::Create("Root");
        for (const char* n : {"A", "B", "C"}) Node::Create(n, root);
        p = Node::Create("Keeper")->AddComponent<Persistence>();
        p->root = root;
        Node* w = Node::Create("Waiter");
        waiter = w->AddComponent<parallel>();
        // Save starts the waiter through this trigger on the waiter's own cell, so without it the
        // frame-stepped tests would have nothing to wait for.
        w->AddComponent<Trigger>()->func = {waiter};
        Node* n = Node::Create("Next");
        next = n->AddComponent<Count>();
        auto* t = n->AddComponent<Trigger>();
        t->func = {next};
        // Releasing the waiter fires this trigger, which runs the counter.
        waiter->next = t;
    }
    // Frames until the waiter is released (at most `limit`); the number of frames stepped.
    int run(int limit = 50) {
        int frames = 0;
        // The limit keeps a waiter that is never released from hanging the test; the caller's
        // check of onGoing then fails instead.
        while (waiter->onGoing && frames < limit) {
            step();
            ++frames;
        }
        // Two more frames give what the release set going, such as the next trigger, time to run
        // before the caller looks. They are not part of the returned count.
        step(2);
        return frames;
    }
};

}  // namespace

TEST_F(ScenePersistence, SavesAtOnceWithoutAnActiveWaiter) {
    // A disabled waiter counts as no waiter: the document must be on disk when Save returns, so no
    // frame is stepped here.
    waiter->setEnabled(false);
    p->waiter = waiter;
    p->Save();
    const std::string doc = read(data());
    // This path writes the root itself, with UID 1. The frame-stepped path leaves the root out and
    // uses instance ids.
    EXPECT_NE(doc.find("<engine:engine.Node name=\"Root\" UID=\"1\">"), std::string::npos);
    EXPECT_EQ(log.count(" Saved in "), 1);
    EXPECT_EQ(p->filename, "");  // only the frame-stepped path names the component's scene
    EXPECT_EQ(p->filefullname, data());
}

TEST_F(ScenePersistence, SavesFrameByFrameWhileTheWaiterShows) {
    p->waiter = waiter;
    p->Save();
    EXPECT_TRUE(waiter->onGoing);  // the indicator started through its cell's trigger
    const int frames = run();
    // More than one frame shows that the work was really spread out and not done in the first
    // step.
    EXPECT_GT(frames, 1);
    EXPECT_FALSE(waiter->onGoing);
    EXPECT_EQ(next->runs, 1);
    EXPECT_EQ(p->filename, "MyScene");
    const std::string doc = read(data());
    // The root's children stand directly under "Scene", with instance ids.
    EXPECT_EQ(doc.find("name=\"Root\""), std::string::npos);
    for (Node* child : root->children())
        EXPECT_NE(doc.find("name=\"" + child->name() + "\" UID=\"" + std::to_string(child->instanceId()) + "\""),
                  std::string::npos)
            << child->name();
    EXPECT_EQ(log.count(" Saved in "), 1);
    EXPECT_EQ(log.count("Save " + data()), 1);
}

// The frame-stepped writer escapes the texts XML cannot hold as the XML writer
// does: they read back as they were.
TEST_F(ScenePersistence, TheFrameSteppedWriterKeepsEveryText) {
    // The length 8 counts a, 0x01, tab, b, backslash, space, the written NUL and the literal's own
    // terminator. Without an explicit length the string would end at the first NUL and the hardest
    // characters would go untested.
    const std::string text("a\x01\tb\\ \0", 8);
    Node* kept = root->GetChild(1);
    // The text goes into a cell name and into a component field, so both ways of writing a string
    // are covered.
    kept->setName("Kept" + text);
    kept->AddComponent<XmlCases::Holder>()->text = text;
    p->waiter = waiter;
    p->Save();
    run();
    ASSERT_EQ(log.count(" Saved in "), 1);
    EXPECT_NE(read(data()).find("escaped=\"True\""), std::string::npos);
    root->SetActive(false);

    Serializer s;
    s.root = Node::Create("Owner");
    s.Load();
    EXPECT_FALSE(log.has("Deserialization Aborted"));
    int found = 0;
    // Loaded cells are looked for among the scene's roots, not under Owner. The count must end at
    // exactly 1, so a lost cell and a doubled one both fail.
    for (Node* n : eng.activeScene()->roots())
        if (n != kept && n->name() == "Kept" + text) {
            ++found;
            ASSERT_NE(n->GetComponent<XmlCases::Holder>(), nullptr);
            EXPECT_EQ(n->GetComponent<XmlCases::Holder>()->text, text);
        }
    EXPECT_EQ(found, 1);
}

// An error in the middle of a stepped save must still release the waiter, once, or whatever hangs
// on its next trigger would never go on. The error is logged with the path and no success line
// follows.
TEST_F(ScenePersistence, AFailingStepEndsTheSaveAndReleasesTheWaiter) {
    auto* h = root->GetChild(1)->AddComponent<XmlCases::Holder>();
    h->table = engine::Dict<std::string, int>();  // the frame-stepped list writer cannot enumerate it
    p->waiter = waiter;
    p->Save();
    run();
    EXPECT_FALSE(waiter->onGoing);
    EXPECT_EQ(next->runs, 1);
    EXPECT_TRUE(log.hasError(data() + " Not Saved !"));
    EXPECT_TRUE(log.hasError("is not a list the frame-stepped writer can enumerate"));
    // The failed save must not leave a partial document at the path.
    EXPECT_FALSE(engine::Storage::Exists(data()));
    EXPECT_EQ(log.count(" Saved in "), 0);
}

TEST_F(ScenePersistence, NoRootOnTheFrameSteppedPathWritesNothing) {
    // A missing root does not skip the waiter: it is still started and released, and the next
    // trigger still runs once, but no file appears.
    p->root = nullptr;
    p->waiter = waiter;
    p->Save();
    run();
    EXPECT_FALSE(waiter->onGoing);
    EXPECT_EQ(next->runs, 1);
    EXPECT_FALSE(engine::Storage::Exists(data()));
}

TEST_F(ScenePersistence, LoadShowsTheMaskAndReadsUnderTheRoot) {
    // No waiter is set, so the file is complete before Load reads it.
    p->Save();
    Node* mask = Node::Create("Mask");
    mask->SetActive(false);
    p->mask = mask;
    p->Load();
    // The mask was inactive before the load and has to be inactive again once Load returns.
    EXPECT_FALSE(mask->activeSelf());
    // Four is the root plus its children A, B and C.
    EXPECT_TRUE(log.has("4 Cells"));
    EXPECT_GE(log.index("4 Cells"), 0);
    EXPECT_EQ(p->filefullname, data());
}

TEST(ScenePath, Paths) {
    // A plain TEST has no fixture to supply an engine, so it makes its own, and the scene whose
    // path is set below belongs to it.
    engine::Engine eng;
    EXPECT_EQ(ScenePath::GetDirFromPath("a/b/c"), "a/b");
    // With no slash to cut at, the path comes back whole, while "a/b/c" loses its last part.
    EXPECT_EQ(ScenePath::GetDirFromPath("c"), "c");
    // Neither a path without a slash nor one whose only slash comes first names a directory, so
    // both give no value rather than an empty string.
    eng.activeScene()->path = "Scene";
    EXPECT_FALSE(ScenePath::GetSceneRelativePath().has_value());
    eng.activeScene()->path = "/Scene";
    EXPECT_FALSE(ScenePath::GetSceneRelativePath().has_value());
    eng.activeScene()->path = "Assets/Scenes/Main.unity";
    EXPECT_EQ(ScenePath::GetSceneRelativePath().value_or(""), "Assets/Scenes");
    // Without an argument the path of the active scene is used.
    EXPECT_EQ(ScenePath::GetDirFromPath(), "Assets/Scenes");
    EXPECT_EQ(ScenePath::GetAssetDirectory(), (std::filesystem::current_path() / "Assets").string());
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto tmp = std::filesystem::temp_directory_path() / ("brelum_scenepath_" + std::to_string(::getpid()));
    // The file name is replaced by StreamingAssets and the directory is created, including its
    // parent, which the test has not made.
    const std::string streaming = ScenePath::GetSceneStreamingPath((tmp / "Main.scene").string());
    EXPECT_EQ(streaming, (tmp / "StreamingAssets").string());
    EXPECT_TRUE(std::filesystem::is_directory(streaming));
    std::filesystem::remove_all(tmp);
}

namespace {
struct SelfContained : xmltest::XmlTest {};
}

TEST_F(SelfContained, OutsideReferencesAreLoggedAndAnswerFalse) {
    Node* root = Node::Create("Tree");
    Node* inside = Node::Create("In", root);
    Node* outside = Node::Create("Out");
    auto* h = inside->AddComponent<XmlCases::Holder>();
    auto* block = root->AddComponent<SelfContainer>();
    block->root = root;
    // The cases share one holder and run in order, so each setter starts from what the one before
    // it left and must undo whatever would blur its own result.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<std::string> lines;
        bool answer;
    } cases[] = {
        {"inside only", [&] { h->cell = inside; h->other = root->transform(); }, {}, true},
        {"field to an outside cell", [&] { h->cell = outside; }, {"External Reference cell = "}, false},
        {"array with an outside component",
         [&] {
             // The case before left cell pointing outside; it is put back so that only the array
             // can make the answer false.
             h->cell = inside;
             h->slots = engine::Array<engine::Ref<Node>>(1);
             h->slots.Set(0, engine::Ref<Node>(outside));
         },
         {"External Reference ", " has external reference"},
         false},
        {"list of outside cells is not examined",
         [&] {
             // Drops the array with the outside entry, which would otherwise still make the answer
             // false.
             h->slots = engine::Array<engine::Ref<Node>>::Null();
             h->cells = engine::List<engine::Ref<Node>>{engine::Ref<Node>(outside)};
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        c.set();
        // Cleared for each case, or a line logged by an earlier case could satisfy this one.
        log.all.clear();
        block->Trig();
        for (const std::string& l : c.lines) EXPECT_TRUE(log.has(l)) << c.what << ": " << l;
        EXPECT_TRUE(log.has(std::string("Tree is SelfContained = ") + (c.answer ? "True" : "False"))) << c.what;
    }
    // A root whose transform has an outside parent still passes: properties stop at "parent".
    h->cells = engine::List<engine::Ref<Node>>::Null();
    root->transform()->SetParent(outside->transform());
    EXPECT_TRUE(block->isSelfContained(root));
    // Null counts as inside, so an empty reference does not break containment.
    EXPECT_TRUE(SelfContainer::isChildOf(nullptr, root));
    EXPECT_FALSE(SelfContainer::isChildOf(outside, root));
}

// A property whose getter fails is logged with its cell and type, and the check answers False
// instead of letting the exception out of Trig.
TEST_F(SelfContained, AFailingPropertyEndsTheCheckWithFalse) {
    Node* root = Node::Create("Tree");
    root->AddComponent<XmlCases::Broken>();
    auto* block = root->AddComponent<SelfContainer>();
    block->root = root;
    block->Trig();
    EXPECT_TRUE(log.has("| Error   | Tree|XmlCases.Broken|value cannot be read"));
    EXPECT_TRUE(log.has("Tree is SelfContained = False"));
}

namespace {
struct CodeBlocks : xmltest::XmlTest {};
}

TEST_F(CodeBlocks, TrigRefusesWithOneErrorNamingTheBlockAndRunsNothing) {
    RemoteClassLoader loader;
    loader.cell = Node::Create("Host");
    loader.DNA = loader.cell->AddComponent<Trigger>();
    loader.assemblyName = "Payments";
    loader.className = "Checkout";
    loader.vers = "pass-phrase-42";
    loader.digest = std::string(64, 'a');
    loader.debug = true;
    // Taken before Trig, so that a component added to the host by the call would show.
    const size_t components = loader.cell->components().size();
    loader.Trig();
    int errors = 0;
    for (auto& e : log.all) {
        if (e.second.find("| Error   |") != std::string::npos) ++errors;
        // Looked for in each entry with debug on: the value of vers must not reach the log even in
        // detailed output.
        EXPECT_EQ(e.second.find("pass-phrase-42"), std::string::npos);
    }
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(log.has("| Error   | Code block Payments (Checkout) is not run"));
    EXPECT_EQ(loader.cell->components().size(), components);
    EXPECT_EQ(RemoteClassLoader::ass, nullptr);
    // Calling the loader directly, past Trig, gives no block either.
    EXPECT_EQ(loader.LoadBlock("file:///x.blk", loader.vers), nullptr);
    // Key material: the field is marked so that no writer stores it.
    EXPECT_TRUE(engine::TypeOf<RemoteClassLoader>()->field("vers")->isSecret());
}
