// The scene node (a "cell" of the application) and its transform.
//
// A node has a name, a tag, an active flag, a parent and ordered children,
// and owns its components; the first component is always its Transform.
// Root nodes belong to a Scene. Re-parenting, activation and destruction are
// safe while the frame walks the scene (see platform/engine.hpp).
//
// No walk of the tree recurses: activation, destruction, subtree visits and
// the transform's change marking keep an explicit stack, so a chain of any
// depth built in code or loaded from data is walked without exhausting the
// thread's stack.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace engine {

class Scene;
class TypeInfo;

namespace detail {
// The explicit stack of the tree walks: the first entries live inline, so a
// walk over a shallow subtree allocates nothing.
template <class T, std::size_t N = 32>
class WalkStack {
public:
    void push(T v) {
        if (size_ < N)
            inline_[size_] = v;
        else
            spill_.push_back(v);
        ++size_;
    }
    T pop() {
        --size_;
        if (size_ < N) return inline_[size_];
        T v = spill_.back();
        spill_.pop_back();
        return v;
    }
    bool empty() const { return size_ == 0; }

private:
    T inline_[N];
    std::vector<T> spill_;
    std::size_t size_ = 0;
};
}  // namespace detail

enum class Space { World, Self };

class Transform final : public Component {
public:
    bool hasEnabledFlag() const override { return false; }
    void Update() override;  // never called; keeps transforms out of the per-frame list
    void LateUpdate() override;

    // Local pose.
    Vector3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vector3 p);
    Quaternion localRotation() const { return localRotation_; }
    void setLocalRotation(Quaternion q);
    Vector3 localScale() const { return localScale_; }
    void setLocalScale(Vector3 s);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vector3 e) { setLocalRotation(Quaternion::Euler(e)); }

    // World pose.
    Vector3 position() const;
    void setPosition(Vector3 p);
    Quaternion rotation() const;
    void setRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 e) { setRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const;
    void SetPositionAndRotation(Vector3 p, Quaternion q);

    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 forward() const { return rotation() * Vector3::forward(); }

    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const;
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
    Vector3 InverseTransformVector(Vector3 v) const;
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return rotation().inverse() * d; }

    void Translate(Vector3 v, Space relativeTo = Space::Self);
    void Rotate(Vector3 eulerDegrees, Space relativeTo = Space::Self);
    void Rotate(Vector3 axis, float angle, Space relativeTo = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float angle);
    void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());

    // Set on any change of the world pose or parent (of this node or an ancestor,
    // so every descendant of a moved node has it too); the system clears it.
    bool hasChanged() const { return hasChanged_; }
    void setHasChanged(bool v);
    // Where the flag lives, for a pass that scans the flags of many cells
    // without touching anything else of them; valid while the transform lives.
    const bool* hasChangedAddress() const { return &hasChanged_; }

    // Hierarchy, forwarded to the node.
    Transform* parent() const;
    void SetParent(Transform* p, bool worldPositionStays = true);
    // The `parent` property's setter: re-parents keeping the world pose.
    void setParent(Transform* p) { SetParent(p, true); }
    int childCount() const;
    Transform* GetChild(int i) const;
    Transform* root() const;

    // Components of this node that want to hear of every change of its world
    // pose (colliders, renderers) count themselves here; while the count is
    // above zero each change calls their onTransformChanged().
    void addWatcher() { ++watchers_; }
    void removeWatcher() { if (watchers_ > 0) --watchers_; }

private:
    friend class Node;
    int watchers_ = 0;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_{1, 1, 1};
    mutable Matrix4x4 l2w_;
    mutable bool worldDirty_ = true;
    bool hasChanged_ = true;
    // Every descendant has hasChanged_ set. Kept so that repeated changes of a
    // node do not walk its subtree again, while a descendant whose flag the
    // system cleared is still reached by the next change of an ancestor. A
    // node's bit is clear whenever a child's flag or bit is clear.
    bool subtreeChanged_ = true;
    void markChanged();
};

class Node final : public Object {
public:
    // Creates a node as a child of `parent`, or as a root of the active scene.
    static Node* Create(std::string name = "New Node", Node* parent = nullptr);
    // Copies a node with its components and subtree; references inside the
    // copied subtree are re-pointed to the copies. Returns the copy.
    // Components are copied through their registered fields and writable
    // properties (lists, arrays and dictionaries get copies of their own), before
    // the copy wakes; components of unregistered types are left out with an error.
    // The copy is named after the original with "(Clone)" appended. Without a
    // parent it is a root at the original's world pose; with one, it keeps the
    // original's local pose unless worldPositionStays.
    static Node* Instantiate(const Node* original, Node* parent = nullptr, bool worldPositionStays = false);
    // The first active node with this name, searched depth-first over the loaded scenes.
    static Node* Find(const std::string& name);

    ~Node() override;

    const std::string& name() const override { return destroyed() ? noName() : name_; }
    void setName(std::string n) override { name_ = std::move(n); }

    Transform* transform() const { return transform_; }
    Scene* scene() const;

    // "Untagged" unless set; most nodes keep it, so only another tag takes room.
    const std::string& tag() const { return tag_ ? *tag_ : untagged(); }
    void setTag(std::string t) {
        if (t == untagged())
            tag_.reset();
        else
            tag_ = std::make_unique<std::string>(std::move(t));
    }
    bool CompareTag(const std::string& t) const { return tag() == t; }
    int layer = 0;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    Node* parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world pose is kept, else the local one.
    // A node cannot become its own descendant, nor move out of or into a subtree
    // whose destruction is under way (both ignored with an error).
    void SetParent(Node* p, bool worldPositionStays = true);
    const std::vector<Node*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Node* GetChild(int i) const;
    int siblingIndex() const;
    void SetSiblingIndex(int i);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    Node* root() const;
    bool IsChildOf(const Node* ancestor) const;  // true for itself too

    // ---- Components ----
    template <class T>
    T* AddComponent();
    // From a type known at run time; null (with an error logged) when it is not a component type.
    Component* AddComponent(const TypeInfo* type);
    const std::vector<Component*>& components() const { return components_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    Component* GetComponent(const TypeInfo* type) const;
    // By simple or full type name; derived types count.
    Component* GetComponent(const std::string& typeName) const;
    std::vector<Component*> GetComponents(const TypeInfo* type) const;

    // Depth-first over this node and its descendants (active ones only unless asked).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This node and then its ancestors (active ones only unless asked).
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;

    // Visits this node and its descendants depth-first, pre-order.
    template <class F>
    void ForEachInSubtree(F&& f, bool includeInactive = true) const;

private:
    friend class Engine;
    friend class Scene;
    friend class Component;
    friend class Transform;
    Node();
    static const std::string& untagged();
    // What a walk of the tree reads (flags, links, lists) comes first, within
    // the node's first two cache lines; the name and tag follow.
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool dying_ = false;  // inside a subtree whose destruction is under way
    Node* parent_ = nullptr;
    Scene* scene_ = nullptr;  // set on roots; children ask their root
    // The node owns its children and components through these lists (deleted
    // with the node, or handed to the engine's graveyard when destroyed): one
    // list each, read as they are by every walk.
    std::vector<Node*> children_;
    std::vector<Component*> components_;
    Transform* transform_ = nullptr;
    std::string name_;
    std::unique_ptr<std::string> tag_;  // null: "Untagged"

    void attachComponent(std::unique_ptr<Component> c);
    void updateActiveInHierarchy(bool parentActive);
    // This node's subtree in pre-order, as handles (the snapshot a lifecycle walk works from).
    std::vector<Ref<Node>> subtreeSnapshot() const;
    std::unique_ptr<Node> detachFromParent();
    void onDestroyObject() override;
    void destroyComponent(Component* c);
    friend void detail_destroyNode(Node*);
};

// ---------------- inline templates ----------------

template <class T>
T* Node::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>();
    T* raw = c.get();
    attachComponent(std::move(c));
    return raw;
}

template <class T>
T* Node::GetComponent() const {
    for (Component* c : components_)
        if (IsAlive(c))
            if (auto* t = detail::ComponentCast<T>(c)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponents() const {
    std::vector<T*> out;
    for (Component* c : components_)
        if (IsAlive(c))
            if (auto* t = detail::ComponentCast<T>(c)) out.push_back(t);
    return out;
}

template <class F>
void Node::ForEachInSubtree(F&& f, bool includeInactive) const {
    // Pre-order over an explicit stack. A node's children are taken after f has
    // visited it, so children that f adds are visited; destroyed ones are skipped.
    detail::WalkStack<Node*> stack;
    stack.push(const_cast<Node*>(this));
    while (!stack.empty()) {
        Node* n = stack.pop();
        if (!IsAlive(n) || (!includeInactive && !n->activeInHierarchy_)) continue;
        f(n);
        const std::vector<Node*>& kids = n->children_;
        for (size_t i = kids.size(); i-- > 0;) stack.push(kids[i]);
    }
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
    detail::WalkStack<const Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        const Node* n = stack.pop();
        if (!IsAlive(n) || (!includeInactive && !n->activeInHierarchy_)) continue;
        if (T* t = n->GetComponent<T>()) return t;
        const std::vector<Node*>& kids = n->children_;
        for (size_t i = kids.size(); i-- > 0;) stack.push(kids[i]);
    }
    return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    ForEachInSubtree(
        [&](Node* n) {
            for (Component* c : n->components_)
                if (IsAlive(c))
                    if (auto* t = detail::ComponentCast<T>(c)) out.push_back(t);
        },
        includeInactive);
    return out;
}

template <class T>
T* Node::GetComponentInParent(bool includeInactive) const {
    for (const Node* n = this; n; n = n->parent_) {
        if (!includeInactive && !n->activeInHierarchy_) continue;
        if (T* t = n->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponentsInParent(bool includeInactive) const {
    std::vector<T*> out;
    for (const Node* n = this; n; n = n->parent_) {
        if (!includeInactive && !n->activeInHierarchy_) continue;
        for (T* t : n->GetComponents<T>()) out.push_back(t);
    }
    return out;
}

template <class T>
T* Component::GetComponent() const {
    return node_ ? node_->GetComponent<T>() : nullptr;
}

template <class T>
std::vector<T*> Component::GetComponents() const {
    return node_ ? node_->GetComponents<T>() : std::vector<T*>{};
}

}  // namespace engine
