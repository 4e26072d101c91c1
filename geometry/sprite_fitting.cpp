/*
 * Fits box colliders to a cell's visuals, to its own box or to a camera's view, and cuts sprites
 * to suit a zone or a box. Each Trig finds its cell or renderer, measures it, then makes the
 * change, and returns early when there is nothing to work on. Collider fits go through
 * ResizeCollider, directly or as a task on the collider. Apart from Natural, the sprite modes
 * choose a texture rect and a pixels-per-unit value, which Cut checks before it replaces the
 * sprite; Streched sets the cell's scale as well.
 */
#include "geometry/sprite_fitting.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/switch_camera.hpp"
#include "geometry/resize_collider.hpp"
#include "geometry/sizer.hpp"
#include "platform/types.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

bool IsPattern(engine::Node* cell) {
    fractal* f = engine::IsAlive(cell) ? cell->GetComponent<fractal>() : nullptr;
    return f && f->isPattern();
}

bool Finite(float f) { return std::isfinite(f); }

}  // namespace

// ---------------- ResetCollider ----------------

void ResetCollider::Trig() {
    engine::Node* cell = engine::IsAlive(Target.get()) ? Target.get() : node();
    const bool pattern = IsPattern(cell);
    // From here on cell is the real cell, so the collider lookup and the measuring use it. The
    // pattern flag is read beforehand because cell changes.
    if (pattern) cell = Cell::GetRealCellNoInside(cell);
    if (!cell) return;
    // An assigned collider is kept; a missing one is stored in the field, because RescaleForCamera
    // reads the field and takes no argument. It may still be null, and each call below that uses
    // it checks for that.
    if (Check::isNull(collider)) collider = cell->GetComponent<engine::BoxCollider>();
    engine::BoxCollider* box = collider.get();
    if (alignToVisual) {
        AlignColliderToVisual(box, cell, x, y, z, size, position, animation);
    } else if (auto* own = cell->GetComponent<engine::BoxCollider>()) {
        AlignColliderToBounds(box, Dodovav::SimpleBounds(own), x, y, z, size, position, animation);
    }
    if (pattern) RescaleForCamera();
    Sizer::AlignVisuals(box, true, true, false);
}

void ResetCollider::RescaleForCamera() {
    engine::BoxCollider* box = collider.get();
    if (!engine::IsAlive(box)) return;
    engine::Camera* cam = SwitchCamera::main.get();
    if (!cam || cam->orthographicSize == 0) {
        Debugger::LogError(Cat("ResetCollider: no main camera to rescale ", box->node(), " for"), box->node());
        return;
    }
    Vector3 s = box->transform()->localScale();
    // An orthographic size of 50 gives a factor of 1, 25 doubles x and y, and 100 halves them. The
    // factor multiplies the present scale, so a second call multiplies once more.
    float k = 50.0f / cam->orthographicSize;
    Dodovav::SetLocalScale(box->node(), Vector3(s.x * k, s.y * k, s.z), true);
}

void ResetCollider::AlignColliderToVisual(engine::BoxCollider* collider, engine::Node* Cell, bool x, bool y, bool z,
                                          bool size, bool position, int animation) {
    if (!engine::IsAlive(collider)) return;
    // Lets the short overload pass nullptr and still measure the collider's own cell.
    if (!engine::IsAlive(Cell)) Cell = collider->node();
    AlignColliderToBounds(collider, Dodovav::VisualBounds(Cell), x, y, z, size, position, animation);
}

void ResetCollider::AlignColliderToVisual(engine::BoxCollider* collider, int animation) {
    AlignColliderToVisual(collider, nullptr, true, true, false, true, true, animation);
}

void ResetCollider::AlignColliderToBounds(engine::BoxCollider* collider, const Bounds& bounds, bool x, bool y, bool z,
                                          bool size, bool position, int animation) {
    if (!engine::IsAlive(collider)) return;
    if (animation == 0) {
        ResizeCollider::AlignColliderToBounds(collider, bounds, x, y, z, size, position, 0);
        return;
    }
    collider->StartTask(
        ResizeCollider::AlignColliderToBoundsAnimated(collider, bounds, x, y, z, size, position, animation));
}

// ---------------- ResetWorldCollider ----------------

void ResetWorldCollider::Trig() {
    engine::Node* cell = engine::IsAlive(Target.get()) ? Target.get() : node();
    engine::Node* holder = Brelum.get();
    // Shared by all instances and written before the check below, so a run that finds no camera
    // clears it.
    cam = engine::IsAlive(holder) ? holder->GetComponentInChildren<engine::Camera>(false) : nullptr;
    auto* box = cell ? cell->GetComponent<engine::BoxCollider>() : nullptr;
    if (!box || !cam) return;
    // The world distance between opposite viewport corners: (-8, -5) and (8, 5) give a box of 16
    // by 10.
    Vector3 span = cam->ViewportToWorldPoint({1, 1, 0}) - cam->ViewportToWorldPoint({0, 0, 0});
    Vector3 middle = cam->ViewportToWorldPoint({0.5f, 0.5f, 0}) - cell->transform()->position();
    box->setCenter(Vector3(middle.x, middle.y, box->center().z));
    Dodovav::SetSize(box, Vector3(span.x, span.y, Thickness), true);
}

// ---------------- ResizeSprite ----------------

float ResizeSprite::ReSizeTo(Rect container, Rect content) {
    Vector2 k(container.width / content.width, container.height / content.height);
    if (debug) Debugger::Log(Cat("ReSizeTo ", k));
    // The smaller ratio keeps both sides within the container: 200 by 100 against a content of 400
    // by 400 gives 0.5 and 0.25, so 0.25. Filled takes the 0.5, which covers the width and
    // overruns the height.
    return std::min(k.x, k.y);
}

float ResizeSprite::Filled(Rect container, Rect content) {
    Vector2 k(container.width / content.width, container.height / content.height);
    if (debug) Debugger::Log(Cat("Filled ", k));
    return std::max(k.x, k.y);
}

void ResizeSprite::Cut(engine::Texture* texture, Rect rect, float pixelsPerUnit) {
    // Written as conditions that must hold, so a NaN from dividing by a zero size fails them. A
    // rect that ends exactly on the texture's edge is accepted.
    const bool inside = Finite(rect.x) && Finite(rect.y) && rect.width > 0 && rect.height > 0 && rect.x >= 0 &&
                        rect.y >= 0 && rect.xMax() <= static_cast<float>(texture->width()) &&
                        rect.yMax() <= static_cast<float>(texture->height());
    if (!inside || !Finite(pixelsPerUnit) || pixelsPerUnit <= 0) {
        Debugger::LogError(Cat("ResizeSprite: cannot cut ", r->node(), "'s sprite to (", rect.x, ", ", rect.y, ", ",
                               rect.width, ", ", rect.height, ") at ", pixelsPerUnit,
                               " pixels a unit from a texture of ", texture->width(), " by ", texture->height()),
                           r->node());
        return;
    }
    if (debug) Debugger::Log(Cat("Crop   Rect ", rect.x, " ", rect.y, " ", rect.width, " ", rect.height));
    r->setSprite(engine::Sprite::Create(texture, rect, Vector2(0.5f, 0.5f), pixelsPerUnit));
}

void ResizeSprite::Trig() {
    if (Check::isNull(r) || !r->sprite() || !r->sprite()->texture()) return;
    engine::Sprite* sprite = r->sprite();
    engine::Texture* texture = sprite->texture();
    engine::Node* cell = r->node();
    // ReSized and Filled start from the whole texture, so an earlier cut does not affect them;
    // Croped and Streched start from the present sprite's rect.
    const Rect T(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    if (debug) {
        Debugger::Log(Cat("Sprite   Zone ", original.x, " ", original.y, " ", original.width, " ", original.height));
        Debugger::Log(Cat("Sprite   Rect ", T.width, " ", T.height));
        Debugger::Log(Cat("Sprite   lossyScale ", cell->transform()->lossyScale()));
        Debugger::Log(Cat("Texture  Rect ", texture->width()));
    }
    switch (loadtype) {
        case PictureLoadType::Natural:
            return;
        case PictureLoadType::ReSized: {
            float s = ReSizeTo(original, T);
            if (debug) Debugger::Log(Cat("Sprite   Scale ", s));
            // More pixels a unit make a smaller sprite. A 400 by 400 texture in a 200 by 100 zone
            // has s = 0.25, hence 400 pixels a unit and a sprite 1 unit square, which is the
            // zone's height. A zero s gives an infinite value, which Cut refuses.
            Cut(texture, T, 100.0f / s);
            return;
        }
        case PictureLoadType::Filled: {
            auto* box = cell->GetComponent<engine::BoxCollider>();
            if (!box) {
                Debugger::LogError(Cat("ResizeSprite: ", cell, " has no box collider to fill"), cell);
                return;
            }
            // The cell's scale is applied to the sprite too, so it is divided out of the box's
            // world size first.
            Vector3 world = Dodovav::div(box->bounds().size, cell->transform()->lossyScale());
            float w = world.x, h = world.y;
            // The largest density at which the cut still fits the texture on both axes. A box of 2
            // by 1 on a 400 by 400 texture gives min(400, 200) = 200, so the cut is 400 by 200 and
            // starts at (0, 100).
            float p = std::min(T.height / h, T.width / w);
            float fill = Filled(original, T);
            if (debug) {
                Debugger::Log(Cat("Sprite   Bounds ", box->bounds().size * 100.0f));
                Debugger::Log(Cat("Sprite   PPU ", p, " ", sprite->pixelsPerUnit()));
                Debugger::Log(Cat("To PPU ", 100.0f / fill));
            }
            Vector2 cut(w * p, h * p);
            // On an axis where the cut spans the whole texture there is no room to move, so an
            // offset there makes Cut refuse the rect.
            Rect rect((T.width - cut.x) / 2 + offset.x, (T.height - cut.y) / 2 + offset.y, cut.x, cut.y);
            Cut(texture, rect, p);
            return;
        }
        case PictureLoadType::Croped: {
            Rect current = sprite->rect();
            // Centres the zone by the present sprite's size: 300 by 200 with a zone of 100 by 100
            // starts at (100, 50) before the offset.
            Rect rect((current.width - original.width) / 2 + offset.x, (current.height - original.height) / 2 + offset.y,
                      original.width, original.height);
            Cut(texture, rect, 100);
            return;
        }
        case PictureLoadType::Streched: {
            Rect current = sprite->rect();
            Vector3 scale(original.width / current.width, original.height / current.height, 1);
            if (debug) Debugger::Log(Cat("Sprite   Scale ", scale));
            // Tested before anything changes, so a refused zone leaves both sprite and scale as
            // they were. A zero side in the current rect shows up here as infinity or NaN.
            if (!Finite(scale.x) || !Finite(scale.y) || scale.x == 0 || scale.y == 0) {
                Debugger::LogError(Cat("ResizeSprite: cannot stretch ", cell, "'s sprite onto an empty zone"), cell);
                return;
            }
            Cut(texture, current, 100);
            // At 100 pixels a unit the scale alone makes up the difference: a zone of 200 by 100
            // over a 100 by 100 sprite gives (2, 1, 1).
            Dodovav::SetLocalScale(cell, scale, true);
            return;
        }
    }
}

ENGINE_TYPE(ResetCollider, Function) {
    r.field("Target", &ResetCollider::Target)
        .field("collider", &ResetCollider::collider)
        .field("x", &ResetCollider::x)
        .field("y", &ResetCollider::y)
        .field("z", &ResetCollider::z)
        .field("position", &ResetCollider::position)
        .field("size", &ResetCollider::size)
        .field("animation", &ResetCollider::animation)
        .field("alignToVisual", &ResetCollider::alignToVisual)
        .method("RescaleForCamera", &ResetCollider::RescaleForCamera);
}

ENGINE_TYPE(ResetWorldCollider, Function) {
    r.field("Target", &ResetWorldCollider::Target)
        .field("Brelum", &ResetWorldCollider::Brelum)
        .field("Thickness", &ResetWorldCollider::Thickness)
        .staticField("cam", &ResetWorldCollider::cam);
}

ENGINE_ENUM(ResizeSprite::PictureLoadType) {
    using P = ResizeSprite::PictureLoadType;
    r.value("Natural", P::Natural)
        .value("ReSized", P::ReSized)
        .value("Filled", P::Filled)
        .value("Croped", P::Croped)
        .value("Streched", P::Streched);
}

ENGINE_TYPE(ResizeSprite, Function) {
    r.field("r", &ResizeSprite::r)
        .field("loadtype", &ResizeSprite::loadtype)
        .field("original", &ResizeSprite::original)
        .field("offset", &ResizeSprite::offset);
}

}  // namespace Brelum
