// Cell destruction: the block that removes cells from a running application.
//
// `Destructor` removes a whole cell (at the end of the frame, so queries made
// later in the same frame still find it), only the children of its real cell
// (at once), or a cell between stacked boxes: the boxes around it are lifted
// out of the way, deepest first, the cell goes at once, and the lifted boxes
// fall back to close the gap. Boxes that cannot be stacked are detached to
// the World root instead of being lifted. Before a cell goes it leaves the
// list of expanded cells and its selection is dropped ("deselect", fired
// through its subtree).
#pragma once

#include <vector>

#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Assembler;
class Inverter;

class Destructor : public Function {
public:
    engine::Ref<engine::Node> Cell;         // the cell to destroy
    bool onlyChildren = false;              // destroy the real cell's direct children, keep the cell
    bool onlyCell = false;                  // lift the boxes around the cell, destroy it, let them fall
    engine::Ref<Varevor::Ability> ability;  // when set, the real cell must pass it
    engine::Ref<Assembler> assembler;       // lifts, releases and re-assembles the neighbours
    engine::Ref<Inverter> inverter;         // when set, inverts the cell's box before it goes

    void Trig() override;

    // Leaves the expanded list, fires "deselect" through the subtree, then
    // destroys the cell: at once when `immediate`, else at the end of the frame.
    static void Destruct(engine::Node* cell, bool immediate);
    // Fires "destructchildren" on the cell, then Destruct on each direct child.
    static void DestructChildren(engine::Node* cell, bool immediate);
    // Lifts the boxes outside `box` among the enabled first-level boxes of its cell.
    void LiftExternalBoxColliders(engine::BoxCollider* box);
    // Deepest first: assemblable boxes are lifted with what stands on them,
    // the others detached to the World root.
    void LiftBoxColliders(const std::vector<engine::BoxCollider*>& list);
    // Every box lifted by the smart lift falls back and is assembled.
    void FallAll();
};

}  // namespace Brelum
