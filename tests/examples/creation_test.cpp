#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/creator.hpp"
#include "persistence/destructor.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "tests/player_fixture.hpp"

namespace {

// The cells named "Model" directly under the World, the model first.
std::vector<engine::Node*> Models(engine::Node* world) {
    std::vector<engine::Node*> out;
    for (engine::Node* c : world->children())
        if (engine::IsAlive(c) && c->name() == "Model") out.push_back(c);
    return out;
}

}  // namespace

// The bundled scene of copies made and destroyed by clicks: Copy copies the
// model cell into the World three units to its right, the binder hands each
// copy to the Delete button's destructor, and Delete destroys the last copy at
// the end of its frame.
TEST(CreationExample, ClicksCopyTheModelAndDestroyTheLastCopy) {
    const std::string dir = std::string(BRELUM_SOURCE_DIR) + "/examples/";
    engine::Engine eng;
    std::string error;
    ASSERT_TRUE(eng.service<engine::Input>().LoadScript(dir + "creation.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(dir + "creation.json", error)) << error;
    engine::Node* world = engine::Node::Find("World");
    ASSERT_NE(world, nullptr);
    engine::Node* model = Models(world).at(0);
    auto* destructor = engine::Node::Find("Delete")->GetComponent<Brelum::Destructor>();

    eng.Run(13);  // frames 0 to 12: the first click ends in frame 12
    auto cells = Models(world);
    ASSERT_EQ(cells.size(), 2u);
    engine::Node* first = cells[1];
    EXPECT_EQ(first->transform()->position(), model->transform()->position() + engine::Vector3(3, 0, 0));
    EXPECT_FALSE(first->GetComponent<Brelum::fractal>()->pattern);
    ASSERT_NE(first->GetComponent<Brelum::Identity>(), nullptr);
    EXPECT_EQ(first->GetComponent<Brelum::Identity>()->source->node(), model);
    EXPECT_EQ(destructor->Cell.get(), first);

    eng.Run(10);  // to frame 22: the second click
    cells = Models(world);
    ASSERT_EQ(cells.size(), 3u);
    const engine::Ref<engine::Node> second(cells[2]);  // read after its memory is released
    EXPECT_EQ(destructor->Cell.get(), second.get());

    eng.Run(9);  // to frame 31; the Delete click ends in frame 32
    log.clear();
    eng.Step();
    EXPECT_TRUE(engine::IsAlive(first));
    EXPECT_FALSE(second.get());  // gone at the end of frame 32
    EXPECT_TRUE(log.contains("32 | Destroy Model")) << log.text();
    EXPECT_EQ(Models(world).size(), 2u);
    eng.Run(7);
    EXPECT_EQ(Models(world).size(), 2u);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

TEST_F(Player, TheCreationExamplesLogShowsTwoCopiesAndOneDestruction) {
    std::string text;
    EXPECT_EQ(playExample("creation", 40, &text), 0);
    const std::string created = "Model (engine.Node) created from Model (engine.Node) with offset (3.00, 0.00, 0.00)";
    const size_t one = text.find(created);
    ASSERT_NE(one, std::string::npos) << text;
    const size_t two = text.find(created, one + 1);
    ASSERT_NE(two, std::string::npos) << text;
    EXPECT_EQ(text.find(created, two + 1), std::string::npos);
    const size_t gone = text.find("32 | Destroy Model (engine.Node)");
    EXPECT_NE(gone, std::string::npos) << text;
    EXPECT_LT(two, gone);
    // Each copy in the frame of its click.
    const size_t frame12 = text.find("       12 |"), frame22 = text.find("       22 |");
    ASSERT_NE(frame12, std::string::npos);
    ASSERT_NE(frame22, std::string::npos);
    EXPECT_LT(frame12, one);
    EXPECT_LT(one, frame22);
    EXPECT_LT(frame22, two);
    EXPECT_EQ(text.find("| Error"), std::string::npos) << text;
    EXPECT_EQ(text.find("| Warning"), std::string::npos) << text;
}
