// Stacking blocks: the stacking service within reach of scene data.
//
//   Fall                 drops a cell onto another (or onto its parent) by its
//                        visible extent, without the stacking gap
//   Underneath           the boxes underneath a cell along a direction, by
//                        footprint relation, published as outputs
//   UnderneathSystemics  under a pointed cell, the box of the next systemic
//                        order that may expand by itself
//
// Their triggers run Trig(); binders fill the inputs and read the outputs.
// A missing input leaves the outputs as the blocks describe and logs nothing
// but the debug traces.
#pragma once

#include <cstdint>
#include <vector>

#include "assembly/assembler.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Fall : public Function {
public:
    engine::Ref<engine::Collider> pointed;     // the cell to drop
    engine::Ref<engine::Collider> subpointed;  // what to drop it onto; missing: its parent cell

    void Trig() override;
    void OnTopOf(engine::Collider* onTop, engine::Node* behind);
    void OnTopOf(engine::Collider* onTop, engine::Collider* behind);
    // Puts the bottom of the cell's visible extent on z0 (a world move, no gap).
    void OnTopOf(engine::Collider* onTop, float z0);
    // The top face z of the cell: its collider's, else its renderer's, else its position.
    static float TopOf(engine::Node* behind);
    static float TopOf(engine::Collider* behind);
};

class Underneath : public Function {
public:
    enum class EnglobingMode : std::int32_t { All = 0, OnlyEnglobed = 1, OnlyEnglobing = 2 };

    engine::Ref<engine::BoxCollider> cell;                     // input
    std::vector<engine::Ref<engine::BoxCollider>> underneaths;  // output: nearest first
    engine::Ref<engine::BoxCollider> underneath;               // output: the first, or none
    engine::Ref<Varevor::Ability> ability;                     // the boxes must match it; none: any
    Vector3 direction{0, 0, 1};
    EnglobingMode englobingMode = EnglobingMode::All;
    bool all = false;  // keep boxes internal to or nested in another found box
    int count = 0;     // output

    void Trig() override;
    // Without every box that lies under another listed box and is internal to it.
    static Assembler::Colliders GetOnlyEnvelopping(const Assembler::Colliders& boxColliders);
};

class UnderneathSystemics : public Function {
public:
    engine::Ref<engine::Collider> Cell;                            // input: the pointed cell
    engine::Ref<engine::Node> Target;                              // output: the box that may expand, or none
    std::vector<engine::Ref<engine::BoxCollider>> subpointedlist;  // output: every box underneath, nearest first

    static inline const std::string NotSpontaneouslyExpandable = "Filter Not Spontaneously Expandable";
    static inline const std::string NotCollapsable = "Filter Not Collapsable";

    void Trig() override;
    void Reset();
};

}  // namespace Brelum
