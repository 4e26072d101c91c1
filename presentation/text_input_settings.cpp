/*
 * Applies a stored point size to a cell's text, shrinking it by estimate until the text fits its
 * rectangle.
 */
#include "presentation/text_input_settings.hpp"

#include <algorithm>
#include <cmath>

#include "platform/types.hpp"
#include "platform/ui.hpp"

namespace Brelum {

namespace {

// The platform's text estimate: characters 0.6 of the size wide, lines 1.2 high.
bool Fits(const engine::Text& text, engine::Rect r, float size) {
    size_t chars = std::max<size_t>(text.text().size(), 1);
    float charW = 0.6f * size, lineH = 1.2f * size;
    // At least one character a line, so the division below is never by zero. Size 10 in a width of
    // 100 gives floor(100 / 6) = 16, so 20 characters wrap to 2 lines, 24 high.
    float perLine = std::max(1.0f, std::floor(r.width / charW));
    float lines = text.enableWordWrapping ? std::ceil(static_cast<float>(chars) / perLine) : 1.0f;
    bool fitsWidth = text.enableWordWrapping || static_cast<float>(chars) * charW <= r.width;
    return fitsWidth && lines * lineH <= r.height;
}

}  // namespace

void TextInputSettings::SetPointSize() {
    engine::Node* cell = node();
    if (!cell) return;
    auto* field = cell->GetComponent<engine::InputField>();
    engine::Text* text = field ? field->textComponent.get() : cell->GetComponent<engine::Text>();
    if (!text) return;
    if (text->enableAutoSizing) {
        text->fontSizeMax = pointSize;
        return;
    }
    auto* rect = text->GetComponent<engine::RectTransform>();
    float size = pointSize;
    // Starts from the stored size, not the current one, so text can grow back in a larger
    // rectangle. The shrinking ends near 0.2 even if the text still does not fit.
    if (rect)
        while (size > 0.2f && !Fits(*text, rect->rect(), size)) size -= 0.2f;
    text->fontSize = size;
}

ENGINE_TYPE(TextInputSettings, Function) {
    r.field("pointSize", &TextInputSettings::pointSize).method("SetPointSize", &TextInputSettings::SetPointSize);
}

}  // namespace Brelum
