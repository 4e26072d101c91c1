// Identities: GUID registration, models and evolutions, and upgrades through
// a stand-in recogniser registry.
#include "support.hpp"

#include <regex>

#include "platform/types.hpp"
#include "recognisers/conf.hpp"
#include "runtime/cell.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"

using namespace Brelum;
using engine::Node;

namespace upg {
struct OldLayout {};
struct NewLayout {};
}  // namespace upg
// Version strings must match this registered name, "Brelum.Analytics.OldLayout", and not the C++
// name, which lives in namespace upg.
ENGINE_TYPE(upg::OldLayout, engine::NoBase) { r.namespaceName("Brelum.Analytics").name("OldLayout"); }
ENGINE_TYPE(upg::NewLayout, engine::NoBase) { r.namespaceName("Brelum.Analytics").name("NewLayout"); }

namespace {

// Upgrades the cells whose names are in `accept`, recording every request.
struct StandIn : Analytics::Conf::Backend {
    // Matching is by node name, so two cells of the same name get the same answer. Left empty, it
    // makes every upgrade fail.
    std::vector<std::string> accept;
    std::vector<std::string> asked;
    std::shared_ptr<Analytics::Recogniser> Upgrade(Node* cell, const engine::TypeInfo* from,
                                                   const engine::TypeInfo* to) override {
        // Recorded before the answer is decided, so refused requests are listed too, in call
        // order, such as "ok:OldLayout>NewLayout".
        asked.push_back(cell->name() + ":" + from->name() + ">" + to->name());
        for (auto& a : accept)
            if (a == cell->name()) return std::make_shared<Analytics::Recogniser>();
        return nullptr;
    }
};

struct IdentityTest : rt::RuntimeTest {
    StandIn registry;
    void SetUp() override {
        rt::RuntimeTest::SetUp();
        // The map is reached without an instance, so entries of an earlier test could still be in
        // it.
        Identity::guids().clear();
        Analytics::Conf::backend = &registry;
    }
    void TearDown() override {
        Analytics::Conf::backend = nullptr;
        Analytics::Analyzer::activeFilter = nullptr;
        rt::RuntimeTest::TearDown();
    }
    // A model with a pending upgrade from OldLayout to NewLayout.
    Identity* model(const std::string& name) {
        Node* m = Node::Create(name);
        auto* id = m->AddComponent<Identity>();
        // A model is its own source. SetIdentity warns about a model cell whose identity has none,
        // as the "nm" case shows.
        id->source = id;
        id->version = "Brelum.Analytics.OldLayout";
        id->nextVersion = "Brelum.Analytics.NewLayout";
        // The list must hold an entry for an upgrade to be pending: once it is cleared,
        // UpgradeOfInstances sees no request.
        id->upgrade.Add("OldLayout");
        return id;
    }
};

}  // namespace

TEST_F(IdentityTest, Registration) {
    Node* a = Node::Create("a");
    auto* ia = a->AddComponent<Identity>();
    // regex_match has to cover the whole text, so braces or upper-case digits would fail here.
    EXPECT_TRUE(std::regex_match(ia->guid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    EXPECT_EQ(Identity::guids()[ia->guid].get(), ia);

    // A copy arrives with the same GUID and gets a new one; the first keeps it.
    Node* b = Node::Instantiate(a);
    auto* ib = b->GetComponent<Identity>();
    EXPECT_NE(ib->guid, ia->guid);
    EXPECT_EQ(Identity::guids()[ia->guid].get(), ia);
    EXPECT_EQ(Identity::guids()[ib->guid].get(), ib);

    // Registering again changes nothing; disabling does not unregister.
    const std::string g = ia->guid;
    ia->RegisterID();
    EXPECT_EQ(ia->guid, g);
    ia->setEnabled(false);
    EXPECT_EQ(Identity::guids().count(g), 1u);
    engine::Object::DestroyImmediate(a);
    // Asked with count and the saved copy of the GUID: ia is gone with its node, and operator[] on
    // a standard map would insert the key.
    EXPECT_EQ(Identity::guids().count(g), 0u);
}

// The copy shares the GUID but not the map entry. Removal on destroy must therefore check that the
// entry is the dying identity's own, or the original would drop out of the map.
TEST_F(IdentityTest, ACopyDestroyedBeforeItsEnableKeepsTheOriginalRegistered) {
    Node* a = Node::Create("a");
    auto* ia = a->AddComponent<Identity>();
    Node* hidden = Node::Create("hidden");
    // Has to come before the component is added; on an active node the identity would be enabled
    // at once and registered.
    hidden->SetActive(false);
    auto* copy = hidden->AddComponent<Identity>();
    copy->guid = ia->guid;  // as copied, never enabled
    engine::Object::DestroyImmediate(hidden);
    EXPECT_EQ(Identity::guids()[ia->guid].get(), ia);
}

TEST_F(IdentityTest, PatternIsItsOwnModel) {
    Node* p = Node::Create("pattern");
    // Marked before the Identity is added. The identity then counts as a model although the test
    // assigns it no source.
    p->AddComponent<fractal>()->pattern = true;
    auto* id = p->AddComponent<Identity>();
    EXPECT_TRUE(id->IsModel());
    EXPECT_TRUE(Cell::IsModel(p));
    EXPECT_EQ(id->f.get(), p->GetComponent<fractal>());
}

TEST_F(IdentityTest, SetIdentityWithAModelWithoutIdentity) {
    Node* m = Node::Create("m");
    Node* c = Node::Create("c");
    // Neither cell has an Identity yet: the call adds one to both and makes the model's the source
    // of the other.
    Identity::SetIdentity(c, m, true);
    auto* im = m->GetComponent<Identity>();
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(c->GetComponent<Identity>()->source.get(), im);
    EXPECT_TRUE(registry.asked.empty());  // no auto-upgrade in that case
}

TEST_F(IdentityTest, SetIdentitySharesTheModelsUpgradeList) {
    Identity* m = model("m");
    // With both lists empty, equal contents would prove nothing, so sameAs is used below to check
    // the sharing.
    m->upgrade.Clear();
    Node* c = Node::Create("c");
    Identity::SetIdentity(c, m->node(), true);
    auto* ic = c->GetComponent<Identity>();
    EXPECT_EQ(ic->source.get(), m);
    EXPECT_TRUE(ic->upgrade.sameAs(m->upgrade));

    // A model cell whose identity has no source is used after a warning.
    Node* notModel = Node::Create("nm");
    notModel->AddComponent<Identity>();
    Node* d = Node::Create("d");
    auto* id = d->AddComponent<Identity>();
    id->debug = true;
    Identity::SetIdentity(d, notModel, false);
    EXPECT_TRUE(log.has(" is set to be the source of "));
    EXPECT_EQ(id->source.get(), notModel->GetComponent<Identity>());
}

TEST_F(IdentityTest, FlagsOfUpgradeAndEvolution) {
    Identity* m = model("m");
    EXPECT_TRUE(m->hasUpgrade(false));
    EXPECT_FALSE(m->hasEvolution(false));
    m->evolution = m;  // evolving into itself is no evolution
    EXPECT_FALSE(m->hasEvolution(false));
    m->evolution = model("m2");
    EXPECT_TRUE(m->hasEvolution(false));
    Node* c = Node::Create("c");
    auto* ic = c->AddComponent<Identity>();
    ic->SetModel(m, false);
    // Nothing was set on ic itself; with true, it answers yes for what its model has pending.
    EXPECT_TRUE(ic->hasUpgrade(true));
    EXPECT_TRUE(ic->hasEvolution(true));
}

TEST_F(IdentityTest, UpgradeOfInstances) {
    Identity* m = model("m");
    Node* ok = Node::Create("ok");
    Node* keep = Node::Create("keep");
    registry.accept = {"ok"};
    auto* iok = ok->AddComponent<Identity>();
    iok->SetModel(m, false);
    iok->Upgrade();
    // The versions come from the model, since iok sets none. There is one request only, because
    // the model has no evolution to go on to.
    EXPECT_EQ(registry.asked, (std::vector<std::string>{"ok:OldLayout>NewLayout"}));

    // A failure without a successor leaves the cell; only debug reports it.
    auto* ik = keep->AddComponent<Identity>();
    ik->SetModel(m, false);
    ik->Upgrade();
    EXPECT_TRUE(engine::IsAlive(keep));
    EXPECT_FALSE(log.has("Upgrade failure"));
    ik->debug = true;
    ik->Upgrade();
    EXPECT_TRUE(log.has("Upgrade failure"));

    // An empty model list: nothing is asked.
    m->upgrade.Clear();
    // The requests of the runs above are still listed and would hide the result.
    registry.asked.clear();
    ik->Upgrade();
    EXPECT_TRUE(registry.asked.empty());
}

TEST_F(IdentityTest, FailedUpgradeWithASuccessorDestroysTheCellAndSaysSo) {
    Identity* m = model("m");
    Identity* next = model("next");
    // Leaves next as a successor with no pending upgrade of its own.
    next->upgrade.Clear();
    m->evolution = next;
    Node* c = Node::Create("doomed");
    auto* ic = c->AddComponent<Identity>();
    ic->SetModel(m, false);
    ic->Upgrade();
    // The cell is destroyed within Upgrade, without waiting for a step, so ic must not be used
    // after the call.
    EXPECT_FALSE(engine::IsAlive(c));
    EXPECT_TRUE(log.has("Upgrade failure, deleting Cell."));  // debug off: destroying data is always reported
}

// Two upgrades run in one call: c goes from OldLayout to NewLayout under m, moves on to next, and
// next's own pending upgrade takes it back to OldLayout. The chain ends there because next has no
// evolution.
TEST_F(IdentityTest, SuccessfulUpgradeFollowsTheEvolution) {
    Identity* m = model("m");
    Identity* next = model("next");
    next->version = "Brelum.Analytics.NewLayout";
    next->nextVersion = "Brelum.Analytics.OldLayout";
    m->evolution = next;
    Node* c = Node::Create("c");
    // It shares the accepted name, so a request for it would show up as a third entry in asked.
    Node::Create("c", c);  // a child without identity
    registry.accept = {"c"};
    auto* ic = c->AddComponent<Identity>();
    ic->SetModel(m, false);
    ic->Upgrade();
    EXPECT_EQ(ic->source.get(), next);
    EXPECT_TRUE(ic->upgrade.sameAs(next->upgrade));
    EXPECT_EQ(registry.asked, (std::vector<std::string>{"c:OldLayout>NewLayout", "c:NewLayout>OldLayout"}));
}

TEST_F(IdentityTest, OwnUpgradeWithoutModel) {
    Node* c = Node::Create("c");
    auto* ic = c->AddComponent<Identity>();
    ic->version = "Brelum.Analytics.OldLayout";
    ic->nextVersion = "Brelum.Analytics.NewLayout.Others";  // tried again without ".Others"
    ic->upgrade.Add("x");
    ic->Upgrade();
    // The entry stays after a refusal, so the same upgrade can be tried again; only the accepted
    // run below empties the list.
    EXPECT_FALSE(ic->upgrade.empty());  // refused
    registry.accept = {"c"};
    ic->Upgrade();
    EXPECT_TRUE(ic->upgrade.empty());
    // Unknown versions are failures.
    ic->version = "Nope";
    // False although "c" is still accepted.
    EXPECT_FALSE(ic->ApplyFilters());
}

TEST_F(IdentityTest, UpgradeAllWalksTheActiveSubtree) {
    Identity* m = model("m");
    Node* top = Node::Create("top");
    Node* a = Node::Create("a", top);
    Node* b = Node::Create("b", top);
    for (Node* n : {top, a, b}) n->AddComponent<Identity>()->SetModel(m, false);
    // Its identity and model are the same as a's, so being inactive is the only reason b is left
    // out: two requests, for top and a.
    b->SetActive(false);
    Identity::UpgradeAll(top);
    EXPECT_EQ(registry.asked.size(), 2u);
}

TEST_F(IdentityTest, ApplyFiltersStopsAtTheFirstFailure) {
    Node* c = Node::Create("c");
    // Inactive, yet visited by the filters below, unlike the inactive cell in UpgradeAll.
    Node::Create("child", c)->SetActive(false);
    auto* ic = c->AddComponent<Identity>();
    // An empty list of filters counts as failure, not as nothing to do.
    EXPECT_FALSE(ic->ApplyFilters({}));

    // Static, so the lambda reaches it without a capture; it outlives the test and is therefore
    // emptied first.
    static std::vector<std::string> seen;
    seen.clear();
    Analytics::Analyzer::activeFilter = [](Analytics::Analyzer& a, Node* cell) {
        seen.push_back(a.filter + "/" + a.version + "/" + cell->name());
        return a.filter != "Brelum.Analytics.Bad";
    };
    // The empty name is skipped without failing, and "Good" gets the prefix "Brelum.Analytics."
    // before it reaches the filter.
    EXPECT_TRUE(ic->ApplyFilters({"", "Good"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Brelum.Analytics.Good/Upgrade/c", "Brelum.Analytics.Good/Upgrade/child"}));
    seen.clear();
    EXPECT_FALSE(ic->ApplyFilters({"Bad", "Good"}));
    // "Bad" still runs on the child after failing on c, which makes two; going on to "Good" would
    // have made four.
    EXPECT_EQ(seen.size(), 2u);  // the two cells of "Bad" only
}
