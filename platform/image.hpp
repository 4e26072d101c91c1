// Picture decoding (PNG, JPG and the other common formats) into textures.
#pragma once

#include <string>

#include "platform/render.hpp"

namespace engine {

class ImageConversion {
public:
    // Decodes the file bytes into the texture, which takes the picture's size
    // (row 0 at the bottom). False, the texture unchanged, when the bytes are
    // not a picture.
    static bool LoadImage(Texture* texture, const std::string& bytes);
};

}  // namespace engine
