/*
 * Carries a value from a source object's member to a target object's member and can then stimulate
 * the trigger on the target cell. On a full run, CheckUnitaire reads the source, settles both
 * types, converts between cells and components and returns the status that Colorer shows. After a
 * successful write between plain members the pair is kept as a hop, which later runs reuse until
 * an end, a gene or the structure version changes. sInfo_ and tInfo_ cache the description of each
 * end, while sType, tType, content and status pass results between steps, so the order of the
 * steps matters.
 */
#include "runtime/binder.hpp"

#include <charconv>

#include "platform/short_text.hpp"
#include "runtime/check.hpp"
#include "runtime/content.hpp"
#include "runtime/debugger.hpp"
#include "runtime/state.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"
#include "runtime/typing.hpp"

namespace Brelum {

namespace {

using engine::Types;
using engine::Value;

// The cell of an object: the cell itself, or a component's cell.
engine::Node* cellOf(const Value& v) {
    // Values that hold no object, and objects that are neither a cell nor a component, give null.
    engine::Object* o = v.asObject();
    if (auto* n = dynamic_cast<engine::Node*>(o)) return n;
    if (auto* c = dynamic_cast<engine::Component*>(o)) return c->node();
    return nullptr;
}

const engine::TypeInfo* nodeType() {
    static const engine::TypeInfo* t = engine::TypeOf<engine::Ref<engine::Node>>();
    return t;
}
const engine::TypeInfo* stateType() {
    static const engine::TypeInfo* t = engine::TypeOf<engine::Ref<State>>();
    return t;
}

bool isComponentType(const engine::TypeInfo* t) {
    static const engine::TypeInfo* component = engine::TypeOf<engine::Ref<engine::Component>>();
    return t && (t == component || t->isSubclassOf(component));
}

std::string typeText(const engine::TypeInfo* t) { return t ? t->fullName() : std::string("null"); }

std::string valueText(const Value& v) {
    if (engine::Object* o = v.asObject()) return Text(o);
    return v.isNull() ? std::string("null") : v.ToString();
}

}  // namespace

// ---------------- wiring ----------------

void Binder::OnEnable() { wire(); }
void Binder::Start() { wire(); }

// Runs from both OnEnable and Start, so everything here must tolerate a second pass. Without a
// cell it does nothing.
void Binder::wire() {
    engine::Node* own = node();
    if (!own) return;
    connector_meshRenderer = engine::Ref<engine::Component>(own->GetComponent(std::string("MeshRenderer")));
    for (engine::Node* child : own->children())
        if (engine::IsAlive(child) && child->name() == "Sense") {
            sense_spriteRenderer = engine::Ref<engine::Component>(child->GetComponent(std::string("SpriteRenderer")));
            break;
        }
    // The materials must be loaded before Colorer below, which skips a renderer whose material is
    // still missing.
    InitColorer();
    // A binder already marked invalid is neither registered with the triggers of its two cells nor
    // coloured here. Otherwise its own trigger joins the nerves of the source cell's trigger and
    // the stimulators of the target cell's trigger; OnDestroy may take it out of the latter.
    if (status != -1) {
        trigger = engine::Ref<Trigger>(own->GetComponent<Trigger>());
        if (Trigger* t = trigger.get()) {
            if (engine::Node* s = sCell.get())
                if (Trigger* st = s->GetComponent<Trigger>()) st->AddToNerves(t);
            if (engine::Node* tc = tCell.get())
                if (Trigger* tt = tc->GetComponent<Trigger>()) tt->AddToStimulators(t);
        }
        Colorer();
    }
    if (IsInvalid() && debug) Debugger::LogWarning("Invalid binder");
}

void Binder::InitColorer() {
    // The loader is an optional hook: without it the slots stay as they are. The slots are static,
    // so a material loaded by one binder serves the others, and a slot is loaded again only when
    // its object is gone.
    if (!materialLoader) return;
    auto load = [](engine::Ref<engine::Object>& slot, const char* name) {
        if (!slot.get()) slot = engine::Ref<engine::Object>(materialLoader(name));
    };
    load(bind_invalid_mat, "bind_invalid");
    load(bind_signal_mat, "bind_signal");
    load(bind_data_mat, "bind_data");
    load(sense_mat, "Sense");
}

void Binder::Colorer() {
    auto apply = [](engine::Component* renderer, const engine::Ref<engine::Object>& material) {
        if (!renderer || !material.get()) return;
        const engine::TypeInfo* t = renderer->typeInfo();
        // The material is written through the reflected property, so this code needs no renderer
        // type. A renderer without a writable "sharedMaterial" is left unchanged.
        if (const engine::MemberInfo* m = t ? t->property("sharedMaterial") : nullptr; m && m->canWrite())
            m->set(engine::Instance::Of(renderer), Value(material.get()));
    };
    if (engine::Component* r = connector_meshRenderer.get()) {
        // -1 is an impossible binding and 1 a control binding; 0 falls to the data colour. The
        // material name is recorded even when the material itself isn't loaded.
        if (status == -1) {
            connectorMaterial = "bind_invalid";
            apply(r, bind_invalid_mat);
            if (debug) Debugger::Log("Bind Invalid " + std::to_string(status));
        } else if (status == 1) {
            connectorMaterial = "bind_signal";
            apply(r, bind_signal_mat);
            if (debug) Debugger::Log("Bind Signal " + std::to_string(status));
        } else {
            connectorMaterial = "bind_data";
            apply(r, bind_data_mat);
            if (debug) Debugger::Log("Bind Data " + std::to_string(status));
        }
    }
    if (engine::Component* s = sense_spriteRenderer.get()) {
        // The sense sprite tells only invalid from valid: 0 and 1 look the same here.
        senseMaterial = status == -1 ? "bind_invalid" : "Sense";
        apply(s, status == -1 ? bind_invalid_mat : sense_mat);
    }
}

// ---------------- the run ----------------

void Binder::Trig() {
    if (debug) Debugger::Log("Trig");
    // Debug runs skip the kept hop, because only the checked path writes the full diagnostics.
    if (!debug && hopHolds()) {
        // The target and the target cell's trigger are read next: their lines
        // are asked for now, while the hop's checks run.
        __builtin_prefetch(hop_.tField ? hop_.tField : hop_.tText.self);
        // A prefetch is only a hint and doesn't fault on a null address, so an unset trigger needs
        // no test here.
        __builtin_prefetch(tTrigger.getRaw());
        runKeptHop();
        Colorer();
        return;
    }
    // Dropped before the checks, so a run that fails or raises leaves no older hop behind for the
    // next one.
    hop_.valid = false;
    Value t(target);
    status = CheckUnitaire(Value(source), sGene, t, tGene, content);
    // A gene on a cell that names no component passes CheckUnitaire with a null tType, so it is
    // turned into -1 here, before the write.
    if (status >= 0 && missingTargetComponent(t)) status = -1;
    if (status >= 0) {
        // The check has just described this same target and gene, so this is normally a cache hit
        // and the member isn't looked up again. On a cell the description has no member.
        const SideInfo* d = describe(tInfo_, t, tGene);
        GetterSetter::set(t, tGene, d ? d->member : Typing::getMember(t, tGene), content, d ? &d->instance : nullptr);
        if (!debug) keepHop(&sInfo_, d);  // after the write: a write that raised is never kept
        // Comes after the hop is kept: the stimulated trigger runs other code, which could change
        // the fields keepHop compares.
        if (stimulator) Stimulate();
    } else if (debug) {
        if (status == -1)
            Debugger::LogError("Binding impossible");
        else
            Debugger::LogError("Code Erreur " + std::to_string(status) + " inconnu");
    }
    Colorer();
}

int Binder::CheckUnitaire() { return CheckUnitaire(Value(source), sGene, Value(target), tGene, content); }

// ---------------- the kept hop ----------------

namespace {
// A member type whose values a hop may carry without a check: numbers, booleans,
// characters and texts (never an object, a collection or an any-value box).
bool plainType(const engine::TypeInfo* t) {
    // Enums are left out although they count as primitive, so a binding that involves one takes
    // the checked path in every run.
    return t && (t == Types::String() || (t->isPrimitive() && !t->isEnum()));
}

}  // namespace

// The C++ type of a plain member, for the hops read and written in place.
Binder::Hop::Plain Binder::plainOf(const engine::TypeInfo* t) {
    using P = Hop::Plain;
    // A plain type without an entry here gives None. Such a pair can still be kept, but its value
    // then travels through the members' get and set instead of a direct memory copy.
    if (t == engine::TypeOf<bool>()) return P::Bool;
    if (t == engine::TypeOf<std::int32_t>()) return P::Int32;
    if (t == engine::TypeOf<std::int64_t>()) return P::Int64;
    if (t == engine::TypeOf<float>()) return P::Float;
    if (t == engine::TypeOf<double>()) return P::Double;
    if (t == Types::String()) return P::String;
    return P::None;
}

// Tells whether the kept hop still describes this binder. valid comes first because the members
// are unset until a hop was kept. The life blocks catch a source or target replaced by another
// object, Alive catches one destroyed since, and the gene comparison catches a gene edited between
// runs. A failed test simply sends Trig down the checked path, which may keep a new hop.
inline bool Binder::hopHolds() const {
    return hop_.valid && hop_.version == engine::Engine::structureVersion() && source.lifeBlock() == hop_.sLife &&
           target.lifeBlock() == hop_.tLife && engine::lifetable::Alive(hop_.sLife) &&
           engine::lifetable::Alive(hop_.tLife) &&
           engine::SameText(sGene, hop_.sMember->name()) && engine::SameText(tGene, hop_.tMember->name());
}

// Keeps the pair just run if nothing about it can vary with the value. Each refusal merely leaves
// the hop invalid, so the next run is checked in full; a condition dropped here would let a later
// run skip a check it needs.
void Binder::keepHop(const SideInfo* sd, const SideInfo* td) {
    // Called right after a successful check of this run: sd and td describe its two ends.
    engine::Object* s = source.get();
    engine::Object* t = target.get();
    // The descriptions are caches and could have been refilled for another object meanwhile, so
    // their ids must match the current source and target.
    if (!s || !t || !sd || !td || sd->id != s->instanceId() || td->id != t->instanceId()) return;
    if (sGene.empty() || tGene.empty() || sd->gene != sGene || td->gene != tGene) return;
    // The genes are checked on each run against the kept members' names.
    if (!sd->member || !td->member || sd->member->name() != sGene || td->member->name() != tGene) return;
    const engine::MemberInfo* sm = sd->member;
    const engine::MemberInfo* tm = td->member;
    if (!sm || !tm || !(sm->isField() || sm->isProperty()) || !(tm->isField() || tm->isProperty())) return;
    // A static member isn't tied to the kept instance and an indexed one needs an index, neither
    // of which a hop handles.
    if (sm->isStatic() || tm->isStatic() || sm->isIndexed() || tm->isIndexed()) return;
    // The value read this run is of the source member's own plain type, and the
    // target member's type is plain: no smart conversion can depend on the value.
    if (!plainType(sType) || !plainType(tType) || sm->type() != sType || tm->type() != tType) return;
    // The boxed value must really have the declared type; a null value, for example, would leave
    // the direct copy with nothing of that type to rely on.
    if (content.type() != sType) return;
    hop_.valid = true;
    hop_.sLife = source.lifeBlock();
    hop_.tLife = target.lifeBlock();
    hop_.version = engine::Engine::structureVersion();
    hop_.status = status;
    hop_.sMember = sm;
    hop_.tMember = tm;
    hopAt_ = {sd->instance, td->instance};
    // Chosen once from the two types: float to float is Same, float to text is ToText, and int to
    // float is General, which leaves the conversion to GetterSetter in each run.
    hop_.conversion = sType == tType         ? Hop::Conversion::Same
                      : tType == Types::String() ? Hop::Conversion::ToText
                                                 : Hop::Conversion::General;
    hop_.sField = sm->fieldAddress(sd->instance);
    // A read-only or constant target gets no address, so its write goes through the member's set
    // and a refusal can be reported rather than bypassed.
    hop_.tField = tm->canWrite() && !tm->isConst() ? tm->fieldAddress(td->instance) : nullptr;
    hop_.sPlain = hop_.sField ? plainOf(sType) : Hop::Plain::None;
    hop_.tPlain = hop_.tField ? plainOf(tType) : Hop::Plain::None;
    // The setter is a second choice, for text targets without a usable field address. When neither
    // exists, runTypedHop declines and the boxed path does the work.
    hop_.tText = !hop_.tField && tType == Types::String() ? tm->textSetter(td->instance)
                                                         : engine::MemberInfo::TextSetter{};
    // Whether the target is a trigger's "on" follows from the kept target and gene.
    hop_.inhibitor = isInhibitor();
}

namespace {
// A number or flag carried by a hop kept as the run's value, written into the
// value it already holds when that is of its type (no boxed value made and
// dropped on every hop).
template <class T>
[[gnu::always_inline]] inline void keepValue(Value& content, T v) {
    if (T* held = content.get<T>())
        *held = v;
    else
        content = v;
}

// The text carried by a hop kept as the run's value, written into the text the
// value already holds when it holds one (no boxed copy to build and drop).
void keepText(Value& content, const std::string& text) {
    if (std::string* held = content.get<std::string>())
        engine::AssignText(*held, text);
    else
        content = text;
}
}  // namespace

// The invariant text of a plain number field into `buf` (at least
// engine::kNumberTextMax bytes), its value into `content`; null for a field of
// another type.
char* Binder::numberText(Hop::Plain type, const void* field, char* buf, Value& content) {
    using P = Hop::Plain;
    switch (type) {
        case P::Float: {
            const float v = *static_cast<const float*>(field);
            keepValue(content, v);
            return engine::FormatFloatTo(buf, v);
        }
        case P::Double: {
            const double v = *static_cast<const double*>(field);
            keepValue(content, v);
            return engine::FormatDoubleTo(buf, v);
        }
        case P::Int32: {
            const std::int32_t v = *static_cast<const std::int32_t*>(field);
            keepValue(content, v);
            // to_chars writes no terminating zero, so the returned end gives the length: -120
            // fills four characters and the end is buf + 4.
            return std::to_chars(buf, buf + engine::kNumberTextMax, v).ptr;
        }
        case P::Int64: {
            const std::int64_t v = *static_cast<const std::int64_t*>(field);
            keepValue(content, v);
            return std::to_chars(buf, buf + engine::kNumberTextMax, v).ptr;
        }
        // Neither content nor buf has been touched at this point, so the caller can still fall
        // back to the boxed path. Booleans end up here, and their text comes from Value::ToString.
        default: return nullptr;
    }
}

// A plain field to a plain field, or to a text property: the value is copied, or
// written as text, in place or through the property's setter. The same forms as
// the checked path (the boxed value's text) without a boxed copy.
inline bool Binder::runTypedHop() {
    using P = Hop::Plain;
    const P sp = hop_.sPlain, tp = hop_.tPlain;
    // False means nothing was carried and runKeptHop must do the boxed read and write; true means
    // the target and content are both done. No branch may return false after writing, or the value
    // would be written twice.
    if (sp == P::None) return false;
    if (tp == P::None) return hop_.tText && runTextSetterHop();
    const void* s = hop_.sField;
    void* t = hop_.tField;
    if (hop_.conversion == Hop::Conversion::Same) {
        switch (sp) {
            // The inner assignment writes the target and its result goes on to content, so the
            // source is read once and both receive the same value.
            case P::Bool: keepValue(content, *static_cast<bool*>(t) = *static_cast<const bool*>(s)); return true;
            case P::Int32:
                keepValue(content, *static_cast<std::int32_t*>(t) = *static_cast<const std::int32_t*>(s));
                return true;
            case P::Int64:
                keepValue(content, *static_cast<std::int64_t*>(t) = *static_cast<const std::int64_t*>(s));
                return true;
            case P::Float: keepValue(content, *static_cast<float*>(t) = *static_cast<const float*>(s)); return true;
            case P::Double: keepValue(content, *static_cast<double*>(t) = *static_cast<const double*>(s)); return true;
            case P::String: {
                const std::string& from = *static_cast<const std::string*>(s);
                engine::AssignText(*static_cast<std::string*>(t), from);
                keepText(content, from);
                return true;
            }
            case P::None: return false;
        }
        return false;
    }
    // General conversions, such as int to float, are declined here even when both fields have
    // addresses.
    if (hop_.conversion != Hop::Conversion::ToText || tp != P::String) return false;
    char buf[engine::kNumberTextMax];
    char* end = numberText(sp, s, buf, content);
    if (!end) return false;
    engine::AssignText(*static_cast<std::string*>(t), std::string_view(buf, static_cast<size_t>(end - buf)));
    return true;
}

// A plain field to a text property: the text (or the number's text) handed to its setter.
inline bool Binder::runTextSetterHop() {
    const void* s = hop_.sField;
    const engine::MemberInfo::TextSetter& to = hop_.tText;
    if (hop_.conversion == Hop::Conversion::Same) {
        if (hop_.sPlain != Hop::Plain::String) return false;
        const std::string& from = *static_cast<const std::string*>(s);
        // content is filled before the setter is called, so code that the setter reaches already
        // finds this run's value there.
        keepText(content, from);
        to.call(*hop_.tMember, to.self, from);
        return true;
    }
    if (hop_.conversion != Hop::Conversion::ToText) return false;
    char buf[engine::kNumberTextMax];
    char* end = numberText(hop_.sPlain, s, buf, content);
    if (!end) return false;
    to.call(*hop_.tMember, to.self, std::string(buf, end));
    return true;
}

void Binder::runKeptHop() {
    // The check that normally yields the status is skipped, so the kept one is restored for
    // Colorer and for readers of the field.
    status = hop_.status;
    // A typed hop is followed by the short stimulation, while the boxed path below ends in the
    // full one.
    if (runTypedHop()) {
        if (stimulator) stimulateKept();
        return;
    }
    // content keeps the source's own value even under ToText: a number 5 stays a number here while
    // the target receives the text "5".
    content = hop_.sMember->get(hopAt_.source);
    auto write = [this](const Value& v) {
        // A refused write is told exactly as the checked path tells it.
        if (!hop_.tMember->set(hopAt_.target, v))
            GetterSetter::setMember(Value(target), tGene, hop_.tMember, v, &hopAt_.target);
    };
    switch (hop_.conversion) {
        case Hop::Conversion::Same:
            write(content);
            break;
        case Hop::Conversion::ToText:
            write(Value(content.ToString()));  // numbers in the invariant culture
            break;
        case Hop::Conversion::General:
            GetterSetter::set(Value(target), tGene, hop_.tMember, content, &hopAt_.target);
            break;
    }
    if (stimulator) Stimulate();
}

bool Binder::missingTargetComponent(const Value& t) {
    // On a cell, a gene names a component by its type name: without one there is
    // nothing to write into. Told once for this cell and gene, not in every run.
    const SideInfo* d = describe(tInfo_, t, tGene);
    const bool missing = d && d->isNode && !tGene.empty() && !tType;
    if (!missing) {
        // Clearing the record lets the error be told again if the component turns up and later
        // disappears.
        reportedMissing_ = -1;
        return false;
    }
    if (reportedMissing_ != d->id || reportedGene_ != tGene) {
        reportedMissing_ = d->id;
        reportedGene_ = tGene;
        Debugger::LogError(Cat("Binding impossible: the cell ", d->cell, " has no component ", tGene), node());
    }
    // Returned in every run while the component is missing, though the error is logged once, so
    // the status stays -1.
    return true;
}

// Describes an object and gene, with one entry per cache. A hit needs the same instance id and the
// same gene; any other pair overwrites the entry, so a returned pointer holds its meaning only
// until the next describe on that cache. The two ends use separate caches and don't evict each
// other. Values that hold no object give null, and the callers then look members up directly.
const Binder::SideInfo* Binder::describe(SideInfo& c, const Value& object, const std::string& gene) {
    engine::Object* o = object.asObject();
    if (!o) return nullptr;
    if (c.id == o->instanceId() && c.gene == gene) return &c;
    c = SideInfo{};
    c.id = o->instanceId();
    c.gene = gene;
    c.type = Typing::TypeOfObject(object);
    c.instance = engine::Instance{o, c.type};
    c.isNode = dynamic_cast<engine::Node*>(o) != nullptr;
    auto* comp = dynamic_cast<engine::Component*>(o);
    c.isComponent = comp != nullptr;
    c.cell = c.isNode ? static_cast<engine::Node*>(o) : comp ? comp->node() : nullptr;
    c.isTrigger = dynamic_cast<Trigger*>(o) != nullptr;
    c.isState = dynamic_cast<State*>(o) != nullptr;
    c.isContent = dynamic_cast<Content*>(o) != nullptr;
    // On a cell the gene names a component rather than a member, so the member stays null and
    // typeOf looks the component up instead.
    if (!gene.empty() && !c.isNode) c.member = Typing::getMember(object, gene);
    return &c;
}

const engine::MemberInfo* Binder::memberOf(SideInfo& cache, const Value& object, const std::string& gene) {
    const SideInfo* d = describe(cache, object, gene);
    return d ? d->member : Typing::getMember(object, gene);
}

Value Binder::get(const Value& object, const std::string& gene) {
    // An empty gene stands for the object itself.
    if (gene.empty()) return object;
    if (const SideInfo* d = describe(sInfo_, object, gene)) return GetterSetter::get(object, d->member, &d->instance);
    return GetterSetter::get(object, gene);
}

Value Binder::get(const Transmitter* t) {
    if (!t) return Value();
    return get(Value(t->Cell), t->Gene);
}

const engine::TypeInfo* Binder::setType(const Value& object, const std::string& gene) {
    if (object.isNull()) return nullptr;
    // Picks the cache by object, so asking for the target's type doesn't push out the description
    // of the source.
    SideInfo& cache = (object.asObject() && object.asObject() == target.get()) ? tInfo_ : sInfo_;
    return typeOf(describe(cache, object, gene), object, gene);
}

// Gives the type a gene leads to: the object's own type for an empty gene, the type of the named
// component on a cell, and otherwise the member's type. Null means the gene leads nowhere.
const engine::TypeInfo* Binder::typeOf(const SideInfo* d, const Value& object, const std::string& gene) {
    if (!d) {
        if (object.isNull()) return nullptr;
        if (gene.empty()) return Typing::TypeOfObject(object);
        const engine::TypeInfo* t = Typing::getMemberType(object, gene);
        if (!t && debug) Debugger::LogWarning(gene + " is not a member of " + valueText(object));
        return t;
    }
    if (gene.empty()) return d->type;
    if (d->isNode) {
        // Looked up on each call and not kept in the description, so components added or removed
        // since are noticed.
        engine::Component* c = d->cell->GetComponent(gene);
        return c ? Typing::TypeOfObject(Value(c)) : nullptr;
    }
    const engine::TypeInfo* t = Typing::getMemberType(d->member);
    if (!t && debug) Debugger::LogWarning(gene + " is not a member of " + valueText(object));
    return t;
}

bool Binder::isContent(const Value& object, const std::string& gene) {
    return dynamic_cast<Content*>(object.asObject()) != nullptr && gene == "value";
}

// Checks one pair and leaves the value to write in out. It returns -1 when Trig must not write, 0
// for data and 1 for control. sType and tType are set before the first return, so they describe
// this pair even when the result is -1, and out may already hold the source value by then.
int Binder::CheckUnitaire(const Value& src, const std::string& sG, const Value& tgt, const std::string& tG, Value& out) {
    const SideInfo* sd = describe(sInfo_, src, sG);
    const SideInfo* td = describe(tInfo_, tgt, tG);
    if (sG.empty())
        out = src;
    else
        out = sd ? GetterSetter::get(src, sd->member, &sd->instance) : GetterSetter::get(src, sG);
    sType = typeOf(sd, src, sG);
    tType = typeOf(td, tgt, tG);
    if ((!sd && src.isNull()) || (!td && tgt.isNull())) return -1;
    engine::Node* own = node();
    // Either end lying on the binder's own cell is refused, whether it is the cell itself or one
    // of its components.
    if ((sd ? sd->cell : cellOf(src)) == own) {
        if (debug) Debugger::Log("Auto-Binding impossible sur source");
        return -1;
    }
    if ((td ? td->cell : cellOf(tgt)) == own) {
        if (debug) Debugger::Log("Auto-Binding impossible sur target");
        return -1;
    }
    if (debug) {
        Debugger::Log("source = " + valueText(src), "sgene = " + sG);
        Debugger::Log("target = " + valueText(tgt), "tgene = " + tG);
    }
    auto* tNode = td && td->isNode ? td->cell : nullptr;
    engine::Object* held = out.asObject();
    if (tNode && tG.empty()) {
        if (dynamic_cast<engine::Node*>(held)) {
            if (debug) Debugger::Log("Binder : Cell --> Cell");
            return -1;
        }
        if (auto* comp = dynamic_cast<engine::Component*>(held)) {
            if (debug) Debugger::Log("Binder : DNA --> Cell");
            // The one useful binding onto a bare cell: the target cell's Transmitter, added if
            // absent, takes over the Cell and Gene of the source's. That copy is the whole effect,
            // and the -1 keeps Trig from attempting a member write afterwards.
            if (auto* tr = dynamic_cast<Transmitter*>(comp)) {
                Transmitter* own_t = tNode->GetComponent<Transmitter>();
                if (!own_t) own_t = tNode->AddComponent<Transmitter>();
                own_t->Cell = tr->Cell;
                own_t->Gene = tr->Gene;
                return -1;
            }
            if (debug) Debugger::LogWarning("Binding with no sense: " + typeText(tType));
            return -1;
        }
        if (debug) {
            Debugger::Log("Binder : Gene --> Cell");
            Debugger::LogWarning("Binding with no sense: " + typeText(tType));
        }
        return -1;
    }
    if (td && td->isComponent && tG.empty()) {
        if (debug) {
            if (dynamic_cast<engine::Node*>(held)) {
                Debugger::Log("Binder : Cell --> DNA");
                Debugger::LogWarning("Binding not implemented yet: " + typeText(tType), own);
            } else if (dynamic_cast<engine::Component*>(held)) {
                Debugger::Log("Binder : DNA --> DNA");
                Debugger::LogWarning("Binding not implemented yet: " + typeText(tType), own);
            } else {
                Debugger::Log("Binder : Gene --> DNA");
                Debugger::LogWarning("Binding with no sense: " + typeText(tType));
            }
        }
        // A component without a gene offers no member to write, so this is refused with or without
        // debug; the branches above only choose the message.
        return -1;
    }
    if (debug) {
        Debugger::Log("Type (" + typeText(sType) + ") --> Type (" + typeText(tType) + ")", valueText(out));
        if (sType && sType->isGeneric()) {
            Debugger::Log("Container is " + valueText(GetterSetter::get(tgt, tG)));
            if (const engine::ValueList* l = out.asList())
                for (const Value& item : l->items) Debugger::Log(valueText(item));
        }
    }
    if (sType != tType) {
        // The value of a Content is indirect: the cell that holds the Content says nothing about
        // where the value belongs. The two conversions below that start from the source's cell are
        // therefore closed to it.
        bool fromContent = sd && sd->isContent && sG == "value";
        if (debug && fromContent) Debugger::LogWarning("Smart Binding on indirect source (content)");
        // The cases run from the value to the source. A held component gives its cell and a held
        // cell gives its component of the target type; only after these is the source object's own
        // cell used.
        auto* heldComp = dynamic_cast<engine::Component*>(held);
        auto* heldNode = dynamic_cast<engine::Node*>(held);
        if (tType == nodeType() && heldComp) {
            if (debug) Debugger::Log(Text(heldComp) + " converted to its cell");
            out = Value(heldComp->node());
        } else if (isComponentType(tType) && heldNode) {
            if (debug) Debugger::Log("Smart Conversion To Component " + tType->fullName() + "(indirect)");
            engine::Component* c = heldNode->GetComponent(tType);
            if (!c) {
                // Nothing to bind: the binding is impossible rather than a write that clears the target.
                if (debug) Debugger::LogError("Smart Conversion Impossible");
                out = Value();
                return -1;
            }
            out = Value(c);
        } else if (tType == nodeType() && !fromContent) {
            // A null value stays null and is written as such, clearing the target; any other value
            // is replaced by the source's cell. A number read from a component and bound to a cell
            // member thus delivers that component's cell.
            if (!out.isNull()) {
                engine::Node* c = cellOf(src);
                if (debug) Debugger::Log("Converted to the cell " + Text(c));
                out = Value(c);
            }
        } else if (isComponentType(tType) && !fromContent) {
            // Takes the component from the source's cell, even when the value is itself a
            // component of another type: a member holding component A, bound to a member of type
            // B, delivers the B beside the source.
            engine::Node* c = cellOf(src);
            engine::Component* comp = c ? c->GetComponent(tType) : nullptr;
            if (!comp) {
                if (debug) Debugger::LogError("Smart Conversion Impossible");
                out = Value();
                return -1;
            }
            out = Value(comp);
        } else if (debug) {
            Debugger::Log("No Smart Conversion Required");
        }
    } else if (debug) {
        Debugger::Log("Authorized Binding");
    }
    // The name is rebuilt only when the type changes. The empty test covers the first run, where a
    // null type would otherwise equal the unset shownType_ and leave the text blank.
    if (tType != shownType_ || _tType.empty()) {
        _tType = tType ? tType->name() : "null";
        shownType_ = tType;
    }
    if (debug) Debugger::Log("After eventual conversion :", "Type (" + typeText(sType) + ") --> Type (" + typeText(tType) + ")");
    // Control means writing a state reference or the "on" of a trigger or state. A float member
    // gives 0, and "on" of a trigger gives 1.
    bool control = (tType && (tType == stateType() || tType->isSubclassOf(stateType()))) ||
                   (td && (td->isTrigger || td->isState) && tG == "on");
    if (control && debug) Debugger::Log("Bind is Control");
    return control ? 1 : 0;
}

void Binder::Stimulate() {
    engine::Node* own = node();
    if (debug) Debugger::Log(Text(own ? own->name() : "") + " stimulates " + (tCell.get() ? tCell->name() : "null"));
    Trigger* tt = targetTrigger();
    if (!tt) return;
    if (debug) {
        Debugger::Log(tt->node()->name() + " reacts");
        // Read before markStimulated, which for an inhibitor clears this state and would lose the
        // controller being reported.
        State* controlling = tt->state.get();
        if (controlling && !(dynamic_cast<Trigger*>(target.get()) && tGene == "state"))
            Debugger::Log(own->name() + " cannot stimulate " + tt->node()->name() + " because it is controlled by " +
                          Text(controlling->node()) + "|" + Text(controlling) + " | " +
                          valueText(GetterSetter::get(Value(target), tGene)) + "|");
    }
    markStimulated(*tt, isInhibitor());
    if (debug) Debugger::Log("referencement du stimulus " + valueText(content));
    // A state written into a trigger's "state" is also its stimulus. This has to follow
    // markStimulated, which resets the stimulus.
    if (auto* s = dynamic_cast<State*>(content.asObject()); s && dynamic_cast<Trigger*>(target.get()) && tGene == "state") {
        tt->stimulus = engine::Ref<State>(s);
        if (debug) Debugger::Log("Explicit stimulus");
    } else if (debug && content.isNull()) {
        if (sType && (sType == stateType() || sType->isSubclassOf(stateType())))
            Debugger::Log("Implicit stimulus !");
        else
            Debugger::Log(typeText(sType) + "Aucun stimulus !");
    }
    // Last, so that the trigger finds its stimulator, stimulus and inhibitor already set when it
    // runs.
    tt->Trig();
}

// The kept hop's stimulation: the same steps without the diagnostics (a kept
// hop runs only without `debug`) and without the explicit-stimulus test (a
// plain value is never a state).
void Binder::stimulateKept() {
    Trigger* tt = targetTrigger();
    if (!tt) return;
    markStimulated(*tt, hop_.inhibitor);
    tt->Trig();
}

Trigger* Binder::targetTrigger() {
    if (engine::Node* tc = tCell.get()) {
        Trigger* cached = tTrigger.get();
        // Looked up again when the kept trigger is gone or sits on another cell, so a changed
        // tCell is followed. Without a target cell the last reference is returned as it stands.
        if (!cached || cached->node() != tc) tTrigger = engine::Ref<Trigger>(tc->GetComponent<Trigger>());
    }
    return tTrigger.get();
}

// Records who stimulates the trigger and drops the stimulus of an earlier run. An inhibitor also
// takes the trigger away from its controlling state.
void Binder::markStimulated(Trigger& tt, bool inhibitor) {
    tt.stimulus.reset();
    tt.stimulator = sCell;
    if (inhibitor) {
        tt.inhibitor = sCell;
        tt.state.reset();
    }
}

// ---------------- tests and release ----------------

bool Binder::isInhibitor() const {
    if (tGene != "on") return false;
    engine::Object* t = target.get();
    if (!t) return false;
    // The described target answers without a cast.
    if (tInfo_.id == t->instanceId() && tInfo_.gene == tGene) return tInfo_.isTrigger;
    return dynamic_cast<const Trigger*>(t) != nullptr;
}

// Judges the wiring alone, without a read or a type check: both objects and both cells must exist,
// and neither cell may be the binder's own.
bool Binder::IsInvalid() const {
    engine::Node* own = node();
    return !source.get() || !target.get() || !tCell.get() || !sCell.get() || sCell.get() == own || tCell.get() == own;
}

bool Binder::IsRefType() const {
    engine::Object* t = target.get();
    if (!t) return false;
    // tType comes from the last check. Before any run it may be null, and then only the type-name
    // test below can answer true.
    if (tType && (tType == stateType() || tType->isSubclassOf(stateType())) && dynamic_cast<Trigger*>(t)) return true;
    const engine::TypeInfo* tt = t->typeInfo();
    return tt && tt->name() == "BrObject" && tGene == "value";
}

void Binder::OnDestroy() {
    if (debug) Debugger::Log("Content = " + valueText(content));
    if (IsRefType()) {
        if (debug) Debugger::Log("Libération de la synapse");
        // A null value is written so that the target doesn't go on holding a reference this binder
        // delivered. Plain values are left as last written.
        if (target.get()) GetterSetter::set(Value(target), tGene, Value());
    }
    if (isInhibitor()) {
        if (auto* tt = dynamic_cast<Trigger*>(target.get())) {
            // The trigger found by wire is used if it still lives; otherwise the binder's own cell
            // is searched.
            Trigger* own = trigger.get() ? trigger.get() : GetComponent<Trigger>();
            auto& list = tt->stimulators;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].getRaw() == own) {
                    // Only the first matching entry is removed, and leaving the loop at once
                    // avoids indexing on through the shifted list.
                    list.erase(list.begin() + static_cast<long>(i));
                    break;
                }
            // Asked for after the removal, when the list no longer holds the entry just erased.
            tt->inhibitor = engine::Ref<engine::Node>(tt->GetInhibitor());
        }
    }
}

ENGINE_TYPE(Binder, Function) {
    // The casts in this list select the no-argument overloads of CheckUnitaire, SmartBinding,
    // Transmitter2Source and Transmitter2Target, because the bare address of an overloaded method
    // doesn't say which one is meant.
    r.field("stimulator", &Binder::stimulator)
        .field("sCellNG", &Binder::sCellNG)
        .field("sCell", &Binder::sCell)
        .field("source", &Binder::source)
        .field("sGene", &Binder::sGene)
        .field("sType", &Binder::sType)
        .field("content", &Binder::content, engine::MemberFlags::NonPublic)
        .field("sT", &Binder::sT)
        .field("tCellNG", &Binder::tCellNG)
        .field("tCell", &Binder::tCell)
        .field("target", &Binder::target)
        .field("tGene", &Binder::tGene)
        .field("tType", &Binder::tType)
        .field("_tType", &Binder::_tType)
        .field("container", &Binder::container)
        .field("tT", &Binder::tT)
        .field("tTrigger", &Binder::tTrigger)
        .field("isSmartBinding", &Binder::isSmartBinding)
        .field("implicitSmartBinding", &Binder::implicitSmartBinding)
        .field("stat", &Binder::stat)
        .field("NG_expanded", &Binder::NG_expanded)
        .field("connector_meshRenderer", &Binder::connector_meshRenderer)
        .field("sense_spriteRenderer", &Binder::sense_spriteRenderer)
        .field("trigger", &Binder::trigger)
        .staticField("bind_invalid_mat", &Binder::bind_invalid_mat)
        .staticField("bind_signal_mat", &Binder::bind_signal_mat)
        .staticField("bind_data_mat", &Binder::bind_data_mat)
        .staticField("sense_mat", &Binder::sense_mat)
        .method("Trig", &Binder::Trig)
        .method("CheckUnitaire", static_cast<int (Binder::*)()>(&Binder::CheckUnitaire))
        .method("Stimulate", &Binder::Stimulate)
        .method("isInhibitor", &Binder::isInhibitor)
        .method("IsInvalid", &Binder::IsInvalid)
        .method("IsRefType", &Binder::IsRefType)
        .method("InitColorer", &Binder::InitColorer)
        .method("Colorer", &Binder::Colorer)
        .method("Check", &Binder::Check)
        .method("Init", &Binder::Init)
        .method("GetTransmitter", &Binder::GetTransmitter)
        .method("GetRealCell", &Binder::GetRealCell)
        .method("SmartBinding", static_cast<void (Binder::*)()>(&Binder::SmartBinding))
        .method("Transmitter2Source", static_cast<void (Binder::*)()>(&Binder::Transmitter2Source))
        .method("Transmitter2Target", static_cast<void (Binder::*)()>(&Binder::Transmitter2Target))
        .method("setSourceCell", &Binder::setSourceCell)
        .method("setTargetCell", &Binder::setTargetCell)
        .method("resetSource", &Binder::resetSource)
        .method("resetTarget", &Binder::resetTarget)
        .method("Aggregate", &Binder::Aggregate);
}
ENGINE_TYPE(Bind, engine::NoBase) {
    r.field("parent", &Bind::parent).field("type", &Bind::type).field("name", &Bind::name).field("UID", &Bind::UID);
}

}  // namespace Brelum
