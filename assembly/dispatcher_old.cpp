#include "assembly/dispatcher_old.hpp"

#include <algorithm>
#include <cmath>

#include "platform/types.hpp"

namespace Brelum {

std::pair<int, int> DispatcherOld::Glob2Loc(int N, int n) {
    // A run length of 0 would divide by zero: every item then stays in the
    // first run, at its own place in it.
    if (n == 0) return {N, 1};
    return {(N - 1) % n + 1, (N - 1) / n + 1};
}

void DispatcherOld::Matrix() {
    engine::Node* rootCell = root.get();
    if (!rootCell) return;
    for (size_t i = 0; i < Items.size(); ++i) {
        engine::Node* item = Items[i].get();
        if (!item) continue;
        item->SetParent(rootCell, false);
        auto [c, r] = Glob2Loc(static_cast<int>(i) + 1, Ncol);
        item->transform()->setLocalPosition(
            engine::Vector3(static_cast<float>(r - 1), static_cast<float>(c - 1), 0) * size * 2.0f + offset);
    }
}

engine::Vector3 DispatcherOld::Circular(engine::Vector3 X0, int N, int n) const {
    constexpr float pi = 3.14159265358979f;
    // Single precision throughout: with one item sin(π) is a tiny negative
    // number and the radius falls back to `size`.
    const float a = 2.0f * pi / static_cast<float>(N);
    const float radius = std::max(size / std::sin(a / 2.0f) * 0.5f, size);
    return X0 + engine::Vector3(radius * std::cos(a * static_cast<float>(n)), radius * std::sin(a * static_cast<float>(n)), 0);
}

void DispatcherOld::Circular() {
    engine::Node* rootCell = root.get();
    if (!rootCell) return;
    const int N = static_cast<int>(Items.size());
    for (int k = 1; k <= N; ++k) {
        engine::Node* item = Items[static_cast<size_t>(k - 1)].get();
        if (!item) continue;
        item->SetParent(rootCell, false);
        item->transform()->setPosition(Circular(rootCell->transform()->position(), N, k) + offset);
    }
}

ENGINE_TYPE(DispatcherOld, engine::NoBase) {
    r.field("root", &DispatcherOld::root)
        .field("Items", &DispatcherOld::Items)
        .field("size", &DispatcherOld::size)
        .field("offset", &DispatcherOld::offset)
        .field("Nrow", &DispatcherOld::Nrow)
        .field("Ncol", &DispatcherOld::Ncol)
        .method("Matrix", &DispatcherOld::Matrix)
        .method("Circular", static_cast<void (DispatcherOld::*)()>(&DispatcherOld::Circular));
}

}  // namespace Brelum
