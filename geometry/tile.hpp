// Tiles, anchors and coordinates: the small tools of lists that lay out many
// copies of a model cell (rows shown as tiles, group headers, footers).
//
//   Tile                   a cell's overall box (the composed box colliders of
//                          the cell and its active descendants, in the cell's
//                          orientation), placed by one of nine anchor points
//   Dodovav2::Anchor       the nine anchors as unit offsets of a box (x right, y up)
//   Pivot, Dodovav::Pivot  cursor hot spots (declared with the geometry library)
//   Dodovav2::Coordinates  multi-index (row, column, ...) to linear index and
//                          back, 0- or 1-based, last or first entry fastest
//
// Coordinates reports inconsistent input through the log and never throws:
// a length mismatch gives 0, an entry above its cardinal is clamped, a
// cardinal of 0 or less gives all zeros. Main thread only: the three
// settings of Coordinates are process-wide and unguarded.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "geometry/dodovav.hpp"  // the cursor pivots, Dodovav::Pivot
#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/object.hpp"

namespace Brelum {

class Dodovav2 {
public:
    class Anchor {
    public:
        enum class Position : std::int32_t {
            Centered = 0,
            TopLeft = 1,
            Top = 2,
            TopRight = 3,
            Left = 4,
            Right = 5,
            BottomLeft = 6,
            Bottom = 7,
            BottomRight = 8,
        };
        // The unit offset of each anchor from the box centre.
        static const std::map<Position, engine::Vector3> anchor;
        // The anchor's unit offset times `size`; a zero size counts as (1, 1, 1).
        static engine::Vector3 GetOffset(Position position, engine::Vector3 size);
    };

    class Coordinates {
    public:
        static inline bool isIndexedFromZero = false;  // entries and indices start at 0, else 1
        static inline bool isLittleEndian = true;      // the last entry varies fastest, else the first
        static inline bool debug = false;              // warns when Glob2Loc overflows an entry

        // The linear index of `index` over the cardinals `Nindex`.
        static int Loc2Glob(const std::vector<int>& index, const std::vector<int>& Nindex);
        // The multi-index of the linear index `n`; the slowest entry absorbs any excess.
        static std::vector<int> Glob2Loc(int n, const std::vector<int>& Nindex);
    };
};

// A cell's overall box: its size and the offset of its centre from the cell's
// position. A plain object; list tiles derive from it.
class Tile {
public:
    using Anchor = Dodovav2::Anchor::Position;

    bool debug = false;
    engine::Ref<engine::Node> cell;  // missing when the tile was made without a cell
    engine::Vector3 size;
    engine::Vector3 offset;

    Tile() = default;
    explicit Tile(engine::Node* cell);
    virtual ~Tile() = default;

    // The world point of that anchor on the box; (0, 0, 0) without a cell.
    engine::Vector3 GetPosition(Anchor anchor) const;
    // Moves the cell, without a change event, so that the anchor lands on `position`.
    void SetPosition(engine::Vector3 position, Anchor anchor);
    // Grows the box by `delta`, keeping the opposite side of the anchor in place.
    void Extends(engine::Vector3 delta, Anchor anchor);
};

}  // namespace Brelum
