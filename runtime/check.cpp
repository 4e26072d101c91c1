#include "runtime/check.hpp"

namespace Brelum {

bool Check::isEnabled(const engine::Component* c) {
    if (!engine::IsAlive(c)) return true;
    return true;
}

}  // namespace Brelum
