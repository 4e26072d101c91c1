// The memory watchdog: a block that watches the memory the engine has
// allocated and frees loaded graphics when it has grown too far or when the
// operating system reports low memory. It also applies the application's
// target frame rate at every run and, in debug mode, writes a memory report
// every `debugFrequency` seconds.
//
// Growth is measured from the lowest reading since the last clean: `memory`
// only goes down between cleans and is raised to the current reading at a
// clean. A clean starts when (threshold + 100) x memory / 100 <= the reading
// now, in single precision: with the default 10 % and a lowest reading of
// 200 MB, at the first run that reads 220 MB or more.
//
// The target frame rate is one setting shared by every watchdog through the
// per-type registry: the first one enabled publishes it, later ones adopt it.
//
// The watchdog listens to the platform's low-memory event while it is enabled:
// once, however often it is enabled, and no longer once disabled or destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory.hpp"
#include "platform/task.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum::Analytics {

class LowMemory : public Function {
public:
    int targetFrameRate = -1;  // -1: the platform's default
    static inline int _targetFrameRate = -1;
    bool unloadSprites = false;
    bool autoClean = false;
    float memoryGrowthThresholdPercentage = 10;
    std::int64_t memory = 0;        // the lowest allocated memory since the last clean, in bytes
    std::int64_t actualmemory = 0;  // the reading of the last run
    int debugFrequency = 500;       // seconds between two reports in debug mode

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void SetStatic() override;
    void GetStatic() override;

    void Trig() override;
    bool MemoryHasGrown() const;
    void PrintMemory() const;
    void CleanMemory() const;
    static void SetFrameRate();

    // The loaded objects of type T: how many, the sum of their run-time sizes, and
    // the report line "<simple name> : <count> / <size text>".
    template <class T>
    static int Count() {
        return static_cast<int>(engine::Memory::LoadedObjects<T>().size());
    }
    template <class T>
    static std::int64_t Size() {
        std::int64_t sum = 0;
        for (T* o : engine::Memory::LoadedObjects<T>()) sum += engine::Memory::RuntimeMemorySize(o);
        return sum;
    }
    template <class T>
    static std::string ReportLine(const std::string& simpleName) {
        return simpleName + " : " + std::to_string(Count<T>()) + " / " + SizeText(Size<T>());
    }
    static std::string SizeText(std::int64_t bytes);

    bool reportPending() const { return debugging; }

private:
    bool debugging = false;  // a memory report is pending
    int lowMemoryListener_ = 0;
    engine::Task Report();
    void unsubscribe();
    bool hasGrown(std::int64_t reading) const;
    friend void engine_describe_type(engine::TypeTag<LowMemory>, engine::TypeBuilder<LowMemory>& r);
};

ENGINE_TYPE(LowMemory, Function) {
    r.field("targetFrameRate", &LowMemory::targetFrameRate)
        .staticField("_targetFrameRate", &LowMemory::_targetFrameRate)
        .field("unloadSprites", &LowMemory::unloadSprites)
        .field("autoClean", &LowMemory::autoClean)
        .field("memoryGrowthThresholdPercentage", &LowMemory::memoryGrowthThresholdPercentage)
        .field("memory", &LowMemory::memory)
        .field("actualmemory", &LowMemory::actualmemory)
        .field("debugFrequency", &LowMemory::debugFrequency)
        .field("debugging", &LowMemory::debugging, engine::MemberFlags::NonPublic)
        .method("Trig", &LowMemory::Trig)
        .method("MemoryHasGrown", &LowMemory::MemoryHasGrown)
        .method("PrintMemory", &LowMemory::PrintMemory)
        .method("CleanMemory", &LowMemory::CleanMemory)
        .method("SetFrameRate", &LowMemory::SetFrameRate);
}

}  // namespace Brelum::Analytics
