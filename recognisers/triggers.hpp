// The trigger recogniser: a cell that carries a trigger, and the walks that
// collect every trigger chained to a cell.
//
// The full walk starts from the triggers of a cell and its active
// descendants (the cell first, then depth first) and follows, from each
// trigger reached, the blocks of its nerves and then of its stimulators: the
// triggers of each such block's cell and its active descendants join the
// list in turn, each once, in discovery order. The visible walk follows a
// block only when the start cell's fractal is expanded, or else when the
// block's cell carries an active fractal.
//
// Shell: the recogniser's audit versions (looping, controlled, useless
// triggers) come with the recogniser families; cell copying asks only for
// the walks.
#pragma once

#include <memory>
#include <vector>

#include "platform/node.hpp"
#include "recognisers/conf.hpp"

namespace Brelum {
class Function;
class Trigger;
}  // namespace Brelum

namespace Brelum::Analytics {

class isTrigger : public Recogniser {
public:
    engine::Ref<Trigger> component;  // the cell's trigger

    // A cell with a trigger is recognised; none otherwise.
    static std::shared_ptr<isTrigger> Recognise(engine::Node* cell);

    // A new list: the visible walk when `onlyVisible`, else the full walk; empty for a missing cell.
    static std::vector<Trigger*> GetChainedTriggers(engine::Node* target, bool onlyVisible, bool debug);
    // The full walk and the visible walk, adding to `list` (the triggers already seen).
    static void GetAllChainedTriggers(engine::Node* target, std::vector<Trigger*>& list, bool debug);
    static void GetChainedTriggers(engine::Node* target, std::vector<Trigger*>& list, bool debug);
    // A new list: the trigger's nerves followed by its stimulators.
    static std::vector<Function*> GetInOutFunctions(const Trigger* trigger);
};

}  // namespace Brelum::Analytics
