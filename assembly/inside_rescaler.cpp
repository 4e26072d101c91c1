/*
 * Stretches and shrinks inside boxes around a cell, either by block passes or by a per-frame task.
 * Both Do and UnderneathRescaler take their candidates from InteriorsUnder, and each refit ends in
 * the five-argument ResizeCollider, which computes the bounds and hands them to the Inverter for
 * alignment. Passes of Do overlap: the second frame of one reads subpointedlist and overspeed as
 * the next may have left them. Boxes are held through references and looked up again after each
 * step that could destroy them.
 */
#include "assembly/inside_rescaler.hpp"

#include <algorithm>

#include "assembly/inverter.hpp"
#include "assembly/switch_camera.hpp"
#include "geometry/resize_collider.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

Vector3 Centre(const engine::BoxCollider* box) { return box->bounds().center; }

// Where a world point is on screen, in viewport units; the world point itself
// without a main camera (the speed is then measured in world units).
Vector3 Viewport(Vector3 world) {
    engine::Camera* cam = SwitchCamera::main.get();
    return cam ? cam->WorldToViewportPoint(world) : world;
}

}  // namespace

// Also affects a pass waiting for its second frame: with the list empty it counts no box as still
// under the cell and shrinks them all.
void InsideRescaler::Reset() { subpointedlist.clear(); }

bool InsideRescaler::IsInterior(const engine::BoxCollider* boxCollider, const Varevor::Ability* filter) {
    if (!engine::IsAlive(boxCollider)) return false;
    fractal* f = boxCollider->node()->GetComponent<fractal>();
    if (!f || !f->IsExpanded() || !f->IsInside()) return false;
    return Varevor::Ability_::Is(boxCollider->node(), filter);
}

// A box can't be stretched by itself, nor by a cell that holds it. Without a live cell, any live
// box passes.
bool InsideRescaler::ColliderIsResizableByCell(const engine::BoxCollider* collider, const engine::BoxCollider* cell) {
    if (!engine::IsAlive(collider)) return false;
    if (collider == cell) return false;
    return !(engine::IsAlive(cell) && collider->node()->IsChildOf(cell->node()));
}

void InsideRescaler::ResizeCollider(engine::BoxCollider* boxCollider, engine::BoxCollider* additionalElement,
                                    engine::BoxCollider* exceptedElement, const Varevor::Ability* filter,
                                    float borderWidth) {
    if (!engine::IsAlive(boxCollider)) return;
    ::Brelum::ResizeCollider::Colliders additional, excepted;
    if (engine::IsAlive(additionalElement)) additional.emplace_back(additionalElement);
    if (engine::IsAlive(exceptedElement))
        for (engine::BoxCollider* c : exceptedElement->node()->GetComponentsInChildren<engine::BoxCollider>(false))
            excepted.emplace_back(c);
    // The box's own collider must not count among its contents, otherwise its present size would
    // enter the bounds and it could never shrink.
    excepted.emplace_back(boxCollider);
    const Bounds bounds = ::Brelum::ResizeCollider::ColliderBounds(boxCollider, additional, excepted, filter, borderWidth);
    Inverter::AlignColliderToBounds(boxCollider, bounds);
}

// Used for shrinking back: no extra element is passed, so a cell that merely lay over the box no
// longer counts.
void InsideRescaler::ResizeCollider(engine::BoxCollider* boxCollider, float borderWidth) {
    ResizeCollider(boxCollider, nullptr, nullptr, Assembler::_filterAssemblable.get(), borderWidth);
}

void InsideRescaler::ResizeColliderWithCell(engine::BoxCollider* boxCollider, engine::BoxCollider* cell,
                                            float borderWidth, bool debug) {
    if (debug) Debugger::Log(Cat("Resizing ", boxCollider), Cat("with ", cell), boxCollider);
    // Passed as the additional element, the cell counts even when it is not a child of the box.
    ResizeCollider(boxCollider, cell, nullptr, Assembler::_filterAssemblable.get(), borderWidth);
}

void InsideRescaler::ResizeColliderWithoutCell(engine::BoxCollider* boxCollider, engine::BoxCollider* cell,
                                               float borderWidth, bool debug) {
    if (debug) Debugger::Log(Cat("Resizing ", boxCollider), Cat("ignoring ", cell), boxCollider);
    ResizeCollider(boxCollider, nullptr, cell, nullptr, borderWidth);
}

InsideRescaler::Colliders InsideRescaler::InteriorsUnder(engine::BoxCollider* cell, const Varevor::Ability* filter) {
    Colliders out;
    for (engine::BoxCollider* c : Assembler::GetUnderneathColliders(cell, Vector3::forward(), nullptr, nullptr))
        if (IsInterior(c, filter)) out.push_back(c);
    return out;
}

void InsideRescaler::UnderneathRescaler(engine::BoxCollider* cell, const Varevor::Ability* filter, float borderWidth) {
    if (!engine::IsAlive(cell)) return;
    const Colliders boxes = InteriorsUnder(cell, filter);
    const std::vector<engine::Ref<engine::BoxCollider>> walk(boxes.begin(), boxes.end());
    engine::Ref<engine::BoxCollider> moving(cell);
    for (const auto& r : walk) {
        engine::BoxCollider* b = r.get();
        engine::BoxCollider* c = moving.get();
        if (!b || !c) continue;
        // Narrower than Do: only boxes that hold the cell in the hierarchy are refitted, not those
        // it merely lies over.
        if (ColliderIsResizableByCell(b, c) && c->node()->IsChildOf(b->node()))
            ResizeColliderWithCell(b, c, borderWidth, false);
    }
}

engine::Task InsideRescaler::LaunchUnderneathRescaler(engine::BoxCollider* cellIn, const Varevor::Ability* filterIn,
                                                      float borderWidth, int animation) {
    engine::Ref<engine::BoxCollider> cell(cellIn);
    engine::Ref<Varevor::Ability> filter(const_cast<Varevor::Ability*>(filterIn));
    // Remembers that a filter was given, so that its destruction ends the task; a null filter
    // would otherwise go on and match any inside box.
    const bool filtered = filterIn != nullptr;
    Varevor::Observer centre, size;
    int count = 0;
    for (;;) {
        if (!cell.get() || (filtered && !filter.get())) co_return;
        UnderneathRescaler(cell.get(), filter.get(), borderWidth);
        co_await engine::NextFrame{};
        ++count;
        engine::BoxCollider* c = cell.get();
        if (!c) co_return;
        bool goOn;
        if (animation == 0) {
            const Bounds b = c->bounds();
            // The size is compared only on frames where the centre is unchanged, so a size change
            // that came with a move is noticed once the centre rests, giving one more pass.
            goOn = (centre.OnChange(engine::Value(b.center)) || size.OnChange(engine::Value(b.size))) &&
                   count < kMaxPasses;
        } else {
            // The refit comes before this test: with 3, passes run at counts 0, 1 and 2, then the
            // loop ends.
            goOn = count < animation;
        }
        if (!goOn) break;
    }
    if (count >= kMaxPasses - 1)
        Debugger::LogError(Cat("Stack Overflow in LaunchUnderneathRescaler on ", cell), cell.get());
}

engine::Task InsideRescaler::Do() {
    Reset();
    engine::Ref<engine::BoxCollider> cell = Cell;
    if (!cell.get()) co_return;
    overspeed = false;
    for (engine::BoxCollider* c : InteriorsUnder(cell.get(), filter.get()))
        if (ColliderIsResizableByCell(c, cell.get())) subpointedlist.emplace_back(c);
    if (subpointedlist.empty()) co_return;
    // Copied because the next pass clears and refills the field, while this pass must still visit
    // the boxes it stretched itself.
    const std::vector<engine::Ref<engine::BoxCollider>> pending = subpointedlist;

    // A newly set cell starts from its own centre, so the distance to the former cell is not taken
    // for speed.
    if (Cell_obs.OnChange(engine::Value(static_cast<engine::Object*>(cell.get())))) cell_last_position = Centre(cell.get());
    const float dt = engine::Engine::get().clock.deltaTime();
    // Both points go through the current camera, so a camera pan alone gives no speed. Crossing
    // 0.1 of the view in 0.02 s gives 5, under the default limit of 10; crossing 0.3 gives 15 and
    // sets overspeed. A zero time step counts as standing still.
    Vector3 velocity = dt > 0 ? (Viewport(Centre(cell.get())) - Viewport(cell_last_position)) / dt : Vector3::zero();
    // Viewport z is depth from the camera, not travel on screen.
    velocity.z = 0;
    const float speed = velocity.magnitude();
    if (debug) Debugger::Log(Cat("Velocity", speed), this);
    if (speed > maxVelocity) {
        overspeed = true;
    } else if (speed != 0) {
        // At speed 0 this is skipped, yet boxes stretched earlier keep their size, since they are
        // still listed under the cell.
        for (const auto& r : pending) {
            engine::BoxCollider* b = r.get();
            if (!b || !cell.get()) continue;
            ResizeColliderWithCell(b, cell.get(), borderWidth, debug);
            if (Assembler* a = assembler.get(); a && r.get()) a->ReAssemble(r.get());
        }
    }
    // Read after the stretching, so a shift that re-assembly gives the cell is not taken for
    // travel by the next pass.
    if (cell.get()) cell_last_position = Centre(cell.get());
    co_await engine::NextFrame{};

    for (const auto& r : pending) {
        engine::BoxCollider* b = r.get();
        if (!b) continue;
        // If no newer pass has run, the list is still this pass's own and the boxes stay
        // stretched. A vanished cell or an overspeed, from this pass or a newer one, shrinks them
        // all.
        const bool stillUnder = cell.get() && !overspeed && !subpointedlist.empty() &&
                                std::any_of(subpointedlist.begin(), subpointedlist.end(),
                                            [b](const auto& s) { return s.get() == b; });
        if (stillUnder) continue;
        ResizeCollider(b, borderWidth);
        if (debug) Debugger::Log("Stop insideRescaler", this);
    }
}

// Cell_obs has no entry here, though the last position and overspeed do.
ENGINE_TYPE(InsideRescaler, PFunction) {
    r.field("Cell", &InsideRescaler::Cell)
        .field("subpointedlist", &InsideRescaler::subpointedlist)
        .field("filter", &InsideRescaler::filter)
        .field("maxVelocity", &InsideRescaler::maxVelocity)
        .field("cell_last_position", &InsideRescaler::cell_last_position)
        .field("borderWidth", &InsideRescaler::borderWidth)
        .field("assembler", &InsideRescaler::assembler)
        .field("overspeed", &InsideRescaler::overspeed)
        .method("Do", &InsideRescaler::Do)
        .method("Reset", &InsideRescaler::Reset);
}

}  // namespace Brelum
