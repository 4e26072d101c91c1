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
    // where all three hold.
    if (worldDirty_ && hasChanged_ && subtreeChanged_) return;
    worldDirty_ = true;
    hasChanged_ = true;
    Node* n = node();
    if (n && watchers_ > 0)
        for (Component* c : n->components())
            if (IsAlive(c)) c->onTransformChanged();
    if (n)
        for (Node* ch : n->children())
            if (IsAlive(ch)) ch->transform()->markChanged();
    subtreeChanged_ = true;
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
    if (worldDirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        Transform* p = parent();
        l2w_ = p ? p->localToWorldMatrix() * local : local;
        worldDirty_ = false;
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
    Quaternion inv = rotation().inverse();
    Matrix4x4 r = Matrix4x4::TRS({}, inv, {1, 1, 1}) * m;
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
Node::~Node() = default;

Node* Node::Create(std::string name, Node* parent) {
    Engine& e = Engine::get();
    std::unique_ptr<Node> n(new Node());
    n->setName(std::move(name));
    auto t = std::make_unique<Transform>();
    n->transform_ = t.get();
    t->node_ = n.get();
    t->awoken_ = t->started_ = true;
    t->noUpdate_ = t->noLateUpdate_ = true;
    n->components_.push_back(std::move(t));
    n->componentView_.push_back(n->transform_);
    Node* raw = n.get();
    if (IsAlive(parent)) {
        raw->parent_ = parent;
        parent->children_.push_back(std::move(n));
        parent->childView_.push_back(raw);
        raw->activeInHierarchy_ = parent->activeInHierarchy_;
    }
    raw->transform_->live_ = raw->activeInHierarchy_;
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
    if (i < 0 || i >= static_cast<int>(childView_.size())) return nullptr;
    return childView_[i];
}

int Node::siblingIndex() const {
    const std::vector<Node*>* list = nullptr;
    if (parent_)
        list = &parent_->childView_;
    else if (scene_)
        list = &scene_->rootView_;
    if (!list) return 0;
    auto it = std::find(list->begin(), list->end(), this);
    return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Node::SetSiblingIndex(int i) {
    std::vector<std::unique_ptr<Node>>* owner = nullptr;
    if (parent_)
        owner = &parent_->children_;
    else if (scene_)
        owner = &scene_->roots_;
    if (!owner) return;
    auto it = std::find_if(owner->begin(), owner->end(), [this](const auto& p) { return p.get() == this; });
    if (it == owner->end()) return;
    std::unique_ptr<Node> self = std::move(*it);
    owner->erase(it);
    i = std::clamp(i, 0, static_cast<int>(owner->size()));
    owner->insert(owner->begin() + i, std::move(self));
    if (parent_)
        parent_->rebuildChildView();
    else
        scene_->rebuildView();
    if (auto* e = Engine::current()) e->markOrderDirty();
}

void Node::rebuildChildView() {
    childView_.clear();
    childView_.reserve(children_.size());
    for (auto& c : children_) childView_.push_back(c.get());
}

std::unique_ptr<Node> Node::detachFromParent() {
    if (parent_) {
        auto& v = parent_->children_;
        auto it = std::find_if(v.begin(), v.end(), [this](const auto& p) { return p.get() == this; });
        if (it == v.end()) return nullptr;
        std::unique_ptr<Node> self = std::move(*it);
        auto& view = parent_->childView_;
        view.erase(view.begin() + (it - v.begin()));
        v.erase(it);
        parent_ = nullptr;
        return self;
    }
    if (Engine* e = Engine::current()) return e->takeRoot(this);
    return nullptr;
}

void Node::SetParent(Node* p, bool worldPositionStays) {
    if (destroyed()) return;
    if (p && p->destroyed()) p = nullptr;
    if (p == parent_) return;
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
        Node* raw = self.get();
        p->children_.push_back(std::move(self));
        p->childView_.push_back(raw);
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

void Node::updateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    for (Component* c : componentView_)
        if (IsAlive(c)) c->live_ = now && c->enabled_;
    Engine* e = Engine::current();
    if (e) e->markOrderDirty();
    if (now) {
        // Awake and OnEnable of this node's components, then the children.
        for (size_t i = 0; i < componentView_.size(); ++i) {
            Component* c = componentView_[i];
            if (!IsAlive(c) || !activeInHierarchy_) continue;
            if (!c->awoken_) {
                c->awoken_ = true;
                Engine::Guard("Awake", c, [c] { c->Awake(); });
            }
            if (c->enabled_ && !c->enabledCalled_ && IsAlive(c) && activeInHierarchy_) {
                c->enabledCalled_ = true;
                Engine::Guard("OnEnable", c, [c] { c->OnEnable(); });
                if (!c->started_ && e) e->queueStart(c);
            }
        }
    } else {
        for (size_t i = 0; i < componentView_.size(); ++i) {
            Component* c = componentView_[i];
            if (!IsAlive(c)) continue;
            c->StopAllTasks();
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                Engine::Guard("OnDisable", c, [c] { c->OnDisable(); });
            }
        }
    }
    for (size_t i = 0; i < childView_.size(); ++i)
        if (IsAlive(childView_[i])) childView_[i]->updateActiveInHierarchy(activeInHierarchy_);
}

void Node::SetActive(bool on) {
    if (destroyed() || activeSelf_ == on) return;
    activeSelf_ = on;
    updateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::attachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->node_ = this;
    raw->live_ = raw->enabled_ && activeInHierarchy_;
    components_.push_back(std::move(c));
    componentView_.push_back(raw);
    Engine* e = Engine::current();
    if (e) e->markOrderDirty();
    if (activeInHierarchy_) {
        raw->awoken_ = true;
        Engine::Guard("Awake", raw, [raw] { raw->Awake(); });
        if (IsAlive(raw) && raw->enabled_ && activeInHierarchy_) {
            raw->enabledCalled_ = true;
            Engine::Guard("OnEnable", raw, [raw] { raw->OnEnable(); });
            if (e) e->queueStart(raw);
        }
    }
}

void Node::destroyComponent(Component* c) {
    auto it = std::find_if(components_.begin(), components_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == components_.end()) return;
    std::unique_ptr<Component> owned = std::move(*it);
    components_.erase(it);
    componentView_.erase(std::find(componentView_.begin(), componentView_.end(), c));
    if (Engine* e = Engine::current()) {
        e->markOrderDirty();
        e->release(std::move(owned));
    }
    // Without an engine the memory goes with `owned`; nothing walks it any more.
}


void Node::onDestroyObject() {
    // 1. Disable the whole subtree (OnDisable where OnEnable ran), stop its tasks.
    ForEachInSubtree([](Node* n) {
        for (size_t i = 0; i < n->componentView_.size(); ++i) {
            Component* c = n->componentView_[i];
            if (!IsAlive(c)) continue;
            c->StopAllTasks();
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                Engine::Guard("OnDisable", c, [c] { c->OnDisable(); });
            }
        }
    });
    // 2. OnDestroy of every component while the subtree is still whole.
    ForEachInSubtree([](Node* n) {
        for (size_t i = 0; i < n->componentView_.size(); ++i) {
            Component* c = n->componentView_[i];
            if (!IsAlive(c) || c->destroying_) continue;
            c->destroying_ = true;
            if (c->awoken_) Engine::Guard("OnDestroy", c, [c] { c->OnDestroy(); });
        }
    });
    // 3. Everything reads as missing; the memory is released at the end of the frame.
    ForEachInSubtree([this](Node* n) {
        for (Component* c : n->componentView_) {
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
