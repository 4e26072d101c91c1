// The trigger-chain walks and the aggregation recogniser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/aggregate.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "recognisers/aggregation.hpp"
#include "recognisers/triggers.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

namespace {

using Brelum::Trigger;
using Brelum::Analytics::isTrigger;
using engine::Node;

// Each test gets its own engine and log capture. Tests build triggers with T, link them by hand
// through nerves and stimulators, run a walk from a start node and compare the names it returns;
// the last test checks aggregates on a cell instead.
class Chains : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    static Trigger* T(const char* name, Node* parent = nullptr) {
        return Node::Create(name, parent)->AddComponent<Trigger>();
    }
    static std::vector<std::string> Names(const std::vector<Trigger*>& list) {
        std::vector<std::string> out;
        // Each entry is dereferenced unchecked, so a null trigger in a walk's result would crash
        // here; order and repeats are kept for the comparison.
        for (Trigger* t : list) out.push_back(t->node()->name());
        return out;
    }
};

TEST_F(Chains, TheFullWalkListsEveryReachedTriggerOnceInDiscoveryOrder) {
    Trigger* a = T("A");
    Trigger* a1 = T("A1", a->node());
    Trigger* b = T("B");
    Trigger* b1 = T("B1", b->node());
    Trigger* c = T("C");
    Trigger* d = T("D");
    // No link leads here, so its absence from the expected list shows that the walk does not
    // simply gather all triggers.
    T("Unreached");
    a->nerves.emplace_back(b);       // leads into B's subtree: B, then B1
    a->stimulators.emplace_back(c);  // after the nerves
    b1->nerves.emplace_back(a);      // back to the start: A is listed, A1 is found now
    c->nerves.emplace_back(d);
    d->stimulators.emplace_back(c);  // a cycle
    // An empty link adds nothing and does not end the walk: C and D still follow A1.
    a1->nerves.emplace_back(nullptr);
    Node* sleeping = Node::Create("Sleeping", a->node());
    sleeping->AddComponent<Trigger>();
    // Sits in A's subtree, which B1's nerve enters, yet is left out because its node is inactive.
    sleeping->SetActive(false);
    EXPECT_EQ(Names(isTrigger::GetChainedTriggers(a->node(), false, false)),
              (std::vector<std::string>{"A", "B", "B1", "A1", "C", "D"}));
    EXPECT_TRUE(isTrigger::GetChainedTriggers(nullptr, false, false).empty());
}

TEST_F(Chains, AChainOfAnyLengthIsWalked) {
    Trigger* first = T("T");
    Trigger* prev = first;
    for (int i = 0; i < 20000; ++i) {
        Trigger* next = T("T");
        prev->nerves.emplace_back(next);
        prev = next;
    }
    // All nodes share one name, so the size is compared: the first trigger plus 20000 linked ones.
    // A walk recursing once per link would nest as deep.
    EXPECT_EQ(isTrigger::GetChainedTriggers(first->node(), false, false).size(), 20001u);
}

TEST_F(Chains, TheVisibleWalkFollowsOnlyActiveFractalCellsUnlessTheStartIsExpanded) {
    Trigger* a = T("A");
    Trigger* lit = T("Lit");
    lit->node()->AddComponent<Brelum::fractal>();  // `active` by default
    Trigger* off = T("Off");
    off->node()->AddComponent<Brelum::fractal>()->active = false;
    Trigger* bare = T("Bare");
    a->nerves.emplace_back(lit);
    a->nerves.emplace_back(off);
    a->nerves.emplace_back(bare);
    // A has no fractal and is still listed, as the start is exempt; Bare, reached through a link
    // without one, is dropped.
    EXPECT_EQ(Names(isTrigger::GetChainedTriggers(a->node(), true, false)), (std::vector<std::string>{"A", "Lit"}));
    EXPECT_EQ(Names(isTrigger::GetChainedTriggers(a->node(), false, false)),
              (std::vector<std::string>{"A", "Lit", "Off", "Bare"}));
}

TEST_F(Chains, AnAggregateIsValidOnlyWhenItsCellsTriggerRunsIt) {
    Node* cell = Node::Create("Cell");
    EXPECT_EQ(Brelum::Analytics::IsAggregate::Valid::Recognise(cell), nullptr);
    auto* a = cell->AddComponent<Brelum::Aggregate>();
    EXPECT_NE(Brelum::Analytics::IsAggregate::Recognise(cell), nullptr);
    EXPECT_EQ(Brelum::Analytics::IsAggregate::Valid::Recognise(cell), nullptr);  // no trigger
    auto* t = cell->AddComponent<Trigger>();
    EXPECT_EQ(Brelum::Analytics::IsAggregate::Valid::Recognise(cell), nullptr);  // the trigger does not run it
    t->func.emplace_back(a);
    auto valid = Brelum::Analytics::IsAggregate::Valid::Recognise(cell);
    // Stops the test before a null result would be dereferenced.
    ASSERT_NE(valid, nullptr);
    EXPECT_EQ(valid->component.get(), a);
}

}  // namespace
