// The kernel's own types in the registry, and the kernel operations that
// work by run-time type: adding and finding components by type, copying
// nodes, starting a task by method name.
#include <unordered_map>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"

namespace engine {

// ---------------- Math structures ----------------

ENGINE_TYPE(Vector2, NoBase) {
    // Fields are registered by member pointer, so reading or writing x and y by name reaches the
    // struct's own storage.
    r.valueType().field("x", &Vector2::x).field("y", &Vector2::y);
}
ENGINE_TYPE(Vector3, NoBase) {
    r.valueType().field("x", &Vector3::x).field("y", &Vector3::y).field("z", &Vector3::z);
}
ENGINE_TYPE(Vector4, NoBase) {
    r.valueType().field("x", &Vector4::x).field("y", &Vector4::y).field("z", &Vector4::z).field("w", &Vector4::w);
}
ENGINE_TYPE(Quaternion, NoBase) {
    // Only the four components are registered as fields. eulerAngles and normalized are given a
    // getter alone, being computed from those four.
    r.valueType()
        .field("x", &Quaternion::x)
        .field("y", &Quaternion::y)
        .field("z", &Quaternion::z)
        .field("w", &Quaternion::w)
        .property("eulerAngles", &Quaternion::eulerAngles)
        .property("normalized", &Quaternion::normalized);
}
ENGINE_TYPE(Color, NoBase) {
    r.valueType().field("r", &Color::r).field("g", &Color::g).field("b", &Color::b).field("a", &Color::a);
}
ENGINE_TYPE(Color32, NoBase) {
    r.valueType().field("r", &Color32::r).field("g", &Color32::g).field("b", &Color32::b).field("a", &Color32::a);
}
ENGINE_TYPE(Rect, NoBase) {
    r.valueType()
        .field("x", &Rect::x)
        .field("y", &Rect::y)
        .field("width", &Rect::width)
        .field("height", &Rect::height);
}
ENGINE_TYPE(Bounds, NoBase) {
    // size carries NoCopy, so a walk that honours the flag, as Copyable does, takes the box from
    // center and extents instead of setting its dimensions twice.
    r.valueType()
        .property("center", &Bounds::getCenter, &Bounds::setCenter)
        .property("extents", &Bounds::extents, &Bounds::setExtents)
        .field("size", &Bounds::size, MemberFlags::NoCopy);
}
ENGINE_TYPE(Matrix4x4, NoBase) {
    // A matrix made through the registry starts as the identity, which leaves points unchanged
    // when used as a transform.
    r.valueType().factory([] { return Value(Matrix4x4::identity()); });
}

ENGINE_ENUM(Space) {
    r.value("World", Space::World).value("Self", Space::Self);
}

// ---------------- Objects, components, nodes ----------------

ENGINE_TYPE(Object, NoBase) {
    // NoCopy keeps CopyMembers away from the name. Instantiate names nodes itself: descendants
    // when BuildCopy creates them, the root at the very end.
    r.property("name", &Object::name, &Object::setName, MemberFlags::NoCopy)
        .property("instanceId", &Object::instanceId);
}

ENGINE_TYPE(Component, Object) {
    // enabled is NoCopy because Instantiate sets it by hand once a component's members are copied,
    // and only where hasEnabledFlag() holds.
    r.property("enabled", &Component::enabled, &Component::setEnabled, MemberFlags::NoCopy)
        .property("transform", &Component::transform)
        .property("node", &Component::node)
        .property("tag", &Component::tag)
        .property("isActiveAndEnabled", &Component::isActiveAndEnabled)
        .method("StopAllTasks", &Component::StopAllTasks)
        .method("StopTask", &Component::StopTask)
        .method("OnValidate", &Component::OnValidate)
        .method("OnEditorReset", &Component::OnEditorReset);
}

ENGINE_TYPE(Node, Object) {
    // active and activeSelf read the same flag, but only active can be written, through SetActive.
    // CopyMembers runs on components, not nodes, so tag, layer and the active flag reach a copy
    // through explicit calls in BuildCopy and Instantiate; a new node member needs one there too.
    r.field("layer", &Node::layer)
        .property("tag", &Node::tag, &Node::setTag)
        .property("active", &Node::activeSelf, &Node::SetActive)
        .property("activeSelf", &Node::activeSelf)
        .property("activeInHierarchy", &Node::activeInHierarchy)
        .property("transform", &Node::transform)
        .property("parent", &Node::parent)
        .property("childCount", &Node::childCount)
        .method("SetActive", &Node::SetActive)
        .method("CompareTag", &Node::CompareTag)
        .method("SetAsFirstSibling", &Node::SetAsFirstSibling)
        .method("SetAsLastSibling", &Node::SetAsLastSibling)
        .method("SetSiblingIndex", &Node::SetSiblingIndex)
        .factory([] { return Value(Node::Create()); });
}

// The local pose is copyable; world pose and parent are NoCopy. Writing the original's parent to a
// copy would attach it beside the original. Instantiate skips the node's own transform when
// copying components, so BuildCopy must carry the local pose over itself.
ENGINE_TYPE(Transform, Component) {
    // Enumerable, as the engine's transform is (over its children): member walkers note it.
    r.noFactory()
        .implements(Types::IEnumerable())
        .property("localPosition", &Transform::localPosition, &Transform::setLocalPosition)
        .property("localRotation", &Transform::localRotation, &Transform::setLocalRotation)
        .property("localScale", &Transform::localScale, &Transform::setLocalScale)
        .property("position", &Transform::position, &Transform::setPosition, MemberFlags::NoCopy)
        .property("rotation", &Transform::rotation, &Transform::setRotation, MemberFlags::NoCopy)
        .property("eulerAngles", &Transform::eulerAngles, &Transform::setEulerAngles, MemberFlags::NoCopy)
        .property("localEulerAngles", &Transform::localEulerAngles, &Transform::setLocalEulerAngles,
                  MemberFlags::NoCopy)
        .property("lossyScale", &Transform::lossyScale)
        .property("right", &Transform::right)
        .property("up", &Transform::up)
        .property("forward", &Transform::forward)
        .property("localToWorldMatrix", &Transform::localToWorldMatrix)
        .property("worldToLocalMatrix", &Transform::worldToLocalMatrix)
        .property("hasChanged", &Transform::hasChanged, &Transform::setHasChanged, MemberFlags::NoCopy)
        .property("parent", &Transform::parent, &Transform::setParent, MemberFlags::NoCopy)
        .property("root", &Transform::root)
        .property("childCount", &Transform::childCount)
        .method("GetChild", &Transform::GetChild)
        .method("TransformPoint", &Transform::TransformPoint)
        .method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .method("TransformDirection", &Transform::TransformDirection)
        .method("InverseTransformDirection", &Transform::InverseTransformDirection)
        .method("TransformVector", &Transform::TransformVector)
        .method("InverseTransformVector", &Transform::InverseTransformVector);
}

// ---------------- Components by type ----------------

Component* Node::AddComponent(const TypeInfo* type) {
    if (destroyed()) {
        Log::Error("AddComponent: the node is destroyed");
        return nullptr;
    }
    // A null type typically comes from a failed lookup; it is logged and answered with null, so
    // callers must check the result.
    if (!type) {
        Log::Error("AddComponent on '" + name() + "': the type is null");
        return nullptr;
    }
    std::string error;
    Component* c = type->addComponentTo(this, &error);
    if (!c) Log::Error("AddComponent on '" + name() + "': " + error);
    return c;
}

// Returns the first living match in component order. A derived type matches a request for its
// base, and a null type or destroyed node gives null without a log entry.
Component* Node::GetComponent(const TypeInfo* type) const {
    if (!type || destroyed()) return nullptr;
    for (Component* c : components_) {
        if (!IsAlive(c)) continue;
        const TypeInfo* t = c->typeInfo();
        // A component whose type is not registered has no TypeInfo and so cannot match.
        if (t && t->isAssignableTo(type)) return c;
    }
    return nullptr;
}

Component* Node::GetComponent(const std::string& typeName) const {
    if (typeName.empty() || destroyed()) return nullptr;
    // Once the registry knows the name, the typed search decides alone: if it finds no component,
    // the simple-name search below is not tried.
    if (const TypeInfo* type = Types::Find(typeName)) return GetComponent(type);
    // A simple name: the first component whose type, or one of its bases, has that name
    // (two libraries may both have a class of that simple name).
    if (typeName.find('.') != std::string::npos) return nullptr;
    // Component order comes first, base depth second: an earlier component matching through a
    // distant base wins over a later one whose own type has the name.
    for (Component* c : components_) {
        if (!IsAlive(c)) continue;
        for (const TypeInfo* t = c->typeInfo(); t; t = t->base())
            if (t->name() == typeName) return c;
    }
    return nullptr;
}

// Uses the same test as GetComponent but keeps every match, in component order. A null type or
// destroyed node gives an empty vector.
std::vector<Component*> Node::GetComponents(const TypeInfo* type) const {
    std::vector<Component*> out;
    if (!type || destroyed()) return out;
    for (Component* c : components_) {
        if (!IsAlive(c)) continue;
        const TypeInfo* t = c->typeInfo();
        if (t && t->isAssignableTo(type)) out.push_back(c);
    }
    return out;
}

// ---------------- Starting a task by method name ----------------

namespace {

// Shared by both by-name StartTask overloads. Each failure is logged and returns an empty handle,
// so a caller that ignores the handle still leaves a trace in the log.
TaskHandle StartTaskByName(Component* self, const std::string& method, const std::vector<Value>& args) {
    const TypeInfo* t = self->typeInfo();
    if (!t) {
        Log::Error("StartTask('" + method + "'): the component's type is not registered");
        return {};
    }
    const int count = static_cast<int>(args.size());
    // The lookup takes name and argument count together, and a method of that name that does not
    // return a task is refused as if absent.
    const MemberInfo* m = t->method(method, count);
    if (!m || m->returnKind() != ReturnKind::Task) {
        // Two wordings are enough because the callers pass either no argument or exactly one.
        Log::Error("StartTask: " + t->fullName() + " has no task method '" + method + "' " +
                   (count == 0 ? "without arguments" : "of one argument"));
        return {};
    }
    Node* node = self->node();
    // Checked before the method is invoked, so a component that is inactive in the hierarchy or
    // destroyed never has its task created.
    if (!node || !node->activeInHierarchy() || self->destroyed()) {
        Log::Error("StartTask('" + method + "'): the component '" + self->name() + "' is not active");
        return {};
    }
    std::string error;
    Task task = m->invokeTask(Instance::Of(self), args, &error);
    if (!task.valid()) {
        Log::Error("StartTask('" + method + "'): " + error);
        return {};
    }
    // This picks the overload that takes a Task, not the by-name one, so there is no loop back
    // into this function.
    return self->StartTask(std::move(task), method);
}

}  // namespace

TaskHandle Component::StartTask(const std::string& method) { return StartTaskByName(this, method, {}); }

TaskHandle Component::StartTask(const std::string& method, const Value& argument) {
    return StartTaskByName(this, method, {argument});
}

// ---------------- Copying a node ----------------

namespace {

using ObjectMap = std::unordered_map<const Object*, Object*>;

// Declared ahead because CopyList and CopyValue call each other for nested collections.
Value CopyValue(const Value& v, const ObjectMap& map, int depth);

Value CopyList(const ValueList& src, bool array, const ObjectMap& map, int depth) {
    // The array is created with length 0 and grown by push_back like a list, so one loop serves
    // both kinds and keeps element order.
    Value out = array ? Value::NewArray(src.elementType, 0) : Value::NewList(src.elementType);
    ValueList* l = out.asList();
    l->items.reserve(src.items.size());
    for (const Value& e : src.items) l->items.push_back(CopyValue(e, map, depth + 1));
    return out;
}

// Copies a member value for the copy of a subtree: references into the subtree are
// re-pointed at the copies, and collections are copied (the copy owns its own).
Value CopyValue(const Value& v, const ObjectMap& map, int depth) {
    // Bounds the recursion, which also ends for a list that contains itself. A member starts at
    // depth 0 and its elements at 1; a value at depth 33 is returned as it is, with no references
    // inside it re-pointed.
    if (depth > 32) return v;
    switch (v.kind()) {
        case Value::Kind::Object: {
            // Only a living reference is re-pointed. A dead one stays as it is, dead:
            // its address may since have been given to an object of the subtree.
            const Ref<Object>& ref = *v.get<Ref<Object>>();
            if (!ref.get()) return v;
            // A field holding a child of the original gets the matching child of the copy; a
            // reference to something outside the subtree is not in the map and stays shared.
            auto it = map.find(ref.getRaw());
            if (it != map.end()) return Value(it->second);
            return v;
        }
        case Value::Kind::List: {
            auto* l = v.asList();
            return l ? CopyList(*l, false, map, depth) : v;
        }
        case Value::Kind::Array: {
            auto* l = v.asList();
            return l ? CopyList(*l, true, map, depth) : v;
        }
        case Value::Kind::Dictionary: {
            const ValueDict* d = v.asDict();
            if (!d) return v;
            Value out = Value::NewDictionary(d->keyType, d->valueType);
            // Keys go through CopyValue too: a dictionary keyed by nodes of the subtree ends up
            // keyed by their copies.
            for (auto& [k, val] : d->entries())
                out.asDict()->set(CopyValue(k, map, depth + 1), CopyValue(val, map, depth + 1));
            return out;
        }
        default:
            return v;
    }
}

// A member must be readable and writable per instance without an index, and not be marked NoCopy.
// Anything registered with NoCopy has to be carried over elsewhere if the copy needs it.
bool Copyable(const MemberInfo* m) {
    return !m->isStatic() && !m->isConst() && m->canRead() && m->canWrite() && !m->isIndexed() &&
           !(m->flags() & MemberFlags::NoCopy);
}

// The one TypeInfo serves both ends, so `to` must have been created from the type of `from`. A
// member that fails to read or write is warned about and the rest still go on.
void CopyMembers(const Component* from, Component* to, const ObjectMap& map) {
    const TypeInfo* t = from->typeInfo();
    if (!t) return;
    Instance src = Instance::Of(from), dst = Instance::Of(to);
    auto copyOne = [&](const MemberInfo* m) {
        if (!Copyable(m)) return;
        std::string error;
        Value v = m->get(src, &error);
        // A failed read shows only in the error text; it must stop here, or a meaningless value
        // would be written to the copy.
        if (!error.empty()) {
            Log::Warning("Instantiate: cannot read '" + m->name() + "' of " + t->fullName() + ": " + error);
            return;
        }
        if (!m->set(dst, CopyValue(v, map, 0), &error))
            Log::Warning("Instantiate: cannot write '" + m->name() + "' of " + t->fullName() + ": " + error);
    };
    // Fields go first, so property setters run on an object whose fields are already filled.
    for (const MemberInfo* m : t->fields()) copyOne(m);
    for (const MemberInfo* m : t->properties()) copyOne(m);
}

struct Pair {
    const Node* from;
    Node* to;
};

// The copy's nodes, in the original's pre-order, over an explicit stack (no
// recursion, however deep the subtree).
void BuildCopy(const Node* fromRoot, Node* toRoot, ObjectMap& map, std::vector<Pair>& pairs) {
    // Only nodes are made here; components follow in Instantiate, which walks `pairs`. Every
    // living node is entered in `map`, as references can be re-pointed only to what is found
    // there.
    detail::WalkStack<Pair> stack;
    stack.push({fromRoot, toRoot});
    while (!stack.empty()) {
        auto [from, to] = stack.pop();
        map[from] = to;
        // Node and transform are separate objects, and a field may refer to either, so both are
        // mapped.
        map[from->transform()] = to->transform();
        pairs.push_back({from, to});
        to->setTag(from->tag());
        to->layer = from->layer;
        Transform* ft = from->transform();
        Transform* tt = to->transform();
        tt->setLocalPosition(ft->localPosition());
        tt->setLocalRotation(ft->localRotation());
        tt->setLocalScale(ft->localScale());
        // Children are made in order; they are visited in order from the stack.
        std::vector<Pair> made;
        for (Node* ch : from->children()) {
            if (!IsAlive(ch)) continue;
            Node* c = Node::Create(ch->name(), to);
            if (!ch->activeSelf()) c->SetActive(false);
            made.push_back({ch, c});
        }
        // Pushed backwards because the last one pushed is popped first: children A, B, C go in as
        // C, B, A, and A's whole subtree is handled before B.
        for (size_t i = made.size(); i-- > 0;) stack.push(made[i]);
    }
}

}  // namespace

Node* Node::Instantiate(const Node* original, Node* parent, bool worldPositionStays) {
    if (!IsAlive(original)) {
        Log::Error("Instantiate: the original node is missing");
        return nullptr;
    }
    if (!Engine::current()) {
        Log::Error("Instantiate: no engine");
        return nullptr;
    }
    // A dead parent counts as none given, so the copy becomes a root.
    if (parent && !IsAlive(parent)) parent = nullptr;
    // The copy is built inactive, so that no component runs before its fields are copied.
    Node* root = Node::Create(original->name(), nullptr);
    root->SetActive(false);
    ObjectMap map;
    std::vector<Pair> pairs;
    BuildCopy(original, root, map, pairs);
    // Components first (so that references between them can be re-pointed), then their members.
    std::vector<std::pair<const Component*, Component*>> comps;
    for (const Pair& p : pairs) {
        for (Component* c : p.from->components()) {
            // Each new node already has a transform, filled by BuildCopy, so adding another is
            // avoided.
            if (!IsAlive(c) || c == p.from->transform()) continue;
            const TypeInfo* t = c->typeInfo();
            std::string error;
            Component* copy = t ? t->addComponentTo(p.to, &error) : nullptr;
            if (!copy) {
                // A component that cannot be made is left out, not fatal. It is also missing from
                // `map`, so references to it in the copy still point at the original's component.
                Log::Error("Instantiate '" + original->name() + "': a component of '" + p.from->name() +
                           "' is not copied: " + (t ? error : std::string("its type is not registered")));
                continue;
            }
            map[c] = copy;
            comps.emplace_back(c, copy);
        }
    }
    // Runs only after every component is in `map`; copying members in the loop above would leave
    // references to later components aimed at the original.
    for (auto& [from, to] : comps) {
        CopyMembers(from, to, map);
        if (from->hasEnabledFlag()) to->setEnabled(from->enabled());
    }
    // Attaching after the walk means a parent inside the original's own subtree does not pick up
    // the copy while it is being traversed. With no parent given and an original that is itself a
    // root, no branch runs: the local pose already is the world pose.
    if (parent) {
        if (worldPositionStays) {
            Transform* ot = original->transform();
            Vector3 wp = ot->position();
            Quaternion wr = ot->rotation();
            // The world pose is set after attaching, since it is resolved against the new parent.
            // With plain offsets, an original at world x 7 placed under a parent at x 10 gets
            // local x -3. Scale is not adjusted, only the local scale is kept.
            root->SetParent(parent, false);
            root->transform()->setPosition(wp);
            root->transform()->setRotation(wr);
        } else {
            // The local pose is kept: local x 2 under a parent at x 10 ends at world x 12, given
            // no rotation or scale.
            root->SetParent(parent, false);
        }
    } else if (Node* op = original->parent(); op && !worldPositionStays) {
        // No parent given: the copy is a root with the original's world pose.
        root->transform()->setPosition(original->transform()->position());
        root->transform()->setRotation(original->transform()->rotation());
    } else if (op) {
        root->transform()->setPosition(original->transform()->position());
        root->transform()->setRotation(original->transform()->rotation());
    }
    root->setName(original->name() + "(Clone)");
    // Activation comes last, when members, enabled flags, parent and pose are in place, so
    // components that start now see the finished copy.
    root->SetActive(original->activeSelf());
    return root;
}

}  // namespace engine
