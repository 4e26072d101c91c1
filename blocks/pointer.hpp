// Pointer hit: the box collider under the pointer and the cell that carries it.
//
// The cameras look along world +z, so a smaller z is nearer to the viewer;
// "below" a box means further along +z. MousePointer samples the pointer
// once per frame for all its instances, casting a ray through every active
// camera (SwitchCamera::activeCameras, highest depth first) and taking the
// first acceptable collider along it, the one whose bounds begin at the
// smallest z (acceptable: any, while no interceptable filter is published;
// else a cell with the filter's ability, or one whose fractal shows it as
// other than an instance). MousePointerFiltered casts its own ray per instance, skips
// colliders by ability texts and follows a portal surface into the camera it
// shows; EnlargedMousePointer sweeps a cube instead of a thin ray. Laser
// finds the collider behind a pointed one along the main camera's view,
// SubPointed the one below it.
//
// Every pointer is a condition, evaluated by its cell's condition protocol
// (as a rule a heartbeat child makes that once per frame); isPointing()
// answers the last evaluation without evaluating again.
#pragma once

#include <string>

#include "blocks/controls.hpp"
#include "platform/physics.hpp"
#include "runtime/observer.hpp"
#include "runtime/ability.hpp"

namespace Brelum {

class Movable : public Controllable {
public:
    engine::Ref<engine::Collider> pointed;  // the collider pointed at
    engine::Ref<engine::Node> Cell;         // the cell carrying `pointed`
    // The frame's shared sample, written only by MousePointer.
    static engine::Ref<engine::Collider> static_pointed;
    static engine::Ref<engine::Node> static_Cell;

    bool isPointing() override = 0;
};

class MousePointer : public Movable {
public:
    static bool onStatic;
    static Varevor::Observer frame_obs;

    // The collider under the pointer through the active cameras, or none.
    static engine::Collider* Hit();
    // The first acceptable collider along the ray, or none.
    static engine::Collider* GetPointable(const engine::Ray& ray, float maxDistance, const Varevor::Ability* filter);
    // Takes the frame's shared sample.
    static void isOnStatic();
    // The pointer lies on the screen, edges included.
    static bool IsMouseInsideScreen();
    // The shared sample as a fresh process has it (between runs and tests).
    static void ResetStatics();

    bool isOn() override;
    bool isPointing() override { return on; }
};

class MousePointerFiltered : public Movable {
public:
    std::string filterPointable;
    std::string filterNotPointable;

    bool isOn() override;
    bool isPointing() override { return on; }

private:
    bool evaluate();
    bool rejected(engine::Node* cell) const;
};

class EnlargedMousePointer : public Movable {
public:
    float Enlargement = 0;  // half the edge of the swept cube, world units
    engine::Ref<engine::Node> Reference_Enlargement;
    std::string filterPointable;
    std::string filterNotPointable;

    engine::Collider* Hit();
    static bool IsMouseInsideScreen() { return MousePointer::IsMouseInsideScreen(); }
    bool isOn() override;
    bool isPointing() override { return on; }

private:
    bool passes(engine::Node* cell) const;
};

class Laser : public Function {
public:
    engine::Ref<engine::Node> overrideTarget;
    engine::Ref<engine::Collider> pointed;
    engine::Ref<engine::Collider> subpointed;

    void Trig() override;
    // The first hit along the main camera's forward direction from `start` that is not `pointed`.
    engine::RaycastHit LaunchLaser(engine::Vector3 start);
};

class SubPointed : public Function {
public:
    engine::Ref<engine::BoxCollider> pointed;
    engine::Ref<engine::Collider> subpointed;
    bool hasMatched = false;
    void Trig() override;
};

}  // namespace Brelum
