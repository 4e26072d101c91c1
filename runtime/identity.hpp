// Identity: a cell's GUID in the global registry and its model.
// (Only the members the component runtime reads so far.)
#pragma once

#include <string>

#include "runtime/dna.hpp"

namespace Brelum {

class Identity : public DNA {
public:
    std::string guid;
    engine::Ref<Identity> source;  // the model of this cell; a model is its own source

    bool IsModel() const { return source.get() == this; }
};

ENGINE_TYPE(Identity, DNA) {
    r.field("guid", &Identity::guid).field("source", &Identity::source);
}

}  // namespace Brelum
