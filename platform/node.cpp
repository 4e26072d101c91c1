#include "platform/node.hpp"

#include <algorithm>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace engine {

// ---------------- Transform ----------------

void Transform::Update() { Component::Update(); }
void Transform::LateUpdate() { Component::LateUpdate(); }

void Transform::markChanged() {
    // Invariants: a node whose world matrix is stale has stale descendants too,
    // and subtreeChanged_ says every descendant is flagged; so the walk stops
    // where all three hold. A visited node's subtreeChanged_ is set at once: the
    // walk goes on to every descendant not wholly flagged, and a callback that
    // clears a flag meanwhile clears it again up the ancestor chain.
    if (worldDirty_ && hasChanged_ && subtreeChanged_) return;
    detail::WalkStack<Transform*> stack;
    stack.push(this);
    while (!stack.empty()) {
        Transform* t = stack.pop();
        if (t->worldDirty_ && t->hasChanged_ && t->subtreeChanged_) continue;
        t->worldDirty_ = true;
        t->hasChanged_ = true;
        t->subtreeChanged_ = true;
        Node* n = t->node();
        if (!n) continue;
        if (t->watchers_ > 0)
            for (Component* c : n->components())
                if (IsAlive(c)) c->onTransformChanged();
        for (Node* ch : n->children())
            if (IsAlive(ch)) stack.push(ch->transform());
    }
}

void Transform::setHasChanged(bool v) {
    if (v == hasChanged_) return;
    hasChanged_ = v;
    if (v) return;
    // The ancestors no longer have a whole flagged subtree; above the first that
    // already knew it, every ancestor knows it too.
    Node* n = node();
    for (Node* p = n ? n->parent() : nullptr; p && p->transform()->subtreeChanged_; p = p->parent())
        p->transform()->subtreeChanged_ = false;
}

void Transform::setLocalPosition(Vector3 p) {
    localPosition_ = p;
    markChanged();
}

void Transform::setLocalRotation(Quaternion q) {
    localRotation_ = q.normalized();
    markChanged();
}

void Transform::setLocalScale(Vector3 s) {
    localScale_ = s;
    markChanged();
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    if (!worldDirty_) return l2w_;
    // Up to the nearest ancestor whose matrix is fresh, then down again, one
    // matrix per level: no recursion, however deep the chain.
    detail::WalkStack<const Transform*> chain;
    for (const Transform* t = this; t && t->worldDirty_; t = t->parent()) chain.push(t);
    while (!chain.empty()) {
        const Transform* t = chain.pop();
        Matrix4x4 local = Matrix4x4::TRS(t->localPosition_, t->localRotation_, t->localScale_);
        const Transform* p = t->parent();
        t->l2w_ = p ? p->l2w_ * local : local;
        t->worldDirty_ = false;
    }
    return l2w_;
}

Vector3 Transform::position() const {
    const Matrix4x4& m = localToWorldMatrix();
    return {m.at(0, 3), m.at(1, 3), m.at(2, 3)};
}

void Transform::setPosition(Vector3 p) {
    Transform* par = parent();
    setLocalPosition(par ? par->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    for (Transform* p = parent(); p; p = p->parent()) q = p->localRotation_ * q;
    return q;
}

void Transform::setRotation(Quaternion q) {
    Transform* par = parent();
    setLocalRotation(par ? par->rotation().inverse() * q : q);
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    setPosition(p);
    setRotation(q);
}

Vector3 Transform::lossyScale() const {
    // Scale of the world matrix with the world rotation taken out; exact without shear.
    const Matrix4x4& m = localToWorldMatrix();
    const Quaternion q = rotation();
    // Unturned: taking out no rotation leaves the matrix as it is.
    if (q.exactlyEquals(Quaternion::identity())) return {m.at(0, 0), m.at(1, 1), m.at(2, 2)};
    Matrix4x4 r = Matrix4x4::TRS({}, q.inverse(), {1, 1, 1}) * m;
    return {r.at(0, 0), r.at(1, 1), r.at(2, 2)};
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    return worldToLocalMatrix().MultiplyPoint3x4(p);
}

Vector3 Transform::InverseTransformVector(Vector3 v) const {
    return worldToLocalMatrix().MultiplyVector(v);
}

void Transform::Translate(Vector3 v, Space relativeTo) {
    setPosition(position() + (relativeTo == Space::Self ? TransformDirection(v) : v));
}

void Transform::Rotate(Vector3 e, Space relativeTo) {
    Quaternion q = Quaternion::Euler(e);
    if (relativeTo == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float angle, Space relativeTo) {
    if (relativeTo == Space::Self)
        setLocalRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
    else
        setRotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    Vector3 pos = position();
    setPosition(point + q * (pos - point));
    setRotation(q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 dir = target - position();
    if (dir.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::LookRotation(dir, worldUp));
}

Transform* Transform::parent() const {
    Node* n = node();
    return (n && n->parent()) ? n->parent()->transform() : nullptr;
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    if (Node* n = node()) n->SetParent(p ? p->node() : nullptr, worldPositionStays);
}

int Transform::childCount() const { return node() ? node()->childCount() : 0; }

Transform* Transform::GetChild(int i) const {
    Node* c = node() ? node()->GetChild(i) : nullptr;
    return c ? c->transform() : nullptr;
}

Transform* Transform::root() const { return node() ? node()->root()->transform() : nullptr; }

// ---------------- Node ----------------

Node::Node() = default;

const std::string& Node::untagged() {
    static const std::string t = "Untagged";
    return t;
}

Node::~Node() {
    // The components go first, then the subtree, one node at a time from a
    // flat list: nested destructors would go as deep as the tree.
    std::vector<Component*> comps = std::move(components_);
    components_.clear();
    for (Component* c : comps) delete c;
    std::vector<Node*> pending = std::move(children_);
    children_.clear();
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        for (Node* ch : n->children_) pending.push_back(ch);
        n->children_.clear();
        delete n;  // its components only: its children are on the list
    }
}

Node* Node::Create(std::string name, Node* parent) {
    Engine& e = Engine::get();
    std::unique_ptr<Node> n(new Node());
    n->setName(std::move(name));
    auto t = std::make_unique<Transform>();
    n->transform_ = t.get();
    t->node_ = n.get();
    t->awoken_ = t->started_ = true;
    t->noUpdate_ = t->noLateUpdate_ = true;
    n->components_.push_back(t.get());
    t.release();
    Node* raw = n.get();
    if (IsAlive(parent)) {
        raw->parent_ = parent;
        parent->children_.push_back(raw);
        n.release();
        raw->activeInHierarchy_ = parent->activeInHierarchy_;
        // A child made inside a subtree whose destruction is under way goes with it, unwoken.
        raw->dying_ = parent->dying_;
    }
    raw->transform_->live_ = raw->activeInHierarchy_ && !raw->dying_;
    if (!raw->parent_) {
        e.adoptRoot(std::move(n), e.activeScene());
    }
    e.markOrderDirty();
    return raw;
}

Scene* Node::scene() const {
    const Node* r = root();
    return r ? r->scene_ : nullptr;
}

Node* Node::root() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return const_cast<Node*>(n);
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = this; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

Node* Node::GetChild(int i) const {
    if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
    return children_[i];
}

int Node::siblingIndex() const {
    const std::vector<Node*>* list = nullptr;
    if (parent_)
        list = &parent_->children_;
    else if (scene_)
        list = &scene_->rootView_;
    if (!list) return 0;
    auto it = std::find(list->begin(), list->end(), this);
    return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Node::SetSiblingIndex(int i) {
    if (parent_) {
        std::vector<Node*>& list = parent_->children_;
        auto it = std::find(list.begin(), list.end(), this);
        if (it == list.end()) return;
        list.erase(it);
        i = std::clamp(i, 0, static_cast<int>(list.size()));
        list.insert(list.begin() + i, this);
    } else if (scene_) {
        auto& owner = scene_->roots_;
        auto it = std::find_if(owner.begin(), owner.end(), [this](const auto& p) { return p.get() == this; });
        if (it == owner.end()) return;
        std::unique_ptr<Node> self = std::move(*it);
        owner.erase(it);
        i = std::clamp(i, 0, static_cast<int>(owner.size()));
        owner.insert(owner.begin() + i, std::move(self));
        scene_->rebuildView();
    } else {
        return;
    }
    if (auto* e = Engine::current()) e->markOrderDirty();
}

// The search is linear, and kept so: children (and a scene's roots) are kept
// in order, which is the frame's order and what sibling indexes count, so the
// erase shifts the later siblings in any case; finding the node costs no more
// than that shift (both O(siblings), one pass over pointers). A subtree that
// goes detaches only its top; its own nodes leave with it.
std::unique_ptr<Node> Node::detachFromParent() {
    if (parent_) {
        auto& v = parent_->children_;
        auto it = std::find(v.begin(), v.end(), this);
        if (it == v.end()) return nullptr;
        v.erase(it);
        parent_ = nullptr;
        return std::unique_ptr<Node>(this);
    }
    if (Engine* e = Engine::current()) return e->takeRoot(this);
    return nullptr;
}

void Node::SetParent(Node* p, bool worldPositionStays) {
    if (destroyed()) return;
    if (p && p->destroyed()) p = nullptr;
    if (p == parent_) return;
    // A subtree being destroyed keeps its shape until it is gone: what it held
    // at the start gets its callbacks and goes, and nothing joins it.
    if (dying_) {
        Log::Error("SetParent: '" + name() + "' is being destroyed and cannot be moved");
        return;
    }
    if (p && p->dying_) {
        Log::Error("SetParent: '" + p->name() + "' is being destroyed; '" + name() + "' cannot move into it");
        return;
    }
    if (p && p->IsChildOf(this)) {
        Log::Error("SetParent: '" + p->name() + "' is inside '" + name() + "'; a node cannot become its own descendant");
        return;
    }
    Vector3 wp = transform_->position();
    Quaternion wr = transform_->rotation();
    Vector3 ws = transform_->lossyScale();
    Scene* sc = scene();
    std::unique_ptr<Node> self = detachFromParent();
    if (!self) return;
    if (p) {
        parent_ = p;
        p->children_.push_back(self.get());
        (void)self.release();
    } else {
        Engine::get().adoptRoot(std::move(self), sc ? sc : Engine::get().activeScene());
    }
    if (worldPositionStays) {
        Transform* pt = p ? p->transform_ : nullptr;
        transform_->localPosition_ = pt ? pt->InverseTransformPoint(wp) : wp;
        transform_->localRotation_ = pt ? (pt->rotation().inverse() * wr).normalized() : wr;
        Vector3 ps = pt ? pt->lossyScale() : Vector3::one();
        auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
        transform_->localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    transform_->worldDirty_ = false;  // force the subtree walk below
    transform_->hasChanged_ = false;
    transform_->markChanged();
    updateActiveInHierarchy(p ? p->activeInHierarchy_ : true);
    Engine::get().markOrderDirty();
}

std::vector<Ref<Node>> Node::subtreeSnapshot() const {
    std::vector<Ref<Node>> out;
    ForEachInSubtree([&out](Node* n) { out.emplace_back(n); });
    return out;
}

void Node::updateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    // 1. The flags of every node that changes (this one and the descendants
    //    active by themselves), before any callback: whatever a callback asks
    //    about the hierarchy is answered consistently.
    std::vector<Ref<Node>> changed;
    detail::WalkStack<Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        Node* n = stack.pop();
        n->activeInHierarchy_ = now;
        for (Component* c : n->components_)
            if (IsAlive(c)) c->live_ = now && c->enabled_ && !n->dying_;
        changed.emplace_back(n);
        for (size_t i = n->children_.size(); i-- > 0;) {
            Node* ch = n->children_[i];
            if (IsAlive(ch) && ch->activeSelf_ && ch->activeInHierarchy_ != now) stack.push(ch);
        }
    }
    if (Engine* e = Engine::current()) e->markOrderDirty();
    // 2. The callbacks, over a snapshot of the components of those nodes in
    //    scene order. Each component is brought in line with the state it finds
    //    when its turn comes, so a callback that re-activates, deactivates,
    //    moves or destroys part of the scene is taken into account.
    std::vector<Ref<Component>> comps;
    for (const Ref<Node>& r : changed)
        if (Node* n = r.get())
            for (Component* c : n->components_)
                if (c != n->transform_) comps.emplace_back(c);
    for (const Ref<Component>& r : comps) {
        Component* c = r.get();
        if (!c) continue;
        // Leaving the active hierarchy stops the component's tasks.
        if (!c->node_->activeInHierarchy_) c->StopAllTasks();
        c->reconcile();
    }
}

void Node::SetActive(bool on) {
    if (destroyed() || activeSelf_ == on) return;
    activeSelf_ = on;
    updateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::attachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->node_ = this;
    raw->live_ = raw->enabled_ && activeInHierarchy_ && !dying_;
    components_.push_back(raw);
    (void)c.release();
    if (Engine* e = Engine::current()) e->markOrderDirty();
    // Awake and OnEnable at once on an active node (none on one being destroyed).
    raw->reconcile();
}

void Node::destroyComponent(Component* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it == components_.end()) return;
    components_.erase(it);
    std::unique_ptr<Component> owned(c);
    if (Engine* e = Engine::current()) {
        e->markOrderDirty();
        e->release(std::move(owned));
    }
    // Without an engine the memory goes with `owned`; nothing walks it any more.
}


void Node::onDestroyObject() {
    // The subtree as it stands now is what goes. Marking it first means that,
    // while its callbacks run, none of it can be re-parented, woken or enabled
    // again, and a child made inside it goes with it unwoken. Until every
    // OnDestroy has run its nodes and components read as alive and keep their
    // active-and-enabled flag, so a destroy callback may read its cell and run
    // its cell's trigger. Destroying a part of it from one of these callbacks
    // runs that part's destruction at once; what already had its callbacks
    // does not get them again.
    std::vector<Ref<Node>> nodes = subtreeSnapshot();
    std::vector<Ref<Component>> comps;
    for (const Ref<Node>& r : nodes) {
        Node* n = r.get();
        n->dying_ = true;
        for (Component* c : n->components_)
            if (c != n->transform_) comps.emplace_back(c);
    }
    if (Engine* e = Engine::current()) e->markOrderDirty();
    // 1. OnDisable where OnEnable ran, tasks stopped, over the snapshot: a
    //    component that a callback destroyed meanwhile ran its own steps.
    for (const Ref<Component>& r : comps)
        if (Component* c = r.get()) {
            c->StopAllTasks();
            c->reconcile();
        }
    // 2. OnDestroy, once, of every component that woke, while the subtree is still whole.
    for (const Ref<Component>& r : comps) {
        Component* c = r.get();
        if (!c || c->destroying_) continue;
        c->destroying_ = true;
        if (c->enabledCalled_) {  // re-enabled by nothing above; kept as a last guard of the order
            c->enabledCalled_ = false;
            Engine::Guard("OnDisable", c, [c] { c->OnDisable(); });
        }
        c->StopAllTasks();
        if (c->awoken_) Engine::Guard("OnDestroy", c, [c] { c->OnDestroy(); });
    }
    // 3. Everything reads as missing, also what was added meanwhile; the memory
    //    is released at the end of the frame.
    ForEachInSubtree([this](Node* n) {
        for (Component* c : n->components_) {
            c->live_ = false;
            c->markDead();
        }
        if (n != this) n->markDead();
    });
    std::unique_ptr<Node> self = detachFromParent();
    if (Engine* e = Engine::current()) {
        e->markOrderDirty();
        if (self) e->release(std::move(self));
    }
    // this->markDead() follows in Object::destroyNow.
    // Nodes exist only under an engine; keep the memory if that ever fails rather than free `this` here.
    if (self) (void)self.release();
}

Node* Node::Find(const std::string& name) {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    for (Scene* s : e->scenes())
        for (Node* r : s->roots()) {
            Node* found = nullptr;
            r->ForEachInSubtree(
                [&](Node* n) {
                    if (!found && n->name() == name) found = n;
                },
                false);
            if (found) return found;
        }
    return nullptr;
}

}  // namespace engine
