// Alignment: the guide line shown while a dragged box snaps to another box.
//
// Shell: the magnets fill in `Reference`, `Target` and `position` and run
// Trig(); drawing the line belongs to the alignment guide's own block.
#pragma once

#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Alignment : public Function {
public:
    engine::Ref<engine::BoxCollider> Reference;  // the box snapped to
    engine::Ref<engine::BoxCollider> Target;     // the box that moves
    Vector3 position;                            // a point on the snap line (world)

    void Trig() override {}
};

}  // namespace Brelum
