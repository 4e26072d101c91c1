// The application's asset folders and asset packs, and small array slices.
//
//   AssetManager  names the folders of the read-only data folder ("Assets",
//                 "VAR", "Projects") and reads and writes the files of its
//                 "Assets" folder
//   Pack          the local asset folder that the asset store reads; packs that
//                 folder into one gzip file and unpacks such a file back into
//                 it; the short size texts of the memory reports
//   STDLib        head, tail and prepend over arrays (the cipher cuts its
//                 initialisation vector off with them)
//
// Folder paths are absolute and follow the current engine's storage root, so
// they are read again on every use instead of being fixed at first use.
//
// Pack file: one gzip stream whose content is a sequence of records, one per
// file, with no header and no count:
//
//   int32 little-endian data length n | n bytes of data |
//   int32 little-endian name length m | m bytes of the UTF-8 file name
//
// The lengths come from the file. A negative length, a name longer than
// kMaxNameLength, a record cut short or a damaged gzip stream ends the
// unpacking with an error: the files of the records before it are written, the
// rest is left alone. A record whose name is not a plain file name (empty, "."
// or "..", holding a directory separator or "..") is skipped, so a pack never
// writes outside the local asset folder; AssetManager refuses such names too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/bytes.hpp"

namespace Brelum {

class AssetManager {
public:
    // The application's read-only data folder and its "Assets", "VAR" and "Projects" folders.
    static std::string rootpath();
    static std::string assetpath();
    static std::string varpath();
    static std::string projectpath();

    // `path`, the directory separator, `filename`.
    static std::string GetFilePath(const std::string& path, const std::string& filename);
    static std::string AssetFilePath(const std::string& filename);
    static std::string VarFilePath(const std::string& filename);
    static std::string ProjectFilePath(const std::string& filename);

    // Every byte of the file in the "Assets" folder; none, with an error, when the
    // name is not a plain file name or the file cannot be read.
    static std::optional<Bytes> LoadAsset(const std::string& filename);
    // Writes the file in the "Assets" folder (made when missing), unless it exists
    // and `overwrite` is false. False, with an error, when the name is not a plain
    // file name or the file cannot be written; false without one when kept.
    static bool SaveAsset(const std::string& filename, ByteSpan rawdata, bool overwrite = true);

    // Not empty, not "." or "..", without "/", "\\", ".." or a zero byte.
    static bool IsPlainFileName(std::string_view name);
};

class Pack {
public:
    static std::string rootpath();   // the read-only data folder
    static std::string localpath();  // rootpath, the separator, "Assets": the asset store's folder
    static inline bool debug = false;  // log each file packed and unpacked
    static constexpr std::int32_t kMaxNameLength = 4096;

    struct Record {
        std::string name;
        Bytes data;
    };

    // Writes the pack file `packname` (created or replaced) from the files directly in
    // the local asset folder, in name order. False, with an error, when it cannot.
    static bool PackAssets(const std::string& packname);
    // Writes every file of the pack `packname` into the local asset folder (created or
    // replaced). False, with an error, for a missing or damaged pack; see the top of the file.
    static bool UnPackAssets(const std::string& packname);

    // The pack bytes of these records, in order.
    static Bytes WriteRecords(const std::vector<Record>& records);
    // Reads the records of pack bytes in order, handing each one whose name is a
    // plain file name to `each`. False with `error` at the first bad record.
    static bool ReadRecords(ByteSpan pack, const std::function<void(Record&&)>& each, std::string* error = nullptr);

    // Short text of a byte count: up to 1000 "<n>o"; then the count in thousands
    // "ko", millions "Mo" or thousands of millions "Go", cut to `nb_digit` decimals
    // (Truncate) and written in the current culture, with no blank before the unit.
    static std::string GentleSizeFormat(std::int64_t size, int nb_digit);
    static std::string GentleSizeFormat(std::int32_t size, int nb_digit) {
        return GentleSizeFormat(static_cast<std::int64_t>(size), nb_digit);
    }
    // number x 10^nb_digit rounded half to even, divided by 10^nb_digit, in single precision.
    static float Truncate(float number, int nb_digit);
};

class STDLib {
public:
    // A new array of the first `length` elements.
    template <class T>
    static std::vector<T> Head(const std::vector<T>& array, size_t length) {
        check(array.size(), length);
        return std::vector<T>(array.begin(), array.begin() + static_cast<std::ptrdiff_t>(length));
    }
    // A new array of the last `length` elements.
    template <class T>
    static std::vector<T> Tail(const std::vector<T>& array, size_t length) {
        check(array.size(), length);
        return std::vector<T>(array.end() - static_cast<std::ptrdiff_t>(length), array.end());
    }
    // A new array: the elements of `head`, then those of `array`.
    template <class T>
    static std::vector<T> Prepend(const std::vector<T>& array, const std::vector<T>& head) {
        std::vector<T> out;
        out.reserve(head.size() + array.size());
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), array.begin(), array.end());
        return out;
    }

private:
    static void check(size_t size, size_t length) {
        if (length > size)
            throw std::out_of_range("STDLib: " + std::to_string(length) + " elements asked of an array of " +
                                    std::to_string(size));
    }
};

}  // namespace Brelum
