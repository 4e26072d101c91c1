// Camera blocks: small blocks that act on cameras around switching and fitting.
//
//   Zoom         one step scales a world (`Target`) by 1 + `zoom` x `sense`
//                on x and y, refits the camera, and moves the world back so
//                that the point under the pointer stays under it (or, with a
//                `ZoomTarget`, so that the focus box scales about the camera);
//                "zoom" is fired on the world. `In` and `Out` choose the sense.
//   Recenter     a frame-stepped glide of a camera cell onto the assemblable
//                boxes of a part of a world, rescaling the camera cell by the
//                reference cube's share of the world box; the camera's aligner
//                runs once per frame while the glide goes on.
//   MiniMap      opens and closes up to three nested levels of a map, by its
//                operations or by the one-shot command "LV2" / "LV3" in `cmd`,
//                and each frame sizes its overview camera from the map's height.
//   CameraGlass  scales the cells a camera carries by its orthographic size
//                over `refsize`, so they keep their size on screen, and puts a
//                backdrop just inside the far plane.
//   tutu         before its camera renders, cuts the camera's picture to a
//                rectangle of the screen: the camera draws, inside the
//                rectangle, the part of its full-screen picture that falls
//                there (cut, not squeezed).
//
// World moves that compensate a change (the zoom's) are world vectors and are
// applied in world space, whatever the moved cell's rotation. Degenerate
// settings that the arithmetic cannot serve (a map height range of zero, a
// scissor rectangle of no area, a world box of no size) leave the camera as it
// was instead of writing an infinite or undefined value.
#pragma once

#include <string>

#include "platform/camera.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Zoom : public Function {
public:
    engine::Ref<engine::Node> Target;          // the world being zoomed
    engine::Ref<engine::Camera> cam;           // missing: the main camera
    engine::Ref<engine::Collider> ZoomTarget;  // optional focus box
    float SizeMin = 1;      // zooming in is refused below this orthographic size
    float SizeMax = 10000;  // zooming out is refused above it
    float zoom = 0.1f;      // the step

    void Trig() override;
    void In() { sense = -1; }
    void Out() { sense = 1; }
    int Sense() const { return sense; }

private:
    engine::Ref<engine::Camera> _cam;  // the camera of the last step
    int sense = 1;
};

class Recenter : public PFunction {
public:
    engine::Ref<engine::Node> World;   // holds the target; its box gives the reference size
    engine::Ref<engine::Node> Target;  // missing or outside World: World
    engine::Ref<engine::Camera> camera;
    bool zoom = true;             // also rescale the camera cell
    float oversizeFactor = 0.75f; // share of the world box the target should fill
    float defaultRefSize = 50;    // edge of the reference cube
    int animation = 10;           // steps, one per frame
    bool forceRefSize = true;     // always use the reference cube for the size

    engine::Task Do() override;
};

class MiniMap : public Function {
public:
    engine::Ref<engine::Node> LV1;   // the map; its local y drives the overview size
    engine::Ref<engine::Node> LV2;
    engine::Ref<engine::Node> LV30;  // shown while level 2 is open, moved by level 3
    engine::Ref<engine::Node> LV3;
    engine::Vector3 LV1posit{1, 1, 1};  // LV1's local position while level 2 is open
    engine::Vector3 LV2scale{1, 1, 1};  // a stored setting; nothing applies it
    engine::Vector3 LV3in{0, 0, 0};     // LV30's local position while level 3 is closed
    engine::Vector3 LV3out{100, 0, 0};  // and while it is open
    bool LV2State = false;
    bool LV3State = false;
    engine::Ref<engine::Camera> EagleEye;  // the overview camera
    float zMin = 0, zMax = 1;  // range of LV1's local y
    float kMin = 0, kMax = 1;  // range of the overview's orthographic size
    float k = 0;               // output: the last size given to the overview
    std::string cmd;           // one-shot: "LV2" or "LV3"

    void Trig() override {}
    void Update() override;

    void SwitchLV2();
    void OpenLV2();
    void CloseLV2();
    void SwitchLV3();
    void OpenLV3();
    void CloseLV3();
};

class CameraGlass : public Function {
public:
    engine::Ref<engine::Camera> cam;
    float refsize = 50;
    float offset = 0.001f;  // how far inside the far plane the backdrop sits
    engine::Ref<engine::Node> background;

    void Trig() override;
};

class tutu : public engine::Component {
public:
    engine::Ref<engine::Camera> camera;
    engine::Rect scissorRect{0, 0, 1, 1};

    void OnPreRender() override;
    // Cuts the camera's picture to `r` (clamped to the unit square). A
    // rectangle left with no width or height leaves the camera as it was.
    static void SetScissorRect(engine::Camera* cam, engine::Rect r);
    // The camera's rectangle before the last application; never restored.
    engine::Rect Mem() const { return mem; }

private:
    engine::Rect mem;
};

}  // namespace Brelum
