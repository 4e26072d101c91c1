// Zip archives (PKZIP, deflate) built and read in memory, through libzip.
//
// ZipWriter collects entries in the order they are added and gives the whole
// archive as bytes. Entries are deflated at the level asked (0 to 9; 0 stores
// them) and carry a fixed time stamp, so the same entries always give the
// same archive. An entry's bytes are read when the archive is finished: they
// must stay alive and unchanged until Finish.
//
// ZipReader opens an archive held in memory (the bytes must outlive the
// reader) and lists its entries with the sizes the archive records for them,
// without inflating anything. Read inflates one entry whole into a buffer
// of exactly its recorded size, and only when that size is within the
// caller's cap: an entry whose data inflates to more or to less than its
// recorded size, or whose checksum does not match, is refused. The caller
// decides the caps (entry count, entry size, total) before reading.
// Failures are answered with false and a reason; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds an entry (its bytes referenced, not copied); false with the reason
    // when the archive cannot take it (a name used twice, an archive already finished).
    bool Add(std::string_view name, const void* data, std::size_t size, int level = 3, std::string* error = nullptr);
    // Writes the archive; afterwards the writer takes no more entries.
    bool Finish(std::vector<std::uint8_t>& out, std::string* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> s_;
};

class ZipReader {
public:
    struct Entry {
        std::string name;
        std::uint64_t size = 0;            // the uncompressed size recorded for it
        std::uint64_t compressedSize = 0;  // its bytes in the archive
    };

    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive in `data`; false with the reason when it is no zip archive.
    bool Open(const void* data, std::size_t size, std::string* error = nullptr);
    // Entries of the open archive (0 when none is open).
    std::uint64_t count() const;
    // The name and recorded sizes of entry i; false when there is no such entry.
    bool entry(std::uint64_t i, Entry& out, std::string* error = nullptr) const;
    // Entry i inflated whole into `out` (resized to its recorded size); false
    // with the reason when the recorded size passes `maxSize`, the data is
    // damaged or inflates to another size than recorded.
    bool Read(std::uint64_t i, std::vector<std::uint8_t>& out, std::uint64_t maxSize,
              std::string* error = nullptr) const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace engine
