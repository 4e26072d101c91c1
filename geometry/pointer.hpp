// The pointer as the handle blocks see it: its screen position (pixels,
// depth 0) turned into a world point by the camera switcher's main camera.
#pragma once

#include "platform/math.hpp"

namespace Brelum {

// False, with `world` untouched, when there is no engine or no main camera.
bool PointerWorldPoint(engine::Vector3& world);

}  // namespace Brelum
