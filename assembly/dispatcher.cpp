/*
 * Lays box cells out along a line, or hands a cell's children to a grid. Dispatcher gathers its
 * elements, takes its container's bounds, filters out what should not be placed, then walks a
 * cursor from one box centre to the next and moves the cells as it goes. Gathering is repeated
 * before each stage because moving and scaling run listeners that can change the scene. Organizer
 * keeps no layout state: it fills a temporary DispatcherOld on each call and runs it once.
 */
#include "assembly/dispatcher.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/dispatcher_old.hpp"
#include "platform/log.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"

namespace Brelum {

namespace {

float SnapToZero(float v) { return std::fabs(v) < Dispatcher::kDirectionEpsilon ? 0.0f : v; }

// Placed by the layout: present, on an active cell that is visible and not transparent.
bool Lays(const engine::BoxCollider* e) {
    if (!engine::IsAlive(e)) return false;
    engine::Node* cell = e->node();
    if (!cell->activeInHierarchy()) return false;
    // A cell without a fractal of its own is left out of the layout, even when it is in the
    // explicit list.
    const fractal* f = GetOwn<fractal>(cell);
    return f && f->visible && !f->transparent;
}

}  // namespace

void Dispatcher::Trig() {
    if (debug) Debugger::Log("Dispatcher");
    _elements = GetElements();
    // Placement comes before scaling, so the spacing is worked out from the box sizes the elements
    // had on entry.
    if (position) SetPosition();
    if (size) {
        _elements = GetElements();
        SetScale(_elements, scale);
    }
}

void Dispatcher::OnBecameVisible() { Trig(); }

Dispatcher::Colliders Dispatcher::GetElements() {
    // One present entry is enough for the whole explicit list to be returned, absent entries
    // included, so callers must check each one.
    for (const auto& e : elements)
        if (engine::IsAlive(e.get())) return elements;
    Colliders found;
    engine::Node* own = node();
    if (!own) return found;
    for (engine::Node* child : own->children()) {
        if (!engine::IsAlive(child)) continue;
        const fractal* f = GetOwn<fractal>(child);
        if (!f || !f->visible) continue;
        // A visible child with no box below it can add an empty entry. Transparency is not tested
        // here, only later in `Lays`.
        found.emplace_back(child->GetComponentInChildren<engine::BoxCollider>());
    }
    return found;
}

// Tries the cell's box, then its renderer, then a zero-size box at its position. Found components
// are kept in the fields and looked up again only once the reference is empty. The cell must
// exist, which `SetPosition` checks first.
Bounds Dispatcher::ContainerBounds() {
    engine::Node* own = node();
    if (!boxCollider) boxCollider = own->GetComponent<engine::BoxCollider>();
    if (engine::BoxCollider* box = boxCollider.get()) return Dodovav::SimpleBounds(box);
    if (!renderer) renderer = own->GetComponent<engine::Renderer>();
    if (engine::Renderer* r = renderer.get()) return Dodovav::SimpleBounds(r);
    return Bounds(own->transform()->position(), Vector3::zero());
}

void Dispatcher::SetPosition() {
    _elements = GetElements();
    if (!node()) return;
    _Dispatch(_elements, ContainerBounds(), direction, alignement, offset, z_pos);
}

// The new value stays in `offset`, so later layouts use it too; `SetScale(float)` does the same
// with `scale`.
void Dispatcher::SetPosition(float newOffset) {
    offset = newOffset;
    SetPosition();
}

void Dispatcher::SetScale() {
    _elements = GetElements();
    SetScale(_elements, scale);
}

void Dispatcher::SetScale(float sizeIRL) {
    scale = sizeIRL;
    SetScale();
}

void Dispatcher::SetScale(const Colliders& list, float scaleIRL) {
    for (const auto& e : list)
        if (engine::BoxCollider* box = e.get()) Dodovav::SetScaleIRL(box, Vector3(scaleIRL, scaleIRL, scaleIRL), true, true);
}

void Dispatcher::_Dispatch(const Colliders& list, const Bounds& bounds, Direction dir, Alignement align,
                           float spacing, bool z) {
    spacing = std::max(spacing, 0.0f);
    if (list.empty()) return;
    std::vector<engine::BoxCollider*> S;
    S.reserve(list.size());
    for (const auto& e : list)
        if (Lays(e.get())) S.push_back(e.get());
    // The first and last entries are read below, so at least one must have passed the filter.
    if (S.empty()) return;
    const float n = static_cast<float>(S.size());

    const Quaternion rot = node() ? node()->transform()->rotation() : Quaternion::identity();
    // A column runs along -y, so its steps are negative; the choice between Min and Max below
    // depends on this.
    Vector3 d = rot * (dir == Direction::Horizontal ? Vector3(1, 0, 0) : Vector3(0, -1, 0));
    d = Vector3(SnapToZero(d.x), SnapToZero(d.y), SnapToZero(d.z));

    const float L = Vector3::Dot(bounds.size, d);
    const Vector3 M = Dodovav::Max(S.front()->bounds().size, S.back()->bounds().size);
    const float free = std::max(L - Vector3::Dot(M, d), 0.0f);
    const Vector3 half = d * (free * 0.5f);
    Vector3 step = d * spacing;
    const Vector3 c = bounds.center;

    Vector3 P0 = c;
    switch (align) {
        // Half the steps go on either side: three elements with spacing 10 start at -10 and, if
        // the boxes fit in that distance, end at +10.
        case Alignement::Centered: P0 = c - step * ((n - 1) * 0.5f); break;
        case Alignement::Justified:
            // A single element would divide by zero, so it stays at the centre. In an unturned row
            // 100 wide with end boxes 20 wide, `free` is 80: five elements get a step of 20 and
            // start 40 left of the centre.
            if (S.size() >= 2) {
                step = d * (free / (n - 1));
                P0 = c - half;
            }
            break;
        // Counts back from the far end, so the last centre lands on c + half when `step` sets the
        // gaps.
        case Alignement::BottomRight: P0 = c + half - step * (n - 1); break;
        case Alignement::TopLeft: P0 = c - half; break;
    }

    // Along a negative direction the longer distance is the smaller number. With a touching
    // distance of 15 and spacing 10, a row to the right takes max(15, 10) = 15 and a column takes
    // min(-15, -10) = -15.
    const bool towardsNegative = d.x < 0 || d.y < 0;
    Vector3 cursor = Vector3::zero();
    for (size_t i = 0; i < S.size(); ++i) {
        engine::BoxCollider* e = S[i];
        engine::Transform* t = e->transform();
        // The cursor tracks box centres but the cell is what moves, so the box's own offset is
        // taken off, turned and scaled into world space. A box centred 2 to the right of its cell
        // puts the cell 2 to the left.
        const Vector3 place = P0 + cursor - t->TransformVector(e->center());
        Dodovav::SetPosition(e->node(), Dodovav::Restrict(place, t->position(), true, true, z), true);
        // A listener of the move may have destroyed the element.
        const Vector3 ext = engine::IsAlive(e) ? e->bounds().extents() : Vector3::zero();
        // The last element is paired with itself; the cursor that results is not used.
        engine::BoxCollider* next = i + 1 < S.size() ? S[i + 1] : e;
        const Vector3 nextExt = engine::IsAlive(next) ? next->bounds().extents() : Vector3::zero();
        // Half of each box along the direction is the distance at which the two touch: half sizes
        // 5 and 10 give 15.
        const Vector3 N = Vector3::Scale(ext + nextExt, d);
        cursor = cursor + (towardsNegative ? Dodovav::Min(N, step) : Dodovav::Max(N, step));
    }
}

void Organizer::Trig() {
    engine::Node* root = cell.get();
    if (!root) return;
    DispatcherOld grid;
    grid.root = root;
    for (engine::Node* child : root->children()) grid.Items.emplace_back(child);
    // The names cross: this block's `Ncol` becomes the grid's `Nrow`, and the grid's `Ncol` is the
    // item count divided by it, plus one. Seven items with Ncol 3 give 3 and 7 / 3 + 1 = 3; six
    // items also give 3, as the one is added even when the division is exact.
    grid.Nrow = Ncol;
    grid.size = size;
    // Ncol 0 asks for one column: the grid's column length 0 puts every item in it.
    grid.Ncol = Ncol == 0 ? 0 : static_cast<int>(grid.Items.size()) / Ncol + 1;
    if (debug) engine::Log::Info("Dispatching");
    grid.Matrix();
}

ENGINE_ENUM(Dispatcher::Direction) {
    r.value("Vertical", Dispatcher::Direction::Vertical).value("Horizontal", Dispatcher::Direction::Horizontal);
}
ENGINE_ENUM(Dispatcher::Alignement) {
    r.value("Centered", Dispatcher::Alignement::Centered)
        .value("BottomRight", Dispatcher::Alignement::BottomRight)
        .value("TopLeft", Dispatcher::Alignement::TopLeft)
        .value("Justified", Dispatcher::Alignement::Justified);
}

// The overloads need the casts, since the bare name would be ambiguous. "OnInspectorChange" is
// bound to a method with a different C++ name, so renaming either side must keep the string.
ENGINE_TYPE(Dispatcher, Function) {
    r.field("direction", &Dispatcher::direction)
        .field("alignement", &Dispatcher::alignement)
        .field("elements", &Dispatcher::elements)
        .field("offset", &Dispatcher::offset)
        .field("scale", &Dispatcher::scale)
        .field("position", &Dispatcher::position)
        .field("size", &Dispatcher::size)
        .field("z_pos", &Dispatcher::z_pos)
        .method("Trig", &Dispatcher::Trig)
        .method("OnInspectorChange", &Dispatcher::InspectorChange)
        .method("SetPosition", static_cast<void (Dispatcher::*)()>(&Dispatcher::SetPosition))
        .method("SetPosition", static_cast<void (Dispatcher::*)(float)>(&Dispatcher::SetPosition))
        .method("SetScale", static_cast<void (Dispatcher::*)()>(&Dispatcher::SetScale))
        .method("SetScale", static_cast<void (Dispatcher::*)(float)>(&Dispatcher::SetScale));
}

ENGINE_TYPE(Organizer, Function) {
    r.field("cell", &Organizer::cell).field("size", &Organizer::size).field("Ncol", &Organizer::Ncol).method("Trig", &Organizer::Trig);
}

}  // namespace Brelum
