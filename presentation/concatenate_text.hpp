// Text joining over the text inputs of a cell; here its pair search, which
// the logic blocks use to read a form's truth fields.
#pragma once

#include <utility>
#include <vector>

#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/ui.hpp"

namespace Brelum {

class ConcatenateText {
public:
    // The active text inputs at any depth below the cell, each with the
    // nearest box collider on its own cell or above, when that collider's
    // cell is a direct child of the searched cell; in search order. Empty
    // for a missing cell.
    static std::vector<std::pair<engine::BoxCollider*, engine::InputField*>> GetColInputs(engine::Node* cell);
};

}  // namespace Brelum
