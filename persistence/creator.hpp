// Cell creation: copies a cell with its subtree.
//
// Shell: the block's copy of `original` into `copy` as the spacer creator
// uses it. The copy is made beside the original (same parent, same world
// pose) and named after it without suffix. Placement relative to a reference,
// attachment by aggregation, the external binder cells, the trigger link
// clean-up and the identity link to the model belong to the full block.
#pragma once

#include "platform/node.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Creator : public Function {
public:
    engine::Ref<engine::Node> original;  // the cell to copy
    engine::Ref<engine::Node> copy;      // output: the latest copy

    // Copies `original`; `copy` is none when there is nothing to copy.
    void Trig() override;
};

}  // namespace Brelum
