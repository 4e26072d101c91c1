/*
 * Keeps boxes in a binary tree whose nodes live in one vector and refer to each other by index, so
 * a leaf's index serves as its proxy id. Single changes go through insertLeaf and removeLeaf,
 * which edit the links around one leaf and then climb to the root, rebalancing and refitting.
 * Large batches go through rebuild, which sorts the leaves and makes the inner nodes anew. Queries
 * and ray casts descend from the root with their own stack and hand proxy ids to a visitor. Unused
 * slots form a free list that insertion, removal and rebuilding share.
 */
#include "platform/bvh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace engine {

// Intersects the ray's t intervals for the three axes, starting from [0, tMax]. An origin inside
// the box gives tEnter 0, and a ray that only touches the box still counts as a hit. On a miss
// tEnter and tExit are left unwritten.
bool RaySlab(Vector3 o, Vector3 d, const Aabb& box, float tMax, float& tEnter, float& tExit) {
    float t0 = 0.0f, t1 = tMax;
    for (int i = 0; i < 3; ++i) {
        float oi = o[i], di = d[i], lo = box.min[i], hi = box.max[i];
        // A ray nearly parallel to this pair of faces never crosses them usefully, so only the
        // origin's place between them matters; dividing by such a small di could also give
        // infinities or NaN.
        if (std::fabs(di) < 1e-12f) {
            if (oi < lo || oi > hi) return false;
            continue;
        }
        float inv = 1.0f / di;
        // With oi 0, di 2 and faces at 4 and 6, a is 2 and b is 3. A negative di meets the high
        // face first, hence the swap.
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

// Takes the head of the free list, which is threaded through `parent`, or grows the vector.
// Growing can move every node, so callers must not hold a TreeNode reference across this call.
// Height 0 makes the new slot a leaf until its caller says otherwise.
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
    // Height -1 keeps a free slot from being taken for a leaf, which rebuild recognises by height
    // 0.
    nodes_[id].height = -1;
    nodes_[id].parent = free_;
    nodes_[id].child1 = nodes_[id].child2 = kNull;
    free_ = id;
}

// The returned id stays valid until remove: rotations, moves and rebuilds change a leaf's links
// but not its slot.
int AabbTree::insert(const Aabb& box, std::uintptr_t value) {
    int id = allocate();
    Vector3 m{margin_, margin_, margin_};
    nodes_[id].box = {box.min - m, box.max + m};
    nodes_[id].value = value;
    insertLeaf(id);
    ++leaves_;
    return id;
}

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The 10 low bits of v spread to every third bit.
std::uint32_t spreadBits(std::uint32_t v) {
    // Each step adds a shifted copy of the value and masks off the unwanted bits, doubling the
    // number of separated groups. Binary 11 ends as 1001: bit 1 has moved to bit 3.
    v = (v * 0x00010001u) & 0xFF0000FFu;
    v = (v * 0x00000101u) & 0x0F00F00Fu;
    v = (v * 0x00000011u) & 0xC30C30C3u;
    v = (v * 0x00000005u) & 0x49249249u;
    return v;
}

// A coordinate placed on 1,024 steps of [lo, lo + 1023 / scale]; anything
// outside, infinite or not a number lands on an end.
std::uint32_t quantize(float c, float lo, float scale) {
    float q = (c - lo) * scale;
    // Written as a negation so that NaN takes this branch too; both ends must be settled before
    // the cast, which is undefined for values out of range.
    if (!(q >= 0.0f)) return 0;
    if (q >= 1023.0f) return 1023;
    return static_cast<std::uint32_t>(q);
}

}  // namespace

void AabbTree::insertBatch(const std::vector<NewLeaf>& leaves, std::vector<int>& proxies) {
    proxies.resize(leaves.size());
    if (leaves.empty()) return;
    // With 100 leaves in the tree, a batch of 99 goes in one by one and a batch of 100 rebuilds. A
    // first non-empty batch into an empty tree therefore rebuilds.
    if (leaves.size() < static_cast<size_t>(leaves_)) {
        for (size_t i = 0; i < leaves.size(); ++i) proxies[i] = insert(leaves[i].box, leaves[i].value);
        return;
    }
    rebuild(leaves, proxies);
}

// Needs at least one new leaf and `proxies` already sized to match, both of which insertBatch sees
// to.
void AabbTree::rebuild(const std::vector<NewLeaf>& leaves, std::vector<int>& proxies) {
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(leaves_) + leaves.size());
    // The leaves in place keep their ids; every other slot is free again, the
    // lowest handed out first.
    if (leaves_ == 0) {
        nodes_.clear();
        free_ = kNull;
    } else {
        free_ = kNull;
        // Release puts a slot at the head of the list, so walking from the top down leaves the
        // lowest free slot first. Slots that were already free are linked again, which works
        // because free_ was reset beforehand.
        for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
            if (nodes_[i].height == 0)
                keyed.push_back({0, i});
            else
                release(i);
        }
        // Back to ascending ids, the order in which the stable sort leaves old leaves with equal
        // codes.
        std::reverse(keyed.begin(), keyed.end());
    }
    const size_t total = keyed.size() + leaves.size();
    // A binary tree over n leaves has n - 1 inner nodes, so 2n slots hold the whole tree when no
    // others are in use.
    nodes_.reserve(2 * total);
    const Vector3 m{margin_, margin_, margin_};
    for (size_t i = 0; i < leaves.size(); ++i) {
        int id = allocate();
        nodes_[id].box = {leaves[i].box.min - m, leaves[i].box.max + m};
        nodes_[id].value = leaves[i].value;
        proxies[i] = id;
        keyed.push_back({0, id});
    }
    leaves_ = static_cast<int>(total);

    // Morton codes of the box centres, within the box around the centres.
    Vector3 lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
    for (const Keyed& k : keyed) {
        const Aabb& b = nodes_[k.leaf].box;
        Vector3 c = (b.min + b.max) * 0.5f;
        lo = Vector3::Min(lo, c);
        hi = Vector3::Max(hi, c);
    }
    float scale[3];
    for (int a = 0; a < 3; ++a) {
        float extent = hi[a] - lo[a];
        // An axis on which all centres coincide, or whose extent is not finite, gets scale 0; it
        // then adds nothing to the codes and no division by zero occurs.
        scale[a] = extent > 0.0f && std::isfinite(extent) ? 1023.0f / extent : 0.0f;
    }
    for (Keyed& k : keyed) {
        const Aabb& b = nodes_[k.leaf].box;
        Vector3 c = (b.min + b.max) * 0.5f;
        // Interleaves the three 10-bit cells into 30 bits, x highest in each triple: cells x 1, y
        // 0, z 1 give 4 + 0 + 1 = 5.
        k.code = spreadBits(quantize(c.x, lo.x, scale[0])) << 2 | spreadBits(quantize(c.y, lo.y, scale[1])) << 1 |
                 spreadBits(quantize(c.z, lo.z, scale[2]));
    }

    // Least significant digit first, ten bits a pass; a pass whose digit every
    // code shares moves nothing.
    std::vector<Keyed> scratch(total);
    for (int shift = 0; shift < 30; shift += 10) {
        // Counts are stored one place up, so that after the running sum count[d] is the first
        // output slot of digit d. With three codes of digit 0 and two of digit 4, count[4] becomes
        // 3.
        std::uint32_t count[1025] = {};
        for (const Keyed& k : keyed) ++count[((k.code >> shift) & 1023u) + 1];
        if (count[((keyed[0].code >> shift) & 1023u) + 1] == total) continue;
        for (int d = 0; d < 1024; ++d) count[d + 1] += count[d];
        for (const Keyed& k : keyed) scratch[count[(k.code >> shift) & 1023u]++] = k;
        keyed.swap(scratch);
    }

    root_ = buildRange(keyed, 0, static_cast<int>(total));
    nodes_[root_].parent = kNull;
}

// The subtree over keyed[lo, hi): split where the codes' common prefix ends,
// or in the middle of a run of equal codes.
int AabbTree::buildRange(const std::vector<Keyed>& keyed, int lo, int hi) {
    // A range of one is the leaf itself, so no inner node is made; callers must pass a non-empty
    // range.
    if (hi - lo == 1) return keyed[lo].leaf;
    const std::uint32_t first = keyed[lo].code, last = keyed[hi - 1].code;
    int mid;
    if (first == last) {
        // Equal codes offer no bit to split on; halving the run keeps its subtree shallow.
        mid = lo + (hi - lo) / 2;
    } else {
        // The last code that shares more than the common prefix with the first.
        const int prefix = std::countl_zero(first ^ last);
        int split = lo, step = hi - 1 - lo;
        // Binary search with halving steps. For codes 1, 2, 4, 5 the first and last differ at bit
        // 2: step 2 tries code 4 and refuses it, step 1 accepts code 2, so mid is 2 and the halves
        // are {1, 2} and {4, 5}. Both halves are non-empty, since split stays below hi - 1.
        do {
            step = (step + 1) >> 1;
            int next = split + step;
            if (next < hi - 1 && std::countl_zero(first ^ keyed[next].code) > prefix) split = next;
        } while (step > 1);
        mid = split + 1;
    }
    const int id = allocate();
    const int a = buildRange(keyed, lo, mid);
    const int b = buildRange(keyed, mid, hi);
    // Taken only after both recursive calls, because their allocations may move the nodes.
    TreeNode& n = nodes_[id];
    n.child1 = a;
    n.child2 = b;
    n.box = Aabb::Union(nodes_[a].box, nodes_[b].box);
    n.height = 1 + std::max(nodes_[a].height, nodes_[b].height);
    nodes_[a].parent = id;
    nodes_[b].parent = id;
    return id;
}

void AabbTree::remove(int proxy) {
    // Unlinking must come first: it reads the leaf's parent link, which release overwrites. The
    // proxy must be a live leaf; this is not checked, and its id may be handed out again by a
    // later insertion.
    removeLeaf(proxy);
    release(proxy);
    --leaves_;
}

bool AabbTree::move(int proxy, const Aabb& box) {
    // With margin 0.1, a box from 0 to 1 is stored as -0.1 to 1.1. A shift of 0.05 stays inside
    // and changes nothing; a shift of 0.2 reaches 1.2 and reinserts the leaf. A box that shrinks
    // in place keeps its larger stored box.
    if (nodes_[proxy].box.contains(box)) return false;
    removeLeaf(proxy);
    Vector3 m{margin_, margin_, margin_};
    // The slot is kept, so the proxy id survives and leaves_ needs no update. The new box must be
    // in place before insertLeaf, which chooses the position from it.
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
        // Compares pairing the leaf with this whole subtree against going down. Descending
        // enlarges this node anyway, and `inherit` charges for that. With area 10 and combined 14,
        // stopping costs 28 and inherit is 8; a leaf child whose union with the new box has
        // surface 9 costs 17, so the descent goes on.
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
    // This may move the nodes, which is why leafBox is a copy and nodes are addressed by index
    // throughout.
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
    // Goes bottom up because balance and the refit both rely on the children's heights and boxes
    // being current. Balance may lift another node into this place, so the climb continues from
    // the index it returns.
    while (index != kNull) {
        index = balance(index);
        int c1 = nodes_[index].child1, c2 = nodes_[index].child2;
        nodes_[index].height = 1 + std::max(nodes_[c1].height, nodes_[c2].height);
        nodes_[index].box = Aabb::Union(nodes_[c1].box, nodes_[c2].box);
        index = nodes_[index].parent;
    }
}

// Removes the leaf together with its parent, whose place the sibling takes, since an inner node
// needs two children. The leaf's own slot is not released, so that move can link it in again.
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
        // Every ancestor from here up may now be too large, too high or out of balance.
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
    // Below height 2 the children cannot differ by more than one.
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
            // A had no parent, so the risen node becomes the root of the whole tree.
            root_ = iUp;
        }
        int keep = iF, give = iG;
        // The higher grandchild stays with the risen node and so moves up a level. If iStay has
        // height 0, F 1 and G 0, then A takes G and gets height 1, and the subtree's height falls
        // from 3 to 2.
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
        // A is refitted before U, because A is now U's child and U's box and height derive from
        // it.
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

// Tests stored boxes, grown by the margin, so a visited leaf is a candidate and not a proven
// overlap with the exact box. The visitor must not change the tree, because the stack holds node
// indices from before the call.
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
    // Captures maxT by reference, so boxes are tested against the bound as the visitor has shrunk
    // it so far.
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
            // If the visitor returns 3, waiting entries that start at 5 are skipped when popped. A
            // negative return ends the whole cast.
            maxT = visit(it.id, maxT);
            if (maxT < 0) return;
            continue;
        }
        float ta = 0, tb = 0;
        bool ha = enter(n.child1, ta), hb = enter(n.child2, tb);
        if (ha && hb) {
            // The farther child is pushed first, leaving the nearer one on top of the stack.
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

// Recursively checks that children point back to their parent, that heights add up and that each
// box encloses its children's. It does not test balance.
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
    // An empty tree must count no leaves; for any other tree the links are checked and the count
    // is not compared.
    if (root_ == kNull) return leaves_ == 0;
    return nodes_[root_].parent == kNull && validateNode(root_);
}

}  // namespace engine
