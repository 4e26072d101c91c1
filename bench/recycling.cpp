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
//
// Recycling: the recycling list scrolling its pool over tables of 1,000 to
// 1,000,000 rows: 27 row cells (3 columns of 9 rows) under a viewport 3 rows
// wide and 5.5 rows high, scrolled a quarter of a row per step up and down a
// window of 200 rows of cells (600 data rows) in the middle of the table. One
// step is one run of the block (its scrolling pass). A step must cost the same
// at every table size and at most twice the floor.
//
// The floor, in the same run: the same 27 cells under a list of their own,
// scrolled the same way by a hand-written loop that knows which row of cells
// leaves the kept area (no test of the others), moves those cells to the
// opposite end and binds them to their new rows with Item::SetData.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "blocks/data_object.hpp"
#include "blocks/list_views.hpp"
#include "persistence/creator.hpp"
#include "persistence/respawner.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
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

namespace {

using engine::Node;
using engine::Vector3;

constexpr float kStep = 0.25f;   // of a row height
constexpr int kWindow = 200;     // rows of cells scrolled up and down

// One scene: the viewport, the row model, the table and the block's pool.
struct ListScene {
    engine::Engine eng;
    Node* view = nullptr;
    Node* model = nullptr;
    Node* list = nullptr;
    Brelum::DataObject* table = nullptr;
    Brelum::ReSpawner* spawner = nullptr;

    explicit ListScene(int rows) {
        engine::Log::SetConsole(false);
        view = Node::Create("View");
        view->AddComponent<engine::SpriteRenderer>()->setSprite(
            engine::Sprite::Create(nullptr, engine::Rect(0, 0, 100, 100)));
        view->transform()->setLocalScale({3, 5.5f, 1});
        model = Node::Create("Row");
        model->transform()->setPosition({20, 0, 0});
        model->AddComponent<engine::BoxCollider>()->setSize({1, 1, 0.2f});
        for (const char* column : {"Name", "Price"})
            Node::Create(std::string(column) + "Field", model)->AddComponent<engine::InputField>()->setText(column);
        table = Node::Create("Data")->AddComponent<Brelum::DataObject>();
        table->headers.Set("Name", 0);
        table->headers.Set("Price", 1);
        Brelum::RowsRef words = Brelum::NewRows();
        for (int r = 1; r <= rows; ++r)
            words->Add(std::vector<std::string>{"Row " + std::to_string(r), std::to_string(r % 977) + ".50"});
        table->words = words;
        list = Node::Create("List");
        spawner = Node::Create("Spawner")->AddComponent<Brelum::ReSpawner>();
        spawner->List = list;
        spawner->Model = model;
        spawner->Viewport = view->GetComponent<engine::SpriteRenderer>();
        spawner->data = table;
        spawner->OnPlay();
        spawner->Trig();
    }
};

// Both loops must bind for real: the cell's name field shows its row.
bool ShowsItsRow(const Brelum::Item& item) {
    Node* c = item.cell.get();
    auto* field = c ? c->GetChild(0)->GetComponent<engine::InputField>() : nullptr;
    return field && field->text() == "Row " + std::to_string(item.dataIndex);
}

// Scrolls up and down the window that starts at `base`.
struct Scroller {
    float base = 0, offset = 0, dir = 1;
    float Next() {
        offset += dir * kStep;
        if (offset >= kWindow || offset <= 0) dir = -dir;
        return base + offset;
    }
};

void BM_ReSpawnerScroll(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ListScene s(rows);
    engine::Transform* t = s.list->transform();
    // Down to the middle of the table a row at a time, each step a scrolling pass.
    const float start = t->position().y;
    const int middle = (rows + 2) / 3 / 2 - kWindow / 2;
    for (int r = 1; r <= middle; ++r) {
        t->setPosition({t->position().x, start + static_cast<float>(r), 0});
        s.spawner->Trig();
    }
    Scroller scroll{t->position().y};
    const float x = t->position().x;
    for (auto _ : state) {
        t->setPosition({x, scroll.Next(), 0});
        s.spawner->Trig();
    }
    state.counters["cells"] = static_cast<double>(s.list->childCount());
    // The work done, outside the timing: cells bound again per step over one window.
    std::vector<int> shown;
    for (const Brelum::Item& item : s.spawner->Items()) shown.push_back(item.dataIndex);
    long rebinds = 0;
    for (int step = 0; step < 4 * kWindow; ++step) {
        t->setPosition({x, scroll.Next(), 0});
        s.spawner->Trig();
        for (size_t i = 0; i < shown.size(); ++i)
            if (s.spawner->Items()[i].dataIndex != shown[i]) {
                ++rebinds;
                shown[i] = s.spawner->Items()[i].dataIndex;
            }
    }
    state.counters["rebinds_per_step"] = static_cast<double>(rebinds) / (4 * kWindow);
    if (!ShowsItsRow(s.spawner->Items()[0])) state.SkipWithError("the pool's cells do not show their rows");
}

// The floor: a ring of 9 rows of 3 cells; the hand loop knows the top row.
void BM_HandLoopScroll(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ListScene s(rows);
    Node* list = Node::Create("HandList");
    std::vector<Brelum::Item> ring;
    for (int k = 0; k < 27; ++k) {
        // A copy of the model as the block's cells are: active (the model is hidden in play).
        Node* c = Node::Instantiate(s.model, nullptr, true);
        c->SetActive(true);
        c->SetParent(list, true);
        ring.emplace_back(c, k + 1);
    }
    const float h = 1, w = 1;
    const engine::Bounds vb = s.view->GetComponent<engine::SpriteRenderer>()->bounds();
    const float top = vb.max().y, bottom = vb.min().y;
    engine::Transform* t = list->transform();
    t->setPosition({-1, top - h / 2, 0});
    int first = 1;  // the data row of the ring's top row
    auto bind = [&](int row) {
        const Vector3 L = t->position();
        for (int c = 0; c < 3; ++c) {
            Brelum::Item& item = ring[static_cast<size_t>(((row - 1) % 9) * 3 + c)];
            item.index = (row - 1) * 3 + c + 1;
            item.dataIndex = item.index;
            item.SetPosition({L.x + w * c, L.y - h * (row - 1), 0}, Brelum::Tile::Anchor::Centered);
            item.SetData(s.table);
        }
    };
    for (int r = 1; r <= 9; ++r) bind(r);
    const int dataRows = (rows + 2) / 3;
    auto pass = [&]() {
        const float Ly = t->position().y;
        // The top row's bottom edge above the kept area: it becomes the row after the last.
        while (first + 9 <= dataRows && Ly - h * (first - 1) - h / 2 > top + h) {
            bind(first + 9);
            ++first;
        }
        // The bottom row's top edge below the kept area: it becomes the row before the first.
        while (first > 1 && Ly - h * (first + 7) + h / 2 < bottom - h) {
            --first;
            bind(first);
        }
    };
    const float start = t->position().y;
    const int middle = (rows + 2) / 3 / 2 - kWindow / 2;
    for (int r = 1; r <= middle; ++r) {
        t->setPosition({-1, start + static_cast<float>(r), 0});
        pass();
    }
    Scroller scroll{t->position().y};
    for (auto _ : state) {
        t->setPosition({-1, scroll.Next(), 0});
        pass();
    }
    long rebinds = 0;
    const int before = first;
    for (int step = 0; step < 4 * kWindow; ++step) {
        const int was = first;
        t->setPosition({-1, scroll.Next(), 0});
        pass();
        rebinds += 3L * std::abs(first - was);
    }
    (void)before;
    state.counters["rebinds_per_step"] = static_cast<double>(rebinds) / (4 * kWindow);
    if (!ShowsItsRow(ring[0])) state.SkipWithError("the hand loop's cells do not show their rows");
}

}  // namespace

BENCHMARK(BM_ReSpawnerScroll)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HandLoopScroll)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
