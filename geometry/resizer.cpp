/*
 * Handles that stretch or turn a cell, and a block that scales a picture to a given area. ReSizer
 * and Rotate work in two phases: Init() records the state at the start of a drag, then Trig() or
 * Follow() runs repeatedly and measures against that record. ReSizer rebuilds position and scale
 * from the recorded ones at each run, so errors do not pile up. Rotate about z instead applies the
 * difference from the last angle. ReSizePicture needs no start, since it resets the scale before
 * it enlarges.
 */
#include "geometry/resizer.hpp"

#include <algorithm>
#include <cmath>

#include "blocks/math.hpp"
#include "geometry/pointer.hpp"
#include "platform/log.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using engine::Node;

// ---------------- ReSizer ----------------

void ReSizer::Init() {
    engine::Collider* t = Target.get();
    engine::Collider* z = Zone.get();
    if (Check::isNull(t) || Check::isNull(z)) {
        Debugger::LogError("ReSizer: a target box and a zone box are needed", node());
        // A failed Init() also cancels an earlier good one, so Trig() refuses to mix old records
        // with missing boxes.
        started_ = false;
        return;
    }
    Bounds tb = t->bounds();
    Bounds zb = z->bounds();
    xmin0 = tb.min();
    xmax0 = tb.max();
    H = tb.size;
    Xmin0 = zb.min();
    Xmax0 = zb.max();
    X = z->transform()->position();
    x = t->transform()->position();
    // The local scale is kept because Trig() multiplies it by a factor relative to this moment.
    k0 = t->transform()->localScale();
    started_ = true;
}

void ReSizer::Trig() {
    engine::Collider* t = Target.get();
    engine::Collider* z = Zone.get();
    if (Check::isNull(t) || Check::isNull(z)) {
        Debugger::LogError("ReSizer: a target box and a zone box are needed", node());
        return;
    }
    if (!started_) {
        Debugger::LogError("ReSizer: Init() has not recorded a start", node());
        return;
    }
    Bounds tb = t->bounds();
    Bounds zb = z->bounds();
    dxmin = tb.min() - xmin0;
    dxmax = tb.max() - xmax0;
    dXmin = zb.min() - Xmin0;
    dXmax = zb.max() - Xmax0;
    // The target's size at the start, changed by what the zone gained, over that same size. With
    // H.y = 10, the zone's top raised by 4 and its bottom still, dH.y is 1.4.
    dH = Dodovav::div(H + dXmax - dXmin, H);

    Vector3 o;
    Vector3 s = Vector3::one();
    // One flagged edge slides the target with that edge of the zone, at unchanged size.
    if (Top) o.y += dXmax.y;
    if (Bottom) o.y += dXmin.y;
    if (Left) o.x += dXmin.x;
    if (Right) o.x += dXmax.x;
    // With both edges flagged the two shifts have been summed, and taking off half leaves their
    // average, the shift of the centre. In the example above the target moves up by 2 and grows
    // from 10 to 14, so a box centred on its position keeps its bottom edge and its top rises by
    // 4.
    if (Top && Bottom) {
        s.y = dH.y;
        o.y -= (dXmax.y + dXmin.y) / 2;
    }
    if (Left && Right) {
        s.x = dH.x;
        o.x -= (dXmax.x + dXmin.x) / 2;
    }
    Node* cell = t->node();
    // Both writes start from the recorded `x` and `k0`, so running again with the zone unmoved
    // gives the same result.
    Dodovav::SetPosition(cell, x + o, true);
    Dodovav::SetLocalScale(cell, Vector3::Scale(s, k0), true);
}

// ---------------- Rotate ----------------

float Rotate::PlaneAngle(Vector3 from, Vector3 to, int i, int j) {
    // Signed angle in degrees from `from` to `to` in the plane of axes i and j. Both are
    // normalized over three components, so the third should be zero beforehand or the sine comes
    // out too small.
    Vector3 a = to.normalized();
    Vector3 b = from.normalized();
    // Rounding can push the product slightly past 1, where asin returns NaN.
    float cross = std::clamp(b[i] * a[j] - b[j] * a[i], -1.0f, 1.0f);
    float theta = std::asin(cross) * 180.0f / 3.1415927f;
    // asin covers -90 to 90 only, and a negative dot product marks the other half. From (1, 0),
    // the direction (-1, 1) gives 45 and then 135, while (-1, -1) gives -45 and then 225. Results
    // therefore run from -90 to 270.
    if (a[i] * b[i] + a[j] * b[j] < 0) theta = 180 - theta;
    return theta;
}

void Rotate::Init() {
    Node* t = Target.get();
    if (Check::isNull(t)) return;
    if (Source.get()) {
        // A source cell is measured against the x axis, so no pointer position is recorded.
        x0 = Vector3(1, 0, 0);
    } else {
        auto* box = t->GetComponent<engine::BoxCollider>();
        center = box ? box->bounds().center : t->transform()->position();
        if (debug) {
            Debugger::Log(Cat("col center ", engine::ToString(center)), t);
            Debugger::Log(Cat("position ", engine::ToString(t->transform()->position())), t);
        }
        Vector3 p;
        if (!PointerWorldPoint(p)) {
            Debugger::LogError("Rotate: no main camera to place the pointer", t);
            return;
        }
        // The direction of the grab: later angles are measured from it, so the target does not
        // jump towards the pointer when a drag begins. `teta0` holds the turn the target already
        // had.
        x0 = p - center;
        if (zRot) {
            x0.z = 0;
            teta0 = t->transform()->eulerAngles().z;
        } else if (xRot) {
            x0.x = 0;
            teta0 = t->transform()->eulerAngles().x;
        }
    }
    // Nothing of the new drag has been applied yet. A return on a missing camera happens before
    // this line and leaves the old value.
    angle0 = 0;
}

void Rotate::Follow() {
    Node* t = Target.get();
    if (Check::isNull(t)) return;
    Vector3 v;
    if (Node* s = Source.get()) {
        v = s->transform()->position() - t->transform()->position();
    } else {
        Vector3 p;
        if (!PointerWorldPoint(p)) {
            Debugger::LogError("Rotate: no main camera to place the pointer", t);
            return;
        }
        v = p - center;
    }
    // Flattens the direction into the plane being turned, as PlaneAngle() needs. zRot wins when
    // both flags are set.
    if (zRot)
        v.z = 0;
    else if (xRot)
        v.x = 0;
    if (Source.get()) x0 = Vector3(1, 0, 0);
    // A zero start direction, as when the grab was exactly on the centre, has no angle. The
    // current direction becomes the reference, so this call measures 0.
    if (x0 == Vector3::zero()) x0 = v;

    if (zRot) {
        angle = PlaneAngle(x0, v, 0, 1);
        if (magnetism) {
            // Magnets are absolute turns, so the starting turn is added for the comparison and
            // taken off afterwards. With teta0 = 30 and a measured 58, the sum is 88; if
            // Magnetism() returns 90 for it, the angle becomes 60.
            float a = angle + teta0;
            for (float magnet : {0.0f, 90.0f, 180.0f, 270.0f, 360.0f}) a = Math::Magnetism(a, magnet, threshold);
            angle = a - teta0;
        }
        // RotateAround() adds to the present turn, so only the change since the last call is
        // passed. The jump in PlaneAngle() does no harm: going from -89 to 269 turns by 358, which
        // equals -2.
        t->transform()->RotateAround(center, Vector3(0, 0, 1), angle - angle0);
        angle0 = angle;
    } else if (xRot) {
        // Unlike the z case, the angle is absolute and written directly, so `angle0` plays no
        // part.
        angle = teta0 + PlaneAngle(x0, v, 1, 2);
        Vector3 e = t->transform()->eulerAngles();
        t->transform()->setEulerAngles(Vector3(angle, e.y, e.z));
    }
}

// ---------------- ReSizePicture ----------------

namespace {

// Any missing link, from the cell to its sprite's texture, gives null. Trig() requires a texture
// for the target but uses the model's for logging only.
engine::Texture* SpriteTexture(const Node* cell) {
    if (!cell) return nullptr;
    auto* sr = cell->GetComponent<engine::SpriteRenderer>();
    engine::Sprite* sprite = sr ? sr->sprite() : nullptr;
    return sprite ? sprite->texture() : nullptr;
}

}  // namespace

void ReSizePicture::Trig() {
    Node* t = Target.get();
    Node* m = Model.get();
    if (Check::isNull(t) || Check::isNull(m)) return;
    engine::Texture* tex = SpriteTexture(t);
    // The sizes divide further down, so an empty texture must stop here, before the scale is
    // touched.
    if (!tex || tex->width() <= 0 || tex->height() <= 0) {
        Debugger::LogError("ReSizePicture: the target shows no picture", t);
        return;
    }
    if (Node* parent = t->parent()) {
        Vector3 ps = parent->transform()->lossyScale();
        // Undoes the parent's scale: under a parent scaled by 2 the local scale becomes 0.5, a
        // world scale of 1. This fresh start keeps the enlargement below from compounding over
        // runs.
        Dodovav::SetLocalScale(t, Vector3(1 / ps.x, 1 / ps.y, 1 / ps.z), true);
        if (debug) {
            engine::Log::Info(Cat("Target = ", engine::ToString(t->transform()->lossyScale())));
            engine::Log::Info(Cat("Model = ", engine::ToString(m->transform()->lossyScale())));
        }
    } else {
        Dodovav::SetLocalScale(t, m->transform()->lossyScale(), true);
    }
    float w = static_cast<float>(tex->width());
    float h = static_cast<float>(tex->height());
    // For a positive `width` the factor is never below 1: with 400, a picture 200 wide gives 2 and
    // one 800 wide gives 1.
    float kx = width / std::min(width, w);
    float ky = height / std::min(height, h);
    // Taking the smaller factor for all axes keeps the proportions: with 2 and 1.5 the picture
    // grows by 1.5. It multiplies the scale set just above, so that step has to come first.
    Dodovav::SetLocalScale(t, t->transform()->localScale() * std::min(kx, ky), true);
    if (debug) {
        engine::Log::Info(Cat("kx = ", kx, " | ky = ", ky));
        engine::Log::Info(Cat("w = ", w, " | h = ", h));
        engine::Texture* mt = SpriteTexture(m);
        engine::Log::Info(Cat("Model w = ", mt ? mt->width() : 0, " | h = ", mt ? mt->height() : 0));
    }
}

// ---------------- registration ----------------

ENGINE_TYPE(ReSizer, Function) {
    // `started_` is not registered, so setting the recorded fields by name does not enable Trig();
    // Init() has to run.
    r.field("Top", &ReSizer::Top)
        .field("Left", &ReSizer::Left)
        .field("Right", &ReSizer::Right)
        .field("Bottom", &ReSizer::Bottom)
        .field("Target", &ReSizer::Target)
        .field("Zone", &ReSizer::Zone)
        .field("dir", &ReSizer::dir)
        .field("xmax0", &ReSizer::xmax0)
        .field("xmin0", &ReSizer::xmin0)
        .field("Xmax0", &ReSizer::Xmax0)
        .field("Xmin0", &ReSizer::Xmin0)
        .field("dxmax", &ReSizer::dxmax)
        .field("dxmin", &ReSizer::dxmin)
        .field("dXmax", &ReSizer::dXmax)
        .field("dXmin", &ReSizer::dXmin)
        .field("H", &ReSizer::H)
        .field("dH", &ReSizer::dH)
        .field("k0", &ReSizer::k0)
        .field("X", &ReSizer::X)
        .field("x", &ReSizer::x)
        .method("Init", &ReSizer::Init);
}

// Init() and Follow() are registered as a pair to be invoked by name: Init() at the grab, Follow()
// as the pointer or source moves.
ENGINE_TYPE(Rotate, Function) {
    r.field("xRot", &Rotate::xRot)
        .field("yRot", &Rotate::yRot)
        .field("zRot", &Rotate::zRot)
        .field("Source", &Rotate::Source)
        .field("Target", &Rotate::Target)
        .field("angle", &Rotate::angle)
        .field("angle0", &Rotate::angle0)
        .field("x0", &Rotate::x0)
        .field("center", &Rotate::center)
        .field("teta0", &Rotate::teta0)
        .field("magnetism", &Rotate::magnetism)
        .field("threshold", &Rotate::threshold)
        .method("Init", &Rotate::Init)
        .method("Follow", &Rotate::Follow);
}

ENGINE_TYPE(ReSizePicture, Function) {
    r.field("Model", &ReSizePicture::Model)
        .field("Target", &ReSizePicture::Target)
        .field("height", &ReSizePicture::height)
        .field("width", &ReSizePicture::width);
}

}  // namespace Brelum
