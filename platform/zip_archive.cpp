/*
 * Builds zip archives into a memory buffer and reads them from one, with libzip doing the format
 * work. The writer opens an archive over a growing buffer, Add only registers entries, and Finish
 * makes libzip compress and write them, then copies the buffer out. The reader opens the caller's
 * bytes, and Read looks up the recorded size through entry before it inflates anything. In both
 * classes a null archive pointer in State means that there is nothing to work on, and each method
 * tests it first.
 */
#include "platform/zip_archive.hpp"

#include <zip.h>

#include <cstdio>

namespace engine {

namespace {

// 1 January 2000, 00:00, in the archive's date and time fields.
constexpr zip_uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
// Midnight. The date above packs the years since 1980 from bit 9, the month from bit 5 and the day
// from bit 0: 10240 + 32 + 1 = 10273.
constexpr zip_uint16_t kDosTime = 0;

void SetError(std::string* error, std::string what) {
    if (error) *error = std::move(what);
}

// Returns a copy, because the text belongs to the error object and is gone after zip_error_fini.
std::string ErrorText(zip_error_t* e) {
    const char* s = zip_error_strerror(e);
    return s ? s : "unknown zip error";
}

}  // namespace

// ---------------- writer ----------------

struct ZipWriter::State {
    zip_source_t* target = nullptr;  // the archive's bytes, kept past zip_close
    zip_t* archive = nullptr;
    std::string failure;
    // Discarding drops an unfinished archive without writing it. The target is released
    // separately, as State holds a reference of its own.
    ~State() {
        if (archive) zip_discard(archive);
        if (target) zip_source_free(target);
    }
};

ZipWriter::ZipWriter() : s_(std::make_unique<State>()) {
    zip_error_t err;
    zip_error_init(&err);
    s_->target = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (s_->target) {
        // An opened archive takes over one reference to its source and drops it on closing. This
        // extra one keeps the buffer alive for Finish to read.
        zip_source_keep(s_->target);
        s_->archive = zip_open_from_source(s_->target, ZIP_TRUNCATE, &err);
    }
    if (!s_->archive) s_->failure = "the archive cannot be made: " + ErrorText(&err);
    zip_error_fini(&err);
}

// Defined here because unique_ptr needs the complete State to delete it.
ZipWriter::~ZipWriter() = default;

bool ZipWriter::Add(std::string_view name, const void* data, std::size_t size, int level, std::string* error) {
    if (!s_->archive) {
        SetError(error, s_->failure.empty() ? "the archive is finished" : s_->failure);
        return false;
    }
    zip_source_t* src = zip_source_buffer(s_->archive, size ? data : nullptr, size, 0);
    if (!src) {
        SetError(error, "the entry " + std::string(name) + " cannot be added: " + zip_strerror(s_->archive));
        return false;
    }
    // libzip needs a terminated string, which a string_view does not promise.
    const std::string n(name);
    // On success the archive owns src; on failure it is still ours and is freed below. No
    // overwrite flag is passed, so a name already present is an error.
    const zip_int64_t index = zip_file_add(s_->archive, n.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        SetError(error, "the entry " + n + " cannot be added: " + zip_strerror(s_->archive));
        zip_source_free(src);
        return false;
    }
    const auto i = static_cast<zip_uint64_t>(index);
    const bool stored = level <= 0;
    // Levels are clamped: -1 and 0 store, 3 stays 3, 12 becomes 9.
    if (zip_set_file_compression(s_->archive, i, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 stored ? 0 : static_cast<zip_uint32_t>(level > 9 ? 9 : level)) != 0 ||
        zip_file_set_dostime(s_->archive, i, kDosTime, kDosDate, 0) != 0) {
        SetError(error, "the entry " + n + " cannot be set up: " + zip_strerror(s_->archive));
        return false;
    }
    return true;
}

bool ZipWriter::Finish(std::vector<std::uint8_t>& out, std::string* error) {
    if (!s_->archive) {
        SetError(error, s_->failure.empty() ? "the archive is finished" : s_->failure);
        return false;
    }
    // The entries' data is read and compressed here, so their errors surface now. A failed close
    // leaves the archive allocated: its message is taken first, then it is discarded. Either way
    // the pointer ends null and a second Finish is refused.
    if (zip_close(s_->archive) != 0) {
        SetError(error, std::string("the archive cannot be written: ") + zip_strerror(s_->archive));
        zip_discard(s_->archive);
        s_->archive = nullptr;
        return false;
    }
    s_->archive = nullptr;
    zip_source_t* src = s_->target;
    bool ok = zip_source_open(src) == 0;
    if (ok) {
        // The length is found by seeking to the end, then the source is rewound for the read.
        ok = zip_source_seek(src, 0, SEEK_END) == 0;
        const zip_int64_t size = ok ? zip_source_tell(src) : -1;
        ok = size >= 0 && zip_source_seek(src, 0, SEEK_SET) == 0;
        if (ok) {
            out.resize(static_cast<std::size_t>(size));
            ok = size == 0 || zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size)) == size;
        }
        zip_source_close(src);
    }
    if (!ok) {
        out.clear();
        SetError(error, "the archive's bytes cannot be read back");
    }
    return ok;
}

// ---------------- reader ----------------

struct ZipReader::State {
    zip_t* archive = nullptr;
    ~State() {
        if (archive) zip_discard(archive);
    }
};

ZipReader::ZipReader() : s_(std::make_unique<State>()) {}
ZipReader::~ZipReader() = default;

bool ZipReader::Open(const void* data, std::size_t size, std::string* error) {
    // The old archive goes first, so a failed Open leaves none open.
    if (s_->archive) {
        zip_discard(s_->archive);
        s_->archive = nullptr;
    }
    // The smallest archive is its end record: 22 bytes. Fewer (no bytes at all
    // included, which libzip would take for an empty archive) are no archive.
    if (!data || size < 22) {
        SetError(error, "not a zip archive: " + std::to_string(size) + " bytes");
        return false;
    }
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (src) {
        // ZIP_CHECKCONS asks for stricter consistency checks and refuses archives that fail them.
        // As in the writer, the source is ours to free only when opening fails.
        s_->archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
        if (!s_->archive) zip_source_free(src);
    }
    if (!s_->archive) SetError(error, "not a zip archive: " + ErrorText(&err));
    zip_error_fini(&err);
    return s_->archive != nullptr;
}

std::uint64_t ZipReader::count() const {
    if (!s_->archive) return 0;
    const zip_int64_t n = zip_get_num_entries(s_->archive, 0);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

bool ZipReader::entry(std::uint64_t i, Entry& out, std::string* error) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // A name is required, while a size that is not recorded is reported as 0.
    if (!s_->archive || zip_stat_index(s_->archive, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
        SetError(error, "no entry " + std::to_string(i));
        return false;
    }
    out.name = st.name;
    out.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    out.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    return true;
}

bool ZipReader::Read(std::uint64_t i, std::vector<std::uint8_t>& out, std::uint64_t maxSize,
                     std::string* error) const {
    out.clear();
    Entry e;
    if (!entry(i, e, error)) return false;
    // Tested before the buffer is resized, so a huge recorded size causes no allocation. A size
    // equal to maxSize passes.
    if (e.size > maxSize) {
        SetError(error, "the entry " + e.name + " holds " + std::to_string(e.size) + " bytes, more than the " +
                            std::to_string(maxSize) + " allowed");
        return false;
    }
    zip_file_t* f = zip_fopen_index(s_->archive, i, 0);
    if (!f) {
        SetError(error, "the entry " + e.name + " cannot be opened: " + zip_strerror(s_->archive));
        return false;
    }
    out.resize(static_cast<std::size_t>(e.size));
    bool ok = true;
    std::string why;
    std::uint64_t got = 0;
    // One read may give less than asked: 10 bytes can arrive as 6 and then 4. Zero means that the
    // data ended early, a negative result an error.
    while (ok && got < e.size) {
        const zip_int64_t n = zip_fread(f, out.data() + got, e.size - got);
        if (n > 0) {
            got += static_cast<std::uint64_t>(n);
        } else {
            ok = false;
            why = n == 0 ? "inflates to fewer bytes than recorded" : "is damaged";
        }
    }
    if (ok) {
        // Nothing may follow the recorded size; reading on also checks the checksum.
        unsigned char extra;
        const zip_int64_t n = zip_fread(f, &extra, 1);
        if (n != 0) {
            ok = false;
            why = n > 0 ? "inflates to more bytes than recorded" : "is damaged";
        }
    }
    if (!ok) {
        // The error belongs to the open file, so its text is taken before zip_fclose.
        zip_error_t* ze = zip_file_get_error(f);
        if (ze && zip_error_code_zip(ze) != ZIP_ER_OK) why += std::string(" (") + zip_error_strerror(ze) + ")";
    }
    zip_fclose(f);
    if (!ok) {
        out.clear();
        SetError(error, "the entry " + e.name + " " + why);
    }
    return ok;
}

}  // namespace engine
