// The spacer creator fills the gaps between the boxes laid out inside a cell.
//
// A scan takes the cell's enabled first-level boxes bottom to top (Vertical)
// or left to right (Horizontal). For each box it walks the boxes after it and
// keeps those that lie beyond it along the axis and overlap it across the
// axis by more than 0.1, unless a box kept before already overlaps them
// across the axis (that nearer box hides them: they are left to its own
// turn). For each kept box that does not touch it (faces more than 0.1
// apart) a copy of the spacer template is made, sized to the gap (the gap's
// length along the axis, the narrower box's width across it) and let settle
// through the stacking service. With `useVirtual` four flat virtual boxes on
// the cell's edges take part, so that the gaps between the edges and the
// outermost boxes are filled too; they are enabled only during a scan.
//
// All tests are on world boxes with a tolerance of 0.1; x grows to the right
// and y upward.
#pragma once

#include <cstdint>
#include <vector>

#include "assembly/assembler.hpp"
#include "persistence/creator.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class SpacerCreator : public Function {
public:
    enum class Direction : std::int32_t { Vertical = 0, Horizontal = 1 };

    engine::Ref<engine::BoxCollider> cell;  // the cell whose inside is filled
    engine::Ref<engine::Node> spacer;       // the template copied for each spacer
    engine::Ref<Creator> creator;           // makes the copies
    engine::Ref<Assembler> assembler;       // settles each spacer
    Direction direction = Direction::Vertical;
    std::vector<engine::Ref<engine::BoxCollider>> boxColliders;  // the last scan's boxes, in scan order
    engine::Ref<engine::BoxCollider> virtualBoxCollider1;        // on the cell's left edge
    engine::Ref<engine::BoxCollider> virtualBoxCollider2;        // right edge
    engine::Ref<engine::BoxCollider> virtualBoxCollider3;        // top edge
    engine::Ref<engine::BoxCollider> virtualBoxCollider4;        // bottom edge
    bool useVirtual = false;

    static constexpr float kTolerance = 0.1f;

    void Trig() override;
    void SetVirtualBoxColliders();
    void DisableVirtualBoxColliders();
    static Bounds GetVerticalSpacingBounds(const Bounds& ref_bounds, const Bounds& bounds);
    static Bounds GeHorizontalSpacingBounds(const Bounds& ref_bounds, const Bounds& bounds);
    void CreateSpacer(const Bounds& bounds);
};

}  // namespace Brelum
