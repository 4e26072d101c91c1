/*
 * Reads, converts and writes members by name, and works out what a transmitter's address stands
 * for. A write runs from set, which finds the member and its type, through Convert, which fits the
 * value to that type, to setMember, which stores it. Problems are logged, and some are also raised
 * as errors, so callers of set must expect both. Transmitter only describes its target, from the
 * pair Cell and Gene; SetReference rewrites that pair, clearing Gene each time so that the address
 * names the cell itself.
 */
#include "runtime/transmitter.hpp"

#include "platform/log.hpp"
#include "platform/render.hpp"
#include "runtime/check.hpp"
#include "runtime/content.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"
#include "runtime/state.hpp"
#include "runtime/typing.hpp"

namespace Brelum {

namespace {

using engine::Types;
using engine::Value;
using K = Value::Kind;

// Used in log messages: a live engine object reads as its name and type, a plain value as its own
// text.
std::string objectText(const Value& v) {
    if (v.kind() == K::Null) return "null";
    if (engine::Object* o = v.asObject()) return Text(o);
    if (v.isNull()) return "null";  // a destroyed engine object
    return v.ToString();
}

std::string typeText(const engine::TypeInfo* t) { return t ? t->fullName() : std::string("null"); }

const engine::TypeInfo* spriteType() {
    static const engine::TypeInfo* t = engine::TypeOf<engine::Ref<engine::Sprite>>();
    return t;
}

// The object wants its failures told with their values: a component whose debug flag is set.
bool debugging(const Value& object) {
    // The cast gives null for a plain value or an object outside the DNA family, and both count as
    // not debugged.
    auto* d = dynamic_cast<DNA*>(object.asObject());
    return d && d->debug;
}

// The object a member is read from or written into: for a structure, the one
// inside `object` itself, which lives as long as the caller's value (a copy
// made here would be gone before the member is reached). A write lands in the
// caller's value, as a write into a boxed structure does.
engine::Instance instanceOf(const Value& object) { return engine::Instance::Of(object); }

// A new list of the given element type holding the items.
Value newList(const engine::TypeInfo* element, std::vector<Value> items) {
    Value l = Value::NewList(element);
    l.asList()->items = std::move(items);
    return l;
}

}  // namespace

// ---------------- GetterSetter ----------------

Value GetterSetter::get(const Value& object, const std::string& gene) { return get(object, Typing::getMember(object, gene)); }

Value GetterSetter::get(const engine::Object* object, const std::string& gene) {
    return get(Typing::ObjectValue(object), gene);
}

Value GetterSetter::get(const Value& object, const engine::MemberInfo* member, const engine::Instance* at) {
    // An unknown member reads as an empty Value without a log entry, unlike a write, which raises
    // an error.
    if (!member) return Value();
    if (object.isNull()) {
        Debugger::LogWarning("GOD nul object");
        // An instance member of no object has no value.
        if (!member->isStatic()) return Value();
        // A static member needs no object, so it is read with an empty instance even though the
        // object is null.
        return member->get(engine::Instance{});
    }
    // Methods have no value to read and give an empty Value.
    if (!member->isField() && !member->isProperty()) return Value();
    return member->get(at ? *at : instanceOf(object));
}

// The direction matters: content may be the container's own type or derive from it, not the
// reverse. A null type on either side is never compliant.
bool GetterSetter::isCompliant(const engine::TypeInfo* content, const engine::TypeInfo* container) {
    if (!content || !container) return false;
    return content == container || content->isSubclassOf(container);
}

// Answers from types alone, without converting. The text goes with the content type into the
// numeric test, while the container is tested with an empty text. A text container accepts any
// content type.
bool GetterSetter::isConvertible(const engine::TypeInfo* content, const engine::TypeInfo* container,
                                 const std::string& text) {
    return isCompliant(content, container) ||
           (Converter::isNumeric(container, Value("")) && Converter::isNumeric(content, Value(text))) ||
           container == Types::String();
}

void GetterSetter::set(engine::Object* object, const std::string& gene, const Value& value) {
    set(Typing::ObjectValue(object), gene, value);
}

void GetterSetter::set(const Value& object, const std::string& gene, const Value& value) {
    if (object.isNull()) {
        Debugger::LogError("GOD.set| " + objectText(object) + " is null");
        return;
    }
    set(object, gene, Typing::getMember(object, gene), value);
}

void GetterSetter::set(const Value& object, const std::string& gene, const engine::MemberInfo* member,
                       const Value& value, const engine::Instance* at) {
    if (object.isNull()) {
        Debugger::LogError("GOD.set| " + objectText(object) + " is null");
        return;
    }
    // Without a type there is nothing to convert to. A non-null value raises NullReferenceError
    // here; a null one goes on to setMember, which raises MemberAccessError when the member is
    // missing.
    const engine::TypeInfo* type = Typing::getMemberType(member);
    if (!type) {
        Debugger::LogError("The type of " + gene + " is null");
        if (!value.isNull()) throw NullReferenceError();
        setMember(object, gene, member, Value());
        return;
    }
    // None is written as it is; a text member holds it as the empty text, which
    // counts as missing too (so an empty Content bound to a text clears it).
    if (value.isNull() && type == Types::String()) {
        setMember(object, gene, member, Value(std::string()), at);
        return;
    }
    setMember(object, gene, member, Convert(object, type, value), at);
}

// Works in three stages: a generic target takes a list or a single text, a list given to a
// single-valued target is cut to its first item, and what remains is converted as one value. T
// must not be null unless the value is, because it is dereferenced after the first test. The
// object serves only as the context of the error log.
Value GetterSetter::Convert(const Value& object, const engine::TypeInfo* T, const Value& value0) {
    if (value0.isNull()) return Value();
    Value value = value0;
    const engine::TypeInfo* VT = value.type();
    // A value that already fits skips all conversion, so the list branches below see only
    // differing types.
    if (isCompliant(VT, T)) return value;

    if (T->isGeneric()) {
        const auto& outArgs = T->typeArguments();
        // E stays null for a generic type without arguments.
        const engine::TypeInfo* E = outArgs.empty() ? nullptr : outArgs[0];
        if (VT && VT->isGeneric()) {
            const auto& inArgs = VT->typeArguments();
            // Only structures with one type argument can be matched. One with two, such as a key
            // and value pair, is logged and gives an empty Value.
            if (inArgs.size() != 1 || outArgs.size() != 1) {
                Debugger::LogError("Structure Dimension not compliant IN = " + std::to_string(inArgs.size()) +
                                   " vs OUT = " + std::to_string(outArgs.size()));
                return Value();
            }
            const engine::TypeInfo* I = inArgs[0];
            const engine::ValueList* in = value.asList();
            // Each item must already be a text; none is converted. Nulls are dropped, so "a",
            // null, "b" gives "a", "b", while "a", 3 raises InvalidCastError.
            if (I == Types::ObjectType() && E == Types::String()) {
                std::vector<Value> items;
                for (const Value& item : in ? in->items : std::vector<Value>{}) {
                    if (item.isNull()) {
                        Debugger::LogWarning("null item !");
                        continue;
                    }
                    if (item.kind() != K::String)
                        throw InvalidCastError("Unable to cast object of type '" + typeText(item.type()) +
                                               "' to type 'System.String'");
                    items.push_back(item);
                }
                return newList(E, std::move(items));
            }
            // The element type is recognised by its short name. Items pass on unchanged except
            // that nulls are dropped, so the result can be shorter than the input.
            if (I && I->name() == "Geolocation" && E == Types::ObjectType()) {
                engine::Log::Info("List<?> --> List<object>");
                std::vector<Value> items;
                for (const Value& item : in ? in->items : std::vector<Value>{}) {
                    if (item.isNull()) {
                        Debugger::LogWarning("null item !");
                        continue;
                    }
                    items.push_back(item);
                }
                return newList(E, std::move(items));
            }
            // Other element pairs end here, for instance a list of integers for a list of texts:
            // logged, with an empty Value as the result.
            Debugger::LogError("Structure Type not compliant IN = " + typeText(I) + " vs OUT = " + typeText(E));
            return Value();
        }
        // A single text becomes a list of one item: "a" gives a list holding just "a".
        if (value.kind() == K::String && (E == Types::String() || E == Types::ObjectType()))
            return newList(E, {value});
        Debugger::LogWarning("Not managed by GOD", typeText(VT) + " --> " + typeText(E));
        return Value();
    }

    // A single-valued member.
    if (VT && VT->isGeneric()) {
        // Being generic does not make a value a list, and the items read below exist only for
        // lists.
        if (value.kind() != K::List)
            throw InvalidCastError("Unable to cast object of type '" + typeText(VT) + "' to a list");
        const engine::ValueList* l = value.asList();
        // Only the first item counts: 3, 7 written into a number gives 3. An empty list goes on as
        // the empty text. The conditional copies the item into a temporary before value, which
        // holds the list, is overwritten.
        value = l->items.empty() ? Value("") : l->items.front();
        if (value.isNull()) return Value();
        // From here on the item's own type decides, not the list's, and an item that already fits
        // is returned as it is.
        VT = value.type();
        if (isCompliant(VT, T)) return value;
    }
    Value out;
    // The first matching branch wins, so their order sets the meaning: a condition written into a
    // text member becomes its text, not its on value. The flag is needed because only
    // GeneralConversion's result is tested for null below.
    bool converted = false;
    if (T == Types::String()) {
        out = Value(value.ToString());  // numbers in the invariant culture
        converted = true;
    } else if (value.kind() == K::String) {
        // Every text bound for a non-text target comes here, including one for an enumeration,
        // whose integer result is wrapped in the enumeration type at the end.
        out = Converter::ToNumeric(value, T);
        converted = true;
    } else if (const engine::TypeInfo* shown = value.asType(); shown && T == spriteType()) {
        // A type written into a sprite member shows the type's icon.
        out = Value(Converter::Type2Sprite(shown));
        converted = true;
    } else if (Converter::isNumeric(value) && Converter::isNumeric(T, Value(""))) {
        out = Converter::ToNumeric(value, T);
        converted = true;
    } else if (auto* s = dynamic_cast<State*>(value.asObject()); s && T == Types::Bool()) {
        // Takes the stored value; isOn() is not called, so the condition is not re-evaluated by
        // the read.
        out = Value(s->on);
        converted = true;
    }
    if (!converted) {
        // The last resort for pairs no branch above handles. A null result means no conversion
        // exists: it is logged, with the object attached when there is one, and then raised.
        out = Converter::GeneralConversion(value, T);
        if (out.kind() == K::Null) {
            std::string message = "GOD not able to convert " + (VT ? VT->name() : std::string("null")) + "-->" + T->name();
            if (object.asObject())
                Debugger::LogError(message, object.asObject());
            else
                Debugger::LogError(message);
            throw NullReferenceError();
        }
    }
    // A number read for an enumeration member becomes a value of that enumeration.
    if (T->isEnum() && out.isInteger()) out = Value::Enum(T, out.asInt64());
    return out;
}

// Looks the member up and hands it to the overload below. A null object or an unknown gene passes
// a null member on, which raises MemberAccessError there.
void GetterSetter::setMember(const Value& object, const std::string& gene, const Value& value) {
    const engine::TypeInfo* t = object.isNull() ? nullptr : Typing::TypeOfObject(object);
    const engine::MemberInfo* m = nullptr;
    if (t) {
        // A field is preferred to a property of the same name.
        m = t->field(gene);
        if (!m) m = t->property(gene);
    }
    setMember(object, gene, m, value);
}

void GetterSetter::setMember(const Value& object, const std::string& gene, const engine::MemberInfo* m,
                             const Value& value, const engine::Instance* at) {
    if (m && m->isField()) {
        std::string error;
        // A field that refuses the value is only logged, and the caller carries on; a refused
        // property raises MemberAccessError instead.
        if (!m->set(at ? *at : instanceOf(object), value, &error)) {
            Debugger::LogError(error.empty() ? "The field " + gene + " cannot be set" : error);
            // The value itself may be a secret: it is told only while the component is debugged.
            if (debugging(object))
                Debugger::LogError(objectText(object), m->name() + " = " + value.ToString(), object.asObject());
            else
                Debugger::LogError(objectText(object), m->name() + " was not written", object.asObject());
            // Tells the kind of a refused value without its content; kinds other than these three
            // add no line.
            if (value.isNull())
                Debugger::LogWarning("null");
            else if (value.kind() == K::String)
                Debugger::LogWarning("string");
            else if (value.kind() == K::Bool)
                Debugger::LogWarning("bool");
        }
        return;
    }
    if (m && m->isProperty()) {
        std::string error;
        if (!m->set(at ? *at : instanceOf(object), value, &error)) throw MemberAccessError(error);
        return;
    }
    // Reached by a null member and also by one that is neither field nor property, such as a
    // method.
    std::string message = "GOD " + objectText(object) + " n'a pas de field/property " + gene;
    Debugger::LogError(message);
    throw MemberAccessError(message);
}

// ---------------- Transmitter ----------------

const engine::TypeInfo* Transmitter::GetTransmittedType() const {
    // Resolves the address in order: no object gives null, no gene gives the object's own type,
    // then come the special cases for cells and contents, and last a plain member lookup.
    engine::Object* o = Cell.get();
    if (!o) return nullptr;
    if (Check::isNull(Gene)) return Typing::TypeOfObject(Value(o));
    if (auto* node = dynamic_cast<engine::Node*>(o)) {
        // When the cell has no component of that name, the gene is looked up below as a member of
        // the cell itself.
        if (engine::Component* c = node->GetComponent(Gene)) return Typing::TypeOfObject(Value(c));
    } else if (auto* content = dynamic_cast<Content*>(o); content && Gene == "value") {
        const Value& v = content->value;
        // An empty content, or one holding the empty text, could take anything, so it reports the
        // general object type.
        if (v.isNull() || (v.kind() == K::String && v.asString().empty())) return Types::ObjectType();
        engine::Object* held = v.asObject();
        // A held component or cell reports its own type. Other values report as text, so a content
        // holding 5 gives the string type.
        if (dynamic_cast<engine::Component*>(held) || dynamic_cast<engine::Node*>(held)) return Typing::TypeOfObject(v);
        return Types::String();
    }
    const engine::TypeInfo* t = Typing::getMemberType(Value(o), Gene);
    // An unknown gene gives null either way; the warning appears only while this transmitter is
    // debugged.
    if (!t && debug) Debugger::LogWarning(Gene + " is not a member of " + Text(o), o);
    return t;
}

bool Transmitter::isCell() const {
    engine::Object* o = Cell.get();
    return o && dynamic_cast<engine::Node*>(o) && Check::isNull(Gene);
}

engine::Node* Transmitter::GetTransmittedCell() const {
    // The static cast is valid because isCell() has just checked the type. With a gene set, or a
    // component addressed, the answer is the cell that carries this transmitter.
    return isCell() ? static_cast<engine::Node*>(Cell.get()) : node();
}

void Transmitter::SetTransmittedCell(engine::Node* cell) {
    // A null cell leaves the present address untouched, so this call cannot clear it.
    if (Check::isNull(cell)) return;
    Cell = engine::Ref<engine::Object>(cell);
    Gene.clear();
}

bool Transmitter::IsRefType() const {
    const engine::TypeInfo* t = GetTransmittedType();
    // An address that resolves to no type is not a reference, so IsValueType() returns true for
    // it.
    if (!t) return false;
    static const engine::TypeInfo* component = engine::TypeOf<engine::Ref<engine::Component>>();
    return t->isSubclassOf(component) || t == engine::TypeOf<engine::Ref<engine::Node>>();
}

bool Transmitter::IsInternalRef() const {
    // An object addressed without a gene counts whatever its type; otherwise the addressed type is
    // recognised by its short name.
    if (Cell.get() && Check::isNull(Gene)) return true;
    const engine::TypeInfo* t = GetTransmittedType();
    return t && t->name() == "BrObject";
}

// ---------------- SetReference ----------------

void SetReference::Trig() {
    // The transmitter is chosen in order: the one set in the scene, the one used last time, then
    // the one on the own cell. The first also replaces the cached one, so it stays in use if the
    // field is emptied later.
    Transmitter* t = transmitter.get();
    if (t) {
        _transmitter = transmitter;
    } else if (!(t = _transmitter.get())) {
        t = GetComponent<Transmitter>();
        _transmitter = engine::Ref<Transmitter>(t);
    }
    // Cell is applied first and the content second, so when both are given the content's cell
    // wins.
    if (t && Cell.get()) {
        t->Cell = engine::Ref<engine::Object>(Cell.get());
        t->Gene.clear();
    }
    Content* c = content.get();
    if (t && c && !c->value.isNull() && !(c->value.kind() == K::String && c->value.asString().empty())) {
        // A text, a number or a component in the content fails this cast and raises an error. By
        // then an address taken from Cell has already been written.
        auto* cell = dynamic_cast<engine::Node*>(c->value.asObject());
        if (!cell) throw InvalidCastError("Unable to cast object of type '" + typeText(c->value.type()) + "' to a cell");
        t->Cell = engine::Ref<engine::Object>(cell);
        t->Gene.clear();
    }
}

ENGINE_TYPE(Transmitter, DNA) {
    // These strings are what a lookup by name matches, so they must stay as they are when a C++
    // member is renamed.
    r.field("MCell", &Transmitter::MCell)
        .field("Cell", &Transmitter::Cell)
        .field("Gene", &Transmitter::Gene)
        .field("wizard", &Transmitter::wizard)
        .field("skipped", &Transmitter::skipped)
        .field("index", &Transmitter::index)
        .method("GetTransmittedType", &Transmitter::GetTransmittedType)
        .method("isCell", &Transmitter::isCell)
        .method("GetTransmittedCell", &Transmitter::GetTransmittedCell)
        .method("SetTransmittedCell", &Transmitter::SetTransmittedCell)
        .method("IsRefType", &Transmitter::IsRefType)
        .method("IsValueType", &Transmitter::IsValueType)
        .method("IsInternalRef", &Transmitter::IsInternalRef)
        .method("byIndex", &Transmitter::byIndex);
}
ENGINE_TYPE(Transmitter::TransmitterbyIndex, engine::NoBase) { r.valueType(); }

ENGINE_TYPE(SetReference, Function) {
    // The cached _transmitter is registered too, so it can be read and written by name like the
    // others.
    r.field("content", &SetReference::content)
        .field("Cell", &SetReference::Cell)
        .field("transmitter", &SetReference::transmitter)
        .field("_transmitter", &SetReference::_transmitter)
        .method("Trig", &SetReference::Trig);
}

}  // namespace Brelum
