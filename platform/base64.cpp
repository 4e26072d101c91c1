/*
 * Converts bytes to Base64 text and back through OpenSSL's EVP block calls. Both directions size
 * the output up front, work through the input in pieces that fit an int, and trim the result to
 * what was written.
 */
#include "platform/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace engine {

std::string Base64::Encode(std::string_view bytes) {
    // Each started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which a later piece overwrites or which lands on
    // the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    size_t done = 0, at = 0;
    // EVP counts in int: encode large inputs in pieces of whole groups of three.
    while (at < bytes.size()) {
        size_t chunk = std::min<size_t>(bytes.size() - at, 3u << 28);
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + done),
                                reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(chunk));
        done += static_cast<size_t>(n);
        at += chunk;
    }
    out.resize(done);
    return out;
}

std::optional<std::string> Base64::Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                     c == '/' || c == '=';
        if (!alpha) return std::nullopt;
        clean += c;
    }
    // Empty or all-blank text passes this test and decodes to an empty string, not to nullopt.
    if (clean.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    while (pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
    // "TQ==" has pad 2 and passes; "T=Q=" fails because its first '=' stands before the trailing
    // run.
    if (pad > 2 || clean.find('=') < clean.size() - pad) return std::nullopt;
    std::string out(clean.size() / 4 * 3, '\0');
    size_t done = 0, at = 0;
    while (at < clean.size()) {
        size_t chunk = std::min<size_t>(clean.size() - at, 4u << 28);
        int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + done),
                                reinterpret_cast<const unsigned char*>(clean.data() + at), static_cast<int>(chunk));
        if (n < 0) return std::nullopt;
        done += static_cast<size_t>(n);
        at += chunk;
    }
    out.resize(done - pad);  // EVP_DecodeBlock counts the padding as zero bytes
    return out;
}

}  // namespace engine
