/*
 * Holds the queries and shared state behind the expand and collapse steps. Membership tests
 * combine a cell's place in the hierarchy with the expanded state of its pair, and the collectors
 * filter a subtree through those tests or through z bounds. The expanded list and the two lists of
 * toggles under way are static, so every Inverter block reads and changes the same ones; the
 * collapse walks choose their pairs from the first. These lists hold references rather than owning
 * objects, so an entry can outlive its object and readers must check it. The registration at the
 * end exposes fields and methods by name.
 */
#include "assembly/inverter.hpp"

#include <algorithm>
#include <unordered_set>

#include "assembly/pair_cells.hpp"
#include "runtime/cell.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

engine::Node* InsideCell(const fractal* f) { return pair_cells::InsideCellOf(f); }
engine::Node* OutsideCell(const fractal* f) { return pair_cells::OutsideCellOf(f); }
using pair_cells::FractalOf;

bool Contains(const std::vector<engine::Ref<fractal>>& list, const fractal* f) {
    return std::any_of(list.begin(), list.end(), [f](const auto& r) { return r.get() == f; });
}

// Rejects null first: a pair lacking one side hands in null here, which must not match a null
// entry of the list.
bool ContainsPtr(const std::vector<fractal*>& list, const fractal* f) {
    return f && std::find(list.begin(), list.end(), f) != list.end();
}

}  // namespace

// ---------------- the boxes that rested on expanded cells ----------------

const TopBoxColliderDict::Entry* TopBoxColliderDict::find(const engine::Node* cell) const {
    // Entries are keyed by instance id, but the id alone is not trusted: the stored reference must
    // still lead to this same cell. A dead cell, or an entry whose own cell is gone, counts as not
    // found.
    if (!engine::IsAlive(cell)) return nullptr;
    auto it = entries_.find(cell->instanceId());
    if (it == entries_.end() || it->second.cell.get() != cell) return nullptr;
    return &it->second;
}

void TopBoxColliderDict::Set(engine::Node* cell, const Colliders& boxes) {
    if (!engine::IsAlive(cell)) return;
    // Entries of destroyed cells go when the dictionary is next written.
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->second.cell.get() ? std::next(it) : entries_.erase(it);
    // Creates the entry or reuses the one under this id; assign() then replaces the earlier boxes
    // instead of adding to them, so only the last Set for a cell counts.
    Entry& e = entries_[cell->instanceId()];
    e.cell = engine::Ref<engine::Node>(cell);
    e.boxes.assign(boxes.begin(), boxes.end());
}

bool TopBoxColliderDict::Contains(const engine::Node* cell) const { return find(cell) != nullptr; }

// Boxes destroyed since Set are skipped, so the result can be shorter than the list stored. An
// empty result means either no entry or no surviving box; Contains() tells the two apart.
TopBoxColliderDict::Colliders TopBoxColliderDict::Get(const engine::Node* cell) const {
    Colliders out;
    if (const Entry* e = find(cell))
        for (const auto& r : e->boxes)
            if (engine::BoxCollider* b = r.get()) out.push_back(b);
    return out;
}

// Needs a live cell, since the id is read from it. An entry whose cell has already been destroyed
// stays until the next Set sweeps it out.
void TopBoxColliderDict::Remove(const engine::Node* cell) {
    if (engine::IsAlive(cell)) entries_.erase(cell->instanceId());
}

// Counts entries with a live cell only, so the number can be below the size of the map until the
// next Set.
int TopBoxColliderDict::Count() const {
    int n = 0;
    for (const auto& [id, e] : entries_)
        if (e.cell.get()) ++n;
    return n;
}

// ---------------- the block ----------------

void Inverter::ResetStatics() {
    // A toggle still running loses its entry here. Its Listed guard copes with that, as it erases
    // only an entry it finds, but CollapseAnimated no longer sees that toggle as under way.
    expandedList.clear();
    collapsing.clear();
    expanding.clear();
    topBoxColliderDict.Clear();
}

// ---------------- a cell against a pair ----------------

bool Inverter::IsInside(const fractal* f, const engine::Node* cell) {
    // The side must exist before the comparison, so a null cell never matches a pair that lacks an
    // inside cell.
    engine::Node* in = engine::IsAlive(f) ? InsideCell(f) : nullptr;
    return in && engine::IsAlive(cell) && cell == in;
}

bool Inverter::IsOutside(const fractal* f, const engine::Node* cell) {
    engine::Node* out = engine::IsAlive(f) ? OutsideCell(f) : nullptr;
    return out && engine::IsAlive(cell) && cell == out;
}

// A dead fractal or a pair without an inside cell answers true for whatever cell is given, even
// null. AutoCollapseAnimated therefore passes over such a pair instead of closing it. Callers that
// need a real containment must check the inside cell first, as IsInOutsideOf and IsInInsideOf do.
bool Inverter::IsChildOfInside(const fractal* f, const engine::Node* cell) {
    engine::Node* in = engine::IsAlive(f) ? InsideCell(f) : nullptr;
    if (!in) return true;
    return engine::IsAlive(cell) && cell->IsChildOf(in);
}

// Same convention as IsChildOfInside: with no outside the answer is true, and only with one does a
// dead cell give false.
bool Inverter::IsChildOfOutside(const fractal* f, const engine::Node* cell) {
    const fractal* out = engine::IsAlive(f) ? f->outside.get() : nullptr;
    if (!out) return true;
    return engine::IsAlive(cell) && cell->IsChildOf(out->node());
}

// ---------------- a cell against a reference cell ----------------

bool Inverter::IsInOutsideOf(const engine::Node* cell, const engine::Node* reference) {
    // The nesting of a pair flips with its state. Collapsed, the inside cell lies under the
    // outside one, so its content has to be subtracted; expanded, the outside cell lies under the
    // inside one, and subtracting would remove everything. The two cells of the pair themselves
    // belong to neither part. A reference without a pair falls back to plain descent.
    if (!engine::IsAlive(cell) || !engine::IsAlive(reference)) return false;
    const fractal* f = FractalOf(reference);
    if (!f || !InsideCell(f)) return cell->IsChildOf(reference);
    if (IsInside(f, cell) || IsOutside(f, cell)) return false;
    if (f->IsExpanded()) return IsChildOfOutside(f, cell);
    return IsChildOfOutside(f, cell) && !IsChildOfInside(f, cell);
}

// Mirror of IsInOutsideOf: here the subtraction is needed when the pair is expanded, because the
// outside cell and its content then hang under the inside one. A reference without an inside cell
// has no interior, so the answer is false.
bool Inverter::IsInInsideOf(const engine::Node* cell, const engine::Node* reference) {
    if (!engine::IsAlive(cell) || !engine::IsAlive(reference)) return false;
    const fractal* f = FractalOf(reference);
    if (!f || !InsideCell(f)) return false;
    if (IsInside(f, cell) || IsOutside(f, cell)) return false;
    if (!f->IsExpanded()) return IsChildOfInside(f, cell);
    return IsChildOfInside(f, cell) && !IsChildOfOutside(f, cell);
}

// ---------------- depth ----------------

bool Inverter::IsExternalBoxColliderOf(const engine::BoxCollider* box, const Bounds& reference_bounds) {
    // External means lying wholly on the lower z side, touching included. Against a reference
    // spanning z 0 to 2, a box from -1 to 0 is external (0 <= 0), while one from -1 to 0.5 is not.
    return engine::IsAlive(box) && box->bounds().max().z <= reference_bounds.min().z;
}

// The complement for live boxes: one that merely overlaps the reference, or lies beyond it, is
// internal. A dead box is neither external nor internal.
bool Inverter::IsInternalBoxColliderOf(const engine::BoxCollider* box, const Bounds& reference_bounds) {
    return engine::IsAlive(box) && !IsExternalBoxColliderOf(box, reference_bounds);
}

// Depth alone does not suffice: the box must also belong to the outside part of the reference, so
// one at the right z elsewhere in the scene is refused.
bool Inverter::IsExternal(const engine::BoxCollider* cell, const engine::BoxCollider* reference) {
    if (!engine::IsAlive(cell) || !engine::IsAlive(reference)) return false;
    return IsExternalBoxColliderOf(cell, reference->bounds()) && IsInOutsideOf(cell->node(), reference->node());
}

bool Inverter::IsInternal(const engine::BoxCollider* cell, const engine::BoxCollider* reference) {
    if (!engine::IsAlive(cell) || !engine::IsAlive(reference)) return false;
    return IsInternalBoxColliderOf(cell, reference->bounds()) && IsInOutsideOf(cell->node(), reference->node());
}

// ---------------- collectors ----------------

Inverter::Colliders Inverter::GetInOutsideBoxColliders(const engine::BoxCollider* box) {
    Colliders out;
    if (!engine::IsAlive(box)) return out;
    for (engine::BoxCollider* c : box->node()->GetComponentsInChildren<engine::BoxCollider>(false))
        if (c != box && IsInOutsideOf(c->node(), box->node())) out.push_back(c);
    return out;
}

// Takes the whole subtree without asking which side of the pair a box is on; only palpable,
// enabled boxes in front of the bounds remain.
Inverter::Colliders Inverter::GetExternalBoxColliders(const engine::BoxCollider* box) {
    Colliders out;
    if (!engine::IsAlive(box)) return out;
    const Bounds reference = box->bounds();
    Colliders all = Varevor::Ability_::WhereAbility(box->node()->GetComponentsInChildren<engine::BoxCollider>(false),
                                                    Assembler::_filterPalpable.get());
    for (engine::BoxCollider* c : all)
        if (c != box && c->enabled() && IsExternalBoxColliderOf(c, reference)) out.push_back(c);
    return out;
}

// Tests against bounds passed by value of the caller's choosing, not those of a live box, and
// applies no palpable or enabled filter.
Inverter::Colliders Inverter::GetAllExternalBoxColliders(const Colliders& boxes, const Bounds& reference_bounds) {
    Colliders out;
    for (engine::BoxCollider* c : boxes)
        if (IsExternalBoxColliderOf(c, reference_bounds)) out.push_back(c);
    return out;
}

std::vector<engine::Node*> Inverter::GetExternalTransforms(const engine::BoxCollider* box, Vector3 direction) {
    std::vector<engine::Node*> out;
    if (!engine::IsAlive(box)) return out;
    // Works on node positions, not on box bounds, so a node can be listed although its box reaches
    // past the limit. With direction (0, 0, 1) the dot product is the node's z: for a limit of 0,
    // a node at z -0.5 is taken and one at 0.2 is not.
    const float limit = Dodovav::GetClosestBoundZPosition(box->bounds(), direction);
    const Varevor::Ability* palpable = Assembler::_filterPalpable.get();
    for (fractal* f : box->node()->GetComponentsInChildren<fractal>(false)) {
        engine::Node* n = f->node();
        if (n == box->node() || !f->active || !Varevor::Ability_::Is(n, palpable)) continue;
        if (Vector3::Dot(n->transform()->position(), direction) <= limit) out.push_back(n);
    }
    return out;
}

std::vector<engine::Node*> Inverter::GetExternalTransformsForAdaptingEnvelop(const engine::BoxCollider* box,
                                                                            Vector3 direction,
                                                                            const Colliders& external_boxColliders) {
    std::vector<engine::Node*> list = GetExternalTransforms(box, direction);
    // Seeding the set with the nodes found by position makes insert() fail for them, so a node
    // that qualifies both by position and by its box is added once.
    std::unordered_set<const engine::Node*> listed(list.begin(), list.end());
    for (engine::BoxCollider* c : external_boxColliders) {
        if (!engine::IsAlive(c)) continue;
        if (listed.insert(c->node()).second) list.push_back(c->node());
    }
    return OnlyOutermost(list, [](const engine::Node* n) { return n; });
}

// Pass the pair's outside box as core_box: while the pair is expanded it lies under the inside
// cell, and without the exclusion the resize animation would scale the target itself along with
// the boxes around it.
Inverter::Colliders Inverter::GetInteriorChildColliders(const engine::BoxCollider* interior_box,
                                                        const engine::BoxCollider* core_box) {
    Colliders out;
    if (!engine::IsAlive(interior_box)) return out;
    for (engine::BoxCollider* c : Cell::GetComponentsInChildren<engine::BoxCollider>(interior_box->node(), 1, false))
        if (c != interior_box && c != core_box) out.push_back(c);
    return Assembler::GetOnlyAncesters(out);
}

Inverter::Colliders Inverter::GetAllFirstLevelBoxColliders(engine::Node* transform) {
    return Cell::GetFirstLevelComponents<engine::BoxCollider>(transform);
}

std::vector<engine::Node*> Inverter::GetAllFirstLevelTransforms(engine::Node* transform) {
    std::vector<engine::Node*> out;
    for (engine::Transform* t : Cell::GetFirstLevelComponents<engine::Transform>(transform)) out.push_back(t->node());
    return out;
}

// Drops a pair when the parent of its place belongs to another pair of the list, keeping the order
// of the rest. Marks are set against the full list before anything is removed: with B directly in
// A and C directly in B, C is dropped through B even though B is dropped too, leaving A. Only the
// direct parent is examined, and dead entries are kept, so callers still filter them.
std::vector<fractal*> Inverter::GetOnlyAncesters(const std::vector<fractal*>& fractals) {
    std::vector<char> dropped(fractals.size(), 0);
    for (size_t i = 0; i < fractals.size(); ++i) {
        fractal* f = fractals[i];
        if (!engine::IsAlive(f)) continue;
        // Where the pair sits in the hierarchy: an expanded outside object's
        // place is its inside object's.
        engine::Node* at = f->node();
        // Without this step an expanded outside object sitting directly under its own inside cell
        // would find its own pair as parent and drop itself.
        if (!f->IsInside() && f->IsExpanded())
            if (engine::Node* in = InsideCell(f)) at = in;
        engine::Node* parent = at->parent();
        fractal* p = FractalOf(parent);
        if (!p) continue;
        if (ContainsPtr(fractals, p->outside.get()) || ContainsPtr(fractals, p->inside.get())) dropped[i] = 1;
    }
    std::vector<fractal*> out;
    for (size_t i = 0; i < fractals.size(); ++i)
        if (!dropped[i]) out.push_back(fractals[i]);
    return out;
}

// ---------------- shared state and abilities ----------------

void Inverter::AddInExpandedList(engine::Node* cell) {
    // When the pair is open, the walk has to start at the inside cell, which then lies above the
    // outside one, or open pairs in the interior would be missed. Only the outside member of a
    // pair is recorded, once; new entries go to the back, which CollapseLastAnimated reads first.
    // A pair already listed keeps its place.
    engine::Node* start = Cell::Outside(cell);
    if (!start) return;
    if (fractal* f = FractalOf(start))
        if (engine::Node* in = InsideCell(f); in && start->IsChildOf(in)) start = in;
    for (fractal* g : start->GetComponentsInChildren<fractal>(false))
        if (g->outside.get() == g && g->IsExpanded() && !Contains(expandedList, g)) expandedList.emplace_back(g);
}

void Inverter::RemoveInExpandedList(engine::Node* cell) {
    if (!engine::IsAlive(cell)) return;
    // The subtree as it is at the call; the list is changed after the walk.
    std::vector<engine::Ref<fractal>> outsides;
    // Either member of a pair leads to its outside, so a pair may be collected twice; the second
    // erase simply finds nothing. Whether the pair is expanded is not asked.
    for (fractal* g : cell->GetComponentsInChildren<fractal>(false))
        if (fractal* out = g->outside.get()) outsides.emplace_back(out);
    for (const auto& o : outsides) {
        const fractal* out = o.get();
        if (!out) continue;
        expandedList.erase(std::remove_if(expandedList.begin(), expandedList.end(),
                                          [out](const auto& r) { return r.get() == out; }),
                           expandedList.end());
    }
}

// Either cell of the pair may be passed; the ability goes on the outside one. ExpandAnimated adds
// it before resizing starts, so it is in place throughout the animation.
void Inverter::AddNotTransformable(engine::Node* cell) {
    fractal* f = FractalOf(cell);
    if (!f) return;
    Varevor::Ability_::AddAbility(OutsideCell(f), NotTransformable);
}

void Inverter::RemoveNotTransformable(engine::Node* cell) {
    fractal* f = FractalOf(cell);
    if (!f) return;
    Varevor::Ability_::RemoveAbility(OutsideCell(f), NotTransformable);
}

// The first cell that passes the filter decides: if it carries no sprite renderer the result is
// null, without trying later ones.
engine::SpriteRenderer* Inverter::GetVisualInvertionSpriteRenderer(engine::Node* cell) const {
    const Varevor::Ability* filter = filterVisualInvertion.get();
    for (Varevor::Ability* a : Cell::GetComponentsInChildren<Varevor::Ability>(cell, 1, false))
        if (Varevor::Ability_::Is(a->node(), filter)) return a->node()->GetComponent<engine::SpriteRenderer>();
    return nullptr;
}

engine::Node* Inverter::GetVisualInvertableAbility(engine::Node* cell, const Varevor::Ability* filter) {
    for (Varevor::Ability* a : Cell::GetComponentsInChildren<Varevor::Ability>(cell, 1, true))
        if (Varevor::Ability_::Is(a->node(), filter)) return a->node();
    return nullptr;
}

// Listeners may change the scene while the event is fired, which is why Do() looks its target up
// again afterwards. After an awaited collapse the block itself must be checked for life before
// this call, as it needs its node.
void Inverter::InvertSelection() { Trigger::Fire(node(), Events::InvertSelection, false); }

// ---------------- geometry ----------------

Bounds Inverter::Rebound(const Bounds& bounds, Vector3 size, Vector3 direction) {
    // Resizes only the axes that direction names and shifts the centre by half the change, so the
    // face opposite the direction stays put. Example: centre z 0, depth 2, new depth 6, direction
    // (0, 0, 1): the centre moves by (6 - 2) * 0.5 = 2, and the span -1 to 1 becomes -1 to 5. This
    // holds for components of 1, -1 or 0; another length would move the fixed face.
    Vector3 s = bounds.size;
    if (direction.x != 0) s.x = size.x;
    if (direction.y != 0) s.y = size.y;
    if (direction.z != 0) s.z = size.z;
    Vector3 c = bounds.center + Vector3::Scale((s - bounds.size) * 0.5f, direction);
    return Bounds(c, s);
}

// ---------------- registration ----------------

// Target_Obs is the block's own bookkeeping: an observer is not a scene value.
ENGINE_TYPE(Inverter, PFunction) {
    // Scene data reaches these members through the strings, so a string must stay as it is even if
    // the C++ member is renamed.
    r.field("Target", &Inverter::Target)
        .field("animation", &Inverter::animation)
        .field("expand_spriteAnimator", &Inverter::expand_spriteAnimator)
        .field("collapse_spriteAnimator", &Inverter::collapse_spriteAnimator)
        .field("widgetAnimator", &Inverter::widgetAnimator)
        .field("assembler", &Inverter::assembler)
        .field("borderWidth", &Inverter::borderWidth)
        .field("filterVisualInvertion", &Inverter::filterVisualInvertion)
        .field("filterVisualAnimation", &Inverter::filterVisualAnimation)
        .field("autoCollapse", &Inverter::autoCollapse)
        .field("expandedColor", &Inverter::expandedColor)
        .field("collapsedColor", &Inverter::collapsedColor)
        .staticField("expandedList", &Inverter::expandedList)
        .staticField("collapsing", &Inverter::collapsing)
        .staticField("expanding", &Inverter::expanding)
        .method("Do", &Inverter::Do)
        .method("ResetStatics", &Inverter::ResetStatics)
        .method("InvertSelection", &Inverter::InvertSelection)
        .method("CollapseAll", &Inverter::CollapseAll)
        .method("CollapseLastAnimated", &Inverter::CollapseLastAnimated)
        .method("Cube4DInverter", &Inverter::Cube4DInverter)
        .method("Expand", &Inverter::Expand)
        .method("Collapse", &Inverter::Collapse)
        .method("FixLevitation", &Inverter::FixLevitation)
        .method("AddInExpandedList", &Inverter::AddInExpandedList)
        .method("RemoveInExpandedList", &Inverter::RemoveInExpandedList)
        .method("AddNotTransformable", &Inverter::AddNotTransformable)
        .method("RemoveNotTransformable", &Inverter::RemoveNotTransformable);
}

}  // namespace Brelum
