// The per-cell systemic model: order and state against the global systemic
// level, visibility, responsiveness, life, and the inside world of a cell.
// (Only the members the component runtime reads so far.)
#pragma once

#include "runtime/dna.hpp"

namespace Brelum {

class fractal : public DNA {
public:
    bool visible = false;  // last computed visibility
};

ENGINE_TYPE(fractal, DNA) {
    r.field("visible", &fractal::visible);
}

}  // namespace Brelum
