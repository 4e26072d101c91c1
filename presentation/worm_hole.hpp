// Portal block: the cell's mesh shows the picture of another camera,
// `portal`; pointer hits on the surface are carried into that camera's view.
#pragma once

#include "platform/camera.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class WormHole : public Function {
public:
    engine::Ref<engine::Camera> portal;
    void Trig() override {}
};

}  // namespace Brelum
