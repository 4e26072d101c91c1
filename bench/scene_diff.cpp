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
#include <cstdio>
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
#include "platform/url_escape.hpp"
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

    void Components(const Node* copy, const Node* model) {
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
                differences += ct->localPosition() != mt->localPosition();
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
            for (const engine::MemberAccessor& a : *list) differences += a.get(ci) != a.get(mi);
        }
    }
    void Walk(const Node* copy, const Node* model) {
        Components(copy, model);
        const auto& ck = copy->children();
        const auto& mk = model->children();
        for (size_t i = 0; i < ck.size() && i < mk.size(); ++i) Walk(ck[i], mk[i]);
    }
};

// The floor: the plain pass that also writes, by hand, the text a save of
// this world gives (the entity records, and for every cell that differs its
// record with the entries of what differs, nested as the cells are), then
// zips it like the save. The text is checked against the save's.
struct ByHand : Plain {
    std::string out;
    std::vector<std::string> cpnts = std::vector<std::string>(8);  // per depth
    std::string boxRecord, cargoRecord;
    ByHand() {
        auto opening = [](const engine::TypeInfo* t) {
            std::string s = "{\"cpnt_id\":\"";
            engine::Url::AppendEscaped(s, t->fullName());
            return s + "\",\"diff\":[";
        };
        boxRecord = opening(engine::TypeOf<engine::BoxCollider>());
        cargoRecord = opening(engine::TypeOf<Cargo>());
    }
    static void Comma(std::string& s) {
        if (!s.empty() && s.back() != '[') s += ',';
    }
    static bool Near(engine::Vector3 a, engine::Vector3 b) { return (a - b).sqrMagnitude() < 9.9999994e-11f; }

    // The entry of one member that differs.
    static void Entry(std::string& entries, const engine::Value& v, const std::string& name) {
        Comma(entries);
        if (const auto* v3 = v.get<engine::Vector3>()) {
            entries += "{\"vector3\":";
            Brelum::JsonWriter::WriteString(Brelum::SceneDiff::Vector3Text(*v3), entries);
        } else if (const auto* c = v.get<engine::Color>()) {
            entries += "{\"color\":";
            Brelum::JsonWriter::WriteString(Brelum::SceneDiff::ColorText(*c), entries);
        } else {
            entries += "{\"value\":";
            std::string json;
            Brelum::JsonWriter::WriteValue(v, json);
            Brelum::JsonWriter::WriteString(json, entries);
        }
        entries += ",\"field\":";
        Brelum::JsonWriter::WriteString(name, entries);
        entries += '}';
    }
    // The component records of a cell.
    void Components(const Node* copy, const Node* model, std::string& records) {
        records.clear();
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
                std::string keys;
                if (!Near(ct->localPosition(), mt->localPosition())) {
                    ++differences;
                    keys += "{\"position\":";
                    Brelum::JsonWriter::WriteString(Brelum::SceneDiff::Vector3Text(ct->localPosition()), keys);
                }
                if (!Near(ct->localScale(), mt->localScale())) {
                    ++differences;
                    keys += keys.empty() ? "{\"scale\":" : ",\"scale\":";
                    Brelum::JsonWriter::WriteString(Brelum::SceneDiff::Vector3Text(ct->localScale()), keys);
                }
                if (engine::Quaternion::Dot(ct->localRotation(), mt->localRotation()) <= 0.99999899f) {
                    ++differences;
                    keys += keys.empty() ? "{\"rotation\":" : ",\"rotation\":";
                    Brelum::JsonWriter::WriteString(Brelum::SceneDiff::QuaternionText(ct->localRotation()), keys);
                }
                if (!keys.empty()) {
                    Comma(records);
                    records += "{\"cpnt_id\":\"engine.Transform\",\"diff\":[";
                    records += keys;
                    records += "}]}";
                }
                continue;
            }
            const bool isCargo = c->typeInfo() == engine::TypeOf<Cargo>();
            const std::vector<engine::MemberAccessor>* list =
                isCargo ? &cargo : c->typeInfo() == engine::TypeOf<engine::BoxCollider>() ? &box : nullptr;
            if (!list) continue;
            const engine::Instance ci = engine::Instance::Of(c), mi = engine::Instance::Of(m);
            const size_t start = records.size();
            Comma(records);
            records += isCargo ? cargoRecord : boxRecord;
            const size_t first = records.size();
            for (const engine::MemberAccessor& a : *list) {
                const engine::Value cv = a.get(ci);
                if (cv == a.get(mi)) continue;
                ++differences;
                Entry(records, cv, a.member()->name());
            }
            if (records.size() == first)
                records.resize(start);
            else
                records += "]}";
        }
    }
    // The record of a cell and its children's, taken back when nothing differs.
    void Record(std::string& list, const Node* copy, const Node* model, long entity, size_t depth) {
        if (cpnts.size() <= depth) cpnts.resize(depth + 1);
        Components(copy, model, cpnts[depth]);
        const size_t start = list.size();
        Comma(list);
        list += "{\"diffs\":[";
        const size_t kids = list.size();
        const auto& ck = copy->children();
        const auto& mk = model->children();
        for (size_t i = 0; i < ck.size() && i < mk.size(); ++i) Record(list, ck[i], mk[i], -1, depth + 1);
        const std::string& records = cpnts[depth];
        if (list.size() == kids && records.empty()) {
            list.resize(start);
            return;
        }
        if (list.size() == kids)
            list.resize(kids - 9);  // no "diffs"
        else
            list += ']';
        if (!records.empty()) {
            list += list.back() == '{' ? "\"cpnts\":[" : ",\"cpnts\":[";
            list += records;
            list += ']';
        }
        if (entity >= 0) {
            list += ",\"entity_id\":";
            list += std::to_string(entity);
            list += ",\"path\":\"\"";
        } else {
            // One segment: the escaped name, and its rank among same-named siblings.
            list += ",\"path\":\"";
            engine::Url::AppendEscaped(list, copy->name());
            int k = 0;
            for (const Node* s : copy->parent()->children()) {
                if (s == copy) break;
                k += s->name() == copy->name();
            }
            if (k) list += "#" + std::to_string(k);
            list += '"';
        }
        list += ",\"name\":";
        Brelum::JsonWriter::WriteString(copy->name(), list);
        list += '}';
    }
    const std::string& Text(const Fixture& f) {
        out = "{\"entities\":[";
        std::string diffs;
        differences = 0;
        for (size_t e = 0; e < f.copies.size(); ++e) {
            const Node* model = f.models[e % kModels];
            out += e ? ",{\"id\":" : "{\"id\":";
            out += std::to_string(e);
            out += ",\"path\":\"\",\"src_path\":\"";
            engine::Url::AppendEscaped(out, model->name());
            out += "\"}";
            Record(diffs, f.copies[e], model, static_cast<long>(e), 0);
        }
        out += ']';
        if (!diffs.empty()) {
            out += ",\"diffs\":[";
            out += diffs;
            out += ']';
        }
        out += '}';
        return out;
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

void BM_FloorByHand(benchmark::State& state) {
    const double fraction = static_cast<double>(state.range(0)) / 100.0;
    Fixture& f = F(fraction);
    ByHand hand;
    double floor = 0, save = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::string& text = hand.Text(f);
        Brelum::Bytes zipped;
        Brelum::SerializerLitSave::Zip(text, {}, zipped);
        auto t1 = Clock::now();
        f.saver->blk.reset();
        f.saver->WriteArchive(f.world);
        auto t2 = Clock::now();
        if (zipped != f.saver->blk->bytesArray) {
            std::fprintf(stderr, "the floor's archive is not the save's\n");
            std::abort();
        }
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
