// The setters that announce position, scale and parent changes to the
// cell's listeners, and scale normalisation.
#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/ui.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

// ---------------- events ----------------

void Dodovav::LaunchPositionChangeEvent(engine::Node* cell) { Trigger::Fire(cell, "position", true); }
void Dodovav::LaunchScaleChangeEvent(engine::Node* cell) { Trigger::Fire(cell, "scale", true); }
void Dodovav::LaunchSizeChangeEvent(engine::Node* cell) { Trigger::Fire(cell, "size", false); }

// ---------------- setters ----------------

void Dodovav::SetPosition(engine::Node* cell, Vector3 position, bool launchEvent) {
    // A dead or null cell is ignored without a word: nothing moves and no event fires. The other
    // setters here open with the same guard.
    if (!engine::IsAlive(cell)) return;
    cell->transform()->setPosition(position);
    // Fired after the write, so listeners that read the transform find the new position.
    if (launchEvent) LaunchPositionChangeEvent(cell);
}

void Dodovav::SetPosition(engine::Node* cell, Vector3 position, bool x, bool y, bool z, bool launchEvent) {
    // Needed although the overload below checks again, because the current position is read from
    // the cell before that call.
    if (!engine::IsAlive(cell)) return;
    SetPosition(cell, Restrict(position, cell->transform()->position(), x, y, z), launchEvent);
}

void Dodovav::ApplyTranslation(engine::Node* cell, Vector3 translation, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    engine::Transform* t = cell->transform();
    // The rotation turns the translation from the cell's own axes into world axes; scale plays no
    // part. For a cell turned 90 degrees about z, (1, 0, 0) moves it by (0, 1, 0).
    SetPosition(cell, t->position() + t->rotation() * translation, launchEvent);
}

void Dodovav::ApplyWorldTranslation(engine::Node* cell, Vector3 translation, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    SetPosition(cell, cell->transform()->position() + translation, launchEvent);
}

void Dodovav::SetLocalScale(engine::Node* cell, Vector3 scale, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    // The other scale setters for nodes end here, so each local scale they write has passed
    // through CorrectScale and fires at most one event.
    cell->transform()->setLocalScale(CorrectScale(scale));
    if (launchEvent) LaunchScaleChangeEvent(cell);
}

void Dodovav::SetLossyScale(engine::Node* cell, Vector3 lossyScale, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    engine::Transform* t = cell->transform();
    // Scales the local value by wanted over current world scale, which takes the parents into
    // account without reading them. Local 2 with world 4 and a wanted 6 gives 2 * 6 / 4 = 3.
    Vector3 local = CorrectScale(Vector3::Scale(t->localScale(), div(lossyScale, t->lossyScale())));
    SetLocalScale(cell, local, launchEvent);
}

void Dodovav::SetLossyScale(engine::Node* cell, Vector3 lossyScale, bool x, bool y, bool z, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    SetLossyScale(cell, Restrict(lossyScale, cell->transform()->lossyScale(), x, y, z), launchEvent);
}

void Dodovav::SetLossyScale(engine::Node* cell, const engine::Node* source, bool launchEvent) {
    if (!engine::IsAlive(cell) || !engine::IsAlive(source)) return;
    // A root cell's parent scale counts as one.
    Vector3 parentScale = cell->parent() ? cell->parent()->transform()->lossyScale() : Vector3::one();
    // Works from the parent alone, so the cell's own current scale does not matter: a source at
    // world scale 6 and a parent at 2 give a local scale of 3.
    SetLocalScale(cell, CorrectScale(div(source->transform()->lossyScale(), parentScale)), launchEvent);
}

void Dodovav::SetSizeDelta(engine::RectTransform* rect, Vector2 sizeDelta, bool launchEvent) {
    if (!engine::IsAlive(rect)) return;
    Vector3 corrected = CorrectScale(Vector3(sizeDelta.x, sizeDelta.y, 0));
    rect->sizeDelta = Vector2(corrected.x, corrected.y);
    // Listeners hear a resized rect as "scale", not as "size".
    if (launchEvent) LaunchScaleChangeEvent(rect->node());
}

void Dodovav::SetAncester(engine::Node* cell, engine::Node* parent, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    cell->SetParent(parent, true);
    if (launchEvent) Trigger::Fire(cell, "aggregate", true);
}

// ---------------- scale normalisation ----------------

Vector3 Dodovav::GetNormalizedScale(const engine::Node* cell) {
    if (!engine::IsAlive(cell)) return Vector3::one();
    engine::Transform* t = cell->transform();
    // Local over world scale leaves the inverse of the parents' scale. Local 3 under a parent at 2
    // has world scale 6, and 3 / 6 = 0.5, which brings the cell to 0.5 * 2 = 1 in the world.
    return CorrectScale(div(CorrectScale(t->localScale()), CorrectScale(t->lossyScale())));
}

void Dodovav::NormalizeScale(engine::Node* cell, bool launchEvent) {
    if (!engine::IsAlive(cell)) return;
    SetLocalScale(cell, GetNormalizedScale(cell), launchEvent);
}

}  // namespace Brelum
