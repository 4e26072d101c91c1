/*
 * Decodes picture bytes held in memory with stb_image into four 8-bit channels per pixel, then
 * resizes the texture and fills it with colours from 0 to 1, flipping the row order.
 */
#include "platform/image.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <memory>

namespace engine {

bool ImageConversion::LoadImage(Texture* texture, const std::string& bytes) {
    // stb_image takes the length as an int, so longer input is refused before the cast below.
    if (!texture || bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
    int w = 0, h = 0, n = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> px(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h,
                              &n, 4),
        stbi_image_free);
    if (!px || w <= 0 || h <= 0) return false;
    texture->Reinitialize(w, h);
    std::vector<Color>& out = texture->pixels();
    // With h = 3, y = 0 reads file row 2 and y = 2 reads file row 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The file's first row is the top one.
            const stbi_uc* p = px.get() + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
            out[static_cast<size_t>(y) * w + x] = Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
        }
    return true;
}

}  // namespace engine
