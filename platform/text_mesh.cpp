/*
 * Registers two enumerations and the text component with the type registry while static variables
 * are initialised, so their values and fields can be found by name. The values come from the
 * enumerators' order, so UpperLeft is 0 and LowerRight is 8.
 */
#include "platform/text_mesh.hpp"

#include "platform/types.hpp"

namespace engine {

ENGINE_ENUM(TextAnchor) {
    r.value("UpperLeft", TextAnchor::UpperLeft)
        .value("UpperCenter", TextAnchor::UpperCenter)
        .value("UpperRight", TextAnchor::UpperRight)
        .value("MiddleLeft", TextAnchor::MiddleLeft)
        .value("MiddleCenter", TextAnchor::MiddleCenter)
        .value("MiddleRight", TextAnchor::MiddleRight)
        .value("LowerLeft", TextAnchor::LowerLeft)
        .value("LowerCenter", TextAnchor::LowerCenter)
        .value("LowerRight", TextAnchor::LowerRight);
}
ENGINE_ENUM(TextAlignment) {
    r.value("Left", TextAlignment::Left).value("Center", TextAlignment::Center).value("Right", TextAlignment::Right);
}
// No field here is const, so each registers as public, readable and writable.
ENGINE_TYPE(TextMesh, Component) {
    r.field("text", &TextMesh::text)
        .field("characterSize", &TextMesh::characterSize)
        .field("fontSize", &TextMesh::fontSize)
        .field("anchor", &TextMesh::anchor)
        .field("alignment", &TextMesh::alignment)
        .field("color", &TextMesh::color);
}

}  // namespace engine
