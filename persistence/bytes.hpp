// Byte arrays of the persistence services: asset contents, cipher input and
// output, pack records. A plain vector of octets; texts convert byte for byte
// (a UTF-8 text becomes its UTF-8 bytes).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Brelum {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string ToText(ByteSpan b) { return std::string(b.begin(), b.end()); }
inline ByteSpan AsBytes(std::string_view s) {
    return ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace Brelum
