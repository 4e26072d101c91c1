/*
 * Resizes a box cell from a fixed point while the opposite corner is dragged by the pointer or by
 * a `Source` handle. Init() records the fixed point, the press vector and the start transform, and
 * Follow() does nothing until an Init() has succeeded. Each Follow() measures the drag vector
 * afresh, can hold it to the press direction, passes it through the magnets and applies its
 * quotient by the press vector to the start values, so steps do not accumulate error. The magnet
 * functions are static, and MagnetScaleVector() reads the one filter that the blocks share through
 * SetStatics().
 */
#include "geometry/scale.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "assembly/assembler.hpp"
#include "assembly/switch_camera.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

using R = ColliderPosition::Ref;

// Length on the enabled axes only.
float RestrictedLength(Vector3 v, bool x, bool y, bool z) {
    return Vector3(x ? v.x : 0, y ? v.y : 0, z ? v.z : 0).magnitude();
}

// The comparison is exact on purpose: a component that no snap touches comes back bit for bit as
// it went in. Depth is left out because the magnets write x and y alone.
bool Changed(Vector3 a, Vector3 b) { return a.x != b.x || a.y != b.y; }

// A child's place among its siblings without a walk of the parent's list per
// question: the places of one parent's children are kept, and a kept place is
// used only while the parent's list still holds the child there (so it is
// always right), the places being taken afresh when it does not.
class ChildOrder {
public:
    // A child without a parent answers with its own sibling index. For the others the kept place
    // is checked against the live list, so a reorder, insertion or removal costs one rebuild and
    // cannot give an outdated place.
    int Of(const engine::Node* child) {
        const engine::Node* parent = child->parent();
        if (!parent) return child->siblingIndex();
        const auto& list = parent->children();
        if (parent == parent_) {
            auto it = index_.find(child);
            if (it != index_.end() && it->second < list.size() && list[it->second] == child)
                return static_cast<int>(it->second);
        }
        // One parent is kept at a time. Questions that alternate between the children of two
        // parents rebuild the map at each change of parent, so ask for one parent's children
        // together.
        parent_ = parent;
        index_.clear();
        index_.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) index_.emplace(list[i], i);
        auto it = index_.find(child);
        // A child that its parent's list does not hold gets place 0, the same answer as the first
        // child.
        return it == index_.end() ? 0 : static_cast<int>(it->second);
    }

private:
    // Compared by address and never followed, so it may outlast the node. The check against the
    // live list in Of() is what decides whether a kept place counts.
    const engine::Node* parent_ = nullptr;
    std::unordered_map<const engine::Node*, size_t> index_;
};

ChildOrder& ChildPlaces() {
    static ChildOrder order;
    return order;
}

// The nearest box collider on the cell or above it.
engine::BoxCollider* BoxAtOrAbove(engine::Node* cell) {
    // The search starts with the cell itself. A null cell gives null, which is what Container()
    // passes for a box on a root cell.
    for (engine::Node* n = cell; n; n = n->parent())
        if (auto* b = n->GetComponent<engine::BoxCollider>()) return b;
    return nullptr;
}

// The box the dragged box lies in: the nearest box under it along the depth
// that holds its whole face, else the nearest box on its parent cell or above.
engine::BoxCollider* Container(engine::BoxCollider* collider) {
    auto under = Assembler::GetUnderneathColliders(collider, Vector3(0, 0, 1), nullptr, nullptr);
    auto englobing = Assembler::GetFullyEnglobing(under, collider);
    if (!englobing.empty()) return englobing.front();
    // This can be null when no cell above carries a box, so the caller has to accept a missing
    // container.
    return BoxAtOrAbove(collider->node()->parent());
}

// Snapping against one box from the fixed point p0 (MagnetScaleVectorInReference's body).
Vector3 SnapToBox(Vector3 scaleVector, Vector3 p0, const Bounds& bounds, float magnet, bool ratio,
                  Vector3& alignment_position, bool& x_alignment, bool& y_alignment) {
    // The point tested is p0 + scaleVector, while MagnetVector() compares vectors, so the corner q
    // is also measured from p0. With p0 = (1, 1), scaleVector = (3, 2), q = (4.1, 5) and magnet
    // 0.2, x goes from 3 to 3.1 and y stays at 2, being 2 away from its mark of 4. The alignment x
    // then becomes 4.1.
    R r = ColliderPosition::ClosestCornerFromPoint(p0 + scaleVector, bounds, true, false);
    if (r == ColliderPosition::None) return scaleVector;
    Vector3 q = ColliderPosition::GetBoundedPosition(bounds, r);
    Vector3 w = Scale::MagnetVector(scaleVector, q - p0, magnet, ratio, x_alignment, y_alignment);
    if (w.x != scaleVector.x) alignment_position.x = q.x;
    if (w.y != scaleVector.y) alignment_position.y = q.y;
    return w;
}

// One magnet computation: the running vector, the guide boxes and the
// candidates' shared tests.
struct Magnets {
    engine::BoxCollider* collider;
    R reference;
    float m;
    bool ratio, debug;
    // Held by reference, so the caller's list has to outlive this struct.
    const Scale::PinablesList& pinables;
    const Varevor::Ability* filter;
    // Runs from p0 to the dragged point. Each Apply() replaces it, so the order in which boxes are
    // applied affects the result.
    Vector3 v;
    Vector3 p0;  // the fixed point
    Vector3 alignment;
    bool xAligned = false, yAligned = false;
    // The last box that changed the x component. A later box that changes x again takes the place
    // of an earlier one, as yGuide does for y.
    engine::BoxCollider* xGuide = nullptr;
    engine::BoxCollider* yGuide = nullptr;

    // One list that contains the pair is enough, and null lists are passed over.
    bool Pinned(const engine::BoxCollider* c) const {
        for (const Piner::Pinables* list : pinables)
            if (list && Piner::IsContainedInPinables(collider, c, *list)) return true;
        return false;
    }
    // Passes the magnet filter and is not refused as a magnet.
    bool Attracts(engine::BoxCollider* c) const {
        // Without a live filter the first ability test is skipped, but the refusal by "Filter Not
        // Magnetive" still holds.
        if (!engine::IsAlive(c) || c == collider) return false;
        if (engine::IsAlive(filter) && !Varevor::Ability_::Is(c->node(), filter)) return false;
        return !Varevor::Ability_::Is(c->node(), "Filter Not Magnetive");
    }
    // The main camera shows the box (SwitchCamera::IsColliderOnMainCamera),
    // the view's corners `lo` and `hi` taken once for the whole search.
    static bool Shown(const Bounds& b, Vector3 lo, Vector3 hi) {
        // The comparisons are strict, so a box that merely touches the edge of the view does not
        // count as shown. Depth plays no part.
        return b.max().x > lo.x && b.max().y > lo.y && b.min().x < hi.x && b.min().y < hi.y;
    }
    // What the candidate would make of the running vector, nothing kept.
    bool WouldChange(engine::BoxCollider* c) const {
        // Works on copies of the alignment and the flags, because SnapToBox() writes to them and a
        // candidate that is tried may not be the one applied.
        Vector3 a = alignment;
        bool xa = xAligned, ya = yAligned;
        return Changed(SnapToBox(v, p0, c->bounds(), m, ratio, a, xa, ya), v);
    }
    // The guides are settled by comparing w with the old v, so v has to be replaced last.
    void Apply(engine::BoxCollider* c) {
        if (!Attracts(c)) return;
        Vector3 w = SnapToBox(v, p0, c->bounds(), m, ratio, alignment, xAligned, yAligned);
        if (w.y != v.y) yGuide = c;
        if (w.x != v.x) xGuide = c;
        v = w;
    }

    // The container's children: only boxes within reach of the dragged point's
    // x or y can change the vector, and those lie in the strips cast here.
    void ApplyChildren(engine::BoxCollider* container) {
        // Gives the result of a walk over the children in sibling order while looking only at
        // boxes near the point. Each round casts anew, applies the lowest-placed child above
        // `after` that would change the vector, and moves `after` up to it. Since `after` only
        // rises, the loop ends.
        engine::Camera* cam = SwitchCamera::main.get();
        engine::Engine* eng = engine::Engine::current();
        if (!cam || !eng || !engine::IsAlive(container)) return;
        engine::Physics& physics = eng->service<engine::Physics>();
        engine::Node* parent = container->node();
        Vector3 lo = cam->ViewportToWorldPoint({0, 0, 0}), hi = cam->ViewportToWorldPoint({1, 1, 0});
        // `reach` serves as a half extent and so must not be negative. The casts have length 0 and
        // work as overlap tests, so the large half depth is what lets them meet boxes lying at
        // other depths.
        const float reach = std::fabs(m), deep = 1e7f;
        int after = -1;  // child index of the last candidate that changed the vector
        std::vector<engine::BoxCollider*> near;
        for (;;) {
            // Taken again each round, because a snap moves the dragged point and the strips have
            // to move with it.
            Vector3 p = p0 + v;
            near.clear();
            auto take = [&](Vector3 center, Vector3 half) {
                for (const engine::RaycastHit& h :
                     physics.BoxCastAll(center, half, Vector3(0, 0, 1), Quaternion::identity(), 0)) {
                    auto* c = dynamic_cast<engine::BoxCollider*>(h.get());
                    // Keeps direct children of the container only, and for a cell with several box
                    // colliders just the one that GetComponent gives.
                    if (!c || c->node()->parent() != parent || c->node()->GetComponent<engine::BoxCollider>() != c)
                        continue;
                    // A box near both the x and the y of the point is met by both strips, but must
                    // be listed once.
                    if (std::find(near.begin(), near.end(), c) == near.end()) near.push_back(c);
                }
            };
            float midX = (lo.x + hi.x) / 2, midY = (lo.y + hi.y) / 2;
            float halfX = std::fabs(hi.x - lo.x) / 2, halfY = std::fabs(hi.y - lo.y) / 2;
            // One strip is as tall as the view and the other as wide. For p = (4, 3), reach 0.2
            // and a view from (-8, -5) to (8, 5), they cover x from 3.8 to 4.2 and y from 2.8 to
            // 3.2.
            take(Vector3(p.x, midY, 0), Vector3(reach, halfY, deep));
            take(Vector3(midX, p.y, 0), Vector3(halfX, reach, deep));
            engine::BoxCollider* next = nullptr;
            int nextIndex = 0;
            for (engine::BoxCollider* c : near) {
                if (!Attracts(c) || !Shown(c->bounds(), lo, hi) || Pinned(c) || !WouldChange(c)) continue;
                int i = ChildPlaces().Of(c->node());
                // The casts need not report boxes in sibling order, so the lowest place is picked
                // here. If children 2 and 5 both qualify, 2 is applied first and 5 counts only if
                // it would still change the new vector. A child 1 that comes within reach
                // afterwards is passed over.
                if (i > after && (!next || i < nextIndex)) next = c, nextIndex = i;
            }
            if (!next) return;
            Apply(next);
            after = nextIndex;
        }
    }
};

}  // namespace

// ---------------- the block ----------------

void Scale::OnEnable() { SetStatics(); }

void Scale::OnInspectorChange() { SetStatics(); }

// A block without a filter leaves the shared one as it is, so the last block that had one decides
// for all handles.
void Scale::SetStatics() {
    if (filter_magnet) _filter_magnet = filter_magnet;
}

// `out` is written on success only. Callers must stop on false, since the point they passed in has
// not been set.
bool Scale::PointerWorldPosition(Vector3& out, const engine::Object* who) {
    engine::Camera* cam = SwitchCamera::main.get();
    engine::Engine* eng = engine::Engine::current();
    if (!cam || !eng) {
        Debugger::LogError(Cat(who, ": no main camera to place the pointer"));
        return false;
    }
    Vector3 p = eng->service<engine::Input>().mousePosition();
    out = cam->ScreenToWorldPoint(Vector3(p.x, p.y, 0));
    return true;
}

engine::BoxCollider* Scale::HandleCollider(engine::Node* target, const char* block) {
    auto* col = engine::IsAlive(target) ? target->GetComponent<engine::BoxCollider>() : nullptr;
    if (!col) Debugger::LogError(Cat(block, ": ", target, " has no box collider to work on"), target);
    return col;
}

// A guide already taken is kept. If the cell carries no Alignment, the guide stays empty and the
// next Init() tries again.
void Scale::TakeGuide(engine::Ref<Alignment>& guide, const engine::Ref<engine::Node>& cell) {
    if (!guide && engine::IsAlive(cell.get())) guide = cell->GetComponent<Alignment>();
}

// With the pointer, `deltaCorner` keeps the gap between the pointer and the dragged corner, so a
// press slightly off the corner does not make the box jump. For fixed (0, 0), corner (4, 2) and
// pointer (3.9, 2.1) it is (0.1, -0.1) and dx0 is (4, 2). With a source it is left unwritten, and
// DragVector() does not read it then.
bool Scale::PressVector(engine::BoxCollider* col, Ref colliderReference, const engine::Node* source, Vector3 fixed,
                        Vector3& deltaCorner, Vector3& dx0, const engine::Object* who) {
    if (engine::IsAlive(source)) {
        dx0 = source->transform()->position() - fixed;
        return true;
    }
    Vector3 pointer;
    if (!PointerWorldPosition(pointer, who)) return false;
    deltaCorner = ColliderPosition::GetOverallPosition(col, ColliderPosition::GetOppositeRef(colliderReference)) - pointer;
    dx0 = pointer - fixed + deltaCorner;
    return true;
}

// Has to use the same kind of driver as the press, so that v and dx0 compare. In the example of
// PressVector(), a pointer moved to (5.9, 3.1) gives v = (6, 3).
bool Scale::DragVector(const engine::Node* source, Vector3 fixed, Vector3 deltaCorner, Vector3& v,
                       const engine::Object* who) {
    if (engine::IsAlive(source)) {
        v = source->transform()->position() - fixed;
        return true;
    }
    Vector3 pointer;
    if (!PointerWorldPosition(pointer, who)) return false;
    v = pointer - fixed + deltaCorner;
    return true;
}

// Divides axis by axis: v = (6, 3, 0) over dx0 = (4, 2, 0) gives (1.5, 1.5, 1). The sign survives,
// so a drag past the fixed point gives a negative factor.
Vector3 Scale::Factor(Vector3 v, Vector3 dx0) {
    // Components below 1e-5 are zero for the geometry code (squared lengths below 1e-10).
    auto f = [](float a, float b) { return std::fabs(b) < 1e-5f ? 1.0f : a / b; };
    return {f(v.x, dx0.x), f(v.y, dx0.y), f(v.z, dx0.z)};
}

void Scale::Init() {
    SetStatics();
    // Cleared before the checks, so that an Init() that fails halfway leaves Follow() idle instead
    // of working from an earlier drag.
    started_ = false;
    if (Check::isNull(Target)) return;
    engine::Node* target = Target.get();
    engine::BoxCollider* col = HandleCollider(target, "Scale");
    if (!col) return;
    Center = !Check::isNull(Reference) ? Reference->transform()->position()
                                       : ColliderPosition::GetOverallPosition(col, colliderReference);
    if (!PressVector(col, colliderReference, Source.get(), Center, deltaCorner, dx0, this)) return;
    x0 = target->transform()->position();
    s0 = target->transform()->lossyScale();
    r0 = target->transform()->rotation();
    if (debug && Check::isNull(Source)) Debugger::Log(Cat("deltaBorder ", deltaCorner));
    // Made anew for each drag, as it is bound to this target and reference. Follow() uses it
    // without a null check and relies on `started_` for that.
    piner = std::make_shared<Piner>(target, colliderReference, x, y, z, true);
    TakeGuide(_xAlignment, xAlignment);
    TakeGuide(_yAlignment, yAlignment);
    if (debug) Debugger::Log(Cat("Init scale ", x0));
    started_ = true;
}

void Scale::Follow() {
    if (Check::isNull(Target) || !started_) return;
    engine::Node* target = Target.get();
    engine::BoxCollider* col = HandleCollider(target, "Scale");
    if (!col) return;
    Vector3 v;
    if (!DragVector(Source.get(), Center, deltaCorner, v, this)) return;
    // Keeps the proportions by using just the length of the drag along the press direction. For
    // dx0 = (4, 2) and v = (6, 1) the lengths are about 4.47 and 6.08, so v becomes about (5.44,
    // 2.72). A press vector of zero length on the enabled axes leaves v free.
    if (ratio) {
        float l0 = RestrictedLength(dx0, x, y, z);
        if (l0 > 0) v = dx0 * (RestrictedLength(v, x, y, z) / l0);
    }
    v = MagnetScaleVector(v, col, colliderReference, magnet, ratio, _xAlignment.get(), _yAlignment.get(), x, y, debug,
                          piner->GetPinablesFromAnyReference(ColliderPosition::GetOppositeRef(colliderReference)));
    Vector3 k = Factor(v, dx0);  // an axis the press vector does not span keeps its value
    // An input field is resized through the piner, with the signed factors, and the transform code
    // and events below are not reached.
    if (target->GetComponent<engine::InputField>()) {
        piner->ResizeAndPin(k, colliderReference);
        return;
    }
    const bool on[3] = {x, y, z};
    Vector3 scale = target->transform()->lossyScale();
    Vector3 position = target->transform()->position();
    // The start offset from the fixed point is scaled like the size, which holds that point still.
    // With Center 0, start position 2, start scale 4 and factor 1.5, the scale becomes 6 and the
    // position 3. The absolute value keeps the box from mirroring, and a start scale of 0 keeps
    // the start position.
    for (int i = 0; i < 3; ++i) {
        if (!on[i]) continue;
        scale[i] = std::fabs(k[i]) * s0[i];
        position[i] = Center[i] + (x0[i] - Center[i]) * (s0[i] == 0 ? 1.0f : scale[i] / s0[i]);
    }
    if (debug) {
        Vector3 pointer;
        engine::Camera* cam = SwitchCamera::main.get();
        if (cam && PointerWorldPosition(pointer, this))
            engine::Log::Info(engine::ToString(pointer - cam->transform()->position()));
        engine::Log::Info(Cat("dX = ", v, " | dX0 = ", dx0, " | s = ", scale, " | s0 = ", s0));
    }
    Dodovav::SetPosition(target, position, false);
    Dodovav::SetLossyScale(target, scale, false);
    // Both launches follow both writes, so whoever answers either event finds position and scale
    // in place.
    Dodovav::LaunchScaleChangeEvent(target);
    Dodovav::LaunchPositionChangeEvent(target);
    if (debug) Debugger::Log(Cat("Init scale ", x0));
}

// ---------------- magnets ----------------

Vector3 Scale::MagnetScaleVector(Vector3 scaleVector, engine::BoxCollider* collider, Ref colliderReference,
                                 float magnet, bool ratio, Alignment* _xAlignment, Alignment* _yAlignment, bool /*x*/,
                                 bool /*y*/, bool debug, const PinablesList& pinables) {
    if (!engine::IsAlive(collider)) return scaleVector;
    // The magnet distance in world units; no camera is needed for no magnet.
    float m = magnet == 0 ? 0.0f : Dodovav::IRLToWorldVector(Vector3(magnet, 0, 0)).x;
    const Varevor::Ability* filter = _filter_magnet.get();
    Magnets run{collider, colliderReference, m, ratio, debug, pinables, filter, scaleVector,
                ColliderPosition::GetOverallPosition(collider, colliderReference), Vector3::zero()};
    // Magnets are off for a zero distance or a dragged box that does not pass the filter. The
    // guides are still updated below, with no box.
    bool off = m == 0 || (engine::IsAlive(filter) && !Varevor::Ability_::Is(collider->node(), filter));
    if (!off) {
        engine::BoxCollider* container = Container(collider);
        // The container comes first, then its children, then the dragged cell's own "Visual"
        // parts. Each starts from the vector the former left, so a later snap can replace an
        // earlier one.
        if (container) run.Apply(container);
        run.ApplyChildren(container);
        for (engine::Node* child : std::vector<engine::Node*>(collider->node()->children()))
            if (Varevor::Ability_::Is(child, "Visual"))
                for (engine::BoxCollider* c : child->GetComponentsInChildren<engine::BoxCollider>(false)) run.Apply(c);
    }
    if (debug && (run.xGuide || run.yGuide)) {
        Debugger::Log("ALIGNEMENTS:");
        if (run.xGuide) Debugger::Log(Cat(" x: ", run.xGuide));
        if (run.yGuide) Debugger::Log(Cat(" y: ", run.yGuide));
    }
    // Runs for a null box too, so each step overwrites what the previous one left in the guide.
    auto show = [&](Alignment* guide, engine::BoxCollider* box) {
        if (!engine::IsAlive(guide)) return;
        guide->Reference = box;
        guide->Target = collider;
        guide->position = run.alignment;
        guide->Trig();
    };
    show(_xAlignment, run.xGuide);
    show(_yAlignment, run.yGuide);
    return run.v;
}

Vector3 Scale::MagnetScaleVectorInReference(Vector3 scaleVector, engine::BoxCollider* Target,
                                            engine::BoxCollider* Reference, Ref targetColliderRef, float magnet,
                                            bool ratio, Vector3& alignment_position, bool& x_alignment,
                                            bool& y_alignment, bool debug) {
    return MagnetScaleVectorInReference(scaleVector, Target, Reference, targetColliderRef, magnet, ratio,
                                        alignment_position, x_alignment, y_alignment, false, debug);
}

// `magnet` is in world units here, whereas MagnetScaleVector() converts its own first. If either
// box is dead, the vector and the three outputs stay unchanged.
Vector3 Scale::MagnetScaleVectorInReference(Vector3 scaleVector, engine::BoxCollider* Target,
                                            engine::BoxCollider* Reference, Ref targetColliderRef, float magnet,
                                            bool ratio, Vector3& alignment_position, bool& x_alignment,
                                            bool& y_alignment, bool /*real_cell*/, bool /*debug*/) {
    if (!engine::IsAlive(Target) || !engine::IsAlive(Reference)) return scaleVector;
    return SnapToBox(scaleVector, ColliderPosition::GetOverallPosition(Target, targetColliderRef), Reference->bounds(),
                     magnet, ratio, alignment_position, x_alignment, y_alignment);
}

Vector3 Scale::MagnetVector(Vector3 vect, Vector3 reference, float magnet, bool ratio, bool& x_alignment,
                            bool& y_alignment) {
    // The proportion is taken before either component moves. With vect = (3, 2), reference x =
    // 3.1, magnet 0.2 and ratio on, t is 1.5 and y becomes about 2.07.
    const float t = vect.x / vect.y;
    // The signs must agree, since -3 and 3 have equal sizes but lie on opposite sides of the fixed
    // point. The comparison is strict, so a magnet of 0 does not snap.
    if (Dodovav::Sign(vect.x) == Dodovav::Sign(reference.x) &&
        std::fabs(std::fabs(vect.x) - std::fabs(reference.x)) < magnet) {
        vect.x = reference.x;
        if (ratio) vect.y = reference.x / t;
        x_alignment = true;
    }
    // Tests the y that the x snap may already have changed. With ratio on, a snap here also
    // rewrites x, so y prevails when both are in reach.
    if (Dodovav::Sign(vect.y) == Dodovav::Sign(reference.y) &&
        std::fabs(std::fabs(vect.y) - std::fabs(reference.y)) < magnet) {
        vect.y = reference.y;
        if (ratio) vect.x = reference.y * t;
        y_alignment = true;
    }
    return vect;
}

ENGINE_TYPE(Scale, Function) {
    // The quoted names are the registered ones, so renaming a member need not change them.
    // `started_` is not among them.
    r.field("x", &Scale::x)
        .field("y", &Scale::y)
        .field("z", &Scale::z)
        .field("ratio", &Scale::ratio)
        .field("Source", &Scale::Source)
        .field("Target", &Scale::Target)
        .field("Reference", &Scale::Reference)
        .field("Center", &Scale::Center)
        .field("colliderReference", &Scale::colliderReference)
        .field("piner", &Scale::piner, engine::MemberFlags::NoCopy)
        .field("xAlignment", &Scale::xAlignment)
        .field("yAlignment", &Scale::yAlignment)
        .field("_xAlignment", &Scale::_xAlignment)
        .field("_yAlignment", &Scale::_yAlignment)
        .field("magnet", &Scale::magnet)
        .field("x0", &Scale::x0)
        .field("dx0", &Scale::dx0)
        .field("s0", &Scale::s0)
        .field("deltaCorner", &Scale::deltaCorner)
        .field("r0", &Scale::r0)
        .field("filter_magnet", &Scale::filter_magnet)
        .staticField("_filter_magnet", &Scale::_filter_magnet)
        .method("SetStatics", &Scale::SetStatics)
        .method("Init", &Scale::Init)
        .method("Follow", &Scale::Follow);
}

}  // namespace Brelum
