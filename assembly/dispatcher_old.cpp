#include "assembly/dispatcher_old.hpp"

#include <algorithm>
#include <cmath>

namespace Brelum {

void DispatcherOld::Circular() {
    const int N = static_cast<int>(Items.size());
    if (N == 0) return;
    constexpr float pi = 3.14159265358979f;
    // Single precision throughout: with one item sin(π) is a tiny negative
    // number and the radius falls back to `size`.
    const float r = std::max(size / (2.0f * std::sin(pi / static_cast<float>(N))), size);
    engine::Node* rootCell = root.get();
    const engine::Vector3 centre = rootCell ? rootCell->transform()->position() : engine::Vector3{0, 0, 0};
    for (int k = 1; k <= N; ++k) {
        engine::Node* item = Items[static_cast<size_t>(k - 1)].get();
        if (!item) continue;
        if (rootCell) item->SetParent(rootCell, false);
        const float a = 2.0f * pi * static_cast<float>(k) / static_cast<float>(N);
        item->transform()->setPosition(centre + engine::Vector3{r * std::cos(a), r * std::sin(a), 0} + offset);
    }
}

}  // namespace Brelum
