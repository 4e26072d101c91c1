#include "runtime/check.hpp"

#include "platform/physics.hpp"
#include "platform/render.hpp"

namespace Brelum {

bool Check::isEnabled(const engine::Component* c) {
    if (!engine::IsAlive(c)) return true;
    // Only colliders and renderers are switched on and off by their flag here;
    // the enabled flag of behaviours is not looked at.
    if (dynamic_cast<const engine::Collider*>(c) || dynamic_cast<const engine::Renderer*>(c)) return c->enabled();
    return true;
}

}  // namespace Brelum
