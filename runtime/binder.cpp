#include "runtime/binder.hpp"

#include "runtime/trigger.hpp"

namespace Brelum {

bool Binder::isInhibitor() const {
    return dynamic_cast<const Trigger*>(target.get()) != nullptr && tGene == "on";
}

}  // namespace Brelum
