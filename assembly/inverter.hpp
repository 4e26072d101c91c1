// Inversion service: which cells belong to the inside or the outside part of
// a cell pair. (Only the operations the component runtime uses so far.)
#pragma once

#include "platform/node.hpp"
#include "platform/physics.hpp"

namespace Brelum {

class Inverter {
public:
    // False when the reference has no fractal or no inside, and for the inside
    // and outside cells themselves. Collapsed: true below the inside.
    // Expanded: true below the inside and not below the outside.
    static bool IsInInsideOf(const engine::Node* cell, const engine::Node* reference);
    // The box lies inside the reference cell (not entirely in front of the
    // reference's top face) and its cell belongs to the reference's outside part.
    static bool IsInternal(const engine::BoxCollider* box, const engine::BoxCollider* reference);
};

}  // namespace Brelum
