/*
 * Guards and forwards recogniser requests to the installed back end, resolves recogniser names to
 * types, and runs a filter over a cell list. An Analyzer is filled by InitList and then worked
 * through by ApplyFilter.
 */
#include "recognisers/conf.hpp"

#include "runtime/debugger.hpp"
#include "runtime/typing.hpp"

namespace Brelum::Analytics {

const engine::TypeInfo* Conf::GetFilterType(const std::string& name, bool debug) {
    if (const engine::TypeInfo* t = Typing::GetType(name)) return t;
    static const std::string others = ".Others";
    // The strict size test keeps a bare ".Others" from being cut to an empty name; "Box.Others" is
    // looked up again as "Box".
    if (name.size() > others.size() && name.compare(name.size() - others.size(), others.size(), others) == 0)
        if (const engine::TypeInfo* t = Typing::GetType(name.substr(0, name.size() - others.size()))) return t;
    if (debug) Debugger::LogError("Undefined filter " + name);
    return nullptr;
}

std::shared_ptr<Recogniser> Conf::Get(engine::Node* cell, const engine::TypeInfo* type) {
    if (!backend || !engine::IsAlive(cell) || !type) return nullptr;
    return backend->Get(cell, type);
}

std::shared_ptr<Recogniser> Conf::Upgrade(engine::Node* cell, const engine::TypeInfo* currentType,
                                          const engine::TypeInfo* upgradeType) {
    if (!engine::IsAlive(cell)) return nullptr;
    if (!backend) return nullptr;
    // Null types are passed on to the back end here, whereas Get answers none for a null type.
    return backend->Upgrade(cell, currentType, upgradeType);
}

void Analyzer::InitList(const std::vector<engine::Node*>& cells, bool recursive) {
    // An early return leaves the present list as it is. Otherwise it is rebuilt without removing
    // duplicates, so a cell given together with its ancestor can appear twice.
    if (cells.empty() || !recursive) return;
    list.clear();
    for (engine::Node* c : cells)
        if (engine::IsAlive(c)) c->ForEachInSubtree([&](engine::Node* n) { list.emplace_back(n); }, all);
}

bool Analyzer::ApplyFilter() {
    bool any = false;
    // Taken first: a conversion may replace or destroy cells of the list.
    std::vector<engine::Ref<engine::Node>> cells = list;
    for (auto& r : cells) {
        engine::Node* c = r.get();
        if (!c || !activeFilter) continue;
        // There is no early exit: the remaining cells are still processed after one has passed.
        if (activeFilter(*this, c)) any = true;
    }
    return any;
}

void Design::OnEnable() {
    DNA::OnEnable();
    designCell = node();
}

}  // namespace Brelum::Analytics

namespace Brelum::Analytics {
ENGINE_TYPE(Design, DNA) { r.namespaceName("Brelum.Analytics"); }
}  // namespace Brelum::Analytics
