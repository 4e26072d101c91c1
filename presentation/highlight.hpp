// Highlights: a highlighter cell placed on a target cell with a border fitted
// to the target's box.
//
// Shell: only what the geometry blocks call is here (the sizer looks the
// cornered-rectangle highlight up on decoration cells and the renderer
// alignment runs its Trig()); colours, shader borders and the highlighter's
// own cell management belong to the drawing blocks.
#pragma once

#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class HighLight : public Function {
public:
    engine::Ref<engine::Node> Target;  // the cell to highlight
    float borderWidth = 0.5f;
    float cornerRadius = 0.3f;

    // Places the own cell (the highlighter) on the target and fits its border
    // mesh to the target's box collider; nothing without a target.
    void Trig() override;

protected:
    // The target's box, or none. Also the own cell's fallback: its nearest box above.
    engine::BoxCollider* TargetBox() const;
    void Fit(engine::BoxCollider* box, bool place);
};

// A highlight that draws a cornered-rectangle border mesh on its own cell.
// Trig() rebuilds the mesh to its target's box (the nearest box collider
// above its cell when no target is set), without moving the cell.
class CorneredRectangleMesh : public HighLight {
public:
    void Trig() override;
};

}  // namespace Brelum
