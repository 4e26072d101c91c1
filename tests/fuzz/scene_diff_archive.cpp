// The scene diff reader's archive: any bytes as the zip archive of a saved
// world. Small caps keep each input quick; the checks are the same.
#include <cstdint>

#include "tests/fuzz/scene_diff_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::DiffWorld* w = new fuzz::DiffWorld();
    Brelum::SerializerLitLoad::maxEntries = 64;
    Brelum::SerializerLitLoad::maxEntrySize = 1 << 20;
    Brelum::SerializerLitLoad::maxTotalSize = 4 << 20;
    w->load(Brelum::Bytes(data, data + size));
    return 0;
}
