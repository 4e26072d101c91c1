// The toggle over frames: Do() with its timing, the auto-collapse of other
// branches, one toggle at a time per target, the by-name entry points and the
// switching of the control widget.
#include <vector>

#include "inversion_scene.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"

using Brelum::Inverter;
using Brelum::fractal;
using namespace assembly_tests;

namespace {

// The pair on the desk, toggled by the inverter block through its trigger.
class Toggle : public PairOnDesk {
protected:
    // Counts the InvertSelection events heard on the inverter's node, so a test can tell how often
    // a toggle announced itself and in which frame.
    Counter* selections = nullptr;

    Toggle() {
        inverter->node()->AddComponent<Brelum::Trigger>();
        inverter->Target = engine::Ref<Node>(p.out());
        selections = Listen(inverter->node(), Brelum::Events::InvertSelection);
    }
    // Runs the block the way its trigger does, then `frames` more frames.
    void Toggled(int frames = 0) {
        // The first step of a toggle runs inside this call, so after Toggled(n) the toggle is in
        // frame n + 1. Toggled(12) therefore ends in frame 13, three frames after a ten-frame
        // toggle has finished.
        inverter->Trig();
        eng.Run(frames);
    }
    float Width(const BoxCollider* b) const { return b->bounds().size.x; }
};

}  // namespace

// Frame 1 is the frame the toggle starts in; each later step runs in the
// task phase of the frame after.
TEST_F(Toggle, AnExpansionOverTenFramesStacksAndListsInTheLastOne) {
    inverter->animation = 10;
    Toggled();
    EXPECT_EQ(selections->runs, 1) << "fired before the expansion starts";
    // The cell counts as expanded from the first frame, while the list entry and the deeper
    // outside box only come with the last one. Between the two the expansion is still running.
    EXPECT_TRUE(p.fo->IsExpanded());
    EXPECT_TRUE(Marked());
    // The inside box starts at the outside width of 4 and has 2 to grow, so each step adds 0.2:
    // 4.2 after one step, 5.8 after nine. The content box starts at 0.4 and has 0.6 to grow, 0.06
    // a step, which gives 0.46 here.
    EXPECT_NEAR(Width(p.inside), 4.2f, 1e-3f) << "from the outside footprint, one step of ten toward 6";
    EXPECT_NEAR(Width(content), 0.46f, 1e-3f) << "grows out of a tenth of the outside box";
    EXPECT_FALSE(Listed());
    EXPECT_NEAR(B(p.outside).size.z, 1, 1e-4f) << "not inverted yet";
    eng.Run(8);  // frames 2 to 9
    EXPECT_NEAR(Width(p.inside), 5.8f, 1e-3f);
    EXPECT_FALSE(Listed());
    eng.Run(1);  // frame 10
    EXPECT_NEAR(Width(p.inside), 6, 1e-3f);
    EXPECT_NEAR(Width(content), 1, 1e-3f);
    EXPECT_TRUE(Listed());
    EXPECT_NEAR(B(p.outside).size.z, 1.2f, 1e-4f) << "inverted once the inside box has arrived";
    EXPECT_EQ(selections->runs, 1);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Toggle, ACollapseOverTenFramesUndoesEverythingInTheLastOneAndThenFires) {
    inverter->animation = 10;
    const Snapshot before = Take();
    // Runs past the tenth frame so that the expansion is over before the next toggle, which would
    // be refused otherwise.
    Toggled(12);
    ASSERT_TRUE(Listed());
    // The expansion has already raised the count, so the collapse is measured against this value
    // and not against zero.
    const int fired = selections->runs;
    Toggled();
    EXPECT_TRUE(p.fo->IsExpanded());
    // The same steps as in the expansion, taken backwards: 6 - 0.2 for the inside box and 1 - 0.06
    // for the content.
    EXPECT_NEAR(Width(p.inside), 5.8f, 1e-3f);
    EXPECT_NEAR(Width(content), 0.94f, 1e-3f) << "shrinks toward a tenth of the outside box";
    eng.Run(8);
    EXPECT_TRUE(p.fo->IsExpanded());
    EXPECT_EQ(selections->runs, fired);
    eng.Run(1);  // frame 10
    EXPECT_FALSE(p.fo->IsExpanded());
    EXPECT_FALSE(Listed());
    EXPECT_FALSE(Marked());
    EXPECT_EQ(selections->runs, fired + 1) << "fired once the collapse has finished";
    eng.Run(1);  // frame 11: the interior box is back in its own place and size
    ExpectSame(before, Take());
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Toggle, ZeroOrOneFrameTogglesAtOnceAndLeavesTheInteriorBoxesAlone) {
    // Both passes run on the same pair, each ending collapsed, so the second also shows that the
    // first left the cell able to toggle again.
    for (int frames : {0, 1}) {
        SCOPED_TRACE(frames);
        inverter->animation = frames;
        const Snapshot before = Take();
        Toggled();
        EXPECT_TRUE(Listed());
        EXPECT_NEAR(Width(p.inside), 6, 1e-3f);
        EXPECT_NEAR(Width(content), 1, 1e-3f);
        Toggled();
        EXPECT_FALSE(p.fo->IsExpanded());
        EXPECT_FALSE(Listed());
        // Gives steps that would run in later frames the time to do so before the snapshots are
        // compared.
        eng.Run(3);
        // One step would shrink the interior boxes to a tenth for good.
        ExpectSame(before, Take());
    }
}

TEST_F(Toggle, WithoutATargetTheBlockTogglesItsOwnCell) {
    Pair own = MakePair("Own", desk->node(), {4, 4, 1}, -0.1f, 20);
    Update();
    auto* block = own.out()->AddComponent<Inverter>();
    // This block is created here and not by the fixture, so it has to be given the assembler
    // itself. Its Target stays unset, which is the case under test.
    block->assembler = engine::Ref<Brelum::Assembler>(assembler);
    block->Trig();
    EXPECT_TRUE(own.fo->IsExpanded());
    EXPECT_FALSE(p.fo->IsExpanded());
}

TEST_F(Toggle, ASecondToggleWhileTheFirstRunsIsRefused) {
    inverter->animation = 10;
    // The passes depend on their order: the first leaves the cell expanded, so the same calls then
    // start a collapse.
    for (bool expanding : {true, false}) {
        SCOPED_TRACE(expanding ? "during the expansion" : "during the collapse");
        log.clear();
        Toggled(1);
        // Arrives in frame 2 of the running toggle and must change nothing. The 12 frames after it
        // let the first toggle finish, so the state checked below is the one that toggle alone
        // produces.
        Toggled(12);
        EXPECT_TRUE(log.contains("Multiple invertion attempts detected for Cell"));
        EXPECT_EQ(p.fo->IsExpanded(), expanding);
        EXPECT_EQ(Listed(), expanding);
        if (expanding) {
            EXPECT_NEAR(Z(onTop).second, -0.2f, 1e-4f) << "stacked once, as by a single expansion";
            EXPECT_NEAR(B(p.outside).size.z, 1.2f, 1e-4f);
        }
    }
}

TEST_F(Toggle, AStoppedCollapseLeavesNoEntryBehind) {
    inverter->animation = 10;
    Toggled(12);
    ASSERT_TRUE(Listed());
    // Leaves the collapse in its fourth frame of ten. The cell is still expanded then, because a
    // collapse changes that state in its last frame only.
    Toggled(3);
    inverter->StopAllTasks();
    // The list is shared by all inverters. An entry left by the stopped task would have every
    // later toggle of this cell refused as a second attempt.
    EXPECT_TRUE(Inverter::collapsing.empty());
    log.clear();
    // The cell was still expanded when the task stopped, so this toggle is a collapse again, and
    // this time it runs to its end.
    Toggled(12);
    EXPECT_FALSE(log.contains("Multiple invertion attempts"));
    EXPECT_FALSE(p.fo->IsExpanded());
    EXPECT_FALSE(Listed());
}

TEST_F(InversionScene, AutoCollapseClosesTheOtherBranchesAndKeepsTheOneAroundTheTarget) {
    Hands({-20});
    Pair outer = MakePair("Outer", desk->node(), {20, 20, 1});
    Pair target = MakePair("Target", outer.in(), {4, 4, 1}, -1.2f, -5);
    Pair sibling = MakePair("Sibling", outer.in(), {4, 4, 1}, -1.2f, 5);
    for (Pair* x : {&outer, &sibling}) {
        x->fo->Expand();
        // Expanding the pair directly does not go through the inverter, so the entry that the
        // auto-collapse looks for is added by hand.
        Inverter::AddInExpandedList(x->out());
    }
    Update();
    inverter->Target = engine::Ref<Node>(target.out());
    inverter->autoCollapse = true;
    inverter->Trig();
    EXPECT_TRUE(target.fo->IsExpanded());
    EXPECT_FALSE(sibling.fo->IsExpanded()) << "another branch";
    EXPECT_TRUE(outer.fo->IsExpanded()) << "the branch around the target";
}

TEST_F(InversionScene, CollapseLastClosesTheTargetOrTheLatestListedCell) {
    Hands({-20});
    Node* cell = inverter->node();
    cell->AddComponent<Brelum::Trigger>();
    Counter* selections = Listen(cell, Brelum::Events::InvertSelection);
    Pair first = MakePair("First", desk->node(), {4, 4, 1}, -0.1f, -10);
    Pair last = MakePair("Last", desk->node(), {4, 4, 1}, -0.1f, 10);
    Update();

    inverter->StartTask("CollapseLastAnimated");
    EXPECT_EQ(selections->runs, 1) << "nothing open: only the event";

    // Listing order matters: Last goes in second and so is the latest entry. These direct calls
    // fire no selection event, as the count only moves from 1 to 2 with the collapse below.
    for (Pair* x : {&first, &last}) inverter->Expand(x->out());
    inverter->Target = engine::Ref<Node>(first.out());
    eng.Step();
    // The target goes before the list order: First closes although Last was listed after it.
    inverter->StartTask("CollapseLastAnimated");
    EXPECT_FALSE(first.fo->IsExpanded()) << "the target, open";
    EXPECT_TRUE(last.fo->IsExpanded());
    EXPECT_EQ(selections->runs, 2);
    eng.Step();
    inverter->StartTask("CollapseLastAnimated");
    EXPECT_FALSE(last.fo->IsExpanded()) << "the target closed: the latest listed";
    EXPECT_EQ(selections->runs, 3);
}

TEST_F(InversionScene, CollapseAllClosesEveryListedBranch) {
    Hands({-20});
    Node* cell = inverter->node();
    cell->AddComponent<Brelum::Trigger>();
    Counter* selections = Listen(cell, Brelum::Events::InvertSelection);
    Pair outer = MakePair("Outer", desk->node(), {20, 20, 1});
    Pair onIt = MakePair("OnIt", outer.out(), {4, 4, 1}, -1.2f, 5);     // in its outside part
    Pair within = MakePair("Within", outer.in(), {4, 4, 1}, -1.2f, -5);  // in its inside world
    // The outer cell is listed last, after the two pairs that rest on it or lie in it.
    for (Pair* x : {&onIt, &within, &outer}) {
        x->fo->Expand();
        Inverter::AddInExpandedList(x->out());
    }
    Update();
    ASSERT_EQ(Inverter::expandedList.size(), 3u);
    inverter->CollapseAll();
    EXPECT_FALSE(outer.fo->IsExpanded());
    EXPECT_FALSE(onIt.fo->IsExpanded()) << "closed with the cell it rests on";
    // A pair of the inside world leaves the list with its world and stays open in it.
    EXPECT_TRUE(within.fo->IsExpanded());
    EXPECT_TRUE(Inverter::expandedList.empty());
    // One event for the whole sweep, not one for each cell that closes.
    EXPECT_EQ(selections->runs, 1);
}

TEST_F(Toggle, OnlyMatchingInteriorBoxesAnimate) {
    inverter->animation = 10;
    BoxCollider* still = FBox("Still", {-1, 0, -1.45f}, {1, 1, 0.5f}, p.in());
    // Only this box gets the ability that the filter names; the other one lies in the same inside
    // world without it.
    Able(content, "Animated");
    inverter->filterVisualAnimation = engine::Ref<Brelum::Varevor::Ability>(Filter("Animated"));
    Update();
    const Bounds was = B(still);
    Toggled(3);
    // In frame 4 of 10 the content is at about 0.4 + 4 * 0.06 = 0.64, well short of its full width
    // of 1.
    EXPECT_LT(Width(content), 1);
    ExpectVec(B(still).size, was.size);
    ExpectVec(B(still).center, was.center);
}

TEST_F(Toggle, TheWidgetAnnouncesTheNextToggle) {
    Node* w = Node::Create("Widget", world);
    auto* widget = w->AddComponent<Brelum::WidgetAnimator>();
    widget->target = engine::Ref<engine::SpriteRenderer>(w->AddComponent<engine::SpriteRenderer>());
    auto animator = [&](const char* name) {
        Node* n = Node::Create(name, world);
        auto* a = n->AddComponent<Brelum::SpriteAnimator>();
        auto* tex = engine::Texture2D::Create(4, 4);
        // One sprite is enough: the check below compares the widget's renderer with the first
        // sprite of the list.
        a->sprites.emplace_back(engine::Sprite::Create(tex, engine::Rect(0, 0, 4, 4)));
        return a;
    };
    Brelum::SpriteAnimator* expand = animator("Expand");
    Brelum::SpriteAnimator* collapse = animator("Collapse");
    inverter->widgetAnimator = engine::Ref<Brelum::WidgetAnimator>(widget);
    inverter->expand_spriteAnimator = engine::Ref<Brelum::SpriteAnimator>(expand);
    inverter->collapse_spriteAnimator = engine::Ref<Brelum::SpriteAnimator>(collapse);
    eng.Run(1);
    EXPECT_EQ(widget->onEnterAnimation.get(), expand);
    EXPECT_EQ(widget->onExitAnimation.get(), collapse);
    EXPECT_EQ(expand->spriteRenderer.get(), widget->target.get()) << "given the widget's renderer once";
    EXPECT_EQ(widget->target->sprite(), expand->sprites.front().get());
    Toggled(1);
    // The cell is open now, so the two animators have changed places and the widget offers the
    // collapse.
    EXPECT_EQ(widget->onEnterAnimation.get(), collapse);
    EXPECT_EQ(widget->onExitAnimation.get(), expand);
    EXPECT_EQ(collapse->spriteRenderer.get(), nullptr) << "Init runs when the target changes only";
}

TEST_F(Toggle, Cube4DInverterInvertsWidensAndReassemblesTheTarget) {
    const float depth = B(p.outside).size.z;
    inverter->Cube4DInverter();
    EXPECT_NEAR(B(p.outside).size.z, 1.2f, 1e-4f) << "the stack went inside";
    // Guards the check above: the depth must have grown from its earlier value, not merely have
    // been 1.2 all along.
    EXPECT_NE(depth, B(p.outside).size.z);
    eng.Run(10);
    // The outside box starts 4 wide, and 4 + 10 = 14.
    EXPECT_NEAR(Width(p.outside), 14, 1e-3f) << "widened by 10 over 10 frames";
    EXPECT_NEAR(Z(p.outside).second, -0.1f, 1e-4f) << "re-assembled onto the desk";
}
