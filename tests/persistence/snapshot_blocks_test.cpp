// The snapshot save and load blocks: one cell, a whole world, block loaders.
#include "snapshot_support.hpp"

#include "platform/physics.hpp"
#include "runtime/trigger.hpp"

namespace snap {
namespace {

using Brelum::BlockLoader;
using Brelum::Bytes;
using Brelum::SerializerMed::LoadWrapper;
using Brelum::SerializerMed::Loader;
using Brelum::SerializerMed::Saver;
using Brelum::SerializerMed::SaveWrapper;

// The cell that carries the blocks stands under sceneRoot rather than under world, so saving
// world's children does not take the blocks along.
struct SnapshotBlocks : SnapshotTest {
    engine::Node* blocks = nullptr;
    void SetUp() override {
        SnapshotTest::SetUp();
        blocks = engine::Node::Create("Blocks", sceneRoot);
    }
    // Runs a frame-stepped block to its end.
    void Run(Brelum::PFunction* block) {
        // Trig may return before the work is done, so the results are read only after three engine
        // frames. LoadWrapper finishes inside Trig, and the tests trigger it directly.
        block->Trig();
        eng.Run(3);
    }
};

TEST_F(SnapshotBlocks, SaverPlacesTheCellUnderWorldAndPutsItBack) {
    engine::Node* outer = engine::Node::Create("Outer", world);
    outer->transform()->setLocalPosition({10, 0, 0});
    outer->transform()->setLocalScale({2, 2, 2});
    // Before and After put Deep at index 1 of three. A restore that merely appended the cell would
    // leave it at index 2.
    engine::Node::Create("Before", outer);
    engine::Node* deep = engine::Node::Create("Deep", outer);
    engine::Node::Create("After", outer);
    deep->transform()->setLocalPosition({1, 1, 0});
    // Outer at (10, 0, 0) with scale 2 places the local point (1, 1, 0) at (12, 2, 0).
    const engine::Vector3 placed = deep->transform()->position();

    auto* saver = blocks->AddComponent<Saver>();
    saver->cell = deep;
    Run(saver);
    ASSERT_NE(saver->blk, nullptr);
    ASSERT_FALSE(saver->blk->bytesArray.empty());
    // Saving moves the cell under World for a while, so parent, index and placement must all be as
    // they were.
    EXPECT_EQ(deep->parent(), outer);
    EXPECT_EQ(deep->siblingIndex(), 1);
    EXPECT_EQ(deep->transform()->position(), placed);

    // The snapshot was taken directly under World: the root carries its world placement.
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    MemoryStream s = Stream(saver->blk->bytesArray);
    std::vector<engine::Node*> cells = Deserializer::DeserializeBlk(s, target);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->transform()->localPosition(), placed);
    // Deep's own scale is 1; the 2 comes from Outer and is folded into the root of the snapshot.
    EXPECT_EQ(cells[0]->transform()->localScale(), (engine::Vector3{2, 2, 2}));
}

TEST_F(SnapshotBlocks, AFailedSaveGivesNoBytesAndPutsTheCellBack) {
    engine::Node* outer = engine::Node::Create("Outer", world);
    engine::Node* cell = engine::Node::Create("Cell", outer);
    engine::Node::Create("Sibling", outer);
    cell->AddComponent<Unregistered>();  // a component no snapshot can name
    // Save answers a failure with an empty image and a log entry, not an exception, and callers
    // have to test for empty.
    Bytes image = Saver::Save(cell);
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(logged("cannot be written"), 1);
    EXPECT_EQ(cell->parent(), outer);
    // Index 0 with Sibling behind it: appending the cell on the way back would give 1.
    EXPECT_EQ(cell->siblingIndex(), 0);

    // Without a World cell there is nothing to save under: an error, no image.
    log.clear();
    // Lone is made without a parent, so there is no World above Leaf.
    engine::Node* lone = engine::Node::Create("Lone");
    engine::Node* leaf = engine::Node::Create("Leaf", lone);
    EXPECT_TRUE(Saver::Save(leaf).empty());
    EXPECT_EQ(logged("has no World cell"), 1);
    EXPECT_EQ(leaf->parent(), lone);
}

TEST_F(SnapshotBlocks, SaveWrapperAndLoadWrapper) {
    engine::Node* a = engine::Node::Create("A", world);
    engine::Node* b = engine::Node::Create("B", world);
    // An inactive cell that A refers to: the load has to keep the flag and lead the reference to
    // the new B, not to the original.
    b->SetActive(false);
    a->AddComponent<Probe>()->other = b;
    auto* trigger = a->AddComponent<Brelum::Trigger>();
    (void)trigger;

    auto* save = blocks->AddComponent<SaveWrapper>();
    save->world = world;
    Run(save);
    ASSERT_NE(save->blk, nullptr);
    ASSERT_FALSE(save->blk->bytesArray.empty());
    EXPECT_EQ(world->childCount(), 2) << "nothing is moved";

    engine::Node* elsewhere = engine::Node::Create("Elsewhere", sceneRoot);
    auto* load = blocks->AddComponent<LoadWrapper>();
    load->world = elsewhere;
    load->blk = save->blk;
    load->Trig();
    EXPECT_TRUE(load->checkedBlk);
    ASSERT_EQ(elsewhere->childCount(), 2);
    EXPECT_EQ(elsewhere->GetChild(0)->name(), "A");
    EXPECT_FALSE(elsewhere->GetChild(1)->activeSelf());
    EXPECT_EQ(elsewhere->GetChild(0)->GetComponent<Probe>()->other.get(), elsewhere->GetChild(1));
    EXPECT_NE(elsewhere->GetChild(0)->GetComponent<Brelum::Trigger>(), nullptr);
    load->ClearBlk();
    EXPECT_EQ(load->blk, nullptr);

    // A world with no children gives an image of zero snapshots.
    engine::Node* empty = engine::Node::Create("Empty", sceneRoot);
    save->world = empty;
    Run(save);
    // The version 100 is followed by four counts, all zero: types, members, a further table and
    // snapshots.
    EXPECT_EQ(Gunzip(save->blk->bytesArray), Raw().i32(100).i32(0).i32(0).i32(0).i32(0).b);

    // No world: a new, empty Blk.
    save->world = nullptr;
    // The missing-world message is checked with debug on.
    save->debug = true;
    Run(save);
    // The block puts a new Blk in place of the earlier one, so an image from the last run cannot
    // be mistaken for the result.
    ASSERT_NE(save->blk, nullptr);
    EXPECT_TRUE(save->blk->bytesArray.empty());
    EXPECT_EQ(logged("Missing world GO. Stoped."), 1);
}

TEST_F(SnapshotBlocks, LoadWrapperRefusals) {
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    auto* load = blocks->AddComponent<LoadWrapper>();
    load->debug = true;
    // One version above the 100 that the saver writes.
    load->blk = std::make_shared<Brelum::Blk>(Gzip(Raw().i32(101).i32(0).i32(0).i32(0).i32(0).b));
    load->Trig();
    // The missing world is reported first, although the image would be refused as well.
    EXPECT_EQ(logged("Missing source GO. Stoped."), 1);
    load->world = target;
    load->Trig();  // a newer version: nothing built, silently
    EXPECT_FALSE(load->checkedBlk);
    EXPECT_EQ(target->childCount(), 0);
    load->blk = std::make_shared<Brelum::Blk>();
    load->Trig();
    EXPECT_EQ(logged("blk is null or empty. Stoped."), 1);
    // The refusals so far are plain messages and not errors.
    EXPECT_EQ(logged("Error"), 0);

    // A damaged image: accepted by its version, then refused with the error; nothing built.
    Raw cut;
    // The version is followed by a count of five types and then nothing. The version check passes
    // because it reads only the first number, and the load fails when the table runs out.
    cut.i32(100).i32(5);
    load->blk = std::make_shared<Brelum::Blk>(Gzip(cut.b));
    load->Trig();
    EXPECT_TRUE(load->checkedBlk);
    EXPECT_EQ(logged("The snapshot cannot be read"), 1);
    EXPECT_EQ(target->childCount(), 0);
}

TEST_F(SnapshotBlocks, BlockLoaderAndLoader) {
    engine::Node* model = engine::Node::Create("Model", world);
    model->AddComponent<Probe>()->label = "stored";
    Bytes image = Saver::Save(model);
    ASSERT_FALSE(image.empty());
    // With the original gone, the probe found later can only have been built from the image.
    engine::Object::DestroyImmediate(model);

    engine::Node* carrier = engine::Node::Create("Carrier", world);
    auto* loader = carrier->AddComponent<BlockLoader>();
    EXPECT_EQ(loader->CreateBlock(), nullptr) << "no bytes yet";
    EXPECT_FALSE(loader->checkedBlock);
    loader->setAsset(image, true);
    // The hash is that of the bytes just set, so it has to be taken after setAsset.
    loader->filename = loader->getCurrentHash();

    auto* drive = blocks->AddComponent<Loader>();
    drive->block = carrier;
    Run(drive);
    ASSERT_NE(drive->instance.get(), nullptr);
    EXPECT_TRUE(loader->checkedBlock);
    // The instance becomes a sibling of the carrier, not its child.
    EXPECT_EQ(drive->instance->parent(), world);
    EXPECT_EQ(drive->instance->GetComponent<Probe>()->label, "stored");

    // A cell without a block loader leaves the instance none.
    drive->block = blocks;
    // The second run must also clear the instance left by the first.
    Run(drive);
    EXPECT_EQ(drive->instance.get(), nullptr);
}

TEST_F(SnapshotBlocks, SetPositionMovesTheGroupByItsMergedBoxes) {
    engine::Node* a = engine::Node::Create("A", world);
    engine::Node* b = engine::Node::Create("B", world);
    engine::Node* c = engine::Node::Create("C", world);
    a->AddComponent<engine::BoxCollider>()->setSize({2, 2, 2});
    b->AddComponent<engine::BoxCollider>()->setSize({2, 2, 2});
    b->transform()->setPosition({4, 0, 0});
    c->transform()->setPosition({1, 1, 1});
    // A spans -1 to 1 in x and B spans 3 to 5. Moving the merged centre to (10, 10, 0) shifts each
    // cell by (8, 10, 0). C has no collider and does not widen the box, but it moves too, from (1,
    // 1, 1) to (9, 11, 1).
    BlockLoader::SetPosition({a, b, c}, {10, 10, 0});
    // The merged box ran from -1 to 5 in x: its centre (2, 0, 0) lands on the point.
    EXPECT_EQ(a->transform()->position(), (engine::Vector3{8, 10, 0}));
    EXPECT_EQ(b->transform()->position(), (engine::Vector3{12, 10, 0}));
    EXPECT_EQ(c->transform()->position(), (engine::Vector3{9, 11, 1}));
}

}  // namespace
}  // namespace snap
