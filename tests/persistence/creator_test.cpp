// Copying cells: placement, parents, the binder cells that travel with a copy,
// the links cut in a copy, the model recorded, and the list and value copiers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "assembly/aggregate.hpp"
#include "persistence/creator.hpp"
#include "platform/types.hpp"
#include "recognisers/aggregation.hpp"
#include "recognisers/triggers.hpp"
#include "runtime/binder.hpp"
#include "runtime/check.hpp"
#include "runtime/content.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"
#include "tests/assembly/scene.hpp"

namespace creation_tests {

using namespace assembly_tests;
using Brelum::Creator;
using Brelum::Trigger;

// A component whose copy can be made to fail: its property refuses the
// copied value while `refuse` is set.
struct Brittle : Brelum::DNA {
    // Static, so it acts on the component that a copy creates as well as on the source's. A test
    // that sets it has to clear it again.
    static inline bool refuse = false;
    int value = 0;
    int getValue() const { return value; }
    void setValue(int v) {
        if (refuse) throw std::runtime_error("Brittle refuses the value");
        value = v;
    }
};

// Counts its enable step when it is invoked by name.
struct EnableCounter : Brelum::DNA {
    // Shared by the source's and the copy's components, so a test sets it to zero before counting.
    static inline int enabled = 0;
    static inline bool raise = false;
    void OnEnableByName() {
        // Counted before the throw, so a step that fails is included in the number.
        ++enabled;
        if (raise) throw std::runtime_error("enable step failed");
    }
};

}  // namespace creation_tests

ENGINE_TYPE(creation_tests::Brittle, Brelum::DNA) {
    // The copier reaches value through this getter and setter, which is how the setter's exception
    // comes up in the middle of a copy.
    r.property("value", &creation_tests::Brittle::getValue, &creation_tests::Brittle::setValue);
}
ENGINE_TYPE(creation_tests::EnableCounter, Brelum::DNA) {
    // Registered under a name that differs from the C++ method's, so the step can be reached by
    // looking up OnEnable.
    r.method("OnEnable", &creation_tests::EnableCounter::OnEnableByName);
}

namespace creation_tests {

class Creation : public StackingScene {
protected:
    // Shortens Creator::Create to the arguments that vary here. x, y and z choose the axes taken
    // from at, and force puts the copy under parent even when the source already lies below it.
    static Node* Copy(Node* original, Node* parent = nullptr, Node* at = nullptr, Vector3 offset = {},
                      bool x = true, bool y = true, bool z = true, bool force = false, bool aggregate = false) {
        return Creator::Create(original, parent, at, offset, x, y, z, false, force, aggregate, false, false);
    }
    // Returns the cell's trigger, adding one only if there is none, so repeated calls for a cell
    // yield the same object.
    static Trigger* Trig(Node* n) {
        Trigger* t = n->GetComponent<Trigger>();
        return t ? t : n->AddComponent<Trigger>();
    }
    // Counts the entries that still point to something. Compared with the list's size, it tells a
    // link cut in place, which leaves an empty entry, from one that was removed.
    static int Live(const std::vector<engine::Ref<Brelum::Function>>& list) {
        int n = 0;
        for (const auto& r : list) n += r.get() ? 1 : 0;
        return n;
    }
    // The same count for the engine's own list type, so that either kind of link list can be
    // passed.
    static int Live(const engine::RefList<Brelum::Function>& list) {
        int n = 0;
        for (const auto& r : list) n += r.get() ? 1 : 0;
        return n;
    }
};

// ---------------- parents ----------------

struct ParentCase {
    const char* name;
    bool sourceUnderParent;  // the source lies (two levels) under `parent`
    // Makes a difference only when a parent is given and the source already lies below it.
    bool force_parent;
    bool parentGiven;
    bool copyUnderParent;  // else beside the source
};

// Creation is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CreationParents : public Creation, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(CreationParents, TheCopyGoesUnderTheWantedParentOrBesideTheSource) {
    const ParentCase& c = GetParam();
    Node* wanted = Node::Create("Wanted");
    // With Middle in between, the wanted parent is the source's grandparent's level, not its
    // direct parent, so a check of the direct parent alone would not notice it.
    Node* holder = Node::Create("Holder", c.sourceUnderParent ? Node::Create("Middle", wanted) : nullptr);
    Node* source = Node::Create("Source", holder);
    source->transform()->setPosition({1, 2, 3});
    Node* copy = Copy(source, c.parentGiven ? wanted : nullptr, nullptr, {}, true, true, true, c.force_parent);
    ASSERT_NE(copy, nullptr);
    // The holder is the source's own parent, so this is the place beside the source.
    EXPECT_EQ(copy->parent(), c.copyUnderParent ? wanted : holder);
    EXPECT_EQ(copy->name(), "Source");
    // The position is compared in the world, so it must hold under either parent.
    ExpectVec(copy->transform()->position(), {1, 2, 3});
}

// Only the first row overrides a given parent: the source already lies below it and nothing forces
// the move. In the last row the force flag is set but has no parent to act on. The row names
// become test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(Table, CreationParents,
                         ::testing::Values(ParentCase{"UnderParentNotForced", true, false, true, false},
                                           ParentCase{"UnderParentForced", true, true, true, true},
                                           ParentCase{"OutsideNotForced", false, false, true, true},
                                           ParentCase{"OutsideForced", false, true, true, true},
                                           ParentCase{"NoParent", true, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Creation, AMissingOriginalGivesNoneAndChangesNothing) {
    Node* gone = Node::Create("Gone");
    engine::Object::DestroyImmediate(gone);
    // Taken after the destruction, so that a stray cell left by either refused copy would change
    // the number.
    const int roots = eng.activeScene()->rootCount();
    EXPECT_EQ(Copy(nullptr), nullptr);
    EXPECT_EQ(Copy(gone), nullptr);
    EXPECT_EQ(eng.activeScene()->rootCount(), roots);
}

// ---------------- placement ----------------

TEST_F(Creation, OnlyTheFlaggedAxesComeFromTheReferenceBox) {
    // Boxes whose centres lie off their cells' positions, so that box centres
    // and transform positions give different answers.
    BoxCollider* source = Box("Source", {1, 1, 1}, {2, 2, 2});
    // The source's box centre is now (1.5, 1, 1), while the cell stays at (1, 1, 1).
    source->setCenter({0.5f, 0, 0});
    BoxCollider* ref = Box("Reference", {10, 20, 30}, {4, 4, 4});
    // The reference centre is (10, 21, 30). Using its y or z by mistake would be visible at once.
    ref->setCenter({0, 1, 0});
    const Vector3 offset{0.25f, 0.5f, -1};
    Node* copy = Copy(source->node(), nullptr, ref->node(), offset, true, false, false);
    ASSERT_NE(copy, nullptr);
    BoxCollider* box = copy->GetComponent<BoxCollider>();
    // x from the reference box's centre, y and z from the source box's, each plus the offset.
    ExpectVec(box->bounds().center, {10 + 0.25f, 1 + 0.5f, 1 - 1});
}

TEST_F(Creation, WithoutBoxCollidersPositionsAreTransformPositionsPlusTheOffset) {
    Node* source = Node::Create("Source");
    source->transform()->setPosition({1, 2, 3});
    BoxCollider* ref = Box("Reference", {10, 20, 30}, {4, 4, 4});
    ref->setCenter({5, 5, 5});  // not read: the copy has no box
    Node* copy = Copy(source, nullptr, ref->node(), {1, 1, 1}, false, true, false);
    ASSERT_NE(copy, nullptr);
    // Only y is flagged: 20 from the reference plus 1. x and z come from the source, 1 + 1 and 3 +
    // 1.
    ExpectVec(copy->transform()->position(), {2, 21, 4});
    // Asked directly, the helper gives the source's position plus the offset, here with 1 added to
    // z.
    EXPECT_EQ(Creator::GetPosition(copy, source, {0, 0, 1}), (Vector3{1, 2, 4}));
}

TEST_F(Creation, TheCopyTakesTheSourceWorldRotationAndScaleUnderAnyParent) {
    Node* scaled = Node::Create("Scaled");
    scaled->transform()->setLocalScale({2, 2, 2});
    scaled->transform()->setRotation(engine::Quaternion::AngleAxis(30, {0, 0, 1}));
    Node* source = Node::Create("Source", scaled);
    source->transform()->setLocalScale({1.5f, 1, 1});
    Node* other = Node::Create("Other");
    // The source's world scale is (3, 2, 2), so under this parent the copy needs a local scale of
    // (6, 4, 4); copying the local values would give the wrong size.
    other->transform()->setLocalScale({0.5f, 0.5f, 0.5f});
    Node* copy = Copy(source, other);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), other);
    ExpectVec(copy->transform()->lossyScale(), source->transform()->lossyScale());
    // Compared by what the rotations do to an axis, because a quaternion and its negative describe
    // the same rotation.
    ExpectVec(copy->transform()->rotation() * Vector3{1, 0, 0}, source->transform()->rotation() * Vector3{1, 0, 0});
}

// ---------------- references ----------------

TEST_F(Creation, InternalReferencesPointIntoTheCopyAndExternalOnesStay) {
    Node* outside = Node::Create("Outside");
    Node* source = Node::Create("Source");
    Node* child = Node::Create("Child", source);
    Trigger* own = Trig(source);
    Trigger* inner = Trig(child);
    Trigger* far = Trig(outside);
    auto* content = source->AddComponent<Brelum::Content>();
    content->value = engine::Value(child);  // a boxed reference into the source
    own->func.emplace_back(inner);  // lists re-point too
    own->func.emplace_back(far);
    Node* copy = Copy(source);
    ASSERT_NE(copy, nullptr);
    // Child is the source's only child, so the copy's first child is its counterpart.
    Node* childCopy = copy->GetChild(0);
    Trigger* ownCopy = copy->GetComponent<Trigger>();
    ASSERT_EQ(ownCopy->func.size(), 2u);
    EXPECT_EQ(ownCopy->func[0].get(), childCopy->GetComponent<Trigger>());
    // This trigger lies outside the source and has no counterpart, so the copy shares it with the
    // original.
    EXPECT_EQ(ownCopy->func[1].get(), far);
    EXPECT_EQ(copy->GetComponent<Brelum::Content>()->value.asObject(), childCopy);
}

// Triggers below the copied cell wired to a binder cell inside it that reads
// another cell and to a trigger outside it: both links are cut in place, in an
// active child and in an inactive one alike.
TEST_F(Creation, LinksThatLeaveTheCopyAreCutInPlaceAlsoInAnInactiveChild) {
    Node* elsewhere = Node::Create("Elsewhere");
    Trigger* far = Trig(elsewhere);
    Node* source = Node::Create("Source");
    Node* binderCell = Node::Create("Binder", source);
    Trigger* binderTrigger = Trig(binderCell);
    auto* binder = binderCell->AddComponent<Brelum::Binder>();
    binder->sCell = engine::Ref<Node>(elsewhere);  // this binder reads another cell
    binder->tCell = engine::Ref<Node>(elsewhere);
    Node* awake = Node::Create("Awake", source);
    Node* sleeping = Node::Create("Sleeping", source);
    // An inactive child is easily passed over by a search through children, so it gets the same
    // links as the active one.
    sleeping->SetActive(false);
    for (Node* n : {awake, sleeping}) {
        Trigger* t = Trig(n);
        // Both lists receive the same two links, in opposite orders, so the result cannot depend
        // on which kind comes first.
        t->nerves.emplace_back(binderTrigger);
        t->nerves.emplace_back(far);
        t->stimulators.emplace_back(far);
        t->stimulators.emplace_back(binderTrigger);
    }
    Node* copy = Copy(source);
    ASSERT_NE(copy, nullptr);
    // Children keep their order in the copy: 0 is the binder cell, 1 is Awake and 2 is Sleeping.
    for (int i : {1, 2}) {
        SCOPED_TRACE(copy->GetChild(i)->name());
        Trigger* t = copy->GetChild(i)->GetComponent<Trigger>();
        // The entries remain and only their targets are gone, so positions in the lists do not
        // shift.
        EXPECT_EQ(t->nerves.size(), 2u);
        EXPECT_EQ(Live(t->nerves), 0);
        EXPECT_EQ(t->stimulators.size(), 2u);
        EXPECT_EQ(Live(t->stimulators), 0);
    }
    // Reaching into the inactive child to cut its links must not leave it switched on.
    EXPECT_FALSE(copy->GetChild(2)->activeSelf());
    // The source keeps its links.
    EXPECT_EQ(Live(awake->GetComponent<Trigger>()->nerves), 2);
    EXPECT_EQ(Live(sleeping->GetComponent<Trigger>()->stimulators), 2);
}

TEST_F(Creation, TheCopysOwnTriggerKeepsOnlyItsBinderLinks) {
    Node* source = Node::Create("Source");
    Trigger* own = Trig(source);
    Node* reader = Node::Create("Reader", source);
    auto* binder = reader->AddComponent<Brelum::Binder>();
    // The binder reads the very cell that is copied, which is what makes the link to its trigger a
    // legitimate one.
    binder->sCell = engine::Ref<Node>(source);
    Node* plain = Node::Create("Plain", source);
    // This nerve leads to a trigger with no binder on its cell, and it stands first, so its
    // removal moves the other one up.
    own->nerves.emplace_back(Trig(plain));
    own->nerves.emplace_back(Trig(reader));
    Node* copy = Copy(source);
    ASSERT_NE(copy, nullptr);
    Trigger* ownCopy = copy->GetComponent<Trigger>();
    // On the copied cell's own trigger the entry is removed altogether, unlike the empty entries
    // left in triggers further down.
    ASSERT_EQ(ownCopy->nerves.size(), 1u);  // the shadow connection is dropped, with a warning
    // Reader was created before Plain, so it is child 0.
    EXPECT_EQ(ownCopy->nerves[0].get(), copy->GetChild(0)->GetComponent<Trigger>());
    EXPECT_NE(log.text().find("Shadow Connection"), std::string::npos);
}

TEST_F(Creation, ALinkInsideTheCopyWhoseBinderReadsTheTriggerCellIsKept) {
    Node* source = Node::Create("Source");
    Trigger* own = Trig(source);
    Node* binderCell = Node::Create("Binder", source);
    Trigger* binderTrigger = Trig(binderCell);
    auto* binder = binderCell->AddComponent<Brelum::Binder>();
    // Unlike the binder that reads a cell elsewhere, this one refers only to the copied cell, so
    // its links stay within the copy.
    binder->sCell = engine::Ref<Node>(source);
    binder->tCell = engine::Ref<Node>(source);
    own->nerves.emplace_back(binderTrigger);
    own->stimulators.emplace_back(binderTrigger);
    Node* copy = Copy(source);
    ASSERT_NE(copy, nullptr);
    Trigger* ownCopy = copy->GetComponent<Trigger>();
    Trigger* binderCopy = copy->GetChild(0)->GetComponent<Trigger>();
    ASSERT_EQ(ownCopy->nerves.size(), 1u);
    EXPECT_EQ(ownCopy->nerves[0].get(), binderCopy);
    // The link is kept in both directions, and both ends are the copies and not the originals.
    ASSERT_EQ(ownCopy->stimulators.size(), 1u);
    EXPECT_EQ(ownCopy->stimulators[0].get(), binderCopy);
}

// ---------------- outside binder cells ----------------

// A source cell and a binder cell outside it that reads it, aggregated into
// `home` by its own Aggregate block, which its trigger runs.
class LinkedSource : public Creation {
protected:
    // Members are initialised from top to bottom: home has to exist before link is placed under
    // it, and the cells before their components are added.
    Node* home = Node::Create("Home");
    Node* source = Node::Create("Source");
    Node* link = Node::Create("Link", home);
    Trigger* own = Trig(source);
    Trigger* linkTrigger = Trig(link);
    Brelum::Binder* binder = link->AddComponent<Brelum::Binder>();
    Brelum::Aggregate* aggregate = link->AddComponent<Brelum::Aggregate>();

    // Wires the parts: the binder reads source, the link's trigger runs an aggregate that names
    // link as its cell and home as its root, and the source's trigger has a nerve to the link's
    // trigger. Individual tests then break one part of this.
    LinkedSource() {
        source->transform()->setPosition({5, 0, 0});
        link->transform()->setPosition({7, 1, 0});
        binder->sCell = engine::Ref<Node>(source);
        binder->tCell = engine::Ref<Node>(home);
        aggregate->cell = engine::Ref<Node>(link);
        aggregate->root = engine::Ref<Node>(home);
        linkTrigger->func.emplace_back(aggregate);
        own->nerves.emplace_back(linkTrigger);
    }
};

TEST_F(LinkedSource, TheOutsideBinderCellIsCopiedAlongAndTheOriginalGoesBackInPlace) {
    auto links = Brelum::Reference::GetConnectedLinks(source);
    // The link is found although it lies outside the source's tree, and it is reported by its
    // trigger.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], linkTrigger);
    Node* copy = Copy(source, nullptr, nullptr, {0, 10, 0});
    ASSERT_NE(copy, nullptr);
    // The binder cell is a child of home again, at the same world position, and the source has not
    // gained a child.
    EXPECT_EQ(link->parent(), home);
    ExpectVec(link->transform()->position(), {7, 1, 0});
    EXPECT_EQ(source->childCount(), 0);
    ASSERT_EQ(copy->childCount(), 1);
    Node* linkCopy = copy->GetChild(0);
    EXPECT_EQ(linkCopy->name(), "Link");
    // The link keeps its place relative to the source: (7, 1, 0) moved by the offset (0, 10, 0).
    ExpectVec(linkCopy->transform()->position(), {7, 11, 0});
    // The copy's binder reads the copy; its nerve is kept.
    EXPECT_EQ(linkCopy->GetComponent<Brelum::Binder>()->sCell.get(), copy);
    Trigger* ownCopy = copy->GetComponent<Trigger>();
    ASSERT_EQ(ownCopy->nerves.size(), 1u);
    // The nerve has been turned to the copied link; the original link still belongs to the source.
    EXPECT_EQ(ownCopy->nerves[0].get(), linkCopy->GetComponent<Trigger>());
}

TEST_F(LinkedSource, AnAggregateThatItsTriggerDoesNotRunLeavesTheBinderCellOut) {
    // The aggregate is still on the cell, but with the trigger's list empty nothing runs it, and
    // so the cell no longer counts as connected.
    linkTrigger->func.clear();
    EXPECT_TRUE(Brelum::Reference::GetConnectedLinks(source).empty());
    Node* copy = Copy(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->childCount(), 0);
    EXPECT_EQ(link->parent(), home);
    // The copy's nerve to the outside binder cell is cut.
    EXPECT_EQ(Live(copy->GetComponent<Trigger>()->nerves), 0);
}

TEST_F(LinkedSource, AFailedCopyPutsTheBinderCellBackWhereItWas) {
    // Set directly on the field, past the setter, so only the copy's assignment meets the refusal.
    source->AddComponent<Brittle>()->value = 3;
    Brittle::refuse = true;
    EXPECT_THROW(Copy(source), std::runtime_error);
    // EXPECT_THROW catches the exception, so this line is reached in either case and later tests
    // find the flag cleared.
    Brittle::refuse = false;
    EXPECT_EQ(link->parent(), home);
    ExpectVec(link->transform()->position(), {7, 1, 0});
    // A link left behind under the source would show up here as a child.
    EXPECT_EQ(source->childCount(), 0);
}

TEST_F(LinkedSource, ABinderCellWhoseAggregateDoesNotMoveItStillLeavesTheSource) {
    aggregate->root.reset();  // its Trig does nothing
    Node* copy = Copy(source);
    ASSERT_NE(copy, nullptr);
    // The aggregate cannot bring the cell home without a root, so the copier has to restore the
    // parent itself.
    EXPECT_EQ(link->parent(), home);
    EXPECT_EQ(source->childCount(), 0);
    // The cell still counts as connected without that root, and it is copied along as before.
    EXPECT_EQ(copy->childCount(), 1);
}

// ---------------- identity, model and flags ----------------

TEST_F(Creation, ACopyOfACopyNamesTheFirstModel) {
    Node* model = Node::Create("Model");
    model->AddComponent<Brelum::fractal>()->pattern = true;
    Node* first = Copy(model);
    ASSERT_NE(first, nullptr);
    // The pattern mark stays with the model and is not passed on to the copy.
    EXPECT_FALSE(first->GetComponent<Brelum::fractal>()->pattern);
    // No identity was added by this test; the model has one after its first copy.
    Brelum::Identity* modelId = model->GetComponent<Brelum::Identity>();
    ASSERT_NE(modelId, nullptr);
    Node* second = Copy(first);
    ASSERT_NE(second, nullptr);
    Brelum::Identity* id = second->GetComponent<Brelum::Identity>();
    ASSERT_NE(id, nullptr);
    // The second copy takes over the reference held by the first, so a chain of copies leads
    // straight to the model and not to the link before it.
    EXPECT_EQ(id->source.get(), modelId->source.get());
    EXPECT_EQ(id->source->node(), model);
    EXPECT_EQ(first->GetComponent<Brelum::Identity>()->source->node(), model);
}

TEST_F(Creation, IdentityConversionGivesAFractalCellAnIdentityOnce) {
    Node* plain = Node::Create("Plain");
    Node* withFractal = Node::Create("WithFractal");
    withFractal->AddComponent<Brelum::fractal>();
    Creator::IdentityConversion(plain);
    Creator::IdentityConversion(withFractal);
    // The second call finds the identity in place and must neither add another nor log again.
    Creator::IdentityConversion(withFractal);
    // A cell without the fractal component is left as it is.
    EXPECT_EQ(plain->GetComponent<Brelum::Identity>(), nullptr);
    EXPECT_EQ(withFractal->GetComponents<Brelum::Identity>().size(), 1u);
    const std::string text = log.text();
    const size_t at = text.find("WithFractal Identity Conversion ");
    EXPECT_NE(at, std::string::npos);
    // Searching on from just behind the first hit shows that the conversion was logged once.
    EXPECT_EQ(text.find("WithFractal Identity Conversion ", at + 1), std::string::npos);
}

TEST_F(Creation, TheBlockCopiesFromItsSettingsAndLogsWhenAsked) {
    Node* source = Node::Create("Source");
    source->transform()->setPosition({1, 0, 0});
    Node* parent = Node::Create("Parent");
    auto* block = Node::Create("Block")->AddComponent<Creator>();
    block->original = engine::Ref<Node>(source);
    block->parent = engine::Ref<Node>(parent);
    block->Offset = {0, 2, 0};
    block->debug = true;
    // Trig reads the settings at the moment it runs and leaves its result in copy, where the test
    // picks it up.
    block->Trig();
    Node* copy = block->copy.get();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), parent);
    // The source's position plus the offset, also under the other parent.
    ExpectVec(copy->transform()->position(), {1, 2, 0});
    EXPECT_NE(log.text().find(" created from "), std::string::npos);
    EXPECT_NE(log.text().find(" with offset "), std::string::npos);
    block->original.reset();
    block->Trig();
    // The result of the earlier run is dropped, so the block does not go on pointing to an old
    // copy when there is nothing to copy.
    EXPECT_EQ(block->copy.get(), nullptr);
}

TEST_F(Creation, InEditModeTheEnableStepRunsByNameAndAFailureIsLogged) {
    Node* source = Node::Create("Source");
    auto* first = source->AddComponent<EnableCounter>();
    first->setEnabled(false);  // not woken by the platform
    Node* child = Node::Create("Child", source);
    child->AddComponent<EnableCounter>()->setEnabled(false);
    // The counter is static and may hold steps from before, so it starts from zero here.
    EnableCounter::enabled = 0;
    Copy(source);
    EXPECT_EQ(EnableCounter::enabled, 0);  // running: the platform's own steps only
    // Outside play mode the copier itself calls the enable step by name, on children too and even
    // on components that are switched off.
    eng.isPlaying = false;
    EnableCounter::raise = true;
    Node* copy = Copy(source);
    // Cleared before the first assertion, so that a failing ASSERT cannot leave the flag set for
    // later tests.
    EnableCounter::raise = false;
    eng.isPlaying = true;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(EnableCounter::enabled, 2);  // both, the first failure notwithstanding
    EXPECT_NE(log.text().find("enable step failed"), std::string::npos);
}

// ---------------- the list and value copiers ----------------

TEST_F(Creation, AListItemGoesOneItemHeightBelowEachItemAlreadyThere) {
    Node* list = Node::Create("List");
    // Three items are already in the list, so the new one goes three heights down.
    for (int i = 0; i < 3; ++i) Node::Create("Item", list);
    Node* item = Node::Create("Template");
    // The y scale serves as the item's height, 0.5.
    item->transform()->setLocalScale({1, 0.5f, 1});
    Node* first = Node::Create("First");
    first->transform()->setPosition({0, 4, 0});
    auto* block = Node::Create("Block")->AddComponent<Brelum::CreatorList>();
    block->original = engine::Ref<Node>(item);
    // position is the list that becomes the copy's parent, while copy_position marks where the
    // list's first item would stand.
    block->position = engine::Ref<Node>(list);
    block->copy_position = engine::Ref<Node>(first);
    block->Trig();
    Node* copy = block->copy.get();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), list);
    EXPECT_EQ(copy->name(), "Template");
    // Starting at 4 and going down 1.5 gives a height of 2.5.
    ExpectVec(copy->transform()->position(), {0, 4 - 3 * 0.5f, 0});
    ExpectVec(copy->transform()->lossyScale(), {1, 0.5f, 1});
}

TEST_F(Creation, AListItemKeepsOnlyNervesInsideItself) {
    Node* list = Node::Create("List");
    Node* item = Node::Create("Template");
    Node* inner = Node::Create("Inner", item);
    Trigger* own = Trig(item);
    // Inside the item, so the copy's nerve has to lead to the copied inner trigger.
    own->nerves.emplace_back(Trig(inner));
    own->nerves.emplace_back(Trig(Node::Create("Outside")));
    own->stimulators.emplace_back(Trig(Node::Create("Upstream")));
    auto* block = Node::Create("Block")->AddComponent<Brelum::CreatorList>();
    block->original = engine::Ref<Node>(item);
    block->position = engine::Ref<Node>(list);
    block->Trig();
    Trigger* copy = block->copy->GetComponent<Trigger>();
    // Both entries remain: the nerve that leads outside is emptied in place, not removed, which
    // keeps the positions in the list.
    ASSERT_EQ(copy->nerves.size(), 2u);
    EXPECT_EQ(copy->nerves[0].get(), block->copy->GetChild(0)->GetComponent<Trigger>());
    EXPECT_EQ(copy->nerves[1].get(), nullptr);
    EXPECT_EQ(Live(copy->stimulators), 1);  // stimulators are not touched
}

TEST_F(Creation, TheValueCopierPairsTransmittersOnlyWhenTheCountsMatch) {
    // Builds a cell with n holders, each with a content and a transmitter that names the content's
    // value field. The texts carry the cell's name and a number, such as From0, so copied and
    // untouched values can be told apart.
    auto make = [](const char* name, int n) {
        Node* cell = Node::Create(name);
        for (int i = 0; i < n; ++i) {
            Node* holder = Node::Create("Holder", cell);
            auto* content = holder->AddComponent<Brelum::Content>();
            content->value = engine::Value(std::string(name) + std::to_string(i));
            auto* t = holder->AddComponent<Brelum::Transmitter>();
            t->Cell = engine::Ref<engine::Object>(content);
            t->Gene = "value";
        }
        return cell;
    };
    // Reads the texts of a cell's contents in the order in which the search through its children
    // returns them.
    auto values = [](Node* cell) {
        std::vector<std::string> out;
        for (auto* c : cell->GetComponentsInChildren<Brelum::Content>()) out.push_back(c->value.ToString());
        return out;
    };
    struct Case {
        int from, to;
        bool copied;
    };
    // With 4 to 3 or 3 to 4 nothing is copied, not even the pairs that would fit. With 3 to 3 the
    // target ends up with From0 to From2 in the same order.
    for (Case c : {Case{4, 3, false}, Case{3, 4, false}, Case{0, 0, false}, Case{3, 3, true}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Node* from = make("From", c.from);
        Node* to = make("To", c.to);
        // Recorded before the block runs, so the refused cases can be compared with the target's
        // own earlier values.
        const auto before = values(to);
        auto* block = Node::Create("Block")->AddComponent<Brelum::Copyer>();
        block->original = engine::Ref<Node>(from);
        block->copy = engine::Ref<Node>(to);
        block->Trig();
        EXPECT_EQ(values(to), c.copied ? values(from) : before);
    }
}

TEST_F(Creation, MissingReferencesAreRestoredFromTheOriginal) {
    auto* a = Node::Create("A")->AddComponent<Brelum::Aggregate>();
    auto* b = Node::Create("B")->AddComponent<Brelum::Aggregate>();
    Node* root = Node::Create("Root");
    Node* cell = Node::Create("Cell");
    b->root = engine::Ref<Node>(root);
    b->cell = engine::Ref<Node>(cell);
    // a has a cell of its own but no root, so one field has to be filled and the other left.
    a->cell = engine::Ref<Node>(Node::Create("Own"));
    // The report on fields that cannot be restored is wanted here; the switch is static and is
    // turned off right after the call.
    Brelum::Reference::debug = true;
    Brelum::Reference::RestoreNullReferences(a, b);
    Brelum::Reference::debug = false;
    EXPECT_EQ(a->root.get(), root);
    EXPECT_NE(a->cell.get(), cell);  // present: kept
    // The field world was set on neither side, so there is nothing to take over and the log says
    // so.
    EXPECT_NE(log.text().find("Can't restore reference, original field :world is null"), std::string::npos);
    // A bare nullptr carries no component type, so the template argument is spelled out. With no
    // target the call returns quietly.
    Brelum::Reference::RestoreNullReferences<Brelum::Aggregate>(nullptr, b);  // nothing
}

}  // namespace creation_tests
