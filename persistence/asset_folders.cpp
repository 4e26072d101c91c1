/*
 * Builds paths under the read-only data folder, loads and saves single assets there, and bundles
 * the Assets folder into one gzip stream and back. A pack is a plain run of records, each a data
 * length, the data, a name length and the name, with no header or record count. PackAssets and
 * WriteRecords produce that layout; ReadRecords decodes it and hands each accepted record to a
 * callback, which UnPackAssets uses to write files. Because the name follows the data, a reader
 * holds the whole content before it can judge the name.
 */
#include "persistence/asset_folders.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "persistence/gzip.hpp"
#include "platform/engine.hpp"
#include "platform/storage.hpp"
#include "platform/value.hpp"
#include "runtime/composite_format.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"

namespace fs = std::filesystem;

namespace Brelum {

namespace {

// The read-only data folder of the current engine's storage (of the default root without one), absolute.
std::string readOnlyRoot() {
    // Asked afresh on each call, so the paths follow the engine that is current at that moment.
    std::string root;
    if (engine::Engine* e = engine::Engine::current())
        root = e->service<engine::Storage>().readOnlyDataPath();
    else
        root = engine::Storage().readOnlyDataPath();
    std::error_code ec;
    fs::path abs = fs::absolute(root, ec);
    // If no absolute form can be made, the folder is returned as the storage gave it.
    return ec ? root : abs.lexically_normal().string();
}

// Writes four bytes, lowest first, whatever the machine's own byte order: 300 becomes 2C 01 00 00.
// readLength in ReadRecords relies on this order.
void putLength(std::string& out, std::int32_t n) {
    auto u = static_cast<std::uint32_t>(n);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

// ---------------- AssetManager ----------------

std::string AssetManager::rootpath() { return readOnlyRoot(); }
std::string AssetManager::assetpath() { return GetFilePath(rootpath(), "Assets"); }
std::string AssetManager::varpath() { return GetFilePath(rootpath(), "VAR"); }
std::string AssetManager::projectpath() { return GetFilePath(rootpath(), "Projects"); }

std::string AssetManager::GetFilePath(const std::string& path, const std::string& filename) {
    // Only joins; LoadAsset, SaveAsset and ReadRecords check a name before it gets here.
    return path + "/" + filename;
}
std::string AssetManager::AssetFilePath(const std::string& filename) { return GetFilePath(assetpath(), filename); }
std::string AssetManager::VarFilePath(const std::string& filename) { return GetFilePath(varpath(), filename); }
std::string AssetManager::ProjectFilePath(const std::string& filename) { return GetFilePath(projectpath(), filename); }

bool AssetManager::IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length of 3 keeps the zero byte in the set; without it the view would end
    // before that character.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    // Two dots in a row are refused anywhere, so "a..b" fails as well.
    return name.find("..") == std::string_view::npos;
}

std::optional<Bytes> AssetManager::LoadAsset(const std::string& filename) {
    if (!IsPlainFileName(filename)) {
        Debugger::LogError("AssetManager refuses the file name \"" + filename + "\": not a plain file name");
        return std::nullopt;
    }
    std::string path = AssetFilePath(filename);
    auto bytes = engine::Storage::ReadAllBytes(path);
    if (!bytes) {
        Debugger::LogError("AssetManager cannot read " + path);
        return std::nullopt;
    }
    return ToBytes(*bytes);
}

bool AssetManager::SaveAsset(const std::string& filename, ByteSpan rawdata, bool overwrite) {
    if (!IsPlainFileName(filename)) {
        Debugger::LogError("AssetManager refuses the file name \"" + filename + "\": not a plain file name");
        return false;
    }
    std::string path = AssetFilePath(filename);
    // Declining to replace a file returns false without a log entry, unlike the failures of this
    // method.
    if (!overwrite && engine::Storage::Exists(path)) return false;
    std::error_code ec;
    // The error code is not looked at: if the folder is not there, the write below fails and is
    // logged.
    fs::create_directories(assetpath(), ec);
    if (!engine::Storage::WriteAllBytes(path, ToText(rawdata))) {
        Debugger::LogError("AssetManager cannot write " + path);
        return false;
    }
    return true;
}

// ---------------- Pack ----------------

std::string Pack::rootpath() { return readOnlyRoot(); }
std::string Pack::localpath() { return AssetManager::GetFilePath(rootpath(), "Assets"); }

Bytes Pack::WriteRecords(const std::vector<Record>& records) {
    Bytes out;
    GzipWriter gz([&out](const char* p, size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    // Data "hi" named "a" takes 11 bytes before compression: 02 00 00 00, the two letters, 01 00
    // 00 00, and the one letter.
    for (const Record& r : records) {
        std::string len;
        putLength(len, static_cast<std::int32_t>(r.data.size()));
        gz.write(len.data(), len.size());
        gz.write(r.data.data(), r.data.size());
        len.clear();
        putLength(len, static_cast<std::int32_t>(r.name.size()));
        gz.write(len.data(), len.size());
        gz.write(r.name.data(), r.name.size());
    }
    // Must come before `out` is returned, as the gzip stream is complete only once it is finished.
    gz.finish();
    return out;
}

// Succeeds only when the stream ends exactly between two records. Records passed to `each` before
// damage is met are not taken back, so a caller may have acted on some of them when this returns
// false.
bool Pack::ReadRecords(ByteSpan pack, const std::function<void(Record&&)>& each, std::string* error) {
    GzipReader gz(pack);
    int index = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = "record " + std::to_string(index + 1) + ": " + what;
        return false;
    };
    auto readLength = [&](std::int32_t& n, bool& none) -> bool {
        unsigned char b[4];
        size_t got = gz.read(b, 4);
        // Tells a clean end, with no byte at all and no decoder failure, from a length cut after
        // one to three bytes.
        none = got == 0 && !gz.failed();
        if (got != 4) return false;
        n = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                      (static_cast<std::uint32_t>(b[2]) << 16) |
                                      (static_cast<std::uint32_t>(b[3]) << 24));
        return true;
    };
    // Reads exactly n bytes, growing the buffer only as the bytes arrive: a false
    // length cannot make it reserve more than the stream really holds.
    auto readExactly = [&](Bytes& into, std::int32_t n) -> bool {
        into.clear();
        size_t want = static_cast<size_t>(n);
        while (into.size() < want) {
            // Steps of at most 1 MiB: a length of 2500000 is read as 1048576, 1048576 and 402848
            // bytes.
            size_t step = std::min<size_t>(want - into.size(), 1 << 20);
            size_t at = into.size();
            into.resize(at + step);
            size_t got = gz.read(into.data() + at, step);
            // Drops the part that was not filled, so the size quoted in the error message is what
            // really arrived.
            into.resize(at + got);
            if (got < step) return false;
        }
        return true;
    };
    for (;; ++index) {
        std::int32_t n = 0, m = 0;
        bool none = false;
        if (!readLength(n, none)) {
            if (none) return true;  // the content ended after the last record
            return fail(gz.failed() ? gz.error() : "cut inside the data length");
        }
        // Tested before readExactly, where a negative length would turn into a huge unsigned size.
        if (n < 0) return fail("negative data length " + std::to_string(n));
        Record r;
        if (!readExactly(r.data, n))
            return fail(gz.failed() ? gz.error()
                                    : "cut inside the data (" + std::to_string(r.data.size()) + " of " +
                                          std::to_string(n) + " bytes)");
        // An end of content here is a cut even if it is a clean one, because data without a name
        // is no record.
        if (!readLength(m, none)) return fail(gz.failed() ? gz.error() : "cut before the name length");
        if (m < 0 || m > kMaxNameLength) return fail("bad name length " + std::to_string(m));
        Bytes name;
        if (!readExactly(name, m)) return fail(gz.failed() ? gz.error() : "cut inside the name");
        r.name = ToText(name);
        if (!AssetManager::IsPlainFileName(r.name)) {
            if (debug) Debugger::LogWarning("Pack skips the record named \"" + r.name + "\": not a plain file name");
            // The record has been read in full, so the stream stands at the next one, and the
            // index still counts the one skipped.
            continue;
        }
        each(std::move(r));
    }
}

// Packs the regular files directly in the folder, not those in subfolders; a missing folder gives
// a pack without records. A file that cannot be read or is too large is left out and makes the
// result false, but the others are still packed.
bool Pack::PackAssets(const std::string& packname) {
    const std::string folder = localpath();
    std::error_code ec;
    std::vector<fs::path> files;
    if (fs::is_directory(folder, ec)) {
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the record order depend on the paths alone.
    std::sort(files.begin(), files.end());
    fs::path target = fs::absolute(packname, ec);

    // Opened after the listing, so a newly created pack is not among the files; an older one of
    // the same name can be, and the comparison in the loop catches it.
    std::ofstream out(packname, std::ios::binary | std::ios::trunc);
    if (!out) {
        Debugger::LogError("Pack cannot write " + packname);
        return false;
    }
    GzipWriter gz([&out](const char* p, size_t n) {
        out.write(p, static_cast<std::streamsize>(n));
        return static_cast<bool>(out);
    });
    bool ok = true;
    for (const fs::path& file : files) {
        if (fs::equivalent(file, target, ec)) continue;  // the pack itself, when written into the folder
        std::string name = file.filename().string();
        auto data = engine::Storage::ReadAllBytes(file.string());
        if (!data) {
            Debugger::LogError("Pack cannot read " + file.string());
            ok = false;
            continue;
        }
        if (data->size() > static_cast<size_t>(INT32_MAX)) {
            Debugger::LogError("Pack leaves out " + name + ": larger than a record can hold");
            ok = false;
            continue;
        }
        if (debug) Debugger::Log("File " + name);
        std::string len;
        putLength(len, static_cast<std::int32_t>(data->size()));
        // `ok` stands last so that the writes still run after an earlier file has failed, while
        // that failure stays in the result.
        ok = gz.write(len.data(), 4) && gz.write(data->data(), data->size()) && ok;
        len.clear();
        putLength(len, static_cast<std::int32_t>(name.size()));
        ok = gz.write(len.data(), 4) && gz.write(name.data(), name.size()) && ok;
        if (debug)
            Debugger::Log("File " + name + " compressing",
                          GentleSizeFormat(static_cast<std::int64_t>(data->size()), 3));
    }
    ok = gz.finish() && ok;
    // Closing flushes what is still buffered, so testing the stream afterwards also catches a
    // write that fails only at the end.
    out.close();
    if (!out) {
        Debugger::LogError("Pack cannot write " + packname);
        return false;
    }
    return ok;
}

bool Pack::UnPackAssets(const std::string& packname) {
    auto bytes = engine::Storage::ReadAllBytes(packname);
    if (!bytes) {
        Debugger::LogError("Pack cannot read " + packname);
        return false;
    }
    const std::string folder = localpath();
    std::error_code ec;
    fs::create_directories(folder, ec);
    bool written = true;
    std::string error;
    // Files are written as records are decoded: those before a damaged spot stay on disk. A file
    // that cannot be written does not stop the rest, but it makes the result false.
    bool ok = ReadRecords(AsBytes(*bytes), [&](Record&& r) {
        if (debug) Debugger::Log("File " + r.name);
        if (!engine::Storage::WriteAllBytes(AssetManager::GetFilePath(folder, r.name), ToText(r.data))) {
            Debugger::LogError("Pack cannot write " + AssetManager::GetFilePath(folder, r.name));
            written = false;
        }
        if (debug)
            Debugger::Log("File " + r.name + " uncompressing",
                          GentleSizeFormat(static_cast<std::int64_t>(r.data.size()), 3));
    }, &error);
    if (!ok) Debugger::LogError("Pack " + packname + " is damaged, unpacking stopped", error);
    return ok && written;
}

// Rounds to the nearest value rather than cutting; under the default rounding mode ties go to the
// even digit, so 0.125 with two digits gives 12.5, then 12, then 0.12.
float Pack::Truncate(float number, int nb_digit) {
    float p = std::pow(10.0f, static_cast<float>(nb_digit));
    float scaled = number * p;
    return std::nearbyint(scaled) / p;
}

std::string Pack::GentleSizeFormat(std::int64_t size, int nb_digit) {
    auto culture = [](float v) {
        // The decimal separator follows the current culture; if formatting yields nothing, only
        // the unit is left.
        return CompositeFormat::FormatValue(engine::Value(v), "", Converter::CurrentCulture()).value_or("");
    };
    // Units step by 1000, not 1024, and each limit belongs to the smaller unit: 1000 gives
    // "1000o", 1000000 gives 1000 with "ko", and 1500000 gives 1.5 with "Mo".
    if (size <= 1000) return std::to_string(size) + "o";
    if (size <= 1000000) return culture(Truncate(static_cast<float>(size) / 1000.0f, nb_digit)) + "ko";
    if (size <= 1000000000) return culture(Truncate(static_cast<float>(size) / 1000000.0f, nb_digit)) + "Mo";
    return culture(Truncate(static_cast<float>(size) / 1000000000.0f, nb_digit)) + "Go";
}

}  // namespace Brelum
