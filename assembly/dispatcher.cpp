#include "assembly/dispatcher.hpp"

#include "geometry/dodovav.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/fractal.hpp"

namespace Brelum {

std::vector<engine::BoxCollider*> Dispatcher::Elements() const {
    std::vector<engine::BoxCollider*> out;
    for (const auto& e : elements)
        if (engine::BoxCollider* b = e.get()) out.push_back(b);
    if (!out.empty() || !node()) return out;
    for (engine::Node* child : node()->children()) {
        if (!engine::IsAlive(child) || !Visible::isVisible(child)) continue;
        if (auto* b = child->GetComponentInChildren<engine::BoxCollider>()) out.push_back(b);
    }
    return out;
}

void Dispatcher::SetScale(float sizeIRL) {
    scale = sizeIRL;
    for (engine::BoxCollider* b : Elements()) Dodovav::SetScaleIRL(b, Vector3(sizeIRL, sizeIRL, sizeIRL), true, true);
}

void Dispatcher::SetPosition(float o) { offset = o; }

ENGINE_TYPE(Dispatcher, Function) {
    r.field("elements", &Dispatcher::elements)
        .field("offset", &Dispatcher::offset)
        .field("scale", &Dispatcher::scale)
        .method("SetScale", &Dispatcher::SetScale)
        .method("SetPosition", &Dispatcher::SetPosition);
}

}  // namespace Brelum
