// Placement blocks: small blocks that place, orient, size or test cells with
// one rule each.
//
//   Depth          moves `Target` along the depth axis by `step` per run, away
//                  from the camera (sense 1) or towards it (sense -1)
//   LookAt         turns its cell so that its forward axis points at `Target`
//   IsOverlapping  tells how the faces of two boxes overlap (`ans`) and how
//                  many corners of `cell` lie inside `underneath`
//   Follower       a plain component: Follow() moves its cell onto `target`,
//                  or onto the pointer, on the flagged axes
//   Resize         gives the listed cells (or its own) a real size
//   MoveToPosition moves `pointed` onto `target` plus an offset, along the
//                  world axes whatever the moving cell's rotation
//   Spacer         computes the offset `X` that puts something beside `Target`
//   FitToScreen    fits cells to the screen's aspect ratio (below)
//   ReScaler       holds the size references of a cell; start() takes the
//                  main camera's orthographic size
//
// Positions are world positions and sizes marked real are in hundredths of an
// inch. A block whose target cell or box is missing does nothing and reports
// nothing.
//
// FitToScreen fits listed cells to the screen's aspect ratio (the device's on
// a mobile platform, `aspectRatio` elsewhere): each cell's box grows (or, without
// `onlyGrowth`, changes) on one axis about its centre until its width over
// height is the target ratio, the boxes pinned inside it following through a
// pinning engine. A cell already at the ratio is left alone, so running the
// block every frame only acts when the screen changes.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Depth : public Function {
public:
    int sense = 1;     // 1: away from the camera; -1: towards it
    float step = 0.1f;
    engine::Ref<engine::Node> Target;

    void Trig() override;
    void Front();
    void Back();
};

class LookAt : public Function {
public:
    engine::Ref<engine::Node> Target;

    void Trig() override;
};

class IsOverlapping : public Function {
public:
    enum class EnglobingMode : std::int32_t {
        Any = 0,                 // `underneath` is among the boxes behind `cell`
        CellIsContained = 1,     // all four corners of `cell` lie in `underneath`
        CellIsContaining = 2,    // all four corners of `underneath` lie in `cell`
        LeastOneCellCorner = 3,  // at least one corner of `cell` lies in `underneath`
    };

    engine::Ref<engine::BoxCollider> cell;
    engine::Ref<engine::BoxCollider> underneath;
    EnglobingMode englobingMode = EnglobingMode::Any;
    bool ans = false;        // output
    int containedEdges = 0;  // output: corners of `cell` inside `underneath`

    void Trig() override;
};

class Follower : public DNA {
public:
    bool x = true, y = true, z = false;
    engine::Ref<engine::Node> target;  // missing: the pointer

    void Follow();
};

class Resize : public Function {
public:
    std::vector<engine::Ref<engine::Node>> cells;   // missing entries are skipped; empty: the own cell
    std::vector<engine::Ref<engine::Node>> _cells;  // the working list of one run
    Vector3 size;                                   // real size; zero changes nothing
    bool ratio = true;                              // keep proportions

    void Trig() override;
};

enum class OffsetType : std::int32_t {
    NotRelative = 0,     // the offset in world units
    ObjectRelative = 1,  // in units of the two boxes' summed half sizes
    CamRelative = 2,     // in hundredths of the main camera's orthographic size
};

class MoveToPosition : public Function {
public:
    engine::Ref<engine::Node> pointed;  // the cell that moves; missing: the own cell
    engine::Ref<engine::Node> target;   // where it moves to; missing: no move but the offset
    bool x = true, y = true, z = false;
    Vector3 offset;
    OffsetType offsetType = OffsetType::NotRelative;

    void Trig() override;
};

class Spacer : public Function {
public:
    enum class Zone : std::int32_t {
        OnTopOf = 0,
        OnFloorOf = 1,
        OnLeftOf = 2,
        OnRightOf = 3,
        OnFrontOf = 4,
        OnBackOf = 5,
    };

    Zone zone = Zone::OnTopOf;
    engine::Ref<engine::Node> Target;
    Vector3 X;             // output: the size of what Target shows along the zone's direction, padded
    float padding = 0.1f;  // a fraction of that size

    void Trig() override;
    static Vector3 Direction(Zone zone);
};

class FitToScreen : public Function {
public:
    std::vector<engine::Ref<engine::Node>> cells;  // the cells to fit
    Vector2 aspectRatio{1, 1};                     // width and height off a mobile platform
    float growFactor = 0;                          // extra growth on top of the fit
    bool onlyGrowth = false;                       // choose the axis that grows
    bool horizontal = false;                       // without onlyGrowth: fit the width, else the height
    bool safeArea = false;                         // leave room on tall phones (ratio 0.55 or less)

    void Trig() override;
    void FitToAR(engine::Node* cell, float targetRatio);
};

class ReScaler : public Function {
public:
    engine::Ref<engine::Node> Target;  // missing: set to the own cell by Trig()
    float refsize = 4000;
    float maxsize = 200;

    void Trig() override;
    // Invoked by name (not the start callback).
    void start();
};

}  // namespace Brelum
