// Two small blocks over the stacking service and the inverter.
//
// MultipleSelection re-stacks a set of selected boxes through a zone box: it
// lifts the selection (each box with what rests on it), fits the zone box
// under it, inverts the zone, lets the selected boxes fall, inverts the zone
// back and lets every box still lifted fall. An empty selection gives the
// zone nothing to fit to or to place against and nothing to drop: only the
// two inversions of the zone run, and boxes lifted by someone else are left
// lifted.
//
// SwitchInsideOutside gives, for one cell of an inside-out pair, the other
// cell of the pair (the cell itself when it has no inside world), so that
// wiring can follow a cell seen from outside or from inside.
#pragma once

#include <vector>

#include "assembly/assembler.hpp"
#include "assembly/inverter.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class MultipleSelection : public Function {
public:
    std::vector<engine::Ref<engine::BoxCollider>> selected_boxColliders;  // in selection order
    engine::Ref<engine::BoxCollider> zone;                               // fitted around the selection
    engine::Ref<Assembler> assembler;
    engine::Ref<Inverter> inverter;  // inverts the zone

    void Trig() override;
    void LiftAll();
    void SetSelectionZone();
    void InvertSelectionZone();
    void FallSelected();
    void FallAll();

private:
    // The live selected boxes, farthest from the camera first (largest centre
    // z); equal depths keep the selection order.
    std::vector<engine::BoxCollider*> Ordered() const;
    std::vector<engine::BoxCollider*> Selected() const;
    // f on each live selected box in that order, while the block and its
    // stacking service live (each move may destroy cells).
    template <class F>
    void EachOrdered(F&& f);
};

class SwitchInsideOutside : public Function {
public:
    engine::Ref<engine::Node> cell;          // input: a cell of a pair
    engine::Ref<engine::Node> switchedCell;  // output: the other cell of the pair, or `cell`
    bool onlyEnabled = false;                // switch only to a cell active in the hierarchy

    void Trig() override;
};

}  // namespace Brelum
