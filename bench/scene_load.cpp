// Loading a generated scene of 100,000 cells (transforms, components, field
// values and references) through the player's loader, against parsing the
// same text alone with nlohmann::json and with simdjson (into its tree, and
// read through once with its On-Demand reader, which the loader uses), in one
// program.
//
// Memory, as multiples of the file's size, two ways:
// - resident: the peak of the process's resident memory during the work
//   above what was resident before it (`rss_peak_x`; the kernel's high-water
//   mark is reset before and read after), and what stays resident after it
//   (`rss_kept_x`: the scene built);
// - allocated: every allocation of the program is counted (operator new and
//   delete are replaced below): the peak of live bytes above those live
//   before (`alloc_peak_x`) and the bytes the scene keeps (`alloc_kept_x`).
// Allocated bytes count buffers a reader reserves for the worst case but
// never touches; resident memory counts only pages used. The loader's own
// working memory is the peak less what the scene keeps. The engine's object
// pools are filled once before the runs, so that they do not count as the
// first run's memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "blocks/operators.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"

namespace {

std::atomic<long long> liveBytes{0}, peakBytes{0};

void counted(void* p) {
    if (!p) return;
    long long now = liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                    static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void uncounted(void* p) {
    if (p) liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

}  // namespace

// The replaced operators take their memory from malloc and give it back to
// free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    counted(p);
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n ? n : 1);
    counted(p);
    return p;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept {
    uncounted(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// 1,000 groups of 100 cells: a group cell, 9 rows under it and 10 items in
// each row, every cell with a collider; the rows carry a text and a sum
// block whose inputs change from cell to cell, the items refer to their row.
const std::string& sceneText() {
    static const std::string text = [] {
        std::string s = "{\"name\": \"generated\", \"cells\": [\n";
        int n = 0;
        auto cell = [&](const std::string& id, int depth, const std::string& comps) {
            ++n;
            s += "{\"id\": \"" + id + "\", \"name\": \"Cell " + std::to_string(n) + "\", \"transform\": {\"position\": [" +
                 std::to_string(n % 97) + ".5, " + std::to_string(-(n % 89)) + ", " + std::to_string(depth) +
                 "], \"scale\": [1, " + std::to_string(1 + n % 3) + ", 1]}, \"components\": [" +
                 "{\"type\": \"engine.BoxCollider\", \"fields\": {\"size\": [" + std::to_string(1 + n % 5) +
                 ", 1, 0.2], \"center\": [0, 0." + std::to_string(n % 10) + ", 0]}}" + comps + "]";
        };
        for (int g = 0; g < 1000; ++g) {
            if (g) s += ",\n";
            std::string gid = "g" + std::to_string(g);
            cell(gid, 0, "");
            s += ", \"children\": [";
            for (int r = 0; r < 9; ++r) {
                if (r) s += ",\n";
                std::string rid = gid + "r" + std::to_string(r);
                cell(rid, 1,
                     ", {\"type\": \"engine.Text\", \"id\": \"" + rid + "t\", \"fields\": {\"text\": \"Row " +
                         std::to_string(g * 9 + r) + "\", \"fontSize\": " + std::to_string(10 + r) +
                         "}}, {\"type\": \"Brelum.PLUS\", \"fields\": {\"x\": \"" + std::to_string(g) +
                         "\", \"y\": \"" + std::to_string(r) + "\", \"sep\": \" \"}}");
                s += ", \"children\": [";
                for (int i = 0; i < 10; ++i) {
                    if (i) s += ",\n";
                    cell(rid + "i" + std::to_string(i), 2,
                         ", {\"type\": \"engine.InputField\", \"fields\": {\"textComponent\": {\"ref\": \"" + rid +
                             "t\"}, \"text\": \"item " + std::to_string(i) + "\"}}");
                    s += "}";
                }
                s += "]}";
            }
            s += "]}";
        }
        s += "\n]}\n";
        if (n != 100000) std::abort();
        return s;
    }();
    return text;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long statusBytes(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    std::size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1) * 1024;
    return 0;
}

// One measured run of `work`: resident and allocated figures.
struct Memory {
    long long rssBefore = 0, rssPeak = 0, rssAfter = 0;
    long long allocBefore = 0, allocPeak = 0, allocAfter = 0;
    void start() {
        malloc_trim(0);
        rssBefore = statusBytes("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";  // high-water mark := now
        allocBefore = liveBytes.load();
        peakBytes.store(allocBefore);
    }
    void stop() {
        allocPeak = peakBytes.load();
        allocAfter = liveBytes.load();
        rssPeak = statusBytes("VmHWM");
        rssAfter = statusBytes("VmRSS");
    }
};

void report(benchmark::State& state, const Memory& m, bool keeps) {
    double size = static_cast<double>(sceneText().size());
    state.counters["file_MB"] = size / 1e6;
    state.counters["rss_peak_x"] = static_cast<double>(m.rssPeak - m.rssBefore) / size;
    state.counters["alloc_peak_x"] = static_cast<double>(m.allocPeak - m.allocBefore) / size;
    if (keeps) {
        state.counters["rss_kept_x"] = static_cast<double>(m.rssAfter - m.rssBefore) / size;
        state.counters["alloc_kept_x"] = static_cast<double>(m.allocAfter - m.allocBefore) / size;
    }
}

// Fills the engine's object pools once, so that no run pays for them. Made
// on the first run, when every type is registered (not while the program's
// statics are made, when a load would find no types yet).
void fillPools(benchmark::State& state) {
    static const std::string error = [] {
        engine::Engine eng;
        std::string e;
        engine::SceneFile::LoadText(sceneText(), "generated.json", e);
        return e;
    }();
    if (!error.empty()) state.SkipWithError(error.c_str());
}

// Times `build` in a fresh engine each run (the engine's teardown untimed),
// with its memory figures.
template <class Build>
void inFreshEngine(benchmark::State& state, Build build) {
    engine::Log::SetConsole(false);
    fillPools(state);
    Memory m;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto eng = std::make_unique<engine::Engine>();
            m.start();
            state.ResumeTiming();
            build();
            state.PauseTiming();
            m.stop();
            eng.reset();
        }
        state.ResumeTiming();
    }
    report(state, m, true);
}

void BM_SceneLoad(benchmark::State& state) {
    inFreshEngine(state, [&] {
        std::string error;
        if (!engine::SceneFile::LoadText(sceneText(), "generated.json", error)) state.SkipWithError(error.c_str());
    });
}

// The floor: the same cells, components and values made by direct calls,
// with the cells built inactive and woken at the end as the loader does.
void BM_BuildByHand(benchmark::State& state) {
    inFreshEngine(state, [] {
        int n = 0;
        std::vector<engine::Node*> roots;
        auto cell = [&](engine::Node* parent, int depth) {
            ++n;
            engine::Node* c = engine::Node::Create("Cell " + std::to_string(n), parent);
            if (!parent) c->SetActive(false);
            c->transform()->setLocalPosition({n % 97 + 0.5f, static_cast<float>(-(n % 89)), static_cast<float>(depth)});
            c->transform()->setLocalScale({1, static_cast<float>(1 + n % 3), 1});
            auto* box = c->AddComponent<engine::BoxCollider>();
            box->setSize({static_cast<float>(1 + n % 5), 1, 0.2f});
            box->setCenter({0, (n % 10) / 10.0f, 0});
            return c;
        };
        for (int g = 0; g < 1000; ++g) {
            engine::Node* group = cell(nullptr, 0);
            roots.push_back(group);
            for (int r = 0; r < 9; ++r) {
                engine::Node* row = cell(group, 1);
                auto* text = row->AddComponent<engine::Text>();
                text->setText("Row " + std::to_string(g * 9 + r));
                text->fontSize = static_cast<float>(10 + r);
                auto* plus = row->AddComponent<Brelum::PLUS>();
                plus->x = std::to_string(g);
                plus->y = std::to_string(r);
                plus->sep = " ";
                for (int i = 0; i < 10; ++i) {
                    engine::Node* item = cell(row, 2);
                    auto* field = item->AddComponent<engine::InputField>();
                    field->textComponent = text;
                    field->setText("item " + std::to_string(i));
                }
            }
        }
        for (engine::Node* r : roots) r->SetActive(true);
    });
}

// Times `parse` of the text alone; what it made is freed untimed.
template <class Parse>
void parseAlone(benchmark::State& state, Parse parse) {
    Memory m;
    for (auto _ : state) {
        state.PauseTiming();
        m.start();
        state.ResumeTiming();
        auto doc = parse(sceneText());
        benchmark::DoNotOptimize(doc);
        state.PauseTiming();
        m.stop();
        doc.reset();
        state.ResumeTiming();
    }
    report(state, m, false);
}

void BM_ParseNlohmann(benchmark::State& state) {
    parseAlone(state, [](const std::string& text) { return std::make_unique<nlohmann::json>(nlohmann::json::parse(text)); });
}

void BM_ParseSimdjson(benchmark::State& state) {
    struct Parsed {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
    };
    parseAlone(state, [&](const std::string& text) {
        auto p = std::make_unique<Parsed>();
        simdjson::padded_string padded(text);
        if (p->parser.parse(padded).get(p->root)) state.SkipWithError("simdjson parse failed");
        return p;
    });
}

// Every value of the text read once, forward, with simdjson's On-Demand
// reader: the reader's own floor (the padded text and its index).
std::size_t readAll(simdjson::ondemand::value v) {
    using simdjson::ondemand::json_type;
    std::size_t n = 0;
    switch (v.type().value_unsafe()) {
        case json_type::object:
            for (auto f : v.get_object()) n += 1 + readAll(f.value());
            break;
        case json_type::array:
            for (auto e : v.get_array()) n += readAll(e.value());
            break;
        case json_type::string: n += v.get_string().value_unsafe().size(); break;
        case json_type::number: n += v.get_double().value_unsafe() != 0; break;
        default: break;
    }
    return n;
}

void BM_ParseSimdjsonOnDemand(benchmark::State& state) {
    struct Read {
        std::size_t values = 0;
        void reset() {}
    };
    parseAlone(state, [&](const std::string& text) {
        simdjson::padded_string padded(text);
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document doc;
        auto r = std::make_unique<Read>();
        if (parser.iterate(padded).get(doc)) state.SkipWithError("simdjson iterate failed");
        else r->values = readAll(doc.get_value().value_unsafe());
        return r;
    });
}

}  // namespace

BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BuildByHand)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParseSimdjson)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParseSimdjsonOnDemand)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
