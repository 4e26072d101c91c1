/*
 * Checks whether a cell and everything below it refer only to cells inside one container. The walk
 * goes down from a cell to its components and child cells, reads their public fields and
 * properties, and tests each cell or component found there by climbing its parents. Outside
 * references are logged as they are met, and the results are combined into one bool. A property
 * that cannot be read throws, which Trig turns into a logged error and a False result.
 */
#include "persistence/self_container.hpp"

#include <stdexcept>

#include "persistence/serializer.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

// A property that cannot be read ends the check.
struct ReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reduces a value to the cell it stands for, so a reference to a component is judged by where its
// cell sits. Null means the value is neither, and callers then have no cell to test.
engine::Node* CellOf(const engine::Value& v) {
    engine::Object* o = v.asObject();
    if (auto* n = dynamic_cast<engine::Node*>(o)) return n;
    if (auto* c = dynamic_cast<engine::Component*>(o)) return c->node();
    return nullptr;
}

}  // namespace

void SelfContainer::Trig() {
    bool result = false;
    try {
        result = isContainedBy(root.get(), root.get());
    } catch (const ReadFailure& ex) {
        Debugger::LogError(ex.what());
        result = false;
    }
    Debugger::Log((root ? root->name() : std::string()) + " is SelfContained = " + (result ? "True" : "False"));
}

// Unlike Trig, this does not catch ReadFailure, so an unreadable property reaches the caller as an
// exception.
bool SelfContainer::isSelfContained(engine::Node* cell) { return isContainedBy(cell, cell); }

// The climb starts at the cell itself, so the container counts as inside itself. A cell that is no
// longer alive passes, since it can't point outside.
bool SelfContainer::isChildOf(engine::Node* cell, engine::Node* container) {
    if (!engine::IsAlive(cell)) return true;
    for (engine::Node* n = cell; n; n = n->parent())
        if (n == container) return true;
    return false;
}

bool SelfContainer::isContainedBy(engine::Node* cell, engine::Node* container) {
    if (!engine::IsAlive(cell)) return true;
    bool ok = isChildOf(cell, container);
    const std::vector<engine::Component*> components = cell->components();
    // The call stands left of && so that it still runs once ok is false; swapping the operands
    // would stop the logging at the first outside reference.
    for (engine::Component* c : components)
        if (engine::IsAlive(c)) ok = isContainedBy(c, container) && ok;  // every outside reference is logged
    const std::vector<engine::Node*> children = cell->children();
    for (engine::Node* child : children) ok = isContainedBy(child, container) && ok;
    return ok;
}

bool SelfContainer::examine(engine::Component* component, const std::string& member, const engine::Value& v,
                            engine::Node* container) {
    if (engine::Node* cell = CellOf(v)) {
        if (!isChildOf(cell, container)) {
            Debugger::Log("External Reference " + member + " = " + Text(v), Text(component));
            return false;
        }
        return true;
    }
    // Lists are tested element by element, one level deep: a list inside a list yields no cell and
    // passes.
    if (v.kind() == engine::Value::Kind::Array && !isContainedBy(v, container)) {
        Debugger::Log(member + " = " + Text(v) + " has external reference", Text(component));
        return false;
    }
    return true;
}

bool SelfContainer::isContainedBy(engine::Component* component, engine::Node* container) {
    if (!engine::IsAlive(component)) return true;
    bool ok = true;
    const engine::TypeInfo* T = component->typeInfo();
    if (!T) return true;
    const engine::Instance at = engine::Instance::Of(component);
    for (const engine::MemberInfo* f : T->fields()) {
        if (!f->isPublic() || f->isSecret()) continue;
        const engine::Value v = f->get(at);
        if (debug) Debugger::Log(component->name() + "|" + T->fullName() + "|" + f->name() + "=" + Text(v));
        // Static fields are logged under debug but not judged.
        if (f->isStatic() || Check::isNull(v)) continue;
        ok = examine(component, f->name(), v, container) && ok;
    }
    for (const engine::MemberInfo* q : T->properties()) {
        if (q->name() == "parent") return ok;
        if (!q->isPublic() || q->isSecret()) continue;
        const bool examined = q->canWrite() && !Serializer::isIndexed(q) && !Serializer::isDeprecated(q->name());
        // With debug on, a read-only property is still read for the log, so a failure there ends
        // the check too.
        if (!examined && !(debug && !Serializer::isDeprecated(q->name()))) continue;
        std::string error;
        engine::Value v;
        try {
            v = q->get(at, &error);
        } catch (const std::exception& ex) {
            error = ex.what();
        }
        // Both ways of failing, a filled error text and a thrown exception, meet here.
        if (!error.empty())
            throw ReadFailure(component->name() + "|" + T->fullName() + "|" + q->name() + " cannot be read: " + error);
        if (debug && !Serializer::isDeprecated(q->name()))
            Debugger::Log(component->name() + "|" + T->fullName() + "|" + q->name() + "=" + Text(v));
        if (!examined || Check::isNull(v)) continue;
        ok = examine(component, q->name(), v, container) && ok;
    }
    return ok;
}

bool SelfContainer::isContainedBy(const engine::Value& array, engine::Node* container) {
    bool ok = true;
    const engine::ValueList* l = array.asList();
    if (!l) return true;
    for (const engine::Value& e : l->items) {
        if (e.isNull()) continue;
        engine::Node* cell = CellOf(e);
        if (cell && !isChildOf(cell, container)) {
            Debugger::Log("External Reference " + Text(e));
            ok = false;
        }
    }
    return ok;
}

ENGINE_TYPE(SelfContainer, Function) {
    r.field("root", &SelfContainer::root);
}

}  // namespace Brelum
