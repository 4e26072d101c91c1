#include "recognisers/triggers.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/types.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

namespace Brelum::Analytics {

namespace {

// Both walks, over an explicit stack so that a chain of any length is walked
// without deep calls. Each frame walks the triggers of one cell's subtree and,
// for the trigger being visited, its nerves and stimulators.
//
// Walking a cell again adds only what its subtree holds beyond the list:
// - a cell whose walk has ended has every trigger of its subtree listed, so
//   it is not walked again;
// - a cell whose walk is still under way lists its remaining triggers at once
//   (as the recursive definition does): the new frame shares the subtree's
//   trigger list and starts where the latest frame of that cell stands, every
//   entry before it being listed already.
void Walk(engine::Node* start, std::vector<Trigger*>& list, bool onlyVisible) {
    if (!engine::IsAlive(start)) return;
    // The walk runs no callback and changes nothing, so it holds plain pointers.
    struct Frame {
        engine::Node* cell = nullptr;
        std::size_t next = 0, end = 0;   // the subtree's triggers: arena[next, end)
        std::size_t base = 0;                 // where the frame's run of `blocks` starts
        std::size_t block = 0, blockEnd = 0;  // the blocks of the trigger last visited: blocks[block, blockEnd)
        bool expanded = false;           // the frame's cell carries an expanded fractal
        std::size_t previous = 0;        // the cell's frame below this one, plus 1; 0: none
    };
    std::vector<Trigger*> arena;  // every walked cell's subtree triggers, one run each
    std::vector<Function*> blocks;  // the blocks of the triggers being visited, one run a frame
    std::unordered_set<const Trigger*> seen(list.begin(), list.end());
    std::vector<Frame> stack;
    std::unordered_set<const engine::Node*> done;
    std::unordered_map<const engine::Node*, std::size_t> walking;  // cell -> its latest frame, plus 1
    auto push = [&](engine::Node* cell) {
        if (done.count(cell)) return;
        Frame f;
        f.cell = cell;
        std::size_t& latest = walking[cell];
        if (latest) {
            const Frame& under = stack[latest - 1];
            f.next = under.next;
            f.end = under.end;
            f.expanded = under.expanded;
        } else {
            f.next = arena.size();
            cell->ForEachInSubtree(
                [&arena](engine::Node* n) {
                    for (engine::Component* c : n->components())
                        if (engine::IsAlive(c))
                            if (auto* t = engine::detail::ComponentCast<Trigger>(c)) arena.push_back(t);
                },
                false);
            f.end = arena.size();
            if (onlyVisible)
                if (fractal* fr = cell->GetComponent<fractal>()) f.expanded = fr->IsExpanded();
        }
        f.base = f.block = f.blockEnd = blocks.size();
        f.previous = latest;
        latest = stack.size() + 1;
        stack.push_back(f);
    };
    push(start);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.block < top.blockEnd) {
            Function* b = blocks[top.block++];
            if (!engine::IsAlive(b)) continue;
            engine::Node* cell = b->node();
            if (onlyVisible && !top.expanded) {
                fractal* fr = cell->GetComponent<fractal>();
                if (!fr || !fr->active) continue;
            }
            push(cell);  // `top` is not used after this
            continue;
        }
        if (top.next < top.end) {
            Trigger* t = arena[top.next++];
            if (!engine::IsAlive(t) || !seen.insert(t).second) continue;
            list.push_back(t);
            // The top frame's run is the last of `blocks`: this trigger's blocks replace it.
            blocks.resize(top.base);
            top.block = top.base;
            for (const auto& r : std::as_const(t->nerves)) blocks.push_back(r.get());
            for (const auto& r : t->stimulators) blocks.push_back(r.get());
            top.blockEnd = blocks.size();
            continue;
        }
        blocks.resize(top.base);
        if (top.previous == 0) {
            done.insert(top.cell);
            walking.erase(top.cell);
        } else {
            walking[top.cell] = top.previous;
        }
        stack.pop_back();
    }
}

}  // namespace

std::shared_ptr<isTrigger> isTrigger::Recognise(engine::Node* cell) {
    Trigger* t = engine::IsAlive(cell) ? cell->GetComponent<Trigger>() : nullptr;
    if (!t) return nullptr;
    auto r = std::make_shared<isTrigger>();
    r->cell = engine::Ref<engine::Node>(cell);
    r->component = engine::Ref<Trigger>(t);
    return r;
}

std::vector<Trigger*> isTrigger::GetChainedTriggers(engine::Node* target, bool onlyVisible, bool debug) {
    std::vector<Trigger*> list;
    if (onlyVisible)
        GetChainedTriggers(target, list, debug);
    else
        GetAllChainedTriggers(target, list, debug);
    return list;
}

void isTrigger::GetAllChainedTriggers(engine::Node* target, std::vector<Trigger*>& list, bool) {
    Walk(target, list, false);
}

void isTrigger::GetChainedTriggers(engine::Node* target, std::vector<Trigger*>& list, bool) {
    Walk(target, list, true);
}

std::vector<Function*> isTrigger::GetInOutFunctions(const Trigger* trigger) {
    std::vector<Function*> out;
    if (!engine::IsAlive(trigger)) return out;
    out.reserve(trigger->nerves.size() + trigger->stimulators.size());
    for (const auto& r : trigger->nerves) out.push_back(r.get());
    for (const auto& r : trigger->stimulators) out.push_back(r.get());
    return out;
}

ENGINE_TYPE(isTrigger, engine::NoBase) { r.namespaceName("Brelum.Analytics"); }

}  // namespace Brelum::Analytics
