// Making cells from models at run time.
//
//   Create      Creator::Create of a 100-cell model under a parent, offset from
//               the model: the engine copy, the outside-link search, placement,
//               the trigger link clean-up, the identity link and the two change
//               events
//   EngineCopy  the floor it is held against: the engine's copy of the same
//               model and its re-parenting under the same parent, in place
//
// A model is a row template: a root box holding 9 rows of 10 items (100
// cells), each cell with a box collider, a fractal and a trigger, the items
// with a value holder, each row's trigger wired to its items' triggers and
// each item's trigger back to its row. Four such models (of different sizes
// and places) are copied in turn under two parents, with a new offset each
// time, so neither side reads what the previous iteration left warm. Only
// the copy is timed; the copies are destroyed between iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "persistence/creator.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "runtime/content.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

using namespace engine;

namespace {

constexpr int kRows = 9, kItems = 10;

struct Models {
    std::unique_ptr<Engine> eng;
    std::vector<Node*> models;
    Node* parents[2] = {nullptr, nullptr};

    static Node* cell(const char* name, Node* parent, Vector3 local, Vector3 size) {
        Node* n = Node::Create(name, parent);
        n->transform()->setLocalPosition(local);
        n->AddComponent<BoxCollider>()->setSize(size);
        n->AddComponent<Brelum::fractal>();
        n->AddComponent<Brelum::Trigger>();
        return n;
    }

    Models() {
        eng = std::make_unique<Engine>();
        Node* world = Node::Create("World");
        world->AddComponent<Brelum::fractal>();
        parents[0] = Node::Create("ListA", world);
        parents[1] = Node::Create("ListB", world);
        for (Node* p : parents) p->AddComponent<Brelum::fractal>();
        for (int m = 0; m < 4; ++m) {
            const float w = 10 + 2.0f * m;
            Node* root = cell("Row", world, {w * m, 3.0f * m, 5}, {w, 12, 1});
            root->GetComponent<Brelum::fractal>()->pattern = true;
            for (int r = 0; r < kRows; ++r) {
                Node* row = cell("Line", root, {0, -5.0f + r, -0.6f}, {w, 1, 0.2f});
                auto* rowTrigger = row->GetComponent<Brelum::Trigger>();
                for (int i = 0; i < kItems; ++i) {
                    Node* item = cell("Field", row, {-w / 2 + 0.5f + i, 0, -0.2f}, {0.9f, 0.9f, 0.2f});
                    item->AddComponent<Brelum::Content>()->value = Value(std::string("value"));
                    auto* t = item->GetComponent<Brelum::Trigger>();
                    rowTrigger->nerves.emplace_back(t);
                    t->stimulators.emplace_back(rowTrigger);
                }
            }
            models.push_back(root);
        }
        eng->Step();  // every component started
    }
};

Models& models() {
    static Models m;
    return m;
}

template <class Copy>
void Run(benchmark::State& st, Copy&& copy) {
    Models& m = models();
    std::vector<Node*> made;
    std::size_t k = 0;
    for (auto _ : st) {
        Node* model = m.models[k & 3];
        Node* parent = m.parents[(k >> 2) & 1];
        const Vector3 offset{0.25f * static_cast<float>(k & 15), 0.5f * static_cast<float>((k >> 4) & 7), 0};
        ++k;
        const auto t0 = std::chrono::steady_clock::now();
        Node* c = copy(model, parent, offset);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(c);
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        Object::DestroyImmediate(c);
        if ((k & 63) == 0) m.eng->Step();  // releases what was destroyed
    }
    st.counters["cells"] = kRows * (kItems + 1) + 1;
}

void BM_Create(benchmark::State& st) {
    Run(st, [](Node* model, Node* parent, Vector3 offset) {
        return Brelum::Creator::Create(model, parent, nullptr, offset, true, true, true, false, false, false, false,
                                       false);
    });
}

void BM_EngineCopy(benchmark::State& st) {
    Run(st, [](Node* model, Node* parent, Vector3 offset) {
        Node* c = Node::Instantiate(model, nullptr, true);
        c->transform()->setPosition(model->transform()->position() + offset);
        c->SetParent(parent, true);
        return c;
    });
}

}  // namespace

BENCHMARK(BM_Create)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_EngineCopy)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_MAIN();
