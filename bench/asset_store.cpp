// The asset store and the table reader against the library work they stand on:
//
//   setAsset of 1 KB to 64 MB (the key is the SHA-256 of the bytes, the store
//   keeps them once) against OpenSSL's own SHA-256 over the same bytes, both its
//   one-shot call and its quickest form (algorithm fetched once, context
//   reused); goal: at least 0.9 of its throughput. The same store work written
//   by hand is the floor.
//
//   TableFormat::Import of 100,000 rows x 8 columns against PCRE2's match loop
//   alone over the same text with the same compiled expression; goal: within
//   1.5 times its time.
//
// Inputs change as real ones do: the store is handed a different content at
// every call (four buffers in turn, so each call moves the component's key and
// drops the last record), the digest baseline digests the same buffers in turn.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "persistence/crypt.hpp"
#include "persistence/memory_manager.hpp"
#include "persistence/table_text.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"

namespace {

using Brelum::Bytes;

std::vector<std::shared_ptr<const Bytes>> Buffers(size_t size) {
    std::vector<std::shared_ptr<const Bytes>> out;
    for (unsigned k = 0; k < 4; ++k) {
        Bytes b(size);
        unsigned x = 2654435761u * (k + 1);
        for (auto& c : b) {
            x = x * 1103515245u + 12345u;
            c = static_cast<std::uint8_t>(x >> 16);
        }
        out.push_back(std::make_shared<const Bytes>(std::move(b)));
    }
    return out;
}

void BM_SetAsset(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    Brelum::MemoryManager::ResetStatics();
    auto* store = engine::Node::Create("store")->AddComponent<Brelum::MemoryManager>();
    auto buffers = Buffers(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        store->setAsset(buffers[i++ & 3], true);
        benchmark::DoNotOptimize(store->getCurrentHash().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    Brelum::MemoryManager::ResetStatics();
}

void BM_OpenSslSha256(benchmark::State& state) {
    auto buffers = Buffers(static_cast<size_t>(state.range(0)));
    unsigned char digest[32];
    unsigned int n = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Bytes& b = *buffers[i++ & 3];
        EVP_Digest(b.data(), b.size(), digest, &n, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// OpenSSL at its quickest on the same bytes: the algorithm fetched once and one
// context reused, as the store's digest does.
void BM_OpenSslSha256Fetched(benchmark::State& state) {
    auto buffers = Buffers(static_cast<size_t>(state.range(0)));
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char digest[32];
    unsigned int n = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Bytes& b = *buffers[i++ & 3];
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, b.data(), b.size());
        EVP_DigestFinal_ex(ctx, digest, &n);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
}

// The floor: the same work written by hand. The bytes' SHA-256 as a hex key,
// the record of the last key dropped and a record of the new one made in a
// plain hash table, holding the shared bytes.
void BM_HandWrittenStore(benchmark::State& state) {
    auto buffers = Buffers(static_cast<size_t>(state.range(0)));
    std::unordered_map<std::string, std::shared_ptr<const Bytes>> records;
    std::string current;
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t i = 0;
    for (auto _ : state) {
        const auto& b = buffers[i++ & 3];
        unsigned char digest[32];
        unsigned int n = 0;
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, b->data(), b->size());
        EVP_DigestFinal_ex(ctx, digest, &n);
        static const char hex[] = "0123456789abcdef";
        std::string key(64, '\0');
        for (unsigned k = 0; k < 32; ++k) {
            key[2 * k] = hex[digest[k] >> 4];
            key[2 * k + 1] = hex[digest[k] & 15];
        }
        if (key != current) {
            records.erase(current);
            current = key;
            records.emplace(std::move(key), b);
        }
        benchmark::DoNotOptimize(current.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
}

// 100,000 rows of 8 fields: numbers, words, empty fields, and quoted fields
// holding separators, doubled quotes and line breaks, as language tables do.
const std::string& TableText() {
    static const std::string text = [] {
        std::string t = "\"ID\";\"en\";\"fr\";\"de\";\"es\";\"it\";\"note\";\"count\"\n";
        const char* words[] = {"hello", "Bonjour", "Guten Tag", "hola", "ciao", "a;b", "say \"\"hi\"\"", "two\nlines"};
        unsigned x = 7;
        for (int r = 0; r < 100000; ++r) {
            t += std::to_string(r);
            for (int c = 1; c < 8; ++c) {
                x = x * 1103515245u + 12345u;
                t += ';';
                unsigned pick = (x >> 16) % 10;
                if (pick == 9) continue;  // an empty field
                if (c == 7) {
                    t += std::to_string(x % 100000);
                } else {
                    t += '"';
                    t += words[pick % 8];
                    t += ' ';
                    t += std::to_string(r % 97);
                    t += '"';
                }
            }
            t += '\n';
        }
        return t;
    }();
    return text;
}

void BM_TableImport(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine eng;
    Brelum::Serialization::CSVFormat csv;
    const std::string& text = TableText();
    size_t rows = 0;
    for (auto _ : state) {
        auto t = csv.Import(text);
        rows = t ? t->data.size() : 0;
        benchmark::DoNotOptimize(t.get());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The field expression compiled as the table reader compiles it.
struct FieldExpression {
    pcre2_code* code = nullptr;
    pcre2_match_data* md = nullptr;
    FieldExpression() {
        std::string pattern = Brelum::Serialization::CSVFormat::kPattern;
        pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
        int err = 0;
        PCRE2_SIZE off = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_EXTENDED, &err, &off, ctx);
        pcre2_compile_context_free(ctx);
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        md = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~FieldExpression() {
        pcre2_match_data_free(md);
        pcre2_code_free(code);
    }
    // Every match over s[0, n), handing the value group (start, end) to `each`.
    template <class Each>
    void forEach(const char* s, size_t n, Each&& each) {
        PCRE2_SIZE start = 0;
        uint32_t options = 0;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        for (;;) {
            int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s), n, start, options, md, nullptr);
            if (rc < 0) {
                if (options == 0 || start >= n) break;
                options = 0;
                ++start;
                continue;
            }
            each(ov[4] == PCRE2_UNSET ? std::string_view() : std::string_view(s + ov[4], ov[5] - ov[4]));
            options = ov[0] == ov[1] ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
            start = ov[1];
        }
    }
};

// The match loop alone: every field of the header line and of the rest, with
// the same expression, options and JIT, only counting the fields.
void BM_Pcre2MatchLoop(benchmark::State& state) {
    const std::string& text = TableText();
    FieldExpression expr;
    const size_t split = text.find('\n');
    size_t fields = 0;
    for (auto _ : state) {
        fields = 0;
        auto count = [&](std::string_view) { ++fields; };
        expr.forEach(text.data(), split, count);
        expr.forEach(text.data() + split + 1, text.size() - split - 2, count);
        benchmark::DoNotOptimize(fields);
    }
    state.counters["fields"] = static_cast<double>(fields);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The floor: the same match loop building the same table by hand (rows of
// eight texts, each value copied as it stands, quotes left doubled), made and
// freed at every call as the reader's table is.
void BM_HandWrittenTable(benchmark::State& state) {
    const std::string& text = TableText();
    FieldExpression expr;
    const size_t split = text.find('\n');
    size_t rows = 0;
    for (auto _ : state) {
        auto table = std::make_shared<Brelum::TextTable>();
        expr.forEach(text.data(), split, [&](std::string_view v) { table->headers.emplace_back(v); });
        const size_t w = table->headers.size();
        size_t j = w;
        expr.forEach(text.data() + split + 1, text.size() - split - 2, [&](std::string_view v) {
            if (j == w) {
                table->data.emplace_back(w);
                j = 0;
            }
            table->data.back()[j++].assign(v);
        });
        rows = table->data.size();
        benchmark::DoNotOptimize(table.get());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_SetAsset)->RangeMultiplier(8)->Range(1 << 10, 64 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSslSha256Fetched)->RangeMultiplier(8)->Range(1 << 10, 64 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandWrittenStore)->RangeMultiplier(8)->Range(1 << 10, 64 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSslSha256)->RangeMultiplier(8)->Range(1 << 10, 64 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre2MatchLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenTable)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
