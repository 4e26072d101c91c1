/*
 * Places a guide cell on a snap line, taking one coordinate from the snap point, the other from
 * the reference box's centre and the depth from the moving box.
 */
#include "geometry/alignment.hpp"

#include "geometry/dodovav.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

void Alignment::Trig() {
    // The fallback is stored in the field, so later runs keep using this cell.
    if (!Align) Align = node();
    if (debug) {
        Debugger::Log("Align Target is " + (Target ? Target->node()->name() : std::string("null")));
        Debugger::Log("Align Reference is " + (Reference ? Reference->node()->name() : std::string("null")));
    }
    if (!Target || !Reference || !Align) return;
    const engine::Bounds R = Dodovav::ColliderBounds(Reference->node());
    const float depth = Target->transform()->position().z;
    // For position (3, 7) and a reference centred at (1, 2), a vertical guide goes to (3, 2) and a
    // horizontal one to (1, 7).
    const engine::Vector3 at = vertical ? engine::Vector3(position.x, R.center.y, depth)
                                        : engine::Vector3(R.center.x, position.y, depth);
    Dodovav::SetPosition(Align.get(), at, true);
}

void Alignment::Reset() {
    Reference = nullptr;
    Target = nullptr;
    Trig();
}

ENGINE_TYPE(Alignment, Function) {
    r.field("Reference", &Alignment::Reference)
        .field("Target", &Alignment::Target)
        .field("position", &Alignment::position)
        .field("Align", &Alignment::Align)
        .field("vertical", &Alignment::vertical)
        .method("Trig", &Alignment::Trig)
        .method("Reset", &Alignment::Reset);
}

}  // namespace Brelum
