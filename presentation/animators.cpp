#include "presentation/animators.hpp"

#include "platform/types.hpp"

namespace Brelum {

ENGINE_TYPE(SpriteAnimator, Function) {}

ENGINE_TYPE(WidgetAnimator, Function) {
    r.field("onEnterAnimation", &WidgetAnimator::onEnterAnimation)
        .field("onExitAnimation", &WidgetAnimator::onExitAnimation);
}

}  // namespace Brelum
