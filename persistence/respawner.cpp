/*
 * Shows a long table through a small pool of row cells that are moved and bound to new rows as the
 * list scrolls. Init picks the mode: OnPlay measures the model, builds or restores the pool and
 * calls OnDataChange, while OnDesign destroys the pool and shows the models again. OnDataChange
 * works out the row count, group starts and scroll limits before a full Respawn. After that, Trig
 * runs a light pass that moves just the cells that have left the kept area, unless the data has
 * changed. The passes rely on `tile`, `nCol` and the group starts, so these must be set first.
 */
#include "persistence/respawner.hpp"

#include <climits>
#include <cmath>

#include "connectors/br_object.hpp"
#include "persistence/creator.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "runtime/check.hpp"
#include "runtime/content.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using engine::Node;
using engine::Vector3;
using Anchor = Dodovav2::Anchor::Position;

namespace {

// x to 3 decimal places, halves to even (the current rounding mode is to nearest).
double Round3(double x) { return std::nearbyint(x * 1000.0) / 1000.0; }

// Rejects NaN, infinity, zero and negative sizes, which would spoil the divisions in MeasurePool.
bool Usable(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

// ---------------- modes ----------------

void ReSpawner::Init() {
    // References left empty are looked up at each call, so a scroller or fractal added later is
    // still found.
    if (!move.get())
        if (Node* p = node() ? node()->parent() : nullptr) move = engine::Ref<Dragable>(p->GetComponentInChildren<Dragable>(true));
    if (!fractal_.get()) fractal_ = engine::Ref<Brelum::fractal>(GetComponent<Brelum::fractal>());
    Brelum::fractal* f = fractal_.get();
    if (!f) return;
    // Any other state leaves the current mode as it is.
    if (f->systemicState == SystemicState::Meta)
        OnPlay();
    else if (f->systemicState == SystemicState::Instance)
        OnDesign();
}

// The lock is set before Init because OnDesign tests it: a locked block stays in play, while
// OnPlay is not held back.
void ReSpawner::SetLock(bool value) {
    playLocked = value;
    Init();
}

bool ReSpawner::grouped() const { return !groupBy.empty() && !Check::isNull(groupByModel.get()); }

// Needs a non-null Model and `tile` already measured from it. On failure it warns, leaves `count`
// at 0 and returns false without touching `nCol`.
bool ReSpawner::MeasurePool(int& count) {
    count = 0;
    Node* model = Model.get();
    const float w = tile.size.x, h = tile.size.y;
    if (!Usable(w) || !Usable(h)) {
        Debugger::LogWarning(Cat("Respawner Model ", model->name(), " has no usable size (", w, " x ", h,
                                 "): no pool is built"),
                             node());
        return false;
    }
    engine::SpriteRenderer* view = Viewport.get();
    if (!view) {
        Debugger::LogWarning(Cat("Respawner Viewport of ", model->name(), " is null: no pool is built"), node());
        return false;
    }
    const Vector3 vs = view->bounds().size;
    if (!Usable(vs.x) || !Usable(vs.y)) {
        Debugger::LogWarning(Cat("Respawner Viewport of ", model->name(), " has no usable size (", vs.x, " x ", vs.y,
                                 "): no pool is built"),
                             node());
        return false;
    }
    // Rounding first keeps float noise from adding a column: a ratio of 3.0001 gives 3 columns,
    // while 3.2 gives 4.
    const double columns = std::ceil(Round3(static_cast<double>(vs.x) / w));
    const double rowsVisible = std::ceil(static_cast<double>(vs.y) / h);
    // BUFFER spare rows on either side, plus one for the row cut by the edge while scrolling: 4
    // columns, 10 visible rows and a BUFFER of 2 give 4 x (10 + 4 + 1) = 60 cells.
    const double n = columns * (rowsVisible + 2.0 * BUFFER + 1.0);
    // A ratio that is finite but too large for a count is no more usable than an infinite one.
    if (!(columns >= 1) || !(n <= static_cast<double>(INT_MAX / 2))) {
        Debugger::LogWarning(Cat("Respawner Model ", model->name(), " is too small for its Viewport (", vs.x / w,
                                 " x ", vs.y / h, " rows): no pool is built"),
                             node());
        return false;
    }
    nCol = static_cast<int>(columns);
    // A negative BUFFER can bring the product to zero or below, which counts as an empty pool.
    count = n > 0 ? static_cast<int>(n) : 0;
    return true;
}

void ReSpawner::OnPlay() {
    Node* model = Model.get();
    if (Check::isNull(model)) {
        Debugger::LogWarning("Respawner Model is null", node());
        return;
    }
    // An empty `memo` means a first build; otherwise the cells kept there are reused.
    clock_.Start(memo.empty() ? "OnPlay" : "OnBuild");
    if (debug) Debugger::Log(memo.empty() ? "OnPlay" : "OnBuild", node());

    // Shown before it is measured, as a hidden cell may not give its size.
    model->SetActive(true);
    tile = Tile(model);

    if (!model->GetComponent<BrObject>()) {
        Debugger::LogWarning("Content-based Respawner Mapping is deprecated", "Please replace by a BrObject-based mapping",
                             node());
        for (engine::InputField* field : model->GetComponentsInChildren<engine::InputField>(false)) {
            if (field->text().empty()) continue;
            Node* at = field->node();
            // An existing Content is reused, so playing again does not pile up components; the
            // field's text becomes the value used for mapping.
            Content* content = at->GetComponent<Content>();
            if (!content) content = at->AddComponent<Content>();
            content->value = engine::Value(field->text());
            content->_value = field->text();
        }
        clock_.Record("Content-Base Mapping Initialisation");
    } else {
        clock_.Record("No Mapping Initialisation");
    }

    int N = 0;
    // Only the wrappers and recorded places are dropped; the cells themselves stay in `memo` and
    // are picked up again below.
    items.clear();
    groupByItems.clear();
    placedItems_.clear();
    placedGroups_.clear();
    if (!MeasurePool(N)) {
        // With `nCol` at 0, OnDataChange returns at once, so a later data change does nothing
        // until a pool exists.
        nCol = nData = nRow = 0;
        groupFirstItemIndex.clear();
        return;
    }
    Node* list = List.get();
    // The pool cells are measured and their fields found as they are made, which
    // needs them active: `List` is shown from here on (design hides it).
    if (list) list->SetActive(true);
    items.reserve(static_cast<size_t>(N));
    // Body cells take the first N slots of `memo`, then come header, footer and group headers:
    // with N = 60 they are 0 to 59, 60, 61 and 62 to 91. The creation order must follow this
    // layout. Item numbers start at 1, slots at 0.
    for (int k = 0; k < N; ++k) items.emplace_back(CreateOrRestore(model, list, &memo, k), k + 1);
    clock_.Record("Body Instantiation");

    header = Tile(CreateOrRestore(Header.get(), list, &memo, N));
    footer = Tile(CreateOrRestore(Footer.get(), list, &memo, N + 1));
    clock_.Record("header and Footer Instantiation");

    groupByTile = grouped() ? Tile(groupByModel.get()) : Tile();
    if (Node* g = groupByModel.get()) {
        // A row model inside the group model is moved out before the group copies are made, so
        // they do not carry it along. In the opposite nesting the group model moves up beside the
        // row model.
        if (g->parent() == model)
            g->SetParent(model->parent(), true);
        else if (model->parent() == g)
            model->SetParent(g->parent(), true);
        g->SetActive(true);
        // Positive when the group model reaches below the row model's top. With a row top at 5 and
        // a group bottom at 4 the overlap is 1, so a group header 3 high counts as 2. The copies
        // made below are shrunk in the same way.
        groupByOverlap = tile.GetPosition(Anchor::Top) - groupByTile.GetPosition(Anchor::Bottom);
        ShrinkGroupTile(groupByTile);
    }
    clock_.Record("Group Initialization");

    if (grouped()) {
        // Half as many group headers as row cells, rounded up: 60 cells give 30, 7 give 4.
        const int groups = static_cast<int>(std::ceil(N * 0.5));
        groupByItems.reserve(static_cast<size_t>(groups));
        for (int j = 0; j < groups; ++j) {
            groupByItems.emplace_back(CreateOrRestore(groupByModel.get(), list, &memo, N + 2 + j), j + 1);
            ShrinkGroupTile(groupByItems.back());
        }
    }
    clock_.Record("Group Instantiation");

    const Vector3 L = list ? list->transform()->position() : Vector3::zero();
    const float h = tile.size.y, w = tile.size.x;
    if (header.cell.get()) {
        Vector3 c = header.GetPosition(Anchor::Centered);
        // Row 1 is centred on List's origin, so its top edge is at L.y + h / 2 and the header
        // rests on it: with L.y = 0, h = 2 and a header 4 high, the centre is at 3.
        header.SetPosition(Vector3(c.x, L.y + h / 2 + header.size.y / 2, c.z), Anchor::Centered);
    }
    clock_.Record("HeaderSetPosition");

    // Must come before List is moved, since it computes the `Min` used there.
    OnDataChange();
    clock_.Record("OnDataChange");

    if (list) {
        const Vector3 vc = Viewport->bounds().center;
        // Centres the columns on the viewport and scrolls to the top. With 4 columns 2 wide, List
        // goes 3 left of the centre, so the columns stand at -3, -1, 1 and 3. Cells placed under
        // List move with it.
        list->transform()->setPosition(Vector3(vc.x - w * (nCol - 1) * 0.5f, Min, list->transform()->position().z));
    }
    SwitchToPlay(true);
    if (debug)
        Debugger::Log(Cat("Data Matrix : ", nRow, "x", nCol, " (", Viewport->bounds().size.x / w, ")"), node());
    clock_.Record("Align ViewPort");
    if (debug) clock_.Log(node());
}

void ReSpawner::ShrinkGroupTile(Tile& t) const {
    // The part of the group model that overlaps the row model is not counted in its height.
    if (groupByOverlap.y > 0) t.Extends(Vector3(0, -groupByOverlap.y, 0), Anchor::Bottom);
}

void ReSpawner::OnDesign() {
    Node* model = Model.get();
    if (Check::isNull(model)) {
        Debugger::LogWarning("Respawner Model is null", node());
        return;
    }
    // Already in design there is nothing to undo, and a locked block keeps its pool.
    if (isDesign || playLocked) return;
    if (debug) Debugger::Log("OnDesign", node());
    if (auto* f = model->GetComponent<Brelum::fractal>()) f->SystemicUpdate();
    ClearBody();
    // With the cells gone their references are forgotten, so the next OnPlay is a first build.
    memo.clear();
    items.clear();
    groupByItems.clear();
    placedItems_.clear();
    placedGroups_.clear();
    // The table is let go as well; until another is set, OnDataChange counts one row per pool
    // cell.
    data = engine::Ref<DataObject>();
    SwitchToPlay(false);
}

void ReSpawner::OnBuild() {
    // The level is static and shared by all fractals, so the previous value is put back once the
    // pool is built.
    const int previous = Brelum::fractal::_systemicLevel;
    Brelum::fractal::_systemicLevel = 3;
    if (!fractal_.get()) fractal_ = engine::Ref<Brelum::fractal>(GetComponent<Brelum::fractal>());
    if (auto* f = fractal_.get()) f->SystemicUpdate();
    if (Node* list = List.get())
        if (auto* f = list->GetComponent<Brelum::fractal>()) f->SystemicUpdate();
    OnPlay();
    Brelum::fractal::_systemicLevel = previous;
}

void ReSpawner::ClearBody() {
    Node* list = List.get();
    if (Check::isNull(list)) return;
    // A copy, since destroying a child can change the list being walked. All children of List go,
    // whether they came from the pool or not.
    const std::vector<Node*> children(list->children());
    engine::Engine* e = engine::Engine::current();
    // With no current engine the program counts as running.
    const bool running = !e || e->isPlaying;
    for (Node* child : children) {
        if (running) {
            engine::Object::Destroy(child);
        } else {
            if (debug) Debugger::Log("Destroy", child);
            engine::Object::DestroyImmediate(child);
        }
    }
}

// Models and List are shown in turn: what is active in one mode is hidden in the other.
void ReSpawner::SwitchToPlay(bool active) {
    isPlay = active;
    isDesign = !active;
    for (Node* model : {Model.get(), groupByModel.get(), Header.get(), Footer.get()})
        if (model) model->SetActive(!active);
    if (Node* list = List.get()) list->SetActive(active);
}

// ---------------- data ----------------

void ReSpawner::Trig() {
    DataObject* table = data.get();
    // With no table, no rows or the same rows as at the last run, only the scrolling is followed;
    // otherwise everything is counted and bound again.
    if (!table || !table->words || !data_obs.OnChange(engine::ValueTraits<RowsRef>::box(table->words))) {
        Respawn(false);
        return;
    }
    if (debug) Debugger::Log("Data has changed", table->name(), node());
    OnDataChange();
    if (Dragable* scroller = move.get()) {
        // Passed on after the new limits are computed. The settings on this block stay set, so
        // they apply at each data change.
        if (resetTop) scroller->resetTop = true;
        if (resetBottom) scroller->resetBottom = true;
    }
}

void ReSpawner::OnDataChange() {
    // Without a pool there are no columns to spread the rows over.
    if (nCol < 1) return;
    DataObject* table = data.get();
    // A table without rows gives 0, while no table at all gives one row per pool cell, so the
    // layout can be seen without data.
    nData = table ? (table->words ? table->words->Count() : 0) : static_cast<int>(items.size());
    // Rounds up so that a last, partly filled row counts: 10 entries in 4 columns give (10 + 3) /
    // 4 = 3.
    nRow = (nData + nCol - 1) / nCol;

    groupFirstItemIndex.clear();
    if (grouped()) {
        if (!table) {
            // Without data, two sample groups are made: with 60 cells they start at rows 1 and 30.
            groupFirstItemIndex = {1, static_cast<int>(std::floor(nData * 0.5))};
        } else if (table->words && nData > 0) {
            const int col = table->ColumnIndex(groupBy);
            // An unknown column leaves the starts empty, so no group header is bound.
            if (col >= 0) {
                const Rows& rows = *table->words;
                groupFirstItemIndex.push_back(1);
                std::string previous = rows[0].at(static_cast<size_t>(col));
                for (int r = 2; r <= nData; ++r) {
                    std::string value = rows[static_cast<size_t>(r - 1)].at(static_cast<size_t>(col));
                    // A group is a run of equal neighbours, so the rows should come sorted by that
                    // column: A, A, B, B, A gives the starts 1, 3 and 5, with A appearing twice.
                    // Row numbers start at 1, hence the r - 1 in the lookup.
                    if (value != previous) groupFirstItemIndex.push_back(r);
                    previous = std::move(value);
                }
            }
        }
    }

    TakeViewport();
    const float h = tile.size.y, gh = groupByTile.size.y;
    const int groups = static_cast<int>(groupFirstItemIndex.size());
    // The height of List at which the header's top meets the viewport's top: with a top of 10,
    // rows 2 high and a header of 4, it is 10 - 1 - 4 = 5.
    Min = top_ - h / 2 - header.size.y;
    // The height at which the footer's space ends at the viewport's bottom: a bottom of -10, 20
    // rows 2 high, no groups and a footer of 1 give -10 + 39 + 1 = 30. It is held at `Min` or
    // above, so a short table does not scroll.
    Max = std::max(bottom_ + h * (nRow - 0.5f) + gh * groups + footer.size.y, Min);

    Respawn(true);

    if (footer.cell.get()) {
        const Vector3 L = List.get() ? List->transform()->position() : Vector3::zero();
        Vector3 c = footer.GetPosition(Anchor::Centered);
        footer.SetPosition(Vector3(c.x, L.y + h / 2 - footer.size.y / 2 - h * nRow, c.z), Anchor::Centered);
    }
}

// ---------------- the pool ----------------

void ReSpawner::TakeViewport() {
    // Without a viewport the last known edges are kept.
    if (engine::SpriteRenderer* view = Viewport.get()) {
        const engine::Bounds b = view->bounds();
        top_ = b.max().y;
        bottom_ = b.min().y;
    }
}

// Taken once per pass, so all cells are placed from the same List position and the transforms are
// not read again for each cell.
ReSpawner::Place ReSpawner::TakePlace() const {
    Place p;
    p.L = List.get() ? List->transform()->position() : Vector3::zero();
    p.z = tile.GetPosition(Anchor::Centered).z;
    p.h = tile.size.y;
    p.w = tile.size.x;
    p.gh = groupByTile.size.y;
    // At least 1, as PlaceOf divides by it.
    p.n = nCol > 0 ? nCol : 1;
    return p;
}

Vector3 ReSpawner::PlaceOf(const Place& p, int index, int groupShift, bool isGroupHeader) const {
    // Division truncating toward zero, as the linear-to-grid conversion does.
    const int row = 1 + (index - 1) / p.n, col = 1 + (index - 1) % p.n;
    // With 4 columns, index 6 falls on row 1 + 5 / 4 = 2 and column 1 + 5 % 4 = 2: one width right
    // of List's origin and one height below it.
    Vector3 at(p.L.x + p.w * (col - 1),
               p.L.y - p.h * (row - 1) - p.gh * groupShift - (isGroupHeader ? (p.h - p.gh) * 0.5f : 0.0f), p.z);
    if (debug) Debugger::Log(Cat("Setpos at ", at), node());
    return at;
}

Vector3 ReSpawner::GetPos(int index, int groupShift, bool isGroupHeader) const {
    return PlaceOf(TakePlace(), index, groupShift, isGroupHeader);
}

void ReSpawner::Respawn(bool all) {
    if (items.empty() && groupByItems.empty()) return;
    // The edges are read again at each call, before both passes, because the viewport may have
    // moved.
    TakeViewport();
    const Place place = TakePlace();
    PoolPass(place, items, placedItems_, nData, all, false);
    if (grouped())
        PoolPass(place, groupByItems, placedGroups_, static_cast<int>(groupFirstItemIndex.size()), all, true);
}

bool ReSpawner::OutsideBottom(float y) const {
    const float h = tile.size.y;
    // The cell's top edge must be more than BUFFER rows below the viewport: with a bottom of -10,
    // h = 2 and BUFFER = 2 the limit is -14, so a centre at -15.5 is outside. OutsideTop mirrors
    // this.
    return y + h / 2 < bottom_ - h * BUFFER;
}

bool ReSpawner::OutsideTop(float y) const {
    const float h = tile.size.y;
    return y - h / 2 > top_ + h * BUFFER;
}

void ReSpawner::PoolPass(const Place& place, std::vector<Item>& pool, std::vector<Placed>& placed, int limit,
                         bool all, bool groupHeaders) {
    const int size = static_cast<int>(pool.size());
    // Where the block put each cell is kept beside the pool, in List's frame:
    // the test of a cell reads that and List's matrix, never the cell itself.
    placed.resize(pool.size());
    Node* list = List.get();
    // The matrix is fetched once and serves all cells of the pass.
    const engine::Matrix4x4 toWorld = list ? list->transform()->localToWorldMatrix() : engine::Matrix4x4::identity();
    const float h = tile.size.y;
    const float below = bottom_ - h * BUFFER, above = top_ + h * BUFFER;  // the kept area's edges
    int c = limit;
    for (int i = 1; i <= size; ++i, --c) {
        Item& item = pool[static_cast<size_t>(i - 1)];
        if (all) {
            // `c` runs down from the limit as `i` runs up, so with `resetBottom` and 100 rows the
            // first cells take rows 100, 99 and so on. `resetBottom` wins over `resetTop`; with
            // neither, each cell keeps its row and gets fresh data.
            const int target = resetBottom ? c : (resetTop ? i : item.index);
            if (target >= 1 && target <= limit) {
                Rebind(place, item, placed[static_cast<size_t>(i - 1)], target, groupHeaders, false);
            } else {
                // A cell left without a row is parked but keeps its index, so a later full pass
                // with more rows can use it again.
                Put(item, placed[static_cast<size_t>(i - 1)], PlaceOf(place, -1, 0, true));
                if (debug) Debugger::Log("Set position out of viewport on Top", item.cell.get());
            }
            continue;
        }
        const Placed& at = placed[static_cast<size_t>(i - 1)];
        float y;
        if (at.direct && list) {
            const Vector3& p = at.local;
            // The second row of the matrix gives the world height of the recorded local point;
            // `offsetY` then leads to the cell's centre.
            y = toWorld.at(1, 0) * p.x + toWorld.at(1, 1) * p.y + toWorld.at(1, 2) * p.z + toWorld.at(1, 3) + at.offsetY;
        } else {
            if (!item.cell.get()) continue;
            y = item.GetPosition(Anchor::Centered).y;
        }
        int target = item.index;
        // Moving by the pool's size keeps the rows of the cells distinct: in a pool of 60, the
        // cell of row 65 that drops below the area takes row 5.
        if (y + h / 2 < below)
            target -= size;
        else if (y - h / 2 > above)
            target += size;
        else
            continue;  // inside the kept area: the common case
        if (target >= 1 && target <= limit && target != item.index && item.cell.get())
            Rebind(place, item, placed[static_cast<size_t>(i - 1)], target, groupHeaders, true);
    }
}

int ReSpawner::GroupOf(int row) const {
    if (!grouped()) return 0;
    // The groups' first rows rise with the group number: the last one at or before `row`.
    auto it = std::upper_bound(groupFirstItemIndex.begin(), groupFirstItemIndex.end(), row);
    if (it == groupFirstItemIndex.begin()) return 1;
    return 1 + static_cast<int>(it - groupFirstItemIndex.begin() - 1);
}

void ReSpawner::Put(Item& item, Placed& at, Vector3 position) {
    item.SetPosition(position, Anchor::Centered);
    Node* cell = item.cell.get();
    Node* list = List.get();
    // Recorded after the move, so it holds the final place. A cell under another parent is marked
    // not direct, and PoolPass then asks the cell itself.
    at.direct = cell && list && cell->parent() == list;
    at.local = cell ? cell->transform()->localPosition() : Vector3::zero();
    at.offsetY = item.offset.y;
}

bool ReSpawner::Rebind(const Place& place, Item& item, Placed& at, int target, bool groupHeader,
                       bool checkVisibility) {
    Vector3 position;
    int first = 0;
    if (groupHeader) {
        const int groups = static_cast<int>(groupFirstItemIndex.size());
        first = target >= 1 && target <= groups ? groupFirstItemIndex[static_cast<size_t>(target - 1)] : 0;
        // With one column, h = 2, a group height of 1 and L.y = 0, group 2 starting at row 3 gets
        // its header at 0 - 2 - 2 - 0.5 = -4.5, just above row 3, which is centred at -6.
        position = PlaceOf(place, first - 1, target, true);
    } else {
        position = PlaceOf(place, target, GroupOf(target) * nCol, false);
        first = target;
    }
    // Tested before anything changes: a cell whose new place would also be out of the area keeps
    // its row and position.
    if (checkVisibility && (OutsideBottom(position.y) || OutsideTop(position.y))) return false;
    if (debug)
        Debugger::Log(Cat("Respawn #", item.index, " -> #", target), Cat("at position ", position), item.cell.get());
    item.index = target;
    Put(item, at, position);
    // Must precede SetData, which is handed just the table. A group header is bound to the first
    // row of its group.
    item.dataIndex = first;
    item.SetData(data.get());
    return true;
}

Node* ReSpawner::CreateOrRestore(Node* model, Node* parent, std::vector<engine::Ref<Node>>* memo, int memoIndex) {
    // A pool cell: a copy of the model attached under `parent` by aggregation,
    // its identity naming the model.
    auto copyOf = [&]() {
        return Creator::Create(model, parent, nullptr, Vector3::zero(), true, true, true, true, false, true, true,
                               false);
    };
    if (memo && memoIndex >= 0 && memoIndex < static_cast<int>(memo->size())) {
        engine::Ref<Node>& kept = (*memo)[static_cast<size_t>(memoIndex)];
        // A kept cell destroyed meanwhile is made again in its place, so the indices stay in step.
        if (!kept.get() && !Check::isNull(model)) kept = engine::Ref<Node>(copyOf());
        return kept.get();
    }
    Node* copy = copyOf();
    // An index past the end appends wherever the list ends, so callers must ask in rising order
    // without gaps.
    if (memo) memo->emplace_back(copy);
    return copy;
}

// ---------------- registration ----------------

ENGINE_TYPE(ReSpawner, Function) {
    // The pool, the measured tiles and the counts are not registered, as OnPlay rebuilds them.
    r.field("data", &ReSpawner::data)
        .field("List", &ReSpawner::List)
        .field("Model", &ReSpawner::Model)
        .field("groupByModel", &ReSpawner::groupByModel)
        .field("ModelHeader", &ReSpawner::ModelHeader)
        .field("Header", &ReSpawner::Header)
        .field("Footer", &ReSpawner::Footer)
        .field("Viewport", &ReSpawner::Viewport)
        .field("groupBy", &ReSpawner::groupBy)
        .field("resetTop", &ReSpawner::resetTop)
        .field("resetBottom", &ReSpawner::resetBottom)
        .field("Max", &ReSpawner::Max)
        .field("Min", &ReSpawner::Min)
        .field("playLocked", &ReSpawner::playLocked)
        .field("BUFFER", &ReSpawner::BUFFER)
        .method("Trig", &ReSpawner::Trig)
        .method("OnBuild", &ReSpawner::OnBuild)
        .method("Init", &ReSpawner::Init)
        .method("OnPlay", &ReSpawner::OnPlay)
        .method("OnDesign", &ReSpawner::OnDesign)
        .method("SetLock", &ReSpawner::SetLock)
        .method("IsLocked", &ReSpawner::IsLocked)
        .method("OnDataChange", &ReSpawner::OnDataChange)
        .method("Respawn", &ReSpawner::Respawn)
        .method("ClearBody", &ReSpawner::ClearBody)
        .method("SwitchToPlay", &ReSpawner::SwitchToPlay);
}

}  // namespace Brelum
