// Edge-following resize, rotate and picture-fit blocks: three blocks that
// change a cell's transform while the user works on the authoring side.
//
// ReSizer makes a box follow the edges of another box (the zone) that is
// being resized. Init() records both boxes at the start of the drag; each
// Trig() moves the target by how far the zone's flagged edges moved since
// then, and with two opposite edges flagged stretches it with the zone on
// that axis, its centre moving by the mean of the two displacements.
//
// Rotate turns a cell as the pointer (or a `Source` handle) circles about it.
// Init() takes the pivot (the box's centre, else the cell's position), the
// start direction and the start angle; each Follow() measures the angle from
// the start direction to the current one and turns the cell by what it has
// not yet been turned. About the depth axis the absolute angle can snap to
// the right angles (`magnetism`, within `threshold` degrees); about the
// horizontal axis it does not snap. A start on the pivot itself takes the
// first step's direction as the start direction.
//
// ReSizePicture brings a picture cell to a world scale of one (or to the
// model's scale when it has no parent) and then enlarges a picture smaller
// than `width` by `height` texture pixels until it reaches one of them.
//
// The pointer is the pointer's screen position turned into a world point by
// the camera switcher's main camera.
#pragma once

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class ReSizer : public Function {
public:
    bool Top = false, Left = false, Right = false, Bottom = false;  // zone edges the target follows
    engine::Ref<engine::Collider> Target;  // the box that moves
    engine::Ref<engine::Collider> Zone;    // the box being resized
    Vector3 dir;                           // not used
    Vector3 xmax0, xmin0;                  // target's world bounds at the start
    Vector3 Xmax0, Xmin0;                  // zone's world bounds at the start
    Vector3 dxmax, dxmin;                  // target's bounds displacement since the start
    Vector3 dXmax, dXmin;                  // zone's bounds displacement since the start
    Vector3 H;                             // target's world size at the start
    Vector3 dH;                            // (H + dXmax - dXmin) / H, axis by axis
    Vector3 k0;                            // target cell's local scale at the start
    Vector3 X;                             // zone's position at the start
    Vector3 x;                             // target's position at the start

    void Init();
    void Trig() override;

private:
    bool started_ = false;  // Init() recorded a start
};

class Rotate : public Function {
public:
    bool xRot = false, yRot = false, zRot = true;  // zRot takes precedence; yRot is not used
    engine::Ref<engine::Node> Source;              // optional handle driving the turn
    engine::Ref<engine::Node> Target;              // the cell turned
    float angle = 0;                               // current angle of the drag, degrees
    float angle0 = 0;                              // angle already applied
    Vector3 x0;                                    // start vector from the pivot to the pointer
    Vector3 center;                                // pivot (world)
    float teta0 = 0;                               // the target's start angle about the axis, degrees
    bool magnetism = false;                        // snap to right angles
    float threshold = 5;                           // snapping distance, degrees

    void Init();
    void Follow();
    void Trig() override {}

    // The counter-clockwise angle in degrees, from -90 to 270, that turns the
    // direction of `from` onto that of `to`, both taken in the plane of the
    // components i and j (x-y: 0, 1; y-z: 1, 2).
    static float PlaneAngle(Vector3 from, Vector3 to, int i, int j);
};

class ReSizePicture : public Function {
public:
    engine::Ref<engine::Node> Model;
    engine::Ref<engine::Node> Target;  // carries the sprite renderer
    float height = 500;                // texture pixels
    float width = 750;

    void Trig() override;
};

}  // namespace Brelum
