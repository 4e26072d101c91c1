// The statics that pointer-driven example scenes leave behind (the camera
// stack, the pointer's and the touch and drag conditions' last hits): reset
// before and after each scene played in process.
#pragma once

#include "assembly/switch_camera.hpp"
#include "blocks/pointer.hpp"
#include "blocks/touch.hpp"

namespace examples {

inline void ResetPointerStatics() {
    Brelum::SwitchCamera::ResetStatics();
    Brelum::MousePointer::ResetStatics();
    Brelum::Touch::ResetStatics();
    Brelum::Drag::ResetStatics();
}

}  // namespace examples
