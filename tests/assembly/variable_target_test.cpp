// The variable target: candidates accepted, refused or discarded by abilities,
// checked against a bounding box, announced with "targetdefined", and the
// one-frame change flag.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "assembly/variable_target.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"
#include "runtime/events.hpp"
#include "runtime/fractal.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

using Brelum::VariableTarget;
using Brelum::Varevor::Ability;
using Brelum::Varevor::Ability_;
using engine::BoxCollider;
using engine::Node;
using engine::Vector3;

namespace {

struct Count : Brelum::Function {
    int runs = 0;
    void Trig() override { ++runs; }
};

// Runs a step of its own in the per-frame phase, before the frame's tasks resume.
struct EachFrame : engine::Component {
    std::function<void()> step;
    void Update() override {
        if (step) step();
    }
};

class VariableTargetTest : public ::testing::Test {
protected:
    engine::Engine eng;
    engine::LogCapture log;
    VariableTarget* vt = nullptr;
    Count* defined = nullptr;  // hears "targetdefined" on the block's cell

    VariableTargetTest() {
        Node* own = Node::Create("Chooser");
        own->AddComponent<Brelum::Trigger>();
        vt = own->AddComponent<VariableTarget>();
        Node* l = Node::Create("Listener");
        auto* t = l->AddComponent<Brelum::Trigger>();
        t->threshold = 0;  // watchdog off: several decisions may be heard in one frame
        defined = l->AddComponent<Count>();
        t->func.emplace_back(defined);
        auto* on = l->AddComponent<Brelum::OnEvent>();
        on->type = "targetdefined";
        on->SetSource(own);
    }

    static Ability* Filter(const std::string& text) {
        auto* a = Node::Create(text)->AddComponent<Ability>();
        a->Convert();
        return a;
    }
    static Node* Candidate(const std::string& name, const std::string& ability = "") {
        Node* n = Node::Create(name);
        if (!ability.empty()) Ability_::AddAbility(n, ability);
        return n;
    }
    static BoxCollider* Box(const std::string& name, Vector3 center, Vector3 size) {
        Node* n = Node::Create(name);
        n->transform()->setPosition(center);
        auto* b = n->AddComponent<BoxCollider>();
        b->setSize(size);
        return b;
    }
    void Offer(Node* candidate) {
        vt->variableTarget = candidate;
        vt->Trig();
    }
};

}  // namespace

// Which candidates are taken: the filters, each present or not, against
// candidates that carry their texts or not.
TEST_F(VariableTargetTest, AbilitiesAcceptRefuseOrDiscardTheCandidate) {
    enum Outcome { Accepted, Refused, Discarded };
    struct Case {
        const char* name;
        bool targetableFilter, discardFilter;
        const char* ability;  // carried by the candidate
        Outcome outcome;
    };
    const Case cases[] = {
        {"no filters", false, false, "", Accepted},
        {"targetable", true, false, "Targetable", Accepted},
        {"not targetable", true, false, "", Refused},
        {"discardable", false, true, "Discardable", Discarded},
        {"not discardable", false, true, "", Accepted},
        {"both filters, discardable wins", true, true, "Discardable", Discarded},
        {"both filters, targetable", true, true, "Targetable", Accepted},
        {"both filters, neither", true, true, "", Refused},
    };
    Ability* targetable = Filter("Targetable");
    Ability* discardable = Filter("Discardable");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt->isTargetable = c.targetableFilter ? targetable : nullptr;
        vt->canDiscardTarget = c.discardFilter ? discardable : nullptr;
        Node* previous = Candidate("Previous");
        vt->SetTarget(previous);
        const int heard = defined->runs;
        Node* candidate = Candidate("Candidate", c.ability);
        Offer(candidate);
        Node* want = c.outcome == Accepted ? candidate : c.outcome == Refused ? nullptr : previous;
        EXPECT_EQ(vt->variableTarget.get(), want);
        EXPECT_EQ(vt->PreviousTarget(), want);
        EXPECT_EQ(defined->runs - heard, c.outcome == Discarded ? 0 : 1);
        EXPECT_EQ(vt->hasChanged, c.outcome != Discarded);
        for (Node* n : {previous, candidate}) Node::Destroy(n);
        eng.Step();
    }
}

// A candidate stands for its real cell: a transmitting cell for the cell it
// transmits, an inside object for itself.
TEST_F(VariableTargetTest, TheCandidateStandsForItsRealCell) {
    Node* real = Candidate("Real");
    Node* proxy = Candidate("Proxy");
    auto* tr = proxy->AddComponent<Brelum::Transmitter>();
    tr->SetTransmittedCell(real);
    Offer(proxy);
    EXPECT_EQ(vt->variableTarget.get(), real);

    Node* inside = Candidate("Inside");
    auto* f = inside->AddComponent<Brelum::fractal>();
    f->inside = f;
    auto* t2 = inside->AddComponent<Brelum::Transmitter>();
    t2->SetTransmittedCell(real);
    Offer(inside);
    EXPECT_EQ(vt->variableTarget.get(), inside);
}

// A target that lies wholly outside the bounding box is announced, then reset
// in the same step; one that overlaps it by one corner stays.
TEST_F(VariableTargetTest, TheBoundsCheckResetsATargetOutsideTheBox) {
    vt->boundsTarget = Box("Bounds", {0, 0, 0}, {10, 10, 1});
    BoxCollider* outside = Box("Outside", {20, 0, 0}, {2, 2, 1});
    Offer(outside->node());
    EXPECT_EQ(defined->runs, 1);
    EXPECT_EQ(vt->variableTarget.get(), nullptr);
    EXPECT_EQ(vt->PreviousTarget(), nullptr);
    EXPECT_TRUE(vt->hasChanged) << "the flag keeps what the decision found";

    eng.Step();
    BoxCollider* corner = Box("Corner", {5.5f, 5.5f, 0}, {2, 2, 1});
    Offer(corner->node());
    EXPECT_EQ(vt->variableTarget.get(), corner->node());
    EXPECT_EQ(vt->GetVariableCollider(), corner);

    // A target without a box is never tested against the bounds.
    Node* plain = Candidate("Plain");
    Offer(plain);
    EXPECT_EQ(vt->variableTarget.get(), plain);
}

TEST_F(VariableTargetTest, NoCandidateKeepsNothing) {
    Offer(Candidate("First"));
    eng.Step();
    eng.Step();
    EXPECT_FALSE(vt->hasChanged);
    const int heard = defined->runs;
    Offer(nullptr);
    EXPECT_EQ(vt->variableTarget.get(), nullptr);
    EXPECT_EQ(vt->PreviousTarget(), nullptr);
    EXPECT_TRUE(vt->hasChanged);
    EXPECT_EQ(defined->runs, heard);  // nothing announced

    // A destroyed candidate counts as none.
    Node* gone = Candidate("Gone");
    vt->variableTarget = gone;
    Node::DestroyImmediate(gone);
    eng.Step();
    vt->Trig();
    EXPECT_EQ(vt->variableTarget.get(), nullptr);
    EXPECT_FALSE(vt->hasChanged);
}

TEST_F(VariableTargetTest, ResetAndSetTargetNeitherTestNorAnnounce) {
    vt->isTargetable = Filter("Targetable");
    Node* a = Candidate("A");  // not targetable
    vt->SetTarget(a);
    EXPECT_EQ(vt->variableTarget.get(), a);
    EXPECT_EQ(vt->PreviousTarget(), a);
    vt->debug = true;
    vt->Reset();
    EXPECT_EQ(vt->variableTarget.get(), nullptr);
    EXPECT_EQ(vt->PreviousTarget(), nullptr);
    EXPECT_EQ(defined->runs, 0);
    EXPECT_NE(log.text().find("Reset variable target"), std::string::npos) << log.text();
}

// The change is seen for one whole frame after each decision, also when the
// next decision comes in the very next frame.
TEST_F(VariableTargetTest, HasChangedLastsOneFrameAfterEachChange) {
    Node* a = Candidate("A");
    Node* b = Candidate("B");
    auto* driver = Node::Create("Driver")->AddComponent<EachFrame>();
    int frame = 0;
    driver->step = [&] {
        if (frame == 0) Offer(a);
        if (frame == 1) Offer(b);
        ++frame;
    };
    eng.Step();  // frame 0: A chosen
    EXPECT_TRUE(vt->hasChanged);
    eng.Step();  // frame 1: B chosen before A's flag would have been cleared
    EXPECT_EQ(vt->variableTarget.get(), b);
    EXPECT_TRUE(vt->hasChanged);
    eng.Step();  // frame 2: nothing chosen
    EXPECT_FALSE(vt->hasChanged);
    eng.Step();
    EXPECT_FALSE(vt->hasChanged);
}

TEST_F(VariableTargetTest, TheDebugLinesNameTheCandidateAndTheResult) {
    vt->debug = true;
    vt->boundsTarget = Box("Bounds", {0, 0, 0}, {10, 10, 1});
    Offer(Box("Far", {50, 0, 0}, {1, 1, 1})->node());
    Offer(nullptr);
    const std::string& text = log.text();
    for (const char* line :
         {"Init variable target from : Far (engine.Node)", "Changed to : Far (engine.Node)",
          "Bounds (engine.BoxCollider) does not contain Far (engine.BoxCollider)", "Reset variable target",
          "Null variable target"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
