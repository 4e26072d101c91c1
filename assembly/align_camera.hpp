// The camera aligner: the block on a screen camera that fits the camera to a
// target cell. Camera switching runs it on every camera it switches on; a
// camera whose aligner names a `viewPort` (a box in a parent screen's world
// through which it is shown) is a nested view, never the main camera.
//
// Only the members camera switching reads are here so far: the fit itself
// (orthographic size, viewport rectangle, clip planes) is not done yet, so
// Trig() leaves the camera as it is.
#pragma once

#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class AlignCamera : public Function {
public:
    engine::Ref<engine::Node> Target;
    engine::Ref<engine::Node> World;
    bool release = false;
    engine::Ref<engine::Collider> viewPort;

    void Trig() override {}
};

}  // namespace Brelum
