/*
 * Turns the motion of a dragged corner into one ratio per axis, measured from a fixed anchor, and
 * applies it to everything that shows the crop. Init must succeed before Follow does anything: it
 * fills the start values that Follow reads and never changes. Follow gets the anchor-to-corner
 * vector, snaps and limits it, divides it by its starting value, then clamps the ratio so the
 * texture window stays in range. The clamped ratio, not the raw one, drives material, sprite and
 * collider alike, which keeps them in step.
 */
#include "geometry/crop.hpp"

#include <cmath>

#include "connectors/cropper.hpp"
#include "geometry/alignment.hpp"
#include "geometry/piner.hpp"
#include "geometry/pointer.hpp"
#include "geometry/scale.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using engine::Node;

namespace {

// Brought to the decimals of `scale` (10: one, 1000: three), a half going to the even neighbour.
float Round(float v, float scale) { return std::nearbyint(v * scale) / scale; }

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// Source wins over the pointer when it is set. On false the caller must give up the step.
bool Crop::Pointer(Vector3& p) const {
    if (Node* s = Source.get()) {
        p = s->transform()->position();
        return true;
    }
    if (PointerWorldPoint(p)) return true;
    Debugger::LogError("Crop: no main camera to place the pointer", node());
    return false;
}

void Crop::Init() {
    // Cleared first, so an Init that returns early also disables Follow, even if an earlier drag
    // left its values behind.
    started_ = false;
    Node* target = Target.get();
    if (Check::isNull(target)) return;
    auto* box = target->GetComponent<engine::BoxCollider>();
    auto* sprite = target->GetComponentInChildren<engine::SpriteRenderer>();
    if (!box || !sprite) {
        Debugger::LogError(Cat("Crop: ", target->name(), box ? " shows no sprite" : " has no box collider"), node());
        return;
    }
    Vector3 pointer;
    if (!Source.get() && !PointerWorldPoint(pointer)) {
        Debugger::LogError("Crop: no main camera to place the pointer", node());
        return;
    }

    Center = Reference.get() ? Reference->transform()->position()
                             : ColliderPosition::GetOverallPosition(box, colliderReference);
    sr = sprite;
    SpriteTarget = sprite->node();
    engine::Transform* st = sprite->transform();
    r0 = st->rotation();
    s0 = st->localScale();
    x0 = st->position();
    col = box;
    cs0 = box->size();
    c0 = box->center();
    engine::Material* m = sprite->material();
    // Read from the material as it is now, so a picture that is already cropped goes on from its
    // present window.
    croppedFactor0 = Vector2(m->GetFloat(factorX), m->GetFloat(factorY));
    croppedOffset0 = Vector2(m->GetFloat(offsetX), m->GetFloat(offsetY));

    if (Node* s = Source.get()) {
        dx0 = s->transform()->position() - Center;
    } else {
        Vector3 D = ColliderPosition::GetOverallPosition(box, ColliderPosition::GetOppositeRef(colliderReference));
        // Keeps the gap between the grab point and the corner. With the corner at 10 and the
        // pointer at 9.8 the gap is 0.2, so a pointer at 11 puts the corner at 11.2 instead of
        // making it jump.
        deltaCorner = D - pointer;
        dx0 = pointer - Center + deltaCorner;
    }
    // From here on dx0 is in the sprite's unturned frame, so Follow must turn its vectors by the
    // inverse of r0 before dividing by it.
    dx0 = r0.inverse() * dx0;
    shaderOrigin = x0 - r0 * (Vector3::Scale(box->size(), target->transform()->lossyScale()) / 2);

    // Looked up only while the cached guide is empty, so later drags reuse it.
    if (!_xAlignment.get() && xAlignment.get()) _xAlignment = xAlignment->GetComponent<Alignment>();
    if (!_yAlignment.get() && yAlignment.get()) _yAlignment = yAlignment->GetComponent<Alignment>();
    started_ = true;
}

void Crop::Follow() {
    Node* target = Target.get();
    if (Check::isNull(target) || !started_) return;
    engine::BoxCollider* box = col.get();
    engine::SpriteRenderer* sprite = sr.get();
    Node* spriteCell = SpriteTarget.get();
    if (!box || !sprite || !spriteCell) {
        Debugger::LogError("Crop: the picture's box or sprite is gone", node());
        return;
    }
    Vector3 pointer;
    if (!Pointer(pointer)) return;
    Vector3 p = Source.get() ? pointer - Center : pointer - Center + deltaCorner;

    // The magnet works on the world vector, and the minimum size is applied after it, to the
    // snapped result.
    p = Scale::MagnetScaleVector(p, box, colliderReference, magnet, false, _xAlignment.get(), _yAlignment.get(), x,
                                 y, debug, {});
    p = Piner::RestrainScaleToMinSize(p, Vector3::zero(), Dodovav::Sign(dx0));

    Quaternion inv = r0.inverse();
    // Growth of the picture per axis: 1 is unchanged, 0.5 is half. An axis switched off gets 1,
    // which also discards the undefined quotient of a flat drag where dx0.z is 0.
    Vector3 k = Dodovav::Restrict(Dodovav::div(inv * p, dx0), Vector3::one(), x, y, z);
    // Where the lower-left corner lies from the anchor, in units of dx0: 0 with the anchor on that
    // corner, 1 with it on the opposite one. Rounding removes float noise such as 0.9999998.
    Vector3 q = Dodovav::div(inv * (shaderOrigin - Center), dx0);
    q.x = Round(q.x, 10);
    q.y = Round(q.y, 10);
    // Shift of the window's lower-left corner as a fraction of the starting window. With q 1 and k
    // 0.5 it is 0.5; a window of 0.8 at 0.1 then moves to 0.5 and, at width 0.4, still ends at
    // 0.9.
    Vector3 v = Dodovav::Restrict(Vector3::Scale(q, Vector3::one() - k), Vector3::zero(), x, y, z);
    if (debug) Debugger::Log(Cat("p: ", v.x), target);

    // The new window on one axis; false when it cannot be computed (the left
    // clamp would divide by zero).
    auto window = [](float vi, float ki, float qi, float f0, float o0, float& kw, float& o) {
        o = vi * f0 + o0;
        if (Round(o, 1000) < 0) {
            float denominator = qi * f0;
            if (denominator == 0 || !Finite(denominator)) return false;
            // The ratio at which the offset is exactly 0. For q 1, factor 0.8 and offset 0.1 it is
            // 1.125, giving a window from 0 to 0.9 whose anchored edge has not moved.
            kw = 1 - (0 - o0) / denominator;
            o = 0;
        } else if (ki * f0 + o > 1) {
            if (f0 == 0) return false;
            // The ratio that ends the window at 1: factor 0.8 at offset 0.1 allows 0.9 / 0.8 =
            // 1.125.
            kw = (1 - o) / f0;
        } else {
            kw = ki;
        }
        return true;
    };
    float kx = 0, ky = 0, ox = 0, oy = 0;
    bool sound = window(v.x, k.x, q.x, croppedFactor0.x, croppedOffset0.x, kx, ox) &&
                 window(v.y, k.y, q.y, croppedFactor0.y, croppedOffset0.y, ky, oy);
    float fx = kx * croppedFactor0.x, fy = ky * croppedFactor0.y;
    // Checked before anything is written: a bad factor changes nothing.
    if (!sound || !Finite(kx) || !Finite(ky) || !Finite(fx) || !Finite(fy) || !Finite(ox) || !Finite(oy) ||
        !Finite(k.z)) {
        Debugger::LogError("ERROR IN CROP", target);
        Debugger::LogError(Cat("k ", engine::ToString(Vector3(kx, ky, k.z))), target);
        return;
    }
    engine::Material* m = sprite->material();
    m->SetFloat(factorX, fx);
    m->SetFloat(factorY, fy);
    m->SetFloat(offsetX, ox);
    m->SetFloat(offsetY, oy);
    Vector3 K(kx, ky, k.z);
    if (debug) Debugger::Log(Cat("k ", engine::ToString(K)), target);

    Dodovav::SetLocalScale(spriteCell, Vector3::Scale(s0, K), true);
    Vector3 d0 = x0 - Center;
    if (debug) Debugger::Log(Cat("dc0 ", engine::ToString(d0)), target);
    Vector3 e = inv * d0;
    // Scaling the anchor-to-sprite vector by the same ratio keeps the anchor still: a sprite 2
    // away at ratio 0.5 ends 1 away.
    Vector3 d = r0 * Dodovav::Restrict(Vector3::Scale(e, K), e, x, y, z);
    if (debug) Debugger::Log(Cat("dc ", engine::ToString(d)), target);
    Dodovav::SetPosition(spriteCell, Center + d, true);

    // When the sprite sits on Target itself, scaling that cell already scales its box, so resizing
    // the box too would apply the ratio twice.
    if (target != spriteCell) {
        Dodovav::SetSize(box, Dodovav::Restrict(Vector3::Scale(cs0, K), cs0, x, y, z), true);
        Vector3 c = target->transform()->InverseTransformPoint(Center);
        // The box centre moves toward or away from the anchor, taken in Target's local frame, by
        // the same ratio.
        Vector3 w = Vector3::Scale(c0 - c, K) + c;
        if (debug)
            Debugger::Log(Cat("dc =", engine::ToString(w), " | c0 =", engine::ToString(c0), "c =", engine::ToString(c)),
                          target);
        box->setCenter(Dodovav::Restrict(w, c0, x, y, z));
    }

    if (auto* cropper = target->GetComponent<Cropper>()) {
        cropper->croppedFactor = Vector2(fx, fy);
        cropper->croppedOffset = Vector2(ox, oy);
        cropper->Init();
    }
}

// started_ is not registered here, so filling in the registered start values does not enable
// Follow; only Init does.
ENGINE_TYPE(Crop, Function) {
    r.field("x", &Crop::x)
        .field("y", &Crop::y)
        .field("z", &Crop::z)
        .field("Source", &Crop::Source)
        .field("Target", &Crop::Target)
        .field("SpriteTarget", &Crop::SpriteTarget)
        .field("Reference", &Crop::Reference)
        .field("Center", &Crop::Center)
        .field("colliderReference", &Crop::colliderReference)
        .field("magnet", &Crop::magnet)
        .field("shaderOrigin", &Crop::shaderOrigin)
        .field("x0", &Crop::x0)
        .field("dx0", &Crop::dx0)
        .field("s0", &Crop::s0)
        .field("cs0", &Crop::cs0)
        .field("c0", &Crop::c0)
        .field("deltaCorner", &Crop::deltaCorner)
        .field("r0", &Crop::r0)
        .field("sizeDelta0", &Crop::sizeDelta0)
        .field("croppedFactor0", &Crop::croppedFactor0)
        .field("croppedOffset0", &Crop::croppedOffset0)
        .field("col", &Crop::col)
        .field("sr", &Crop::sr)
        .field("xAlignment", &Crop::xAlignment)
        .field("yAlignment", &Crop::yAlignment)
        .field("_xAlignment", &Crop::_xAlignment)
        .field("_yAlignment", &Crop::_yAlignment)
        .method("Init", &Crop::Init)
        .method("Follow", &Crop::Follow);
}

}  // namespace Brelum
