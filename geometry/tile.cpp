/*
 * Converts between multi-indices and linear indices, and places a cell's box by one of its anchor
 * points. Loc2Glob and Glob2Loc undo each other for in-range input only while isIndexedFromZero
 * and isLittleEndian keep their values between the two calls, since both read the settings afresh.
 * Tile measures its cell once, in the constructor; GetPosition, SetPosition and Extends then work
 * from the stored size and offset.
 */
#include "geometry/tile.hpp"

#include "geometry/surrounder.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using engine::Vector3;

// The offsets are halves because they start at the box centre: scaled by a size of (4, 2, 6),
// TopLeft gives (-2, 1, 0). Depth is 0 in each entry, so an anchor stays in the centre's depth
// plane.
const std::map<Dodovav2::Anchor::Position, Vector3> Dodovav2::Anchor::anchor = {
    {Position::Centered, {0, 0, 0}},       {Position::TopLeft, {-0.5f, 0.5f, 0}},
    {Position::Top, {0, 0.5f, 0}},         {Position::TopRight, {0.5f, 0.5f, 0}},
    {Position::Left, {-0.5f, 0, 0}},       {Position::Right, {0.5f, 0, 0}},
    {Position::BottomLeft, {-0.5f, -0.5f, 0}}, {Position::Bottom, {0, -0.5f, 0}},
    {Position::BottomRight, {0.5f, -0.5f, 0}},
};

Vector3 Dodovav2::Anchor::GetOffset(Position position, Vector3 size) {
    auto it = anchor.find(position);
    // A position the map does not hold counts as the centre.
    Vector3 unit = it == anchor.end() ? Vector3::zero() : it->second;
    if (size == Vector3::zero()) return unit;
    return Vector3::Scale(unit, size);
}

namespace {

// The weight of each entry: the product of the cardinals that vary faster.
// False, after logging, at the first cardinal of 0 or less (checked in visiting order).
bool Weights(const std::vector<int>& Nindex, std::vector<long long>& weight) {
    // Cardinals {2, 3, 4} give weights {12, 4, 1} with the last entry fastest, and {1, 2, 6} with
    // the first fastest.
    size_t L = Nindex.size();
    weight.assign(L, 1);
    long long w = 1;
    for (size_t step = 0; step < L; ++step) {
        size_t k = Dodovav2::Coordinates::isLittleEndian ? L - 1 - step : step;
        if (Nindex[k] <= 0) {
            Debugger::LogError(Cat("Inconsistent cardinal #", k),
                               Cat("cardinal (", Nindex[k], ") cannot be negative or zero"));
            return false;
        }
        weight[k] = w;
        w *= Nindex[k];
    }
    return true;
}

}  // namespace

// Sums each zero-based digit times the product of the faster cardinals. With the last entry
// fastest, {1, 2} over {2, 3} gives 2 + 1 * 3 = 5; counted from 1, the same place is {2, 3} and
// gives 6.
int Dodovav2::Coordinates::Loc2Glob(const std::vector<int>& index, const std::vector<int>& Nindex) {
    size_t L = Nindex.size();
    if (index.size() != L) {
        Debugger::LogError("Inconsistent index length",
                           Cat("index length(", index.size(), ") vs cardinals length(", L, ")"));
        return 0;
    }
    int b = isIndexedFromZero ? 0 : 1;
    long long result = b, weight = 1;
    for (size_t step = 0; step < L; ++step) {
        size_t k = isLittleEndian ? L - 1 - step : step;
        long long digit = static_cast<long long>(index[k]) - b;
        if (digit >= Nindex[k]) {
            Debugger::LogError(Cat("Inconsistent index #", k), Cat("index (", index[k],
                                                                   ") cannot be greater that cardinal(", Nindex[k], ")"));
            // Reads the entry as the last place of its cardinal: from 0, {0, 7} over {2, 3} counts
            // as {0, 2} and gives 2.
            digit = static_cast<long long>(Nindex[k]) - 1;
        }
        result += digit * weight;
        weight *= Nindex[k];
    }
    return static_cast<int>(result);
}

std::vector<int> Dodovav2::Coordinates::Glob2Loc(int n, const std::vector<int>& Nindex) {
    size_t L = Nindex.size();
    std::vector<int> out(L, 0);
    std::vector<long long> weight;
    if (!Weights(Nindex, weight)) return out;
    int b = isIndexedFromZero ? 0 : 1;
    long long r = static_cast<long long>(n) - b;
    for (size_t step = 0; step < L; ++step) {
        // Dividing by the largest weight first leaves a remainder below that weight, so for a
        // non-negative index only the slowest entry can pass its cardinal: 7 over {2, 3} gives {2,
        // 1}.
        size_t k = isLittleEndian ? step : L - 1 - step;  // slowest first
        long long digit = r / weight[k];
        out[k] = static_cast<int>(digit + b);
        if (debug && digit >= Nindex[k])
            Debugger::LogWarning(Cat("Extra index #", k),
                                 Cat("max index (", Nindex[k] + b - 1, ") is exceeded by", out[k]));
        r %= weight[k];
    }
    return out;
}

Tile::Tile(engine::Node* c) {
    if (Check::isNull(c)) return;
    cell = c;
    Bounds box = Surrounder::GetOverallBounds(c, false, true);
    size = box.size;
    // Stored relative to the cell, so the box follows when the cell moves. Later changes to the
    // colliders are not measured again here.
    offset = box.center - c->transform()->position();
}

Vector3 Tile::GetPosition(Anchor anchor) const {
    engine::Node* c = cell.get();
    if (!c) return Vector3::zero();
    return c->transform()->position() + offset + Dodovav2::Anchor::GetOffset(anchor, size);
}

void Tile::SetPosition(Vector3 position, Anchor anchor) {
    engine::Node* c = cell.get();
    if (!c) return;
    // Solves GetPosition's sum for the cell position, so a GetPosition with the same anchor then
    // returns `position`.
    c->transform()->setPosition(position - offset - Dodovav2::Anchor::GetOffset(anchor, size));
}

void Tile::Extends(Vector3 delta, Anchor anchor) {
    size += delta;
    // Moving the centre by half the growth holds the far side still: a width of 4 grown by 2 at
    // Right shifts the centre by 1, and the left edge stays at 1 - 3 = -2.
    offset += Dodovav2::Anchor::GetOffset(anchor, delta);
}

ENGINE_ENUM(Dodovav2::Anchor::Position) {
    using P = Dodovav2::Anchor::Position;
    r.value("Centered", P::Centered)
        .value("TopLeft", P::TopLeft)
        .value("Top", P::Top)
        .value("TopRight", P::TopRight)
        .value("Left", P::Left)
        .value("Right", P::Right)
        .value("BottomLeft", P::BottomLeft)
        .value("Bottom", P::Bottom)
        .value("BottomRight", P::BottomRight);
}
ENGINE_ENUM(Pivot) {
    r.value("Custom", Pivot::Custom)
        .value("Center", Pivot::Center)
        .value("Top", Pivot::Top)
        .value("Left", Pivot::Left)
        .value("Right", Pivot::Right)
        .value("Bottom", Pivot::Bottom)
        .value("TopLeft", Pivot::TopLeft)
        .value("TopRight", Pivot::TopRight)
        .value("BottomRight", Pivot::BottomRight)
        .value("BottomLeft", Pivot::BottomLeft);
}
ENGINE_TYPE(Dodovav2, engine::NoBase) {}
ENGINE_TYPE(Dodovav2::Anchor, engine::NoBase) {}
ENGINE_TYPE(Dodovav2::Coordinates, engine::NoBase) {
    r.staticField("isIndexedFromZero", &Dodovav2::Coordinates::isIndexedFromZero)
        .staticField("isLittleEndian", &Dodovav2::Coordinates::isLittleEndian)
        .staticField("debug", &Dodovav2::Coordinates::debug);
}
ENGINE_TYPE(Tile, engine::NoBase) {
    r.field("debug", &Tile::debug).field("cell", &Tile::cell).field("size", &Tile::size).field("offset", &Tile::offset);
}

}  // namespace Brelum
