// Containment conditions: whether something is inside or under something else.
//
//   In        the world bounds of two colliders intersect (touching faces count)
//   InWorld   the ray of SwitchCamera::main through the pointer meets the world
//             bounds of a cell's sprite renderer
//   isUnder   the same ray meets the world bounds of a cell's collider
//   IsInside  a pointer points at a given cell or any cell below it; the last
//             pointed cell is kept, so the condition stays on after the pointer
//             has left for nothing
//   Over      a pointer points at a given collider (or, with AnyContainer, at
//             anything)
//
// IsInside and Over read a pointer (blocks/pointer.hpp) without evaluating it:
// they answer from the pointer's own last evaluation, so a scene gives the
// pointer's cell a heartbeat. The two ray conditions are off while there is
// no SwitchCamera::main, and InWorld is off on a cell without a sprite renderer.
#pragma once

#include "blocks/pointer.hpp"
#include "platform/physics.hpp"
#include "runtime/state.hpp"

namespace Brelum {

class In : public State {
public:
    engine::Ref<engine::Collider> Container;
    engine::Ref<engine::Collider> Content;
    bool isOn() override;
};

class InWorld : public State {
public:
    engine::Ref<engine::Node> Cell;  // carries a sprite renderer
    bool isOn() override;
};

class isUnder : public State {
public:
    engine::Ref<engine::Node> Cell;  // carries a collider
    bool isOn() override;
};

class IsInside : public State {
public:
    engine::Ref<Movable> Pointer;
    engine::Ref<engine::Node> Container;  // the pointed cell, kept while nothing is pointed
    engine::Ref<engine::Node> Cell;
    bool isOn() override;
};

class Over : public State {
public:
    engine::Ref<Movable> Pointer;
    engine::Ref<engine::Collider> Container;
    engine::Ref<engine::Node> Cell;  // output: the container's cell while on
    bool AnyContainer = false;
    bool isOn() override;
};

}  // namespace Brelum
