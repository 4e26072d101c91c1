/*
 * Codes one UTF-16 unit as UTF-8, grows the record buffer and decodes the variable-length fields.
 * The readers go through `ReadPod` and `Take`, which check the bytes left before the position
 * moves, so a failed read stops inside the field and the caller should drop the whole read.
 */
#include "persistence/binary_stream.hpp"

namespace Brelum::SerializerMed {

// The number of bytes follows from the value: U+0041 gives 41, U+00E9 gives C3 A9 and U+20AC gives
// E2 82 AC.
size_t EncodeChar(char16_t c, std::uint8_t b[3]) {
    std::uint32_t u = c;
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // a lone surrogate has no UTF-8 form
    if (u < 0x80) {
        b[0] = static_cast<std::uint8_t>(u);
        return 1;
    }
    if (u < 0x800) {
        b[0] = static_cast<std::uint8_t>(0xC0 | (u >> 6));
        b[1] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        return 2;
    }
    b[0] = static_cast<std::uint8_t>(0xE0 | (u >> 12));
    b[1] = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
    b[2] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    return 3;
}

// Room at least doubles, so repeated small writes stay cheap. The new bytes are not zeroed, and
// pointers taken from `data()` before the growth are dead after it.
void RecordStream::Reserve(size_t n) {
    if (n <= capacity_) return;
    const size_t room = std::max({n, capacity_ * 2, size_t{4096}});
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[room]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = room;
}

std::int32_t StreamReader::ReadCount(size_t entryBytes) {
    std::int32_t n = ReadInt32();
    if (n < 0) throw StreamDamage("a negative count");
    // Dividing avoids the overflow a product could have: with 10 bytes left and entries of 4, a
    // count of 3 fails. Zero `entryBytes` skips this check.
    if (entryBytes && static_cast<size_t>(n) > remaining() / entryBytes)
        throw StreamDamage("a count of " + std::to_string(n) + " entries that the data cannot hold");
    return n;
}

std::uint32_t StreamReader::Read7BitLength() {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        std::uint8_t b = ReadPod<std::uint8_t>();
        // The fifth byte may add only bits 28 to 30.
        if (shift == 28 && b > 0x07) throw StreamDamage("a string length above 2^31 - 1");
        v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
    throw StreamDamage("a string length of more than five bytes");
}

std::string StreamReader::ReadString() {
    std::uint32_t n = Read7BitLength();
    const std::uint8_t* p = Take(n);
    return std::string(reinterpret_cast<const char*>(p), n);
}

char16_t StreamReader::ReadChar() {
    std::uint8_t b0 = ReadPod<std::uint8_t>();
    if (b0 < 0x80) return b0;
    if ((b0 & 0xE0) == 0xC0) {
        std::uint8_t b1 = ReadPod<std::uint8_t>();
        if ((b1 & 0xC0) != 0x80) throw StreamDamage("a character that is not UTF-8");
        return static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
    }
    if ((b0 & 0xF0) == 0xE0) {
        std::uint8_t b1 = ReadPod<std::uint8_t>(), b2 = ReadPod<std::uint8_t>();
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) throw StreamDamage("a character that is not UTF-8");
        return static_cast<char16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    }
    throw StreamDamage("a character that is not one UTF-16 code unit");
}

}  // namespace Brelum::SerializerMed
