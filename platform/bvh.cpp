#include "platform/bvh.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

bool RaySlab(Vector3 o, Vector3 d, const Aabb& box, float tMax, float& tEnter, float& tExit) {
    float t0 = 0.0f, t1 = tMax;
    for (int i = 0; i < 3; ++i) {
        float oi = o[i], di = d[i], lo = box.min[i], hi = box.max[i];
        if (std::fabs(di) < 1e-12f) {
            if (oi < lo || oi > hi) return false;
            continue;
        }
        float inv = 1.0f / di;
        float a = (lo - oi) * inv, b = (hi - oi) * inv;
        if (a > b) std::swap(a, b);
        if (a > t0) t0 = a;
        if (b < t1) t1 = b;
        if (t0 > t1) return false;
    }
    tEnter = t0;
    tExit = t1;
    return true;
}

int AabbTree::allocate() {
    if (free_ == kNull) {
        nodes_.push_back({});
        nodes_.back().height = 0;
        return static_cast<int>(nodes_.size()) - 1;
    }
    int id = free_;
    free_ = nodes_[id].parent;
    nodes_[id] = TreeNode{};
    nodes_[id].height = 0;
    return id;
}

void AabbTree::release(int id) {
    nodes_[id].height = -1;
    nodes_[id].parent = free_;
    nodes_[id].child1 = nodes_[id].child2 = kNull;
    free_ = id;
}

int AabbTree::insert(const Aabb& box, std::uintptr_t value) {
    int id = allocate();
    Vector3 m{margin_, margin_, margin_};
    nodes_[id].box = {box.min - m, box.max + m};
    nodes_[id].value = value;
    insertLeaf(id);
    ++leaves_;
    return id;
}

void AabbTree::remove(int proxy) {
    removeLeaf(proxy);
    release(proxy);
    --leaves_;
}

bool AabbTree::move(int proxy, const Aabb& box) {
    if (nodes_[proxy].box.contains(box)) return false;
    removeLeaf(proxy);
    Vector3 m{margin_, margin_, margin_};
    nodes_[proxy].box = {box.min - m, box.max + m};
    insertLeaf(proxy);
    return true;
}

void AabbTree::insertLeaf(int leaf) {
    if (root_ == kNull) {
        root_ = leaf;
        nodes_[leaf].parent = kNull;
        return;
    }
    // Descend toward the cheapest sibling (surface-area cost, branch by branch).
    const Aabb leafBox = nodes_[leaf].box;
    int index = root_;
    while (!nodes_[index].leaf()) {
        int c1 = nodes_[index].child1, c2 = nodes_[index].child2;
        float area = nodes_[index].box.surface();
        float combined = Aabb::Union(nodes_[index].box, leafBox).surface();
        float cost = 2.0f * combined;
        float inherit = 2.0f * (combined - area);
        auto childCost = [&](int c) {
            float u = Aabb::Union(leafBox, nodes_[c].box).surface();
            return nodes_[c].leaf() ? u + inherit : (u - nodes_[c].box.surface()) + inherit;
        };
        float cost1 = childCost(c1), cost2 = childCost(c2);
        if (cost < cost1 && cost < cost2) break;
        index = cost1 < cost2 ? c1 : c2;
    }
    int sibling = index;
    int oldParent = nodes_[sibling].parent;
    int newParent = allocate();
    nodes_[newParent].parent = oldParent;
    nodes_[newParent].box = Aabb::Union(leafBox, nodes_[sibling].box);
    nodes_[newParent].height = nodes_[sibling].height + 1;
    nodes_[newParent].child1 = sibling;
    nodes_[newParent].child2 = leaf;
    nodes_[sibling].parent = newParent;
    nodes_[leaf].parent = newParent;
    if (oldParent != kNull) {
        if (nodes_[oldParent].child1 == sibling)
            nodes_[oldParent].child1 = newParent;
        else
            nodes_[oldParent].child2 = newParent;
    } else {
        root_ = newParent;
    }
    // Walk back up, refitting and rebalancing.
    index = nodes_[leaf].parent;
    while (index != kNull) {
        index = balance(index);
        int c1 = nodes_[index].child1, c2 = nodes_[index].child2;
        nodes_[index].height = 1 + std::max(nodes_[c1].height, nodes_[c2].height);
        nodes_[index].box = Aabb::Union(nodes_[c1].box, nodes_[c2].box);
        index = nodes_[index].parent;
    }
}

void AabbTree::removeLeaf(int leaf) {
    if (leaf == root_) {
        root_ = kNull;
        return;
    }
    int parent = nodes_[leaf].parent;
    int grand = nodes_[parent].parent;
    int sibling = nodes_[parent].child1 == leaf ? nodes_[parent].child2 : nodes_[parent].child1;
    if (grand != kNull) {
        if (nodes_[grand].child1 == parent)
            nodes_[grand].child1 = sibling;
        else
            nodes_[grand].child2 = sibling;
        nodes_[sibling].parent = grand;
        release(parent);
        int index = grand;
        while (index != kNull) {
            index = balance(index);
            int c1 = nodes_[index].child1, c2 = nodes_[index].child2;
            nodes_[index].box = Aabb::Union(nodes_[c1].box, nodes_[c2].box);
            nodes_[index].height = 1 + std::max(nodes_[c1].height, nodes_[c2].height);
            index = nodes_[index].parent;
        }
    } else {
        root_ = sibling;
        nodes_[sibling].parent = kNull;
        release(parent);
    }
    nodes_[leaf].parent = kNull;
}

// Rotates the subtree at `a` when its children's heights differ by more than
// one; returns the subtree's new root.
int AabbTree::balance(int iA) {
    TreeNode& A = nodes_[iA];
    if (A.leaf() || A.height < 2) return iA;
    int iB = A.child1, iC = A.child2;
    int diff = nodes_[iC].height - nodes_[iB].height;
    auto rotate = [&](int iUp, int iStay) {
        // iUp (a child of A with children F, G) rises; A takes the lower of F and G.
        TreeNode& U = nodes_[iUp];
        int iF = U.child1, iG = U.child2;
        U.child1 = iA;
        U.parent = nodes_[iA].parent;
        nodes_[iA].parent = iUp;
        if (U.parent != kNull) {
            if (nodes_[U.parent].child1 == iA)
                nodes_[U.parent].child1 = iUp;
            else
                nodes_[U.parent].child2 = iUp;
        } else {
            root_ = iUp;
        }
        int keep = iF, give = iG;
        if (nodes_[iF].height <= nodes_[iG].height) {
            keep = iG;
            give = iF;
        }
        U.child2 = keep;
        if (nodes_[iA].child1 == iUp)
            nodes_[iA].child1 = give;
        else
            nodes_[iA].child2 = give;
        nodes_[give].parent = iA;
        nodes_[iA].box = Aabb::Union(nodes_[iStay].box, nodes_[give].box);
        nodes_[iA].height = 1 + std::max(nodes_[iStay].height, nodes_[give].height);
        U.box = Aabb::Union(nodes_[iA].box, nodes_[keep].box);
        U.height = 1 + std::max(nodes_[iA].height, nodes_[keep].height);
        return iUp;
    };
    if (diff > 1) return rotate(iC, iB);
    if (diff < -1) return rotate(iB, iC);
    return iA;
}

void AabbTree::query(const Aabb& box, const std::function<bool(int)>& visit) const {
    if (root_ == kNull) return;
    std::vector<int> stack{root_};
    while (!stack.empty()) {
        int id = stack.back();
        stack.pop_back();
        const TreeNode& n = nodes_[id];
        if (!n.box.overlaps(box)) continue;
        if (n.leaf()) {
            if (!visit(id)) return;
        } else {
            stack.push_back(n.child1);
            stack.push_back(n.child2);
        }
    }
}

void AabbTree::raycast(Vector3 o, Vector3 d, float maxT, Vector3 grow,
                       const std::function<float(int, float)>& visit) const {
    if (root_ == kNull) return;
    // Nearer child first, so that a nearest-hit query shrinks maxT early and
    // prunes what lies behind; each entry keeps its entry distance to be
    // checked again against the shrunk maxT when it is popped.
    struct Item {
        int id;
        float t;
    };
    std::vector<Item> stack;
    stack.reserve(64);
    auto enter = [&](int id, float& t) {
        const TreeNode& n = nodes_[id];
        Aabb b{n.box.min - grow, n.box.max + grow};
        float t1;
        return RaySlab(o, d, b, maxT, t, t1);
    };
    float t0 = 0;
    if (!enter(root_, t0)) return;
    stack.push_back({root_, t0});
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.t > maxT) continue;
        const TreeNode& n = nodes_[it.id];
        if (n.leaf()) {
            maxT = visit(it.id, maxT);
            if (maxT < 0) return;
            continue;
        }
        float ta = 0, tb = 0;
        bool ha = enter(n.child1, ta), hb = enter(n.child2, tb);
        if (ha && hb) {
            if (ta <= tb) {
                stack.push_back({n.child2, tb});
                stack.push_back({n.child1, ta});
            } else {
                stack.push_back({n.child1, ta});
                stack.push_back({n.child2, tb});
            }
        } else if (ha) {
            stack.push_back({n.child1, ta});
        } else if (hb) {
            stack.push_back({n.child2, tb});
        }
    }
}

bool AabbTree::validateNode(int id) const {
    const TreeNode& n = nodes_[id];
    if (n.leaf()) return n.height == 0;
    const TreeNode& a = nodes_[n.child1];
    const TreeNode& b = nodes_[n.child2];
    if (a.parent != id || b.parent != id) return false;
    if (n.height != 1 + std::max(a.height, b.height)) return false;
    if (!n.box.contains(a.box) || !n.box.contains(b.box)) return false;
    return validateNode(n.child1) && validateNode(n.child2);
}

bool AabbTree::validate() const {
    if (root_ == kNull) return leaves_ == 0;
    return nodes_[root_].parent == kNull && validateNode(root_);
}

}  // namespace engine
