// A plain layout helper (not a component): places a list of cells under a
// root cell, in a grid or on a circle around it.
//
// Callers make one, set `root`, `Items`, `size`, `offset` and `Ncol` as they
// need, and call one placement. Both placements re-parent each item under
// `root` keeping its local values, skip missing items and do nothing without
// a root.
//
//   Matrix     item k (from 1) goes to the local position
//              ((k - 1) div Ncol, (k - 1) mod Ncol, 0) * 2 size + offset:
//              columns of Ncol places along +y, one after the other along +x.
//              With Ncol 0 every item goes into one column (0, k - 1, 0).
//   Circular   item k of N at the angle 2πk/N around the root's position,
//              radius max(size / sin(π/N) / 2, size), plus `offset`.
#pragma once

#include <utility>
#include <vector>

#include "platform/math.hpp"
#include "platform/node.hpp"

namespace Brelum {

class DispatcherOld {
public:
    engine::Ref<engine::Node> root;
    std::vector<engine::Ref<engine::Node>> Items;
    float size = 0;
    engine::Vector3 offset{0, 0, 0};
    int Nrow = 5;  // read by neither placement
    int Ncol = 5;  // grid column length

    void Matrix();
    void Circular();
    // X0 + (r cos(2πn/N), r sin(2πn/N), 0), r = max(size / sin(π/N) / 2, size).
    engine::Vector3 Circular(engine::Vector3 X0, int N, int n) const;

private:
    // The place of the N-th item (from 1) in runs of n: ((N-1) mod n + 1, (N-1) div n + 1).
    static std::pair<int, int> Glob2Loc(int N, int n);
};

}  // namespace Brelum
