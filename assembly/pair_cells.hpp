// The cells of an inside-out pair as its fractals name them, for the
// inversion's own files: a fractal without `outside` is its own outside, one
// without `inside` has none. Missing or destroyed objects give none.
#pragma once

#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "runtime/fractal.hpp"

namespace Brelum::pair_cells {

inline fractal* FractalOf(const engine::Node* cell) {
    return engine::IsAlive(cell) ? cell->GetComponent<fractal>() : nullptr;
}

inline engine::BoxCollider* BoxOf(const engine::Node* cell) {
    return engine::IsAlive(cell) ? cell->GetComponent<engine::BoxCollider>() : nullptr;
}

inline engine::Node* OutsideCellOf(const fractal* f) {
    if (!engine::IsAlive(f)) return nullptr;
    const fractal* out = f->outside.get();
    return out ? out->node() : f->node();
}

inline engine::Node* InsideCellOf(const fractal* f) {
    const fractal* in = engine::IsAlive(f) ? f->inside.get() : nullptr;
    return in ? in->node() : nullptr;
}

}  // namespace Brelum::pair_cells
