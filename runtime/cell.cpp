/*
 * Resolves what a cell reference stands for and answers questions about the tree around it. A cell
 * is followed through its Transmitter or its fractal pair, and the overloads taking a component
 * first reduce it to its node, so the rules live in the node versions. World starts from the
 * active scene's roots, or from the root above a given cell. The last part works by reflection: a
 * value can pass for another type through one of its fields, and properties are filled from
 * matching fields.
 */
#include "runtime/cell.hpp"

#include "runtime/transmitter.hpp"

namespace Brelum {

// The node cast comes before the liveness test, which is why a destroyed node still comes back as
// itself. A component must be alive before its node is read.
engine::Node* Cell::GetCell(engine::Object* object) {
    if (auto* n = dynamic_cast<engine::Node*>(object)) return n;
    if (!engine::IsAlive(object)) return nullptr;
    if (auto* c = dynamic_cast<engine::Component*>(object)) return c->node();
    return nullptr;
}

engine::Node* Cell::GetRealCell(engine::Node* cell) {
    if (Check::isNull(cell)) return nullptr;
    // Follows one transmitter only. Its answer is returned as it is, with no fallback to the cell
    // that holds the transmitter.
    if (auto* t = cell->GetComponent<Transmitter>()) return t->GetTransmittedCell();
    return cell;
}

engine::Node* Cell::GetRealCellNoInside(engine::Node* cell) {
    if (Check::isNull(cell)) return nullptr;
    // This test must precede GetRealCell: an inside cell stands for itself even when it also
    // carries a Transmitter.
    if (auto* f = cell->GetComponent<fractal>(); f && f->IsInside()) return cell;
    return GetRealCell(cell);
}

engine::Node* Cell::Outside(engine::Node* cell) {
    if (Check::isNull(cell)) return nullptr;
    auto* f = cell->GetComponent<fractal>();
    // A cell without an outside is its own outside, whereas Inside answers null when there is no
    // inside.
    if (!f || !f->outside.get()) return cell;
    return f->outside->node();
}

engine::Node* Cell::Inside(engine::Node* cell) {
    if (Check::isNull(cell)) return nullptr;
    auto* f = cell->GetComponent<fractal>();
    if (!f || !f->inside.get()) return nullptr;
    return f->inside->node();
}

int Cell::GetSystemicOrder(engine::Node* cell) {
    auto* f = Check::isNull(cell) ? nullptr : cell->GetComponent<fractal>();
    return f ? f->systemicOrder : -1;
}

int Cell::GetSystemicOrder(engine::Component* c) { return GetSystemicOrder(nodeOf(c)); }

void Cell::SystemicUpdate(engine::Node* cell) {
    if (Check::isNull(cell)) return;
    if (auto* f = cell->GetComponent<fractal>()) f->SystemicUpdate();
}

bool Cell::IsModel(engine::Node* cell) {
    auto* id = Check::isNull(cell) ? nullptr : cell->GetComponent<Identity>();
    return id && id->IsModel();
}

engine::Node* Cell::GetTransform(engine::Node* cell, fractal* f) {
    if (Check::isNull(cell)) return nullptr;
    // The fractal passed in only saves a lookup. It is used when it sits on this very cell;
    // otherwise the cell's own one is fetched, which also covers the component overload, where the
    // cast yields null for other component types.
    if (!f || f->node() != cell) f = cell->GetComponent<fractal>();
    if (!f) return cell;
    if (fractal* out = f->outside.get()) return out->node();
    return f->node();
}

engine::Node* Cell::GetTransform(engine::Component* c) {
    if (!engine::IsAlive(c)) return nullptr;
    return GetTransform(c->node(), dynamic_cast<fractal*>(c));
}

bool Cell::IsComponentOfRef(engine::Component* node, engine::Node* reference) {
    return engine::IsAlive(node) && GetTransform(node) == reference;
}

// The walk starts at the parent, so the expansion of f itself has no influence. One expanded
// fractal on any ancestor is enough for false; a missing f gives true.
bool Cell::HasNoParentExpanded(fractal* f) {
    if (!engine::IsAlive(f)) return true;
    for (engine::Node* n = f->node()->parent(); n; n = n->parent())
        for (fractal* g : n->GetComponents<fractal>())
            if (g->IsExpanded()) return false;
    return true;
}

// Null is not a missing reference here, unlike in Check::isNull: only an object that existed and
// was destroyed counts.
bool Cell::IsMissingReference(const engine::Object* value) { return value != nullptr && value->destroyed(); }

std::vector<engine::Node*> Cell::FindCellsIn(engine::Node* cell, bool includeInactive) {
    std::vector<engine::Node*> out;
    if (Check::isNull(cell)) return out;
    cell->ForEachInSubtree([&](engine::Node* n) { out.push_back(n); }, includeInactive);
    return out;
}

// Results follow the order of the input, and duplicates are kept: cells reachable from two entries
// of the list appear twice.
std::vector<engine::Node*> Cell::FindCellsIn(const std::vector<engine::Node*>& cells, bool includeInactive) {
    std::vector<engine::Node*> out;
    for (engine::Node* c : cells)
        for (engine::Node* n : FindCellsIn(c, includeInactive)) out.push_back(n);
    return out;
}

// Moves up before comparing, so n itself never counts. With cell two levels above n, depth 1 tests
// only the parent and gives false, while depth 2 gives true. The cell must not be null, because
// the step past the root would then match it; GetComponentInChildren checks this beforehand.
bool Cell::withinDepth(engine::Node* n, engine::Node* cell, int depth) {
    engine::Node* p = n;
    for (int i = 0; i < depth && p; ++i) {
        p = p->parent();
        if (p == cell) return true;
    }
    return false;
}

// Covers the roots of every scene, unlike World::GetRoots, which reads the active one. Without a
// current engine, f is not called.
void Cell::forEachActiveIdentity(const std::function<void(Identity*)>& f) {
    engine::Engine* eng = engine::Engine::current();
    if (!eng) return;
    for (engine::Scene* s : eng->scenes())
        for (engine::Node* r : s->roots())
            if (engine::IsAlive(r))
                for (Identity* id : r->GetComponentsInChildren<Identity>(false)) f(id);
}

// ---------------- World ----------------

std::vector<engine::Node*> World::GetRoots() {
    std::vector<engine::Node*> out;
    engine::Engine* eng = engine::Engine::current();
    engine::Scene* s = eng ? eng->activeScene() : nullptr;
    if (!s) return out;
    for (engine::Node* r : s->roots())
        if (engine::IsAlive(r)) out.push_back(r);
    return out;
}

engine::Node* World::GetRoot() {
    auto roots = GetRoots();
    return roots.empty() ? nullptr : roots.front();
}

engine::Node* World::GetWorld(engine::Node* cell) {
    if (Check::isNull(cell)) return nullptr;
    engine::Node* r = cell->root();
    // Only direct children of the root are compared, and the first living match wins. A root that
    // is itself named WORLD is not found.
    for (engine::Node* ch : r->children())
        if (engine::IsAlive(ch) && ch->name() == WORLD) return ch;
    return nullptr;
}

engine::Node* World::GetWorld(engine::Component* c) { return GetWorld(engine::IsAlive(c) ? c->node() : nullptr); }

// Looks under the first living root only, so a matching child of a later root is not seen.
engine::Node* World::GetWorld() {
    engine::Node* r = GetRoot();
    return r ? GetWorld(r) : nullptr;
}

// ---------------- MultipleInheritance ----------------

namespace {
bool missingValue(const engine::Value& v) {
    if (v.isNull()) return true;
    if (v.kind() == engine::Value::Kind::String) return v.asString().empty();
    // A reference to a destroyed object is still a non-null value, so the object behind it has to
    // be looked at as well.
    if (v.isReference() && v.get<engine::Ref<engine::Object>>()) return v.asObject() == nullptr;
    return false;
}
}  // namespace

engine::Value Varevor::MultipleInheritanceBase::AsA(const engine::Value& value, const engine::TypeInfo* type) {
    if (!type || missingValue(value)) return {};
    const engine::TypeInfo* vt = value.type();
    if (!vt) return {};
    // A directly assignable value wins over its fields and is returned whole.
    if (vt->isAssignableTo(type)) return value;
    engine::Value copy = value;
    engine::Instance inst = engine::Instance::Of(copy);
    if (!inst) return {};
    for (const engine::MemberInfo* f : vt->fields()) {
        // The field must match in both name and exact type; a derived type does not do. Asked for
        // Single, a value with a public field Single of type Single yields that field's content.
        // The search goes one level deep and passes over fields whose value is missing.
        if (!f->isPublic() || f->isStatic() || f->name() != type->name() || f->type() != type) continue;
        engine::Value v = f->get(inst);
        if (!missingValue(v)) return v;
    }
    return {};
}

bool Varevor::MultipleInheritanceBase::IsA(const engine::Value& value, const engine::TypeInfo* type) {
    const engine::TypeInfo* vt = value.type();
    if (type && vt && !missingValue(value) && vt->isAssignableTo(type)) return true;
    return IsMultipleInhirited(value, type);
}

// Also true for a directly assignable value, since AsA returns such a value itself.
bool Varevor::MultipleInheritanceBase::IsMultipleInhirited(const engine::Value& value, const engine::TypeInfo* type) {
    return !missingValue(AsA(value, type));
}

void Varevor::MultipleInheritanceBase::SetFromInspector(const engine::Value& value) {
    const engine::TypeInfo* vt = value.type();
    if (!vt || missingValue(value)) return;
    engine::Value copy = value;
    engine::Instance inst = engine::Instance::Of(copy);
    if (!inst) return;
    for (const engine::MemberInfo* p : vt->properties()) {
        if (!p->isPublic() || p->isStatic() || !p->canWrite()) continue;
        const engine::MemberInfo* f = vt->field("_" + p->name());
        if (!f || !f->isPublic() || f->isStatic() || f->type() != p->type()) continue;
        // The field is copied even when it holds nothing, so an empty _Speed also overwrites
        // Speed.
        p->set(inst, f->get(inst));
    }
}

void Varevor::RealCell::Trig() {
    // An unset reference stays untouched; otherwise whatever the lookup returns replaces it, null
    // included.
    if (engine::Node* c = cell.get()) cell = Cell::GetRealCellNoInside(c);
}

}  // namespace Brelum

namespace Brelum::Varevor {

ENGINE_TYPE(RealCell, Function) { r.namespaceName("Brelum.Varevor").field("cell", &RealCell::cell); }

// The three primitives share the field name var and differ only in its type: bool, float or text.
ENGINE_TYPE(Primitives::Boolean, engine::Component) {
    r.namespaceName("Brelum.Varevor.Primitives").field("var", &Primitives::Boolean::var);
}
ENGINE_TYPE(Primitives::Single, engine::Component) {
    r.namespaceName("Brelum.Varevor.Primitives").field("var", &Primitives::Single::var);
}
ENGINE_TYPE(Primitives::String, engine::Component) {
    r.namespaceName("Brelum.Varevor.Primitives").field("var", &Primitives::String::var);
}

}  // namespace Brelum::Varevor
