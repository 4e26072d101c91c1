/*
 * Registers the camera effect's material field and its two methods.
 */
#include "presentation/fx.hpp"

namespace Brelum {

ENGINE_TYPE(FX, Function) {
    r.field("fx", &FX::fx).method("Trig", &FX::Trig).method("SetFX", &FX::SetFX);
}

}  // namespace Brelum
