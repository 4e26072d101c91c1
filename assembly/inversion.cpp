// Inverting a box along depth, and the single-frame expansion and collapse of
// a cell pair built on it.
//
// Inverting a box swaps what lies inside it with what rests on top of it: its
// first-level children whose bottom face lies at or below the level 0.05
// under its top face move toward the camera by its depth and end on top, the
// others move away by its depth and end inside; its depth (envelope) is then
// fitted to the stack that went inside, plus 0.2, its bottom face kept, and
// what ended on top follows its top face. When the stack on top is deeper
// than the box, the box grows first (carrying the stack up) and the children
// cross it afterwards, so that the stack fits inside.
//
// Expanding swaps the pair (the inside object takes the outside object's
// place), fits the inside box to its contents plus `borderWidth`, lifts the
// inside world, lets the boxes that rested on the outside box fall onto what
// now lies under them, inverts the outside box and re-assembles the inside
// world; collapsing closes the nested expanded pairs of the outside part
// first (innermost first), fits the inside box back to the outside footprint,
// swaps the pair back, inverts the outside box back and lets the recorded
// neighbours settle on it again.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "assembly/inverter.hpp"
#include "assembly/pair_cells.hpp"
#include "geometry/align_renderer.hpp"
#include "geometry/resize_collider.hpp"
#include "recognisers/conf.hpp"
#include "recognisers/levitation.hpp"
#include "runtime/cell.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using namespace pair_cells;

namespace {

template <class T>
std::vector<engine::Ref<T>> Refs(const std::vector<T*>& list) {
    return std::vector<engine::Ref<T>>(list.begin(), list.end());
}

}  // namespace

// ---------------- box inversion ----------------

void Inverter::Rotate4D(engine::BoxCollider* boxCollider, Vector3 direction) {
    if (!engine::IsAlive(boxCollider)) return;
    engine::Node* cell = boxCollider->node();
    const Bounds reference = Dodovav::RelativeSimpleBounds(boxCollider, cell);
    // Both lists first: a listener of a move may change the children.
    std::vector<engine::Ref<engine::Node>> plain;
    for (engine::Node* t : GetAllFirstLevelTransforms(cell))
        if (!t->GetComponentInChildren<engine::BoxCollider>(false)) plain.emplace_back(t);
    std::vector<engine::Ref<engine::Node>> boxes;
    std::unordered_set<const engine::Node*> seen;
    for (engine::BoxCollider* c : GetAllFirstLevelBoxColliders(cell))
        if (seen.insert(c->node()).second) boxes.emplace_back(c->node());
    for (const auto& r : plain)
        if (engine::Node* n = r.get()) Dodovav::Rotate4D(n, reference, direction);
    for (const auto& r : boxes)
        if (engine::Node* n = r.get()) Dodovav::Rotate4D(n, reference, direction);
}

void Inverter::AdaptSimpleObjectEnvelop(engine::BoxCollider* boxCollider, const Bounds& bounds, Vector3 direction) {
    if (!engine::IsAlive(boxCollider)) return;
    const Bounds target = Rebound(boxCollider->bounds(), bounds.size, direction);
    ResizeCollider::AlignColliderToBounds(boxCollider, target, false, false, true, true, true, 0);
}

void Inverter::AdaptComposedObjectEnvelop(engine::BoxCollider* boxCollider, Vector3 direction, const Bounds& bounds,
                                          bool debug) {
    if (!engine::IsAlive(boxCollider)) return;
    engine::Ref<engine::BoxCollider> box(boxCollider);
    const Colliders externals = GetExternalBoxColliders(boxCollider);
    const auto movers = Refs(GetExternalTransformsForAdaptingEnvelop(boxCollider, -direction, externals));
    const Vector3 before = Dodovav::GetClosestBoundsPosition(boxCollider->bounds(), -direction);
    AdaptSimpleObjectEnvelop(boxCollider, bounds, direction);
    if (!box.get() || movers.empty()) return;
    const Vector3 after = Dodovav::GetClosestBoundsPosition(boxCollider->bounds(), -direction);
    // A world vector: the top face moved along the world's depth, whatever
    // the movers' own turn.
    const Vector3 move = after - before;
    for (const auto& r : movers) {
        engine::Node* n = r.get();
        if (!n) continue;
        if (debug) Debugger::Log(n->name(), n);
        Dodovav::ApplyWorldTranslation(n, move, true);
    }
}

void Inverter::PhysicInvert(engine::BoxCollider* boxCollider, Vector3 direction, bool debug) {
    if (!engine::IsAlive(boxCollider)) return;
    engine::Ref<engine::BoxCollider> box(boxCollider);
    Bounds envelope = Dodovav::RelativeComposedBounds(GetExternalBoxColliders(boxCollider), boxCollider->node());
    envelope.size.z += 0.2f;
    const float stack = std::fabs(Vector3::Dot(envelope.size, direction));
    const float depth = std::fabs(Vector3::Dot(boxCollider->bounds().size, direction));
    if (stack > depth) {
        if (debug) Debugger::Log("Adapting Envelop first and then Rotating", boxCollider);
        AdaptComposedObjectEnvelop(boxCollider, kInversion, envelope, false);
        if (box.get()) Rotate4D(boxCollider, direction);
    } else {
        if (debug) Debugger::Log("Rotating first and then Adapting Envelop", boxCollider);
        Rotate4D(boxCollider, direction);
        if (box.get()) AdaptComposedObjectEnvelop(boxCollider, kInversion, envelope, false);
    }
}

void Inverter::ApplyVisualInvertion(engine::BoxCollider* reference_boxCollider, const Varevor::Ability* ability,
                                    bool activate) {
    if (!engine::IsAlive(reference_boxCollider)) return;
    // Pre-order over an explicit stack: a box is handled, then the boxes
    // under it, before its next sibling (nested boxes of any depth).
    struct Frame {
        engine::Ref<engine::BoxCollider> reference;
        bool activate;
        std::vector<engine::Ref<engine::BoxCollider>> children;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    auto open = [&](engine::BoxCollider* ref, bool on) {
        stack.push_back({engine::Ref<engine::BoxCollider>(ref), on, Refs(GetAllFirstLevelBoxColliders(ref->node()))});
    };
    open(reference_boxCollider, activate);
    while (!stack.empty()) {
        Frame& top = stack.back();
        engine::BoxCollider* ref = top.reference.get();
        if (!ref || top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        engine::BoxCollider* c = top.children[top.next++].get();
        if (!c) continue;
        const bool shown = top.activate && IsExternal(c, ref);
        if (engine::Node* visual = GetVisualInvertableAbility(c->node(), ability)) visual->SetActive(shown);
        if (engine::IsAlive(c)) open(c, shown);  // `top` is not used past this point
    }
}

void Inverter::PhysicAndVisualInvert(engine::BoxCollider* boxCollider, Vector3 direction,
                                     const Varevor::Ability* filterVisualInvertion, bool debug) {
    if (!engine::IsAlive(boxCollider)) return;
    engine::Ref<engine::BoxCollider> box(boxCollider);
    engine::Ref<Varevor::Ability> filter(const_cast<Varevor::Ability*>(filterVisualInvertion));
    PhysicInvert(boxCollider, direction, debug);
    if (box.get()) ApplyVisualInvertion(boxCollider, filter.get(), true);
}

void Inverter::Cube4DInvertion(engine::BoxCollider* boxCollider) {
    if (!engine::IsAlive(boxCollider)) return;
    if (debug) Debugger::Log(Cat("4D rotation ", boxCollider), boxCollider);
    PhysicAndVisualInvert(boxCollider, kInversion, filterVisualInvertion.get(), debug);
}

void Inverter::Cube4DInvertion(engine::Node* target) {
    fractal* f = FractalOf(target);
    if (!f) return;
    if (engine::BoxCollider* box = BoxOf(OutsideCellOf(f))) Cube4DInvertion(box);
}

void Inverter::AlignColliderToBounds(engine::BoxCollider* boxCollider, const Bounds& bounds) {
    if (!engine::IsAlive(boxCollider)) return;
    ResizeCollider::AlignColliderToBounds(boxCollider, bounds, 1);
    if (engine::IsAlive(boxCollider))
        AlignRenderer::_AlignVisualAlignementChildren(boxCollider, true, true, true, true, false, true);
}

// ---------------- the inside box and the zoning colour ----------------

void Inverter::ResizeInteriorCollider(engine::Node* cell, bool expand) {
    fractal* f = FractalOf(cell);
    if (!f || !InsideCellOf(f)) return;
    engine::BoxCollider* outsideBox = BoxOf(OutsideCellOf(f));
    engine::BoxCollider* insideBox = BoxOf(InsideCellOf(f));
    if (!insideBox) return;
    if (debug) Debugger::Log(Cat("Resizing ", insideBox), insideBox);
    Bounds target = outsideBox ? outsideBox->bounds() : Bounds();
    if (expand) {
        AlignColliderToBounds(insideBox, target);
        target = Dodovav::Extend(Assembler::GetResizedToChildrenBounds(insideBox, outsideBox), borderWidth, true, true,
                                 false);
    }
    AlignColliderToBounds(insideBox, target);
}

void Inverter::SetZonningColor(fractal* f, engine::Color color) {
    if (!engine::IsAlive(f) || !InsideCellOf(f)) return;
    if (engine::SpriteRenderer* s = GetVisualInvertionSpriteRenderer(OutsideCellOf(f))) s->color = color;
    if (engine::SpriteRenderer* s = GetVisualInvertionSpriteRenderer(InsideCellOf(f))) s->color = color;
}

// ---------------- expanding ----------------

void Inverter::Expand(engine::Node* target) {
    if (!engine::IsAlive(target)) return;
    fractal* f = FractalOf(target);
    // An open pair stays as it is: inverting its box again would turn the
    // stack that went inside back out.
    if (f && InsideCellOf(f) && f->IsExpanded()) return;
    engine::Ref<engine::Node> keep(target);
    if (debug) Debugger::Log(Cat("Opening of ", target), target);
    if (f) f->Expand();
    if (!keep.get()) return;
    SetZonningColor(FractalOf(target), expandedColor);
    AddNotTransformable(target);
    ResizeInteriorCollider(target, true);
    if (keep.get()) PhysicExpand(target);
}

void Inverter::PhysicExpand(engine::Node* target) {
    Assembler* service = assembler.get();
    if (!service) {
        Debugger::LogError("Assembler is null in inverter", this);
        return;
    }
    engine::Ref<Assembler> keepService(service);
    engine::Node* outside = Cell::Outside(target);
    engine::BoxCollider* insideBox = BoxOf(Cell::Inside(target));
    if (!insideBox || !outside) return;
    engine::Ref<engine::Node> keepTarget(target), keepOutside(outside);
    engine::Ref<engine::BoxCollider> inside(insideBox);
    Colliders tops;
    if (engine::BoxCollider* outsideBox = BoxOf(outside)) tops = Assembler::GetTopBoxCollidersNoChild(outsideBox);
    const auto topRefs = Refs(tops);

    service->Attract(insideBox);
    for (const auto& r : topRefs) {
        if (!keepService.get()) return;
        if (engine::BoxCollider* b = r.get()) service->Assemble(b);
    }
    if (keepTarget.get()) Cube4DInvertion(target);
    if (keepService.get() && inside.get()) service->Assemble(inside.get());
    if (!keepTarget.get()) return;
    FixLevitation(target);
    if (!keepTarget.get()) return;
    AddInExpandedList(target);
    if (engine::Node* out = keepOutside.get()) {
        Colliders live;
        for (const auto& r : topRefs)
            if (engine::BoxCollider* b = r.get()) live.push_back(b);
        topBoxColliderDict.Set(out, live);
    }
}

// ---------------- collapsing ----------------

void Inverter::Collapse(engine::Node* target) {
    if (!engine::IsAlive(target)) return;
    fractal* f = FractalOf(target);
    // A closed pair stays as it is (see Expand).
    if (f && InsideCellOf(f) && !f->IsExpanded()) return;
    engine::Ref<engine::Node> keep(target);
    RecursiveClose(Cell::Outside(target));
    if (!keep.get()) return;
    ResizeInteriorCollider(target, false);
    if (keep.get()) PhysicCollapse(target);
}

void Inverter::ForEachOpenPairOfOutsidePart(engine::Node* cell, const std::function<void(engine::Node*)>& close) {
    if (!engine::IsAlive(cell)) return;
    if (debug) Debugger::Log(Cat("Recursive Inverting ", cell), cell);
    engine::BoxCollider* box = BoxOf(cell);
    if (!box) return;
    const auto list = Refs(Assembler::GetOnlyAncesters(GetInOutsideBoxColliders(box)));
    engine::Ref<engine::BoxCollider> own(box);
    for (const auto& r : list) {
        engine::BoxCollider* c = r.get();
        if (!c || c == own.get()) continue;
        fractal* f = FractalOf(c->node());
        if (!f || !f->IsExpanded() || !f->IsInside()) continue;
        if (debug) Debugger::Log(Cat(" - ", c), c);
        close(c->node());
        if (!engine::IsAlive(this)) return;
    }
}

void Inverter::RecursiveClose(engine::Node* cell) {
    ForEachOpenPairOfOutsidePart(cell, [this](engine::Node* top) { Collapse(top); });
}

void Inverter::PhysicCollapse(engine::Node* target) {
    if (!engine::IsAlive(target)) return;
    Assembler* service = assembler.get();
    engine::Ref<engine::Node> keepTarget(target);
    engine::Node* outside = Cell::Outside(target);
    engine::Ref<engine::Node> keepOutside(outside);
    if (!service) {
        // Without a stacking service the boxes stay where they are, but the
        // pair is closed again so that it is not left open for good.
        Debugger::LogError("Assembler is null in inverter", this);
        if (fractal* f = FractalOf(target)) f->Collapse();
        if (!keepTarget.get()) return;
        SetZonningColor(FractalOf(target), collapsedColor);
        RemoveNotTransformable(target);
        if (engine::Node* out = keepOutside.get()) topBoxColliderDict.Remove(out);
        RemoveInExpandedList(target);
        return;
    }
    engine::Ref<Assembler> keepService(service);
    engine::Ref<engine::BoxCollider> outsideBox(BoxOf(outside));
    if (fractal* f = FractalOf(target)) f->Collapse();
    if (!keepTarget.get()) return;
    SetZonningColor(FractalOf(target), collapsedColor);
    RemoveNotTransformable(target);
    Cube4DInvertion(target);
    engine::Node* out = keepOutside.get();
    if (out && topBoxColliderDict.Contains(out) && outsideBox.get() && keepService.get())
        service->SmartLiftTopColliders(outsideBox.get(), topBoxColliderDict.Get(out));
    if (keepService.get() && outsideBox.get()) service->Assemble(outsideBox.get());
    if (keepService.get()) service->AssembleSmartLiftedColliders();
    if ((out = keepOutside.get())) topBoxColliderDict.Remove(out);
    if (keepTarget.get()) RemoveInExpandedList(target);
}

// ---------------- re-stacking ----------------

void Inverter::Assemble(engine::BoxCollider* boxCollider) {
    Assembler* service = assembler.get();
    if (!service || !engine::IsAlive(boxCollider)) return;
    if (debug) Debugger::Log(Cat("Assembling ", boxCollider), boxCollider);
    service->ReAssemble(boxCollider);
}

void Inverter::FixLevitation(engine::Node* cell) {
    if (!engine::IsAlive(cell)) return;
    const engine::TypeInfo* levitating = engine::TypeOf<Analytics::isLevitating>();
    const engine::TypeInfo* corrected = engine::TypeOf<Analytics::isLevitating::Corrected>();
    for (const auto& r : Cell::GetPatternsInChildren<Analytics::isLevitating>(cell))
        if (engine::Node* c = r ? r->cell.get() : nullptr) Analytics::Conf::Upgrade(c, levitating, corrected);
}

}  // namespace Brelum
