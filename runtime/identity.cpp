#include "runtime/identity.hpp"

#include <cstdio>
#include <random>

#include "recognisers/conf.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"

namespace Brelum {

std::map<std::string, engine::Ref<Identity>>& Identity::guids() {
    static std::map<std::string, engine::Ref<Identity>> m;
    return m;
}

std::string Identity::NewGuid() {
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uint64_t hi = gen(), lo = gen();
    // Random (version 4) layout.
    hi = (hi & ~0xF000ull) | 0x4000ull;
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

void Identity::OnEnable() {
    DNA::OnEnable();
    RegisterID();
    if (Check::isNull(f.get())) f = node()->GetComponent<fractal>();
    if (fractal* fr = f.get(); fr && fr->pattern) source = this;
}

void Identity::OnDestroy() {
    UnRegisterID();
    DNA::OnDestroy();
}

void Identity::RegisterID() {
    if (guid.empty()) {
        AddNewID();
        return;
    }
    auto& m = guids();
    auto it = m.find(guid);
    if (it == m.end() || !it->second.get()) {
        m[guid] = this;
    } else if (it->second.get() != this) {
        AddNewID();  // the cell is a copy: the first registered keeps the GUID
    }
}

void Identity::AddNewID() {
    auto& m = guids();
    do {
        guid = NewGuid();
    } while (m.count(guid) && m[guid].get());
    m[guid] = this;
}

void Identity::UnRegisterID() {
    auto& m = guids();
    auto it = m.find(guid);
    // Only this identity's own entry: a copy destroyed before it was enabled
    // still holds the original's GUID and must not unregister the original.
    if (it != m.end() && (it->second.get() == this || !it->second.get())) m.erase(it);
}

void Identity::SetModel(engine::Node* sourceCell, bool autoUpgrade) {
    if (Check::isNull(sourceCell)) return;
    Identity* id = sourceCell->GetComponent<Identity>();
    if (!id) id = sourceCell->AddComponent<Identity>();
    SetModel(id, autoUpgrade);
}

void Identity::SetModel(Identity* s, bool autoUpgrade) {
    if (Check::isNull(s)) return;
    source = s;
    evolution = s->evolution;
    upgrade = s->upgrade;
    if (autoUpgrade) UpgradeAll();
}

void Identity::SetIdentity(engine::Node* cell, engine::Node* model, bool autoUpgrade) {
    if (Check::isNull(cell)) return;
    Identity* I = cell->GetComponent<Identity>();
    if (!I) I = cell->AddComponent<Identity>();
    Identity* M = Check::isNull(model) ? nullptr : model->GetComponent<Identity>();
    const bool a = autoUpgrade && M && M->IsModel();
    if (M && M->source.get()) {
        I->SetModel(M->source.get(), a);
        return;
    }
    if (M && I->debug)
        Debugger::LogWarning(M->name() + " is set to be the source of " + I->name() + " but is not a Model.", model);
    I->SetModel(model, a);
}

bool Identity::hasUpgrade(bool ofSource) const {
    const Identity* id = ofSource ? source.get() : this;
    return id && !id->upgrade.empty();
}

bool Identity::hasEvolution(bool ofSource) const {
    const Identity* id = ofSource ? source.get() : this;
    return id && id->evolution.get() && id->evolution.get() != id->source.get();
}

void Identity::Upgrade() {
    engine::Node* cell = node();
    Identity* s = source.get();
    if (!s) {
        if (upgrade.empty()) return;
        if (debug) Debugger::LogWarning("UNSAFE AutoUpgrading " + cell->name(), cell);
        if (ApplyUpgrade(version, nextVersion)) {
            if (debug) Debugger::LogWarning("Done, cleaning upgrade list.", cell);
            upgrade.Clear();
        } else if (debug) {
            Debugger::LogError("AutoUpgrade Failed " + cell->name(), cell);
        }
        return;
    }
    if (s->upgrade.empty()) return;
    if (ApplyUpgrade(s->version, s->nextVersion)) {
        if (debug) Debugger::LogWarning("Upgraded from " + s->name(), s->node());
        if (s->hasEvolution(false)) {
            Identity* e = s->evolution.get();
            if (debug) Debugger::Log("-> source evolves to " + e->name(), e->node());
            SetModel(e, true);
        } else if (debug) {
            Debugger::LogWarning("-> no source evolution.", cell);
        }
        return;
    }
    if (s->hasEvolution(false)) {
        // Destroying a cell loses its data: say so whatever the debug flag.
        Debugger::LogError("Upgrade failure, deleting Cell.", "Hasta la vista Baby !", cell);
        engine::Object::DestroyImmediate(cell);
    } else if (debug) {
        Debugger::LogError("Upgrade failure", cell);
    }
}

void Identity::UpgradeAll() { UpgradeAll(node()); }

void Identity::UpgradeAll(engine::Node* cell) {
    if (Check::isNull(cell)) return;
    // The list is taken first: an upgrade may destroy cells of it.
    std::vector<engine::Ref<Identity>> ids;
    for (Identity* id : cell->GetComponentsInChildren<Identity>(false)) ids.emplace_back(id);
    for (auto& r : ids)
        if (Identity* id = r.get()) id->Upgrade();
}

bool Identity::ApplyUpgrade(const std::string& v, const std::string& nv) {
    auto vt = Analytics::Conf::GetFilterType(v, false);
    auto nt = Analytics::Conf::GetFilterType(nv, false);
    if (!vt || !nt) return false;
    return Analytics::Conf::Upgrade(node(), vt, nt) != nullptr;
}

bool Identity::ApplyFilters() { return ApplyUpgrade(version, nextVersion); }

bool Identity::ApplyFilters(const std::vector<std::string>& names) {
    Analytics::Analyzer a;
    a.all = true;
    a.InitList({node()}, true);
    bool any = false;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        a.filter = "Brelum.Analytics." + name;
        a.version = "Upgrade";
        if (a.ApplyFilter()) {
            any = true;
            if (debug) Debugger::Log("Upgrade " + name + " : OK", node());
        } else {
            if (debug) Debugger::LogError("Upgrade " + name + " : KO", node());
            return false;
        }
    }
    return any;
}

}  // namespace Brelum

namespace Brelum {

ENGINE_TYPE(Identity, DNA) {
    r.field("guid", &Identity::guid)
        .field("source", &Identity::source)
        .field("evolution", &Identity::evolution)
        .field("upgrade", &Identity::upgrade)
        .field("f", &Identity::f)
        .field("version", &Identity::version)
        .field("nextVersion", &Identity::nextVersion)
        .method("RegisterID", &Identity::RegisterID)
        .method("AddNewID", &Identity::AddNewID)
        .method("UnRegisterID", &Identity::UnRegisterID)
        .method("IsModel", &Identity::IsModel)
        .method("hasUpgrade", &Identity::hasUpgrade)
        .method("hasEvolution", &Identity::hasEvolution)
        .method("Upgrade", &Identity::Upgrade)
        .method("UpgradeAll", static_cast<void (Identity::*)()>(&Identity::UpgradeAll))
        .method("ApplyFilters", static_cast<bool (Identity::*)()>(&Identity::ApplyFilters));
}

}  // namespace Brelum
