// The interceptable filter: the ability a cell must carry for the pointer
// hit test to stop at it. The first enabled settings component publishes its
// `variable` into the static `_variable`; later ones adopt it.
#pragma once

#include "runtime/ability.hpp"
#include "runtime/dna.hpp"

namespace Brelum::Analytics {

class FilterInterceptable : public DNA {
public:
    engine::Ref<Varevor::Ability> variable;
    static engine::Ref<Varevor::Ability> _variable;  // missing while none is enabled

    void OnEnable() override { OnStaticEnable<FilterInterceptable>(); }
    void SetStatic() override { _variable = variable; }
    void GetStatic() override { variable = _variable; }
};

}  // namespace Brelum::Analytics
