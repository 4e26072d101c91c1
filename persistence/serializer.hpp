// What the inspector and the other member walkers ask of the serializers.
#pragma once

#include <string>

#include "platform/types.hpp"

namespace Brelum {

class Serializer {
public:
    // True for the names of the platform's deprecated shortcut properties of
    // a component (from a component to the physics body, camera, light,
    // animation, renderer, audio, collider and similar parts of its cell).
    static bool isDeprecated(const std::string& name);
    // True when the property takes index parameters.
    static bool isIndexed(const engine::MemberInfo* property) { return property && property->isIndexed(); }
};

}  // namespace Brelum
