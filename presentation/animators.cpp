/*
 * Registers the two animator types with their fields, and prepares a widget's enter animation so
 * that its first sprite shows at once.
 */
#include "presentation/animators.hpp"

#include "platform/types.hpp"

namespace Brelum {

void WidgetAnimator::Init() {
    SpriteAnimator* enter = onEnterAnimation.get();
    if (!enter) return;
    // Assigned before the renderer check, so the enter animation takes over an unset target too.
    enter->spriteRenderer = target;
    engine::SpriteRenderer* r = target.get();
    if (!r) return;
    // Unset entries are skipped; the first sprite present is shown.
    for (const auto& s : enter->sprites)
        if (engine::Sprite* first = s.get()) {
            r->setSprite(first);
            return;
        }
}

ENGINE_TYPE(SpriteAnimator, Function) {
    r.field("sprites", &SpriteAnimator::sprites).field("spriteRenderer", &SpriteAnimator::spriteRenderer);
}

ENGINE_TYPE(WidgetAnimator, Function) {
    r.field("target", &WidgetAnimator::target)
        .field("onEnterAnimation", &WidgetAnimator::onEnterAnimation)
        .field("onExitAnimation", &WidgetAnimator::onExitAnimation)
        .method("Init", &WidgetAnimator::Init);
}

}  // namespace Brelum
