// How a binder finds and stores its source, target and genes.
//
// Smart binding: each side's drawn cell exposes its transmitters; the binder
// indexes them by the type they transmit (first exposer wins), matches the
// target's types against the source's in a fixed order of match kinds and
// adopts the first match that CheckUnitaire accepts. With smart binding off
// the binder resolves through the Transmitter on the source and target cells.
#include <algorithm>

#include "assembly/inverter.hpp"
#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"
#include "runtime/binder.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

namespace {

using engine::Value;

const std::string kLine = "__________________________";

engine::Node* asNode(engine::Object* o) { return dynamic_cast<engine::Node*>(o); }

// The cell of an object: the cell itself, or a live component's cell.
engine::Node* cellOfObject(engine::Object* o) {
    if (auto* n = asNode(o)) return n;
    // A component counts only while it is alive; a dead one, like a null or any other object,
    // gives no cell, so callers must expect null.
    if (auto* c = dynamic_cast<engine::Component*>(o); engine::IsAlive(c)) return c->node();
    return nullptr;
}

// Linear search by type identity. Null means either that the type isn't indexed or that its
// transmitter is gone, and a null type finds nothing because indexTransmitters stores no null
// types.
Transmitter* findIn(const Binder::TransmitterIndex& index, const engine::TypeInfo* t) {
    for (auto& [type, tr] : index)
        if (type == t) return tr.get();
    return nullptr;
}

// The cell a transmitter addresses, or its own cell when it addresses none.
engine::Node* addressedCell(const Transmitter* s) {
    // Only a node in Cell counts as addressed. When Cell holds a component, the result is the
    // transmitter's own cell, not the component's.
    if (auto* n = asNode(s->Cell.get())) return n;
    return s->node();
}

const engine::TypeInfo* componentType() { return engine::TypeOf<engine::Ref<engine::Component>>(); }
const engine::TypeInfo* nodeType() { return engine::TypeOf<engine::Ref<engine::Node>>(); }

std::string typeName(const engine::TypeInfo* t) { return t ? t->fullName() : std::string("null"); }

// Indexes the exposed transmitters of a cell: the first transmitter of each type is kept.
void indexTransmitters(Binder& b, engine::Node* cell, Binder::TransmitterIndex& index, std::vector<std::string>& names,
                       const char* transmits, const char* already) {
    names.clear();
    index.clear();
    for (Transmitter* t : Binder::GetExposedTransmitters(cell)) {
        const engine::TypeInfo* type = t->GetTransmittedType();
        // Keeps null types out of the index, so the matcher can call methods on each indexed type
        // without testing it.
        if (!type) continue;
        if (!findIn(index, type)) {
            index.emplace_back(type, engine::Ref<Transmitter>(t));
            if (b.debug) Debugger::Log(std::string(transmits) + type->fullName());
        } else if (b.debug) {
            Debugger::LogWarning("Semantic Overlap", std::string(already) + type->fullName());
        }
        // Names are added for repeated types too, so this list can be longer than the index:
        // transmitters of types A, B, A give the index A, B and the names A, B, A.
        names.push_back(type->fullName());
    }
}

}  // namespace

// ---------------- check and preparation ----------------

int Binder::Check() {
    if (debug) Debugger::Log("CHECK");
    // Stays -1 when there is no match or each one is refused.
    status = -1;
    if (isSmartBinding) {
        // Renews the indexes and the matches, but only for a side whose object is still a cell.
        // Once Apply has made the target a component, MatchesList is left as it was and its
        // earlier matches are tried again.
        GetTransmitter();
        if (!MatchesList.empty()) {
            // A copy: Apply and the checks must not disturb the walk.
            const std::vector<Match> matches = MatchesList;
            for (const Match& m : matches) {
                // The list is sorted by preference, so the first accepted match wins and later
                // ones are never tried. The check also leaves the converted value in content.
                status = CheckUnitaire(m[0].first, m[0].second, m[1].first, m[1].second, content);
                if (status != -1) {
                    Apply(m[0].first, m[0].second, m[1].first, m[1].second);
                    break;
                }
            }
        } else if (debug) {
            Debugger::Log("No SmartBinding match");
        }
    } else {
        if (debug) Debugger::Log("SmartBinding disabled");
        status = CheckUnitaire();
    }
    // The cells, types and trigger are renewed only on success; after a failure they still
    // describe the last binding that passed.
    if (status != -1) {
        sCell = engine::Ref<engine::Node>(cellOfObject(source.get()));
        tCell = engine::Ref<engine::Node>(cellOfObject(target.get()));
        sType = setType(Value(source), sGene);
        tType = setType(Value(target), tGene);
        engine::Node* tc = tCell.get();
        tTrigger = engine::Ref<Trigger>(tc ? tc->GetComponent<Trigger>() : nullptr);
    }
    // stat is saved before the same-cell rule below, so the two can differ: a data match whose
    // ends are drawn on one cell leaves stat at 0 and status at -1.
    stat = status;
    if (sCellNG.get() && tCellNG.get() && sCellNG.get() == tCellNG.get()) status = -1;
    Colorer();
    return status;
}

// Sets the drawn cells first and resolves the transmitters after, because resolving replaces
// source and target with what the transmitters address, and the original cells could no longer be
// read from them.
void Binder::Init() {
    if (debug) Debugger::Log("INIT ");
    if (isSmartBinding) {
        // The drawn source cell is chosen once, while no gene is set, and then kept until
        // resetSource clears it.
        if (engine::Node* s = asNode(source.get()); s && Check::isNull(sGene) && !sCellNG.get()) {
            sCellNG = engine::Ref<engine::Node>(GetRealCell(s));
            // A binder with a source alone begins with both ends on the same object. As long as
            // both are drawn on one cell, Check returns -1.
            if (!target.get()) target = source;
        }
        // Unlike the source's, the target's drawn cell is worked out again on each Init for as
        // long as the target is a cell without a gene.
        if (engine::Node* t = asNode(target.get()); t && Check::isNull(tGene))
            tCellNG = engine::Ref<engine::Node>(GetRealCell(t));
        GetTransmitter();
    } else {
        Transmitter2Source();
        Transmitter2Target();
    }
}

engine::Node* Binder::GetRealCell(engine::Node* cell) {
    if (Check::isNull(cell)) return nullptr;
    // A cell whose fractal reports being inside stands for itself; the others are mapped by
    // Cell::GetRealCell.
    if (fractal* f = cell->GetComponent<fractal>(); f && f->IsInside()) return cell;
    return Cell::GetRealCell(cell);
}

// Source first, then target: SmartBinding matches the target's types against sD, so the source
// index must be filled before it runs. If the source block is skipped, sD keeps its earlier
// contents.
void Binder::GetTransmitter() {
    if (engine::Node* s = sCellNG.get(); s && asNode(source.get())) {
        indexTransmitters(*this, s, sD, sT, "Source transmits ", "Source alredy contains ");
        // A provisional choice, the first exposed transmitter, which Check overwrites through
        // Apply when a match is accepted.
        if (!sD.empty()) Transmitter2Source(sD.front().second.get());
    }
    if (engine::Node* t = tCellNG.get(); t && asNode(target.get())) {
        indexTransmitters(*this, t, tD, tT, "Target transmits ", "Target alredy contains ");
        if (!tD.empty()) Transmitter2Target(tD.front().second.get());
        SmartBinding();
    }
}

// Lists the cell's own transmitters first, so they win over those of its parts when
// indexTransmitters keeps the first of each type. The World cell exposes none.
std::vector<Transmitter*> Binder::GetExposedTransmitters(engine::Node* cell) {
    std::vector<Transmitter*> out;
    if (Check::isNull(cell) || cell->name() == World::WORLD) return out;
    out = cell->GetComponents<Transmitter>();
    fractal* f = cell->GetComponent<fractal>();
    // Without a fractal, or when expanded, the cell exposes just its own transmitters.
    if (!f || f->IsExpanded()) return out;
    // A collapsed cell also exposes what shows on it: the transmitters of its
    // inside world's top, and those of visible parts that belong to it.
    fractal* inside = f->inside.get();
    const engine::BoxCollider* cellBox = cell->GetComponent<engine::BoxCollider>();
    for (Transmitter* t : cell->GetComponentsInChildren<Transmitter>(false)) {
        engine::Node* tc = t->node();
        fractal* tf = tc->GetComponent<fractal>();
        if (!tf) continue;  // a part outside the systemic model shows nothing of its own
        bool take;
        if (!tf->visible) {
            // A part that isn't visible counts only if it is the inside object itself or a direct
            // child of it; deeper ones are left out, and without an inside object none are taken.
            take = inside && (tf == inside || tc->parent() == inside->node());
        } else {
            const engine::BoxCollider* box = tc->GetComponent<engine::BoxCollider>();
            // The cell's own box counts as lying inside itself: its own
            // transmitters come again, although the outside object of a pair
            // is not part of its own outside part.
            take = tf->decoration || !box || box == cellBox || Inverter::IsInternal(box, cellBox);
        }
        // Can add one of the cell's own transmitters a second time. The index still holds it once,
        // but its type name is listed twice and debug mode logs an overlap.
        if (take) out.push_back(t);
    }
    return out;
}

// ---------------- the matcher ----------------

void Binder::SmartBinding() {
    // One set of lists is shared by all targets, so the kind of match outranks the order of the
    // targets: an exact type match for the second target comes before a list match for the first.
    MatchLists lists;
    if (debug) Debugger::Log("SMART BINDING LOOP");
    // A copy: the index may not change while it is walked, whatever a check does.
    const TransmitterIndex targets = tD;
    for (auto& [type, tr] : targets)
        if (Transmitter* t = tr.get()) SmartBinding(type, t, lists);
    MatchesList.clear();
    auto append = [&](const std::vector<Match>& l) { MatchesList.insert(MatchesList.end(), l.begin(), l.end()); };
    append(lists.explicitDirect);
    append(lists.implicitDirect);
    append(lists.explicitIndirect);
    // The two loosest kinds are optional and go last, cells ahead of components.
    if (implicitSmartBinding) {
        append(lists.indirectCell);
        append(lists.indirectComponent);
    }
}

// Adds every candidate pair for one target type to the lists, without checking or applying any;
// Check does that later. A side is stored as the object and gene the transmitter addresses, not as
// the transmitter.
void Binder::SmartBinding(const engine::TypeInfo* T, Transmitter* target_transmitter, MatchLists& lists) {
    if (!T || !target_transmitter) return;
    const Side targetSide{Value(target_transmitter->Cell), target_transmitter->Gene};
    // A transmitter can be exposed on both sides, and the identity test stops it from being bound
    // to itself.
    auto acceptable = [&](Transmitter* s) {
        return s && s != target_transmitter && (s->IsValueType() || s->IsInternalRef());
    };
    auto sideOf = [](Transmitter* s) { return Side{Value(s->Cell), s->Gene}; };
    auto taken = [&](const engine::TypeInfo* type) {
        if (debug) Debugger::Log("  -> Source " + typeName(type));
    };
    if (debug) Debugger::Log("SmartBinding of Target " + T->fullName());

    if (debug) Debugger::Log(" *Explicit Direct Match");
    if (Transmitter* s = findIn(sD, T); acceptable(s)) {
        lists.explicitDirect.push_back({sideOf(s), targetSide});
        taken(T);
    }

    if (debug) Debugger::Log(" *Implicit Direct Match");
    // A source that transmits a list of T can feed a target of T; for a float target, that is a
    // list of floats.
    const engine::TypeInfo* listOfT = engine::Types::ListOf(T);
    if (Transmitter* s = findIn(sD, listOfT); acceptable(s)) {
        lists.implicitDirect.push_back({sideOf(s), targetSide});
        taken(listOfT);
    }

    if (debug) Debugger::Log(" *Explicit Indirect Match (Casting / Conversion)");
    const engine::TypeInfo* text = engine::Types::String();
    for (auto& [C, sr] : sD) {
        Transmitter* s = sr.get();
        // The exact type and its list are the direct matches above, not casts.
        if (!s || C == T || C == listOfT) continue;
        const bool subclass = C->isSubclassOf(T);
        // Text is kept out of this first test because whether it converts can depend on what it
        // says; it is tested below with its current value.
        bool match = subclass || (C != text && GetterSetter::isConvertible(C, T, ""));
        if (!match) {
            // Reads the source now, so a text source may match or not depending on its content
            // when the lists are built.
            Value v = get(s);
            const std::string sample = v.kind() == Value::Kind::String ? v.asString() : std::string();
            match = GetterSetter::isConvertible(C, T, sample);
        }
        if (!match || !acceptable(s)) continue;
        (subclass ? lists.explicitDirect : lists.explicitIndirect).push_back({sideOf(s), targetSide});
        // Subclass matches join the direct list, behind the exact match for this target, while
        // conversions wait in the indirect list.
        taken(C);
    }

    if (T->isSubclassOf(componentType())) {
        if (debug) Debugger::Log(" *Indirect match component with " + T->fullName());
        for (auto& [C, sr] : sD) {
            Transmitter* s = sr.get();
            // Only self-binding is excluded here, not the other conditions of acceptable: what is
            // bound is a component found on the source's cell, not the transmitted value.
            if (!s || s == target_transmitter) continue;
            engine::Node* cell = addressedCell(s);
            engine::Component* c = cell ? cell->GetComponent(T) : nullptr;
            if (!c) continue;
            // An empty gene means the component itself is the value.
            lists.indirectComponent.push_back({Side{Value(c), ""}, targetSide});
            taken(C);
        }
    }

    if (T == text || T == engine::Types::ObjectType() || T == nodeType()) {
        if (debug) Debugger::Log(" *Indirect match cell with " + T->fullName());
        for (auto& [C, sr] : sD) {
            Transmitter* s = sr.get();
            if (!s || s == target_transmitter) continue;
            engine::Node* cell = addressedCell(s);
            if (!cell) continue;
            // Two transmitters that address the same cell give the same match twice. That does no
            // harm, since the second is reached only if the first was refused.
            lists.indirectCell.push_back({Side{Value(cell), ""}, targetSide});
            taken(C);
        }
    }
}

// ---------------- explicit resolution ----------------

void Binder::Transmitter2Source() {
    if (debug) {
        Debugger::Log(kLine);
        Debugger::Log("Transmitter2Source");
        Debugger::Log(kLine);
    }
    engine::Node* cell = asNode(source.get());
    // A source that is already a component, or missing, is left untouched.
    if (!cell) return;
    // Stays the cell the binder was given, even when its transmitter points to another one; sCell
    // follows the transmitter.
    sCellNG = engine::Ref<engine::Node>(cell);
    sCell = engine::Ref<engine::Node>(cell);
    if (Transmitter* t = cell->GetComponent<Transmitter>()) {
        if (engine::Node* c = cellOfObject(t->Cell.get())) sCell = engine::Ref<engine::Node>(c);
        source = t->Cell;
        sGene = t->Gene;
    }
}

// Mirrors the source side with one difference: if the transmitter's Cell is neither a node nor a
// live component, the target remains the given cell, though it still takes the transmitter's gene.
// The source side copies Cell whatever it holds.
void Binder::Transmitter2Target() {
    if (debug) {
        Debugger::Log(kLine);
        Debugger::Log("Transmitter2Target");
        Debugger::Log(kLine);
    }
    engine::Node* cell = asNode(target.get());
    if (!cell) return;
    tCell = engine::Ref<engine::Node>(cell);
    tCellNG = engine::Ref<engine::Node>(cell);
    if (Transmitter* t = cell->GetComponent<Transmitter>()) {
        if (debug) Debugger::Log("Transmit " + Text(t->Cell.get()) + " - " + t->Gene);
        engine::Object* o = t->Cell.get();
        if (auto* n = asNode(o)) {
            tCell = engine::Ref<engine::Node>(n);
            target = engine::Ref<engine::Object>(n);
        } else if (auto* c = dynamic_cast<engine::Component*>(o); engine::IsAlive(c)) {
            if (debug) Debugger::Log("Transmit Component");
            tCell = engine::Ref<engine::Node>(c->node());
            target = engine::Ref<engine::Object>(c);
        }
        tGene = t->Gene;
    }
}

void Binder::Transmitter2Source(Transmitter* t) {
    // A side without an object is not filled in, so a reset side stays empty.
    if (Check::isNull(t) || !source.get()) return;
    sCell = engine::Ref<engine::Node>(cellOfObject(t->Cell.get()));
    source = t->Cell;
    sGene = t->Gene;
}

void Binder::Transmitter2Target(Transmitter* t) {
    if (Check::isNull(t) || !target.get()) return;
    tCell = engine::Ref<engine::Node>(cellOfObject(t->Cell.get()));
    target = t->Cell;
    tGene = t->Gene;
}

void Binder::Transmit(Transmitter* s, Transmitter* t) {
    Debugger::Log("Transmitter2Source " + Text(s));
    Transmitter2Source(s);
    Debugger::Log("Transmitter2Target " + Text(t));
    Transmitter2Target(t);
}

void Binder::Apply(const Value& src, const std::string& sG, const Value& tgt, const std::string& tG) {
    // Each side is replaced only if it already has an object. The cell is taken from the new
    // object, so cell, object and gene change together.
    if (source.get()) {
        sCell = engine::Ref<engine::Node>(cellOfObject(src.asObject()));
        source = engine::Ref<engine::Object>(src.asObject());
        sGene = sG;
    }
    if (target.get()) {
        tCell = engine::Ref<engine::Node>(cellOfObject(tgt.asObject()));
        target = engine::Ref<engine::Object>(tgt.asObject());
        tGene = tG;
    }
}

// ---------------- side bookkeeping and aggregation ----------------

void Binder::setSourceCell() { sCell = engine::Ref<engine::Node>(cellOfObject(source.get())); }

void Binder::setTargetCell() { tCell = engine::Ref<engine::Node>(cellOfObject(target.get())); }

void Binder::resetSource() {
    sCell.reset();
    source.reset();
    // Clearing the drawn cell lets the next Init choose a new one.
    sCellNG.reset();
    content = Value();
    sGene.clear();
    // Each match names both ends, so losing one end makes the whole list stale. The type index sD
    // is kept.
    MatchesList.clear();
    if (debug) Debugger::Log("ResetSource");
}

void Binder::resetTarget() {
    tCell.reset();
    target.reset();
    tCellNG.reset();
    tTrigger.reset();
    tType = nullptr;
    container = Value();
    tGene.clear();
    _tType.clear();
    MatchesList.clear();
    if (debug) Debugger::Log("ResetTarget");
}

void Binder::AddChild(engine::Node* target, engine::Node* source) {
    if (Check::isNull(source)) return;
    // Falls back first to the world the source belongs to, then to the default one.
    if (Check::isNull(target)) target = World::GetWorld(source);
    if (Check::isNull(target)) target = World::GetWorld();
    Dodovav::SetAncester(source, target, true);
}

// Turns the binding into a parent-child link and then empties the binder. Both cells are worked
// out afresh, since a failed Check can leave old ones, and the resets must come last because
// AddChild needs them. The resets happen even if the source has no cell and nothing was moved.
void Binder::Aggregate() {
    setSourceCell();
    setTargetCell();
    if (debug) Debugger::Log(Text(sCell.get()) + " --> ", " --> " + Text(tCell.get()));
    AddChild(tCell.get(), sCell.get());
    resetSource();
    resetTarget();
}

}  // namespace Brelum
