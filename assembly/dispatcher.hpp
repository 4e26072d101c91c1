// Dispatcher: the layout block that lines up the boxes of its elements along
// a direction.
//
// Shell: the selection frame sizes the elements of its side layout blocks
// (SetScale) and asks them to lay their elements out again (SetPosition);
// directions, alignments and the layout itself belong to the layout blocks.
#pragma once

#include <vector>

#include "platform/physics.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Dispatcher : public Function {
public:
    std::vector<engine::Ref<engine::BoxCollider>> elements;  // empty: the first box under each visible child
    float offset = 0;  // gap between neighbours (world units)
    float scale = 0;   // uniform real size of the elements (hundredths of an inch)

    void Trig() override { SetPosition(offset); }
    // Stores the size and gives every element that real size on each axis,
    // proportions kept, change events fired.
    void SetScale(float sizeIRL);
    // Stores the gap; laying the elements out comes with the layout blocks.
    void SetPosition(float offset);
    // The elements as the layout sees them.
    std::vector<engine::BoxCollider*> Elements() const;
};

}  // namespace Brelum
