#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "persistence/crypt.hpp"
#include "platform/node.hpp"
#include "platform/storage.hpp"
#include "support.hpp"

using namespace Brelum;
namespace fs = std::filesystem;

namespace {

struct Ciphers : pt::PersistenceTest {};

const char* kAbc512 =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
    "454d4423643ce80e2a9ac94fa54ca49f";

}  // namespace

TEST_F(Ciphers, DigestsAreLowerCaseHexOfTheKnownValues) {
    EXPECT_EQ(Hash::SHA512(std::string("abc")), kAbc512);
    EXPECT_EQ(Hash::SHA512(ToBytes("abc")), kAbc512);
    EXPECT_EQ(Hash::SHA256ToString(Bytes{}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hash::SHA256ToString(ToBytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hash::SHA256(ToBytes("abc")).size(), 32u);
    // UTF-8 bytes of the text are digested: "é" is two bytes.
    EXPECT_EQ(Hash::SHA512(std::string("\xC3\xA9")), Hash::SHA512(Bytes{0xC3, 0xA9}));
}

TEST_F(Ciphers, HashBlockReplacesItsSecretAndDigestsTheDigestNext) {
    auto* h = engine::Node::Create("hash")->AddComponent<Hash>();
    h->secret = "abc";
    h->Trig();
    EXPECT_EQ(h->secret, kAbc512);
    h->Trig();
    EXPECT_EQ(h->secret, Hash::SHA512(std::string(kAbc512)));
    EXPECT_EQ(h->secret.size(), 128u);
    // Reached by name, as scene data reaches it.
    h->secret = "abc";
    engine::Types::Invoke(h, "Trig");
    EXPECT_EQ(h->secret, kAbc512);
}

TEST_F(Ciphers, RoundTripsOfEveryLengthWithAFreshVectorEachTime) {
    for (size_t n : {1u, 15u, 16u, 17u, 31u, 32u, 1000u, 65536u}) {
        Bytes message = pt::Pattern(n, static_cast<unsigned>(n));
        auto a = Crypt::AES(Crypt::Mode::Encrypt, message, "phrase");
        auto b = Crypt::AES(Crypt::Mode::Encrypt, message, "phrase");
        ASSERT_TRUE(a && b) << n;
        // Vector, then whole blocks of ciphertext with at least one byte of padding.
        EXPECT_EQ(a->size(), 16 + (n / 16 + 1) * 16) << n;
        EXPECT_NE(*a, *b) << n;
        EXPECT_NE(Bytes(a->begin(), a->begin() + 16), Bytes(b->begin(), b->begin() + 16)) << n;
        EXPECT_EQ(Crypt::AES(Crypt::Mode::Decrypt, *a, "phrase"), message) << n;
        EXPECT_EQ(Crypt::AES(Crypt::Mode::Decrypt, *b, "phrase"), message) << n;
    }
    // A text message is its UTF-8 bytes.
    auto t = Crypt::AES(Crypt::Mode::Encrypt, std::string("h\xC3\xA9llo"), "p");
    ASSERT_TRUE(t);
    EXPECT_EQ(Crypt::AES(Crypt::Mode::Decrypt, *t, "p"), ToBytes("h\xC3\xA9llo"));
    EXPECT_EQ(errors(), 0) << log.text();
}

TEST_F(Ciphers, TheFormatIsVectorThenCbcUnderTheDigestOfThePhrase) {
    // Enciphered here with the cipher library directly, deciphered by Crypt.
    const std::string phrase = "correct horse";
    Bytes key = Hash::SHA256(ToBytes(phrase));
    EXPECT_EQ(Crypt::AESKey(phrase), key);
    Bytes iv = pt::Pattern(16, 7);
    Bytes message = ToBytes("the message of the day");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data()), 1);
    Bytes out(message.size() + 16);
    int n1 = 0, n2 = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n1, message.data(), static_cast<int>(message.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n1 + n2));
    Bytes data = iv;
    data.insert(data.end(), out.begin(), out.end());
    EXPECT_EQ(Crypt::AES(Crypt::Mode::Decrypt, data, phrase), message);
}

TEST_F(Ciphers, EmptyMessageLogsInbytesAndStillGivesOneBlock) {
    auto e = Crypt::AES(Crypt::Mode::Encrypt, Bytes{}, "phrase");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size(), 32u);
    EXPECT_TRUE(log.contains("inbytes"));
    EXPECT_EQ(errors(), 1);
    log.clear();
    EXPECT_EQ(Crypt::AES(Crypt::Mode::Decrypt, *e, "phrase"), Bytes{});
    EXPECT_EQ(errors(), 0);
}

TEST_F(Ciphers, WrongPhraseShortOrDamagedInputGivesNothing) {
    int refused = 0;
    for (unsigned i = 0; i < 20; ++i) {
        Bytes message = pt::Pattern(40, i);
        auto e = Crypt::AES(Crypt::Mode::Encrypt, message, "right");
        ASSERT_TRUE(e);
        log.clear();
        auto d = Crypt::AES(Crypt::Mode::Decrypt, *e, "wrong");
        EXPECT_NE(d, message);
        if (!d) {
            ++refused;
            EXPECT_TRUE(log.contains("Fatal Error"));
        }
    }
    EXPECT_GE(refused, 15);  // the padding check catches nearly every wrong key

    struct Case {
        const char* what;
        Bytes input;
    } cases[] = {
        {"missing", {}},
        {"shorter than a vector", pt::Pattern(15)},
        {"a vector alone", pt::Pattern(16)},
        {"not whole blocks", pt::Pattern(33)},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(Crypt::AES(Crypt::Mode::Decrypt, c.input, "right"), std::nullopt) << c.what;
        EXPECT_TRUE(log.contains("Fatal Error")) << c.what;
    }
    // A damaged block before the last breaks the padding. In CBC a flipped byte there
    // flips the same byte of the last plain block exactly: the padding byte 0x0C (20
    // bytes pad to 32) becomes 0x56, never valid. (Damage in the last block itself
    // garbles that block at random and leaves valid padding about once in 256 runs.)
    auto e = Crypt::AES(Crypt::Mode::Encrypt, pt::Pattern(20), "right");
    ASSERT_EQ(e->size(), 48u);  // vector, two blocks
    (*e)[e->size() - 17] ^= 0x5A;
    log.clear();
    EXPECT_EQ(Crypt::AES(Crypt::Mode::Decrypt, *e, "right"), std::nullopt);
    EXPECT_TRUE(log.contains("Fatal Error"));
}

TEST_F(Ciphers, KeyGeneratorDrawsOneStreamOfDerivedBytes) {
    auto a = Crypt::KeyGenerator("phrase");
    Bytes first = a.GetBytes(16), second = a.GetBytes(16);
    Bytes whole = Crypt::KeyGenerator("phrase").GetBytes(32);
    ASSERT_EQ(whole.size(), 32u);
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 16), first);
    EXPECT_EQ(Bytes(whole.begin() + 16, whole.end()), second);
    EXPECT_NE(Crypt::KeyGenerator("other").GetBytes(32), whole);
    EXPECT_EQ(Crypt::keyGeneratorSalt.size(), 9u);
}

TEST_F(Ciphers, CryptBlockEnciphersAFileBesideItAndNeverLoadsCode) {
    const std::string file = (root.path / "Persistent" / "notes.txt").string();
    ASSERT_TRUE(engine::Storage::WriteAllText(file, "private notes"));
    auto* c = engine::Node::Create("crypt")->AddComponent<Crypt>();
    c->filepath = file;
    c->password = "s3cret-phrase";
    c->Trig();
    auto cipher = engine::Storage::ReadAllBytes(file + ".cypher");
    ASSERT_TRUE(cipher);
    EXPECT_EQ(Crypt::AES(Crypt::Mode::Decrypt, AsBytes(*cipher), "s3cret-phrase"), ToBytes("private notes"));

    // Deciphering: the result would be a code module; it is neither run nor written.
    auto before = std::distance(fs::directory_iterator(root.path / "Persistent"), fs::directory_iterator());
    c->mode = Crypt::Mode::Decrypt;
    c->filepath = file + ".cypher";
    log.clear();
    c->Trig();
    EXPECT_TRUE(log.contains("code modules cannot be loaded"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path / "Persistent"), fs::directory_iterator()), before);

    // A wrong phrase and a missing file write nothing either.
    c->password = "not it";
    c->Trig();
    c->mode = Crypt::Mode::Encrypt;
    c->filepath = file + ".missing";
    c->Trig();
    EXPECT_FALSE(fs::exists(file + ".missing.cypher"));
    EXPECT_TRUE(log.contains("cannot read"));
    // The pass phrase never reaches the log.
    EXPECT_FALSE(log.contains("s3cret-phrase"));
    EXPECT_FALSE(log.contains("not it"));
}
