// Inversion: cells with an inside world, and what belongs to which part.
//
// A box cell can own an inside world. It is then two cells, each with a
// `fractal`: the outside object (the box seen while collapsed) and the inside
// object (the root of the inside world); both fractals hold `outside` and
// `inside`. Collapsed, the inside object is a child of the outside object.
// Expanded, the inside object has taken the outside object's place and the
// outside object is its child. A cell without an inside world has itself as
// `outside` and no `inside`.
//
// The relations below tell, for a reference cell, which cells belong to its
// outside part (the box, its layers and what is stacked on it) and which to
// its inside world, in either state; and, along depth (+z away from the
// camera), which boxes sit on top of a reference box (external) and which
// reach below its top face (internal). The stacking blocks, the binder's list
// of exposed transmitters, the screen recognisers and cell creation and
// destruction ask them.
//
// The Inverter block expands and collapses one target cell. This file holds
// its settings, its shared state (the expanded cells, the collapses and
// expansions under way and the boxes that rested on each expanded cell, all
// held weakly: an entry whose object was destroyed reads as absent and is
// skipped), the relations and the collectors (inverter.cpp), and the
// operations built on them:
//
//   inversion.cpp           inverting a box along depth (what rests on it goes
//                           inside, what is inside comes on top, the depth is
//                           fitted to the stack), and the single-frame Expand
//                           and Collapse with the re-stacking of neighbours
//   inversion_animated.cpp  Do(): the toggle over `animation` frames, the
//                           auto-collapse of other branches, the by-name entry
//                           points and the per-frame switching of the widget
//
// Inversion always runs along (0, 0, -1), toward the camera.
//
// Timing of an animated toggle (`animation` N > 1). The frame in which Do()
// starts counts as frame 1; the first step runs there at once, every later
// step in the task phase of the frames after it (platform/engine.hpp), one
// step per frame. Expanding: frame 1 swaps the pair, colours and marks it,
// sets the inside box to the outside footprint and moves the inside box, its
// visual and the interior boxes one step; frames 2 to N one step each; in
// frame N, once the inside box's last step is applied, the neighbours are
// re-stacked, the outside box is inverted and the cell is listed. Collapsing:
// frame 1 starts the collapses of nested expanded pairs (N - 1 frames each)
// and the first shrinking step; frame N applies the last step, then swaps the
// pair back, undoes inversion and re-stacking, unlists the cell and fires
// "invertselection". With N of 0 or 1 everything happens in frame 1.
//
// One toggle at a time per target: a collapse asked for while the target is
// being collapsed or expanded is refused with the warning "Multiple
// invertion attempts detected for " and the target's name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assembly/assembler.hpp"
#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "presentation/animators.hpp"
#include "presentation/motion.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"
#include "runtime/fractal.hpp"
#include "runtime/observer.hpp"

namespace Brelum {

// For each expanded outside cell, the boxes that rested on top of it when it
// was expanded. Keys and boxes are weak references: a destroyed cell has no
// entry and destroyed boxes are left out of what is read.
class TopBoxColliderDict {
public:
    using Colliders = std::vector<engine::BoxCollider*>;
    void Set(engine::Node* cell, const Colliders& boxes);
    bool Contains(const engine::Node* cell) const;
    // The live boxes recorded for the cell, in their order; empty without an entry.
    Colliders Get(const engine::Node* cell) const;
    void Remove(const engine::Node* cell);
    void Clear() { entries_.clear(); }
    // Entries whose cell still lives.
    int Count() const;

private:
    struct Entry {
        engine::Ref<engine::Node> cell;
        std::vector<engine::Ref<engine::BoxCollider>> boxes;
    };
    std::map<std::int64_t, Entry> entries_;  // by the cell's instance id, never reused
    const Entry* find(const engine::Node* cell) const;
};

class Inverter : public PFunction {
public:
    using Colliders = std::vector<engine::BoxCollider*>;

    // ---- settings, in the order scene data lists them ----
    engine::Ref<engine::Node> Target;                     // the cell to expand or collapse; none: the own cell
    int animation = 0;                                    // frames of the animated resizes; 0 or 1: at once
    engine::Ref<SpriteAnimator> expand_spriteAnimator;    // announces "expand" on the control widget
    engine::Ref<SpriteAnimator> collapse_spriteAnimator;  // announces "collapse"
    engine::Ref<WidgetAnimator> widgetAnimator;           // the widget whose animations are switched
    engine::Ref<Assembler> assembler;                     // lifts and re-assembles around the target
    float borderWidth = 2;                                // added to the inside box's width and height
    engine::Ref<Varevor::Ability> filterVisualInvertion;  // marks the children carrying a box's inversion visual
    engine::Ref<Varevor::Ability> filterVisualAnimation;  // when set, only matching interior boxes animate
    bool autoCollapse = false;                            // expanding collapses the other open branches
    Varevor::Observer Target_Obs;                         // notices a change of Target
    engine::Color expandedColor{0, 0, 0, 0};              // zoning colour of an expanded cell
    engine::Color collapsedColor{0, 0, 0, 0};             // zoning colour of a collapsed cell

    // ---- shared state ----
    // The outside fractals of the expanded cells, in the order they were added, each once.
    static inline std::vector<engine::Ref<fractal>> expandedList;
    // The targets whose animated collapse is under way.
    static inline std::vector<engine::Ref<engine::Node>> collapsing;
    // The targets whose animated expansion is under way (a collapse waits for it).
    static inline std::vector<engine::Ref<engine::Node>> expanding;
    static inline TopBoxColliderDict topBoxColliderDict;

    static inline const std::string NotTransformable = "Filter Not Transformable";

    // Toggles the target: collapses it when expanded, expands it otherwise.
    engine::Task Do() override;
    // Switches the widget's enter and exit animations to announce the next toggle.
    void Update() override;
    // The shared state as a fresh process has it (between runs and tests).
    static void ResetStatics();

    // ---------------- a cell against a pair (f: any fractal of the pair) ----------------
    static bool IsInside(const fractal* f, const engine::Node* cell);
    static bool IsOutside(const fractal* f, const engine::Node* cell);
    // True when the pair has no inside (outside); otherwise the cell lies under it.
    static bool IsChildOfInside(const fractal* f, const engine::Node* cell);
    static bool IsChildOfOutside(const fractal* f, const engine::Node* cell);

    // ---------------- a cell against a reference cell ----------------
    // The cell belongs to the reference's outside part: for a reference
    // without inside world, the cell lies under it; never the pair's own two
    // cells; expanded, under the outside object; collapsed, under the outside
    // object and not in the inside world.
    static bool IsInOutsideOf(const engine::Node* cell, const engine::Node* reference);
    // The cell belongs to the reference's inside world: never without an inside
    // or for the pair's own two cells; collapsed, under the inside object;
    // expanded, under the inside object and not under the outside object.
    static bool IsInInsideOf(const engine::Node* cell, const engine::Node* reference);

    // ---------------- depth (+z away from the camera) ----------------
    // The box's bottom face is at or above the reference's top face.
    static bool IsExternalBoxColliderOf(const engine::BoxCollider* box, const Bounds& reference_bounds);
    static bool IsInternalBoxColliderOf(const engine::BoxCollider* box, const Bounds& reference_bounds);
    // External (internal) and in the reference's outside part.
    static bool IsExternal(const engine::BoxCollider* cell, const engine::BoxCollider* reference);
    static bool IsInternal(const engine::BoxCollider* cell, const engine::BoxCollider* reference);

    // ---------------- collectors (new lists; inputs unchanged) ----------------
    static Colliders GetInOutsideBoxColliders(const engine::BoxCollider* box);
    static Colliders GetExternalBoxColliders(const engine::BoxCollider* box);
    static Colliders GetAllExternalBoxColliders(const Colliders& boxes, const Bounds& reference_bounds);
    static std::vector<engine::Node*> GetExternalTransforms(const engine::BoxCollider* box, Vector3 direction);
    static std::vector<engine::Node*> GetExternalTransformsForAdaptingEnvelop(const engine::BoxCollider* box,
                                                                             Vector3 direction,
                                                                             const Colliders& external_boxColliders);
    static Colliders GetInteriorChildColliders(const engine::BoxCollider* interior_box,
                                               const engine::BoxCollider* core_box);
    static Colliders GetAllFirstLevelBoxColliders(engine::Node* transform);
    static std::vector<engine::Node*> GetAllFirstLevelTransforms(engine::Node* transform);
    // Without every member whose parent cell (where the pair sits while
    // collapsed) carries a listed fractal; only the direct parent counts.
    static std::vector<fractal*> GetOnlyAncesters(const std::vector<fractal*>& fractals);

    // ---------------- shared state and abilities ----------------
    static void AddInExpandedList(engine::Node* cell);
    static void RemoveInExpandedList(engine::Node* cell);
    static void AddNotTransformable(engine::Node* cell);
    static void RemoveNotTransformable(engine::Node* cell);
    engine::SpriteRenderer* GetVisualInvertionSpriteRenderer(engine::Node* cell) const;
    static engine::Node* GetVisualInvertableAbility(engine::Node* cell, const Varevor::Ability* filter);
    // Fires "invertselection" on the own cell only.
    void InvertSelection();

    // ---------------- geometry ----------------
    // The bounds with `size` on the axes where the direction is not zero and
    // the face opposite to the direction kept in place.
    static Bounds Rebound(const Bounds& bounds, Vector3 size, Vector3 direction);

    // ---------------- box inversion (inversion.cpp) ----------------
    static inline const Vector3 kInversion{0, 0, -1};
    // Moves each first-level child of the box across it along the direction:
    // plain transforms first, then the boxes.
    static void Rotate4D(engine::BoxCollider* boxCollider, Vector3 direction);
    // The box's depth fitted to the bounds along the direction, the opposite face kept.
    static void AdaptSimpleObjectEnvelop(engine::BoxCollider* boxCollider, const Bounds& bounds, Vector3 direction);
    // The same, with what lies on top of the box following its top face.
    static void AdaptComposedObjectEnvelop(engine::BoxCollider* boxCollider, Vector3 direction, const Bounds& bounds,
                                           bool debug);
    static void PhysicInvert(engine::BoxCollider* boxCollider, Vector3 direction, bool debug);
    static void ApplyVisualInvertion(engine::BoxCollider* reference_boxCollider, const Varevor::Ability* ability,
                                     bool activate);
    static void PhysicAndVisualInvert(engine::BoxCollider* boxCollider, Vector3 direction,
                                      const Varevor::Ability* filterVisualInvertion, bool debug);
    void Cube4DInvertion(engine::BoxCollider* boxCollider);
    void Cube4DInvertion(engine::Node* target);
    // Width, height and x/y centre at once, the visual following; depth untouched.
    static void AlignColliderToBounds(engine::BoxCollider* boxCollider, const Bounds& bounds);

    // ---------------- single-frame expansion and collapse (inversion.cpp) ----------------
    void Expand(engine::Node* target);
    void Collapse(engine::Node* target);
    void PhysicExpand(engine::Node* target);
    void PhysicCollapse(engine::Node* target);
    void RecursiveClose(engine::Node* cell);
    void ResizeInteriorCollider(engine::Node* cell, bool expand);
    void SetZonningColor(fractal* f, engine::Color color);
    void Assemble(engine::BoxCollider* boxCollider);
    static void FixLevitation(engine::Node* cell);

    // ---------------- animated forms and entry points (inversion_animated.cpp) ----------------
    engine::Task ExpandAnimated(engine::Node* target, int animation);
    engine::Task CollapseAnimated(engine::Node* target, int animation);
    engine::Task CollapseLastAnimated();
    engine::Task AutoCollapseAnimated(fractal* toExpand, int animation);
    engine::Task CollapseListAnimated(std::vector<fractal*> expandedList, int animation);
    void RecursiveCloseAnimated(engine::Node* cell, int animation);
    engine::Task ResizeInteriorColliderAnimated(engine::Node* cell, bool expand, int resize_animation);
    engine::Task AlignColliderToBoundsAnimated(engine::BoxCollider* boxCollider, Bounds bounds, int resize_animation);
    static void AnimateBounds(engine::BoxCollider* boxCollider, const Bounds& bounds, const Trajectory& trajectory,
                              bool reversedWay);
    void Cube4DInverter();
    void ExtraBounds(engine::Node* cell, float extraBounds);
    void CollapseAll();

private:
    // The cell the toggle acts on: Target, or the own cell when it is unset.
    engine::Node* ToggleTarget() const;
    // `close` on the top (inside object) of each open pair among the
    // outermost boxes of the cell's outside part, the cell's own box left out.
    void ForEachOpenPairOfOutsidePart(engine::Node* cell, const std::function<void(engine::Node*)>& close);
};

}  // namespace Brelum
