// Camera effects: a block whose material blends into every frame a camera
// renders.
//
// Shell: only what the camera switch reads is here. An effect keeps its
// material in `fx` (it may be unset); SetFX() pushes the effect's current
// parameters into that material just before the frame is blended through it
// (a transition writes its progress into the material's float "_x"). The
// transition blocks that derive from it, and store themselves in a screen
// switch's `transition`, belong to the drawing blocks.
#pragma once

#include "platform/render.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class FX : public Function {
public:
    engine::Ref<engine::Material> fx;

    void Trig() override {}
    // Writes the effect's parameters into `fx`; the plain effect has none.
    virtual void SetFX() {}
};

}  // namespace Brelum
