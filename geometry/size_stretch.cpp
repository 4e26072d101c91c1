/*
 * Turns a drag on a handle into a new box size or a new local scale for a target cell, measured
 * from a fixed point. Init() captures that point, the rotation and the press vector, and sets
 * started_ only once everything has succeeded. Follow() returns at once without that flag, then
 * gets the current drag vector in world axes, lets the magnets adjust it, turns it into the cell's
 * frame and compares it with the press vector as one factor per axis. Size hands the factor to its
 * Piner, while Stretch applies it to the captured scale and position itself.
 */
#include "geometry/size_stretch.hpp"

#include "connectors/cropper.hpp"
#include "geometry/scale.hpp"
#include "platform/types.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

// ---------------- Size ----------------

void Size::Init() {
    // Cleared before the first check, so a press that fails halfway cannot leave Follow() running
    // on values from the drag before.
    started_ = false;
    if (Check::isNull(Target)) return;
    engine::Node* target = Target.get();
    col = Scale::HandleCollider(target, "Size");
    if (!col) return;
    // Reference replaces only the position of the fixed point; colliderReference still goes into
    // the press vector, the piner and the magnets.
    ReferencePosition = !Check::isNull(Reference) ? Reference->transform()->position()
                                                  : ColliderPosition::GetOverallPosition(col.get(), colliderReference);
    r0 = target->transform()->rotation();
    if (!Scale::PressVector(col.get(), colliderReference, Source.get(), ReferencePosition, deltaCorner, dx0, this))
        return;
    piner = std::make_shared<Piner>(target, colliderReference, x, y, z, true);
    if (Cropper* cropper = Cell::GetComponentInChildren<Cropper>(target, 1)) cropper->Init();
    // The press vector is used above in world axes and kept in cell axes from here on. For a cell
    // turned 90 degrees about z, a world vector (0, 4, 0) becomes (4, 0, 0), so the x flag means
    // the cell's own x.
    dx0 = r0.inverse() * dx0;
    Scale::TakeGuide(_xAlignment, xAlignment);
    Scale::TakeGuide(_yAlignment, yAlignment);
    started_ = true;
}

void Size::Follow() {
    if (Check::isNull(Target) || !started_) return;
    engine::BoxCollider* box = Scale::HandleCollider(Target.get(), "Size");
    if (!box) return;
    Vector3 v;
    if (!Scale::DragVector(Source.get(), ReferencePosition, deltaCorner, v, this)) return;
    // The magnets work on the world vector, so this has to come before the turn into the cell's
    // frame. The boxes offered for snapping are asked for with the reference opposite the fixed
    // one, the side that moves.
    v = Scale::MagnetScaleVector(v, box, colliderReference, magnet, false, _xAlignment.get(), _yAlignment.get(), x, y,
                                 debug,
                                 piner->GetPinablesFromAnyReference(ColliderPosition::GetOppositeRef(colliderReference)));
    // The restraint compares the drag with the press vector's signs: both in the cell's frame.
    Vector3 local = r0.inverse() * v;
    // The signs of dx0 tell on which side of the fixed point the box began, even after the pointer
    // has crossed it.
    if (minsizeRestriction) local = piner->RestrainScaleToMinSize(local, Dodovav::Sign(dx0));
    if (debug) Debugger::Log(Cat(r0 * local));
    piner->ResizeAndPin(Scale::Factor(local, dx0), colliderReference);
}

// ---------------- Stretch ----------------

void Stretch::Init() {
    started_ = false;
    if (Check::isNull(Target)) return;
    engine::Node* target = Target.get();
    engine::BoxCollider* box = Scale::HandleCollider(target, "Stretch");
    if (!box) return;
    Center = !Check::isNull(Reference) ? Reference->transform()->position()
                                       : ColliderPosition::GetOverallPosition(box, colliderReference);
    r0 = target->transform()->rotation();
    // Follow() multiplies this captured scale, not the current one; otherwise two steps with a
    // factor of 1.5 would compound to 2.25.
    s0 = target->transform()->localScale();
    x0 = target->transform()->position();
    if (!Scale::PressVector(box, colliderReference, Source.get(), Center, deltaCorner, dx0, this)) return;
    dx0 = r0.inverse() * dx0;
    if (debug) Debugger::Log(Cat("Init Stretch dx0 ", dx0));
    Scale::TakeGuide(_xAlignment, xAlignment);
    Scale::TakeGuide(_yAlignment, yAlignment);
    started_ = true;
}

void Stretch::Follow() {
    if (Check::isNull(Target) || !started_) return;
    engine::Node* target = Target.get();
    engine::BoxCollider* box = Scale::HandleCollider(target, "Stretch");
    if (!box) return;
    Vector3 v;
    if (!Scale::DragVector(Source.get(), Center, deltaCorner, v, this)) return;
    v = Scale::MagnetScaleVector(v, box, colliderReference, magnet, false, _xAlignment.get(), _yAlignment.get(), x, y,
                                 debug, {});
    Vector3 k = Scale::Factor(r0.inverse() * v, dx0);
    const bool on[3] = {x, y, z};
    Vector3 scale = s0;
    // Offset from the fixed point to the cell's position at the press, in cell axes so that it can
    // be scaled per axis like the scale itself.
    Vector3 q = r0.inverse() * (x0 - Center);
    for (int i = 0; i < 3; ++i)
        if (on[i]) {
            // With s0 = 1, an offset of 2 and a factor of 1.5 on x, the scale becomes 1.5 and the
            // offset 3, which leaves the fixed point in place. An axis that is switched off keeps
            // both values.
            scale[i] = s0[i] * k[i];
            q[i] *= k[i];
        }
    Dodovav::SetLocalScale(target, scale, true);
    Dodovav::SetPosition(target, Center + r0 * q, true);
    if (debug) Debugger::Log(Cat("Init Stretch x0 ", x0));
}

// The piner is marked NoCopy because it is built for one target at each press; started_ is not
// registered.
ENGINE_TYPE(Size, Function) {
    r.field("x", &Size::x)
        .field("y", &Size::y)
        .field("z", &Size::z)
        .field("piner", &Size::piner, engine::MemberFlags::NoCopy)
        .field("Source", &Size::Source)
        .field("Target", &Size::Target)
        .field("Reference", &Size::Reference)
        .field("ReferencePosition", &Size::ReferencePosition)
        .field("dx0", &Size::dx0)
        .field("deltaCorner", &Size::deltaCorner)
        .field("r0", &Size::r0)
        .field("col", &Size::col)
        .field("colliderReference", &Size::colliderReference)
        .field("magnet", &Size::magnet)
        .field("xAlignment", &Size::xAlignment)
        .field("yAlignment", &Size::yAlignment)
        .field("minsizeRestriction", &Size::minsizeRestriction)
        .field("_xAlignment", &Size::_xAlignment)
        .field("_yAlignment", &Size::_yAlignment)
        .method("Init", &Size::Init)
        .method("Follow", &Size::Follow);
}

ENGINE_TYPE(Stretch, Function) {
    r.field("x", &Stretch::x)
        .field("y", &Stretch::y)
        .field("z", &Stretch::z)
        .field("Source", &Stretch::Source)
        .field("Target", &Stretch::Target)
        .field("Reference", &Stretch::Reference)
        .field("Center", &Stretch::Center)
        .field("colliderReference", &Stretch::colliderReference)
        .field("magnet", &Stretch::magnet)
        .field("xAlignment", &Stretch::xAlignment)
        .field("yAlignment", &Stretch::yAlignment)
        .field("_xAlignment", &Stretch::_xAlignment)
        .field("_yAlignment", &Stretch::_yAlignment)
        .field("x0", &Stretch::x0)
        .field("dx0", &Stretch::dx0)
        .field("s0", &Stretch::s0)
        .field("deltaCorner", &Stretch::deltaCorner)
        .field("r0", &Stretch::r0)
        .method("Init", &Stretch::Init)
        .method("Follow", &Stretch::Follow);
}

}  // namespace Brelum
