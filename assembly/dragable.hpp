// Drag-to-move: a target cell follows the pointer (or a source cell).
//
//   Dragable     the older drag block: chosen axes with the grab offset kept,
//                limits on the world y, inertia after release, stairs, and a
//                roll (wheel) mode in which the target turns about its x axis,
//                snaps to one of `cycle` positions and reports the input field
//                that faces the viewer
//
// The scene binds the entry points to pointer events and invokes them by
// name: Init when the pointer goes down, Follow (also Trig) on every frame of
// the drag, Slide on every frame (it acts only in frames without a drag step:
// Follow sets `handled`, Slide clears it), and CenterOn, ResetTop,
// ResetBottom and UpdateFramerate on demand.
//
// The pointer world point is the pointer's screen position converted by the
// camera switcher's main camera. Without a main camera a drag that follows
// the pointer moves nothing (a drag that follows `Source` still works).
//
// Frame rate: the application's target frame rate is the engine clock's
// `targetFrameRate`, one recorded value that every writer sets (the last one
// wins). The block raises it to 300 while a drag or slide is under way and
// drops it to 5 when an inertia slide comes to rest.
//
// Degenerate inputs: a frame that lasted no time keeps the previous velocity
// (no division by zero); a slide whose last drag step has no length ends at
// once; a `cycle` of 0, or one above 360 (no whole degree per position),
// snaps and selects nothing.
#pragma once

#include <string>

#include "platform/math.hpp"
#include "platform/node.hpp"
#include "runtime/clock.hpp"
#include "runtime/dna.hpp"

namespace engine {
class Camera;
}

namespace Brelum {

class Dragable : public Function {
public:
    bool x = true, y = true, z = false;  // axes along which the target may move
    float posX = 0, posY = 0;            // outputs: the last dragged position
    float min = 0, max = 0;              // limits of the target's world y; both non-zero to act
    float depth = 6;                     // stored with the settings; unread
    int n = 1;                           // roll mode: index of the facing position plus 1
    bool hasMoved = false;               // the pointer travelled more than `threshold` pixels
    float threshold = 0.1f;              // pixels
    engine::Ref<engine::Node> Source;    // followed instead of the pointer when alive
    engine::Ref<engine::Node> Target;    // moved or turned
    engine::Vector3 Offset;              // added to the followed point
    bool stairs = false;
    float step = 100;                    // stair step length (world units)
    float f = 0;                         // stairs: distance from the start modulo `step`
    bool inertia = false;
    engine::Vector3 velocity;            // per second
    float friction = 1000;               // deceleration per second along the drag direction
    engine::Vector3 direction;           // the last drag step
    float maxvelocity = 500;
    float minvelocity = 0;               // the slide stops at or below this velocity along the direction
    bool handled = false;                // a drag step happened since the last Slide
    bool roll = false;
    int cycle = 10;                      // snap positions per turn
    float scale = 1;                     // roll: degrees per world unit of vertical pointer travel
    float magnetism = 0;                 // stored with the settings; unread
    std::string selected;                // roll: the text of the facing input field
    std::string forceselected;           // the text CenterOn turns to the viewer
    bool resetTop = false, resetBottom = false;  // one-shot requests served by the next Slide

    static constexpr int kBoostedFrameRate = 300;
    static constexpr int kRestingFrameRate = 5;
    static constexpr float kApplyTolerance = 0.001f;

    void Trig() override { Follow(); }
    void Init();
    void Follow();
    void Slide();
    void Reset();
    void ResetTop();
    void ResetBottom();
    void ApplyPosition();
    void CenterOn();
    void UpdateFramerate(int framerate);

    // Angle about x of a rotation, in degrees: 2 atan2(qx, qw).
    static float AngleAboutX(const engine::Quaternion& q);

private:
    engine::Vector3 x0, dx0, r0, mouse0;
    engine::Vector3 position;
    bool isBoosted = true;
    Analytics::Clock clock_;

    bool TargetAlive() const;
    bool SourceAlive() const;
    void SetFrameRate(int rate);
    void Snap();
    void Select();
};

}  // namespace Brelum
