/*
 * Checks the engine's memory service and its application-wide events. Memory totals follow the
 * loaded assets until a test stores its own figures in the service, and unload requests are
 * recorded there for reading back. Low-memory and quit notices sent through the engine go to
 * listeners held by the application service, each known by the id it got when added.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/application.hpp"
#include "platform/engine.hpp"
#include "platform/memory.hpp"
#include "platform/render.hpp"

TEST(MemoryStatistics, MeasuredFromLoadedAssetsUnlessSet) {
    engine::Engine eng;
    engine::Memory& m = eng.service<engine::Memory>();
    std::int64_t before = m.TotalAllocatedMemory();
    engine::Texture2D* t = engine::Texture2D::Create(64, 64);
    // At least 64 * 64 * 4 = 16384 bytes, four per pixel. The comparison leaves room for other
    // overhead.
    EXPECT_GE(m.TotalAllocatedMemory() - before, 64 * 64 * 4);
    // The reserved total is a multiple of 4 << 20 = 4194304 bytes, so unused memory is the gap up
    // to it.
    EXPECT_EQ(m.TotalReservedMemory() % (4 << 20), 0);
    EXPECT_EQ(m.TotalUnusedReservedMemory(), m.TotalReservedMemory() - m.TotalAllocatedMemory());
    EXPECT_GE(m.HeapSize(), 0);  // the allocator's count (zero under the address sanitizer)
    EXPECT_EQ(engine::Memory::LoadedObjects<engine::Texture>(), std::vector<engine::Texture*>{t});
    engine::Object::DestroyImmediate(t);
    EXPECT_TRUE(engine::Memory::LoadedObjects<engine::Texture>().empty());
    // No frame has run since the destruction, so the object's memory is still held and the pointer
    // can be passed. A destroyed object counts as 0 bytes.
    EXPECT_EQ(engine::Memory::RuntimeMemorySize(t), 0);

    // From here the stored figures replace the measured ones, and the unused part follows from
    // them: 456 - 123 = 333.
    m.allocated = 123;
    m.reserved = 456;
    EXPECT_EQ(m.TotalAllocatedMemory(), 123);
    EXPECT_EQ(m.TotalUnusedReservedMemory(), 333);
    engine::Sprite* s = engine::Sprite::Create(nullptr, {0, 0, 1, 1});
    s->setName("s");
    m.UnloadAsset(s);
    m.UnloadAsset(nullptr);
    m.UnloadUnusedAssets();
    // Unloading records the asset's name but does not destroy it, and the null request leaves no
    // entry.
    EXPECT_EQ(m.unloaded, std::vector<std::string>{"s"});
    EXPECT_EQ(m.unloadUnusedCount, 1);
    EXPECT_FALSE(s->destroyed());
}

TEST(ApplicationEvents, LowMemoryAndQuittingReachTheirListenersOnce) {
    engine::Engine eng;
    engine::Application& app = eng.service<engine::Application>();
    std::vector<std::string> heard;
    // Captured by reference: the first listener is added before this id is known and reads it only
    // when the event is sent.
    int second = 0;
    int first = app.AddLowMemoryListener([&] {
        heard.push_back("low 1");
        app.RemoveLowMemoryListener(second);  // removed while the event is sent: not called
    });
    second = app.AddLowMemoryListener([&] { heard.push_back("low 2"); });
    int quit = app.AddQuittingListener([&] { heard.push_back("quit"); });
    eng.SendLowMemory();
    eng.SendApplicationQuit();
    EXPECT_EQ(heard, (std::vector<std::string>{"low 1", "quit"}));
    app.RemoveLowMemoryListener(first);
    app.RemoveQuittingListener(quit);
    EXPECT_EQ(app.lowMemoryListenerCount(), 0);
    EXPECT_EQ(app.quittingListenerCount(), 0);
    eng.SendLowMemory();
    EXPECT_EQ(heard.size(), 2u);
}
