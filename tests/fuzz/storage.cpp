// The readers of stored text: the preferences file (read, then saved and
// read back), and the text decoders of the storage service.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/storage.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

engine::Storage& TheStorage() {
    static engine::Storage* st = [] {
        engine::Storage& s = fuzz::TheEngine().service<engine::Storage>();
        // Memory-backed when the machine has it: every save is flushed to disk.
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        s.setRoot(base + "/brelum_fuzz_storage_" + std::to_string(::getpid()));
        s.EnsureFolders();
        std::atexit([] { std::filesystem::remove_all(TheStorage().root()); });
        return &s;
    }();
    return *st;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TheStorage();
    std::string bytes = fuzz::Text(data, size);

    // The decoders: whatever the bytes, well-formed UTF-8 comes out.
    if (!engine::Storage::IsUtf8(engine::Storage::SanitizeUtf8(bytes))) std::abort();
    if (!engine::Storage::IsUtf8(engine::Storage::Latin1ToUtf8(bytes))) std::abort();
    if (engine::Storage::IsUtf8(bytes) && engine::Storage::SanitizeUtf8(bytes) != bytes) std::abort();
    for (const std::string& line : engine::Storage::SplitLines(bytes))
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();

    // The preferences file holds the bytes; the store reads what it can.
    engine::Preferences& prefs = fuzz::TheEngine().service<engine::Preferences>();
    engine::Storage::WriteAllBytes(prefs.filePath(), bytes);
    prefs.Reload();
    for (const char* key : {"guid", "a", "b", "count", "ratio"}) {
        prefs.HasKey(key);
        prefs.GetInt(key);
        prefs.GetFloat(key);
        prefs.GetString(key);
    }
    // A value taken from the input is saved and read back as it was, or refused.
    auto [key, value] = fuzz::TwoTexts(data, size);
    bool stored = prefs.SetString(key, value);
    if (stored != (engine::Storage::IsUtf8(key) && engine::Storage::IsUtf8(value))) std::abort();
    prefs.SetFloat("f", static_cast<float>(size) / (size % 3 == 0 ? 0.0f : 7.0f));
    prefs.Reload();
    // The float below is stored under "f": a key "f" from the input is overwritten by it.
    if (stored && key != "f" && prefs.GetString(key, "\xFF") != value) std::abort();
    float f = prefs.GetFloat("f", -1);
    if (size % 3 == 0 ? !(std::isinf(f) || std::isnan(f)) : f != static_cast<float>(size) / 7.0f) std::abort();
    return 0;
}
