/*
 * Drops the depth of the engine's mouse position and projects it through the camera SwitchCamera
 * holds at the moment of the call, caching nothing.
 */
#include "geometry/pointer.hpp"

#include "assembly/switch_camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"

namespace Brelum {

bool PointerWorldPoint(engine::Vector3& world) {
    engine::Engine* e = engine::Engine::current();
    engine::Camera* cam = SwitchCamera::main.get();
    if (!e || !cam) return false;
    engine::Vector3 p = e->service<engine::Input>().mousePosition();
    world = cam->ScreenToWorldPoint(engine::Vector3(p.x, p.y, 0));
    return true;
}

}  // namespace Brelum
