// The levitation recogniser: an assemblable box that floats above the box
// underneath it by more than the stacking gap.
//
// A box cell is levitating when it can be assembled (it does not carry
// "Filter Not Assemblable"), is not the inside object of a cell pair, has its
// collider enabled, and the gap between its bottom face and the top face of
// the enabled box under it (along +z, away from the camera) exceeds 0.101.
// Its corrected version is the same box resting on what lies under it:
// upgrading to it lets the box fall (the stacking service's Fall).
//
// Shell: the recogniser registry reaches these two through its back end
// (recognisers/conf.hpp); the inversion asks for them after an expansion.
#pragma once

#include <memory>

#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "recognisers/conf.hpp"

namespace Brelum::Analytics {

class isLevitating : public Recogniser {
public:
    static constexpr float kTolerance = 0.101f;
    static inline const std::string NotAssemblable = "Filter Not Assemblable";

    engine::Ref<engine::BoxCollider> box;         // the floating box
    engine::Ref<engine::BoxCollider> underneath;  // the box it floats above
    float gap = 0;                                 // from its bottom face to the top face underneath

    // The recogniser of a levitating cell, or none. A levitating cell is
    // logged as a warning: "Levitation of ", both names and the gap.
    static std::shared_ptr<isLevitating> Recognise(engine::Node* cell);

    // The corrected version: the box rests on what lies under it.
    class Corrected : public Recogniser {
    public:
        // Lets the cell's box fall; the recogniser of the result, or none
        // when the cell has no box.
        static std::shared_ptr<Corrected> Upgrade(engine::Node* cell);
    };
};

}  // namespace Brelum::Analytics
