/*
 * Defines the static storage for the shared ability and registers the component's `variable` field
 * by name.
 */
#include "recognisers/filter_interceptable.hpp"

#include "platform/types.hpp"

namespace Brelum::Analytics {

engine::Ref<Varevor::Ability> FilterInterceptable::_variable;

ENGINE_TYPE(FilterInterceptable, DNA) {
    r.namespaceName("Brelum.Analytics").field("variable", &FilterInterceptable::variable);
}

}  // namespace Brelum::Analytics
