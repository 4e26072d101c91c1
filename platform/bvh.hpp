// A dynamic bounding-volume hierarchy over axis-aligned boxes.
//
// Leaves hold a user value and a "fat" box: the exact box grown by a margin,
// so that small movements leave the tree untouched. Insertion descends toward
// the sibling whose surface grows least; every change is followed by the AVL
// style rotations that keep the tree's height logarithmic. Queries walk only
// the nodes whose boxes the query meets.
//
// A batch of leaves at least as large as the tree (a scene being built) is
// added in one pass instead: every leaf, old and new, is ordered along a
// Morton curve through the centres of the boxes (a radix sort, stable, so
// equal places keep their order) and the tree above them is made top down,
// split where the codes first differ, or in the middle of a run of equal
// codes. That costs a constant per leaf, where one insertion after another
// costs a descent and a climb of the whole height each. Old leaves keep their
// ids; only the nodes above them are made anew.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/math.hpp"

namespace engine {

struct Aabb {
    Vector3 min, max;
    static Aabb FromBounds(const Bounds& b) { return {b.min(), b.max()}; }
    bool contains(const Aabb& o) const {
        return min.x <= o.min.x && min.y <= o.min.y && min.z <= o.min.z && max.x >= o.max.x &&
               max.y >= o.max.y && max.z >= o.max.z;
    }
    bool overlaps(const Aabb& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
               min.z <= o.max.z && max.z >= o.min.z;
    }
    float surface() const {
        Vector3 d = max - min;
        return 2.0f * (d.x * d.y + d.y * d.z + d.z * d.x);
    }
    static Aabb Union(const Aabb& a, const Aabb& b) {
        return {Vector3::Min(a.min, b.min), Vector3::Max(a.max, b.max)};
    }
};

// Entry and exit of a ray (origin o, direction d, not necessarily unit) through
// a box, clipped to [0, tMax]; false when they do not meet.
bool RaySlab(Vector3 o, Vector3 d, const Aabb& box, float tMax, float& tEnter, float& tExit);

class AabbTree {
public:
    static constexpr int kNull = -1;
    explicit AabbTree(float margin = 0.1f) : margin_(margin) {}

    // Adds a leaf; returns its proxy id.
    int insert(const Aabb& box, std::uintptr_t value);
    struct NewLeaf {
        Aabb box;
        std::uintptr_t value;
    };
    // Adds the leaves together; proxies[i] receives the id of leaves[i]. A batch
    // smaller than the tree is inserted leaf by leaf, a larger one rebuilds the
    // tree above every leaf in one pass (see above).
    void insertBatch(const std::vector<NewLeaf>& leaves, std::vector<int>& proxies);
    void remove(int proxy);
    // Refits a moved leaf; returns true when the tree changed.
    bool move(int proxy, const Aabb& box);
    std::uintptr_t value(int proxy) const { return nodes_[proxy].value; }
    const Aabb& fatBox(int proxy) const { return nodes_[proxy].box; }

    // Visits every leaf whose fat box overlaps `box`; the visitor returns false to stop.
    void query(const Aabb& box, const std::function<bool(int)>& visit) const;
    // Visits the leaves whose fat box the segment o + t d, t in [0, maxT], crosses,
    // once the box is grown by `grow` on every side (a swept box). The visitor
    // returns the new upper bound of t (return maxT to keep it, less to prune).
    void raycast(Vector3 o, Vector3 d, float maxT, Vector3 grow,
                 const std::function<float(int, float)>& visit) const;

    int height() const { return root_ == kNull ? 0 : nodes_[root_].height; }
    int leafCount() const { return leaves_; }
    // Checks the structure (tests).
    bool validate() const;

private:
    struct TreeNode {
        Aabb box;
        std::uintptr_t value = 0;
        int parent = kNull;
        int child1 = kNull, child2 = kNull;
        int height = -1;  // -1 free, 0 leaf
        bool leaf() const { return child1 == kNull; }
    };
    std::vector<TreeNode> nodes_;
    int root_ = kNull;
    int free_ = kNull;
    int leaves_ = 0;
    float margin_;
    mutable std::vector<int> stack_;
    // A leaf of the bulk build with its Morton code.
    struct Keyed {
        std::uint32_t code;
        int leaf;
    };

    int allocate();
    void release(int id);
    void insertLeaf(int leaf);
    void removeLeaf(int leaf);
    int balance(int a);
    void rebuild(const std::vector<NewLeaf>& leaves, std::vector<int>& proxies);
    int buildRange(const std::vector<Keyed>& keyed, int lo, int hi);
    bool validateNode(int id) const;
};

}  // namespace engine
