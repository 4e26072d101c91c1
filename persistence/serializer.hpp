// What the inspector and the other member walkers ask of the serializers.
#pragma once

#include <string>

namespace Brelum {

class Serializer {
public:
    // True for the names of the platform's deprecated shortcut properties of
    // a component (from a component to the physics body, camera, light,
    // animation, renderer, audio, collider and similar parts of its cell).
    static bool isDeprecated(const std::string& name);
};

}  // namespace Brelum
