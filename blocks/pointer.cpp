/*
 * Finds the collider and cell under the pointer, or beyond a known box, by casting rays and boxes
 * through the physics service, and leaves them in the fields of the asking block. The pointer
 * conditions go through the active cameras in list order and stop at the first one that yields a
 * hit. MousePointer does this once per frame and shares the answer through statics, which
 * ResetStatics() clears; the filtered and enlarged pointers cast again on each isOn(). Laser and
 * SubPointed work from Trig() and look for the next box past the one in their pointed field.
 */
#include "blocks/pointer.hpp"

#include <algorithm>
#include <exception>

#include "assembly/switch_camera.hpp"
#include "geometry/dodovav.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/render.hpp"
#include "presentation/worm_hole.hpp"
#include "recognisers/filter_interceptable.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"

namespace Brelum {

engine::Ref<engine::Collider> Movable::static_pointed;
engine::Ref<engine::Node> Movable::static_Cell;
bool MousePointer::onStatic = false;
Varevor::Observer MousePointer::frame_obs;

namespace {

// Null without a running engine, so callers test the result before casting.
engine::Physics* CurrentPhysics() {
    engine::Engine* e = engine::Engine::current();
    return e ? &e->service<engine::Physics>() : nullptr;
}

int FrameNumber() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->clock.frameCount() : 0;
}

// Aliveness is tested first, so a camera that fails it is not asked for its state.
bool Usable(const engine::Camera* cam) { return engine::IsAlive(cam) && cam->isActiveAndEnabled(); }

// A hit without a collider sorts as if it began at z = 0.
float MinZ(const engine::RaycastHit& h) { return h.collider ? h.collider->bounds().min().z : 0.0f; }

// Hits ordered by where their collider's bounds begin along z (stable).
void SortByMinZ(std::vector<engine::RaycastHit>& hits) {
    // The order follows the bounds, not the hit distance: a deep box beginning at z = 1 comes
    // before a thin one at z = 2. Hits with equal starts keep the order physics gave them.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const engine::RaycastHit& a, const engine::RaycastHit& b) { return MinZ(a) < MinZ(b); });
}

}  // namespace

// ---------------- MousePointer ----------------

void MousePointer::ResetStatics() {
    static_pointed.reset();
    static_Cell.reset();
    onStatic = false;
    // Emptying the remembered frame number makes the next isOn() look again. Otherwise a restarted
    // frame counter could meet the number last seen, and the cleared answer would stand.
    frame_obs.previous = engine::Value();
}

engine::Collider* MousePointer::GetPointable(const engine::Ray& ray, float maxDistance,
                                             const Varevor::Ability* filter) {
    engine::Physics* physics = CurrentPhysics();
    if (!physics) return nullptr;
    // All hits are collected, not just the nearest, because the first ones may fail the filter and
    // the search must go on behind them.
    std::vector<engine::RaycastHit> hits = physics->RaycastAll(ray, maxDistance);
    SortByMinZ(hits);
    for (const engine::RaycastHit& h : hits) {
        engine::Node* cell = h.node();
        if (!cell) continue;
        // Without a living filter, the first hit that has a node wins.
        if (!engine::IsAlive(filter) || Varevor::Ability_::Is(cell, filter)) return h.get();
        // A cell shown as a class or a meta level (not an instance) stays pointable.
        if (const fractal* f = cell->GetComponent<fractal>(); f && f->systemicState != SystemicState::Instance)
            return h.get();
    }
    return nullptr;
}

engine::Collider* MousePointer::Hit() {
    if (!SwitchCamera::activeCameras) return nullptr;
    engine::Vector3 mouse = Pointer::ScreenPosition();
    // Read once, so every camera in this search applies the same filter.
    const Varevor::Ability* filter = Analytics::FilterInterceptable::_variable.get();
    for (const auto& ref : *SwitchCamera::activeCameras) {
        engine::Camera* cam = ref.get();
        if (!Usable(cam)) continue;
        engine::Vector3 vp = cam->ScreenToViewportPoint(mouse);
        // Viewport coordinates run from 0 to 1 across the camera's view; outside it this camera
        // cannot be pointing. Written as a negated range test, it also turns away NaN coordinates,
        // which would pass a test for being outside.
        if (!(vp.x >= 0 && vp.x <= 1 && vp.y >= 0 && vp.y <= 1)) continue;
        engine::Ray ray = cam->ViewportPointToRay(vp);
        // The ray covers the depth between the clip planes. A camera with no acceptable hit hands
        // over to the next one in the list.
        if (engine::Collider* c = GetPointable(ray, cam->farClipPlane - cam->nearClipPlane, filter)) return c;
    }
    return nullptr;
}

void MousePointer::isOnStatic() {
    if (!SwitchCamera::activeCameras) {
        // Without a camera list only the flag changes; the last collider and cell are kept, so
        // onStatic is what tells whether they are current.
        onStatic = false;
        return;
    }
    engine::Collider* hit = Hit();
    // Assigned on a miss as well, which clears it. The collider, the cell and the flag thus change
    // together once a search has run.
    static_pointed = hit;
    if (hit) {
        static_Cell = hit->node();
        onStatic = true;
    } else {
        onStatic = false;
        static_Cell.reset();
    }
}

bool MousePointer::IsMouseInsideScreen() {
    engine::Engine* e = engine::Engine::current();
    if (!e) return false;
    const engine::Input& in = e->service<engine::Input>();
    engine::Vector3 p = in.mousePosition();
    // Both edges count as inside, so a position equal to the width or height is accepted.
    return p.x >= 0 && p.x <= static_cast<float>(in.screenWidth()) && p.y >= 0 &&
           p.y <= static_cast<float>(in.screenHeight());
}

bool MousePointer::isOn() {
    // The first pointer asked in a frame does the cast, and the others copy its answer. Mouse
    // movement within the same frame is therefore not seen.
    if (frame_obs.OnChange(FrameNumber())) isOnStatic();
    Cell = static_Cell;
    pointed = static_pointed;
    on = onStatic;
    return onStatic;
}

// ---------------- MousePointerFiltered ----------------

bool MousePointerFiltered::rejected(engine::Node* cell) const {
    // An empty filter sets no condition. A cell is rejected when it lacks the wanted ability or
    // has the unwanted one, so with both filters set it must satisfy both.
    if (!filterPointable.empty() && !Varevor::Ability_::Is(cell, filterPointable)) return true;
    if (!filterNotPointable.empty() && Varevor::Ability_::Is(cell, filterNotPointable)) return true;
    return false;
}

bool MousePointerFiltered::evaluate() {
    engine::Physics* physics = CurrentPhysics();
    // Holds the last box really met, even after the walk below has run past everything. Its point
    // is where the next ray starts and what the portal mapping uses.
    engine::RaycastHit last;
    if (SwitchCamera::activeCameras && physics) {
        engine::Vector3 mouse = Pointer::ScreenPosition();
        for (const auto& ref : *SwitchCamera::activeCameras) {
            engine::Camera* cam = ref.get();
            if (!Usable(cam)) continue;
            engine::Ray ray = cam->ScreenPointToRay(mouse);
            engine::RaycastHit hit;
            physics->Raycast(ray, hit);
            // A miss also writes pointed, so when each usable camera misses, the null test after
            // the loop turns the condition off.
            pointed = hit.get();
            if (!hit) continue;
            last = hit;
            // Walk down through the rejected boxes along the same line. A ray
            // that meets the rejected box again (one without depth, or a hit
            // point rounded short of its face) starts again beyond its far side.
            for (int guard = 0; pointed.get() && rejected(pointed->node()) && guard < 4096; ++guard) {
                // Kept in a local because pointed is cleared before the step past this box, which
                // still needs its bounds.
                engine::Collider* r = pointed.get();
                if (debug) {
                    Debugger::Log(Cat("Laser filter rejected ", r), node());
                    if (!filterPointable.empty()) Debugger::Log(" -> has no Ability Pointable", node());
                    if (!filterNotPointable.empty()) Debugger::Log(" -> has Ability Not Pointable", node());
                }
                pointed.reset();
                // The next ray starts one box depth beyond the hit point: a hit at z = 2 on a box
                // 3 deep restarts at z = 5. x and y remain those of the ray's origin, which stays
                // on the same line when the ray runs along z.
                float z = last.point.z + r->bounds().size.z;
                ray = engine::Ray(engine::Vector3(ray.origin.x, ray.origin.y, z), ray.direction);
                engine::RaycastHit next;
                physics->Raycast(ray, next);
                if (next && next.get() == r) {
                    // The small offset puts the start clear of the far face, so the same box is
                    // not met a third time.
                    ray = engine::Ray(engine::Vector3(ray.origin.x, ray.origin.y, r->bounds().max().z + 1e-4f),
                                      ray.direction);
                    // Emptied first, so that the rejected box cannot survive in next if the second
                    // cast misses.
                    next = engine::RaycastHit();
                    physics->Raycast(ray, next);
                }
                pointed = next.get();
                // A miss leaves last alone; pointed being null is what records that nothing
                // acceptable was found.
                if (next) last = next;
            }
            if (debug) {
                Debugger::Log(Cat("Laser from ", cam, "[", cam->depth, "]"), node());
                Debugger::Log(Cat("Laser on ", last.get()), node());
            }
            // The first camera with any hit decides, even if all its boxes were rejected; later
            // cameras are not tried.
            break;
        }
    }
    if (Check::isNull(pointed)) {
        on = false;
        Cell.reset();
        return false;
    }
    Cell = pointed->node();
    // A portal surface carries the hit into the view of the camera it shows.
    if (auto* hole = Cell->GetComponent<WormHole>()) {
        engine::Camera* portal = hole->portal.get();
        auto* renderer = Cell->GetComponent<engine::MeshRenderer>();
        if (portal && renderer && physics && last) {
            engine::Bounds rb = renderer->bounds();
            // Turns the hit point into a fraction of the surface: on one running from x = 2 to x =
            // 6, a hit at x = 3 gives 0.25. That fraction is then used as the viewport position in
            // the portal's camera.
            engine::Vector3 vp = Dodovav::div(last.point - rb.min(), rb.size);
            if (debug) Debugger::Log(Cat("WormHoleViewport = ", engine::ToString(vp)), node());
            // Only the place across the surface selects the ray, so the depth fraction is dropped.
            vp.z = 0;
            engine::RaycastHit through;
            // On a miss the portal surface itself stays pointed. A hit seen through it is taken
            // without passing the filters.
            if (physics->Raycast(portal->ViewportPointToRay(vp), through)) {
                pointed = through.get();
                Cell = through.node();
            }
        }
    }
    on = true;
    return true;
}

bool MousePointerFiltered::isOn() {
    try {
        return evaluate();
    } catch (const std::exception& ex) {
        // evaluate() sets on only at its exits, so after an exception the field still holds the
        // previous answer, and that is returned.
        Debugger::LogError(ex);
        return on;
    }
}

// ---------------- EnlargedMousePointer ----------------

bool EnlargedMousePointer::passes(engine::Node* cell) const {
    // The same two rules as MousePointerFiltered::rejected() with the answer inverted; they have
    // to stay in step for both pointers to accept the same cells.
    if (!filterPointable.empty() && !Varevor::Ability_::Is(cell, filterPointable)) return false;
    if (!filterNotPointable.empty() && Varevor::Ability_::Is(cell, filterNotPointable)) return false;
    return true;
}

engine::Collider* EnlargedMousePointer::Hit() {
    engine::Physics* physics = CurrentPhysics();
    if (!SwitchCamera::activeCameras || !physics) return nullptr;
    engine::Vector3 mouse = Pointer::ScreenPosition();
    float e = Enlargement;
    // The reference's world scale lets the reach grow with it. e is a half extent: an Enlargement
    // of 0.5 under a scale of 2 gives 1, a box 2 wide.
    if (engine::Node* ref = Reference_Enlargement.get()) e = Enlargement * ref->transform()->lossyScale().x;
    for (const auto& ref : *SwitchCamera::activeCameras) {
        engine::Camera* cam = ref.get();
        if (!Usable(cam)) continue;
        engine::Vector3 vp = cam->ScreenToViewportPoint(mouse);
        if (!(vp.x >= 0 && vp.x <= 1 && vp.y >= 0 && vp.y <= 1)) continue;
        float length = cam->farClipPlane - cam->nearClipPlane;
        // A box without size is replaced by a single ray, and its first hit is the answer.
        if (e == 0) {
            engine::RaycastHit hit;
            if (physics->Raycast(cam->ViewportPointToRay(vp), hit, length)) return hit.get();
            continue;
        }
        engine::Vector3 center = cam->ViewportToWorldPoint(engine::Vector3(vp.x, vp.y, 0));
        // Only x and y come from the viewport point. The sweep starts at this z and covers length
        // from there.
        center.z = cam->nearClipPlane;
        std::vector<engine::RaycastHit> hits = physics->BoxCastAll(center, engine::Vector3(e, e, e),
                                                                   engine::Vector3::forward(),
                                                                   engine::Quaternion::identity(), length);
        std::vector<engine::RaycastHit> kept;
        // Filtering comes before sorting, so the front of kept is the accepted box that begins
        // first along z.
        for (const engine::RaycastHit& h : hits)
            if (h.collider && passes(h.node())) kept.push_back(h);
        SortByMinZ(kept);
        if (!kept.empty()) return kept.front().get();
    }
    return nullptr;
}

bool EnlargedMousePointer::isOn() {
    if (!SwitchCamera::activeCameras) {
        on = false;
        return false;
    }
    engine::Collider* hit = Hit();
    // Takes null on a miss too, so after a search pointed, Cell and on agree.
    pointed = hit;
    if (hit) {
        Cell = hit->node();
        on = true;
        return true;
    }
    on = false;
    Cell.reset();
    return false;
}

// ---------------- Laser, SubPointed ----------------

engine::RaycastHit Laser::LaunchLaser(engine::Vector3 start) {
    engine::Camera* cam = SwitchCamera::main.get();
    engine::Physics* physics = CurrentPhysics();
    if (!cam || !physics) return {};
    // The ray follows the camera's forward axis from the given start, not the line through the
    // mouse position.
    std::vector<engine::RaycastHit> hits = physics->RaycastAll(engine::Ray(start, cam->transform()->forward()));
    std::stable_sort(hits.begin(), hits.end(),
                     [](const engine::RaycastHit& a, const engine::RaycastHit& b) { return a.distance < b.distance; });
    // The box already pointed is skipped wherever it lies in the order. With pointed unset, the
    // nearest hit qualifies.
    for (const engine::RaycastHit& h : hits)
        if (h.get() != pointed.get()) return h;
    return {};
}

void Laser::Trig() {
    engine::Camera* cam = SwitchCamera::main.get();
    if (!cam) {
        Debugger::LogError("Laser: no main camera", node());
        return;
    }
    // Only the origin of the mouse ray is used; LaunchLaser() supplies the direction.
    engine::Vector3 start = cam->ScreenPointToRay(Pointer::ScreenPosition()).origin;
    if (debug) Debugger::Log(Cat("laser mouse position ", engine::ToString(start)), node());
    if (engine::Node* target = overrideTarget.get()) {
        engine::Vector3 p = target->transform()->position();
        // The target replaces x and y only, so the laser still starts at the depth of the camera's
        // ray.
        start.x = p.x;
        start.y = p.y;
        if (debug) Debugger::Log(Cat("laser target position ", engine::ToString(start)), node());
    }
    // With nothing else hit, the empty result clears subpointed.
    subpointed = LaunchLaser(start).get();
}

void SubPointed::Trig() {
    engine::BoxCollider* p = pointed.get();
    engine::Physics* physics = CurrentPhysics();
    if (!p) {
        subpointed.reset();
        if (debug) Debugger::Log("nothing pointed", node());
        return;
    }
    // Without physics nothing can be swept, and the previous result is left in place.
    if (!physics) return;
    engine::Transform* t = p->transform();
    // Half the box's world size: a size of 2 under a scale of 3 gives 3.
    engine::Vector3 half = engine::Vector3::Scale(p->size(), t->lossyScale()) * 0.5f;
    // A mirrored object has a negative scale, which would otherwise give negative extents.
    half = engine::Vector3(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z));
    // The sweep starts inside the pointed box itself: that one is not "below" it.
    std::vector<engine::RaycastHit> hits =
        physics->BoxCastAll(p->bounds().center, half, engine::Vector3::forward(), t->rotation());
    engine::RaycastHit found;
    // Takes the first other box in the order BoxCastAll returns; nothing is sorted here.
    for (const engine::RaycastHit& h : hits)
        if (h.collider && h.get() != p) {
            found = h;
            break;
        }
    // Both results come from found, which is empty when no other box was met, so they agree after
    // a sweep.
    hasMatched = static_cast<bool>(found);
    subpointed = found.get();
    if (debug) Debugger::Log(Cat("Pointed is ", p, "\nsubpointed is ", subpointed.get()), node());
}

// ---------------- registration ----------------

ENGINE_TYPE(Movable, Controllable) {
    // The shared statics are registered here, on the class that owns them; MousePointer adds only
    // onStatic and frame_obs, although it writes all four.
    r.abstract()
        .field("pointed", &Movable::pointed)
        .field("Cell", &Movable::Cell)
        .staticField("static_pointed", &Movable::static_pointed)
        .staticField("static_Cell", &Movable::static_Cell);
}
ENGINE_TYPE(MousePointer, Movable) {
    r.staticField("onStatic", &MousePointer::onStatic)
        .staticField("frame_obs", &MousePointer::frame_obs)
        .method("Hit", &MousePointer::Hit)
        .method("isOnStatic", &MousePointer::isOnStatic)
        .method("IsMouseInsideScreen", &MousePointer::IsMouseInsideScreen);
}
ENGINE_TYPE(MousePointerFiltered, Movable) {
    r.field("filterPointable", &MousePointerFiltered::filterPointable)
        .field("filterNotPointable", &MousePointerFiltered::filterNotPointable);
}
ENGINE_TYPE(EnlargedMousePointer, Movable) {
    r.field("Enlargement", &EnlargedMousePointer::Enlargement)
        .field("Reference_Enlargement", &EnlargedMousePointer::Reference_Enlargement)
        .field("filterPointable", &EnlargedMousePointer::filterPointable)
        .field("filterNotPointable", &EnlargedMousePointer::filterNotPointable)
        .method("Hit", &EnlargedMousePointer::Hit)
        .method("IsMouseInsideScreen", &EnlargedMousePointer::IsMouseInsideScreen);
}
ENGINE_TYPE(Laser, Function) {
    // LaunchLaser() is not registered, so a call by name goes through Trig() and its camera check.
    r.field("overrideTarget", &Laser::overrideTarget)
        .field("pointed", &Laser::pointed)
        .field("subpointed", &Laser::subpointed)
        .method("Trig", &Laser::Trig);
}
ENGINE_TYPE(SubPointed, Function) {
    r.field("pointed", &SubPointed::pointed)
        .field("subpointed", &SubPointed::subpointed)
        .field("hasMatched", &SubPointed::hasMatched)
        .method("Trig", &SubPointed::Trig);
}

}  // namespace Brelum
