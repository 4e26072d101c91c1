/*
 * Registers the portal block with its camera reference.
 */
#include "presentation/worm_hole.hpp"

#include "platform/types.hpp"

namespace Brelum {

ENGINE_TYPE(WormHole, Function) { r.field("portal", &WormHole::portal); }

}  // namespace Brelum
