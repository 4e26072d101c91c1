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
// components by hand and setting the same members (every member the reader
// sets) through cached accessors.
// Each pair runs in turn in every iteration; the counters give both means
// and their ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "persistence/gzip.hpp"
#include "persistence/snapshot.hpp"
#include "persistence/snapshot_blocks.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"

namespace {

// 100,000 cells; BRELUM_BLK_CELLS sets another count (smaller scenes for
// instruction-level profiling).
const int kCells = [] {
    const char* n = std::getenv("BRELUM_BLK_CELLS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100'000;
}();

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
    // Room for the worst case, left unwritten: only what deflate writes is touched.
    const uLong bound = deflateBound(&z, static_cast<uLong>(raw.size()));
    std::unique_ptr<Bytef[]> out(new Bytef[bound]);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.get();
    z.avail_out = static_cast<uInt>(bound);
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
// For each of the three component types, every member the reader sets (the
// writer's selection), each with a cached accessor; a reference is kept as the
// index of the cell it names (and whether it names the cell or its collider).
struct Column {
    engine::MemberAccessor accessor;
    std::vector<engine::Value> values;  // plain values, by cell
    std::vector<int> cell;              // referenced cell index, -1 for a plain value
    std::vector<bool> collider;         // the reference names that cell's collider
};
struct Planned {
    std::vector<std::string> name;
    std::vector<Column> transform, box, linked;
};

std::vector<Column> Columns(const engine::TypeInfo* type, const std::vector<engine::Component*>& objects,
                            const std::unordered_map<const engine::Object*, int>& index) {
    std::vector<Column> out;
    for (const FastInvoke& f : Serializer::MembersOf(type)) {
        if (f.memberInfo->isStatic()) continue;
        Column c;
        c.accessor = engine::MemberAccessor(f.memberInfo);
        for (engine::Component* o : objects) {
            engine::Value v = f.Get(engine::Instance::Of(o));
            int at = -1;
            bool collider = false;
            if (engine::Object* ref = v.asObject()) {
                auto* comp = dynamic_cast<engine::Component*>(ref);
                auto it = index.find(comp ? comp->node() : ref);
                if (it != index.end()) {
                    at = it->second;
                    collider = comp != nullptr;
                    v = engine::Value();
                }
            }
            c.values.push_back(v);
            c.cell.push_back(at);
            c.collider.push_back(collider);
        }
        out.push_back(std::move(c));
    }
    return out;
}

const Planned& Plan() {
    static Planned* p = [] {
        auto* plan = new Planned();
        std::unordered_map<const engine::Object*, int> index;
        std::vector<engine::Component*> transforms, boxes, links;
        for (engine::Node* c : F().desk->children()) {
            index.emplace(c, static_cast<int>(plan->name.size()));
            plan->name.push_back(c->name());
            transforms.push_back(c->transform());
            boxes.push_back(c->GetComponent<engine::BoxCollider>());
            links.push_back(c->GetComponent<Linked>());
        }
        plan->transform = Columns(engine::TypeOf<engine::Transform>(), transforms, index);
        plan->box = Columns(engine::TypeOf<engine::BoxCollider>(), boxes, index);
        plan->linked = Columns(engine::TypeOf<Linked>(), links, index);
        return plan;
    }();
    return *p;
}

// Inflate, then the same cells and components, and the same members set through
// cached accessors (references once every cell exists).
engine::Node* BuildAlone(const Brelum::Bytes& image, engine::Node* target) {
    Brelum::GzipReader gz(Brelum::ByteSpan(image), Brelum::GzipReader::Members::First);
    Brelum::Bytes raw(F().raw.size());
    benchmark::DoNotOptimize(gz.read(raw.data(), raw.size()));
    const Planned& p = Plan();
    engine::Node* desk = engine::Node::Create("Desk", target);
    const size_t n = p.name.size();
    std::vector<engine::Node*> cells;
    std::vector<engine::Component*> boxes, links;
    cells.reserve(n);
    auto fill = [](const std::vector<Column>& columns, size_t i, engine::Component* o) {
        const engine::Instance at = engine::Instance::Of(o);
        for (const Column& c : columns)
            if (c.cell[i] < 0) c.accessor.set(at, c.values[i]);
    };
    for (size_t i = 0; i < n; ++i) {
        engine::Node* c = engine::Node::Create(p.name[i], desk);
        auto* box = c->AddComponent<engine::BoxCollider>();
        auto* l = c->AddComponent<Linked>();
        fill(p.transform, i, c->transform());
        fill(p.box, i, box);
        fill(p.linked, i, l);
        cells.push_back(c);
        boxes.push_back(box);
        links.push_back(l);
    }
    for (size_t i = 0; i < n; ++i) {
        const engine::Instance at = engine::Instance::Of(links[i]);
        for (const Column& c : p.linked)
            if (c.cell[i] >= 0) {
                const size_t to = static_cast<size_t>(c.cell[i]);
                c.accessor.set(at, c.collider[i] ? engine::Value(boxes[to]) : engine::Value(cells[to]));
            }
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
