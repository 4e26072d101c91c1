/*
 * Checks how text entries such as "Filter Sizeable" or "Can Not Clear" describe what a cell is or
 * can do. Most tests build a cell through carrying(), then query its text list through the static
 * Ability_ functions. A component added by hand must first go through eng.Step(), which converts
 * its node name or references into text. Filters are components too, and their answers about
 * another cell depend on whether both sides have been converted. Each test creates its engine
 * before the first node.
 */
#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/ability.hpp"

using engine::Node;
using Brelum::Varevor::Ability;
using Brelum::Varevor::Ability_;

namespace {
// A cell whose converted component carries the given texts.
Node* carrying(std::initializer_list<const char*> texts) {
    // AddAbility creates the component on the first text and appends to it afterwards, so an empty
    // list returns a node without one.
    Node* n = Node::Create("carrier");
    for (const char* t : texts) Ability_::AddAbility(n, t);
    return n;
}
}  // namespace

TEST(Ability, CellWithoutComponent) {
    engine::Engine eng;
    Node* n = Node::Create("plain");
    EXPECT_FALSE(Ability_::Is(n, "Filter Sizeable"));
    // With no entries at all, an implicit query answers true because nothing denies the verb,
    // while an explicit query needs a matching entry and answers false.
    EXPECT_TRUE(Ability_::IsImplicitly(n, "Clear"));
    EXPECT_TRUE(Ability_::CanImplicitly(n, "Clear"));
    EXPECT_FALSE(Ability_::IsExplicitly(n, "Clear"));
    EXPECT_FALSE(Ability_::Contains(n, "Only"));
    Node* def = Node::Create("Filter Sizeable");
    auto* filter = def->AddComponent<Ability>();
    // The step converts the filter before it is asked. The cell still has no component, so the
    // answer then rests on the form alone: Explicit refuses, Implicit accepts.
    eng.Step();
    EXPECT_FALSE(filter->IsContainedIn(n));  // Explicit is the default
    filter->form = Ability::Ability_Form::Implicit;
    EXPECT_TRUE(filter->IsContainedIn(n));
}

TEST(Ability, FilterPrefixMatchesBothWays) {
    engine::Engine eng;
    // One leading "Filter " may be missing on either side, and the rest must be equal character by
    // character. "Filter Filter Sizeable" loses one prefix and equals the entry, while "Filter
    // Sizeable" leaves " Sizeable" with a stray space and fails.
    struct Case {
        const char* entry;
        const char* text;
        bool is;
    } cases[] = {
        {"Filter Sizeable", "Filter Sizeable", true}, {"Filter Sizeable", "Sizeable", true},
        {"Sizeable", "Filter Sizeable", true},        {"Sizeable", "sizeable", false},
        {"Filter Sizeable", "Filter  Sizeable", false}, {"Filter Sizeable", "Filter Filter Sizeable", true},
        {"Sizeable", "Sizeable ", false},
    };
    for (auto& c : cases) {
        // A fresh cell for each case keeps the entries of earlier cases from matching.
        Node* n = carrying({c.entry});
        EXPECT_EQ(Ability_::Is(n, c.text), c.is) << c.entry << " / " << c.text;
    }
}

TEST(Ability, AddAndRemoveFollowTheMatchingRule) {
    engine::Engine eng;
    Node* n = Node::Create("cell");
    Ability_::AddAbility(n, "Filter Colorable");
    // Adding uses the same matching as Is, so both the exact repeat and the form without prefix
    // count as present, and the list keeps its one entry.
    Ability_::AddAbility(n, "Filter Colorable");
    Ability_::AddAbility(n, "Colorable");
    auto* a = n->GetComponent<Ability>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->converted);
    EXPECT_EQ(a->filterList, std::vector<std::string>{"Filter Colorable"});
    Ability_::AddAbility(n, "Can Not Clear");
    // Removing "Colorable" also takes out "Filter Colorable", and the unrelated entry stays.
    Ability_::RemoveAbility(n, "Colorable");
    EXPECT_EQ(a->filterList, std::vector<std::string>{"Can Not Clear"});
    EXPECT_FALSE(Ability_::Is(n, "Filter Colorable"));
    // A missing cell and a cell without component are left alone.
    Ability_::AddAbility(nullptr, "x");
    Ability_::RemoveAbility(Node::Create("none"), "x");
}

TEST(Ability, VerbFormsTable) {
    engine::Engine eng;
    // The Is forms look for the verb with "able" attached, as in "Sizeable" for Size, and the Can
    // forms for the bare verb, as in "Can Fly". A negative form puts "Not" in front of the verb.
    Node* n = carrying({"Not Clearable", "Can Not Move", "Sizeable", "Can Fly", "Not Not Runable"});
    struct Case {
        // The eight verb forms share one signature, so a single table can call them through a
        // pointer. An explicit form needs its own entry; an implicit form holds until the opposite
        // is listed. Thus IsNotImplicitly Run fails because "Not Not Runable" denies "Not
        // Runable".
        bool (*form)(Node*, const std::string&);
        const char* verb;
        bool expected;
        const char* what;
    } cases[] = {
        {&Ability_::IsImplicitly, "Clear", false, "IsImplicitly Clear"},
        {&Ability_::IsImplicitly, "Size", true, "IsImplicitly Size"},
        {&Ability_::IsExplicitly, "Size", true, "IsExplicitly Size"},
        {&Ability_::IsExplicitly, "Clear", false, "IsExplicitly Clear"},
        {&Ability_::IsNotExplicitly, "Clear", true, "IsNotExplicitly Clear"},
        {&Ability_::IsNotImplicitly, "Run", false, "IsNotImplicitly Run: Not Not Runable"},
        {&Ability_::IsNotImplicitly, "Clear", true, "IsNotImplicitly Clear"},
        {&Ability_::CanImplicitly, "Move", false, "CanImplicitly Move"},
        {&Ability_::CanImplicitly, "Fly", true, "CanImplicitly Fly"},
        {&Ability_::CanExplicitly, "Fly", true, "CanExplicitly Fly"},
        {&Ability_::CanExplicitly, "Move", false, "CanExplicitly Move"},
        {&Ability_::CanNotExplicitly, "Move", true, "CanNotExplicitly Move"},
        {&Ability_::CanNotImplicitly, "Move", true, "CanNotImplicitly Move (tests Can Not Not Move)"},
    };
    for (auto& c : cases) EXPECT_EQ(c.form(n, c.verb), c.expected) << c.what;
}

TEST(Ability, UnconvertedComponentAnswersFalseAndFilterFallsBackToReferences) {
    engine::Engine eng;
    Node* def = Node::Create("Filter Pinive");
    auto* filter = def->AddComponent<Ability>();
    Node* n = Node::Create("cell");
    auto* a = n->AddComponent<Ability>();
    // The reference is stored directly, without text, so until the first step the list of texts
    // has nothing to match. Even the implicit query is false here, unlike on a cell that has no
    // component.
    a->abilities.push_back(filter);
    // Before start: nothing converted.
    EXPECT_FALSE(Ability_::IsImplicitly(n, "Clear"));
    EXPECT_FALSE(Ability_::Is(n, "Filter Pinive"));
    EXPECT_TRUE(filter->IsContainedIn(n));  // the reference list decides
    eng.Step();                              // starts convert both
    EXPECT_EQ(filter->filterName, "Filter Pinive");
    EXPECT_EQ(a->filterList, std::vector<std::string>{"Filter Pinive"});
    // The node name "cell" does not become a filter name, whereas the name "Filter Pinive" did.
    EXPECT_TRUE(a->filterName.empty());
    EXPECT_TRUE(Ability_::Is(n, "Pinive"));
    EXPECT_TRUE(filter->IsContainedIn(n));
    EXPECT_TRUE(Ability_::Is(n, filter));
    // A null filter sets no condition and accepts the cell. The cast picks the overload that takes
    // a filter instead of the one that takes a text.
    EXPECT_TRUE(Ability_::Is(n, static_cast<const Ability*>(nullptr)));
    // Conversion runs once: later texts stay.
    a->AddFilter("Extra");
    a->Convert();
    EXPECT_EQ(a->filterList.size(), 2u);
}

TEST(Ability, FilterFallsBackToItsVerbForm) {
    engine::Engine eng;
    Node* def = Node::Create("");  // no definition text
    auto* filter = def->AddComponent<Ability>();
    filter->verb = "Clear";
    // Type, verb and form together ask for the entry "Can Not Clear", so a cell listing "Can
    // Clear" is refused.
    filter->type = Ability::Ability_Type::CanNot;
    filter->form = Ability::Ability_Form::Explicit;
    eng.Step();
    Node* yes = carrying({"Can Not Clear"});
    Node* no = carrying({"Can Clear"});
    EXPECT_TRUE(filter->IsContainedIn(yes));
    EXPECT_FALSE(filter->IsContainedIn(no));
}

TEST(Ability, WhereAbilitySelectsComponentsOfCarryingCells) {
    engine::Engine eng;
    Node* def = Node::Create("Filter Palpable");
    auto* filter = def->AddComponent<Ability>();
    eng.Step();
    Node* a = carrying({"Filter Palpable"});
    Node* b = carrying({"Other"});
    std::vector<engine::Transform*> list = {a->transform(), b->transform()};
    // Without a filter the list comes back unchanged, in the same order.
    EXPECT_EQ(Ability_::WhereAbility(list, static_cast<const Ability*>(nullptr)), list);
    auto only = Ability_::WhereAbility(list, filter);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0], a->transform());
}

TEST(Ability, SubfiltersFragmentsAndBlockForm) {
    engine::Engine eng;
    Node* n = carrying({"Only Master", "Not Profile #2"});
    auto* a = n->GetComponent<Ability>();
    // The result is what follows the entry name and the separator: "Not Profile #2" without "Not
    // Profile" and " #" leaves "2".
    EXPECT_EQ(a->GetSubfilter("Not Profile", " #"), std::optional<std::string>("2"));
    EXPECT_EQ(a->GetSubfilter("Absent", " #"), std::nullopt);
    // "Only Master" has 11 characters, and name plus separator would need 13, so there is no
    // result instead of a read past the end.
    EXPECT_EQ(a->GetSubfilter("Only Master", "--"), std::nullopt);  // too short for both
    EXPECT_TRUE(Ability_::Contains(n, "Only"));
    EXPECT_FALSE(Ability_::Contains(n, "only"));

    Node* def = Node::Create("Filter Selectable");
    auto* block = def->AddComponent<Ability>();
    // The step gives the block its filter text from the node name; Trig, Add and Remove then apply
    // that text to the node in cell.
    eng.Step();
    block->cell = n;
    block->Trig();
    EXPECT_FALSE(block->ans);
    block->Add();
    // ans holds the result of the last Trig, so the test triggers again after Add before reading
    // it.
    block->Trig();
    EXPECT_TRUE(block->ans);
    block->Remove();
    EXPECT_FALSE(Ability_::Is(n, "Selectable"));
}

TEST(Ability, DebugLogsTheEntries) {
    engine::Engine eng;
    Node* n = carrying({"Visual"});
    engine::LogCapture log;
    // The flag is static and shared by all tests, so it is switched off again right after the
    // query that should log.
    Ability_::debug = true;
    Ability_::IsImplicitly(n, "Clear");
    Ability_::debug = false;
    EXPECT_TRUE(log.contains("Ability = Visual"));
}
