// Binary snapshots of a scene of 100,000 cells (a transform, a box collider
// and a block holding numbers, a text, a vector and references to another
// cell and to that cell's collider), saved as one snapshot of the desk that
// holds them and read back under another cell.
//
// Save: the whole save (`Saver::Save`: shadow clean-up, the walk through the
// registry, the records, the file) against zlib alone deflating the same
// uncompressed stream at the same level into a gzip member.
// Load: `DeserializeBlk` of the image (inflate, tables, cells, components,
// members, parents) against inflating it plus making the same cells and
// components by hand and setting the same members through cached accessors.
// Each pair runs in turn in every iteration; the counters give both means
// and their ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "persistence/gzip.hpp"
#include "persistence/snapshot.hpp"
#include "persistence/snapshot_blocks.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"

namespace {

constexpr int kCells = 100'000;

class Linked : public Brelum::Function {
public:
    int rank = 0;
    float weight = 0;
    std::string label;
    engine::Vector3 offset;
    engine::Ref<engine::Node> next;
    engine::Ref<engine::Component> nextBox;
    void Trig() override {}
};

}  // namespace

ENGINE_TYPE(Linked, Brelum::Function) {
    r.field("rank", &Linked::rank)
        .field("weight", &Linked::weight)
        .field("label", &Linked::label)
        .field("offset", &Linked::offset)
        .field("next", &Linked::next)
        .field("nextBox", &Linked::nextBox);
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace Brelum::SerializerMed;

struct Fixture {
    engine::Engine eng;
    engine::Node* world = nullptr;
    engine::Node* desk = nullptr;
    Brelum::Bytes image, raw;
    Fixture() {
        engine::Log::SetConsole(false);
        engine::Node* scene = engine::Node::Create("Scene");
        world = engine::Node::Create("World", scene);
        desk = engine::Node::Create("Desk", world);
        std::vector<engine::Node*> cells;
        cells.reserve(kCells);
        for (int i = 0; i < kCells; ++i) {
            engine::Node* c = engine::Node::Create("Cell " + std::to_string(i), desk);
            c->transform()->setLocalPosition({static_cast<float>(i % 100), static_cast<float>(i / 100), 0});
            c->AddComponent<engine::BoxCollider>()->setSize({1, 1, 0.1f + static_cast<float>(i % 7)});
            cells.push_back(c);
        }
        for (int i = 0; i < kCells; ++i) {
            auto* l = cells[static_cast<size_t>(i)]->AddComponent<Linked>();
            l->rank = i;
            l->weight = static_cast<float>(i) * 0.5f;
            l->label = "row " + std::to_string(i / 100);
            l->offset = {static_cast<float>(i % 3), 1, 2};
            engine::Node* next = cells[static_cast<size_t>((i + 1) % kCells)];
            l->next = next;
            l->nextBox = next->GetComponent<engine::BoxCollider>();
        }
        image = Brelum::SerializerMed::Saver::Save(desk);
        Brelum::GzipReader gz(Brelum::ByteSpan(image), Brelum::GzipReader::Members::First);
        unsigned char b[1 << 16];
        for (size_t n; (n = gz.read(b, sizeof b)) > 0;) raw.insert(raw.end(), b, b + n);
    }
};

Fixture& F() {
    static Fixture* f = new Fixture();
    return *f;
}

// zlib alone: the same stream deflated at the same level into a gzip member.
size_t DeflateAlone(const Brelum::Bytes& raw) {
    z_stream z{};
    deflateInit2(&z, Serializer::compressionLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    Brelum::Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    size_t n = z.total_out;
    deflateEnd(&z);
    return n;
}

void BM_SavePaired(benchmark::State& state) {
    Fixture& f = F();
    double save = 0, alone = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(DeflateAlone(f.raw));
        auto t1 = Clock::now();
        Brelum::Bytes image = Brelum::SerializerMed::Saver::Save(f.desk);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(image.data());
        alone += std::chrono::duration<double, std::milli>(t1 - t0).count();
        save += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = save / n;
    state.counters["zlib_ms"] = alone / n;
    state.counters["ratio"] = save / alone;
    state.counters["raw_MB"] = static_cast<double>(f.raw.size()) / 1e6;
    state.counters["image_MB"] = static_cast<double>(f.image.size()) / 1e6;
}

// The values to set, taken from the scene beforehand: what the stream holds.
struct Planned {
    std::vector<engine::Vector3> position, size, offset;
    std::vector<int> rank;
    std::vector<float> weight;
    std::vector<std::string> label, name;
};

const Planned& Plan() {
    static Planned* p = [] {
        auto* plan = new Planned();
        for (engine::Node* c : F().desk->children()) {
            plan->name.push_back(c->name());
            plan->position.push_back(c->transform()->localPosition());
            plan->size.push_back(c->GetComponent<engine::BoxCollider>()->size());
            auto* l = c->GetComponent<Linked>();
            plan->rank.push_back(l->rank);
            plan->weight.push_back(l->weight);
            plan->label.push_back(l->label);
            plan->offset.push_back(l->offset);
        }
        return plan;
    }();
    return *p;
}

// Inflate, then the same cells, components and members by hand through cached accessors.
engine::Node* BuildAlone(const Brelum::Bytes& image, engine::Node* target) {
    Brelum::GzipReader gz(Brelum::ByteSpan(image), Brelum::GzipReader::Members::First);
    Brelum::Bytes raw(F().raw.size());
    benchmark::DoNotOptimize(gz.read(raw.data(), raw.size()));
    const Planned& p = Plan();
    using engine::MemberAccessor;
    using engine::TypeOf;
    static MemberAccessor position(TypeOf<engine::Transform>()->member("localPosition")),
        size(TypeOf<engine::BoxCollider>()->member("size")), rank(TypeOf<Linked>()->member("rank")),
        weight(TypeOf<Linked>()->member("weight")), label(TypeOf<Linked>()->member("label")),
        offset(TypeOf<Linked>()->member("offset")), next(TypeOf<Linked>()->member("next")),
        nextBox(TypeOf<Linked>()->member("nextBox"));
    engine::Node* desk = engine::Node::Create("Desk", target);
    std::vector<engine::Node*> cells;
    std::vector<Linked*> links;
    cells.reserve(p.name.size());
    links.reserve(p.name.size());
    for (size_t i = 0; i < p.name.size(); ++i) {
        engine::Node* c = engine::Node::Create(p.name[i], desk);
        position.set(engine::Instance::Of(c->transform()), engine::Value(p.position[i]));
        auto* box = c->AddComponent<engine::BoxCollider>();
        size.set(engine::Instance::Of(box), engine::Value(p.size[i]));
        auto* l = c->AddComponent<Linked>();
        engine::Instance at = engine::Instance::Of(l);
        rank.set(at, engine::Value(p.rank[i]));
        weight.set(at, engine::Value(p.weight[i]));
        label.set(at, engine::Value(p.label[i]));
        offset.set(at, engine::Value(p.offset[i]));
        cells.push_back(c);
        links.push_back(l);
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        engine::Node* n = cells[(i + 1) % cells.size()];
        engine::Instance at = engine::Instance::Of(links[i]);
        next.set(at, engine::Value(n));
        nextBox.set(at, engine::Value(n->GetComponent<engine::BoxCollider>()));
    }
    return desk;
}

void BM_LoadPaired(benchmark::State& state) {
    Fixture& f = F();
    Plan();
    engine::Node* target = engine::Node::Create("Target");
    double load = 0, alone = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        engine::Node* built = BuildAlone(f.image, target);
        auto t1 = Clock::now();
        MemoryStream s;
        s.buffer = f.image;
        auto t2 = Clock::now();
        std::vector<engine::Node*> cells = Deserializer::DeserializeBlk(s, target);
        auto t3 = Clock::now();
        alone += std::chrono::duration<double, std::milli>(t1 - t0).count();
        load += std::chrono::duration<double, std::milli>(t3 - t2).count();
        state.PauseTiming();
        if (cells.size() != 1 || cells[0]->childCount() != kCells) state.SkipWithError("the load lost cells");
        engine::Object::DestroyImmediate(built);
        for (engine::Node* c : cells) engine::Object::DestroyImmediate(c);
        f.eng.Step();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = load / n;
    state.counters["baseline_ms"] = alone / n;
    state.counters["ratio"] = load / alone;
    engine::Object::DestroyImmediate(target);
}

BENCHMARK(BM_SavePaired)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadPaired)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
