// Binder: copies a source value into a target member and runs the target
// cell's trigger. (Only the members the trigger reads so far.)
#pragma once

#include <string>

#include "platform/node.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Binder : public Function {
public:
    engine::Ref<engine::Node> sCell;  // the resolved source cell
    engine::Ref<engine::Node> tCell;  // the resolved target cell
    engine::Ref<engine::Object> target;
    std::string tGene;

    void Trig() override {}
    // The binder controls a trigger's gate: its target is a trigger and its gene "on".
    bool isInhibitor() const;
};

ENGINE_TYPE(Binder, Function) {
    r.field("sCell", &Binder::sCell).field("tCell", &Binder::tCell).field("target", &Binder::target).field("tGene", &Binder::tGene);
}

}  // namespace Brelum
