// Storage: the application's three data folders under one root, text file
// reads in UTF-8 and ISO-8859-1, and the stored key-value preferences.
//
// Folders under the root (default: $BRELUM_DATA_ROOT, else "./data"):
//   readOnlyDataPath    <root>/StreamingAssets   data shipped with the application
//   persistentDataPath  <root>/Persistent        data the application keeps
//   dataPath            <root>/Data              the application's data folder
//
// Preferences live in <persistent>/preferences.json. Every Save writes the
// whole store to "preferences.json.tmp", flushes it to disk, then renames it
// over the old file: a crash leaves either the old file or the new one whole.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine.hpp"

namespace engine {

enum class TextEncoding { Utf8, Latin1 };

class Storage : public Service {
public:
    Storage();
    void setRoot(const std::string& root);
    const std::string& root() const { return root_; }
    std::string readOnlyDataPath() const { return root_ + "/StreamingAssets"; }
    std::string persistentDataPath() const { return root_ + "/Persistent"; }
    std::string dataPath() const { return root_ + "/Data"; }
    // Creates the three folders (and the root) when missing.
    bool EnsureFolders() const;
    // True when the path, with ".." and symbolic links resolved, lies inside one of
    // the three folders (a file that does not exist yet counts by where it would be).
    bool IsInDataFolders(const std::string& path) const;
    static bool IsInside(const std::string& path, const std::string& folder);

    // ---- Files (any path) ----
    static bool Exists(const std::string& path);
    static bool DirectoryExists(const std::string& path);
    static std::optional<std::string> ReadAllBytes(const std::string& path);
    // The text as UTF-8 (ISO-8859-1 bytes converted; a UTF-8 byte-order mark
    // dropped; bytes that are not UTF-8 become U+FFFD). Empty optional when the
    // file cannot be read.
    static std::optional<std::string> ReadAllText(const std::string& path, TextEncoding enc = TextEncoding::Utf8);
    // Lines split at "\r\n", "\n" or "\r"; a final line break adds no empty line.
    static std::optional<std::vector<std::string>> ReadAllLines(const std::string& path,
                                                                TextEncoding enc = TextEncoding::Utf8);
    static bool WriteAllText(const std::string& path, const std::string& utf8);
    static bool WriteAllBytes(const std::string& path, const std::string& bytes);
    // Written through a temporary file and a rename.
    static bool WriteAtomically(const std::string& path, const std::string& bytes,
                                const std::function<bool()>& beforeRename = {});

    // ---- Encodings ----
    static std::string Latin1ToUtf8(const std::string& bytes);
    static std::string SanitizeUtf8(const std::string& bytes);
    // True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
    // or values past U+10FFFF).
    static bool IsUtf8(std::string_view bytes);
    // The length of the well-formed UTF-8 sequence at bytes[i], or 0 when there is none.
    static size_t Utf8Length(std::string_view bytes, size_t i);
    static std::vector<std::string> SplitLines(const std::string& text);

private:
    std::string root_;
};

// Stored key-value preferences of the application.
class Preferences : public Service {
public:
    using Value = std::variant<int, float, std::string>;

    bool HasKey(const std::string& key);
    int GetInt(const std::string& key, int fallback = 0);
    float GetFloat(const std::string& key, float fallback = 0);
    std::string GetString(const std::string& key, const std::string& fallback = "");
    // The setters save at once. Keys and texts must be UTF-8: one that is not
    // is refused with an error logged and nothing stored, so that it never
    // reaches the file. False when refused or when the save failed.
    // Floats keep NaN and the infinities (stored as "NaN", "Infinity", "-Infinity").
    bool SetInt(const std::string& key, int v);
    bool SetFloat(const std::string& key, float v);
    bool SetString(const std::string& key, const std::string& v);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes the store to disk (the setters do it too). False, with an error
    // logged, when it cannot be written; the old file is then left as it was.
    bool Save();
    // Drops the memory copy: the next read loads the file again.
    void Reload() { loaded_ = false; }
    std::string filePath();

    // Called between writing the temporary file and the rename; returning
    // false stops the save there (tests use it to stand for a crash).
    std::function<bool()> beforeRename;

private:
    std::map<std::string, Value> values_;
    bool loaded_ = false;
    void load();
    static bool accept(const std::string& key, const std::string* text);
};

}  // namespace engine
