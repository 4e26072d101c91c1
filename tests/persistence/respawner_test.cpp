// The recycling list: pool sizes from the viewport, binding rows to pool
// cells, recycling while the list scrolls, groups, modes, the kept cells and
// models or viewports of no usable size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "assembly/dragable.hpp"
#include "blocks/data_object.hpp"
#include "persistence/respawner.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "runtime/content.hpp"
#include "runtime/fractal.hpp"
#include "tests/persistence/support.hpp"

namespace {

using Brelum::Item;
using Brelum::ReSpawner;
using engine::Node;
using engine::Vector3;

struct RespawnerTest : pt::PersistenceTest {
    Node* screen = nullptr;
    Node* view = nullptr;
    Node* list = nullptr;
    Node* model = nullptr;
    ReSpawner* spawner = nullptr;
    Brelum::DataObject* table = nullptr;

    void SetUp() override {
        PersistenceTest::SetUp();
        screen = Node::Create("Screen");
        // The viewport: a 1 x 1 picture centred on the origin, scaled to the visible area.
        view = Node::Create("View", screen);
        engine::Sprite* picture = engine::Sprite::Create(engine::Texture2D::Create(100, 100), engine::Rect(0, 0, 100, 100));
        view->AddComponent<engine::SpriteRenderer>()->setSprite(picture);
        list = Node::Create("List", screen);
        list->AddComponent<Brelum::Dragable>()->Target = list;
        // The row model: a 1 x 1 box with a field that shows the column "Name".
        model = Node::Create("Row", screen);
        model->transform()->setPosition({20, 0, 0});
        model->AddComponent<engine::BoxCollider>()->setSize({1, 1, 0.2f});
        Node* field = Node::Create("NameField", model);
        field->AddComponent<engine::InputField>()->setText("Name");
        Node* cell = Node::Create("Spawner", screen);
        spawner = cell->AddComponent<ReSpawner>();
        spawner->List = list;
        spawner->Model = model;
        spawner->Viewport = view->GetComponent<engine::SpriteRenderer>();
        table = Node::Create("Data", screen)->AddComponent<Brelum::DataObject>();
        eng.Step();  // everything started; the spawner's cell has no fractal, so Init does nothing
    }

    void Viewport(float w, float h) { view->transform()->setLocalScale({w, h, 1}); }
    // Rows "Row 1" ... with a second column.
    void Fill(int rows, const std::vector<std::string>& second = {}) {
        table->headers = engine::Dict<std::string, int>();
        table->headers.Set("Name", 0);
        table->headers.Set("Cat", 1);
        Brelum::RowsRef words = Brelum::NewRows();
        for (int r = 1; r <= rows; ++r)
            words->Add(std::vector<std::string>{"Row " + std::to_string(r),
                                                 r <= static_cast<int>(second.size()) ? second[r - 1] : ""});
        table->words = words;
        spawner->data = table;
    }
    static std::string Shown(const Item& item) {
        return item.cell->GetComponentInChildren<engine::InputField>()->text();
    }
    int Cells() const {
        int n = 0;
        for (Node* c : list->children())
            if (engine::IsAlive(c) && !c->pendingDestroy()) ++n;
        return n;
    }
    void Scroll(float dy) {
        engine::Transform* t = list->transform();
        t->setPosition(t->position() + Vector3(0, dy, 0));
        spawner->Trig();
    }
};

// A viewport 3 tiles wide (a ratio of 3.0004 is 3 at 3 decimal places, 3.2
// needs 4 columns) and 5.5 tiles high keeps 6 visible rows, 1 buffer row at
// each edge and one more: 9 rows of cells.
TEST_F(RespawnerTest, PoolSizeFollowsTheViewport) {
    const struct {
        float width, height;
        int buffer, columns, cells;
    } cases[] = {
        {3.0004f, 5.5f, 1, 3, 27}, {3.2f, 5.5f, 1, 4, 36}, {3, 5.5f, 1, 3, 27}, {1, 2, 0, 1, 3}, {2.5f, 1, 2, 3, 18},
    };
    for (const auto& c : cases) {
        spawner->OnDesign();
        eng.Step();
        Viewport(c.width, c.height);
        spawner->BUFFER = c.buffer;
        Fill(100);
        spawner->OnPlay();
        EXPECT_EQ(spawner->ColumnCount(), c.columns) << c.width;
        EXPECT_EQ(static_cast<int>(spawner->Items().size()), c.cells) << c.width << " x " << c.height;
        EXPECT_EQ(Cells(), c.cells) << c.width << " x " << c.height;
        // Pool cells, then the header and footer places (no models: none).
        EXPECT_EQ(static_cast<int>(spawner->Memo().size()), c.cells + 2);
    }
}

// Each pool cell shows its row; scrolling nine rows at a time moves every
// cell once by the pool size, binds it to its new row and makes no cell.
TEST_F(RespawnerTest, ScrollingRebindsEachCellOncePerPoolHeight) {
    Viewport(3, 5.5f);
    Fill(1000);
    spawner->OnPlay();
    spawner->Trig();  // the data are new to the block: a full rebind
    ASSERT_EQ(spawner->Items().size(), 27u);
    for (const Item& item : spawner->Items()) {
        EXPECT_EQ(item.dataIndex, item.index);
        EXPECT_EQ(Shown(item), "Row " + std::to_string(item.index));
        EXPECT_LT((item.GetPosition(Brelum::Tile::Anchor::Centered) - spawner->GetPos(item.index, 0, false)).magnitude(),
                  1e-4f);
    }
    // Row 1 sits right under the viewport's top edge (y 2.75), in the middle column at x 0.
    EXPECT_NEAR(spawner->Min, 2.25f, 1e-5f);
    EXPECT_NEAR(list->transform()->position().y, 2.25f, 1e-5f);
    EXPECT_NEAR(list->transform()->position().x, -1, 1e-5f);
    // Max: the last of 334 rows rests on the viewport's bottom edge.
    EXPECT_EQ(spawner->RowCount(), 334);
    EXPECT_NEAR(spawner->Max, -2.75f + 333.5f, 1e-3f);

    for (int step = 0; step < 36; ++step) Scroll(0.25f);  // nine rows
    std::vector<int> before;
    for (const Item& item : spawner->Items()) before.push_back(item.index);
    spawner->debug = true;
    log.clear();
    for (int step = 0; step < 36; ++step) Scroll(0.25f);  // nine rows more
    EXPECT_EQ(pt::PersistenceTest::Count(log.text(), "Respawn #"), 27);
    for (size_t i = 0; i < before.size(); ++i) {
        const Item& item = spawner->Items()[i];
        EXPECT_EQ(item.index, before[i] + 27) << i;
        EXPECT_EQ(item.dataIndex, item.index);
        EXPECT_EQ(Shown(item), "Row " + std::to_string(item.index));
    }
    EXPECT_EQ(Cells(), 27);
    EXPECT_EQ(spawner->Memo().size(), 29u);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

// A jump of more than the buffer in one step rebinds only the cells whose new
// place is inside the kept area; the others wait.
TEST_F(RespawnerTest, ACellWhoseNewPlaceIsOutsideTheKeptAreaWaits) {
    Viewport(1, 3);
    Fill(100);
    spawner->OnPlay();  // 1 column, 3 visible rows + 2 buffer + 1: 6 cells
    ASSERT_EQ(spawner->Items().size(), 6u);
    Scroll(30);  // thirty rows up at once: every cell is far above, and so is its place 6 rows lower
    for (const Item& item : spawner->Items()) EXPECT_EQ(item.index, item.dataIndex);
    std::set<int> shown;
    for (const Item& item : spawner->Items()) shown.insert(item.index);
    EXPECT_EQ(shown, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

// New data with resetTop: item i shows row i, the items beyond the rows are
// parked above the list; with resetBottom the first item shows the last row.
// The scroller is asked to reset in the same direction.
TEST_F(RespawnerTest, NewDataResetsToTheTopOrTheBottom) {
    Viewport(3, 5.5f);
    Fill(20);
    spawner->OnPlay();
    spawner->Init();  // finds the scroller beside the block
    spawner->Trig();
    const Vector3 parked = spawner->GetPos(-1, 0, true);
    for (const Item& item : spawner->Items()) {
        if (item.index <= 20) {
            EXPECT_EQ(Shown(item), "Row " + std::to_string(item.index));
        } else {
            EXPECT_LT((item.GetPosition(Brelum::Tile::Anchor::Centered) - parked).magnitude(), 1e-4f) << item.index;
        }
    }
    ASSERT_NE(spawner->Scroller(), nullptr);
    EXPECT_TRUE(spawner->Scroller()->resetTop);
    EXPECT_FALSE(spawner->Scroller()->resetBottom);

    spawner->resetBottom = true;
    spawner->Scroller()->resetTop = false;
    Fill(1000);
    spawner->Trig();
    const std::vector<Item>& items = spawner->Items();
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(Shown(items[i]), "Row " + std::to_string(1000 - i)) << i;
    EXPECT_TRUE(spawner->Scroller()->resetBottom);
}

// Values A, A, B, B, B, C start groups at rows 1, 3 and 6. In one column each
// group header rests on the first row of its group and each row is shifted
// down by its group number of header heights.
TEST_F(RespawnerTest, GroupsStartWhereTheColumnValueChanges) {
    Node* groupModel = Node::Create("GroupHead", screen);
    groupModel->transform()->setPosition({20, 5, 0});
    groupModel->AddComponent<engine::BoxCollider>()->setSize({1, 0.5f, 0.2f});
    // The group model's field is mapped to the column "Cat" as authored.
    Node* catField = Node::Create("CatField", groupModel);
    catField->AddComponent<engine::InputField>()->setText("Cat");
    auto* mapped = catField->AddComponent<Brelum::Content>();
    mapped->value = engine::Value(std::string("Cat"));
    mapped->_value = "Cat";
    spawner->groupByModel = groupModel;
    spawner->groupBy = "Cat";
    Viewport(1, 5.5f);
    Fill(6, {"A", "A", "B", "B", "B", "C"});
    spawner->OnPlay();
    EXPECT_EQ(spawner->GroupFirstRows(), (std::vector<int>{1, 3, 6}));
    ASSERT_EQ(spawner->Items().size(), 9u);  // 6 + 2 + 1 rows
    ASSERT_EQ(spawner->GroupItems().size(), 5u);
    EXPECT_FALSE(groupModel->activeSelf());  // a model, hidden in play

    const float L = list->transform()->position().y;
    const int group[] = {1, 1, 2, 2, 2, 3};
    for (int r = 1; r <= 6; ++r) {
        const Item& row = spawner->Items()[static_cast<size_t>(r - 1)];
        EXPECT_NEAR(row.GetPosition(Brelum::Tile::Anchor::Centered).y, L - (r - 1) - 0.5f * group[r - 1], 1e-4f) << r;
    }
    const char* names[] = {"A", "B", "C"};
    const int first[] = {1, 3, 6};
    for (int g = 0; g < 3; ++g) {
        const Item& head = spawner->GroupItems()[static_cast<size_t>(g)];
        const Item& row = spawner->Items()[static_cast<size_t>(first[g] - 1)];
        EXPECT_EQ(head.dataIndex, first[g]);
        EXPECT_EQ(Shown(head), names[g]);
        const float headBottom = head.GetPosition(Brelum::Tile::Anchor::Bottom).y;
        EXPECT_NEAR(headBottom, row.GetPosition(Brelum::Tile::Anchor::Top).y, 1e-4f) << g;
    }
    // Two header places are left over: parked above the list.
    for (size_t j = 3; j < 5; ++j)
        EXPECT_LT((spawner->GroupItems()[j].GetPosition(Brelum::Tile::Anchor::Centered) - spawner->GetPos(-1, 0, true))
                      .magnitude(),
                  1e-4f);
    // Max counts the three header heights.
    EXPECT_NEAR(spawner->Max, -2.75f + 5.5f + 1.5f, 1e-4f);

    // A column the table lacks makes no groups.
    spawner->groupBy = "Missing";
    spawner->OnDataChange();
    EXPECT_TRUE(spawner->GroupFirstRows().empty());
}

// Design follows the cell's systemic state unless the lock keeps play; design
// destroys the pool, forgets the kept cells and the table and shows the models.
TEST_F(RespawnerTest, DesignRefusedWhileLockedThenClearsThePool) {
    Node* footer = Node::Create("Foot", screen);
    footer->AddComponent<engine::BoxCollider>()->setSize({1, 0.5f, 0.2f});
    spawner->Footer = footer;
    auto* f = spawner->node()->AddComponent<Brelum::fractal>();
    Viewport(1, 3);
    Fill(10);
    f->systemicState = Brelum::SystemicState::Meta;
    spawner->Init();
    ASSERT_TRUE(spawner->IsPlay());
    EXPECT_EQ(Cells(), 7);  // 6 rows and the footer
    EXPECT_FALSE(model->activeSelf());
    EXPECT_FALSE(footer->activeSelf());
    EXPECT_TRUE(list->activeSelf());

    f->systemicState = Brelum::SystemicState::Instance;
    spawner->SetLock(true);
    EXPECT_TRUE(spawner->IsLocked());
    EXPECT_TRUE(spawner->IsPlay());
    eng.Step();
    EXPECT_EQ(Cells(), 7);

    spawner->SetLock(false);
    EXPECT_TRUE(spawner->IsDesign());
    EXPECT_TRUE(spawner->Memo().empty());
    EXPECT_EQ(spawner->data.get(), nullptr);
    EXPECT_TRUE(model->activeSelf());
    EXPECT_TRUE(footer->activeSelf());
    EXPECT_FALSE(list->activeSelf());
    eng.Step();
    EXPECT_EQ(list->childCount(), 0);

    // Back to play: a new pool whose cells show their rows again.
    Fill(10);
    f->systemicState = Brelum::SystemicState::Meta;
    spawner->Init();
    ASSERT_EQ(spawner->Items().size(), 6u);
    for (const Item& item : spawner->Items()) EXPECT_EQ(Shown(item), "Row " + std::to_string(item.index));
}

// A second build reuses the kept cells in the same order and makes none.
TEST_F(RespawnerTest, ASecondBuildReusesTheKeptCells) {
    Node* header = Node::Create("Head", screen);
    header->AddComponent<engine::BoxCollider>()->setSize({1, 0.5f, 0.2f});
    spawner->Header = header;
    Viewport(1, 3);
    Fill(10);
    spawner->debug = true;
    spawner->OnPlay();
    const std::vector<engine::Ref<Node>> first = spawner->Memo();
    ASSERT_EQ(first.size(), 8u);  // 6 rows, the header, no footer
    EXPECT_NE(first[6].get(), nullptr);
    EXPECT_EQ(first[7].get(), nullptr);
    // The header rests on row 1, which rests under the viewport's top edge.
    EXPECT_NEAR(spawner->Min, 1.5f - 0.5f - 0.5f, 1e-5f);
    Brelum::Tile head(first[6].get());
    EXPECT_NEAR(head.GetPosition(Brelum::Tile::Anchor::Bottom).y, 1.5f - 0.5f, 1e-4f);

    EXPECT_TRUE(log.contains("OnPlay"));
    EXPECT_FALSE(log.contains("OnBuild"));
    spawner->OnPlay();
    EXPECT_TRUE(log.contains("OnBuild"));
    ASSERT_EQ(spawner->Memo().size(), first.size());
    for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(spawner->Memo()[k].get(), first[k].get()) << k;
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(spawner->Items()[k].cell.get(), first[k].get());
    EXPECT_EQ(Cells(), 7);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(first[k]->name(), "Row");
    // A kept cell destroyed meanwhile is made again in its place; the others stay.
    engine::Object::DestroyImmediate(first[2].get());
    spawner->OnPlay();
    ASSERT_NE(spawner->Memo()[2].get(), nullptr);
    EXPECT_EQ(spawner->Items()[2].cell.get(), spawner->Memo()[2].get());
    EXPECT_EQ(Shown(spawner->Items()[2]), "Row 3");
    for (size_t k : {0u, 1u, 3u, 4u, 5u, 6u}) EXPECT_EQ(spawner->Memo()[k].get(), first[k].get()) << k;
    EXPECT_EQ(Cells(), 7);
    // The timing record of each build, with its phases.
    EXPECT_TRUE(log.contains("Body Instantiation"));
    EXPECT_TRUE(log.contains("Content-Base Mapping Initialisation"));
    EXPECT_TRUE(log.contains("Align ViewPort"));
    EXPECT_TRUE(log.contains("Content-based Respawner Mapping is deprecated"));
}

// The build step builds the pool at the play level and puts the level back.
TEST_F(RespawnerTest, TheBuildStepBuildsThePool) {
    Viewport(1, 3);
    Fill(10);
    Brelum::fractal::_systemicLevel = 1;
    spawner->OnBuild();
    EXPECT_EQ(Brelum::fractal::_systemicLevel, 1);
    EXPECT_EQ(spawner->Items().size(), 6u);
    EXPECT_TRUE(spawner->IsPlay());
    // The build-preparation block reaches it through the build-step interface.
    spawner->OnDesign();
    eng.Step();
    ASSERT_TRUE(spawner->Items().empty());
    Node::Create("Build")->AddComponent<Brelum::PreBuild>()->Trig();
    EXPECT_EQ(spawner->Items().size(), 6u);
    EXPECT_EQ(Brelum::fractal::_systemicLevel, 1);
    Brelum::fractal::_systemicLevel = 0;
}

// Without a table the pool cells stand for as many rows, bound to nothing.
TEST_F(RespawnerTest, WithoutDataThePoolIsItsOwnRowCount) {
    Viewport(1, 3);
    spawner->OnPlay();
    EXPECT_EQ(spawner->DataCount(), 6);
    EXPECT_EQ(spawner->RowCount(), 6);
    for (int step = 0; step < 8; ++step) Scroll(0.5f);
    EXPECT_EQ(Cells(), 6);
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

// A row model or a viewport of no usable size cannot be cut into rows: a
// warning names the model and no pool is built, and the block stays usable.
TEST_F(RespawnerTest, NoPoolForAModelOrViewportWithoutSize) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        Vector3 box;
        Vector3 viewport;
        bool hasBox;
    } cases[] = {
        {"no box", {1, 1, 0.2f}, {3, 5.5f, 1}, false},
        {"flat box", {1, 0, 0.2f}, {3, 5.5f, 1}, true},
        {"infinite box", {inf, 1, 0.2f}, {3, 5.5f, 1}, true},
        {"tiny box", {1e-30f, 1, 0.2f}, {3, 5.5f, 1}, true},
        {"zero viewport", {1, 1, 0.2f}, {0, 0, 1}, true},
        {"NaN viewport", {1, 1, 0.2f}, {nan, 5.5f, 1}, true},
    };
    for (const auto& c : cases) {
        log.clear();
        engine::BoxCollider* box = model->GetComponent<engine::BoxCollider>();
        if (c.hasBox && !box) box = model->AddComponent<engine::BoxCollider>();
        if (!c.hasBox && box) engine::Object::DestroyImmediate(box);
        if (c.hasBox) box->setSize(c.box);
        view->transform()->setLocalScale(c.viewport);
        Fill(1000);
        spawner->OnPlay();
        EXPECT_TRUE(log.contains("Respawner ")) << c.what;
        EXPECT_TRUE(log.contains(" Row ")) << c.what << ": " << log.text();
        EXPECT_EQ(warnings(), 2) << c.what << ": " << log.text();  // with the mapping notice
        EXPECT_TRUE(spawner->Items().empty()) << c.what;
        EXPECT_EQ(Cells(), 0) << c.what;
        Fill(500);
        spawner->Trig();
        Scroll(3);
        EXPECT_TRUE(std::isfinite(spawner->Min) && std::isfinite(spawner->Max)) << c.what;
        EXPECT_EQ(Cells(), 0) << c.what;
        EXPECT_EQ(log.errorCount(), 0) << c.what << log.errors();
    }
}

// A missing model is reported in both modes.
TEST_F(RespawnerTest, AMissingModelIsReported) {
    spawner->Model = engine::Ref<Node>();
    spawner->OnPlay();
    spawner->OnDesign();
    EXPECT_EQ(pt::PersistenceTest::Count(log.text(), "Respawner Model is null"), 2);
    EXPECT_TRUE(spawner->Items().empty());
}

}  // namespace

namespace {

// Without a list the pool cells stand beside the model; the block keeps
// working on them and reports nothing amiss.
TEST_F(RespawnerTest, WithoutAListThePoolStandsBesideTheModel) {
    spawner->List = engine::Ref<Node>();
    Viewport(1, 3);
    Fill(100);
    spawner->OnPlay();
    ASSERT_EQ(spawner->Items().size(), 6u);
    for (const Item& item : spawner->Items()) EXPECT_EQ(item.cell->parent(), screen);
    for (int step = 0; step < 4; ++step) spawner->Trig();
    for (const Item& item : spawner->Items()) EXPECT_EQ(Shown(item), "Row " + std::to_string(item.index));
    EXPECT_EQ(log.errorCount(), 0) << log.errors();
}

}  // namespace
