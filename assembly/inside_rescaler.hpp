// The inside rescaler: the inside box of an expanded cell stretches to take
// in a box that moves over it, with a margin, and shrinks back once the box
// has left.
//
// As a block it makes one pass each time its trigger runs it (typically every
// frame while `Cell` is dragged). A pass spans two frames: in the first it
// finds the expanded inside boxes underneath `Cell` (along +z), measures the
// speed of `Cell` on screen through the main camera and, unless the cell is
// still or faster than `maxVelocity` viewport units per second, stretches
// each of them to hold their assemblable contents and `Cell`; in the second
// it shrinks back every box that the newest pass no longer finds under the
// cell. The working list is a field, so the second frame of one pass sees the
// list of the next.
//
// The static task LaunchUnderneathRescaler keeps the inside boxes that hold a
// box refitted while that box grows, shrinks or moves by itself; the
// inversion launches it whenever it animates a box.
#pragma once

#include <vector>

#include "assembly/assembler.hpp"
#include "platform/physics.hpp"
#include "platform/task.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"
#include "runtime/observer.hpp"

namespace Brelum {

class InsideRescaler : public PFunction {
public:
    // ---- settings, in the order scene data lists them ----
    engine::Ref<engine::BoxCollider> Cell;                          // the moving box
    std::vector<engine::Ref<engine::BoxCollider>> subpointedlist;  // inside boxes under Cell at the latest pass
    engine::Ref<Varevor::Ability> filter;                           // when set, only matching inside boxes refit
    float maxVelocity = 10;             // viewport units per second above which a pass refits nothing
    Vector3 cell_last_position;         // world centre of Cell at the end of the previous pass
    Varevor::Observer Cell_obs;         // notices a change of Cell
    float borderWidth = 35;             // added to a refitted box's width and height
    engine::Ref<Assembler> assembler;   // when set, each stretched box is re-assembled
    bool overspeed = false;             // the latest pass found Cell too fast

    static constexpr int kMaxPasses = 100;

    // One pass over two frames.
    engine::Task Do() override;
    void Reset();

    using Colliders = std::vector<engine::BoxCollider*>;
    // An expanded inside object's box matching the filter (any when unset).
    static bool IsInterior(const engine::BoxCollider* boxCollider, const Varevor::Ability* filter);
    static bool ColliderIsResizableByCell(const engine::BoxCollider* collider, const engine::BoxCollider* cell);
    // Fits the box to the colliders of its subtree matching the filter, plus
    // `additionalElement`, without `exceptedElement`'s subtree and the box
    // itself, widened by the border in width and height.
    static void ResizeCollider(engine::BoxCollider* boxCollider, engine::BoxCollider* additionalElement,
                               engine::BoxCollider* exceptedElement, const Varevor::Ability* filter,
                               float borderWidth);
    static void ResizeCollider(engine::BoxCollider* boxCollider, float borderWidth);
    static void ResizeColliderWithCell(engine::BoxCollider* boxCollider, engine::BoxCollider* cell, float borderWidth,
                                       bool debug);
    static void ResizeColliderWithoutCell(engine::BoxCollider* boxCollider, engine::BoxCollider* cell,
                                          float borderWidth, bool debug);
    // One refit of the inside boxes underneath the cell that hold it in the hierarchy.
    static void UnderneathRescaler(engine::BoxCollider* cell, const Varevor::Ability* filter, float borderWidth);
    // UnderneathRescaler once per frame: with `animation` 0 while the cell's
    // centre or size changes (at most 100 passes), otherwise `animation` passes.
    static engine::Task LaunchUnderneathRescaler(engine::BoxCollider* cell, const Varevor::Ability* filter,
                                                 float borderWidth, int animation);

private:
    static Colliders InteriorsUnder(engine::BoxCollider* cell, const Varevor::Ability* filter);
};

}  // namespace Brelum
