// The recycling list: a long data table shown in a scrolling viewport by a
// fixed pool of row cells.
//
// ReSpawner copies its row model (`Model`) just often enough to fill the
// viewport plus `BUFFER` rows above and below, adds a header, a footer and,
// when rows are grouped by a column (`groupBy`), group-header cells, all
// under the scrolled container `List`. Each pool cell is an `Item` bound to
// one data row. While `List` scrolls, a cell that leaves the viewport by more
// than the buffer jumps by the pool size to the opposite end and is bound to
// the row that belongs there, so the number of cells never grows with the
// data and a row is bound only when a cell takes it.
//
// Layout (world units; h and w the row model's height and width, gh the
// group model's height, L the position of `List`): pool index k (from 1)
// sits at row 1 + (k - 1) div nCol and column 1 + (k - 1) mod nCol, that is
// at x = L.x + w (column - 1), y = L.y - h (row - 1) - gh (rows of group
// headers above it). `Min` and `Max` are the scroll range of `List`'s world
// y, for the scroller (a `Dragable` found beside the block).
//
// Modes follow the systemic state of the block's own cell: play (`Meta`:
// pool built, models hidden, `List` shown) and design (`Instance`: pool
// destroyed, models shown). `SetLock(true)` keeps play. The build step
// (`OnBuild`) builds the pool as in play. Pool cells are kept in `memo`, in
// creation order, and reused by the next build until design clears them.
//
// A row model or viewport of no usable size (zero, or not finite) cannot be
// divided into rows: the block warns, naming the model, and builds no pool.
#pragma once

#include <string>
#include <vector>

#include "assembly/dragable.hpp"
#include "blocks/data_object.hpp"
#include "blocks/list_views.hpp"
#include "geometry/tile.hpp"
#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/clock.hpp"
#include "runtime/dna.hpp"
#include "runtime/fractal.hpp"
#include "runtime/observer.hpp"
#include "runtime/shell_aids.hpp"

namespace Brelum {

class ReSpawner : public Function, public IPreBuild {
public:
    engine::Ref<DataObject> data;            // the table shown
    engine::Ref<engine::Node> List;          // the scrolled container, parent of the pool
    engine::Ref<engine::Node> Model;         // row model
    engine::Ref<engine::Node> groupByModel;  // group-header model
    engine::Ref<engine::Node> ModelHeader;   // stored with the settings; unread
    engine::Ref<engine::Node> Header, Footer;
    engine::Ref<engine::SpriteRenderer> Viewport;  // its world bounds are the visible area
    std::string groupBy;                     // column whose value changes start a new group
    bool resetTop = true;                    // on new data, show the first row
    bool resetBottom = false;                // on new data, show the last rows
    float Max = 0, Min = 0;                  // outputs: the scroll range of List's world y
    bool playLocked = false;                 // keep play whatever the cell's state
    int BUFFER = 1;                          // rows kept beyond each edge of the viewport

    void Start() override { Init(); }
    void Trig() override;
    virtual void OnBuild() override;

    void Init();
    void OnPlay();
    void OnDesign();
    void SetLock(bool value);
    bool IsLocked() const { return playLocked; }
    void OnDataChange();
    void Respawn(bool all);
    void ClearBody();
    void SwitchToPlay(bool active);
    // The world position of pool index `index` (from 1), `groupShift` group heights lower.
    engine::Vector3 GetPos(int index, int groupShift, bool isGroupHeader) const;

    // Entry `memoIndex` of `memo` when there is one, else a new copy of `model`
    // under `parent`, appended to `memo`.
    static engine::Node* CreateOrRestore(engine::Node* model, engine::Node* parent,
                                         std::vector<engine::Ref<engine::Node>>* memo, int memoIndex);

    // ---- state, for tests and diagnostics ----
    const std::vector<Item>& Items() const { return items; }
    const std::vector<Item>& GroupItems() const { return groupByItems; }
    const std::vector<engine::Ref<engine::Node>>& Memo() const { return memo; }
    const std::vector<int>& GroupFirstRows() const { return groupFirstItemIndex; }
    int ColumnCount() const { return nCol; }
    int RowCount() const { return nRow; }
    int DataCount() const { return nData; }
    bool IsPlay() const { return isPlay; }
    bool IsDesign() const { return isDesign; }
    Dragable* Scroller() const { return move.get(); }

private:
    Varevor::Observer data_obs;
    engine::Vector3 groupByOverlap;
    // Group number (from 0) -> first row of the group (from 1); groups are numbered in row order.
    std::vector<int> groupFirstItemIndex;
    Tile tile, groupByTile, header, footer;
    std::vector<Item> items, groupByItems;
    int nCol = 0, nData = 0, nRow = 0;
    engine::Ref<Dragable> move;  // the scroller of the list
    bool isPlay = false, isDesign = false;
    engine::Ref<Brelum::fractal> fractal_;
    std::vector<engine::Ref<engine::Node>> memo;
    Analytics::Clock clock_;

    bool grouped() const;
    // Builds nothing for a row model or viewport of no usable size (warned).
    bool MeasurePool(int& count);
    // What a pass places cells by, taken once: List's position, the row model's
    // depth and measures, the column count.
    struct Place {
        engine::Vector3 L;
        float z = 0, h = 0, w = 0, gh = 0;
        int n = 1;
    };
    Place TakePlace() const;
    engine::Vector3 PlaceOf(const Place& place, int index, int groupShift, bool isGroupHeader) const;
    // Where the block last put a pool cell: its local position under List (when
    // it is List's child) and its box centre's offset. Pool cells are moved by
    // the block alone, so the scrolling pass tests these instead of the cells.
    struct Placed {
        engine::Vector3 local;
        float offsetY = 0;
        bool direct = false;
    };
    std::vector<Placed> placedItems_, placedGroups_;
    void Put(Item& item, Placed& at, engine::Vector3 position);
    void PoolPass(const Place& place, std::vector<Item>& pool, std::vector<Placed>& placed, int limit, bool all,
                  bool groupHeaders);
    // Moves the item to `target`'s place and binds it; a scrolling rebind whose
    // place lies outside the kept area leaves it as it is (false).
    bool Rebind(const Place& place, Item& item, Placed& at, int target, bool groupHeader, bool checkVisibility);
    int GroupOf(int row) const;
    bool OutsideBottom(float y) const;
    bool OutsideTop(float y) const;
    void ShrinkGroupTile(Tile& t) const;

    // The viewport's top and bottom world y, taken once per pool pass.
    float top_ = 0, bottom_ = 0;
    void TakeViewport();
};

}  // namespace Brelum
