// Hierarchy blocks.
#include "blocks/hierarchy_blocks.hpp"

#include "platform/log.hpp"
#include "runtime/cell.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"

namespace Brelum {

void HasChild::Trig() {
    // Cleared before the checks, so a missing cell answers false and not the previous result.
    ans = false;
    engine::Node* c = Cell.get();
    if (!c) return;
    engine::Node* real = Brelum::Cell::GetRealCell(c);
    ans = real && real->childCount() > 0;
    if (debug) Debugger::Log(Cat("HasChild ", ans, " ", c), c);
}

void IsChild::Trig() {
    ans = false;
    engine::Node* container = Container.get();
    engine::Node* cell = Cell.get();
    if (!container || !cell) return;
    // Climbs from the container and tests the container itself first, so a cell counts as its own
    // child. For a tree A > B, Container B with Cell A gives true, and the reverse gives false.
    for (engine::Node* p = container; p; p = p->parent())
        if (p == cell) {
            ans = true;
            break;
        }
    if (debug) {
        Debugger::Log(Cat("Overed ", container, "| Cell ", cell), node());
        if (ans) Debugger::Log("Is child of", node());
    }
}

void Children::Trig() {
    if (children.isNull()) children = engine::List<engine::Ref<engine::Node>>();
    // Emptied before the mother is checked: without a mother the result is an empty list, not the
    // children of an earlier one.
    children.Clear();
    engine::Node* m = mother.get();
    if (!m) return;
    for (engine::Node* c : m->children())
        if (engine::IsAlive(c)) children.Add(engine::Ref<engine::Node>(c));
    if (debug) engine::Log::Info(Cat(children.size(), " children"));
}

// Without a cell the old `parent` stays; a cell at the top of its tree stores an empty reference.
void Parent::Trig() {
    engine::Node* c = cell.get();
    if (!c) return;
    parent = engine::Ref<engine::Node>(c->parent());
}

namespace {

engine::Node* Top(engine::Node* c) {
    while (c && c->parent()) c = c->parent();
    return c;
}

// The cell itself, or the cell of its inside world when its fractal has one.
engine::Node* Place(engine::Node* c) {
    // An inside that has no node falls back to the cell. The caller must pass a non-null cell.
    fractal* f = c->GetComponent<fractal>();
    if (f && f->inside.get() && f->inside->node()) return f->inside->node();
    return c;
}

}  // namespace

// For each place on the way up from cell_1, walks the whole way up from cell_2, so the first match
// is the lowest. With T > A > B and A > C, the cells B and C meet at A. The tops r1 and r2 only
// bound the walks and are not candidates themselves.
void Ancester::Trig() {
    engine::Node* c1 = cell_1.get();
    engine::Node* c2 = cell_2.get();
    if (!c1 || !c2) return;
    engine::Node* r1 = Top(c1);
    engine::Node* r2 = Top(c2);
    // The walks also stop at the top of a tree: an expanded inside cell may
    // stand in another tree than its outside cell.
    for (engine::Node* t = Place(c1); t && t != r1; t = t->parent()) {
        fractal* ft = t->GetComponent<fractal>();
        for (engine::Node* p = Place(c2); p && p != r2; p = p->parent()) {
            if (t == p) {
                root = engine::Ref<engine::Node>(t);
                return;
            }
            fractal* fp = p->GetComponent<fractal>();
            // Both fractals must exist: otherwise an empty `inside` would equal a missing fractal
            // and give a false match. Whichever side holds the link, the inside cell is the one
            // stored as root.
            if (ft && fp) {
                if (ft->inside.get() == fp) {
                    root = engine::Ref<engine::Node>(p);
                    return;
                }
                if (fp->inside.get() == ft) {
                    root = engine::Ref<engine::Node>(t);
                    return;
                }
            }
        }
    }
}

ENGINE_TYPE(HasChild, Function) { r.field("Cell", &HasChild::Cell).field("ans", &HasChild::ans).method("Trig", &HasChild::Trig); }
ENGINE_TYPE(IsChild, Function) {
    r.field("Container", &IsChild::Container).field("Cell", &IsChild::Cell).field("ans", &IsChild::ans).method("Trig", &IsChild::Trig);
}
ENGINE_TYPE(Children, Function) {
    r.field("mother", &Children::mother).field("children", &Children::children).method("Trig", &Children::Trig);
}
ENGINE_TYPE(Parent, Function) { r.field("cell", &Parent::cell).field("parent", &Parent::parent).method("Trig", &Parent::Trig); }
ENGINE_TYPE(Ancester, Function) {
    r.field("cell_1", &Ancester::cell_1).field("cell_2", &Ancester::cell_2).field("root", &Ancester::root).method("Trig", &Ancester::Trig);
}

}  // namespace Brelum
