// Hierarchy blocks: questions about the cell tree. A cell and the inside
// world it expands into (its fractal's inside, runtime/fractal.hpp) count as
// one place when looking for a common ancestor.
#pragma once

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

// `ans`: the real cell of `Cell` has at least one child.
class HasChild : public Function {
public:
    engine::Ref<engine::Node> Cell;
    bool ans = false;
    void Trig() override;
};

// `ans`: `Container` is `Cell` or lies anywhere below it.
class IsChild : public Function {
public:
    engine::Ref<engine::Node> Container, Cell;
    bool ans = false;
    void Trig() override;
};

// `children`: the direct children of `mother`, in sibling order.
class Children : public Function {
public:
    engine::Ref<engine::Node> mother;
    engine::List<engine::Ref<engine::Node>> children;
    void Trig() override;
};

class Parent : public Function {
public:
    engine::Ref<engine::Node> cell, parent;
    void Trig() override;
};

// `root`: the lowest common ancestor of the two cells; unchanged when there is none.
class Ancester : public Function {
public:
    engine::Ref<engine::Node> cell_1, cell_2, root;
    void Trig() override;
};

}  // namespace Brelum
