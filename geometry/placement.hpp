// Placement blocks: small blocks that place or size cells with one rule each.
//
// FitToScreen fits listed cells to the screen's aspect ratio (the device's on
// a mobile platform, `aspectRatio` elsewhere): each cell's box grows (or, without
// `onlyGrowth`, changes) on one axis about its centre until its width over
// height is the target ratio, the boxes pinned inside it following through a
// pinning engine. A cell already at the ratio is left alone, so running the
// block every frame only acts when the screen changes.
#pragma once

#include <vector>

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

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

}  // namespace Brelum
