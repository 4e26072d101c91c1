// The inside rescaler: expanded inside boxes stretch to take in a box moving
// over them and shrink back once it has left or moved too fast.
#include "assembly/inside_rescaler.hpp"
#include "inversion_scene.hpp"

using Brelum::InsideRescaler;
using namespace assembly_tests;

namespace {

// An expanded pair on the desk (its outside box 10 wide, its inside box 14
// wide, holding the outside box and one content box) and a box hanging over
// the inside box's edge, outside it.
class Rescaler : public InversionScene {
protected:
    Pair p = MakePair("Cell", desk->node(), {10, 10, 1});
    BoxCollider* content = FBox("Content", {0, 0, -1.45f}, {2, 2, 0.5f}, p.in());
    BoxCollider* moving = FBox("Moving", {5.5f, 0, -3}, {2, 2, 1}, world);
    InsideRescaler* block = nullptr;

    Rescaler() {
        p.inside->setSize({14, 14, 1});
        p.fo->Expand();
        Update();
        Node* n = Node::Create("Rescaler", world);
        Frac(n);
        block = n->AddComponent<InsideRescaler>();
        block->Cell = engine::Ref<BoxCollider>(moving);
        block->borderWidth = 2;
    }
    float Width() const { return p.inside->bounds().size.x; }
    // Moves the hanging box by dx in one frame (the clock steps 1/60 s).
    void Move(float dx) { moving->transform()->setPosition(moving->transform()->position() + Vector3(dx, 0, 0)); }
};

// Moves its cell along x every frame.
struct Drift : engine::Component {
    void Update() override { node()->transform()->setPosition(node()->transform()->position() + Vector3(0.01f, 0, 0)); }
};

}  // namespace

TEST_F(Rescaler, AFirstPassMeasuresNoSpeedAndAMovingBoxStretchesTheInsideBox) {
    block->Trig();
    EXPECT_NEAR(Width(), 14, 1e-3f) << "a new cell starts at speed 0";
    ASSERT_EQ(block->subpointedlist.size(), 1u);
    eng.Step();
    Move(0.1f);  // 6 world units a second
    block->Trig();
    EXPECT_NEAR(Width(), 11.6f + 2, 1e-3f) << "the contents and the moving box, plus the border";
    EXPECT_FALSE(block->overspeed);
    eng.Step();
    EXPECT_NEAR(Width(), 13.6f, 1e-3f) << "still under the box: stays stretched";
}

TEST_F(Rescaler, AFlingStretchesNothingAndShrinksTheBoxBack) {
    block->Trig();
    eng.Step();
    Move(0.1f);
    block->Trig();
    eng.Step();
    ASSERT_NEAR(Width(), 13.6f, 1e-3f);
    Move(1);  // 60 world units a second
    block->Trig();
    EXPECT_TRUE(block->overspeed);
    EXPECT_NEAR(Width(), 13.6f, 1e-3f);
    eng.Step();
    EXPECT_NEAR(Width(), 10 + 2, 1e-3f) << "back to its assemblable contents plus the border";
}

TEST_F(Rescaler, ABoxBelowTheMovingBoxIsNeverStretched) {
    moving->node()->SetParent(p.in());
    BoxCollider* under = FBox("Under", {3, 0, -2}, {1, 1, 0.5f}, moving->node());
    EXPECT_FALSE(InsideRescaler::ColliderIsResizableByCell(under, moving));
    EXPECT_FALSE(InsideRescaler::ColliderIsResizableByCell(moving, moving));
    EXPECT_TRUE(InsideRescaler::ColliderIsResizableByCell(p.inside, moving));
    EXPECT_TRUE(InsideRescaler::IsInterior(p.inside, nullptr));
    EXPECT_FALSE(InsideRescaler::IsInterior(p.inside, Filter("Other")));
    EXPECT_FALSE(InsideRescaler::IsInterior(p.outside, nullptr));
}

TEST_F(Rescaler, TheUnderneathRescalerStretchesOnlyTheBoxesThatHoldTheCell) {
    InsideRescaler::UnderneathRescaler(moving, nullptr, 2);
    EXPECT_NEAR(Width(), 14, 1e-3f) << "passing over it is not enough";
    moving->node()->SetParent(p.in());
    InsideRescaler::UnderneathRescaler(moving, nullptr, 2);
    EXPECT_NEAR(Width(), 11.5f + 2, 1e-3f);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Rescaler, TheLaunchedRescalerRunsWhileTheCellChanges) {
    struct Row {
        const char* what;
        int animation;
        bool drifting;
        int passes;
        bool error;
    };
    for (const Row& r : {Row{"a still cell", 0, false, 3, false}, Row{"a drifting cell", 0, true, 100, true},
                         Row{"five passes asked", 5, true, 5, false}}) {
        SCOPED_TRACE(r.what);
        log.clear();
        Drift* drift = r.drifting ? moving->node()->AddComponent<Drift>() : nullptr;
        engine::TaskHandle h = block->StartTask(InsideRescaler::LaunchUnderneathRescaler(moving, nullptr, 2, r.animation));
        eng.Run(r.passes - 1);
        EXPECT_TRUE(h.running());
        eng.Run(1);
        EXPECT_FALSE(h.running());
        EXPECT_EQ(log.contains("Stack Overflow in LaunchUnderneathRescaler on Moving"), r.error);
        if (drift) engine::Object::DestroyImmediate(drift);
    }
}
