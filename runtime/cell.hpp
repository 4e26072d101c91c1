// Cell: static lookups of the real cell behind a reference and of the
// components around it. (Only the operations the component runtime uses so far.)
#pragma once

#include "platform/node.hpp"

namespace Brelum {

class Cell {
public:
    // The cell's Identity says it is a model; false without one.
    static bool IsModel(const engine::Node* cell);
};

}  // namespace Brelum
