/*
 * Plays a bundled scene for three frames with its input script, then checks through the log and
 * the static asset store that two blocks share one loaded asset. The store is emptied before the
 * scene loads and again at the end, so neither earlier tests nor later ones see its content.
 */
#include <gtest/gtest.h>

#include <string>

#include "persistence/crypt.hpp"
#include "persistence/memory_manager.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "platform/storage.hpp"

namespace {
// Moves on by one character after each match, so overlapping matches count too: "aa" occurs twice
// in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

// Two store blocks load one key from the read-only Assets folder in the same
// frame: the first reads the file, the second waits for the key's lock and
// finds the bytes in the store.
TEST(AssetStoreExample, TwoBlocksLoadOneKeyOnce) {
    Brelum::MemoryManager::ResetStatics();
    const std::string dir = std::string(BRELUM_SOURCE_DIR) + "/examples/";
    // The SHA-256 of the asset's bytes in hexadecimal, as the last check recomputes it; a changed
    // file needs a new key here.
    const std::string key = "9a5d2d2d3a6099a70802770e80980b88c7d3811f07bd73ceddfa6249bdcedb22";
    engine::Engine eng;
    eng.service<engine::Storage>().setRoot(dir + "asset_store");
    engine::Input& input = eng.service<engine::Input>();
    std::string error;
    ASSERT_TRUE(input.LoadScript(dir + "asset_store.input", error)) << error;
    engine::LogCapture log;
    ASSERT_TRUE(engine::SceneFile::Load(dir + "asset_store.json", error)) << error;
    eng.Run(3);

    EXPECT_EQ(Count(log.text(), "Trying to Load "), 1) << log.text();
    EXPECT_EQ(Count(log.text(), "data loaded from local database "), 1) << log.text();
    EXPECT_EQ(Count(log.text(), "| Error   |"), 0) << log.text();
    auto blocks = engine::Node::Find("Pictures")->GetComponents<Brelum::MemoryManager>();
    ASSERT_EQ(blocks.size(), 2u);
    for (auto* b : blocks) EXPECT_EQ(b->getCurrentHash(), key);
    Brelum::MemoryManager::Asset* record = nullptr;
    ASSERT_TRUE(Brelum::MemoryManager::TryGetAsset(key, record));
    // One reference for each of the two blocks, though the bytes were read once.
    EXPECT_EQ(record->refCount, 2);
    ASSERT_TRUE(record->data);
    EXPECT_EQ(Brelum::Hash::SHA256ToString(*record->data), key);
    Brelum::MemoryManager::ResetStatics();
}
