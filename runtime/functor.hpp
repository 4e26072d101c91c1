// Invocation by name: blocks that call a public operation of a component by
// its name (Functor at once, PFunctor as a frame-stepped block a trigger
// waits for), the remote trigger that runs another cell's trigger, the block
// that copies category texts, and a sample component.
//
// Only operations declared to the type registry can be reached by name.
#pragma once

#include <string>

#include "platform/component.hpp"
#include "platform/node.hpp"
#include "platform/task.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Trigger;
namespace Varevor {
class Ability;
}

class Functor : public Function {
public:
    engine::Ref<engine::Component> DNA;  // the component to call
    std::string Method;                  // the operation's name

    void Trig() override;
};

class PFunctor : public PFunction {
public:
    engine::Ref<engine::Component> DNA;
    std::string Method;

    engine::Task Do() override;
};

class RemoteTrig : public Function {
public:
    engine::Ref<engine::Node> Cell;         // the cell whose trigger is run
    engine::Ref<Varevor::Ability> able;     // an ability the cell must have
    bool inhibition = false;                // take control of the target's gate
    bool forced = true;                     // open the target's gate for this run

    void Trig() override;
    static void _RemoteTrig(engine::Node* cell, Function* inhibitor, bool forced);
    static void _RemoteTrig(Trigger* trigger, Function* inhibitor, bool forced);
};

class AddDNA : public Function {
public:
    engine::Ref<engine::Node> Source;
    engine::Ref<engine::Node> Target;

    void Trig() override;
};

class MonADN : public engine::Component {
public:
    float input = 0;
    float output = 0;

    void MaFonction() { output = input * 2; }
};

}  // namespace Brelum
