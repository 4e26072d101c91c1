/*
 * Feeds hand-set memory readings to the LowMemory block and checks when it unloads unused assets,
 * what it logs and which frame rate it applies. A test writes mem.allocated, calls Trig to make
 * the block take that reading, then compares the block's baseline, the engine's unload counter and
 * the captured log. Low-memory events reach the block by a second path, a subscription held only
 * while it is enabled. The frame rate is static state shared by the blocks, so the fixture resets
 * it before each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "persistence/memory_watchdog.hpp"
#include "platform/application.hpp"
#include "platform/memory.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"
#include "support.hpp"

using namespace Brelum;
using Analytics::LowMemory;

namespace {

constexpr std::int64_t MB = 1024 * 1024;  // the engine counts memory in binary megabytes

struct Watchdog : pt::PersistenceTest {
    engine::Memory& mem = eng.service<engine::Memory>();
    void SetUp() override {
        pt::PersistenceTest::SetUp();
        DNA::staticDNA().erase(engine::TypeOf<LowMemory>());
        // This static outlives a test's engine; without the reset, the 30 set by one test would
        // still stand in the next.
        LowMemory::_targetFrameRate = -1;
    }
    LowMemory* watchdog(bool autoClean = true) {
        // The node is active, so the block is enabled inside AddComponent and takes its baseline
        // there. Set mem.allocated before calling this helper.
        auto* w = engine::Node::Create("watchdog")->AddComponent<LowMemory>();
        w->autoClean = autoClean;
        return w;
    }
    int lowMemoryListeners() { return eng.service<engine::Application>().lowMemoryListenerCount(); }
};

}  // namespace

TEST_F(Watchdog, CleansFromTenPercentAboveTheLowestReading) {
    mem.allocated = 200 * MB;
    auto* w = watchdog();
    EXPECT_EQ(w->memory, 200 * MB);
    // The rows share one watchdog, so their order matters and cleans is a running total. After the
    // clean at 220 the threshold is 242, so 241 passes; after the drop to 150 it is 165, so 164
    // passes and 165 cleans.
    struct Step {
        std::int64_t reading;
        int cleans;
        std::int64_t lowest;
    } steps[] = {
        {210 * MB, 0, 200 * MB},
        {220 * MB - 1000, 0, 200 * MB},
        {220 * MB, 1, 220 * MB},  // the threshold itself cleans; growth is measured from here on
        {230 * MB, 1, 220 * MB},
        {241 * MB, 1, 220 * MB},
        {150 * MB, 1, 150 * MB},  // the lowest point moves down
        {164 * MB, 1, 150 * MB},
        {165 * MB, 2, 165 * MB},
    };
    for (const Step& s : steps) {
        mem.allocated = s.reading;
        w->Trig();
        EXPECT_EQ(w->actualmemory, s.reading);
        EXPECT_EQ(mem.unloadUnusedCount, s.cleans) << s.reading;
        EXPECT_EQ(w->memory, s.lowest) << s.reading;
    }
    EXPECT_TRUE(log.contains("Memory has Grown up to 10%\nCleaning"));
    EXPECT_EQ(Count(log.text(), "MEMORY SUM UP"), 2);
    // The report counts in millions of bytes: 220 * 1,048,576 = 230,686,720, printed as 230.7.
    EXPECT_TRUE(log.contains("allocated : 230.7Mo | reserved : "));
}

TEST_F(Watchdog, WithoutAutoCleanOnlyTheLowMemoryEventCleans) {
    mem.allocated = 100 * MB;
    auto* w = watchdog(false);
    w->targetFrameRate = 24;
    // The block was enabled before its rate was assigned, so the 24 is published by hand for Trig
    // to apply.
    w->SetStatic();
    mem.allocated = 90 * MB;
    w->Trig();
    mem.allocated = 500 * MB;
    w->Trig();
    EXPECT_EQ(w->memory, 90 * MB);
    EXPECT_EQ(w->actualmemory, 500 * MB);
    // 500 is far above 99, ten percent over the baseline of 90. With no clean to move the baseline
    // up, the growth stays reported.
    EXPECT_TRUE(w->MemoryHasGrown());
    EXPECT_EQ(mem.unloadUnusedCount, 0);
    EXPECT_EQ(eng.clock.targetFrameRate, 24);
    eng.SendLowMemory();
    EXPECT_EQ(mem.unloadUnusedCount, 1);
    EXPECT_TRUE(log.contains("Low Memory Detected"));
}

TEST_F(Watchdog, HearsLowMemoryOnceWhileEnabledAndNeverOnceDestroyed) {
    auto* w = watchdog(false);
    w->unloadSprites = true;
    EXPECT_EQ(lowMemoryListeners(), 1);
    // Enable, disable, enable: still one subscription.
    w->setEnabled(false);
    EXPECT_EQ(lowMemoryListeners(), 0);
    eng.SendLowMemory();
    EXPECT_EQ(mem.unloadUnusedCount, 0);  // a disabled watchdog does not clean
    w->setEnabled(true);
    w->setEnabled(false);
    w->setEnabled(true);
    EXPECT_EQ(lowMemoryListeners(), 1);
    engine::Sprite* a = engine::Sprite::Create(engine::Texture2D::Create(4, 4), {0, 0, 4, 4});
    a->setName("icon-a");
    // A sprite without a texture is still unloaded by name.
    engine::Sprite::Create(nullptr, {0, 0, 1, 1})->setName("icon-b");
    eng.SendLowMemory();
    EXPECT_EQ(Count(log.text(), "Low Memory Detected"), 1);
    EXPECT_EQ(mem.unloadUnusedCount, 1);
    EXPECT_EQ(mem.unloaded, (std::vector<std::string>{"icon-a", "icon-b"}));
    EXPECT_TRUE(log.contains("icon-a"));

    // Destroyed: the subscription goes with it.
    engine::Object::DestroyImmediate(w);
    EXPECT_EQ(lowMemoryListeners(), 0);
    log.clear();
    eng.SendLowMemory();
    EXPECT_FALSE(log.contains("Low Memory Detected"));
    EXPECT_EQ(mem.unloadUnusedCount, 1);
}

TEST_F(Watchdog, TheFirstWatchdogsFrameRateIsSharedAndAppliedAtEveryRun) {
    // Settings are authored before the first enable: the cells start inactive.
    auto make = [](const char* name, int rate) {
        engine::Node* n = engine::Node::Create(name);
        n->SetActive(false);
        auto* w = n->AddComponent<LowMemory>();
        w->targetFrameRate = rate;
        return w;
    };
    auto* a = make("a", 30);
    auto* b = make("b", 60);
    // Activation order decides the shared rate: a publishes 30 first, so b's own 60 is overwritten
    // when b is enabled.
    a->node()->SetActive(true);
    b->node()->SetActive(true);
    EXPECT_EQ(b->targetFrameRate, 30);
    EXPECT_EQ(LowMemory::_targetFrameRate, 30);
    EXPECT_EQ(eng.clock.targetFrameRate, -1);  // not at enable
    b->Trig();
    EXPECT_EQ(eng.clock.targetFrameRate, 30);
    // Another owner of the frame rate wins until the next run.
    eng.clock.targetFrameRate = 300;
    a->Trig();
    EXPECT_EQ(eng.clock.targetFrameRate, 30);
}

TEST_F(Watchdog, DebugModeReportsAfterItsIntervalOneAtATime) {
    auto* w = watchdog(false);
    w->debug = true;
    w->debugFrequency = 2;
    engine::Texture2D::Create(10, 10);
    engine::Mesh::Create();
    // Trig runs on every frame, yet a pending report is not doubled or restarted. Frame 60 is
    // about one second in, halfway through the two-second interval.
    for (int frame = 0; frame < 150; ++frame) {
        w->Trig();
        eng.Step();
        if (frame == 60) {
            EXPECT_TRUE(w->reportPending());
            EXPECT_FALSE(log.contains("MEMORY SUM UP"));
        }
    }
    // 2 seconds at 60 frames a second: one report by frame 150, and the next one pending.
    EXPECT_EQ(Count(log.text(), "MEMORY SUM UP"), 1);
    EXPECT_TRUE(w->reportPending());
    EXPECT_TRUE(log.contains("Texture : 1 / "));
    EXPECT_TRUE(log.contains("Mesh : 1 / "));
    EXPECT_TRUE(log.contains("Material : 0 / 0o"));
    EXPECT_TRUE(log.contains("Managed heap used : "));
    EXPECT_EQ(LowMemory::Count<engine::Texture>(), 1);
    EXPECT_EQ(LowMemory::Size<engine::Texture>(), engine::Memory::RuntimeMemorySize(engine::Memory::LoadedObjects<engine::Texture>()[0]));
}
