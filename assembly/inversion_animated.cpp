// The toggle over frames: Do() expands a collapsed target and collapses an
// expanded one, animating the inside box and the boxes it holds over
// `animation` frames; with `autoCollapse` the other open branches close while
// the target opens. Also the entry points scene data invokes by name
// (CollapseAll, CollapseLastAnimated, Cube4DInverter, InvertSelection) and
// the per-frame switching of the control widget's animations.
//
// Every task here belongs to the block. The single-frame steps that change
// the hierarchy and the stacks are those of inversion.cpp; this file orders
// them over time (see the timing in assembly/inverter.hpp).
#include <algorithm>

#include "assembly/inside_rescaler.hpp"
#include "assembly/inverter.hpp"
#include "assembly/pair_cells.hpp"
#include "geometry/align_renderer.hpp"
#include "geometry/resize_collider.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using namespace pair_cells;

namespace {

using NodeRefs = std::vector<engine::Ref<engine::Node>>;

bool Holds(const NodeRefs& list, const engine::Node* cell) {
    return std::any_of(list.begin(), list.end(), [cell](const auto& r) { return r.getRaw() == cell; });
}

// Keeps a target in one of the lists of toggles under way for as long as the
// task that made it lives: a task that finishes, fails or is stopped (its
// frame is destroyed) takes its entry out.
class Listed {
public:
    Listed(NodeRefs& list, engine::Node* cell) : list_(list), cell_(cell) { list_.emplace_back(cell); }
    ~Listed() {
        auto it = std::find_if(list_.begin(), list_.end(), [this](const auto& r) { return r.getRaw() == cell_; });
        if (it != list_.end()) list_.erase(it);
    }
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;

private:
    NodeRefs& list_;
    const engine::Node* cell_;
};

std::vector<engine::Ref<fractal>> LiveRefs(const std::vector<fractal*>& list) {
    std::vector<engine::Ref<fractal>> out;
    for (fractal* f : list)
        if (engine::IsAlive(f)) out.emplace_back(f);
    return out;
}

std::vector<fractal*> Live(const std::vector<engine::Ref<fractal>>& list) {
    std::vector<fractal*> out;
    for (const auto& r : list)
        if (fractal* f = r.get()) out.push_back(f);
    return out;
}

}  // namespace

engine::Node* Inverter::ToggleTarget() const {
    engine::Node* t = Target.get();
    return Check::isNull(t) ? node() : t;
}

// ---------------- the toggle ----------------

engine::Task Inverter::Do() {
    engine::Ref<engine::Node> target(ToggleTarget());
    fractal* f = FractalOf(target.get());
    if (!f) co_return;
    if (f->IsExpanded()) {
        co_await CollapseAnimated(target.get(), animation);
        if (engine::IsAlive(this)) InvertSelection();
        co_return;
    }
    InvertSelection();
    if (!target.get() || !(f = FractalOf(target.get()))) co_return;
    if (autoCollapse) StartTask(AutoCollapseAnimated(f, animation), "AutoCollapseAnimated");
    if (target.get()) co_await ExpandAnimated(target.get(), animation);
}

engine::Task Inverter::ExpandAnimated(engine::Node* targetIn, int steps) {
    engine::Ref<engine::Node> target(targetIn);
    if (!target.get()) co_return;
    fractal* f = FractalOf(target.get());
    if (f && InsideCellOf(f) && f->IsExpanded()) co_return;  // open already
    Listed listed(expanding, target.get());
    if (debug) Debugger::Log(Cat("Opening of ", target), target.get());
    if (f) f->Expand();
    if (!target.get()) co_return;
    SetZonningColor(FractalOf(target.get()), expandedColor);
    AddNotTransformable(target.get());
    co_await ResizeInteriorColliderAnimated(target.get(), true, steps);
    if (target.get()) PhysicExpand(target.get());
}

engine::Task Inverter::CollapseAnimated(engine::Node* targetIn, int steps) {
    engine::Ref<engine::Node> target(targetIn);
    // One toggle at a time: a collapse in the middle of this target's
    // expansion or collapse would interleave its re-stacking with the other.
    if (Holds(collapsing, targetIn) || Holds(expanding, targetIn)) {
        Debugger::LogWarning(Cat("Multiple invertion attempts detected for ", targetIn ? targetIn->name() : "null"),
                             targetIn);
        co_return;
    }
    Listed listed(collapsing, targetIn);
    if (!target.get()) co_return;
    if (debug) Debugger::Log(Cat("Closing of ", target), target.get());
    engine::Node* outside = Cell::Outside(target.get());
    if (steps > 0) {
        RecursiveCloseAnimated(outside, steps - 1);
        if (!target.get()) co_return;
        co_await ResizeInteriorColliderAnimated(target.get(), false, steps);
        if (target.get()) PhysicCollapse(target.get());
    } else {
        RecursiveClose(outside);
        if (target.get()) ResizeInteriorCollider(target.get(), false);
        if (target.get()) PhysicCollapse(target.get());
    }
}

void Inverter::RecursiveCloseAnimated(engine::Node* cell, int steps) {
    ForEachOpenPairOfOutsidePart(
        cell, [this, steps](engine::Node* top) { StartTask(CollapseAnimated(top, steps), "CollapseAnimated"); });
}

engine::Task Inverter::CollapseLastAnimated() {
    engine::Ref<engine::Node> target;
    if (fractal* f = FractalOf(Target.get()); f && f->IsExpanded()) target = Target;
    if (!target.get())
        for (auto it = expandedList.rbegin(); it != expandedList.rend(); ++it)
            if (fractal* f = it->get(); f && f->IsExpanded()) {
                target = engine::Ref<engine::Node>(f->node());
                break;
            }
    if (target.get()) co_await CollapseAnimated(target.get(), animation);
    if (engine::IsAlive(this)) InvertSelection();
}

engine::Task Inverter::AutoCollapseAnimated(fractal* toExpandIn, int steps) {
    engine::Ref<fractal> toExpand(toExpandIn);
    if (!toExpand.get()) co_return;
    std::vector<fractal*> others;
    for (fractal* f : Live(expandedList)) {
        engine::Node* target = toExpand->node();
        if (IsChildOfOutside(f, target) || IsChildOfInside(f, target)) continue;  // an open pair around it
        if (IsChildOfOutside(toExpand.get(), f->node())) continue;                // part of the box being opened
        if (!IsChildOfInside(toExpand.get(), f->node())) others.push_back(f);
    }
    co_await CollapseListAnimated(GetOnlyAncesters(others), steps);
}

engine::Task Inverter::CollapseListAnimated(std::vector<fractal*> list, int steps) {
    const auto walk = LiveRefs(GetOnlyAncesters(list));
    for (const auto& r : walk) {
        fractal* f = r.get();
        if (!f || !f->IsExpanded()) continue;
        co_await CollapseAnimated(f->node(), steps);
        if (!engine::IsAlive(this)) co_return;
    }
}

void Inverter::CollapseAll() {
    const auto walk = LiveRefs(GetOnlyAncesters(Live(expandedList)));
    for (const auto& r : walk) {
        fractal* f = r.get();
        if (!f || !f->IsExpanded()) continue;
        Collapse(f->node());
        if (!engine::IsAlive(this)) return;
    }
    InvertSelection();
}

// ---------------- animated resizing ----------------

engine::Task Inverter::ResizeInteriorColliderAnimated(engine::Node* cell, bool expand, int steps) {
    fractal* f = FractalOf(cell);
    if (!f || !InsideCellOf(f)) co_return;
    engine::Ref<engine::BoxCollider> outsideBox(BoxOf(OutsideCellOf(f)));
    engine::Ref<engine::BoxCollider> insideBox(BoxOf(InsideCellOf(f)));
    if (!insideBox.get()) co_return;
    if (debug) Debugger::Log(Cat("Resizing ", insideBox), insideBox.get());
    Bounds target = outsideBox.get() ? outsideBox->bounds() : Bounds();
    if (expand) {
        AlignColliderToBounds(insideBox.get(), target);
        if (!insideBox.get()) co_return;
        target = Dodovav::Extend(Assembler::GetResizedToChildrenBounds(insideBox.get(), outsideBox.get()),
                                 borderWidth, true, true, false);
    }
    // A trajectory of one step applies its end value at once and a motion of
    // one step never comes back: a collapse would leave the interior boxes at
    // a tenth of their size. The interior boxes move only over several steps.
    if (steps > 1 && outsideBox.get()) {
        const Trajectory trajectory = Trajectory::Linear(steps);
        const Bounds outer = outsideBox->bounds();
        const Bounds small(outer.center, outer.size * 0.1f);
        const Varevor::Ability* only = filterVisualAnimation.get();
        for (engine::BoxCollider* c : GetInteriorChildColliders(insideBox.get(), outsideBox.get())) {
            if (only && !Varevor::Ability_::Is(c->node(), only)) continue;
            AnimateBounds(c, small, trajectory, expand);
        }
    }
    if (insideBox.get()) co_await AlignColliderToBoundsAnimated(insideBox.get(), target, steps);
}

void Inverter::AnimateBounds(engine::BoxCollider* boxCollider, const Bounds& bounds, const Trajectory& trajectory,
                             bool reversedWay) {
    if (!engine::IsAlive(boxCollider)) return;
    const Bounds present = boxCollider->bounds();
    const bool reset = !reversedWay;
    const Vector3 sizeFrom = reversedWay ? bounds.size : present.size;
    const Vector3 sizeTo = reversedWay ? present.size : bounds.size;
    const Vector3 centreFrom = reversedWay ? bounds.center : present.center;
    const Vector3 centreTo = reversedWay ? present.center : bounds.center;
    engine::Ref<engine::BoxCollider> box(boxCollider);
    Motion::LaunchAnimation(&Motion::TransformLossyScale, trajectory, boxCollider, sizeFrom, sizeTo, true, true, false,
                            reset);
    if (box.get())
        Motion::LaunchAnimation(&Motion::TransformPosition, trajectory, boxCollider, centreFrom, centreTo, true, true,
                                false, reset);
}

engine::Task Inverter::AlignColliderToBoundsAnimated(engine::BoxCollider* boxIn, Bounds bounds, int steps) {
    engine::Ref<engine::BoxCollider> box(boxIn);
    if (!box.get()) co_return;
    if (debug)
        Debugger::Log("Updating " + box->name() + " envelopp", " -> was : " + engine::ToString(box->bounds()),
                      box.get());
    StartTask(AlignRenderer::_AlignRendererAnimated(box.get(), true, true, true, true, false),
              "_AlignRendererAnimated");
    if (!box.get()) co_return;
    StartTask(InsideRescaler::LaunchUnderneathRescaler(box.get(), nullptr, borderWidth, 0), "LaunchUnderneathRescaler");
    if (!box.get()) co_return;
    co_await ResizeCollider::AlignColliderToBoundsAnimated(box.get(), bounds, steps);
    if (box.get() && debug) Debugger::Log(" -> is : " + engine::ToString(box->bounds()), box.get());
}

// ---------------- widening an inverted box ----------------

void Inverter::Cube4DInverter() {
    engine::Ref<engine::Node> target = Target;
    if (!target.get()) return;
    Cube4DInvertion(target.get());
    if (target.get()) ExtraBounds(target.get(), 10);
    if (target.get()) Assemble(BoxOf(Cell::Outside(target.get())));
}

void Inverter::ExtraBounds(engine::Node* cell, float extraBounds) {
    engine::BoxCollider* box = BoxOf(cell);
    if (!box) return;
    const Bounds target = Dodovav::Extend(box->bounds(), extraBounds, true, true, false);
    StartTask(AlignColliderToBoundsAnimated(box, target, 10), "AlignColliderToBoundsAnimated");
}

// ---------------- the control widget ----------------

void Inverter::Update() {
    WidgetAnimator* widget = widgetAnimator.get();
    engine::Node* target = Target.get();
    fractal* f = FractalOf(target);
    if (!widget || !f) return;
    if (f->IsExpanded()) {
        if (SpriteAnimator* collapse = collapse_spriteAnimator.get()) {
            widget->onEnterAnimation = engine::Ref<SpriteAnimator>(collapse);
            widget->onExitAnimation = expand_spriteAnimator;
        }
    } else if (SpriteAnimator* expand = expand_spriteAnimator.get()) {
        widget->onEnterAnimation = engine::Ref<SpriteAnimator>(expand);
        widget->onExitAnimation = collapse_spriteAnimator;
    }
    if (Target_Obs.OnChange(engine::Value(static_cast<engine::Object*>(target)))) widget->Init();
}

}  // namespace Brelum
