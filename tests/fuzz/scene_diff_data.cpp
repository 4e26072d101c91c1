// The scene diff reader's description: any text as "data.json", zipped as a
// saver would and applied to the fixture world.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "persistence/scene_diff_format.hpp"
#include "platform/zip_archive.hpp"
#include "tests/fuzz/scene_diff_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::DiffWorld* w = new fuzz::DiffWorld();
    engine::ZipWriter zip;
    std::vector<std::uint8_t> archive;
    if (!zip.Add(Brelum::SceneDiff::kDataEntry, data, size, 1) || !zip.Finish(archive)) std::abort();
    w->load(Brelum::Bytes(archive.begin(), archive.end()));
    return 0;
}
