// Cropper: a picture's crop-and-fit component (a sprite renderer, reference
// and viewport box colliders, the crop factor and offset kept in the
// material as "_CroppedFactorX/Y" and "_CroppedOffsetX/Y").
//
// Shell: the geometry blocks re-apply it after realigning a visual; the crop
// computation itself belongs to the picture blocks.
#pragma once

#include "platform/math.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Cropper : public DNA {
public:
    engine::Ref<engine::SpriteRenderer> spriteRenderer;
    engine::Ref<engine::BoxCollider> reference;  // the picture's model box
    engine::Ref<engine::BoxCollider> viewport;   // the visible window
    engine::Vector2 croppedFactor{1, 1};
    engine::Vector2 croppedOffset{0, 0};

    // Primes the crop: the larger factor at most 1, both written to the material.
    void Init();
    // Gives the reference box's renderer the picture when it has none, then
    // re-applies the model to the viewport.
    void AdaptModel();
    // Writes the crop parameters to the sprite's material.
    void ApplyCropping();

private:
    engine::SpriteRenderer* Picture() const;
};

}  // namespace Brelum
