// The runtime's per-frame passes: work the system does once per frame, after
// every component's per-frame and late steps (the engine's frame-hook phase,
// platform/engine.hpp), such as the transform-change pass that reports the
// cells moved during the frame.
//
// The platform knows nothing of the system's classes: a pass is a plain
// function that a class of the system hands in when it first needs it. The
// passes of the current engine live in one engine service, created on first
// use and gone with its engine; each runs once per frame, in the order in
// which they were first asked for, whatever asks for it again. A pass may
// come with a farewell, run when its engine goes away (after the engine has
// released its scenes, with no callbacks), so that statics which point into
// that engine's objects can let go of them.
#pragma once

#include <vector>

#include "platform/engine.hpp"

namespace Brelum {

class FramePasses : public engine::Service {
public:
    using Pass = void (*)();

    FramePasses();
    ~FramePasses() override;

    // Makes sure `pass` runs once per frame on the current engine (nothing without
    // one), and `farewell`, when given, once when that engine goes away.
    static void Ensure(Pass pass, Pass farewell = nullptr);
    // The passes of the current engine, in running order.
    const std::vector<Pass>& passes() const { return passes_; }

private:
    std::vector<Pass> passes_;
    std::vector<Pass> farewells_;
    int hook_ = 0;
    void run();
};

}  // namespace Brelum
