// Scale: the block behind a scale handle, and the magnets every handle uses.
//
// Shell: the crop block hands its drag vector to the magnet; snapping to the
// neighbouring boxes belongs to the scale block's own magnets.
#pragma once

#include <vector>

#include "geometry/alignment.hpp"
#include "geometry/collider_position.hpp"
#include "geometry/dodovav.hpp"
#include "geometry/piner.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Scale : public Function {
public:
    using Ref = ColliderPosition::Ref;
    using PinablesList = std::vector<Piner::Pinables*>;

    void Trig() override {}
    static Vector3 MagnetScaleVector(Vector3 scaleVector, engine::BoxCollider* collider, Ref colliderReference,
                                     float magnet, bool ratio, Alignment* _xAlignment, Alignment* _yAlignment, bool x,
                                     bool y, bool debug, const PinablesList& pinables) {
        (void)collider, (void)colliderReference, (void)magnet, (void)ratio, (void)_xAlignment, (void)_yAlignment;
        (void)x, (void)y, (void)debug, (void)pinables;
        return scaleVector;
    }
};

}  // namespace Brelum
