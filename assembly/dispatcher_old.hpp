// A plain layout helper: lays cells out on a circle around a root cell.
#pragma once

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
    int Nrow = 5;
    int Ncol = 5;

    // Item k of N (k from 1) becomes a child of `root` (local values kept) and
    // is placed at root + (r cos(2πk/N), r sin(2πk/N), 0) + offset, with
    // r = max(size / (2 sin(π/N)), size), so neighbours stand `size` apart.
    void Circular();
};

}  // namespace Brelum
