// Sprite and widget animation: a sprite animator plays a list of sprites on a
// sprite renderer; a widget animator switches the animations a control widget
// plays when the pointer enters and leaves it.
//
// Shell: only what the inversion block refers to is here (its announcing
// animations and the widget whose enter and exit animations it switches);
// playing the sprites belongs to the animation blocks.
#pragma once

#include "runtime/dna.hpp"

namespace Brelum {

class SpriteAnimator : public Function {
public:
    void Trig() override {}
};

class WidgetAnimator : public Function {
public:
    engine::Ref<SpriteAnimator> onEnterAnimation;  // played when the pointer enters the widget
    engine::Ref<SpriteAnimator> onExitAnimation;   // played when it leaves

    void Trig() override {}
};

}  // namespace Brelum
