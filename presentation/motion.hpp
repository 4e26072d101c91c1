// Step-by-step transform animation: a trajectory of steps between a start and
// an end value, and the motion component that applies one step per frame
// through a transform operation.
//
//   Trajectory::Linear(n)      step i (from 1) is start + i (end - start) / max(n, 1)
//   Motion::LaunchAnimation    one step or fewer: the operation is applied with
//                              the end value at once; more: a motion is added to
//                              the animated object's cell and its step task runs,
//                              one step per frame, removing the motion at its end
//   Motion::NewMotion          adds a motion without running it
//   Motion::_Animate(destroy)  the step task, to be awaited: steps 1 to n (at
//                              least one; one frame per step when there are
//                              several), with `reset` one more frame and then
//                              the start value, and the motion removed when
//                              `destroy` is set
//
// Two transform operations serve the callers that move and resize cells:
//   TransformPosition    a transform (or cell) takes the value as its world
//                        position; a box collider's cell moves so that the
//                        box's world centre reaches it ("position" fired)
//   TransformLossyScale  a transform (or cell) takes the value as its world
//                        scale; a box collider's cell is scaled by the one
//                        ratio that fits the box's world size into the value,
//                        then moved back so that the box keeps its world
//                        centre ("scale" and "position" fired)
// Only the flagged axes change; a missing target or one of another kind is
// left alone.
#pragma once

#include <functional>

#include "platform/math.hpp"
#include "platform/object.hpp"
#include "platform/task.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Trajectory {
public:
    int animation_steps = 1;

    static Trajectory Linear(int animation_steps);
    // At least one step.
    int Steps() const { return animation_steps > 1 ? animation_steps : 1; }
    // The value at step i, counted from 1.
    engine::Vector3 At(int i, engine::Vector3 start, engine::Vector3 end) const;
};

class Motion : public DNA {
public:
    // The operation applied at each step: (animated object, value, x, y, z flags).
    using TransformFunction = std::function<void(engine::Object*, engine::Vector3, bool, bool, bool)>;

    TransformFunction transformFunction;
    Trajectory trajectory;
    engine::Ref<engine::Object> transform_object;  // the animated object
    engine::Vector3 transform_input0;              // the start value
    engine::Vector3 transform_input;               // the end value
    bool x = true, y = true, z = true;
    bool reset = false;    // come back to the start value one frame after the end
    bool running = false;  // the step task is going

    // A motion on the animated object's cell (a component's cell, or the
    // object itself when it is a cell), not running; none without a cell.
    static Motion* NewMotion(TransformFunction transformFunction, Trajectory trajectory, engine::Object* transform_object,
                             engine::Vector3 transform_input0, engine::Vector3 transform_input, bool x, bool y, bool z,
                             bool reset);
    static void LaunchAnimation(TransformFunction transformFunction, Trajectory trajectory,
                                engine::Object* transform_object, engine::Vector3 transform_input0,
                                engine::Vector3 transform_input, bool x, bool y, bool z, bool reset);
    // Starts the step task, which removes the motion at its end.
    void Animate();
    engine::Task _Animate(bool destroy);

    static void TransformPosition(engine::Object* transform_object, engine::Vector3 position, bool x, bool y, bool z);
    static void TransformLossyScale(engine::Object* transform_object, engine::Vector3 lossyScale, bool x, bool y,
                                    bool z);
};

}  // namespace Brelum
