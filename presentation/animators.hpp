// Sprite and widget animation: a sprite animator plays a list of sprites on a
// sprite renderer; a widget animator switches the animations a control widget
// plays when the pointer enters and leaves it.
//
// Shell: only what the inversion block uses is here (its announcing
// animations, the widget whose enter and exit animations it switches, and
// the widget's Init, which hands the enter animation the widget's sprite
// renderer and shows its first sprite); playing the sprites over time
// belongs to the animation blocks.
#pragma once

#include <vector>

#include "platform/render.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class SpriteAnimator : public Function {
public:
    std::vector<engine::Ref<engine::Sprite>> sprites;  // the frames, in order
    engine::Ref<engine::SpriteRenderer> spriteRenderer;  // where they are shown

    void Trig() override {}
};

class WidgetAnimator : public Function {
public:
    engine::Ref<engine::SpriteRenderer> target;     // the widget's sprite renderer
    engine::Ref<SpriteAnimator> onEnterAnimation;  // played when the pointer enters the widget
    engine::Ref<SpriteAnimator> onExitAnimation;   // played when it leaves

    void Trig() override {}
    // Nothing without an enter animation; otherwise it is given the widget's
    // sprite renderer, which shows its first sprite (when it has one).
    void Init();
};

}  // namespace Brelum
