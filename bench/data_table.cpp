// The data table over a large table text: a million rows of eight columns
// (about 60 MB), read by DataObject, filtered by an eq filter on one column
// and ordered numerically on another. In the same run, the same work done
// by a plain split-and-compare loop over the same bytes, and by awk doing the
// same filter on the same text written to a file.
//
// Memory: every allocation of the program goes through the counting
// operator new below; the peak is reported as bytes and as a multiple of the
// text's size, the text itself (held in rawData) included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/data_object.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"

// ---------------- counting allocator ----------------

namespace {
std::atomic<long long> gLive{0}, gPeak{0};
void Count(long long n) {
    long long now = gLive.fetch_add(n) + n;
    long long peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    Count(static_cast<long long>(n));
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    Count(-static_cast<long long>(*reinterpret_cast<std::size_t*>(base)));
    std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr int kRows = 1'000'000;
const char* const kColours[] = {"red", "blue", "green", "yellow", "black", "white", "orange", "purple", "grey", "brown"};
const char* const kCities[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nice", "Nantes", "Strasbourg", "Lille"};

// The generated table: id|colour|size|name|city|price|date|code
const std::string& TableText() {
    static const std::string text = [] {
        std::string t = "id|colour|size|name|city|price|date|code\n";
        t.reserve(62u * kRows);
        unsigned long long s = 0x2545F4914F6CDD1DULL;
        auto next = [&s] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return s;
        };
        char buf[160];
        for (int i = 1; i <= kRows; ++i) {
            unsigned long long a = next(), b = next();
            char name[9];
            for (int k = 0; k < 8; ++k) name[k] = static_cast<char>('a' + (b >> (k * 5)) % 26);
            name[8] = 0;
            int n = std::snprintf(buf, sizeof buf, "%d|%s|%llu|%s|%s|%llu.%02llu|20%02llu-%02llu-%02llu|%06llX\n", i,
                                  kColours[a % 10], (a >> 8) % 100000, name, kCities[(a >> 24) % 8], (b >> 40) % 1000,
                                  (b >> 50) % 100, (a >> 30) % 30, 1 + (a >> 36) % 12, 1 + (a >> 42) % 28,
                                  (a >> 48) & 0xFFFFFF);
            t.append(buf, static_cast<size_t>(n));
        }
        t.pop_back();  // no final line feed
        return t;
    }();
    return text;
}

struct Scene {
    engine::Engine eng;
    Brelum::DataObject* table;
    explicit Scene(bool order) {
        engine::Log::SetConsole(false);
        table = engine::Node::Create("table")->AddComponent<Brelum::DataObject>();
        table->rawData = TableText();
        table->filtered_col = "colour";
        table->filter1 = "red";
        if (order) {
            table->ordered_col = "size";
            table->isNumeric = true;
        }
    }
};

// `base`: the bytes in use before the measured work began, the generated text
// included. The data table holds its own copy of the text in rawData, which
// counts; the plain loop reads the generated text itself, which counts too.
void Report(benchmark::State& state, long long base, size_t rows, bool textIsExtra) {
    const double text = static_cast<double>(TableText().size());
    const double peak = static_cast<double>(gPeak.load() - base) + (textIsExtra ? 0 : text);
    state.counters["rows_kept"] = static_cast<double>(rows);
    state.counters["text_MB"] = text / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_x_text"] = peak / text;
}

// `fresh`: every run takes new memory for its rows (the first run of a
// table); otherwise a re-run reuses the memory of the rows it replaces.
void DataObjectRun(benchmark::State& state, bool order, bool fresh = false) {
    TableText();
    long long base = gLive.load();
    gPeak.store(base);
    Scene s(order);
    size_t kept = 0;
    for (auto _ : state) {
        if (fresh) {
            // A first run: no earlier table to reuse (nor to free inside the timing).
            state.PauseTiming();
            s.table->words = Brelum::NewRows();
            state.ResumeTiming();
        }
        s.table->Trig();
        kept = s.table->words->size();
        benchmark::DoNotOptimize(kept);
    }
    if (order) {
        // The order must be right: sizes ascend.
        long long last = -1;
        for (size_t i = 0; i < kept; ++i) {
            long long v = std::atoll((*s.table->words)[i].at(2).c_str());
            if (v < last) state.SkipWithError("rows out of order");
            last = v;
        }
    }
    Report(state, base, kept, true);
}

void BM_DataObject_ParseFilter(benchmark::State& state) { DataObjectRun(state, false); }
void BM_DataObject_ParseFilterOrder(benchmark::State& state) { DataObjectRun(state, true); }
void BM_DataObject_ParseFilter_FirstRun(benchmark::State& state) { DataObjectRun(state, false, true); }

// The same work written by hand: split every line at "|", compare the colour,
// keep the line, and (second form) order the kept lines by their size.
size_t PlainLoop(const std::string& text, bool order, std::vector<std::string_view>& kept,
                 std::vector<std::string_view>& fields) {
    kept.clear();
    std::string_view all(text);
    size_t pos = all.find('\n') + 1;  // the header line
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        fields.clear();
        size_t f = 0;
        for (;;) {
            size_t bar = line.find('|', f);
            fields.push_back(line.substr(f, bar == std::string_view::npos ? std::string_view::npos : bar - f));
            if (bar == std::string_view::npos) break;
            f = bar + 1;
        }
        if (fields.size() > 1 && fields[1] == "red") kept.push_back(line);
        pos = end + 1;
    }
    if (order) {
        std::vector<std::pair<unsigned long, std::string_view>> keyed;
        keyed.reserve(kept.size());
        for (std::string_view l : kept) {
            size_t a = l.find('|', l.find('|') + 1) + 1, b = l.find('|', a);
            keyed.emplace_back(std::strtoul(std::string(l.substr(a, b - a)).c_str(), nullptr, 10), l);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t i = 0; i < keyed.size(); ++i) kept[i] = keyed[i].second;
    }
    return kept.size();
}

void PlainRun(benchmark::State& state, bool order) {
    const std::string& text = TableText();
    std::vector<std::string_view> kept, fields;
    kept.reserve(kRows);
    fields.reserve(16);
    long long base = gLive.load();
    gPeak.store(base);
    size_t n = 0;
    for (auto _ : state) {
        n = PlainLoop(text, order, kept, fields);
        benchmark::DoNotOptimize(n);
    }
    Report(state, base, n, false);
}

void BM_PlainLoop_SplitCompare(benchmark::State& state) { PlainRun(state, false); }
void BM_PlainLoop_SplitCompareOrder(benchmark::State& state) { PlainRun(state, true); }

// awk doing the same filter on the same text in a file; output to /dev/null.
void BM_Awk_Filter(benchmark::State& state) {
    char path[] = "/tmp/brelum-data-table-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string& text = TableText();
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) state.SkipWithError("short write");
    ::close(fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "$2 == \"red\"";
    char* argv[] = {const_cast<char*>("awk"), const_cast<char*>("-F|"), program.data(), path, nullptr};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawnp(&pid, "awk", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot run awk");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        auto t1 = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("awk failed");
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    posix_spawn_file_actions_destroy(&actions);
    std::remove(path);
}

}  // namespace

BENCHMARK(BM_DataObject_ParseFilter)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DataObject_ParseFilter_FirstRun)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainLoop_SplitCompare)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Awk_Filter)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_DataObject_ParseFilterOrder)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainLoop_SplitCompareOrder)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
