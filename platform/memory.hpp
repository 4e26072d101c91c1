// Memory statistics of the engine, the loaded objects of a type, and unloading.
//
// Readings are in bytes. Each one is measured unless it is set (tests and the
// player set them to stand for a device's figures):
//   allocated        the engine's allocated memory: the run-time sizes of every
//                    live asset (textures, sprites, meshes, materials, ...)
//   reserved         memory reserved from the system: `allocated` rounded up
//                    to whole blocks of 4 MiB
//   unusedReserved   reserved - allocated
//   heapUsed/heapSize  the process heap in use and in total (the allocator's count)
//
// Unloading is headless: UnloadAsset records the object (its name in
// `unloaded`), UnloadUnusedAssets counts its calls; neither destroys anything,
// since an unloaded asset of a real engine comes back from storage on its next use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/render.hpp"

namespace engine {

class Memory : public Service {
public:
    std::optional<std::int64_t> allocated, reserved, unusedReserved, heapUsed, heapSize;

    std::int64_t TotalAllocatedMemory() const;
    std::int64_t TotalReservedMemory() const;
    std::int64_t TotalUnusedReservedMemory() const;
    std::int64_t HeapUsedSize() const;
    std::int64_t HeapSize() const;

    // The run-time size of one object in bytes (its own storage and its buffers).
    static std::int64_t RuntimeMemorySize(const Object* o);
    // Every loaded asset of type T, also those no scene uses.
    template <class T>
    static std::vector<T*> LoadedObjects() {
        Engine* e = Engine::current();
        return e ? e->service<Assets>().all<T>() : std::vector<T*>{};
    }

    void UnloadAsset(Object* o);
    void UnloadUnusedAssets() { ++unloadUnusedCount; }
    std::vector<std::string> unloaded;  // names of the objects UnloadAsset was given
    int unloadUnusedCount = 0;

    // The current engine's memory service (null without an engine).
    static Memory* current() {
        Engine* e = Engine::current();
        return e ? &e->service<Memory>() : nullptr;
    }
};

}  // namespace engine
