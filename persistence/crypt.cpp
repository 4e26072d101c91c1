#include "persistence/crypt.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "persistence/asset_folders.hpp"
#include "platform/storage.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

namespace {

constexpr size_t kBlock = 16;

struct CipherCtx {
    EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};

// Pushes `in` through an AES-256-CBC cipher with PKCS#7 padding; none when the cipher fails.
std::optional<Bytes> runCipher(bool encrypt, const Bytes& key, const std::uint8_t* iv, ByteSpan in) {
    CipherCtx ctx;
    if (!ctx.p) return std::nullopt;
    if (EVP_CipherInit_ex(ctx.p, EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    Bytes out(in.size() + kBlock);
    size_t total = 0;
    // EVP counts in int: feed very large inputs piece by piece.
    const std::uint8_t* p = in.data();
    size_t left = in.size();
    while (left > 0) {
        int chunk = static_cast<int>(std::min<size_t>(left, 1u << 30));
        int n = 0;
        if (EVP_CipherUpdate(ctx.p, out.data() + total, &n, p, chunk) != 1) return std::nullopt;
        total += static_cast<size_t>(n);
        p += chunk;
        left -= static_cast<size_t>(chunk);
    }
    int n = 0;
    if (EVP_CipherFinal_ex(ctx.p, out.data() + total, &n) != 1) return std::nullopt;
    total += static_cast<size_t>(n);
    out.resize(total);
    return out;
}

Bytes digest(const EVP_MD* md, ByteSpan bytes) {
    Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, md, nullptr);
    out.resize(n);
    return out;
}

}  // namespace

// ---------------- Crypt ----------------

Bytes Crypt::AESKey(const std::string& password) { return Hash::SHA256(AsBytes(password)); }

std::optional<Bytes> Crypt::AES(Mode mode, ByteSpan bytes, const std::string& password) {
    if (bytes.empty()) Debugger::LogError("inbytes");
    const Bytes key = AESKey(password);
    std::optional<Bytes> result;
    if (mode == Mode::Decrypt) {
        // The vector, then at least one block of ciphertext.
        if (bytes.size() >= 2 * kBlock && bytes.size() % kBlock == 0) {
            result = runCipher(false, key, bytes.data(), bytes.subspan(kBlock));
        }
    } else {
        Bytes iv(kBlock);
        if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) == 1) {
            auto cipher = runCipher(true, key, iv.data(), bytes);
            if (cipher) result = STDLib::Prepend(*cipher, iv);
        }
    }
    if (!result) Debugger::LogError("Fatal Error");
    return result;
}

Bytes Crypt::KeyDerivation::GetBytes(size_t count) {
    // PBKDF2 output is one stream of blocks: the next draw continues where the last stopped.
    Bytes all(drawn_ + count);
    if (!all.empty())
        PKCS5_PBKDF2_HMAC(password_.data(), static_cast<int>(password_.size()), keyGeneratorSalt.data(),
                          static_cast<int>(keyGeneratorSalt.size()), keyGeneratorIterations, EVP_sha1(),
                          static_cast<int>(all.size()), all.data());
    Bytes out(all.begin() + static_cast<std::ptrdiff_t>(drawn_), all.end());
    drawn_ += count;
    return out;
}

void Crypt::Trig() {
    auto file = engine::Storage::ReadAllBytes(filepath);
    if (!file) {
        Debugger::LogError("Crypt cannot read the file " + filepath);
        return;
    }
    auto result = AES(mode, AsBytes(*file), password);
    if (!result) return;
    if (mode == Mode::Encrypt) {
        const std::string target = filepath + ".cypher";
        if (!engine::Storage::WriteAllBytes(target, ToText(*result)))
            Debugger::LogError("Crypt cannot write the file " + target);
        return;
    }
    // The deciphered bytes would be a code module: none is ever loaded from data.
    Debugger::LogError("Crypt: code modules cannot be loaded; " + filepath + " was deciphered (" +
                       std::to_string(result->size()) + " bytes) and nothing of it is run or written");
}

// ---------------- Hash ----------------

std::string Hash::SHA512(ByteSpan bytes) { return Converter::BinToHex(digest(EVP_sha512(), bytes)); }
Bytes Hash::SHA256(ByteSpan bytes) { return digest(EVP_sha256(), bytes); }
std::string Hash::SHA256ToString(ByteSpan bytes) {
    // Straight into the text: no digest array in between (the asset store keys every
    // buffer it is handed with this). The algorithm is fetched once and each thread
    // keeps one digest context: a one-shot digest looks the algorithm up and makes a
    // context at every call, which is a tenth of the time for a kilobyte.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    const EVP_MD* md = sha256 ? sha256 : EVP_sha256();
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 || EVP_DigestFinal_ex(ctx.get(), d, &n) != 1)
        EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string out(2 * static_cast<size_t>(n), '\0');
    for (unsigned int i = 0; i < n; ++i) {
        out[2 * i] = digits[d[i] >> 4];
        out[2 * i + 1] = digits[d[i] & 15];
    }
    return out;
}

}  // namespace Brelum
