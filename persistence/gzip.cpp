/*
 * Both directions drive a zlib stream through fixed steps. The writer pushes input through pump,
 * which empties a stack buffer into the sink after each deflate call, and finish must come last to
 * write the trailer. The reader pulls: read inflates straight into the caller's memory while
 * refill hands zlib the next stretch of input. In both, ok_ stays false after a failure, so later
 * calls do nothing.
 */
#include "persistence/gzip.hpp"

#include <algorithm>

namespace Brelum {

GzipWriter::GzipWriter(std::function<bool(const char*, size_t)> sink, int level) : sink_(std::move(sink)) {
    ok_ = deflateInit2(&z_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    init_ = ok_;
}

GzipWriter::~GzipWriter() {
    if (init_) deflateEnd(&z_);
}

bool GzipWriter::pump(const unsigned char* data, size_t n, int flush) {
    if (!ok_) return false;
    unsigned char out[64 * 1024];
    // The body runs at least once, because finish comes with n of 0 and still needs deflate
    // called. Only the last piece carries the caller's flush; an earlier Z_FINISH would end the
    // member too soon.
    do {
        // zlib counts in 32-bit units: feed large buffers piece by piece.
        uInt chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
        z_.next_in = const_cast<unsigned char*>(data);
        z_.avail_in = chunk;
        int f = (n > chunk) ? Z_NO_FLUSH : flush;
        int rc;
        do {
            z_.next_out = out;
            z_.avail_out = sizeof out;
            rc = deflate(&z_, f);
            if (rc == Z_STREAM_ERROR) return ok_ = false;
            size_t have = sizeof out - z_.avail_out;
            if (have && !sink_(reinterpret_cast<const char*>(out), have)) return ok_ = false;
        } while (z_.avail_out == 0);
        if (data) data += chunk;
        n -= chunk;
    } while (n > 0);
    return true;
}

GzipReader::GzipReader(ByteSpan in, Members members) : in_(in), members_(members) {
    ok_ = inflateInit2(&z_, 15 + 16) == Z_OK;
    init_ = ok_;
    z_.next_in = const_cast<unsigned char*>(in_.data());
    z_.avail_in = static_cast<uInt>(std::min<size_t>(in_.size(), 1u << 30));
    fed_ = z_.avail_in;
}

GzipReader::~GzipReader() {
    if (init_) inflateEnd(&z_);
}

size_t GzipReader::read(unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n && ok_ && !ended_) {
        z_.next_out = out + got;
        z_.avail_out = static_cast<uInt>(std::min<size_t>(n - got, 1u << 30));
        uInt before = z_.avail_out;
        int rc = inflate(&z_, Z_NO_FLUSH);
        got += before - z_.avail_out;
        // Refilling before rc is judged makes avail_in of 0 mean that the whole input is used up,
        // not just one piece of at most 1 GiB.
        refill();
        if (rc == Z_STREAM_END) {
            // Another member may follow; anything else after the member is an error.
            if (members_ == Members::First || z_.avail_in == 0) {
                ended_ = true;
            } else if (inflateReset(&z_) != Z_OK) {
                ok_ = false;
            }
        } else if (rc == Z_BUF_ERROR) {
            if (z_.avail_in == 0) {  // the input stopped inside a member
                ok_ = false;
                error_ = "the gzip stream is cut short";
            }
        } else if (rc != Z_OK) {
            ok_ = false;
            error_ = std::string("the gzip stream is damaged") + (z_.msg ? std::string(" (") + z_.msg + ")" : "");
        }
    }
    return got;
}

void GzipReader::refill() {
    if (z_.avail_in == 0 && fed_ < in_.size()) {
        z_.next_in = const_cast<unsigned char*>(in_.data() + fed_);
        z_.avail_in = static_cast<uInt>(std::min<size_t>(in_.size() - fed_, 1u << 30));
        fed_ += z_.avail_in;
    }
}

}  // namespace Brelum
