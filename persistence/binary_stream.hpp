// Little-endian byte streams for the binary snapshot: a growable in-memory
// stream with a position (written front to back, patched in place, cut back),
// and a bounded reader over bytes.
//
// Encodings: integers two's complement, floats IEEE 754, a bool one byte (any
// non-zero byte reads as true), a char the UTF-16 code unit as UTF-8 (1 to 3
// bytes; a lone surrogate is written as U+FFFD), a string the number of its
// UTF-8 bytes as an unsigned 7-bit varint (low bits first) then the bytes.
//
// The reader trusts no length: every read that would pass the end of its
// bytes raises `StreamDamage`, a varint longer than five bytes or above
// 2^31 - 1 too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "persistence/bytes.hpp"

namespace Brelum::SerializerMed {

// A UTF-16 code unit as UTF-8 (a lone surrogate as U+FFFD) into `out`; its length.
size_t EncodeChar(char16_t c, std::uint8_t out[3]);

// A stream whose bytes do not hold what they claim: the whole read fails.
class StreamDamage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The field encodings over a stream's `Write` (shared by the two streams below).
template <class Stream>
class StreamWriting {
public:
    template <class T>
    void WritePod(T v) {
        self().Write(&v, sizeof v);  // the platforms this runs on are little-endian
    }
    void WriteInt32(std::int32_t v) { self().WritePod(v); }
    void WriteBool(bool v) { self().template WritePod<std::uint8_t>(v ? 1 : 0); }
    void Write7BitLength(std::uint32_t n) {
        std::uint8_t b[5];
        size_t k = 0;
        while (n >= 0x80) {
            b[k++] = static_cast<std::uint8_t>(n | 0x80);
            n >>= 7;
        }
        b[k++] = static_cast<std::uint8_t>(n);
        self().Write(b, k);
    }
    void WriteString(std::string_view s) {
        Write7BitLength(static_cast<std::uint32_t>(s.size()));
        self().Write(s.data(), s.size());
    }
    void WriteChar(char16_t c) {
        std::uint8_t b[3];
        self().Write(b, EncodeChar(c, b));
    }

private:
    Stream& self() { return static_cast<Stream&>(*this); }
};

class MemoryStream : public StreamWriting<MemoryStream> {
public:
    Bytes buffer;
    size_t position = 0;
    // Where the record being written began: its end offsets count from here.
    size_t origin = 0;

    size_t length() const { return buffer.size(); }
    void Seek(size_t at) { position = at; }
    void SeekEnd() { position = buffer.size(); }
    // Drops every byte from `at` on.
    void SetLength(size_t at) {
        buffer.resize(at);
        if (position > at) position = at;
    }
    void Write(const void* data, size_t n) {
        if (position == buffer.size()) {
            const auto* p = static_cast<const std::uint8_t*>(data);
            if (n <= 16) {
                // A field: byte by byte through the vector's inline append.
                for (size_t i = 0; i < n; ++i) buffer.push_back(p[i]);
            } else {
                buffer.insert(buffer.end(), p, p + n);
            }
        } else {
            if (position + n > buffer.size()) buffer.resize(position + n);
            std::memcpy(buffer.data() + position, data, n);
        }
        position += n;
    }
};

// The same writing over a raw buffer that only grows: a field is one copy of
// fixed size, and cutting back keeps the room, so that one stream serves
// record after record (the snapshot writer's cell records).
class RecordStream : public StreamWriting<RecordStream> {
public:
    size_t position = 0;
    size_t origin = 0;

    size_t length() const { return size_; }
    const std::uint8_t* data() const { return data_.get(); }
    // A field at the end, where there is room: one copy of its fixed size.
    template <class T>
    void WritePod(T v) {
        if (position == size_ && capacity_ - size_ >= sizeof v) {
            std::memcpy(data_.get() + size_, &v, sizeof v);
            size_ += sizeof v;
            position = size_;
        } else {
            Write(&v, sizeof v);
        }
    }
    void Seek(size_t at) { position = at; }
    void SeekEnd() { position = size_; }
    void SetLength(size_t at) {
        if (at > size_) {
            Reserve(at);
            std::memset(data_.get() + size_, 0, at - size_);
        }
        size_ = at;
        if (position > at) position = at;
    }
    void Write(const void* data, size_t n) {
        const size_t end = position + n;
        if (end > capacity_) Reserve(end);
        if (position > size_) std::memset(data_.get() + size_, 0, position - size_);
        std::memcpy(data_.get() + position, data, n);
        position = end;
        if (end > size_) size_ = end;
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    size_t size_ = 0, capacity_ = 0;
    void Reserve(size_t n);
};

class StreamReader {
public:
    StreamReader() = default;
    explicit StreamReader(ByteSpan bytes) : data_(bytes.data()), size_(bytes.size()) {}
    size_t position() const { return pos_; }
    size_t length() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    void Seek(size_t at) {
        if (at > size_) throw StreamDamage("a position lies past the end of its record");
        pos_ = at;
    }
    const std::uint8_t* Take(size_t n) {
        if (n > size_ - pos_) throw StreamDamage("the data ends inside a record");
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    template <class T>
    T ReadPod() {
        T v;
        std::memcpy(&v, Take(sizeof v), sizeof v);
        return v;
    }
    std::int32_t ReadInt32() { return ReadPod<std::int32_t>(); }
    bool ReadBool() { return ReadPod<std::uint8_t>() != 0; }
    // A count of entries of at least `entryBytes` bytes each: never more than the bytes left can hold.
    std::int32_t ReadCount(size_t entryBytes);
    std::uint32_t Read7BitLength();
    std::string ReadString();
    char16_t ReadChar();
    // The next `n` bytes as a reader of their own.
    StreamReader Sub(size_t n) { return StreamReader(ByteSpan(Take(n), n)); }

private:
    const std::uint8_t* data_ = nullptr;
    size_t size_ = 0, pos_ = 0;
};

}  // namespace Brelum::SerializerMed
