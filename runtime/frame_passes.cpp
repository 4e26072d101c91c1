#include "runtime/frame_passes.hpp"

#include <algorithm>

namespace Brelum {

FramePasses::FramePasses() {
    hook_ = engine::Engine::get().AddHook(engine::Phase::FrameHooks, [this] { run(); });
}

FramePasses::~FramePasses() {
    if (engine::Engine* e = engine::Engine::current()) e->RemoveHook(hook_);
    for (Pass f : farewells_) f();
}

void FramePasses::Ensure(Pass pass, Pass farewell) {
    engine::Engine* e = engine::Engine::current();
    if (!e || !pass) return;
    auto& self = e->service<FramePasses>();
    if (std::find(self.passes_.begin(), self.passes_.end(), pass) != self.passes_.end()) return;
    self.passes_.push_back(pass);
    if (farewell) self.farewells_.push_back(farewell);
}

void FramePasses::run() {
    // Index walk: a pass may ask for another, which then runs from the next frame on.
    const size_t n = passes_.size();
    for (size_t i = 0; i < n; ++i) engine::Engine::Guard("frame pass", nullptr, passes_[i]);
}

}  // namespace Brelum
