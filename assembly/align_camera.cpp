#include "assembly/align_camera.hpp"

namespace Brelum {

ENGINE_TYPE(AlignCamera, Function) {
    r.field("Target", &AlignCamera::Target)
        .field("World", &AlignCamera::World)
        .field("release", &AlignCamera::release)
        .field("viewPort", &AlignCamera::viewPort)
        .method("Trig", &AlignCamera::Trig);
}

}  // namespace Brelum
