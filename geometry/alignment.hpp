// The alignment guide: the line shown along the edge a moved box snapped to.
//
// The magnets of the moving and sizing blocks fill in `Reference` (the box
// snapped to), `Target` (the box that moves) and `position` (a point on the
// snap line) and run Trig(); Reset() takes the guide away. A vertical guide
// (snap on x) stands at position.x, level with the reference's centre; a
// horizontal one at position.y. The guide cell is `Align`, or the block's own
// cell when that is missing.
//
// This is the part of the guide the drag blocks rely on: placing the guide
// cell on the snap line and clearing it. Drawing the line's mesh over the two
// boxes belongs to the guide's own sizing work.
#pragma once

#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Alignment : public Function {
public:
    engine::Ref<engine::BoxCollider> Reference;  // the box snapped to
    engine::Ref<engine::BoxCollider> Target;     // the box that moves
    engine::Vector3 position;                    // a point on the snap line (world)
    engine::Ref<engine::Node> Align;             // the guide cell; missing: this block's cell
    bool vertical = true;                        // a vertical line (snap on x) or a horizontal one

    void Trig() override;
    // Clears Reference and Target and runs Trig, which hides the guide.
    void Reset();
};

}  // namespace Brelum
