#include "persistence/serializer.hpp"

#include <array>
#include <string_view>

namespace Brelum {

bool Serializer::isDeprecated(const std::string& name) {
    static constexpr std::array<std::string_view, 17> names = {
        "rigidbody", "rigidbody2D", "camera",     "light",       "animation",     "constantForce",
        "renderer",  "audio",       "guiText",    "networkView", "guiElement",    "guiTexture",
        "collider",  "collider2D",  "hingeJoint", "particleEmitter", "particleSystem"};
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

}  // namespace Brelum
