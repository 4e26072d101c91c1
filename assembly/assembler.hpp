// The stacking service: box cells stacked along the depth axis.
//
// Depth is z. +z points away from the camera and counts as down, so the top
// face of a box is its face of smallest z and its bottom face the one of
// largest z. A stacked box rests with its bottom face 0.1 nearer the camera
// than the top face of the box under it, and is re-parented into that box.
// While a cell is worked on it is lifted toward the camera until it hangs just
// under the hand cells, together with everything stacked on it; assembling
// lets the lifted cells fall back along +z, lowest first, onto whatever lies
// under them now.
//
// The Assembler component publishes its settings (the assemblable and
// palpable ability filters, the hand cells and the root of the stackable
// world) into statics when it is enabled and when it is edited; the last one
// wins. The statics serve the static queries and moves, which blocks of every
// folder call:
//
//   queries (assembler_queries.cpp)  boxes underneath or on top of a box along a
//                                    direction, one box cast each; footprint
//                                    coverage; outermost members; the ceiling
//   moves (assembler_moves.cpp)      Against, lifts, Gravity/Fall, Assemble and
//                                    the smart lift and fall of whole stacks
//   aggregation (assembler_aggregation.cpp)  the box a landed cell goes into,
//                                    the envelope of a box's children and the
//                                    resize tasks started by name
//
// Casts see every collider the platform's casts see, trigger colliders
// included (platform/physics.hpp): a box marked as a trigger can be rested on.
//
// Lists: query results are new lists of the caller's, valid until the scene
// next changes. The static lists (`liftedList`, `_hand_list`) hold weak
// references: an entry whose cell was destroyed stays and every reader skips
// it. Walks whose own moves or events change what they walk (re-parenting,
// the shrinking lifted list, listeners that destroy cells) go over copies of
// weak references and take each entry as it is when reached.
#pragma once

#include <unordered_map>
#include <vector>

#include "assembly/aggregate.hpp"
#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"
#include "platform/task.hpp"
#include "platform/types.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"
#include "runtime/fractal.hpp"

namespace Brelum {

// The members that lie under no other member, in order: a member is dropped
// when the cell of another, different member is its cell or one of its
// ancestors; destroyed members are kept and drop nothing. One pass up each
// member's ancestors, so a list of any length costs its length times the depth.
template <class T, class NodeOf>
std::vector<T*> OnlyOutermost(const std::vector<T*>& members, NodeOf nodeOf) {
    struct Seen {
        const T* first = nullptr;
        bool shared = false;  // a second, different member on the same cell
    };
    std::unordered_map<const engine::Node*, Seen> cells;
    cells.reserve(members.size());
    for (T* m : members) {
        if (!engine::IsAlive(m)) continue;
        Seen& seen = cells[nodeOf(m)];
        if (!seen.first)
            seen.first = m;
        else if (seen.first != m)
            seen.shared = true;
    }
    std::vector<T*> out;
    out.reserve(members.size());
    for (T* m : members) {
        if (!engine::IsAlive(m)) {
            out.push_back(m);
            continue;
        }
        const engine::Node* n = nodeOf(m);
        bool under = cells[n].shared;
        for (const engine::Node* p = n->parent(); p && !under; p = p->parent()) under = cells.count(p) != 0;
        if (!under) out.push_back(m);
    }
    return out;
}

class Assembler : public Function {
public:
    using Colliders = std::vector<engine::BoxCollider*>;
    using ColliderRefs = std::vector<engine::Ref<engine::BoxCollider>>;

    // ---- settings, in the order scene data lists them ----
    engine::Ref<engine::Collider> pointed;           // the collider the parameterless lifts act on
    std::vector<engine::Ref<fractal>> hand_list;     // cells whose depth is the ceiling of lifted cells
    engine::Ref<::Brelum::Aggregate> aggregator;     // re-parents landed cells
    engine::Ref<Varevor::Ability> filterAssemblable;  // only matching cells are lifted, fallen, re-assembled
    engine::Ref<Varevor::Ability> filterPalpable;     // only matching cells are rested on
    engine::Ref<engine::Node> World;                 // only cells under it are rested on and lifted together
    bool smartFalling = true;                        // re-assemble children sticking out before the cell falls

    // ---- statics ----
    static inline engine::Ref<Varevor::Ability> _filterAssemblable;
    static inline engine::Ref<Varevor::Ability> _filterPalpable;
    static inline std::vector<engine::Ref<fractal>> _hand_list;
    // The lifted box colliders waiting to be assembled, in lifting order, each once.
    static inline ColliderRefs liftedList;
    static inline engine::Ref<engine::Node> _World;

    static constexpr float kGap = 0.1f;  // between a resting box's bottom face and the top face under it

    void OnEnable() override;
    void OnInspectorChange() override;
    // Assembles every lifted collider, lowest first.
    void Trig() override;
    // Copies the four settings into the statics, missing values included.
    void SetStatics();
    // The statics as a fresh process has them (between runs and tests).
    static void ResetStatics();

    // ---------------- filters ----------------
    static bool IsAssemblable(engine::Node* cell);
    static bool IsLifted(const engine::Collider* collider);

    // ---------------- underneath queries (nearest facing position first) ----------------
    // The half extents the casts use: each half size less 0.1 (less a tenth of
    // itself below 0.1), never below 0.0001, so that boxes that merely touch
    // the cast box on its sides stay out.
    static Vector3 CastHalfExtents(Vector3 size);
    // A box cast from the bounds, turned like `reference`, then the hit filter.
    static Colliders GetUnderneathColliders(const Bounds& bounds, Vector3 direction, engine::Node* reference);
    // The hit filter: the box colliders of the hits that are not `reference` or
    // under it, ordered by dot(direction, facing position), stable. A facing
    // position that is not a number cannot be ordered: the error is logged and
    // the colliders come back in hit order.
    static Colliders GetUnderneathColliders(const std::vector<engine::RaycastHit>& hits, Vector3 direction,
                                            engine::Node* reference);
    // The boxes underneath a box collider along the direction, under
    // `reference` when given, matching the filter when given; empty for a
    // missing collider or one that is not a box.
    static Colliders GetUnderneathColliders(engine::Collider* collider, Vector3 direction,
                                            const Varevor::Ability* palpableFilter, engine::Node* reference);
    static Colliders GetUnderneathColliders(Vector3 point, Vector3 direction);
    static Colliders GetUnderneathColliders(const engine::Ray& ray);
    // The first of the above with the filter, or `_filterPalpable` when it is missing.
    static engine::BoxCollider* GetUnderneathCollider(engine::Collider* collider, Vector3 direction,
                                                      const Varevor::Ability* palpableFilter,
                                                      engine::Node* reference);
    static engine::BoxCollider* GetUnderneathCollider(engine::Collider* collider);

    // ---------------- stacks on top ----------------
    // Appends to `colliders`, depth first, every box stacked on the reference,
    // directly or through others, each once. The walk keeps its own stack, so
    // a stack of any height is walked without deep calls.
    static void GetTopBoxColliders(engine::BoxCollider* reference_BoxCollider, Colliders& colliders,
                                   const Varevor::Ability* filter);
    static Colliders GetTopBoxCollidersNoChild(engine::BoxCollider* target);

    // ---------------- ceiling ----------------
    // The altitude under which a lifted box whose top face is at z hangs.
    static float GetCeilingAlt(float z, engine::BoxCollider* reference);

    // ---------------- footprints (corner tests in the boxes' own planes, depth ignored) ----------------
    static bool IsFullyCovered(const engine::BoxCollider* reference_collider, const engine::BoxCollider* collider);
    static bool IsFullyEnglobing(const engine::BoxCollider* reference_collider, const engine::BoxCollider* collider);
    static Colliders GetFullyCovered(const Colliders& colliders, const engine::BoxCollider* reference_collider);
    static Colliders GetFullyEnglobing(const Colliders& colliders, const engine::BoxCollider* reference_collider);
    static Colliders GetOnlyCovered(const Colliders& colliders, const engine::BoxCollider* reference_collider);
    static Colliders GetNotCovered(const Colliders& colliders, const engine::BoxCollider* reference_collider);
    static Colliders GetNotCovered(const Colliders& colliders, const Bounds& reference_bounds,
                                   const engine::Node* reference);

    // ---------------- hierarchy and other filters ----------------
    static Colliders GetOnlyChildren(const Colliders& colliders, const engine::Node* reference);
    // Without every member that lies under another, different member.
    static Colliders GetOnlyAncesters(const Colliders& colliders);
    static Colliders GetUpperThanReference(const Colliders& colliders, const Bounds& reference_bounds,
                                           Vector3 direction);
    static Colliders GetEnabled(const Colliders& boxColliders);
    static Colliders GetEnabledFirstLevelBoxColliders(engine::Node* transform);

    // ---------------- moves (every move is a world translation with its "position" event) ----------------
    static void SimpleLift(const Bounds& bounds, engine::Node* transform, float alt);
    static void Lift(engine::Collider* pointed, bool debug = false);
    static void Fall(engine::Collider* pointed, bool debug = false);
    static void Gravity(engine::Collider* pointed, Vector3 direction, const Varevor::Ability* gravity_ability,
                        bool debug);
    static void Assemble(engine::Collider* pointed, Vector3 direction, ::Brelum::Aggregate* aggregator,
                         const Varevor::Ability* gravity_ability, bool debug);
    static void Assemble(engine::Collider* pointed, ::Brelum::Aggregate* aggregator, bool debug);
    static void Attract(engine::Collider* collider, ::Brelum::Aggregate* aggregator, bool debug);
    static void ReAssemble(engine::Collider* collider, ::Brelum::Aggregate* aggregator, bool debug);
    static void ReFall(engine::Collider* collider, bool debug);

    // Moves a target along a direction until it stops 0.1 short of a reference.
    // A collider target stands for its cell's composed palpable box, a collider
    // reference for its world box; a transform for its position.
    static void Against(engine::Collider* target, engine::Collider* reference, Vector3 direction);
    static void Against(engine::Node* target, engine::Collider* reference, Vector3 direction);
    static void Against(engine::Node* target, const Bounds& reference_bounds, engine::Node* reference,
                        Vector3 direction);
    static void Against(engine::Collider* target, engine::Node* reference, Vector3 direction);
    static void Against(const Bounds& target_bounds, engine::Node* target, engine::Node* reference,
                        Vector3 direction);
    static void Against(const Bounds& target_bounds, engine::Node* target, const Bounds& reference_bounds,
                        engine::Node* reference, Vector3 direction);
    static void Against(engine::Node* target, engine::Node* reference, Vector3 direction);
    static void OnTopOf(engine::Collider* onTop, engine::Collider* behind);
    static void OnTopOf(engine::Node* onTop, engine::Collider* behind);

    // ---------------- instance moves (this instance's aggregator and debug flag) ----------------
    void AssembleSmartLiftedColliders();
    // Lifts the collider with every assemblable box stacked on it as one block;
    // the cells moved, or nothing when it is lifted already or not assemblable.
    Colliders SmartLiftCollider(engine::Collider* pointed);
    Colliders SmartLiftTopColliders(engine::BoxCollider* reference, const Colliders& topBoxColliders,
                                    const Bounds& relative_bounds);
    Colliders SmartLiftTopColliders(engine::BoxCollider* reference, const Colliders& topBoxColliders);
    // The smart fall: children sticking out fall on their own first.
    void AssembleCollider(engine::Collider* pointed);
    void Lifting();
    void SimpleLifting();
    void LiftCollider(engine::Collider* pointed);
    void FallCollider(engine::Collider* pointed);
    void ReFall(engine::Collider* pointed);
    void ReAssemble(engine::Collider* pointed);
    void Attract(engine::Collider* collider);
    void Assemble(engine::Collider* collider);
    void RecursiveAssembleParent(engine::BoxCollider* boxCollider);

    // ---------------- aggregation ----------------
    static void Aggregate(::Brelum::Aggregate* aggregator, engine::BoxCollider* target, engine::BoxCollider* parent,
                          bool debug);
    void UnAggregate(engine::Node* target);
    // The box a collider landing on `underneathColliders` goes into: the
    // nearest that holds its whole footprint, else the nearest; none for none.
    static engine::BoxCollider* GetBoxColliderToAggregateWith(engine::Collider* collider,
                                                              const Colliders& underneathColliders);
    static bool HasBoundsEvolved(engine::BoxCollider* boxCollider, bool x, bool y, bool z);
    static bool AreEqualBounds(const Bounds& bounds1, const Bounds& bounds2, bool x, bool y, bool z);
    // The envelope: the union of the visual box of the reference's cell and
    // the enabled first-level boxes of the collider's cell.
    static Bounds GetResizedToChildrenBounds(engine::BoxCollider* boxCollider);
    static Bounds GetResizedToChildrenBounds(engine::BoxCollider* boxCollider,
                                             engine::BoxCollider* reference_collider);
    // Frame-stepped: animate the collider to its envelope (the collider form
    // ends at once for anything but a box); the recursive form then resizes
    // each enclosing box up to the outermost one.
    engine::Task ResizeColliderToChildren(engine::Collider* collider);
    engine::Task ResizeColliderToChildren(engine::BoxCollider* boxCollider);
    engine::Task RecursiveResizeColliderToChildren(engine::BoxCollider* boxCollider);

private:
    // The composed box of the cell's palpable box colliders, in its orientation.
    static Bounds PalpableBounds(engine::Node* cell);
    static void MoveAgainst(engine::Node* target, Vector3 leading, Vector3 facing, Vector3 direction);
};

}  // namespace Brelum
