/*
 * Runs the grid-index conversions, the anchor and pivot tables and the tile box against results
 * worked out by hand. The index tests turn a multi-index into one running number and back, under
 * process-wide switches for the first index value, the fastest entry and extra logging; a log
 * capture shows which inputs are reported. The anchor and pivot tests walk through tables of
 * offsets. The tile test measures the colliders of a small tree of cells, then moves and grows the
 * resulting box, so its later steps depend on where the earlier ones left the cell.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/tile.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "tests/geometry/expect.hpp"

using Brelum::Dodovav;
using Brelum::Tile;
using Coordinates = Brelum::Dodovav2::Coordinates;
using Anchor = Brelum::Dodovav2::Anchor;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using geometry_tests::ExpectVec;

namespace {

// The search resumes one character after each hit, so overlapping matches are counted as well:
// "aa" occurs twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The three settings are process-wide: each test starts from the defaults and puts them back.
class CoordinatesTest : public ::testing::Test {
protected:
    // Members are built in order of declaration and destroyed in reverse, so the log capture lives
    // entirely within the engine's lifetime.
    engine::Engine eng;
    engine::LogCapture log;
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The defaults are one-based indices, the last entry running fastest, and no debug output.
    static void Reset() {
        Coordinates::isIndexedFromZero = false;
        Coordinates::isLittleEndian = true;
        Coordinates::debug = false;
    }
};

// One row of expectations: under the two switches, index within a grid of these cardinals
// corresponds to the running number linear, which uses the same first value as the index.
struct Case {
    bool zeroBased, lastFastest;
    std::vector<int> cardinals, index;
    int linear;
};

}  // namespace

TEST_F(CoordinatesTest, RoundTripsInTheFourSettings) {
    // Take cardinals {5, 4, 3} and index {1, 2, 3}, one-based, so {0, 1, 2} after subtracting 1.
    // With the last entry fastest this gives (0 * 4 + 1) * 3 + 2 = 5, plus 1 is 6. With the first
    // fastest it gives 0 + 1 * 5 + 2 * 20 = 45, plus 1 is 46. The zero-based rows leave out the
    // final 1.
    const Case cases[] = {
        {false, true, {5, 4, 3}, {1, 2, 3}, 6},   {true, true, {5, 4, 3}, {0, 1, 2}, 5},
        {false, false, {5, 4, 3}, {1, 2, 3}, 46}, {true, false, {5, 4, 3}, {0, 1, 2}, 45},
        {false, true, {10}, {5}, 5},              {true, true, {10}, {4}, 4},
        {false, false, {10}, {5}, 5},             {true, false, {10}, {4}, 4},
        {false, true, {5, 4}, {5, 4}, 20},        {true, true, {5, 4}, {4, 3}, 19},
        {false, false, {5, 4}, {5, 4}, 20},       {true, false, {5, 4}, {4, 3}, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zero " << c.zeroBased << " last " << c.lastFastest << " n " << c.linear);
        Coordinates::isIndexedFromZero = c.zeroBased;
        Coordinates::isLittleEndian = c.lastFastest;
        EXPECT_EQ(Coordinates::Loc2Glob(c.index, c.cardinals), c.linear);
        EXPECT_EQ(Coordinates::Glob2Loc(c.linear, c.cardinals), c.index);
    }
    // Every valid multi-index comes back, both ways round, in every setting.
    for (int setting = 0; setting < 4; ++setting) {
        // Bit 0 of the counter selects the zero-based form and bit 1 the last-fastest order, so 0
        // to 3 covers the four combinations.
        Coordinates::isIndexedFromZero = setting & 1;
        Coordinates::isLittleEndian = setting & 2;
        // The first index value must follow the switch set above, otherwise the loops would
        // produce indices outside the grid.
        int b = (setting & 1) ? 0 : 1;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) {
                std::vector<int> index{i + b, j + b};
                EXPECT_EQ(Coordinates::Glob2Loc(Coordinates::Loc2Glob(index, {3, 2}), {3, 2}), index);
            }
    }
    // Nothing has cleared the log since the start, so this covers every conversion in the test:
    // valid input is converted silently.
    EXPECT_EQ(log.text(), "");
}

TEST_F(CoordinatesTest, OverflowGoesIntoTheSlowestEntry) {
    // A 3 by 2 grid has six places, so one-based 7 and zero-based 6 are the first numbers past the
    // end. With the last entry fastest, 6 = 3 * 2 + 0 gives {3, 0}, or {4, 1} one-based. With the
    // first fastest, 6 = 0 + 2 * 3 gives {0, 2}, or {1, 3}.
    const Case cases[] = {
        {false, true, {3, 2}, {4, 1}, 7},
        {true, true, {3, 2}, {3, 0}, 6},
        {false, false, {3, 2}, {1, 3}, 7},
        {true, false, {3, 2}, {0, 2}, 6},
    };
    for (const Case& c : cases) {
        Coordinates::isIndexedFromZero = c.zeroBased;
        Coordinates::isLittleEndian = c.lastFastest;
        // The same call runs with debug off and then on: the switch may add a warning but must not
        // alter the answer.
        Coordinates::debug = false;
        log.clear();
        EXPECT_EQ(Coordinates::Glob2Loc(c.linear, c.cardinals), c.index);
        EXPECT_EQ(log.text(), "");
        Coordinates::debug = true;
        EXPECT_EQ(Coordinates::Glob2Loc(c.linear, c.cardinals), c.index);
        EXPECT_EQ(Count(log.text(), "| Warning | Extra index #"), 1) << log.text();
    }
    Coordinates::isIndexedFromZero = false;
    Coordinates::isLittleEndian = true;
    log.clear();
    Coordinates::Glob2Loc(7, {3, 2});
    // Entry 0 is the slowest here and holds 4 against a cardinal of 3. The text is compared
    // literally, with the 4 joined to the word before it.
    EXPECT_TRUE(log.contains("Extra index #0\nmax index (3) is exceeded by4")) << log.text();
}

TEST_F(CoordinatesTest, InconsistentInputIsLoggedAndAnswered) {
    // Entries above their cardinal are clamped to cardinal - 1: here -1, twice.
    EXPECT_EQ(Coordinates::Loc2Glob({5, 5}, {0, 0}), 0);
    // Both entries exceed their cardinal of 0, and each one is reported separately.
    EXPECT_EQ(Count(log.text(), "| Error   | Inconsistent index #"), 2) << log.text();
    EXPECT_TRUE(log.contains("Inconsistent index #1\nindex (5) cannot be greater that cardinal(0)"));
    log.clear();
    // 9 is cut to 4, the last zero-based place of 5; the leading 1 in the sum is the one-based
    // start, so the result is 17.
    EXPECT_EQ(Coordinates::Loc2Glob({9, 1}, {5, 4}), 1 + 4 * 4 + 0);  // (5, 1) in effect
    EXPECT_EQ(Count(log.text(), "Inconsistent index #0"), 1);

    // {0, 0} has two bad cardinals but yields one error, so the conversion stops at the first. The
    // answer is all zeros even though indices start at 1 here.
    for (const std::vector<int>& cardinals : {std::vector<int>{0, 0}, std::vector<int>{0, 3}}) {
        log.clear();
        EXPECT_EQ(Coordinates::Glob2Loc(4, cardinals), (std::vector<int>{0, 0}));
        EXPECT_EQ(Count(log.text(), "| Error   | Inconsistent cardinal #"), 1) << log.text();
    }
    // The log still holds the last pass, the one with {0, 3}, whose bad entry is number 0.
    EXPECT_TRUE(log.contains("Inconsistent cardinal #0\ncardinal (0) cannot be negative or zero"));

    log.clear();
    // Lists of different length give 0, a number that no valid one-based index can produce.
    EXPECT_EQ(Coordinates::Loc2Glob({1, 2}, {3}), 0);
    EXPECT_TRUE(log.contains("| Error   | Inconsistent index length\nindex length(2) vs cardinals length(1)"))
        << log.text();
}

TEST(Anchors, UnitOffsetsScaledBySize) {
    struct {
        Anchor::Position p;
        Vector3 unit;
    } table[] = {{Anchor::Position::Centered, {0, 0, 0}},        {Anchor::Position::TopLeft, {-0.5f, 0.5f, 0}},
                 {Anchor::Position::Top, {0, 0.5f, 0}},          {Anchor::Position::TopRight, {0.5f, 0.5f, 0}},
                 {Anchor::Position::Left, {-0.5f, 0, 0}},        {Anchor::Position::Right, {0.5f, 0, 0}},
                 {Anchor::Position::BottomLeft, {-0.5f, -0.5f, 0}}, {Anchor::Position::Bottom, {0, -0.5f, 0}},
                 {Anchor::Position::BottomRight, {0.5f, -0.5f, 0}}};
    for (auto& row : table) {
        // A zero size returns the unit offset itself, not a zero vector.
        ExpectVec(Anchor::GetOffset(row.p, Vector3::zero()), row.unit);
        ExpectVec(Anchor::GetOffset(row.p, {2, 4, 1}), Vector3::Scale(row.unit, {2, 4, 1}));
    }
    EXPECT_EQ(Anchor::anchor.size(), 9u);
    // Half the width and half the height: 0.5 * 2 = 1 and 0.5 * 4 = 2, with no shift in depth.
    ExpectVec(Anchor::GetOffset(Anchor::Position::TopRight, {2, 4, 1}), {1, 2, 0});
    // The value names of the three nine-point enumerations.
    EXPECT_EQ(engine::TypeOf<Anchor::Position>()->enumName(1), "TopLeft");
    // The same name has number 1 in one enumeration and 6 in the other, so a value cannot be cast
    // from one to the other.
    EXPECT_EQ(engine::TypeOf<Brelum::Pivot>()->enumName(6), "TopLeft");
}

TEST(Pivots, HotSpotsFromTheTopLeftCorner) {
    using Brelum::Pivot;
    // Hot spots count y downwards from the top, unlike anchor offsets: Top has y 0 and Bottom has
    // y 1. Custom and a number outside the enumeration both fall back to {0, 0}.
    struct {
        Pivot p;
        engine::Vector2 spot;
    } table[] = {{Pivot::Center, {0.5f, 0.5f}}, {Pivot::Top, {0.5f, 0}},     {Pivot::Left, {0, 0.5f}},
                 {Pivot::TopLeft, {0, 0}},      {Pivot::Custom, {0, 0}},     {static_cast<Pivot>(42), {0, 0}},
                 {Pivot::Right, {1, 0.5f}},     {Pivot::Bottom, {0.5f, 1}},  {Pivot::TopRight, {1, 0}},
                 {Pivot::BottomRight, {1, 1}},  {Pivot::BottomLeft, {0, 1}}};
    for (auto& row : table) EXPECT_EQ(Dodovav::Pivot(row.p), row.spot) << static_cast<int>(row.p);
}

TEST(Tiles, MeasurePlaceAndExtend) {
    engine::Engine eng;
    Node* cell = Node::Create("tile");
    cell->transform()->setPosition({10, 0, 0});
    auto* own = cell->AddComponent<engine::BoxCollider>();
    own->setSize({2, 2, 1});
    Node* child = Node::Create("child", cell);
    child->transform()->setLocalPosition({2, 0, 0});
    child->AddComponent<engine::BoxCollider>()->setSize({2, 1, 1});
    Node* hidden = Node::Create("hidden", cell);
    // At x = 60 in the world this collider would stretch the box far to the right if it were
    // counted.
    hidden->transform()->setLocalPosition({50, 0, 0});
    hidden->AddComponent<engine::BoxCollider>();
    hidden->SetActive(false);  // inactive cells are not measured

    Tile tile(cell);
    EXPECT_EQ(tile.cell.get(), cell);
    // The cell's own box spans x 9 to 11 and the child's 11 to 13, so together 9 to 13, 4 wide
    // with its centre at 11. The offset is that centre minus the cell's position of 10.
    ExpectVec(tile.size, {4, 2, 1});
    ExpectVec(tile.offset, {1, 0, 0});
    // Centre (11, 0, 0) minus half the width and plus half the height gives (9, 1, 0).
    ExpectVec(tile.GetPosition(Anchor::Position::TopLeft), {9, 1, 0});
    for (auto a : {Anchor::Position::Centered, Anchor::Position::BottomRight, Anchor::Position::Top}) {
        // Setting and reading with the same anchor must be inverse to each other, whatever the
        // anchor.
        tile.SetPosition({3, -4, 2}, a);
        ExpectVec(tile.GetPosition(a), {3, -4, 2});
    }
    // Placing moves the cell and fires nothing; the box comes along.
    tile.SetPosition({0, 0, 0}, Anchor::Position::Left);
    // With the left edge at 0 the centre is at 2, and the cell lies one offset to the left of it,
    // at 1.
    ExpectVec(cell->transform()->position(), {1, 0, 0});

    // Growing by (0, 2, 0) at Bottom keeps the top where it was.
    Vector3 top = tile.GetPosition(Anchor::Position::Top);
    tile.Extends({0, 2, 0}, Anchor::Position::Bottom);
    ExpectVec(tile.size, {4, 4, 1});
    // The top stays at y = 1 while the height goes from 2 to 4, so the growth is all downwards.
    ExpectVec(tile.GetPosition(Anchor::Position::Top), top);

    // A turned cell is measured in its own orientation.
    Node* turned = Node::Create("turned");
    turned->transform()->setRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    turned->AddComponent<engine::BoxCollider>()->setSize({3, 1, 1});
    // Measured along the world axes, the quarter turn would have swapped the sides to {1, 3, 1}.
    ExpectVec(Tile(turned).size, {3, 1, 1});

    // Without a cell everything is zero and nothing moves.
    Tile empty(nullptr);
    EXPECT_EQ(empty.cell.get(), nullptr);
    ExpectVec(empty.size, {0, 0, 0});
    ExpectVec(empty.GetPosition(Anchor::Position::Top), {0, 0, 0});
    empty.SetPosition({5, 5, 5}, Anchor::Position::Top);
    empty.Extends({1, 1, 1}, Anchor::Position::Centered);
    // Extending still adds to the stored size, although there is no cell to move.
    ExpectVec(empty.size, {1, 1, 1});
}
