// Drag-to-move with magnets and restraints: the drag block of the authoring
// tools.
//
// `DragableNG` moves a target box cell with the pointer (or a source cell) on
// chosen axes. Init is invoked by name when a drag starts, Follow (also Trig)
// on every frame of the drag. A pointer drag compensates the main camera's
// own travel since Init, so a camera that pans under a still pointer leaves
// the target where it is. Without a main camera a pointer drag moves nothing.
//
// While the box moves slowly enough (`velocity_threshold`), it snaps to its
// neighbours, MagnetPosition:
//   1. the box underneath: the nearest box cast along +z that holds the whole
//      footprint, else the nearest box collider on the parent cell or above;
//   2. restraints by ability: "Filter Outer Restrainable" keeps the box
//      covering the outside cell of the underneath box's pair,
//      "Filter Restrainable" (or "Filter Restrainive" on the box underneath)
//      keeps it inside the box underneath, on that box's own axes;
//   3. magnets, `magnet` hundredths of an inch: the on-camera children of the
//      box underneath, then that box itself, each met by six anchor passes
//      (edges onto edges, sides against sides, centres onto centres, twice);
//      a cell with "Filter Not Magnetive" is never snapped to;
//   4. the x and y guides (`Alignment`, geometry/alignment.hpp) show the snap
//      line, or are cleared when nothing snapped on their axis.
//
// The static operations are shared with other blocks: the picture cropper
// keeps an image covering its viewport with RestrainPositionInReference.
#pragma once

#include "geometry/alignment.hpp"
#include "geometry/dodovav.hpp"
#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/ability.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class DragableNG : public Function {
public:
    bool x = true, y = true, z = false;  // axes along which the target may move
    engine::Ref<engine::Node> Source;    // followed instead of the pointer when set
    engine::Ref<engine::Node> Target;    // the moved cell; its box collider is the magnetic box
    engine::Ref<engine::Node> xAlignment, yAlignment;  // cells carrying the guide blocks
    float magnet = 10;                   // hundredths of an inch; 0: magnets off
    float velocity_threshold = 0;        // per-frame travel (hundredths of an inch) at which magnets are off; 0: no limit
    engine::Ref<Varevor::Ability> filter_magnet;  // names the magnetic cells
    static inline engine::Ref<Varevor::Ability> _filter_magnet;  // shared by every instance; the last set wins
    bool invertedControls = false;
    bool firedEvent = true, firedEvent_faster = false;  // stored with the settings; unread

    static inline const std::string OuterRestrainable = "Filter Outer Restrainable";
    static inline const std::string Restrainable = "Filter Restrainable";
    static inline const std::string Restrainive = "Filter Restrainive";
    static inline const std::string NotMagnetive = "Filter Not Magnetive";

    void OnEnable() override;
    void Trig() override { Follow(); }
    void Init();
    void Follow();
    void SetStatics();
    // The editor's change step, reached by name ("OnInspectorChange").
    void InspectorChange() { SetStatics(); }
    // The shared filter as a fresh process has it (between runs and tests).
    static void ResetStatics() { _filter_magnet = nullptr; }

    // `magnet` and `max_delta_position`: magnet in hundredths of an inch
    // (converted here), the velocity limit in world units (0: none).
    static Vector3 MagnetPosition(Vector3 position, Vector3 old_position, engine::BoxCollider* collider, float magnet,
                                  float max_delta_position, Alignment* _xAlignment, Alignment* _yAlignment, bool debug);
    static Vector3 MagnetPositionInReference(Vector3 position, const engine::BoxCollider* Target,
                                             const engine::BoxCollider* Reference, float magnet,
                                             Vector3& alignment_position, bool debug);
    static Vector3 MagnetPositionInReference(Vector3 position, const engine::BoxCollider* Target,
                                             const engine::BoxCollider* Reference, float magnet, float percent_Target,
                                             float percent_Reference, Vector3& alignment_position, bool real_cell,
                                             bool debug);
    static Vector3 RestrainPositionInReference(Vector3 position, const engine::BoxCollider* Target,
                                               const engine::BoxCollider* Reference, bool inside, bool debug);
    static Vector3 AvoidCollision(Vector3 position, const engine::BoxCollider* collider,
                                  const engine::BoxCollider* reference, bool debug);
    // The box a dragged box rests in (step 1 above); none for none.
    static engine::BoxCollider* UnderneathBox(engine::BoxCollider* collider);

private:
    engine::Ref<Alignment> _xAlignment, _yAlignment;
    Vector3 x0, dx0, camPos, position0;
};

}  // namespace Brelum
