// The system's symmetric cipher and its digests.
//
//   Crypt  a block that enciphers a file into a copy beside it (".cypher"
//          appended), and the static AES operations behind it, which the
//          request core also uses for its ciphered query
//   Hash   a block that replaces a text by its SHA-512 digest, and the static
//          digests; the asset store takes its keys from SHA256ToString
//
// Enciphered data: the 16-byte initialisation vector, then the AES-256-CBC
// ciphertext of the message with PKCS#7 padding (a multiple of 16 bytes, at
// least one block). The key is the SHA-256 digest of the UTF-8 pass phrase; a
// fresh random vector is drawn for every enciphering. The data carries no
// authentication: damage or a wrong pass phrase shows only when the padding
// check fails, which it does for nearly every wrong key (".cypher" files and
// the ciphered query keep this format).
//
// The pass phrase is the block's `password` setting (or the caller's
// argument): nothing here holds one of its own, and no pass phrase is ever
// written to the log.
//
// Deciphering a file was meant to load the result as a code module; code is
// never loaded from data here: the block logs that and runs or writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/bytes.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Crypt : public Function {
public:
    enum class Mode { Encrypt = 0, Decrypt = 1 };

    Mode mode = Mode::Encrypt;
    std::string filepath;  // the file to encipher, or the enciphered copy to decipher
    std::string password;  // the pass phrase the key is derived from

    // Encrypt: writes the enciphered file to `filepath` + ".cypher". Decrypt:
    // deciphers the file and logs that code modules cannot be loaded.
    void Trig() override;

    // Enciphered data of `bytes` (Encrypt) or the message deciphered from enciphered
    // data (Decrypt); none, with "Fatal Error" logged, on failure. Empty input logs
    // "inbytes" and goes on (enciphering it gives the vector and one padding block).
    static std::optional<Bytes> AES(Mode mode, ByteSpan bytes, const std::string& password);
    // The same over the UTF-8 bytes of a text.
    static std::optional<Bytes> AES(Mode mode, const std::string& message, const std::string& password) {
        return AES(mode, AsBytes(message), password);
    }
    static std::optional<Bytes> AES(Mode mode, const Bytes& bytes, const std::string& password) {
        return AES(mode, ByteSpan(bytes), password);
    }
    // The 32-byte key: SHA-256 of the UTF-8 bytes of `password`.
    static Bytes AESKey(const std::string& password);

    // PBKDF2 (RFC 2898, HMAC-SHA1, 1000 iterations, the fixed salt below) over a
    // pass phrase, from which key bytes are drawn in order: two draws of 16 bytes
    // give the same bytes as one of 32.
    class KeyDerivation {
    public:
        explicit KeyDerivation(std::string password) : password_(std::move(password)) {}
        Bytes GetBytes(size_t count);
        void Reset() { drawn_ = 0; }

    private:
        std::string password_;
        size_t drawn_ = 0;
    };
    static KeyDerivation KeyGenerator(const std::string& password) { return KeyDerivation(password); }
    // The salt of KeyGenerator: nine fixed bytes, the ASCII text "Brelum KG".
    static constexpr std::array<std::uint8_t, 9> keyGeneratorSalt = {0x42, 0x72, 0x65, 0x6C, 0x75,
                                                                       0x6D, 0x20, 0x4B, 0x47};
    static constexpr int keyGeneratorIterations = 1000;
};

class Hash : public Function {
public:
    std::string secret;  // the text to digest; Trig replaces it by its digest

    void Trig() override { secret = SHA512(secret); }

    // Lower-case hexadecimal SHA-512 (128 digits) of the UTF-8 bytes of a text, or of bytes.
    static std::string SHA512(const std::string& text) { return SHA512(AsBytes(text)); }
    static std::string SHA512(ByteSpan bytes);
    static std::string SHA512(const Bytes& bytes) { return SHA512(ByteSpan(bytes)); }
    // The 32-byte SHA-256 digest.
    static Bytes SHA256(ByteSpan bytes);
    static Bytes SHA256(const Bytes& bytes) { return SHA256(ByteSpan(bytes)); }
    // Lower-case hexadecimal SHA-256 (64 digits): the asset key of some bytes.
    static std::string SHA256ToString(ByteSpan bytes);
    static std::string SHA256ToString(const Bytes& bytes) { return SHA256ToString(ByteSpan(bytes)); }
};

ENGINE_ENUM(Crypt::Mode) { r.value("Encrypt", Crypt::Mode::Encrypt).value("Decrypt", Crypt::Mode::Decrypt); }
ENGINE_TYPE(Crypt, Function) {
    r.field("mode", &Crypt::mode)
        .field("filepath", &Crypt::filepath)
        .field("password", &Crypt::password)
        .method("Trig", &Crypt::Trig)
        .method("AESKey", &Crypt::AESKey);
}
ENGINE_TYPE(Hash, Function) {
    r.field("secret", &Hash::secret)
        .method("Trig", &Hash::Trig)
        .method("SHA512", static_cast<std::string (*)(const std::string&)>(&Hash::SHA512));
}

}  // namespace Brelum
