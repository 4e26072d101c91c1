// The asset pack reader: pack files come from outside (downloads, copies), so
// their lengths and names are outside text.
//
// The first byte picks the form: even, the rest of the input is the pack file
// itself (gzip, damaged or not); odd, the rest is the content of a pack, which
// is deflated first so that the record reader sees every record form. Every
// record handed out has a plain file name; a pack written from the records
// read is read back as the same records.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "persistence/asset_folders.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

Brelum::Bytes Gzip(const std::uint8_t* data, std::size_t size) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    Brelum::Bytes out(deflateBound(&z, static_cast<uLong>(size)) + 32);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TheEngine();
    if (size == 0) return 0;
    Brelum::Bytes pack = (data[0] & 1) ? Gzip(data + 1, size - 1) : Brelum::Bytes(data + 1, data + size);

    std::vector<Brelum::Pack::Record> records;
    std::string error;
    bool whole = Brelum::Pack::ReadRecords(
        pack, [&](Brelum::Pack::Record&& r) { records.push_back(std::move(r)); }, &error);
    if (whole != error.empty()) std::abort();
    for (const auto& r : records)
        if (!Brelum::AssetManager::IsPlainFileName(r.name)) std::abort();

    std::vector<Brelum::Pack::Record> again;
    if (!Brelum::Pack::ReadRecords(Brelum::Pack::WriteRecords(records),
                                   [&](Brelum::Pack::Record&& r) { again.push_back(std::move(r)); }))
        std::abort();
    if (again.size() != records.size()) std::abort();
    for (std::size_t i = 0; i < again.size(); ++i)
        if (again[i].name != records[i].name || again[i].data != records[i].data) std::abort();
    return 0;
}
