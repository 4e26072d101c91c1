// Piner: the pinning engine that keeps boxes glued to a box being resized.
//
// Made when a resize starts (a handle drag, a layout block), it records for
// the resized box (the target) which boxes are pinned to which: the target's
// children flush with its sides (when the target carries "Filter Pinive"),
// the neighbours that face it from outside, and, transitively, the boxes that
// face those. A pinned pair (B, R) means B follows R; the side list of side s
// holds the pairs whose B touches R with its side s (a neighbour beyond R's
// opposite side, or a child flush with R's side s). It also finds chains: rows
// of facing boxes that span a container from one side to the other, whose
// resizable members ("Filter Sizeable", no "Not Variable") share the
// container's new length; each chain member has an engine of its own.
//
// Each ResizeAndPin step resizes the target from its captured box (through its
// Sizer) about a reference point, then walks the sides in the order Left,
// Right, Bottom, Top: on Left and Bottom the resizable chain members are
// resized first; every pinned box is then moved along the side's axis (world
// axes) so that the touching edges meet again, and the boxes pinned to it
// follow. Steps work from the captured sizes and the current positions, so
// they can be repeated without drift. A box met again through another pair
// moves again and takes its followers along again; a pair already on the walk
// under way is not followed, so layouts whose side lists are circular (boxes
// narrower than the 0.1 tolerance facing each other both ways) end.
//
// Everything is computed from the layout at set-up: lists, chain members and
// captured boxes are not refreshed during a drag; Init() rebuilds them.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geometry/collider_position.hpp"
#include "geometry/sizer.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"

namespace Brelum {

class Piner {
public:
    using Ref = ColliderPosition::Ref;
    using Box = engine::Ref<engine::BoxCollider>;
    // (pinned box, reference box): the pinned box follows the reference box.
    using Pinable = std::pair<Box, Box>;
    using Pinables = std::vector<Pinable>;

    // Box to the chain member's own engine, in the order the members were found.
    class ChainMembers {
    public:
        Piner* Get(const engine::BoxCollider* box) const;
        bool Contains(const engine::BoxCollider* box) const { return Get(box) != nullptr; }
        void Add(engine::BoxCollider* box, std::unique_ptr<Piner> member);
        const std::vector<std::pair<Box, std::unique_ptr<Piner>>>& entries() const { return entries_; }
        size_t size() const { return entries_.size(); }
        bool empty() const { return entries_.empty(); }
        void clear();

    private:
        std::vector<std::pair<Box, std::unique_ptr<Piner>>> entries_;
        // Made with the first member: most engines (those of the members themselves) have none.
        std::unique_ptr<std::unordered_map<const engine::BoxCollider*, size_t>> at_;
    };

    engine::Ref<engine::Node> Target;  // the cell whose box is resized
    Box col;                           // its box collider
    bool x = false, y = false, z = false;
    Vector3 minimalSize;               // (0.5, 0.5, 0.5) after Init
    static inline float lowestSize = 0.5f;
    Ref colliderRef = Ref::Center;  // the fixed point, in world-box terms
    bool debug = false;
    Pinables LeftPinables, RightPinables, TopPinables, BottomPinables;
    ChainMembers LeftChainMembers, RightChainMembers, BottomChainMembers, TopChainMembers;
    float sizeableLenght = 0;  // on a chain member: the length of its chain's resizable boxes
    float chainLenght = 0;     // on a chain member: the length its chain spans at set-up
    std::optional<Sizer> sizer;  // held in place: every step of every chain member uses it

    // A target without a box collider is reported; the engine then pins
    // nothing and its steps change nothing.
    Piner(engine::Node* Target, Ref colliderRef, bool x, bool y, bool z, bool children_only);
    ~Piner();
    Piner(const Piner&) = delete;
    Piner& operator=(const Piner&) = delete;

    void Init(bool children_only);
    void InitPinables(engine::BoxCollider* Target_collider, engine::BoxCollider* Reference_collider, bool ability);
    void InitChainMembersFromPinables(engine::BoxCollider* collider);

    void ResizeAndPin(Vector3 k, Ref Reference);
    void ResizeAndPin(Vector3 k, bool x, bool y, bool z, Ref Reference);
    // Moves the boxes pinned to `reference_collider` on side `corner`, and
    // those pinned to them; `collider` is the box whose resize started it.
    void Pin(engine::BoxCollider* reference_collider, Ref corner, engine::BoxCollider* collider);
    Vector3 RestrainScaleToMinSize(Vector3 scaleVector, Vector3 sign) const;

    static bool IsVariable(engine::Node* Target);
    static bool IsChainedInReference(engine::BoxCollider* Target_collider, engine::BoxCollider* Reference_collider,
                                     Piner& chainMember, Ref corner);
    static bool IsPartOfChainInReference(engine::BoxCollider* Target_collider, engine::BoxCollider* Reference_collider,
                                         Ref direction, Vector3& sizeableVector, const std::string& ability);
    static float GetChainLenght(engine::BoxCollider* Target_collider, engine::BoxCollider* Reference_collider,
                                Ref corner);
    static Vector3 RestrainScaleToMinSize(Vector3 scaleVector, Vector3 _minimalSize, Vector3 sign);
    static Vector3 RestrainScaleToMaxSize(Vector3 scaleVector, Vector3 _maxSize, Vector3 sign);

    static Pinables GetByTargetInPinables(const engine::BoxCollider* Target_collider, const Pinables& Pinables);
    static Pinables GetByReferenceInPinables(const engine::BoxCollider* Reference_collider, const Pinables& Pinables);
    static Pinables GetByTargetAndReferenceInPinables(const engine::BoxCollider* Target_collider,
                                                      const engine::BoxCollider* Reference_collider,
                                                      const Pinables& Pinables);
    static bool IsContainedInPinables(const engine::BoxCollider* key_collider,
                                      const engine::BoxCollider* value_collider, const Pinables& Pinables);
    static bool IsReferenceContainedInPinables(const engine::BoxCollider* Reference_collider,
                                               const Pinables& Pinables);

    // The side lists of the sides `reference` is composed of (Left, Right, Bottom, Top order).
    std::vector<Pinables*> GetPinablesFromAnyReference(Ref reference);
    // The first of them; null for Center and non-members.
    Pinables* GetPinables(Ref corner);
    ChainMembers* GetChainMembers(Ref reference);
    float GetFixLenght() const { return chainLenght - sizeableLenght; }
    // Raise `minimalSize` to what the target's children need (not run by construction).
    void InitMinimalSize();
    float GetMinSize(engine::BoxCollider* Target_collider, Ref Target_colliderRef, float minSize);

    void DebugPinables();
    void DebugPinables(Ref corner);
    void DebugChainMembers();
    void DebugChainMembers(Ref corner);

    // The children of one container with their boxes, indexed by side (set-up only).
    struct Layout;

private:
    struct PairIndex;
    std::unique_ptr<PairIndex> index_;              // pairs by reference box, per side
    unsigned generation_ = 0;                       // changes whenever index_ is dropped or rebuilt
    std::vector<std::unique_ptr<Layout>> layouts_;  // the containers' layouts, during set-up only

    bool variable_ = false;  // a chain member's box was resizable at set-up

    Layout& LayoutOf(engine::Node* container);
    unsigned NextStep();
    // Pairs stamped with `step` were pinned already in this step.
    void PinFrom(engine::BoxCollider* reference_collider, Ref corner, engine::BoxCollider* origin, unsigned step);
    struct ChainWalks;
    struct ChainFacts {
        bool variable = false;
        float sizeable = 0, chain = 0;
    };
    static bool ChainedIn(engine::BoxCollider* T, engine::BoxCollider* Rc, Ref corner, ChainWalks& walks,
                          ChainFacts& out);
    static void Apply(const ChainFacts& facts, Piner& member);
    float GetMinSize(engine::BoxCollider* Target_collider, Ref Target_colliderRef, float minSize,
                     std::unordered_set<const engine::BoxCollider*>& passed);
    Pinables* ListOf(int side);
    ChainMembers* MembersOf(int side);
};

}  // namespace Brelum
