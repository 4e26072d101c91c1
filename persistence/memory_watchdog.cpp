/*
 * Compares allocated memory with a baseline and unloads assets when it has grown by a set
 * percentage or when the platform signals low memory. OnEnable takes the first baseline and
 * subscribes to the signal; each Trig then lowers or resets the baseline, cleans if needed, may
 * start a delayed report and applies the shared frame rate.
 */
#include "persistence/memory_watchdog.hpp"

#include <algorithm>

#include "persistence/asset_folders.hpp"
#include "platform/application.hpp"
#include "platform/render.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum::Analytics {

namespace {
engine::Memory& mem() { return engine::Engine::get().service<engine::Memory>(); }
}  // namespace

std::string LowMemory::SizeText(std::int64_t bytes) { return Pack::GentleSizeFormat(bytes, 1); }

void LowMemory::SetStatic() {
    Function::SetStatic();
    // SetFrameRate reads this static copy, so a change to the instance field reaches the clock
    // through here.
    _targetFrameRate = targetFrameRate;
}

void LowMemory::GetStatic() {
    Function::GetStatic();
    targetFrameRate = _targetFrameRate;
}

void LowMemory::OnEnable() {
    OnStaticEnable<LowMemory>();
    memory = mem().TotalAllocatedMemory();
    // A report that never reached its end would leave the flag set and keep Trig from starting
    // another.
    debugging = false;
    if (lowMemoryListener_ == 0) {
        engine::Ref<LowMemory> self(this);
        lowMemoryListener_ = engine::Engine::get().service<engine::Application>().AddLowMemoryListener([self] {
            LowMemory* w = self.get();
            if (!w) return;
            Debugger::LogWarning("Low Memory Detected");
            w->CleanMemory();
        });
    }
}

void LowMemory::unsubscribe() {
    // The zeroed number makes a second call harmless, as when OnDestroy follows OnDisable.
    if (lowMemoryListener_ == 0) return;
    if (engine::Engine* e = engine::Engine::current())
        e->service<engine::Application>().RemoveLowMemoryListener(lowMemoryListener_);
    lowMemoryListener_ = 0;
}

void LowMemory::OnDisable() {
    Function::OnDisable();
    unsubscribe();
}

void LowMemory::OnDestroy() { unsubscribe(); }

// With a threshold of 20 and a baseline of 1000 bytes the limit is 120 * 1000 / 100 = 1200, and a
// reading of exactly 1200 counts as grown. A baseline of 0 makes the limit 0, so any reading does.
bool LowMemory::hasGrown(std::int64_t reading) const {
    // Single precision throughout, as the setting is.
    float limit = (memoryGrowthThresholdPercentage + 100.0f) * static_cast<float>(memory) / 100.0f;
    return limit <= static_cast<float>(reading);
}

bool LowMemory::MemoryHasGrown() const { return hasGrown(mem().TotalAllocatedMemory()); }

void LowMemory::Trig() {
    actualmemory = mem().TotalAllocatedMemory();
    // The baseline follows memory down, so growth is measured from the lowest reading. If 1000
    // falls to 800, a threshold of 20 is met at 960 rather than 1200.
    memory = std::min(memory, actualmemory);
    if (autoClean && hasGrown(mem().TotalAllocatedMemory())) {
        // Raising the baseline to the reading keeps the next Trig from cleaning again at the same
        // level; from 960 the next limit is 1152.
        memory = actualmemory;
        Debugger::LogWarning("Memory has Grown up to " + Text(memoryGrowthThresholdPercentage) + "%", "Cleaning");
        PrintMemory();
        CleanMemory();
    }
    // Report sets `debugging` until it has printed, so repeated Trigs leave one report pending at
    // a time.
    if (debug && !debugging) StartTask(Report(), "memory report");
    SetFrameRate();
}

engine::Task LowMemory::Report() {
    debugging = true;
    co_await engine::WaitForSeconds{static_cast<float>(debugFrequency)};
    PrintMemory();
    debugging = false;
}

void LowMemory::PrintMemory() const {
    engine::Memory& m = mem();
    Debugger::LogWarning("MEMORY SUM UP", "allocated : " + SizeText(m.TotalAllocatedMemory()) +
                                              " | reserved : " + SizeText(m.TotalReservedMemory()) +
                                              " | unused : " + SizeText(m.TotalUnusedReservedMemory()));
    Debugger::LogWarning("Managed heap used : " + SizeText(m.HeapUsedSize()));
    Debugger::LogWarning("Managed heap size : " + SizeText(m.HeapSize()));
    Debugger::LogWarning(ReportLine<engine::Texture>("Texture"));
    Debugger::LogWarning(ReportLine<engine::Mesh>("Mesh"));
    Debugger::LogWarning(ReportLine<engine::Material>("Material"));
}

void LowMemory::CleanMemory() const {
    engine::Memory& m = mem();
    if (unloadSprites)
        for (engine::Sprite* s : engine::Memory::LoadedObjects<engine::Sprite>()) {
            // The name is read before the sprite is unloaded.
            Debugger::Log(s->name());
            m.UnloadAsset(s);
        }
    // Runs after the sprites have been unloaded one by one, and is the whole of the cleaning when
    // `unloadSprites` is off.
    m.UnloadUnusedAssets();
}

void LowMemory::SetFrameRate() {
    if (engine::Engine* e = engine::Engine::current()) e->clock.targetFrameRate = _targetFrameRate;
}

}  // namespace Brelum::Analytics
