// Self container: tells whether a tree of cells is self-contained, that is,
// whether every cell and component its components point to (through public
// fields and writable properties) lies inside the tree. Such a tree saves
// and loads without links that leave it. Each outside reference is logged as
// it is found; the block logs the answer for its `root`.
//
// Lists and other collections apart from arrays of references are not
// examined. A property whose reading fails ends the check: the failure is
// logged with the property's name and the answer is "False".
#pragma once

#include <string>

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class SelfContainer : public Function {
public:
    engine::Ref<engine::Node> root;  // the tree to check

    void Trig() override;
    bool isSelfContained(engine::Node* cell);
    bool isContainedBy(engine::Node* cell, engine::Node* container);
    bool isContainedBy(engine::Component* component, engine::Node* container);
    bool isContainedBy(const engine::Value& array, engine::Node* container);
    static bool isChildOf(engine::Node* cell, engine::Node* container);

private:
    // Steps 2.3 to 2.5 for one member's value; false for an outside reference.
    bool examine(engine::Component* component, const std::string& member, const engine::Value& v,
                 engine::Node* container);
};

}  // namespace Brelum
