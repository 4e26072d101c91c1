#include "recognisers/triggers.hpp"

#include <unordered_set>

#include "platform/types.hpp"
#include "runtime/fractal.hpp"
#include "runtime/trigger.hpp"

namespace Brelum::Analytics {

namespace {

// Both walks, over an explicit stack so that a chain of any length is walked
// without deep calls. Each frame walks the triggers of one cell's subtree and,
// for the trigger being visited, its nerves and stimulators.
void Walk(engine::Node* start, std::vector<Trigger*>& list, bool onlyVisible) {
    if (!engine::IsAlive(start)) return;
    struct Frame {
        std::vector<engine::Ref<Trigger>> triggers;
        std::size_t next = 0;
        std::vector<engine::Ref<Function>> blocks;  // of the trigger last visited
        std::size_t nextBlock = 0;
        bool expanded = false;  // the frame's cell carries an expanded fractal
    };
    std::unordered_set<const Trigger*> seen(list.begin(), list.end());
    std::vector<Frame> stack;
    auto push = [&](engine::Node* cell) {
        Frame f;
        for (Trigger* t : cell->GetComponentsInChildren<Trigger>(false)) f.triggers.emplace_back(t);
        if (onlyVisible)
            if (fractal* fr = cell->GetComponent<fractal>()) f.expanded = fr->IsExpanded();
        stack.push_back(std::move(f));
    };
    push(start);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextBlock < top.blocks.size()) {
            Function* b = top.blocks[top.nextBlock++].get();
            if (!b) continue;
            engine::Node* cell = b->node();
            if (onlyVisible && !top.expanded) {
                fractal* fr = cell->GetComponent<fractal>();
                if (!fr || !fr->active) continue;
            }
            push(cell);  // `top` is not used after this
            continue;
        }
        if (top.next < top.triggers.size()) {
            Trigger* t = top.triggers[top.next++].get();
            if (!t || !seen.insert(t).second) continue;
            list.push_back(t);
            top.blocks.clear();
            for (Function* b : isTrigger::GetInOutFunctions(t)) top.blocks.emplace_back(b);
            top.nextBlock = 0;
            continue;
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
