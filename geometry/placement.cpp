#include "geometry/placement.hpp"

#include "geometry/piner.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

void FitToScreen::Trig() {
    engine::Engine* e = engine::Engine::current();
    if (!e) return;
    engine::Input& input = e->service<engine::Input>();
    float r = input.isMobile() && input.screenHeight() != 0
                  ? static_cast<float>(input.screenWidth()) / static_cast<float>(input.screenHeight())
                  : aspectRatio.x / aspectRatio.y;
    float target = (safeArea && r <= 0.55f) ? r / 0.9f : r;
    // A copy: fitting moves cells, whose listeners may change the list.
    const std::vector<engine::Ref<engine::Node>> list = cells;
    for (const auto& c : list)
        if (engine::Node* cell = c.get()) FitToAR(cell, target);
}

void FitToScreen::FitToAR(engine::Node* cell, float t) {
    if (!engine::IsAlive(cell)) return;
    auto* box = cell->GetComponent<engine::BoxCollider>();
    if (!box) return;
    Bounds b = Dodovav::SimpleBounds(box);
    float a = b.size.x / b.size.y;
    bool h = onlyGrowth ? a < t : horizontal;
    Vector3 factors = h ? Vector3(t / a, 1, 1) : Vector3(1, a / t, 1);
    if (factors.x == 1 && factors.y == 1) return;
    if (debug) Debugger::Log(Cat("FitToScreen ", t), cell);
    factors.x *= 1 + growFactor;
    factors.y *= 1 + growFactor;
    Piner piner(cell, ColliderPosition::Ref::Center, h, !h, false, true);
    piner.ResizeAndPin(factors, ColliderPosition::Ref::Center);
}

ENGINE_TYPE(FitToScreen, Function) {
    r.field("cells", &FitToScreen::cells)
        .field("aspectRatio", &FitToScreen::aspectRatio)
        .field("growFactor", &FitToScreen::growFactor)
        .field("onlyGrowth", &FitToScreen::onlyGrowth)
        .field("horizontal", &FitToScreen::horizontal)
        .field("safeArea", &FitToScreen::safeArea);
}

}  // namespace Brelum
