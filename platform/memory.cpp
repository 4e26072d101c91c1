/*
 * Reports memory figures in bytes, partly estimated from loaded objects and partly read from the C
 * allocator. In the totals and heap figures a value that has been set takes precedence over the
 * computed one, and the reserved and unused totals build on the allocated total, so setting that
 * one shifts them too.
 */
#include "platform/memory.hpp"

#include <malloc.h>

namespace engine {

namespace {
template <class V>
std::int64_t bytesOf(const V& v) {
    // Counts capacity rather than size, so room held for growth is included.
    return static_cast<std::int64_t>(v.capacity() * sizeof(typename V::value_type));
}
}  // namespace

std::int64_t Memory::RuntimeMemorySize(const Object* o) {
    if (!IsAlive(o)) return 0;
    if (auto* t = dynamic_cast<const Texture*>(o)) return static_cast<std::int64_t>(sizeof(Texture)) + bytesOf(t->pixels());
    if (auto* m = dynamic_cast<const Mesh*>(o))
        return static_cast<std::int64_t>(sizeof(Mesh)) + bytesOf(m->vertices) + bytesOf(m->normals) + bytesOf(m->uv) +
               bytesOf(m->uv2) + bytesOf(m->uv3) + bytesOf(m->triangles) + bytesOf(m->colors);
    // Properties are charged a flat 96 bytes each, an estimate rather than a measurement.
    if (auto* m = dynamic_cast<const Material*>(o))
        return static_cast<std::int64_t>(sizeof(Material) + m->properties().size() * 96);
    if (dynamic_cast<const Sprite*>(o)) return static_cast<std::int64_t>(sizeof(Sprite));
    // Other live objects count as a flat 256 bytes.
    return 256;
}

std::int64_t Memory::TotalAllocatedMemory() const {
    if (allocated) return *allocated;
    std::int64_t sum = 0;
    for (Object* o : LoadedObjects<Object>()) sum += RuntimeMemorySize(o);
    return sum;
}

std::int64_t Memory::TotalReservedMemory() const {
    if (reserved) return *reserved;
    constexpr std::int64_t block = 4 << 20;
    std::int64_t a = TotalAllocatedMemory();
    // Rounds up to whole 4 MiB blocks: 5 MiB gives 8 MiB, while 8 MiB and 0 stay unchanged.
    return (a + block - 1) / block * block;
}

std::int64_t Memory::TotalUnusedReservedMemory() const {
    if (unusedReserved) return *unusedReserved;
    return TotalReservedMemory() - TotalAllocatedMemory();
}

std::int64_t Memory::HeapUsedSize() const {
    if (heapUsed) return *heapUsed;
    struct mallinfo2 mi = mallinfo2();
    // hblkhd adds the large blocks that malloc maps separately, which uordblks leaves out.
    return static_cast<std::int64_t>(mi.uordblks + mi.hblkhd);
}

std::int64_t Memory::HeapSize() const {
    if (heapSize) return *heapSize;
    struct mallinfo2 mi = mallinfo2();
    return static_cast<std::int64_t>(mi.arena + mi.hblkhd);
}

// Only records the name of a live object; nothing is freed here.
void Memory::UnloadAsset(Object* o) {
    if (IsAlive(o)) unloaded.push_back(o->name());
}

}  // namespace engine
