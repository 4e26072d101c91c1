/*
 * Pairs the text inputs below a cell with the box colliders that hold them.
 */
#include "presentation/concatenate_text.hpp"

namespace Brelum {

std::vector<std::pair<engine::BoxCollider*, engine::InputField*>> ConcatenateText::GetColInputs(engine::Node* cell) {
    std::vector<std::pair<engine::BoxCollider*, engine::InputField*>> out;
    if (!engine::IsAlive(cell)) return out;
    for (engine::InputField* field : cell->GetComponentsInChildren<engine::InputField>(false)) {
        if (field->node() == cell) continue;  // below the cell, not on it
        engine::BoxCollider* box = field->node()->GetComponentInParent<engine::BoxCollider>(false);
        // Only the nearest box counts: if it sits two levels below the cell, the field is dropped,
        // even with another box above it.
        if (box && box->node()->parent() == cell) out.emplace_back(box, field);
    }
    return out;
}

}  // namespace Brelum
