// The aggregation recogniser: a cell that carries an `Aggregate` block, and
// whether the cell's trigger runs it.
//
// `Valid`: the cell is recognised as a trigger cell and the trigger's block
// list holds the cell's `Aggregate`, so that running the trigger re-attaches
// the configured cell. Cell copying keeps, among the binder cells chained to
// a copied cell, those whose `Aggregate` is valid.
//
// Shell: the other versions (no trigger, a trigger that does not run the
// block) and their corrections come with the recogniser families.
#pragma once

#include <memory>

#include "platform/node.hpp"
#include "recognisers/conf.hpp"

namespace Brelum {
class Aggregate;
}

namespace Brelum::Analytics {

class IsAggregate : public Recogniser {
public:
    engine::Ref<Aggregate> component;  // the cell's Aggregate

    // A cell with an Aggregate is recognised; none otherwise.
    static std::shared_ptr<IsAggregate> Recognise(engine::Node* cell);

    class Valid;
};

class IsAggregate::Valid : public IsAggregate {
public:
    static std::shared_ptr<Valid> Recognise(engine::Node* cell);
};

}  // namespace Brelum::Analytics
