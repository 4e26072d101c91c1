/*
 * Keeps an application's data folders under one root, turns file bytes into well-formed UTF-8
 * text, and holds typed preferences in a JSON file. Text reads go from raw bytes through decoding
 * or repair and then, if asked, into lines; failure to read travels up as an empty optional.
 * Preferences load lazily into a map on first use, and each successful change rewrites the whole
 * map through the atomic file write. That load must come before any change to the map, because it
 * clears the map before filling it. One UTF-8 sequence check serves both the repair of file text
 * and the refusal of bad preference keys and texts.
 */
#include "platform/storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log.hpp"

namespace fs = std::filesystem;

namespace engine {

Storage::Storage() {
    // A variable that is set but empty counts as unset, so the root never becomes an empty string
    // here.
    const char* env = std::getenv("BRELUM_DATA_ROOT");
    root_ = (env && *env) ? env : "data";
}

void Storage::setRoot(const std::string& root) {
    // Trailing slashes go because the folder getters append "/StreamingAssets" and the like:
    // "/srv/app//" becomes "/srv/app". The size test keeps a root of "/" from shrinking to
    // nothing.
    root_ = root;
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool Storage::EnsureFolders() const {
    std::error_code ec;
    for (const auto& p : {readOnlyDataPath(), persistentDataPath(), dataPath()}) {
        // Missing parents are created too, which is how the root itself comes to exist. A folder
        // that is already there is no error; the first real failure ends the loop with the later
        // folders untried.
        fs::create_directories(p, ec);
        if (ec) {
            Log::Error("Cannot create the folder " + p + ": " + ec.message());
            return false;
        }
    }
    return true;
}

// The folder itself counts as inside. A path that cannot be resolved counts as outside, so an
// error never grants membership.
bool Storage::IsInside(const std::string& path, const std::string& folder) {
    std::error_code ec;
    // The part of the path that exists has its links resolved and the rest is only normalised, so
    // a file yet to be created can still be tested.
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    // Component by component: "/data/AssetsX" is not inside "/data/Assets".
    auto pi = p.begin();
    // Walks both paths together and succeeds once the folder's components run out: for "/srv/Data"
    // and "/srv/Data/a.txt", the root, "srv" and "Data" match and "a.txt" is left over. A path
    // shorter than the folder fails.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

bool Storage::IsInDataFolders(const std::string& path) const {
    for (const auto& folder : {readOnlyDataPath(), persistentDataPath(), dataPath()})
        if (IsInside(path, folder)) return true;
    return false;
}

bool Storage::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Storage::DirectoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::optional<std::string> Storage::ReadAllBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::stringstream ss;
    ss << f.rdbuf();
    // Only a read error on the file counts as failure. An empty file sets the fail state on the
    // string stream instead, and so gives an empty string, not an empty optional.
    if (f.bad()) return std::nullopt;
    return ss.str();
}

std::string Storage::Latin1ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The bytes must be unsigned: as negative chars, those from 0x80 up would pass the ASCII test
    // and be copied unconverted.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0 when there is none
// (overlong forms, surrogates and values past U+10FFFF are not well formed).
size_t utf8Length(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length. A stray continuation byte or a lead of 0xF8 and
    // above gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is refused before its missing bytes could be read.
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) return 0;
    for (int k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    if (len > 1) {
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For E2
        // 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
        unsigned cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // Smallest value that needs each length, indexed by length. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong.
        static const unsigned minCp[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minCp[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    }
    return static_cast<size_t>(len);
}

}  // namespace

size_t Storage::Utf8Length(std::string_view s, size_t i) { return utf8Length(s, i); }

bool Storage::IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t len = utf8Length(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string Storage::SanitizeUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    const std::string bad = "\xEF\xBF\xBD";
    size_t i = 0, n = s.size();
    while (i < n) {
        size_t len = utf8Length(s, i);
        if (len > 0) {
            out.append(s, i, len);
            i += len;
        } else {
            out += bad;
            // Moves on by one byte only, so a valid character right after a broken sequence
            // survives. E2 82 followed by "A" gives two replacement characters and then "A".
            ++i;
        }
    }
    return out;
}

std::optional<std::string> Storage::ReadAllText(const std::string& path, TextEncoding enc) {
    auto bytes = ReadAllBytes(path);
    if (!bytes) return std::nullopt;
    // Every byte has a meaning in this encoding, so neither the mark check nor the repair below
    // applies.
    if (enc == TextEncoding::Latin1) return Latin1ToUtf8(*bytes);
    std::string& b = *bytes;
    // The mark is itself well-formed UTF-8, so the repair would keep it as an invisible first
    // character.
    if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0) b.erase(0, 3);
    return SanitizeUtf8(b);
}

std::vector<std::string> Storage::SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    // True while characters have been gathered since the last break. "a\n\nb" gives "a", "" and
    // "b"; "a\n" gives just "a"; empty text gives no lines.
    bool pending = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out.push_back(cur);
            cur.clear();
            pending = false;
            // Steps over the second half of "\r\n", which would otherwise end an extra empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
            pending = true;
        }
    }
    if (pending) out.push_back(cur);
    return out;
}

std::optional<std::vector<std::string>> Storage::ReadAllLines(const std::string& path, TextEncoding enc) {
    auto t = ReadAllText(path, enc);
    if (!t) return std::nullopt;
    return SplitLines(*t);
}

bool Storage::WriteAllBytes(const std::string& path, const std::string& bytes) {
    // Opening drops the old content at once, unlike WriteAtomically, which keeps it until the new
    // bytes are complete.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool Storage::WriteAllText(const std::string& path, const std::string& utf8) { return WriteAllBytes(path, utf8); }

bool Storage::WriteAtomically(const std::string& path, const std::string& bytes,
                              const std::function<bool()>& beforeRename) {
    // The temporary file sits beside the target so that both are on the same file system, which
    // the rename needs.
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    // One write may take only part of the bytes, so the loop continues from where the last one
    // stopped.
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0) {
            ::close(fd);
            std::remove(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete content.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    if (beforeRename && !beforeRename()) return false;  // stands for a crash: the temporary file stays
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string dir = fs::path(path).parent_path().string();
    // A path without a folder part means the current directory. Failure from here on is not
    // reported, since the new file is already in place.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// ---------------- preferences ----------------

std::string Preferences::filePath() {
    return Engine::get().service<Storage>().persistentDataPath() + "/preferences.json";
}

namespace {

// Floats that JSON numbers cannot hold are stored as these texts.
const char* nonFiniteText(float f) { return std::isnan(f) ? "NaN" : f > 0 ? "Infinity" : "-Infinity"; }

}  // namespace

void Preferences::load() {
    if (loaded_) return;
    // Set before reading, so a missing or damaged file is not tried again on every access, only
    // after Reload.
    loaded_ = true;
    // Reload only lowers the flag, so the old entries are still here and must not mix with what
    // the file holds.
    values_.clear();
    // A left-over temporary file is an interrupted save: the real file holds the truth.
    auto text = Storage::ReadAllBytes(filePath());
    if (!text) return;
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Error("The preferences file " + filePath() + " is damaged; starting with no preferences");
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto& v = it.value();
        // Each entry is an object with its type in "t" and its value in "v". One of another shape
        // is skipped alone, and the rest still load.
        if (!v.is_object() || !v.contains("t") || !v.contains("v")) continue;
        std::string t = v["t"].is_string() ? v["t"].get<std::string>() : "";
        const auto& val = v["v"];
        if (t == "int" && val.is_number_integer()) {
            // Only what an int holds: a larger number written into the file by hand is skipped.
            if (val.is_number_unsigned() ? val.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX)
                                         : val.get<std::int64_t>() >= INT32_MIN && val.get<std::int64_t>() <= INT32_MAX)
                values_[it.key()] = static_cast<int>(val.get<std::int64_t>());
        } else if (t == "float" && val.is_number()) {
            // Checked as a double before narrowing: 1e39 exceeds the float range and is skipped.
            // Whole numbers such as 3 are accepted too.
            double d = val.get<double>();
            if (std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))
                values_[it.key()] = static_cast<float>(d);
        } else if (t == "float" && val.is_string()) {
            const std::string& f = val.get_ref<const std::string&>();
            if (f == "NaN")
                values_[it.key()] = std::numeric_limits<float>::quiet_NaN();
            else if (f == "Infinity")
                values_[it.key()] = std::numeric_limits<float>::infinity();
            else if (f == "-Infinity")
                values_[it.key()] = -std::numeric_limits<float>::infinity();
        } else if (t == "string" && val.is_string()) {
            values_[it.key()] = val.get<std::string>();
        }
    }
}

bool Preferences::Save() {
    // Without this, a save before any read would replace the stored preferences with an empty set.
    load();
    nlohmann::json j = nlohmann::json::object();
    // The type tag lets load tell a float of 2 from an int of 2.
    for (const auto& [k, v] : values_) {
        if (auto* i = std::get_if<int>(&v))
            j[k] = {{"t", "int"}, {"v", *i}};
        else if (auto* f = std::get_if<float>(&v))
            j[k] = {{"t", "float"}, {"v", std::isfinite(*f) ? nlohmann::json(*f) : nlohmann::json(nonFiniteText(*f))}};
        else
            j[k] = {{"t", "string"}, {"v", std::get<std::string>(v)}};
    }
    Storage& st = Engine::get().service<Storage>();
    std::error_code ec;
    fs::create_directories(st.persistentDataPath(), ec);
    std::string path = filePath();
    // The setters keep text that is not UTF-8 out of the store; were some in
    // it anyway, it is written replaced rather than stopping every later save.
    std::string text = j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!Storage::WriteAtomically(path, text, beforeRename)) {
        Log::Error("Cannot save the preferences to " + path);
        return false;
    }
    return true;
}

// Shared check of the setters; `text` is null for numbers, where only the key can be malformed.
bool Preferences::accept(const std::string& key, const std::string* text) {
    if (!Storage::IsUtf8(key)) {
        Log::Error("A preference key must be UTF-8 text; the preference is not stored");
        return false;
    }
    if (text && !Storage::IsUtf8(*text)) {
        Log::Error("The preference '" + key + "' must hold UTF-8 text; it is not stored");
        return false;
    }
    return true;
}

bool Preferences::HasKey(const std::string& key) {
    load();
    return values_.count(key) != 0;
}

int Preferences::GetInt(const std::string& key, int fallback) {
    load();
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // The stored type must match exactly: a key written by SetFloat gives the fallback here, with
    // no conversion. The other getters follow the same rule.
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return fallback;
}

float Preferences::GetFloat(const std::string& key, float fallback) {
    load();
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return fallback;
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) {
    load();
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

bool Preferences::SetInt(const std::string& key, int v) {
    if (!accept(key, nullptr)) return false;
    // Must precede the assignment: otherwise the load inside Save would clear the map and lose the
    // new value.
    load();
    values_[key] = v;
    // When the save fails, the value still stays in memory and later reads return it.
    return Save();
}

bool Preferences::SetFloat(const std::string& key, float v) {
    if (!accept(key, nullptr)) return false;
    load();
    values_[key] = v;
    return Save();
}

bool Preferences::SetString(const std::string& key, const std::string& v) {
    if (!accept(key, &v)) return false;
    load();
    values_[key] = v;
    return Save();
}

void Preferences::DeleteKey(const std::string& key) {
    load();
    // Deleting an absent key leaves the file untouched.
    if (values_.erase(key)) Save();
}

void Preferences::DeleteAll() {
    // Loading first looks needless before a clear, but it raises the flag; otherwise Save would
    // read the old entries back and write them again.
    load();
    values_.clear();
    Save();
}

}  // namespace engine
