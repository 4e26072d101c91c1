#include "runtime/cell.hpp"

#include "runtime/identity.hpp"

namespace Brelum {

bool Cell::IsModel(const engine::Node* cell) {
    if (!engine::IsAlive(cell)) return false;
    Identity* id = cell->GetComponent<Identity>();
    return id && id->IsModel();
}

}  // namespace Brelum
