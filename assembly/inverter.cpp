#include "assembly/inverter.hpp"

#include "runtime/fractal.hpp"

namespace Brelum {

bool Inverter::IsInInsideOf(const engine::Node* cell, const engine::Node* reference) {
    if (!engine::IsAlive(cell) || !engine::IsAlive(reference)) return false;
    const fractal* f = reference->GetComponent<fractal>();
    if (!f) return false;
    const fractal* in = f->inside.get();
    if (!in) return false;
    const fractal* out = f->outside.get() ? f->outside.get() : f;
    const engine::Node* inCell = in->node();
    const engine::Node* outCell = out->node();
    if (cell == inCell || cell == outCell) return false;
    if (!cell->IsChildOf(inCell)) return false;
    if (!f->IsExpanded()) return true;
    return !cell->IsChildOf(outCell);
}

bool Inverter::IsInternal(const engine::BoxCollider* box, const engine::BoxCollider* reference) {
    if (!engine::IsAlive(box) || !engine::IsAlive(reference)) return false;
    const engine::Bounds b = box->bounds();
    const engine::Bounds r = reference->bounds();
    if (b.max().z <= r.min().z) return false;  // entirely in front of the reference's top face
    const engine::Node* cell = box->node();
    const engine::Node* ref = reference->node();
    return cell->IsChildOf(ref) && !IsInInsideOf(cell, ref);
}

}  // namespace Brelum
