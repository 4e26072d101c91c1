/*
 * Moves a target by the travel of the pointer or a source since the press, keeps its box within or
 * over another box, and pulls it into line with boxes nearby. Init records the starting points,
 * and Follow builds a fresh candidate from them each time, so snaps do not add up over the frames.
 * Magnets then restrains the candidate, gathers boxes to align with, runs the anchor passes and
 * updates the guides. Follow writes the transform last, so the measurements combine the old
 * transform with the candidate position.
 */
#include "assembly/dragable_ng.hpp"

#include <cmath>
#include <vector>

#include "assembly/assembler.hpp"
#include "assembly/switch_camera.hpp"
#include "geometry/collider_position.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

// True also promises that SwitchCamera::main is set, which Init and Follow rely on when they read
// its transform. On false `out` is left as it was.
bool PointerWorldPoint(Vector3& out) {
    engine::Camera* cam = SwitchCamera::main.get();
    engine::Engine* e = engine::Engine::current();
    if (!cam || !e) return false;
    Vector3 s = e->service<engine::Input>().mousePosition();
    out = cam->ScreenToWorldPoint(Vector3(s.x, s.y, 0));
    return true;
}

void ResetGuide(Alignment* guide) {
    if (engine::IsAlive(guide)) guide->Reset();
}

// What the six anchor passes need of the moving box, measured once.
struct MovingBox {
    Vector3 extents;  // of its world bounds
    Vector3 offset;   // its bounds centre less its transform's position
};

MovingBox Measure(const engine::BoxCollider* target) {
    const Bounds b = target->bounds();
    // The offset places the box where its transform has not yet gone: with the centre at 12 and
    // the transform at 10 it is 2, so a candidate of 30 puts the centre at 32.
    return {b.extents(), b.center - target->transform()->position()};
}

float Clamp1(float v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

// One anchor pass: the moving box's anchors at pT of its extents meet the
// reference's at pR of its extents, on x and then y, within `magnet`.
Vector3 AnchorPass(Vector3 position, const MovingBox& t, const Bounds& reference, float magnet, float pT, float pR,
                   Vector3& alignment) {
    pT = Clamp1(pT);
    pR = Clamp1(pR);
    const Vector3 eT = t.extents * pT;
    const Vector3 eR = reference.extents() * pR;
    // A share of 1 puts Ap on the upper edge and Am on the lower, -1 swaps them, and 0 puts both
    // on the centre. With pT = -1, pR = 1, a moving box from -5 to 5, a reference from 7 to 17 and
    // a magnet of 3, Am is 5 and Rm is 7: the box shifts by 2 and the sides touch.
    const Vector3 Ap = position + t.offset + eT, Am = position + t.offset - eT;
    const Vector3 Rp = reference.center + eR, Rm = reference.center - eR;
    // One axis: the upper anchors, then the lower ones (the second wins when both meet).
    auto axis = [magnet](float ap, float am, float rp, float rm, float& shift, float& align) {
        // The comparison is strict, so a magnet of 0 catches nothing. `align` changes only on a
        // catch and otherwise keeps what an earlier pass or box left.
        if (std::fabs(ap - rp) < magnet) {
            shift = rp - ap;
            align = rp;
        }
        if (std::fabs(rm - am) < magnet) {
            shift = rm - am;
            align = rm;
        }
    };
    Vector3 shift = Vector3::zero();
    axis(Ap.x, Am.x, Rp.x, Rm.x, shift.x, alignment.x);
    axis(Ap.y, Am.y, Rp.y, Rm.y, shift.y, alignment.y);
    return position + shift;
}

// The six passes: inner edges, sides against sides, centres; twice.
Vector3 SixPasses(Vector3 position, const MovingBox& t, const Bounds& reference, float magnet, Vector3& alignment) {
    static constexpr float kPasses[3][2] = {{1, 1}, {-1, 1}, {0, 0}};
    // Each pass starts where the one before left the box, so the second round can catch anchors
    // that only a shift in the first brought within reach.
    for (int round = 0; round < 2; ++round)
        for (const auto& p : kPasses) position = AnchorPass(position, t, reference, magnet, p[0], p[1], alignment);
    return position;
}

// What a drag needs of the main camera, converted once per frame of the drag:
// the world rectangle it shows (x and y; the test SwitchCamera::IsColliderOnMainCamera
// makes) and the world length of a hundredth of an inch along the screen's x
// (Dodovav::IRLToWorldVector's x: at a fixed depth, screen to world is affine,
// so a length converts as its multiple of one pixel). Without a main camera it
// shows nothing and every length is 0.
struct CameraFrame {
    bool valid = false;
    Vector3 lower, upper;
    float worldPerIRL = 0;
    explicit CameraFrame(engine::Camera* cam) {
        // The length left at 0 here makes Magnets return before it aligns anything.
        if (!cam) return;
        valid = true;
        const Vector3 corners[3] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}};
        Vector3 world[3];
        cam->ViewportToWorldPoints(corners, world, 3);
        lower = world[0];
        upper = world[1];
        const Vector3 right = world[2];
        const float width = cam->pixelRect().width;
        // World units per pixel times pixels per hundredth of an inch: 10 units over 1000 pixels
        // at 200 dpi give 0.01 * 2 = 0.02. A width of 0 is replaced by 1 to avoid dividing by
        // zero.
        worldPerIRL = (right - lower).x / (width == 0 ? 1 : width) * Dodovav::ScreenDpi() / 100.0f;
    }
    float IRLToWorld(float length) const { return length * worldPerIRL; }
    bool Shows(const Bounds& b) const {
        // A box partly in view counts as shown; one that only touches the border does not.
        return valid && b.max().x > lower.x && b.max().y > lower.y && b.min().x < upper.x && b.min().y < upper.y;
    }
};

// MagnetPosition with the camera already measured.
Vector3 Magnets(const CameraFrame& frame, Vector3 position, Vector3 old_position, engine::BoxCollider* collider,
                float magnet, float max_delta, Alignment* xGuide, Alignment* yGuide, bool debug);

// The restraint, with a debug line when it stopped the box.
Vector3 Restrained(Vector3 position, engine::BoxCollider* collider, engine::BoxCollider* reference, bool inside,
                   bool debug) {
    const Vector3 kept = DragableNG::RestrainPositionInReference(position, collider, reference, inside, debug);
    if (debug && kept != position)
        Debugger::Log(Text(collider) + (inside ? " stopped inside " : " kept over ") + Text(reference) + " at " +
                      engine::ToString(kept));
    return kept;
}

}  // namespace

void DragableNG::OnEnable() { SetStatics(); }

void DragableNG::SetStatics() {
    // The filter is shared by all instances. One without its own leaves the shared one alone, so
    // the last one set stays in force.
    if (filter_magnet) _filter_magnet = filter_magnet;
}

void DragableNG::Init() {
    SetStatics();
    if (Target) {
        x0 = Target->transform()->position();
        if (!Source) {
            Vector3 pointer;
            if (PointerWorldPoint(pointer)) {
                dx0 = pointer;
                camPos = SwitchCamera::main->transform()->position();
            } else if (debug) {
                Debugger::LogWarning("DragableNG: no main camera, the drag moves nothing");
            }
        } else {
            dx0 = Source->transform()->position();
        }
    }
    if (!_xAlignment && xAlignment) _xAlignment = xAlignment->GetComponent<Alignment>();
    if (!_yAlignment && yAlignment) _yAlignment = yAlignment->GetComponent<Alignment>();
}

void DragableNG::Follow() {
    if (!Target) return;
    Vector3 p;
    if (Source) {
        p = Source->transform()->position();
    } else {
        if (!PointerWorldPoint(p)) return;
        // Takes out the camera's own travel since the press: if it moved 4 to the right under a
        // still pointer, the world point grew by 4 and this subtracts 4.
        p = p + (camPos - SwitchCamera::main->transform()->position());
    }
    Vector3 d = Dodovav::Restrict(p - dx0, Vector3::zero(), x, y, z);
    if (invertedControls) d = d * -1.0f;
    Vector3 candidate = x0 + d;
    // A magnet of 0 skips Magnets altogether, including the restraint and the guides.
    if (magnet != 0) {
        const CameraFrame frame(SwitchCamera::main.get());
        // position0 is the result of the previous step, so the threshold limits travel per step,
        // not since the press. It is converted to world units here, while Magnets converts the
        // magnet itself.
        candidate = Magnets(frame, candidate, position0, Target->GetComponent<engine::BoxCollider>(), magnet,
                            frame.IRLToWorld(velocity_threshold), _xAlignment.get(), _yAlignment.get(), debug);
    }
    position0 = candidate;
    Dodovav::SetPosition(Target.get(), candidate, x, y, z, true);
}

engine::BoxCollider* DragableNG::UnderneathBox(engine::BoxCollider* collider) {
    if (!engine::IsAlive(collider)) return nullptr;
    const Assembler::Colliders under = Assembler::GetUnderneathColliders(collider, Vector3(0, 0, 1), nullptr, nullptr);
    // The first box below that passes the englobing test wins. Failing that, the search goes up
    // from the parent, so the collider does not find itself; without a parent the result is null.
    for (engine::BoxCollider* c : under)
        if (Assembler::IsFullyEnglobing(collider, c)) return c;
    engine::Node* parent = collider->node()->parent();
    return parent ? parent->GetComponentInParent<engine::BoxCollider>() : nullptr;
}

Vector3 DragableNG::MagnetPosition(Vector3 position, Vector3 old_position, engine::BoxCollider* collider, float magnet,
                                   float max_delta, Alignment* xGuide, Alignment* yGuide, bool debug) {
    return Magnets(CameraFrame(SwitchCamera::main.get()), position, old_position, collider, magnet, max_delta, xGuide,
                   yGuide, debug);
}

namespace {

Vector3 Magnets(const CameraFrame& frame, Vector3 position, Vector3 old_position, engine::BoxCollider* collider,
                float magnet, float max_delta, Alignment* xGuide, Alignment* yGuide, bool debug) {
    using R = DragableNG;
    if (!engine::IsAlive(collider)) {
        ResetGuide(xGuide);
        ResetGuide(yGuide);
        return position;
    }
    engine::BoxCollider* under = R::UnderneathBox(collider);
    if (debug) Debugger::Log("underneath col " + Text(under));
    engine::Node* cell = collider->node();

    // The restraint comes before the speed and filter tests, so it also holds during fast drags
    // and for cells that do not align.
    if (under) {
        // OuterRestrainable excludes the other two cases: if no outer box is found, the position
        // stays unrestrained.
        if (Varevor::Ability_::Is(cell, R::OuterRestrainable)) {
            const fractal* f = GetOwn<fractal>(under->node());
            const fractal* outside = f ? f->outside.get() : nullptr;
            if (engine::BoxCollider* outer = outside ? outside->node()->GetComponent<engine::BoxCollider>() : nullptr)
                position = Restrained(position, collider, outer, false, debug);
        } else if (Varevor::Ability_::Is(cell, R::Restrainable) || Varevor::Ability_::Is(under->node(), R::Restrainive)) {
            position = Restrained(position, collider, under, true, debug);
        }
    }

    const float m = frame.IRLToWorld(magnet);
    const Varevor::Ability* filter = R::_filter_magnet.get();
    // A quick drag passes its neighbours without catching on them; a max_delta of 0 lifts this
    // limit.
    const bool slow = max_delta == 0 || (old_position - position).magnitude() < max_delta;
    if (m == 0 || (filter && !Varevor::Ability_::Is(cell, filter)) || !slow) {
        ResetGuide(xGuide);
        ResetGuide(yGuide);
        return position;
    }

    std::vector<engine::BoxCollider*> candidates;
    if (under) {
        for (engine::Node* child : under->node()->children()) {
            if (!engine::IsAlive(child)) continue;
            engine::BoxCollider* box = child->GetComponent<engine::BoxCollider>();
            if (box && frame.Shows(box->bounds())) candidates.push_back(box);
        }
        // The containing box goes last, so its pull is applied after that of its children. With no
        // box underneath the list stays empty and nothing snaps.
        candidates.push_back(under);
        if (filter) candidates = Varevor::Ability_::WhereAbility(candidates, filter);
    }

    const MovingBox moving = Measure(collider);
    Vector3 alignment = Vector3::zero();
    engine::BoxCollider* xSnap = nullptr;
    engine::BoxCollider* ySnap = nullptr;
    for (engine::BoxCollider* c : candidates) {
        // The moving box can be among the children and must be left out: its bounds still show the
        // old place and would pull it back there.
        if (!engine::IsAlive(c) || c == collider || Varevor::Ability_::Is(c->node(), R::NotMagnetive)) continue;
        // Snaps chain from box to box, so the last one to shift an axis is the one handed to that
        // axis's guide.
        const Vector3 snapped = SixPasses(position, moving, c->bounds(), m, alignment);
        if (snapped.x != position.x) xSnap = c;
        if (snapped.y != position.y) ySnap = c;
        position = snapped;
    }
    if (debug && (xSnap || ySnap)) {
        Debugger::Log("ALIGNEMENTS:");
        if (xSnap) Debugger::Log(" x: " + Text(xSnap));
        if (ySnap) Debugger::Log(" y: " + Text(ySnap));
    }
    for (auto [guide, snap] : {std::pair{xGuide, xSnap}, std::pair{yGuide, ySnap}}) {
        if (!engine::IsAlive(guide)) continue;
        // The fields are filled before Trig so that it runs on this frame's values. Reference is
        // null when nothing shifted that axis.
        guide->Reference = snap;
        guide->Target = collider;
        guide->position = alignment;
        guide->Trig();
    }
    return position;
}

}  // namespace

// Runs the anchor passes alone, without restraint, filter or speed test. The magnet is in world
// units here, while MagnetPosition takes hundredths of an inch.
Vector3 DragableNG::MagnetPositionInReference(Vector3 position, const engine::BoxCollider* Target,
                                              const engine::BoxCollider* Reference, float magnet,
                                              Vector3& alignment_position, bool debug) {
    if (!engine::IsAlive(Target) || !engine::IsAlive(Reference)) return position;
    return SixPasses(position, Measure(Target), Reference->bounds(), magnet, alignment_position);
}

// Makes a single pass with shares chosen by the caller and clamped to -1..1: 1 and 1 line up
// matching edges, 0 and 0 the centres.
Vector3 DragableNG::MagnetPositionInReference(Vector3 position, const engine::BoxCollider* Target,
                                              const engine::BoxCollider* Reference, float magnet,
                                              float percent_Target, float percent_Reference,
                                              Vector3& alignment_position, bool real_cell, bool debug) {
    if (!engine::IsAlive(Target) || !engine::IsAlive(Reference)) return position;
    return AnchorPass(position, Measure(Target), Reference->bounds(), magnet, percent_Target, percent_Reference,
                      alignment_position);
}

Vector3 DragableNG::RestrainPositionInReference(Vector3 position, const engine::BoxCollider* Target,
                                                const engine::BoxCollider* Reference, bool inside, bool debug) {
    if (!engine::IsAlive(Target) || !engine::IsAlive(Reference)) return position;
    const engine::Transform* tt = Target->transform();
    const engine::Transform* rt = Reference->transform();
    const Quaternion tRot = tt->rotation(), rRot = rt->rotation();
    const Vector3 hT = tRot * (Vector3::Scale(Target->size(), tt->lossyScale()) * 0.5f);
    const Vector3 hR = rRot * (Vector3::Scale(Reference->size(), rt->lossyScale()) * 0.5f);
    // The centre offset is turned and scaled by the current transform but added to the candidate
    // position, so the test is made where the box would go.
    const Vector3 C = position + tt->TransformVector(Target->center());
    const Vector3 Rc = Reference->bounds().center;
    const Quaternion toLocal = rRot.inverse();
    // d1 is how far the box's upper corner passes the reference's, d2 the same at the lower
    // corner. Both are taken along the reference's axes, so a turned reference is corrected along
    // its own sides.
    const Vector3 d1 = toLocal * ((C + hT) - (Rc + hR));
    const Vector3 d2 = toLocal * ((Rc - hR) - (C - hT));
    auto correction = [inside](float up, float down) {
        float corr = 0;
        // Inside: with a reference from -10 to 10 and a box of half size 3 at 9, up is 2 and the
        // box returns to 7. Outside: a box of half size 10 at 9 must cover a reference from -3 to
        // 3, down is -2 and it also goes to 7. When both corrections apply, the second wins, so a
        // box too large to fit lines up at the lower edge.
        if (inside) {
            if (up > 0) corr = -up;
            if (down > 0) corr = down;
        } else {
            if (up < 0) corr = -up;
            if (down < 0) corr = down;
        }
        return corr;
    };
    return position + rRot * Vector3(correction(d1.x, d2.x), correction(d1.y, d2.y), 0);
}

Vector3 DragableNG::AvoidCollision(Vector3 position, const engine::BoxCollider* collider,
                                   const engine::BoxCollider* reference, bool debug) {
    if (!engine::IsAlive(collider) || !engine::IsAlive(reference)) return position;
    const engine::Transform* ct = collider->transform();
    const engine::Transform* rt = reference->transform();
    const Vector3 disp = position - ct->position();
    // The planned move in the collider's own axes. The transform has not moved, so the edges below
    // are shifted by dl instead.
    const Vector3 dl = ct->InverseTransformVector(disp);
    const Vector3 cc = collider->center(), cs = collider->size();
    const float left = dl.x + cc.x - cs.x / 2, right = dl.x + cc.x + cs.x / 2;
    const float lower = dl.y + cc.y - cs.y / 2, upper = dl.y + cc.y + cs.y / 2;
    const Vector3 rc = reference->center(), rs = reference->size();
    const float rLeft = rc.x - rs.x / 2, rRight = rc.x + rs.x / 2;
    const float rLower = rc.y - rs.y / 2, rUpper = rc.y + rs.y / 2;
    const Vector3 refCentre = reference->bounds().center;
    // Pushes go along one axis, the one on which the centres are further apart; a tie counts as
    // horizontal.
    const bool vertical = std::fabs(position.y - refCentre.y) > std::fabs(position.x - refCentre.x);

    bool found = false;
    Vector3 best = Vector3::zero();
    auto offer = [&](Vector3 candidate) {
        // The longest push wins, because a shorter one would leave the deepest corner inside.
        if (!found || candidate.magnitude() > best.magnitude()) best = candidate;
        found = true;
    };
    using Ref = ColliderPosition::Ref;
    for (Ref corner : {Ref::BottomLeft, Ref::TopLeft, Ref::TopRight, Ref::BottomRight}) {
        // Corners are tested both ways, the reference's in the moved box and the moved box's in
        // the reference, since a small box against a long side may hit in only one of them.
        // Touching edges do not count.
        const Vector3 a = ct->InverseTransformPoint(ColliderPosition::GetPosition(reference, corner));
        const bool A = a.x > left && a.x < right && a.y > lower && a.y < upper;
        const Vector3 b = rt->InverseTransformPoint(ColliderPosition::GetPosition(collider, corner) + disp);
        const bool B = b.x > rLeft && b.x < rRight && b.y > rLower && b.y < rUpper;
        if (vertical) {
            // The push leads away from the reference's centre: with the box above, a corner at 3
            // and the lower edge at 1 give +2, which lifts that edge onto the corner.
            if (A) offer(ct->TransformVector(Vector3(0, position.y > refCentre.y ? a.y - lower : a.y - upper, 0)));
            if (B) offer(rt->TransformVector(Vector3(0, position.y < refCentre.y ? rLower - b.y : rUpper - b.y, 0)));
        } else {
            if (A) offer(ct->TransformVector(Vector3(position.x > refCentre.x ? a.x - left : a.x - right, 0, 0)));
            if (B) offer(rt->TransformVector(Vector3(position.x < refCentre.x ? rLeft - b.x : rRight - b.x, 0, 0)));
        }
    }
    if (!found) return position;
    // Only x and y are taken, so the box keeps the depth it was given.
    return position + Vector3(best.x, best.y, 0);
}

// InspectorChange is registered under a different name, so a search for the string does not lead
// straight to the method.
ENGINE_TYPE(DragableNG, Function) {
    r.field("x", &DragableNG::x)
        .field("y", &DragableNG::y)
        .field("z", &DragableNG::z)
        .field("Source", &DragableNG::Source)
        .field("Target", &DragableNG::Target)
        .field("xAlignment", &DragableNG::xAlignment)
        .field("yAlignment", &DragableNG::yAlignment)
        .field("magnet", &DragableNG::magnet)
        .field("velocity_threshold", &DragableNG::velocity_threshold)
        .field("filter_magnet", &DragableNG::filter_magnet)
        .staticField("_filter_magnet", &DragableNG::_filter_magnet)
        .field("invertedControls", &DragableNG::invertedControls)
        .field("firedEvent", &DragableNG::firedEvent)
        .field("firedEvent_faster", &DragableNG::firedEvent_faster)
        .method("Trig", &DragableNG::Trig)
        .method("Init", &DragableNG::Init)
        .method("Follow", &DragableNG::Follow)
        .method("SetStatics", &DragableNG::SetStatics)
        .method("OnInspectorChange", &DragableNG::InspectorChange);
}

}  // namespace Brelum
