/*
 * Runs the stacking scene twice: once inside the test process, where colliders and parents can be
 * read between frames, and once through the player program, where only the exit status and the log
 * can be judged. The first test replays a scripted press and release and compares box heights, the
 * lifted list and the node tree at chosen frames. The second searches the log for the lift and
 * then for the three joins in order. Both read the same scene and input script from the examples
 * folder.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "assembly/assembler.hpp"
#include "assembly/inverter.hpp"
#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/scene_file.hpp"

namespace {

const std::string kDir = std::string(BRELUM_SOURCE_DIR) + "/examples/";

// These statics belong to the process, not to an engine, so the test clears them at both ends. A
// failed ASSERT returns early and skips the closing call, which is why the opening one is needed
// too.
void ResetStatics() {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    Brelum::Assembler::ResetStatics();
    Brelum::Inverter::ResetStatics();
}

// Gives null when the node or its collider is missing; the test asserts on all four results before
// using them.
engine::BoxCollider* BoxOf(const char* name) {
    engine::Node* n = engine::Node::Find(name);
    return n ? n->GetComponent<engine::BoxCollider>() : nullptr;
}

}  // namespace

// Three boxes stacked on a table: pressing the lowest lifts all three under
// the hand; releasing lets them fall back, lowest first, each into the box it
// lands on.
TEST(StackingExample, PressingTheLowestBoxLiftsTheStackAndReleasingAssemblesIt) {
    ResetStatics();
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(kDir + "stacking.input", error)) << error;
    // Capturing starts before the scene loads, so errors logged during loading count as well.
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(kDir + "stacking.json", error)) << error;
    engine::BoxCollider* table = BoxOf("Table");
    engine::BoxCollider* a = BoxOf("A");
    engine::BoxCollider* b = BoxOf("B");
    engine::BoxCollider* c = BoxOf("C");
    ASSERT_TRUE(table && a && b && c);
    engine::Node* world = engine::Node::Find("World");
    // Height runs against z: the smaller z is the upper face.
    auto top = [](engine::BoxCollider* x) { return x->bounds().min().z; };
    auto bottom = [](engine::BoxCollider* x) { return x->bounds().max().z; };

    eng.Run(10);  // frames 0 to 9: the pointer rests on A, nothing pressed
    EXPECT_NEAR(top(c), 6.7f, 1e-4f);
    EXPECT_TRUE(Brelum::Assembler::liftedList.empty());

    eng.Step();  // frame 10: pressed; the stack hangs 0.1 under the hand at z 2
    ASSERT_EQ(Brelum::Assembler::liftedList.size(), 3u);
    EXPECT_EQ(Brelum::Assembler::liftedList[0].get(), a);
    // Tops are 1.1 apart from the hand down: 2.1, 3.2, 4.3.
    EXPECT_NEAR(top(c), 2.1f, 1e-4f);
    EXPECT_NEAR(top(b), 3.2f, 1e-4f);
    EXPECT_NEAR(top(a), 4.3f, 1e-4f);
    for (engine::BoxCollider* x : {a, b, c}) EXPECT_EQ(x->node()->parent(), world);

    eng.Run(10);  // up to frame 20: released
    EXPECT_TRUE(Brelum::Assembler::liftedList.empty());
    EXPECT_NEAR(bottom(a), top(table) - 0.1f, 1e-4f);
    EXPECT_NEAR(bottom(b), top(a) - 0.1f, 1e-4f);
    EXPECT_NEAR(bottom(c), top(b) - 0.1f, 1e-4f);
    EXPECT_EQ(a->node()->parent(), table->node());
    EXPECT_EQ(b->node()->parent(), a->node());
    EXPECT_EQ(c->node()->parent(), b->node());
    const std::string& text = log.text();
    EXPECT_LT(text.find("Aggregating A with Table"), text.find("Aggregating B with A")) << text;
    EXPECT_LT(text.find("Aggregating B with A"), text.find("Aggregating C with B"));
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
    ResetStatics();
}

// The same scene through the headless player, its log written to a file.
TEST(StackingExample, ThePlayersLogShowsTheLiftAndTheFall) {
    std::string logFile = ::testing::TempDir() + "stacking_example.log";
    // A log left by an earlier run could otherwise satisfy the searches below.
    std::remove(logFile.c_str());
    std::string cmd = "'" + std::string(BRELUM_PLAYER) + "' '" + kDir + "stacking.json' --input '" + kDir +
                      "stacking.input' --frames 30 --log '" + logFile + "' 2>/dev/null";
    // The result is a wait status, so it must be unpacked before the exit code can be compared.
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(logFile);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    size_t lift = text.find("LiftCollider : A");
    ASSERT_NE(lift, std::string::npos) << text;
    for (const char* lifted : {" - A", " - B", " - C"}) EXPECT_NE(text.find(lifted, lift), std::string::npos) << lifted;
    // Searching from the lift onwards ignores joins logged before it.
    size_t a = text.find("Aggregating A with Table", lift);
    size_t b = text.find("Aggregating B with A", lift);
    size_t c = text.find("Aggregating C with B", lift);
    ASSERT_NE(a, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // npos is the largest size_t, so b < c would also hold with the last join absent.
    EXPECT_NE(c, std::string::npos);
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
    std::remove(logFile.c_str());
}
