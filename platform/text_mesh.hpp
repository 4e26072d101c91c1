// A 3D text: a text drawn in the scene at its cell, sized by character size
// and font size, anchored and aligned.
#pragma once

#include <string>

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                        LowerCenter, LowerRight };
enum class TextAlignment { Left, Center, Right };

class TextMesh : public Component {
public:
    std::string text;
    float characterSize = 1;
    int fontSize = 0;
    TextAnchor anchor = TextAnchor::UpperLeft;
    TextAlignment alignment = TextAlignment::Left;
    Color color = Color::white();
};

}  // namespace engine
