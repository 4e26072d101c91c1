// gzip streams over memory (zlib): a writer that deflates into one gzip
// member and hands out the compressed bytes as they come, and a reader that
// inflates on demand, either every member back to back (asset packs) or the
// first member only, ignoring whatever follows it (binary snapshots, whose
// stored copies may carry a tail).
#pragma once

#include <zlib.h>

#include <cstddef>
#include <functional>
#include <string>

#include "persistence/bytes.hpp"

namespace Brelum {

class GzipWriter {
public:
    explicit GzipWriter(std::function<bool(const char*, size_t)> sink, int level = Z_DEFAULT_COMPRESSION);
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;
    bool write(const void* data, size_t n) { return pump(static_cast<const unsigned char*>(data), n, Z_NO_FLUSH); }
    // Ends the member; false when compressing or the sink failed.
    bool finish() { return pump(nullptr, 0, Z_FINISH); }
    bool failed() const { return !ok_; }

private:
    z_stream z_{};
    bool ok_ = false, init_ = false;
    std::function<bool(const char*, size_t)> sink_;
    bool pump(const unsigned char* data, size_t n, int flush);
};

class GzipReader {
public:
    enum class Members { All, First };
    explicit GzipReader(ByteSpan in, Members members = Members::All);
    ~GzipReader();
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;
    // Writes up to `n` bytes to `out`; returns how many came. Fewer than `n` means
    // the content ended (or, when failed() is set, the stream is damaged).
    size_t read(unsigned char* out, size_t n);
    bool failed() const { return !ok_; }
    const std::string& error() const { return error_; }

private:
    ByteSpan in_;
    z_stream z_{};
    size_t fed_ = 0;
    bool ok_ = false, init_ = false, ended_ = false;
    Members members_;
    std::string error_ = "the data is not a gzip stream";
    void refill();
};

}  // namespace Brelum
