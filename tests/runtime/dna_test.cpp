// Component base classes: the per-type registry, the validation chain and
// frame-stepped blocks started by Trig().
#include "support.hpp"

#include "platform/node.hpp"

using namespace Brelum;
using rt::RuntimeTest;

namespace {

// A settings component: its `level` is shared through statics of its class.
struct Settings : DNA {
    // Holds the shared value for the class, while `level` is each instance's own copy. SetStatic
    // copies from instance to class and GetStatic the other way; OnStaticEnable picks which of
    // them runs.
    static int _level;
    int level = 0;
    // Not owned, and null until a test sets it, so both copy steps check it first.
    std::vector<std::string>* record = nullptr;
    void OnEnable() override { OnStaticEnable<Settings>(); }
    void SetStatic() override {
        _level = level;
        if (record) record->push_back(name() + ":Set");
    }
    void GetStatic() override {
        level = _level;
        if (record) record->push_back(name() + ":Get");
    }
};
int Settings::_level = 0;
}  // namespace
ENGINE_TYPE(Settings, Brelum::DNA) { r.field("level", &Settings::level); }
namespace {

// Each override runs the base step before noting its own name. If a base step called a later step
// itself, the names would appear in the wrong order.
struct Chain : DNA {
    std::vector<std::string> calls;
    void OnLaunch() override {
        DNA::OnLaunch();
        calls.push_back("launch");
    }
    void OnLoad() override {
        DNA::OnLoad();
        calls.push_back("load");
    }
    void OnReload() override {
        DNA::OnReload();
        calls.push_back("reload");
    }
    void OnInspectorChange() override {
        DNA::OnInspectorChange();
        calls.push_back("inspector");
    }
};

struct DnaTest : RuntimeTest {
    std::vector<std::string> rec;
    void SetUp() override {
        RuntimeTest::SetUp();
        // The registry is static and survives between tests. With entries left over, the first
        // instance of a new test would adopt a value instead of publishing its own.
        DNA::staticDNA().clear();
    }
    Settings* settings(const std::string& name, int level) {
        engine::Node* n = engine::Node::Create(name);
        // The node stays inactive while the fields are filled, because activation runs OnEnable.
        // Otherwise the instance would join the registry with level 0 and no record.
        n->SetActive(false);
        auto* s = n->AddComponent<Settings>();
        s->record = &rec;
        s->level = level;
        n->SetActive(true);
        return s;
    }
};

}  // namespace

// A publishes 3, and B's own 9 is overwritten by it as B is enabled.
TEST_F(DnaTest, FirstEnabledInstancePublishesLaterOnesAdopt) {
    Settings* a = settings("A", 3);
    Settings* b = settings("B", 9);
    EXPECT_EQ(rec, (std::vector<std::string>{"A:Set", "B:Get"}));
    EXPECT_EQ(b->level, 3);
    // A re-enable of the first instance adopts; it does not publish again.
    Settings::_level = 5;
    a->setEnabled(false);
    a->setEnabled(true);
    EXPECT_EQ(rec.back(), "A:Get");
    EXPECT_EQ(a->level, 5);
    // Still two entries: enabling A again did not register it twice.
    EXPECT_EQ(DNA::staticDNA()[engine::TypeOf<Settings>()].size(), 2u);
    EXPECT_EQ(a->staticType, engine::TypeOf<Settings>());
}

TEST_F(DnaTest, PublishedEditReachesOtherLiveInstancesOnly) {
    Settings* a = settings("A", 1);
    Settings* b = settings("B", 0);
    Settings* c = settings("C", 0);
    // C is registered before it is destroyed, so the edit below has to pass over an instance that
    // is gone.
    engine::Object::DestroyImmediate(c->node());
    rec.clear();
    a->level = 7;
    // The type passed in selects the list of instances to update. A stores 7 in the static first,
    // and B then reads it.
    a->OnStaticInspectorChange(engine::TypeOf<Settings>());
    EXPECT_EQ(rec, (std::vector<std::string>{"A:Set", "B:Get"}));
    EXPECT_EQ(b->level, 7);
    // Without a list the edit only publishes.
    rec.clear();
    // No Chain was created in this test, so there is no list under that type and no instance
    // adopts the value.
    a->OnStaticInspectorChange(engine::TypeOf<Chain>());
    EXPECT_EQ(rec, (std::vector<std::string>{"A:Set"}));
}

// OnValidate chooses its path from the state: nothing outside play mode, launch and load the first
// time, then inspector edits. Disabling sets isReloaded, which sends the next call through reload
// and load and is then cleared.
TEST_F(DnaTest, ValidationChainFollowsLaunchReloadAndEdit) {
    auto* c = engine::Node::Create("v")->AddComponent<Chain>();
    eng.isPlaying = false;
    c->OnValidate();
    EXPECT_TRUE(c->calls.empty());
    eng.isPlaying = true;
    c->OnValidate();
    EXPECT_EQ(c->calls, (std::vector<std::string>{"launch", "load"}));
    c->OnValidate();
    EXPECT_EQ(c->calls.back(), "inspector");
    c->setEnabled(false);
    EXPECT_TRUE(c->isReloaded);
    c->setEnabled(true);
    c->calls.clear();
    c->OnValidate();
    EXPECT_EQ(c->calls, (std::vector<std::string>{"reload", "load"}));
    EXPECT_FALSE(c->isReloaded);
}

TEST_F(DnaTest, ReloadRejoinsTheRegistryAndDebugLogsTheSteps) {
    Settings* a = settings("A", 2);
    a->debug = true;
    rec.clear();
    a->OnValidate();  // launch
    a->setEnabled(false);
    a->setEnabled(true);
    // Drops what the enable step recorded, so the single "A:Get" below can come only from the
    // reload.
    rec.clear();
    a->OnValidate();  // reload: joins again and adopts
    EXPECT_EQ(rec, (std::vector<std::string>{"A:Get"}));
    EXPECT_TRUE(log.has("OnLaunch\n"));
    EXPECT_TRUE(log.has("OnLoad\n"));
    EXPECT_TRUE(log.has("OnDisable\n"));
    EXPECT_TRUE(log.has("OnReload\n"));
}

TEST_F(DnaTest, PFunctionTrigStartsDoAndReturns) {
    std::vector<std::string> r;
    auto* w = engine::Node::Create("w")->AddComponent<rt::Waiter>();
    w->record = &r;
    w->label = "W";
    w->frames = 1;
    w->Trig();
    // The block's first part runs inside Trig itself, before any frame passes; the rest waits for
    // the one frame set above.
    EXPECT_EQ(r, (std::vector<std::string>{"W:start"}));
    eng.Step();
    EXPECT_EQ(r, (std::vector<std::string>{"W:start", "W:end"}));
}

TEST_F(DnaTest, GetCellsInChildrenIncludesTheCellAndActiveDescendants) {
    engine::Node* root = engine::Node::Create("root");
    engine::Node* a = engine::Node::Create("a", root);
    engine::Node* b = engine::Node::Create("b", root);
    auto* own = root->AddComponent<Chain>();
    a->AddComponent<Chain>();
    b->AddComponent<Chain>();
    b->SetActive(false);
    // The count of two is the root's own component plus the one on `a`; the inactive `b` is left
    // out.
    EXPECT_EQ(own->GetCellsInChildren<Chain>().size(), 2u);
}
