// Zipped scene diffs of a world of 10,000 entities: copies of 10 models of
// 20 cells each (a transform, a box collider and a block of six fields), with
// 1% and then 10% of the compared members changed on the copies.
//
// Save: the save's work after its first frame (`WriteArchive`: shadow
// clean-up, the walk and the comparisons, the JSON text, the zip) against a
// plain pass that reads the same members of every copy and its model through
// cached accessors and compares them, walking copy and model side by side
// (what any diff must at least do). The description (walk, comparisons and
// text) and the zip are also timed on their own.
// Load: see "the load" below.
// Each pair runs in turn in every iteration; the counters give both means and
// their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "persistence/json_writer.hpp"
#include "persistence/scene_diff_format.hpp"
#include "persistence/scene_diff_writer.hpp"
#include "persistence/serializer_lit_load.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/zip_archive.hpp"
#include "runtime/identity.hpp"

namespace {

constexpr int kEntities = 10'000;
constexpr int kModels = 10;

class Cargo : public Brelum::Function {
public:
    int rank = 0;
    float weight = 0;
    std::string label;
    engine::Vector3 offset;
    engine::Color tint = engine::Color::white();
    bool open = false;
    void Trig() override {}
};

}  // namespace

ENGINE_TYPE(Cargo, Brelum::Function) {
    r.field("rank", &Cargo::rank)
        .field("weight", &Cargo::weight)
        .field("label", &Cargo::label)
        .field("offset", &Cargo::offset)
        .field("tint", &Cargo::tint)
        .field("open", &Cargo::open);
}

namespace {

using Clock = std::chrono::steady_clock;
using engine::Node;

// A deterministic fraction in [0, 1) for a cell and a member.
double Chance(std::uint64_t cell, std::uint64_t member) {
    std::uint64_t x = cell * 0x9E3779B97F4A7C15ull + member * 0xC2B2AE3D27D4EB4Full + 1;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<double>(x >> 11) / 9007199254740992.0;
}

// One model: a root, 4 children, 5 grandchildren under each of the first 3.
Node* MakeModel(Node* library, int m) {
    Node* root = Node::Create("Model " + std::to_string(m), library);
    root->AddComponent<Brelum::Identity>();
    std::vector<Node*> cells = {root};
    for (int c = 0; c < 4; ++c) {
        Node* child = Node::Create("Part", root);
        cells.push_back(child);
        if (c < 3)
            for (int g = 0; g < 5; ++g) cells.push_back(Node::Create("Piece " + std::to_string(g), child));
    }
    int i = 0;
    for (Node* cell : cells) {
        cell->transform()->setLocalPosition({static_cast<float>(i), static_cast<float>(m), 0});
        cell->AddComponent<engine::BoxCollider>()->setSize({1, 1, 0.1f});
        auto* cargo = cell->AddComponent<Cargo>();
        cargo->rank = i;
        cargo->weight = 0.5f * static_cast<float>(i);
        cargo->label = "piece " + std::to_string(i);
        cargo->offset = {1, 2, 3};
        ++i;
    }
    return root;
}

// Changes `fraction` of the changeable members of a copy: its local position
// and the block's six fields.
void Change(Node* copy, std::uint64_t& cellNumber, double fraction) {
    copy->ForEachInSubtree([&](Node* cell) {
        const std::uint64_t n = cellNumber++;
        auto* cargo = cell->GetComponent<Cargo>();
        if (Chance(n, 0) < fraction) cell->transform()->setLocalPosition(cell->transform()->localPosition() + engine::Vector3{0.5f, 0, 0});
        if (Chance(n, 1) < fraction) cargo->rank += 7;
        if (Chance(n, 2) < fraction) cargo->weight += 0.25f;
        if (Chance(n, 3) < fraction) cargo->label += " changed";
        if (Chance(n, 4) < fraction) cargo->offset.z += 1;
        if (Chance(n, 5) < fraction) cargo->tint = {1, 0, 0, 1};
        if (Chance(n, 6) < fraction) cargo->open = !cargo->open;
    });
}

// The world's entities: copies of the models in turn, each with `fraction` of its members changed.
std::vector<Node*> MakeCopies(Node* world, const std::vector<Node*>& models, double fraction) {
    std::vector<Node*> copies;
    std::uint64_t cellNumber = 0;
    for (int e = 0; e < kEntities; ++e) {
        Node* model = models[static_cast<size_t>(e % kModels)];
        Node* copy = Node::Instantiate(model, world);
        copy->setName(model->name());
        Brelum::Identity::SetIdentity(copy, model, false);
        Change(copy, cellNumber, fraction);
        copies.push_back(copy);
    }
    return copies;
}

struct Fixture {
    engine::Engine eng;
    Node* world = nullptr;
    Node* library = nullptr;
    std::vector<Node*> models;
    std::vector<Node*> copies;
    Brelum::SerializerLitSave* saver = nullptr;
    explicit Fixture(double fraction) {
        engine::Log::SetConsole(false);
        library = Node::Create("Library");
        for (int m = 0; m < kModels; ++m) models.push_back(MakeModel(library, m));
        Node* scene = Node::Create("Scene");
        world = Node::Create("World", scene);
        copies = MakeCopies(world, models, fraction);
        saver = Node::Create("Saver", scene)->AddComponent<Brelum::SerializerLitSave>();
        saver->world = world;
    }
};

Fixture& F(double fraction) {
    static Fixture* one = nullptr;
    static Fixture* ten = nullptr;
    Fixture*& f = fraction < 0.05 ? one : ten;
    if (!f) {
        delete (fraction < 0.05 ? ten : one);  // one world at a time
        (fraction < 0.05 ? ten : one) = nullptr;
        f = new Fixture(fraction);
    }
    return *f;
}

// ---- the plain pass ----

std::vector<engine::MemberAccessor> MembersOf(const engine::TypeInfo* type) {
    std::vector<engine::MemberAccessor> out;
    for (const engine::MemberInfo* f : type->fields())
        if (f->isPublic() && f->canRead() && !f->isIndexed() && !f->isSecret()) out.emplace_back(f);
    if (type == engine::TypeOf<engine::BoxCollider>())
        for (const char* p : {"size", "center"}) out.emplace_back(type->property(p));
    return out;
}

struct Plain {
    std::vector<engine::MemberAccessor> box = MembersOf(engine::TypeOf<engine::BoxCollider>());
    std::vector<engine::MemberAccessor> cargo = MembersOf(engine::TypeOf<Cargo>());
    long differences = 0;
    std::string* out = nullptr;  // the floor: also writes the entries of what differs, by hand

    // The entry of one differing member, written by hand.
    void Entry(std::string& entries, const engine::Value& v, const std::string& name) {
        if (!entries.empty()) entries += ',';
        entries += "{\"value\":";
        std::string json;
        Brelum::JsonWriter::WriteValue(v, json);
        Brelum::JsonWriter::WriteString(json, entries);
        entries += ",\"field\":";
        Brelum::JsonWriter::WriteString(name, entries);
        entries += '}';
    }
    void Record(const Node* copy, const std::string& entries) {
        if (entries.empty()) return;
        if (out->size() > 1) *out += ',';
        *out += "{\"cpnts\":[{\"cpnt_id\":\"Cargo\",\"diff\":[";
        *out += entries;
        *out += "]}],\"path\":";
        Brelum::JsonWriter::WriteString(copy->name(), *out);
        *out += ",\"name\":";
        Brelum::JsonWriter::WriteString(copy->name(), *out);
        *out += '}';
    }

    void Components(const Node* copy, const Node* model) {
        std::string entries;
        const auto& cc = copy->components();
        const auto& mc = model->components();
        const size_t n = std::min(cc.size(), mc.size());
        for (size_t i = 0; i < n; ++i) {
            engine::Component* c = cc[i];
            engine::Component* m = mc[i];
            if (c->typeInfo() != m->typeInfo()) continue;
            if (c == copy->transform()) {
                const engine::Transform* ct = copy->transform();
                const engine::Transform* mt = model->transform();
                if (ct->localPosition() != mt->localPosition()) {
                    ++differences;
                    if (out) {
                        entries += "{\"position\":";
                        Brelum::JsonWriter::WriteString(Brelum::SceneDiff::Vector3Text(ct->localPosition()), entries);
                        entries += '}';
                    }
                }
                differences += ct->localScale() != mt->localScale();
                differences += !(ct->localRotation() == mt->localRotation());
                continue;
            }
            const std::vector<engine::MemberAccessor>* list =
                c->typeInfo() == engine::TypeOf<Cargo>() ? &cargo
                : c->typeInfo() == engine::TypeOf<engine::BoxCollider>() ? &box
                                                                          : nullptr;
            if (!list) continue;
            const engine::Instance ci = engine::Instance::Of(c), mi = engine::Instance::Of(m);
            for (const engine::MemberAccessor& a : *list) {
                const engine::Value cv = a.get(ci);
                if (cv == a.get(mi)) continue;
                ++differences;
                if (out) Entry(entries, cv, a.member()->name());
            }
        }
        if (out) Record(copy, entries);
    }
    void Walk(const Node* copy, const Node* model) {
        Components(copy, model);
        const auto& ck = copy->children();
        const auto& mk = model->children();
        for (size_t i = 0; i < ck.size() && i < mk.size(); ++i) Walk(ck[i], mk[i]);
    }
};

void BM_SaveAgainstPlainPass(benchmark::State& state) {
    const double fraction = static_cast<double>(state.range(0)) / 100.0;
    Fixture& f = F(fraction);
    Plain plain;
    double save = 0, pass = 0;
    size_t archive = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        plain.differences = 0;
        for (size_t e = 0; e < f.copies.size(); ++e) plain.Walk(f.copies[e], f.models[e % kModels]);
        benchmark::DoNotOptimize(plain.differences);
        auto t1 = Clock::now();
        f.saver->blk.reset();
        f.saver->WriteArchive(f.world);
        auto t2 = Clock::now();
        archive = f.saver->blk->bytesArray.size();
        pass += std::chrono::duration<double, std::milli>(t1 - t0).count();
        save += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = save / n;
    state.counters["plain_ms"] = pass / n;
    state.counters["ratio"] = save / pass;
    state.counters["differences"] = static_cast<double>(plain.differences);
    state.counters["zip_KB"] = static_cast<double>(archive) / 1e3;
}

// The floor: the plain pass that also writes, by hand, an entry for every
// member that differs and a record for every cell that has one, then zips
// that text like the save: the output any diff of these changes must make.
void BM_FloorByHand(benchmark::State& state) {
    const double fraction = static_cast<double>(state.range(0)) / 100.0;
    Fixture& f = F(fraction);
    Plain plain;
    double floor = 0, save = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string text = "{";
        plain.out = &text;
        plain.differences = 0;
        for (size_t e = 0; e < f.copies.size(); ++e) {
            // The entity record, by hand.
            text += e ? ",{\"id\":" : "{\"id\":";
            text += std::to_string(e);
            text += ",\"path\":\"\",\"src_path\":";
            Brelum::JsonWriter::WriteString(f.models[e % kModels]->name(), text);
            text += '}';
            plain.Walk(f.copies[e], f.models[e % kModels]);
        }
        text += '}';
        Brelum::Bytes zipped;
        Brelum::SerializerLitSave::Zip(text, {}, zipped);
        auto t1 = Clock::now();
        f.saver->blk.reset();
        f.saver->WriteArchive(f.world);
        auto t2 = Clock::now();
        bytes = text.size();
        floor += std::chrono::duration<double, std::milli>(t1 - t0).count();
        save += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = save / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = save / floor;
    state.counters["floor_json_KB"] = static_cast<double>(bytes) / 1e3;
}

// The parts of a save: the description (walk, comparisons and JSON text), the zip.
void BM_SaveParts(benchmark::State& state) {
    const double fraction = static_cast<double>(state.range(0)) / 100.0;
    Fixture& f = F(fraction);
    double text = 0, zip = 0;
    size_t textBytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::string json = f.saver->serialize();
        auto t1 = Clock::now();
        Brelum::Bytes out;
        Brelum::SerializerLitSave::Zip(json, {}, out);
        auto t2 = Clock::now();
        textBytes = json.size();
        benchmark::DoNotOptimize(out.data());
        text += std::chrono::duration<double, std::milli>(t1 - t0).count();
        zip += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["serialize_ms"] = text / n;
    state.counters["zip_ms"] = zip / n;
    state.counters["json_KB"] = static_cast<double>(textBytes) / 1e3;
}

// ---- the load ----
//
// Load: `SerializerLitLoad::Trig` on the archive of a saved world (reading the
// archive, parsing the description, copying the models, applying the
// differences, activating the copies, the identity upgrade, the systemic
// update and the trigger clean-up) and the frame that releases the world's
// previous cells, against the floor any load of this world must pay: reading
// "data.json" out of the same archive, then the same engine copies made by
// hand (each model deactivated, copied, given back its flag; the copy placed
// under the world and named), the previous cells destroyed, the copies
// activated, and the same frame.

struct LoadFixture {
    engine::Engine eng;
    Node* world = nullptr;
    std::vector<Node*> models;
    Brelum::SerializerLitLoad* loader = nullptr;
    explicit LoadFixture(double fraction) {
        engine::Log::SetConsole(false);
        // The models sit under the world's top cell: a load finds them by path from there.
        Node* scene = Node::Create("Scene");
        Node* library = Node::Create("Library", scene);
        for (int m = 0; m < kModels; ++m) models.push_back(MakeModel(library, m));
        world = Node::Create("World", scene);
        MakeCopies(world, models, fraction);
        Node* blocks = Node::Create("Blocks", scene);
        auto* saver = blocks->AddComponent<Brelum::SerializerLitSave>();
        saver->world = world;
        saver->WriteArchive(world);
        loader = blocks->AddComponent<Brelum::SerializerLitLoad>();
        loader->world = world;
        loader->blk = saver->blk;
        eng.Step();
    }
};

LoadFixture& L(double fraction) {
    static LoadFixture* f = nullptr;
    static double of = -1;
    if (!f || of != fraction) {
        delete f;  // one world at a time
        f = new LoadFixture(fraction);
        of = fraction;
    }
    return *f;
}

// The floor: "data.json" read out of the archive, and the engine copies.
std::size_t CopiesByHand(LoadFixture& f) {
    engine::ZipReader zip;
    const Brelum::Bytes& bytes = f.loader->blk->bytesArray;
    std::vector<std::uint8_t> data;
    if (!zip.Open(bytes.data(), bytes.size())) std::abort();
    for (std::uint64_t i = 0; i < zip.count(); ++i) {
        engine::ZipReader::Entry e;
        if (zip.entry(i, e) && e.name == "data.json" && !zip.Read(i, data, 1ull << 30)) std::abort();
    }
    const std::vector<Node*> old = f.world->children();
    std::vector<Node*> made;
    made.reserve(kEntities);
    for (int e = 0; e < kEntities; ++e) {
        Node* model = f.models[static_cast<size_t>(e % kModels)];
        const bool active = model->activeSelf();
        model->SetActive(false);
        Node* copy = Node::Instantiate(model);
        model->SetActive(active);
        copy->SetParent(f.world, true);
        copy->setName(model->name());
        made.push_back(copy);
    }
    for (Node* c : old) engine::Object::Destroy(c);
    for (Node* c : made) c->SetActive(true);
    f.eng.Step();
    return data.size();
}

void BM_LoadAgainstCopies(benchmark::State& state) {
    const double fraction = static_cast<double>(state.range(0)) / 100.0;
    LoadFixture& f = L(fraction);
    double load = 0, copies = 0;
    std::size_t text = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        text = CopiesByHand(f);
        auto t1 = Clock::now();
        f.loader->Trig();
        f.eng.Step();
        auto t2 = Clock::now();
        if (f.world->childCount() != kEntities) std::abort();
        copies += std::chrono::duration<double, std::milli>(t1 - t0).count();
        load += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = load / n;
    state.counters["copies_ms"] = copies / n;
    state.counters["ratio"] = load / copies;
    state.counters["json_KB"] = static_cast<double>(text) / 1e3;
}

}  // namespace

// By fraction, so that each world is built once.
BENCHMARK(BM_SaveAgainstPlainPass)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveParts)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorByHand)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveAgainstPlainPass)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveParts)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorByHand)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadAgainstCopies)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadAgainstCopies)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
