// Aggregation: a cell that has come to rest on a box becomes part of it.
//
// Aggregate re-parents its `cell` under its `root` (under `world`, the root of
// the stackable world, when the root is missing or lies outside it), keeping
// the cell's place in the world and firing "aggregate" on the cell and every
// cell below it. Un-aggregating puts a cell back under the world root.
//
// Automatic binding: a cell carrying "Filter AutoBindable" that is aggregated
// directly into the inside object of a cell pair is bound once to the pair's
// outside cell through `binder`, so that it receives the outside cell's value
// at once; the binder is left unbound afterwards.
//
// The stacking service (assembly/assembler.hpp) holds one Aggregate as its
// aggregator and writes `cell` and `root` before running it; cell creation
// calls the static form directly.
#pragma once

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/binder.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Aggregate : public Function {
public:
    engine::Ref<engine::Node> cell;   // the cell to aggregate
    engine::Ref<engine::Node> root;   // the cell to aggregate it into
    engine::Ref<engine::Node> world;  // the fallback parent, and the parent of un-aggregated cells
    bool systemicUpdate = false;      // run the systemic update on the aggregated cell
    engine::Ref<Binder> binder;       // used for the automatic binding

    static inline const std::string AutoBindable = "Filter AutoBindable";

    // Nothing when `cell` or `root` is missing; otherwise the static form.
    void Trig() override;
    static void _Aggregate(engine::Node* cell, engine::Node* root, engine::Node* world, Binder* binder,
                           bool systemicUpdate, bool debug);
    // Re-parents the target under `world`; an error when there is no world.
    void UnAggregate(engine::Node* target);
    // Re-parents the target under `root`; an error when the root is missing.
    static void UnAggregate(engine::Node* target, engine::Node* root);
};

}  // namespace Brelum
