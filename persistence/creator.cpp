/*
 * Copies cells while the program runs and keeps the copies from staying wired to cells outside
 * them. `Creator::Create` gathers the outside links under the source, instantiates it, lets the
 * links go back, then places, parents and cleans the copy, and launches the change events last.
 * `CreatorList` does a shorter form of this for stacked lists, `Copyer` carries values between two
 * existing cells, and `Reference` finds the links and fills empty fields. Many of these calls can
 * destroy nodes, so pointers are held in `Ref` and read again after such calls.
 */
#include "persistence/creator.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "assembly/aggregate.hpp"
#include "assembly/inverter.hpp"
#include "geometry/dodovav.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "recognisers/aggregation.hpp"
#include "recognisers/triggers.hpp"
#include "runtime/binder.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/text.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

bool Reference::debug = false;

namespace {

// The outside link cells that are moved under the source cell while it is
// copied. Whatever ends the copy (a failure on the way, or a link whose own
// aggregation left it where it was), no link cell stays inside the source:
// each one still inside it goes back under its former parent, in place.
class LinkCellsGuard {
public:
    explicit LinkCellsGuard(engine::Node* source) : source_(source) {}
    LinkCellsGuard(const LinkCellsGuard&) = delete;
    LinkCellsGuard& operator=(const LinkCellsGuard&) = delete;
    ~LinkCellsGuard() {
        engine::Node* source = source_.get();
        if (!source) return;
        // Moves are undone newest first, so the hierarchy passes back through the states it had on
        // the way in.
        for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
            engine::Node* cell = it->cell.get();
            if (!cell || cell == source || !cell->IsChildOf(source)) continue;
            try {
                Dodovav::SetAncester(cell, it->parent.get(), true);
            } catch (const std::exception& e) {
                Debugger::LogError(e);  // a destructor lets nothing escape
            } catch (...) {
                Debugger::LogError(std::string_view("Link cell not restored"));
            }
        }
    }
    // Must run before the cell is moved, because it records the parent the cell has at the time of
    // the call.
    void Remember(engine::Node* cell) { moved_.push_back({engine::Ref<engine::Node>(cell), engine::Ref<engine::Node>(cell->parent())}); }

private:
    struct Moved {
        engine::Ref<engine::Node> cell, parent;
    };
    engine::Ref<engine::Node> source_;
    std::vector<Moved> moved_;
};

// The edit-mode enable step: the registered "OnEnable" of every system
// component of the copy on an active cell, unless the platform has woken it
// already (it wakes copies in both modes); a component without one is
// skipped, and one that raises is logged and the next follows.
void EnableInEditMode(engine::Node* copy) {
    // The components are collected into references before any of them runs, since one "OnEnable"
    // may destroy another component of the list; the loop then finds null and goes on.
    std::vector<engine::Ref<DNA>> components;
    for (DNA* d : copy->GetComponentsInChildren<DNA>(false)) components.emplace_back(d);
    for (const auto& r : components) {
        DNA* d = r.get();
        if (!d || d->isActiveAndEnabled()) continue;
        const engine::TypeInfo* type = d->typeInfo();
        const engine::MemberInfo* m = type ? type->method("OnEnable", 0) : nullptr;
        if (!m || m->isStatic()) continue;
        try {
            // A failed call can show up in two ways, as text in `error` or as an exception, and
            // both end in the log without stopping the loop.
            std::string error;
            m->invoke(engine::Instance::Of(d), {}, &error);
            if (!error.empty()) Debugger::LogError(error, Text(d));
        } catch (const std::exception& e) {
            Debugger::LogError(e);
        } catch (...) {
            Debugger::LogError(std::string_view("OnEnable failed"), Text(d));
        }
    }
}

// A null object, or one that is not a component on a node, counts as outside.
bool Inside(const engine::Object* o, const engine::Node* cell) {
    const auto* c = dynamic_cast<const engine::Component*>(o);
    return c && c->node() && c->node()->IsChildOf(cell);
}

}  // namespace

// ---------------- Creator ----------------

void Creator::Trig() {
    engine::Node* p = Check::isNull(parent) ? nullptr : parent.get();
    engine::Node* at = Check::isNull(copy_position) ? nullptr : copy_position.get();
    copy = engine::Ref<engine::Node>(Create(original.get(), p, at, Offset, x_position, y_position, z_position, false,
                                            force_parent, NG_parent_systemic, identity_conversion, debug));
}

// Returns null when there is no source cell or the copy is destroyed on the way. When only the
// source disappears, the copy is returned as it stands at that moment, without the later steps.
engine::Node* Creator::Create(engine::Node* original, engine::Node* parent, engine::Node* copy_position,
                              engine::Vector3 Offset, bool x_position, bool y_position, bool z_position,
                              bool /*constantScale*/, bool force_parent, bool NG_parent_systemic,
                              bool identity_conversion, bool debug) {
    if (Check::isNull(original)) return nullptr;
    original = Cell::GetRealCell(original);
    if (Check::isNull(original)) return nullptr;
    const engine::Ref<engine::Node> source(original);
    const engine::Ref<engine::Node> wantedParent(Check::isNull(parent) ? nullptr : parent);
    const engine::Ref<engine::Node> reference(Check::isNull(copy_position) ? nullptr : copy_position);
    // Done before the copying, so the source already carries its `Identity` component when it is
    // instantiated. This changes the source itself.
    if (identity_conversion) IdentityConversion(original);
    // True when a parent was asked for and the source does not lie under it. It is worked out now,
    // before the links and the copy change the hierarchy.
    const bool foreign = wantedParent.get() && !original->IsChildOf(wantedParent.get());

    // The outside binder cells aggregated to the source travel with the copy.
    engine::Ref<engine::Node> made;
    {
        // The guard lives only in this block: its destructor runs at the closing brace, before the
        // copy is placed and parented, and also on every early return.
        LinkCellsGuard guard(original);
        std::vector<engine::Ref<Trigger>> links;
        for (Trigger* t : Reference::GetConnectedLinks(original)) links.emplace_back(t);
        for (const auto& l : links) {
            Trigger* t = l.get();
            if (!t || !source.get()) continue;
            guard.Remember(t->node());
            Dodovav::SetAncester(t->node(), source.get(), true);
        }
        if (!source.get()) return nullptr;
        made = engine::Ref<engine::Node>(engine::Node::Instantiate(source.get(), nullptr, true));
        engine::Node* copy = made.get();
        if (!copy) return nullptr;
        engine::Engine* eng = engine::Engine::current();
        if (eng && !eng->isPlaying) EnableInEditMode(copy);
        if (!source.get() || !made.get()) return made.get();
        copy->setName(source->name());
        copy->transform()->setRotation(source->transform()->rotation());
        Dodovav::SetLossyScale(copy, source.get(), false);
        // Each link cell goes back where its own aggregation puts it; its copy stays in the copy.
        for (const auto& l : links) {
            Trigger* t = l.get();
            if (!t) continue;
            if (Aggregate* a = t->node()->GetComponentInChildren<Aggregate>(false)) a->Trig();
        }
    }
    // The guard has run by now. Its moves and the aggregations before it may have destroyed either
    // cell, so both are read afresh.
    engine::Node* copy = made.get();
    if (!copy || !source.get()) return copy;
    original = source.get();

    if (Trigger* t = copy->GetComponent<Trigger>()) t->ShadowConnectionCleanUp();
    // The copy starts with the field values of the source, so `pattern` is cleared on it, and a
    // copy that is already expanded needs its own entry in the expanded list.
    if (fractal* f = copy->GetComponent<fractal>()) {
        f->pattern = false;
        if (f->IsExpanded()) Inverter::AddInExpandedList(copy);
    }
    // By default the copy becomes a sibling of the source. The wanted parent wins if forced or if
    // the source lies outside it: for a source in A, itself in B, asking for B without
    // `force_parent` still puts the copy in A.
    engine::Node* root = original->parent();
    if (wantedParent.get() && (force_parent || foreign)) root = wantedParent.get();
    const engine::Ref<engine::Node> rootRef(root);

    // The position relative to the source is the starting point; with a reference cell, a second
    // position is computed and the three axis flags decide how the two combine. `GetPosition` may
    // itself move the copy, so the final position is applied explicitly afterwards.
    engine::Vector3 p = GetPosition(copy, original, Offset);
    if (reference.get()) {
        const engine::Vector3 q = GetPosition(copy, reference.get(), Offset);
        p = Dodovav::Restrict(q, p, x_position, y_position, z_position);
    }
    Dodovav::SetPosition(copy, p, false);

    // Either the aggregation attaches the copy to its parent, or it is attached directly and its
    // `fractal`, if it has one, is updated by hand.
    if (NG_parent_systemic) {
        Aggregate::_Aggregate(copy, rootRef.get(), nullptr, nullptr, true, debug);
    } else {
        copy->SetParent(rootRef.get(), true);
        if (fractal* f = copy->GetComponent<fractal>()) f->SystemicUpdate();
    }
    if (!made.get()) return nullptr;
    // Outward links are cut before the position and scale events are launched, so those events
    // meet a copy that is already cleaned.
    SynapticCleanUp(copy);
    if (debug) Debugger::Log(Cat(Text(copy), " created from ", Text(source), " with offset ", engine::ToString(Offset)));
    if (source.get()) Identity::SetIdentity(copy, source.get(), true);
    if (!made.get()) return nullptr;
    Dodovav::LaunchPositionChangeEvent(copy);
    if (made.get()) Dodovav::LaunchScaleChangeEvent(copy);
    return made.get();
}

// Cut entries are emptied rather than erased, so the lists keep their length and the other entries
// their index.
void Creator::SynapticCleanUp(engine::Node* copy) {
    if (Check::isNull(copy)) return;
    // Inactive parts of the copy too: a link kept there would fire outside the
    // copy once that part wakes. Entries are read through const access and
    // written only when cut, so an untouched list keeps its edit count.
    for (Trigger* t : copy->GetComponentsInChildren<Trigger>(true)) {
        const engine::Node* own = t->node();
        // Tells whether a link must be cut. A function outside the copy always is. One inside is
        // cut only if its node has a `Binder` whose end on this side is another cell: `sCell` is
        // compared for `nerves`, `tCell` for `stimulators`. Without a `Binder` it stays.
        auto leaves = [copy, own](const Function* f, bool downstream) {
            if (!Inside(f, copy)) return true;
            const Binder* b = f->node()->GetComponent<Binder>();
            return b && (downstream ? b->sCell.get() : b->tCell.get()) != own;
        };
        for (std::size_t i = 0; i < t->nerves.size(); ++i)
            if (const Function* f = std::as_const(t->nerves)[i].get(); f && leaves(f, true))
                t->nerves[i] = engine::Ref<Function>();
        for (auto& entry : t->stimulators)
            if (const Function* f = entry.get(); f && leaves(f, false)) entry = engine::Ref<Function>();
    }
}

// Running it twice is harmless: a cell that has an `Identity`, or has no `fractal`, is left as it
// is.
void Creator::IdentityConversion(engine::Node* cell) {
    if (Check::isNull(cell)) return;
    fractal* f = cell->GetComponent<fractal>();
    if (!f || f->node()->GetComponent<Identity>()) return;
    f->node()->AddComponent<Identity>();
    Debugger::LogWarning(Cat(cell->name(), " Identity Conversion "));
}

// Gives the position that brings the two box centres together, plus the offset. With the cell at x
// 1, its box centre at 2, the reference centre at 5 and an offset of 0, the result is 1 + (5 - 2)
// = 4. The cell's own position need not be its box centre, hence the difference. Without a
// reference the offset itself is the position.
engine::Vector3 Creator::GetPosition(engine::Node* cell, engine::Node* reference, engine::Vector3 Offset) {
    if (Check::isNull(reference)) return Offset;
    const engine::BoxCollider* cellBox = Check::isNull(cell) ? nullptr : cell->GetComponent<engine::BoxCollider>();
    const engine::BoxCollider* refBox = reference->GetComponent<engine::BoxCollider>();
    // Without both boxes the reference's own position is used, and here the cell is moved at once;
    // the box branch only computes.
    if (!cellBox || !refBox) {
        const engine::Vector3 at = reference->transform()->position() + Offset;
        if (!Check::isNull(cell)) cell->transform()->setPosition(at);
        return at;
    }
    return cell->transform()->position() + (refBox->bounds().center - cellBox->bounds().center) + Offset;
}

// ---------------- CreatorList ----------------

void CreatorList::Trig() {
    if (Check::isNull(original)) return;
    engine::Node* source = Cell::GetRealCell(original.get());
    if (Check::isNull(source)) return;
    const engine::Ref<engine::Node> src(source);
    engine::Node* list = Check::isNull(position) ? nullptr : position.get();
    // Each child already in the list pushes the copy down by one source height: with a height of 2
    // and three children the offset is -6, and 0 for an empty or absent list. The count must be
    // taken before the copy joins the list.
    Offset = engine::Vector3(0, -(source->transform()->lossyScale().y * (list ? list->childCount() : 0)), 0);
    engine::Node* c = engine::Node::Instantiate(source, nullptr, true);
    if (!c) return;
    c->setName(source->name());
    copy = engine::Ref<engine::Node>(c);
    engine::Node* under = list ? engine::Node::Find(list->name()) : nullptr;
    Dodovav::SetAncester(c, under, true);
    if (!copy.get() || !src.get()) return;
    c->transform()->setRotation(source->transform()->rotation());
    // A local scale is multiplied by the parent's, so dividing by the parent's scale keeps the
    // source's overall size: a source of 2 under a parent of 4 gets 0.5. Without a parent the
    // divisor is 1.
    const engine::Vector3 s = source->transform()->lossyScale();
    const engine::Vector3 ps = c->parent() ? c->parent()->transform()->lossyScale() : engine::Vector3(1, 1, 1);
    Dodovav::SetLocalScale(c, engine::Vector3(s.x / ps.x, s.y / ps.y, s.z / ps.z), true);
    if (!copy.get()) return;
    // The offset counts from `copy_position` when it is set, otherwise from the source.
    engine::Node* at = Check::isNull(copy_position) ? src.get() : copy_position.get();
    if (at) Dodovav::SetPosition(c, at->transform()->position() + Offset, true);
    if (copy.get()) SynapticCleanUp();
}

// Works on the `copy` member, so `Trig` has to store the copy first. It looks at the `nerves` of
// the copy's top cell only, and keeps those that lead to a component inside the copy.
void CreatorList::SynapticCleanUp() {
    engine::Node* c = copy.get();
    Trigger* t = c ? c->GetComponent<Trigger>() : nullptr;
    if (!t) return;
    for (std::size_t i = 0; i < t->nerves.size(); ++i) {
        const Function* f = std::as_const(t->nerves)[i].get();
        if (f && !Inside(f, c)) t->nerves[i] = engine::Ref<Function>();
    }
}

// ---------------- Copyer ----------------

void Copyer::Trig() {
    engine::Node* from = original.get();
    engine::Node* to = copy.get();
    if (Check::isNull(from) || Check::isNull(to)) return;
    // Transmitters are paired by their order in the two hierarchies, so both cells need the same
    // layout. Equal counts are required but do not prove it; with different counts nothing is
    // copied.
    const auto sources = from->GetComponentsInChildren<Transmitter>(false);
    const auto targets = to->GetComponentsInChildren<Transmitter>(false);
    if (sources.empty() || sources.size() != targets.size()) return;
    std::vector<engine::Ref<Transmitter>> a(sources.begin(), sources.end()), b(targets.begin(), targets.end());
    for (std::size_t i = 0; i < a.size(); ++i) {
        Transmitter* s = a[i].get();
        Transmitter* t = b[i].get();
        if (!s || !t) continue;
        // Each value is read just before it is written, so a write earlier in the loop can affect
        // a later read.
        const engine::Value v = GetterSetter::get(s->Cell.get(), s->Gene);
        GetterSetter::set(t->Cell.get(), t->Gene, v);
    }
}

// ---------------- Reference ----------------

std::vector<Trigger*> Reference::GetConnectedLinks(engine::Node* original) {
    // A link qualifies when its cell lies outside the original, holds a `Binder`, and has an
    // active `Aggregate` in it that is recognised as valid. Cells already inside are left out
    // because they are copied anyway.
    std::vector<Trigger*> links;
    if (Check::isNull(original)) return links;
    for (Trigger* t : Analytics::isTrigger::GetChainedTriggers(original, false, false)) {
        engine::Node* cell = t->node();
        if (cell->IsChildOf(original) || !cell->GetComponent<Binder>()) continue;
        const auto aggregates = cell->GetComponentsInChildren<Aggregate>(false);
        if (std::any_of(aggregates.begin(), aggregates.end(),
                        [](Aggregate* a) { return Analytics::IsAggregate::Valid::Recognise(a->node()) != nullptr; }))
            links.push_back(t);
    }
    return links;
}

// Fills only fields that are null in the target, so values already set there survive. `type`
// selects the fields and must fit both objects, as each field is read from one and written to the
// other.
void Reference::RestoreNullReferences(engine::Object* ToRestore, engine::Object* original,
                                      const engine::TypeInfo* type) {
    if (Check::isNull(ToRestore) || Check::isNull(original) || !type) return;
    const engine::Instance to = engine::Instance::Of(ToRestore), from = engine::Instance::Of(original);
    for (const engine::MemberInfo* m : type->fields()) {
        if (m->isStatic() || !m->isPublic() || m->isConst() || !m->canWrite()) continue;
        if (!Check::isNull(m->get(to))) continue;
        const engine::Value v = m->get(from);
        if (!Check::isNull(v))
            m->set(to, v);
        else if (debug)
            Debugger::Log(Cat("Can't restore reference, original field :", m->name(), " is null"));
    }
}

// ---------------- registration ----------------

ENGINE_TYPE(Creator, Function) {
    // The strings are the names under which reflection finds these members, the way "OnEnable" is
    // looked up above, so renaming one breaks lookups by the old name.
    r.field("parent", &Creator::parent)
        .field("original", &Creator::original)
        .field("copy", &Creator::copy)
        .field("Offset", &Creator::Offset)
        .field("copy_position", &Creator::copy_position)
        .field("x_position", &Creator::x_position)
        .field("y_position", &Creator::y_position)
        .field("z_position", &Creator::z_position)
        .field("constantScale", &Creator::constantScale)
        .field("force_parent", &Creator::force_parent)
        .field("NG_parent_systemic", &Creator::NG_parent_systemic)
        .field("identity_conversion", &Creator::identity_conversion)
        .method("Trig", &Creator::Trig);
}

// `Offset` is not registered here; `Trig` computes it anew on each run.
ENGINE_TYPE(CreatorList, Function) {
    r.field("original", &CreatorList::original)
        .field("copy", &CreatorList::copy)
        .field("copy_position", &CreatorList::copy_position)
        .field("position", &CreatorList::position)
        .method("Trig", &CreatorList::Trig)
        .method("SynapticCleanUp", &CreatorList::SynapticCleanUp);
}

ENGINE_TYPE(Reference, engine::NoBase) { r.staticField("debug", &Reference::debug); }

ENGINE_TYPE(Copyer, Function) {
    r.field("original", &Copyer::original).field("copy", &Copyer::copy).method("Trig", &Copyer::Trig);
}

}  // namespace Brelum
