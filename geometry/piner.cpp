#include "geometry/piner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/ability.hpp"
#include "runtime/cell.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using engine::BoxCollider;
using engine::Node;
using R = ColliderPosition::Ref;

namespace {

constexpr float kTolerance = 0.1f;
constexpr float kInf = std::numeric_limits<float>::infinity();
// A repeat visit that would move its box by no more than this leaves it where
// it is (the rounding of a move already made).
constexpr float kStill = 1e-5f;
// The side lists are numbered in the order of ColliderPosition::GetCorners().
constexpr int kLeft = 0, kRight = 1, kBottom = 2, kTop = 3;
constexpr R kSides[4] = {R::Left, R::Right, R::Bottom, R::Top};

// The first side (in list order) that `reference` is composed of, or -1.
int SideOf(R reference) {
    for (int s = 0; s < 4; ++s)
        if (ColliderPosition::IsComposedOf(reference, kSides[s])) return s;
    return -1;
}

int Opposite(int s) { return s ^ 1; }

float Edge(const Bounds& b, int s) {
    switch (s) {
        case kLeft: return ColliderPosition::left(b);
        case kRight: return ColliderPosition::right(b);
        case kBottom: return ColliderPosition::bottom(b);
        default: return ColliderPosition::top(b);
    }
}
// The box's range on the axis that a side of `s` does not govern.
float OtherLo(const Bounds& b, int s) { return s < 2 ? ColliderPosition::bottom(b) : ColliderPosition::left(b); }
float OtherHi(const Bounds& b, int s) { return s < 2 ? ColliderPosition::top(b) : ColliderPosition::right(b); }
// The box's range on the axis of side `s`.
float AxisLo(const Bounds& b, int s) { return s < 2 ? ColliderPosition::left(b) : ColliderPosition::bottom(b); }
float AxisHi(const Bounds& b, int s) { return s < 2 ? ColliderPosition::right(b) : ColliderPosition::top(b); }

// A little wider than the tolerance, so that an index query never misses a
// box that the exact bond test accepts.
float Slack(float v) { return 1e-3f + 1e-6f * std::fabs(v); }

// The collider's local size turned into world space, absolute per axis.
Vector3 WorldSize(const BoxCollider* b) { return Dodovav::Abs(b->transform()->TransformVector(b->size())); }

// A strict descendant: a box is not inside itself.
bool Inside(const BoxCollider* box, const BoxCollider* reference) {
    Node* n = box->node();
    Node* r = reference->node();
    return n != r && n->IsChildOf(r);
}

// The nearest box collider on the cell's parent or above.
BoxCollider* BoxAbove(Node* cell) {
    Node* p = cell ? cell->parent() : nullptr;
    return p ? p->GetComponentInParent<BoxCollider>() : nullptr;
}

struct PairHash {
    size_t operator()(const std::pair<const void*, const void*>& p) const {
        size_t a = std::hash<const void*>()(p.first), b = std::hash<const void*>()(p.second);
        return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The children of a container, indexed by the position of each of their four
// sides. A query gives every child whose side s lies within an edge range and
// whose range on the other axis meets another range: a superset of the boxes
// a bond test can accept, which the exact tests then decide in child order.

struct Piner::Layout {
    struct Item {
        BoxCollider* box;
        Bounds b;
        bool movable;
        mutable signed char variable = -1;  // unknown until asked
    };
    struct Entry {
        float edge, lo, hi;
        int item;
    };
    struct Side {
        std::vector<Entry> entries;  // by bucket of the edge, then by lo
        std::vector<float> maxHi;    // running maximum of hi within each bucket
        std::vector<std::pair<long long, std::pair<int, int>>> buckets;  // key -> [begin, end)
    };

    Node* container;
    std::vector<Item> items;
    std::unordered_map<const BoxCollider*, int> at;
    Side sides[4];

    static long long Bucket(float edge) { return static_cast<long long>(std::floor(edge * 4.0f)); }

    explicit Layout(Node* c) : container(c) {
        if (!engine::IsAlive(c)) return;
        for (Node* child : c->children()) {
            if (!engine::IsAlive(child) || !child->activeInHierarchy()) continue;
            BoxCollider* box = child->GetComponent<BoxCollider>();
            if (!box || !box->enabled()) continue;
            at[box] = static_cast<int>(items.size());
            items.push_back({box, box->bounds(), !Varevor::Ability_::Is(child, "Filter Not Movable")});
        }
        for (int s = 0; s < 4; ++s) {
            Side& side = sides[s];
            for (int i = 0; i < static_cast<int>(items.size()); ++i) {
                const Bounds& b = items[i].b;
                float e = Edge(b, s);
                if (!std::isfinite(e)) continue;
                side.entries.push_back({e, OtherLo(b, s), OtherHi(b, s), i});
            }
            std::sort(side.entries.begin(), side.entries.end(), [](const Entry& a, const Entry& b) {
                long long ka = Bucket(a.edge), kb = Bucket(b.edge);
                return ka != kb ? ka < kb : (a.lo != b.lo ? a.lo < b.lo : a.item < b.item);
            });
            side.maxHi.resize(side.entries.size());
            for (size_t j = 0; j < side.entries.size(); ++j) {
                long long k = Bucket(side.entries[j].edge);
                if (side.buckets.empty() || side.buckets.back().first != k) {
                    side.buckets.push_back({k, {static_cast<int>(j), static_cast<int>(j)}});
                    side.maxHi[j] = side.entries[j].hi;
                } else {
                    side.maxHi[j] = std::max(side.maxHi[j - 1], side.entries[j].hi);
                }
                side.buckets.back().second.second = static_cast<int>(j) + 1;
            }
        }
    }

    int IndexOf(const BoxCollider* box) const {
        auto it = at.find(box);
        return it == at.end() ? -1 : it->second;
    }

    bool Variable(int i) const {
        if (items[i].variable < 0) items[i].variable = Piner::IsVariable(items[i].box->node()) ? 1 : 0;
        return items[i].variable == 1;
    }

    void Query(int s, float eLo, float eHi, float oLo, float oHi, std::vector<int>& out) const {
        const Side& side = sides[s];
        long long k0 = Bucket(eLo), k1 = Bucket(eHi);
        for (long long k = k0; k <= k1 && k - k0 < 8; ++k) {
            auto it = std::lower_bound(side.buckets.begin(), side.buckets.end(), k,
                                       [](const auto& b, long long key) { return b.first < key; });
            if (it == side.buckets.end() || it->first != k) continue;
            int begin = it->second.first, end = it->second.second;
            // The first entry of the bucket whose range can reach past oLo.
            int j = static_cast<int>(std::upper_bound(side.maxHi.begin() + begin, side.maxHi.begin() + end, oLo) -
                                     side.maxHi.begin());
            for (; j < end && side.entries[j].lo < oHi; ++j) {
                const Entry& e = side.entries[j];
                if (e.hi > oLo && e.edge >= eLo && e.edge <= eHi) out.push_back(e.item);
            }
        }
    }
};

// Pairs of each side list by reference box, as spans of list positions, with
// each position's chain member, the stamp of the last step that pinned it and
// whether it lies on the walk under way.
struct Piner::PairIndex {
    struct Side {
        size_t builtFor = std::numeric_limits<size_t>::max();
        size_t membersFor = 0;
        std::vector<int> positions;  // grouped by reference, list order within a group
        std::unordered_map<const BoxCollider*, std::pair<int, int>> spans;
        std::vector<Piner*> member;   // by list position: the pinned box's chain member, or none
        std::vector<unsigned> stamp;  // by list position
        std::vector<char> onWalk;     // by list position: the pair leads to the box being walked from
    };
    Side sides[4];
    unsigned step = 0;
};

namespace {

std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// What a chain walk needs to know of a box: from the container's layout when
// the box is one of its children, measured otherwise.
struct Facts {
    Bounds b;
    bool variable;
    Vector3 size;
    int item;
};

Facts FactsOf(const Piner::Layout& layout, BoxCollider* box) {
    int i = layout.IndexOf(box);
    if (i >= 0) return {layout.items[i].b, layout.Variable(i), WorldSize(box), i};
    return {box->bounds(), Piner::IsVariable(box->node()), WorldSize(box), -1};
}

// The walk of IsPartOfChainInReference for one container, one reference box,
// one direction and one ability. Its answer for a box does not depend on how
// the walk reached it, so answers are kept and every box is walked from once;
// a row that comes back to a box still being walked counts as leading nowhere.
class ChainWalk {
public:
    ChainWalk(const Piner::Layout& layout, BoxCollider* reference, int d, const std::string& ability)
        : layout_(layout), R_(reference), rb_(reference->bounds()), d_(d), ability_(ability) {
        pinive_ = Varevor::Ability_::Is(reference->node(), "Filter Pinive");
    }

    // v grows by the world sizes of the resizable boxes of the row found.
    bool Run(BoxCollider* T, Vector3& v) {
        Result r = Walk(T);
        if (r.ok)
            v += r.added;
        else if (r.zeroed)
            v = Vector3::zero();
        return r.ok;
    }

private:
    struct Result {
        bool ok = false;
        Vector3 added;
        bool zeroed = false;  // the walk's own last box lacked the ability
    };
    struct Frame {
        BoxCollider* T;
        Facts f;
        std::vector<int> candidates;
        size_t pos = 0;
        Vector3 addT;
    };

    const Piner::Layout& layout_;
    BoxCollider* R_;
    Bounds rb_;
    int d_;
    std::string ability_;
    bool pinive_ = false;
    bool cycleSeen_ = false;
    std::unordered_map<const BoxCollider*, Result> memo_;
    std::unordered_set<const BoxCollider*> onPath_;

    R dRef() const { return kSides[d_]; }

    Result Finish(BoxCollider* last) const {
        if (ability_.empty() || Varevor::Ability_::Is(last->node(), ability_) || pinive_) return {true, {}, false};
        return {false, {}, true};
    }

    Frame Open(BoxCollider* T) {
        Frame F{T, FactsOf(layout_, T), {}, 0, {}};
        F.addT = F.f.variable ? F.f.size : Vector3::zero();
        // Boxes whose opposite side faces T's side d, and T itself in its place.
        float e = Edge(F.f.b, d_);
        float oLo = OtherLo(F.f.b, d_) + kTolerance, oHi = OtherHi(F.f.b, d_) - kTolerance;
        layout_.Query(Opposite(d_), e - kTolerance - Slack(e), e + kTolerance + Slack(e), oLo - Slack(oLo),
                      oHi + Slack(oHi), F.candidates);
        if (F.f.item >= 0) F.candidates.push_back(F.f.item);
        F.candidates = Sorted(std::move(F.candidates));
        onPath_.insert(T);
        return F;
    }

    Result Walk(BoxCollider* T0) {
        if (auto it = memo_.find(T0); it != memo_.end()) return it->second;
        std::vector<Frame> stack;
        stack.push_back(Open(T0));
        Result delivered;
        bool returning = false;
        while (true) {
            Frame& F = stack.back();
            Result done;
            bool finished = false;
            if (returning) {
                returning = false;
                if (delivered.ok) {
                    done = {true, F.addT + delivered.added, false};
                    finished = true;
                }
            }
            while (!finished && F.pos < F.candidates.size()) {
                const Piner::Layout::Item& item = layout_.items[F.candidates[F.pos++]];
                BoxCollider* C = item.box;
                if (C == F.T) {
                    if (!ColliderPosition::IsBonded(F.f.b, rb_, dRef(), dRef(), kTolerance)) continue;
                    done = Finish(C);
                    if (done.ok) done.added = (F.f.variable && C != R_) ? F.f.size : Vector3::zero();
                    finished = true;
                    break;
                }
                if (!ColliderPosition::IsBonded(F.f.b, item.b, dRef(), kSides[Opposite(d_)], kTolerance)) continue;
                if (ColliderPosition::IsBonded(item.b, rb_, dRef(), dRef(), kTolerance)) {
                    int ci = F.candidates[F.pos - 1];
                    done = Finish(C);
                    if (done.ok) done.added = F.addT + ((layout_.Variable(ci) && C != R_) ? WorldSize(C) : Vector3::zero());
                    finished = true;
                    break;
                }
                if (auto it = memo_.find(C); it != memo_.end()) {
                    if (it->second.ok) {
                        done = {true, F.addT + it->second.added, false};
                        finished = true;
                        break;
                    }
                    continue;
                }
                if (onPath_.count(C)) {
                    cycleSeen_ = true;  // back on a box still being walked: this way leads nowhere
                    continue;
                }
                stack.push_back(Open(C));  // F is not used again before the child delivers
                break;
            }
            if (!finished && &stack.back() != &F) continue;  // a child was opened
            if (!finished) done = Result{};
            Frame& top = stack.back();
            onPath_.erase(top.T);
            if (!cycleSeen_) memo_[top.T] = done;
            stack.pop_back();
            if (stack.empty()) return done;
            delivered = done;
            returning = true;
        }
    }
};

}  // namespace

// ---------------------------------------------------------------------------

Piner* Piner::ChainMembers::Get(const BoxCollider* box) const {
    if (!at_) return nullptr;
    auto it = at_->find(box);
    if (it == at_->end()) return nullptr;
    const auto& e = entries_[it->second];
    return e.first.get() == box ? e.second.get() : nullptr;
}

void Piner::ChainMembers::Add(BoxCollider* box, std::unique_ptr<Piner> member) {
    if (!at_) at_ = std::make_unique<std::unordered_map<const BoxCollider*, size_t>>();
    (*at_)[box] = entries_.size();
    entries_.emplace_back(Box(box), std::move(member));
}

void Piner::ChainMembers::clear() {
    entries_.clear();
    at_.reset();
}

Piner::Piner(Node* target, Ref reference, bool x_, bool y_, bool z_, bool children_only)
    : Target(target), x(x_), y(y_), z(z_), colliderRef(reference) {
    minimalSize = Vector3::zero();
    if (engine::IsAlive(target))
        if (BoxCollider* box = target->GetComponent<BoxCollider>())
            colliderRef = ColliderPosition::ClosestCornerFromPoint(ColliderPosition::GetPosition(box, colliderRef),
                                                                   box->bounds(), false, false);
    Init(children_only);
}

Piner::~Piner() = default;

Piner::Pinables* Piner::ListOf(int side) {
    switch (side) {
        case kLeft: return &LeftPinables;
        case kRight: return &RightPinables;
        case kBottom: return &BottomPinables;
        case kTop: return &TopPinables;
        default: return nullptr;
    }
}

Piner::ChainMembers* Piner::MembersOf(int side) {
    switch (side) {
        case kLeft: return &LeftChainMembers;
        case kRight: return &RightChainMembers;
        case kBottom: return &BottomChainMembers;
        case kTop: return &TopChainMembers;
        default: return nullptr;
    }
}

Piner::Layout& Piner::LayoutOf(Node* container) {
    for (auto& l : layouts_)
        if (l->container == container) return *l;
    layouts_.push_back(std::make_unique<Layout>(container));
    return *layouts_.back();
}

void Piner::Init(bool children_only) {
    for (int s = 0; s < 4; ++s) {
        ListOf(s)->clear();
        MembersOf(s)->clear();
    }
    index_.reset();
    ++generation_;
    Node* t = Target.get();
    col = t ? t->GetComponent<BoxCollider>() : nullptr;
    sizer.reset();
    if (!t) return;
    if (!col) {
        Debugger::LogError(Cat("Piner: ", t->name(), " has no box collider to resize and pin"), t);
        return;
    }
    sizer.emplace(t);
    minimalSize = Vector3(lowestSize, lowestSize, lowestSize);
    BoxCollider* c = col.get();
    InitPinables(c, c, true);
    DebugPinables();
    if (!children_only) InitPinables(c, BoxAbove(t), false);
    InitChainMembersFromPinables(c);
    DebugChainMembers();
    layouts_.clear();
}

void Piner::InitPinables(BoxCollider* T0, BoxCollider* Rc, bool ability) {
    if (!engine::IsAlive(T0)) return;
    BoxCollider* C = engine::IsAlive(Rc) ? Rc : T0;
    if (C->node()->children().empty()) return;  // nothing to pin inside a leaf box
    const Layout& L = LayoutOf(C->node());
    const bool pinive = Varevor::Ability_::Is(C->node(), "Filter Pinive");

    std::unordered_set<std::pair<const void*, const void*>, PairHash> present[4];
    for (int s = 0; s < 4; ++s)
        for (const Pinable& p : *ListOf(s)) present[s].insert({p.first.getRaw(), p.second.getRaw()});

    struct Frame {
        BoxCollider* T;
        Bounds tb;
        std::vector<int> candidates;
        size_t pos = 0;
        int side = 0;
    };
    auto open = [&](BoxCollider* T) {
        Frame F{T, T->bounds(), {}, 0, 0};
        const bool anyBond = T == C;  // a container pins what lies flush with its sides
        for (int s = 0; s < 4; ++s) {
            if (anyBond) {
                for (float v : {AxisLo(F.tb, s), AxisHi(F.tb, s)})
                    L.Query(s, v - kTolerance - Slack(v), v + kTolerance + Slack(v), -kInf, kInf, F.candidates);
            } else {
                // Only boxes facing T from beyond its sides can be accepted.
                float v = Edge(F.tb, Opposite(s));
                float oLo = OtherLo(F.tb, s) + kTolerance, oHi = OtherHi(F.tb, s) - kTolerance;
                L.Query(s, v - kTolerance - Slack(v), v + kTolerance + Slack(v), oLo - Slack(oLo), oHi + Slack(oHi),
                        F.candidates);
            }
        }
        F.candidates = Sorted(std::move(F.candidates));
        return F;
    };

    std::vector<Frame> stack;
    stack.push_back(open(T0));
    while (!stack.empty()) {
        Frame& F = stack.back();
        if (F.pos >= F.candidates.size()) {
            stack.pop_back();
            continue;
        }
        const Layout::Item& B = L.items[F.candidates[F.pos]];
        int s = F.side;
        if (++F.side == 4) {
            F.side = 0;
            ++F.pos;
        }
        if (B.box == F.T || !B.movable) continue;
        R side = kSides[s];
        if (!ColliderPosition::IsBonded(B.b, F.tb, side, kTolerance)) continue;
        if (present[s].count({B.box, F.T})) continue;
        bool accept = (F.T == C && (!ability || pinive)) ||
                      ColliderPosition::IsBonded(B.b, F.tb, side, kSides[Opposite(s)], kTolerance);
        if (!accept) continue;
        ListOf(s)->emplace_back(Box(B.box), Box(F.T));
        present[s].insert({B.box, F.T});
        BoxCollider* next = B.box;
        stack.push_back(open(next));  // F is not used after this
    }
    index_.reset();
    ++generation_;
}

// The layouts of the containers the chain walks of one set-up go through, and
// their walks, kept for the whole set-up.
struct Piner::ChainWalks {
    Piner& owner;
    std::vector<std::pair<std::tuple<const Node*, const BoxCollider*, int>, std::unique_ptr<ChainWalk>>> walks;
    std::vector<std::unique_ptr<Piner::Layout>> own;  // layouts made here when there is no owner cache
    std::function<const Piner::Layout&(Node*)> layoutOf;

    ChainWalk* For(BoxCollider* T, BoxCollider* Rc, int d, const std::string& ability) {
        Node* container = nullptr;
        if (Inside(T, Rc)) {
            container = Rc->node();
        } else if (BoxCollider* K = BoxAbove(Rc->node())) {
            container = K->node();
        }
        if (!container) return nullptr;
        auto key = std::make_tuple(static_cast<const Node*>(container), static_cast<const BoxCollider*>(Rc), d);
        if (ability.empty())
            for (auto& w : walks)
                if (w.first == key) return w.second.get();
        walks.emplace_back(key, std::make_unique<ChainWalk>(layoutOf(container), Rc, d, ability));
        return walks.back().second.get();
    }
};

bool Piner::ChainedIn(BoxCollider* T, BoxCollider* Rc, R corner, ChainWalks& walks, ChainFacts& out) {
    Vector3 v = Vector3::zero();
    int a = ColliderPosition::GetRefAxis(corner);
    int s = SideOf(corner);
    if (s < 0 || a < 0) return false;
    out.variable = Piner::IsVariable(T->node());
    if (out.variable) v = -WorldSize(T);
    bool result = false;
    if (ChainWalk* w = walks.For(T, Rc, Opposite(s), ""))
        if (w->Run(T, v))
            if (ChainWalk* back = walks.For(T, Rc, s, "")) result = back->Run(T, v);
    out.sizeable = v[a];
    out.chain = Piner::GetChainLenght(T, Rc, corner);
    return result;
}

void Piner::Apply(const ChainFacts& facts, Piner& member) {
    member.variable_ = facts.variable;
    // A resizable member gets a sizer of its own (replacing the one its set-up made).
    if (facts.variable) member.sizer.emplace(member.Target.get());
    member.sizeableLenght = facts.sizeable;
    member.chainLenght = facts.chain;
}

void Piner::InitChainMembersFromPinables(BoxCollider* collider) {
    if (!engine::IsAlive(collider)) return;
    ChainWalks walks{*this, {}, {}, [this](Node* c) -> const Layout& { return LayoutOf(c); }};
    for (int s = 0; s < 4; ++s) {
        Pinables& list = *ListOf(s);
        ChainMembers& members = *MembersOf(s);
        for (size_t i = 0; i < list.size(); ++i) {
            BoxCollider* B = list[i].first.get();
            if (!B) continue;
            // The member's engine is made only when it is kept: an engine made
            // and dropped would change nothing.
            ChainFacts facts;
            if (!ChainedIn(B, collider, kSides[s], walks, facts)) continue;
            if (Piner* existing = members.Get(B)) {
                existing->sizeableLenght = std::max(0.0f, existing->sizeableLenght);
                continue;
            }
            bool fx = x, fy = y, fz = z;
            Dodovav::RotateRestrict(fx, fy, fz, B->transform()->rotation());
            auto m = std::make_unique<Piner>(B->node(), colliderRef, fx, fy, fz, true);
            Apply(facts, *m);
            members.Add(B, std::move(m));
        }
    }
}

bool Piner::IsChainedInReference(BoxCollider* Target_collider, BoxCollider* Reference_collider, Piner& chainMember,
                                 Ref corner) {
    if (!engine::IsAlive(Target_collider) || !engine::IsAlive(Reference_collider)) return false;
    std::vector<std::unique_ptr<Layout>> layouts;
    ChainWalks walks{chainMember, {}, {}, [&layouts](Node* c) -> const Layout& {
                         for (auto& l : layouts)
                             if (l->container == c) return *l;
                         layouts.push_back(std::make_unique<Layout>(c));
                         return *layouts.back();
                     }};
    ChainFacts facts;
    bool result = ChainedIn(Target_collider, Reference_collider, corner, walks, facts);
    Apply(facts, chainMember);
    return result;
}

bool Piner::IsPartOfChainInReference(BoxCollider* T, BoxCollider* Rc, Ref direction, Vector3& sizeableVector,
                                     const std::string& ability) {
    if (!engine::IsAlive(T) || !engine::IsAlive(Rc)) return false;
    int d = SideOf(direction);
    if (d < 0 || kSides[d] != direction) return false;
    Node* container = nullptr;
    if (Inside(T, Rc))
        container = Rc->node();
    else if (BoxCollider* K = BoxAbove(Rc->node()))
        container = K->node();
    if (!container) return false;
    Layout layout(container);
    ChainWalk walk(layout, Rc, d, ability);
    return walk.Run(T, sizeableVector);
}

float Piner::GetChainLenght(BoxCollider* T, BoxCollider* Rc, Ref corner) {
    if (!engine::IsAlive(T) || !engine::IsAlive(Rc)) return 0;
    int a = ColliderPosition::GetRefAxis(corner);
    if (a < 0) return 0;
    if (Inside(T, Rc)) return WorldSize(Rc)[a];
    BoxCollider* K = BoxAbove(Rc->node());
    if (!K) return 0;
    Bounds t = T->bounds(), r = Rc->bounds(), k = K->bounds();
    if (t.center[a] > r.center[a]) return (k.center[a] + k.size[a] / 2) - (r.center[a] + r.size[a] / 2);
    return (r.center[a] - r.size[a] / 2) - (k.center[a] - k.size[a] / 2);
}

bool Piner::IsVariable(Node* target) {
    if (Check::isNull(target)) return false;
    return Varevor::Ability_::Is(target, "Filter Sizeable") && !Varevor::Ability_::Contains(target, "Not Variable");
}

// ---------------------------------------------------------------------------

void Piner::ResizeAndPin(Vector3 k, Ref Reference) { ResizeAndPin(k, x, y, false, Reference); }

void Piner::ResizeAndPin(Vector3 k, bool fx, bool fy, bool fz, Ref Reference) {
    BoxCollider* c = col.get();
    if (!c) return;  // no box to resize: nothing changes
    const bool wasEnabled = c->enabled();
    if (!wasEnabled) c->setEnabled(true);
    if (sizer) sizer->Resize(k, fx, fy, fz, Reference);
    Dodovav::RotateRestrict(fx, fy, fz, c->transform()->rotation());
    const bool nothingPinned =
        LeftPinables.empty() && RightPinables.empty() && BottomPinables.empty() && TopPinables.empty();
    if (nothingPinned) {
        if (!wasEnabled && col.get()) col->setEnabled(false);
        return;
    }
    // One stamp for the whole step, which tells a pair's first visit from a repeat.
    const unsigned step = NextStep();
    auto pin = [&](R side) {
        if (BoxCollider* live = col.get()) PinFrom(live, side, live, step);
    };
    if (fx) {
        pin(R::Left);
        pin(R::Right);
    }
    if (fy) {
        pin(R::Bottom);
        pin(R::Top);
    }
    if (!wasEnabled && col.get()) col->setEnabled(false);
}

void Piner::Pin(BoxCollider* reference_collider, Ref corner, BoxCollider* collider) {
    if (!engine::IsAlive(reference_collider)) return;
    PinFrom(reference_collider, corner, engine::IsAlive(collider) ? collider : reference_collider, NextStep());
}

unsigned Piner::NextStep() {
    if (!index_) index_ = std::make_unique<PairIndex>();
    return ++index_->step;
}

void Piner::PinFrom(BoxCollider* reference_collider, Ref corner, BoxCollider* origin, unsigned step) {
    const int side = SideOf(corner);
    const int a = ColliderPosition::GetRefAxis(corner);
    if (side < 0 || a < 0) return;
    Pinables& list = *ListOf(side);
    if (list.empty()) return;
    ChainMembers& members = *MembersOf(side);
    const float sign = (side == kRight || side == kTop) ? -1.0f : 1.0f;

    if (!index_) index_ = std::make_unique<PairIndex>();
    PairIndex::Side& index = index_->sides[side];
    if (index.builtFor != list.size() || index.membersFor != members.size()) {
        index.membersFor = members.size();
        index.positions.clear();
        index.spans.clear();
        index.member.assign(list.size(), nullptr);
        index.stamp.assign(list.size(), 0);
        index.onWalk.assign(list.size(), 0);
        for (size_t i = 0; i < list.size(); ++i) index.member[i] = members.Get(list[i].first.get());
        std::unordered_map<const BoxCollider*, std::vector<int>> groups;
        std::vector<const BoxCollider*> order;
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            const BoxCollider* r = list[i].second.get();
            if (!r) continue;
            auto [it, fresh] = groups.try_emplace(r);
            if (fresh) order.push_back(r);
            it->second.push_back(i);
        }
        for (const BoxCollider* r : order) {
            const std::vector<int>& g = groups[r];
            int begin = static_cast<int>(index.positions.size());
            index.positions.insert(index.positions.end(), g.begin(), g.end());
            index.spans[r] = {begin, static_cast<int>(index.positions.size())};
        }
        index.builtFor = list.size();
        ++generation_;
    }
    const unsigned generation = generation_;

    // The walk is depth first, kept on a stack of frames, one per box walked
    // from; each frame knows the pair that led to its box. A pair already on
    // the walk (a circular side list) is not followed again, so every walk
    // ends. A pair met again on another path is pinned again: a box pinned to
    // two boxes that both moved meets each in turn and takes its own followers
    // along each time it moves. A repeat that leaves the box where it is has
    // nothing to pass on and goes no deeper, so layouts whose boxes line up
    // are walked in one pass whatever the number of paths.
    struct Frame {
        BoxCollider* ref;
        int pos, end;
        int pair;  // the list position that led here; -1 for the walk's start
    };
    auto open = [&](BoxCollider* ref, int pair) {
        auto it = index.spans.find(ref);
        if (it == index.spans.end()) return Frame{ref, 0, 0, pair};
        return Frame{ref, it->second.first, it->second.second, pair};
    };
    std::vector<Frame> stack;
    stack.push_back(open(reference_collider, -1));
    while (!stack.empty()) {
        // Listeners of the moves may rebuild this engine: the walk then stops.
        if (generation_ != generation || list.size() != index.stamp.size()) return;
        Frame& F = stack.back();
        if (F.pos >= F.end) {
            if (F.pair >= 0) index.onWalk[F.pair] = 0;
            stack.pop_back();
            continue;
        }
        const int i = index.positions[F.pos++];
        if (index.onWalk[i]) continue;  // the pair leads back into the walk: a circular list ends here
        const bool repeat = index.stamp[i] == step;
        index.stamp[i] = step;
        BoxCollider* B = list[i].first.get();
        BoxCollider* ref = F.ref;
        if (!B || list[i].second.get() != ref) continue;

        // On Left and Bottom the resizable chain members first take their share.
        if (sign > 0)
            if (Piner* m = index.member[i]) {
                float L = GetChainLenght(B, origin, corner);
                if (m->sizer && m->variable_ && m->sizeableLenght > 0) {
                    Ref r = ColliderPosition::ReverseGetClosestCorner(B, colliderRef);
                    bool fx = a == 0, fy = a == 1, fz = false;
                    Dodovav::RotateRestrict(fx, fy, fz, B->transform()->rotation());
                    float f = L - (m->chainLenght - m->sizeableLenght);
                    Vector3 k(fx ? f / m->sizeableLenght : 1.0f, fy ? f / m->sizeableLenght : 1.0f, 1.0f);
                    m->ResizeAndPin(k, fx, fy, fz, r);
                }
            }
        if (!engine::IsAlive(B) || !engine::IsAlive(ref)) continue;
        if (generation_ != generation) return;
        Bounds rb = ref->bounds(), bb = B->bounds();
        float anchor = rb.center[a] + (Inside(B, ref) ? -sign : sign) * rb.extents()[a];
        float edge = bb.center[a] - sign * bb.extents()[a];
        Vector3 translation = Vector3::zero();
        translation[a] = anchor - edge;
        if (repeat && std::fabs(translation[a]) <= kStill) continue;
        // A world move along the side's axis, whatever the pinned cell's own rotation.
        Dodovav::ApplyWorldTranslation(B->node(), translation, true);
        if (generation_ != generation) return;
        index.onWalk[i] = 1;
        stack.push_back(open(B, i));
    }
}

// ---------------------------------------------------------------------------

Vector3 Piner::RestrainScaleToMinSize(Vector3 scaleVector, Vector3 sign) const {
    Vector3 m(minimalSize.x != 0 ? minimalSize.x + 0.2f : 0.0f, minimalSize.y != 0 ? minimalSize.y + 0.2f : 0.0f,
              minimalSize.z);
    return RestrainScaleToMinSize(scaleVector, m, sign);
}

namespace {

// Per axis: the vector's own side of the fixed point gets `keep`; a drag that
// crossed the fixed point gets the limit on the drag's starting side.
template <class Keep>
Vector3 Restrain(Vector3 v, Vector3 limit, Vector3 sign, Keep keep) {
    Vector3 out;
    for (int i = 0; i < 3; ++i) {
        float g = Dodovav::Sign(sign[i]);
        if (Dodovav::Sign(v[i]) == g)
            out[i] = keep(std::fabs(v[i]), std::fabs(limit[i])) * Dodovav::Sign(v[i]);
        else
            out[i] = Dodovav::Sign(limit[i]) == g ? limit[i] : -limit[i];
    }
    return out;
}

}  // namespace

Vector3 Piner::RestrainScaleToMinSize(Vector3 scaleVector, Vector3 _minimalSize, Vector3 sign) {
    return Restrain(scaleVector, _minimalSize, sign, [](float a, float b) { return std::max(a, b); });
}

Vector3 Piner::RestrainScaleToMaxSize(Vector3 scaleVector, Vector3 _maxSize, Vector3 sign) {
    return Restrain(scaleVector, _maxSize, sign, [](float a, float b) { return std::min(a, b); });
}

Piner::Pinables Piner::GetByTargetInPinables(const BoxCollider* T, const Pinables& list) {
    Pinables out;
    for (const Pinable& p : list)
        if (p.first.get() == T) out.push_back(p);
    return out;
}

Piner::Pinables Piner::GetByReferenceInPinables(const BoxCollider* Rc, const Pinables& list) {
    Pinables out;
    for (const Pinable& p : list)
        if (p.second.get() == Rc) out.push_back(p);
    return out;
}

Piner::Pinables Piner::GetByTargetAndReferenceInPinables(const BoxCollider* T, const BoxCollider* Rc,
                                                         const Pinables& list) {
    Pinables out;
    for (const Pinable& p : list)
        if (p.first.get() == T && p.second.get() == Rc) out.push_back(p);
    return out;
}

bool Piner::IsContainedInPinables(const BoxCollider* key, const BoxCollider* value, const Pinables& list) {
    for (const Pinable& p : list)
        if (p.first.get() == key && p.second.get() == value) return true;
    return false;
}

bool Piner::IsReferenceContainedInPinables(const BoxCollider* Rc, const Pinables& list) {
    for (const Pinable& p : list)
        if (p.second.get() == Rc) return true;
    return false;
}

std::vector<Piner::Pinables*> Piner::GetPinablesFromAnyReference(Ref reference) {
    std::vector<Pinables*> out;
    for (int s = 0; s < 4; ++s)
        if (ColliderPosition::IsComposedOf(reference, kSides[s])) out.push_back(ListOf(s));
    return out;
}

Piner::Pinables* Piner::GetPinables(Ref corner) {
    int s = SideOf(corner);
    return s < 0 ? nullptr : ListOf(s);
}

Piner::ChainMembers* Piner::GetChainMembers(Ref reference) {
    int s = SideOf(reference);
    return s < 0 ? nullptr : MembersOf(s);
}

// ---------------------------------------------------------------------------

void Piner::InitMinimalSize() {
    Node* t = Target.get();
    BoxCollider* c = col.get();
    if (!t || !c || !IsVariable(t)) return;
    if (Cell::GetComponentInChildren<engine::InputField>(t, 1)) return;
    const R o = ColliderPosition::GetOppositeRef(colliderRef);
    for (int s = 0; s < 4; ++s) {
        if (!ColliderPosition::IsComposedOf(o, kSides[s])) continue;
        int a = ColliderPosition::GetRefAxis(kSides[s]);
        ChainMembers& members = *MembersOf(s);
        for (const Pinable& p : *ListOf(s)) {
            BoxCollider* B = p.first.get();
            if (!B || p.second.get() != c || !Inside(B, c)) continue;
            float g = GetMinSize(B, ColliderPosition::GetOppositeRef(kSides[s]), 0);
            Piner* m = members.Get(B);
            float n = (m && IsVariable(B->node())) ? m->minimalSize[a] : B->bounds().size[a];
            minimalSize[a] = std::max(minimalSize[a], g + n);
        }
    }
    Vector3 p = ColliderPosition::GetBoundedPosition(c->bounds(), colliderRef);
    for (R side : {R::Right, R::Top}) {
        int a = ColliderPosition::GetRefAxis(side);
        for (Node* child : t->children()) {
            if (!engine::IsAlive(child) || !child->activeInHierarchy()) continue;
            BoxCollider* B = child->GetComponent<BoxCollider>();
            if (!B || !B->enabled()) continue;
            for (R tside : {side, ColliderPosition::GetOppositeRef(side)}) {
                if (IsContainedInPinables(B, c, *GetPinables(tside))) continue;
                if (!ColliderPosition::IsComposedOf(o, tside)) continue;
                if (ColliderPosition::IsChainedBondedToSource(B, c, o, kTolerance)) continue;
                float reach = std::fabs((p - ColliderPosition::GetBoundedPosition(B->bounds(), o))[a]);
                minimalSize[a] = std::max(minimalSize[a], reach);
            }
        }
    }
}

float Piner::GetMinSize(BoxCollider* Target_collider, Ref Target_colliderRef, float minSize) {
    std::unordered_set<const BoxCollider*> passed;
    return GetMinSize(Target_collider, Target_colliderRef, minSize, passed);
}

float Piner::GetMinSize(BoxCollider* T, Ref tref, float minSize, std::unordered_set<const BoxCollider*>& passed) {
    Node* t = Target.get();
    BoxCollider* c = col.get();
    int a = ColliderPosition::GetRefAxis(tref);
    if (!t || !c || !engine::IsAlive(T) || a < 0) return minSize;
    if (!passed.insert(T).second) return minSize;  // a row that comes back on itself adds nothing more
    ChainMembers* members = GetChainMembers(ColliderPosition::GetOppositeRef(tref));
    Vector3 e = ColliderPosition::GetBoundedPosition(c->bounds(), tref);
    Bounds tb = T->bounds();
    for (Node* child : t->children()) {
        if (!engine::IsAlive(child) || !child->activeInHierarchy()) continue;
        BoxCollider* Rb = child->GetComponent<BoxCollider>();
        if (!Rb || !Rb->enabled() || Rb == T) continue;
        Bounds rb = Rb->bounds();
        if (!ColliderPosition::HasOverlap(tb, rb, a, kTolerance) ||
            !ColliderPosition::IsInDirection(tb, rb, tref, kTolerance))
            continue;
        Piner* m = members ? members->Get(Rb) : nullptr;
        if (m && IsVariable(child)) {
            minSize += m->minimalSize[a];
        } else if (ColliderPosition::IsChainedBondedInSource(T, Rb, c, tref, kTolerance)) {
            minSize = std::max(minSize, GetMinSize(Rb, tref, 0, passed) + rb.size[a]);
        } else {
            Vector3 far = ColliderPosition::GetBoundedPosition(rb, ColliderPosition::GetOppositeRef(tref));
            minSize = std::max(minSize, std::fabs((e - far)[a]));
        }
    }
    return minSize;
}

// ---------------------------------------------------------------------------

namespace {

const char* Word(R side) {
    switch (side) {
        case R::Right: return "droit";
        case R::Left: return "gauche";
        case R::Top: return "haut";
        case R::Bottom: return "bas";
        default: return "";
    }
}

std::string NameOf(const BoxCollider* b) { return b ? b->node()->name() : std::string(); }

}  // namespace

void Piner::DebugPinables() {
    for (R side : {R::Top, R::Bottom, R::Left, R::Right}) DebugPinables(side);
}

void Piner::DebugPinables(Ref corner) {
    if (!debug) return;
    Node* t = Target.get();
    Pinables* list = GetPinables(corner);
    if (!t || !list || list->empty()) return;
    std::string word = Word(corner);
    Debugger::Log("ANALYSE bord " + word + " : Dans " + t->name() + " :", t);
    for (const Pinable& p : *list)
        if (p.first.get() && p.second.get())
            Debugger::Log(" - " + word + " de " + NameOf(p.first.get()) + " collé à " + NameOf(p.second.get()));
}

void Piner::DebugChainMembers() {
    for (R side : {R::Top, R::Bottom, R::Left, R::Right}) DebugChainMembers(side);
}

void Piner::DebugChainMembers(Ref corner) {
    if (!debug) return;
    Node* t = Target.get();
    ChainMembers* members = GetChainMembers(corner);
    if (!t || !members || members->empty()) return;
    std::string word = Word(corner);
    Debugger::Log("CHAINE bord " + word + " : Dans " + t->name() + " :", t);
    for (const auto& [box, m] : members->entries())
        if (BoxCollider* b = box.get())
            Debugger::Log(Cat(" - ", NameOf(b), " chainé par le ", word, " : ", m->sizeableLenght, " / ",
                              m->chainLenght),
                          b->node());
}

ENGINE_TYPE(Piner, engine::NoBase) {
    r.field("Target", &Piner::Target)
        .field("col", &Piner::col)
        .field("x", &Piner::x)
        .field("y", &Piner::y)
        .field("z", &Piner::z)
        .field("minimalSize", &Piner::minimalSize)
        .staticField("lowestSize", &Piner::lowestSize)
        .field("colliderRef", &Piner::colliderRef)
        .field("debug", &Piner::debug)
        .field("sizeableLenght", &Piner::sizeableLenght)
        .field("chainLenght", &Piner::chainLenght)
        .method("InitMinimalSize", &Piner::InitMinimalSize)
        .method("DebugPinables", static_cast<void (Piner::*)()>(&Piner::DebugPinables))
        .method("DebugChainMembers", static_cast<void (Piner::*)()>(&Piner::DebugChainMembers));
}

}  // namespace Brelum
