// Identities: a cell's GUID in the application-wide registry, its model
// (the cell it was made from) and the model's successor, and the version
// information that lets the cell be upgraded to a newer layout through the
// recogniser registry.
//
// An identity is registered from its enable step to its destruction. A copy
// arrives with the copied cell's GUID and receives a new one when enabled.
// A model's `upgrade` list is shared by the model and all its instances, so
// emptying it ends the pending upgrade for all of them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/node.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class fractal;

class Identity : public DNA {
public:
    // Shared by a model and its instances: copying the value shares the one list.
    using UpgradeList = engine::List<std::string>;

    std::string guid;
    engine::Ref<Identity> source;
    engine::Ref<Identity> evolution;
    UpgradeList upgrade;
    engine::Ref<fractal> f;
    std::string version;
    std::string nextVersion;

    static std::map<std::string, engine::Ref<Identity>>& guids();
    // A new random GUID: 32 lower-case hexadecimal digits as 8-4-4-4-12.
    static std::string NewGuid();

    void OnEnable() override;
    void OnDestroy() override;

    void RegisterID();
    void AddNewID();
    void UnRegisterID();
    void SetModel(engine::Node* sourceCell, bool autoUpgrade);
    void SetModel(Identity* sourceIdentity, bool autoUpgrade);
    static void SetIdentity(engine::Node* cell, engine::Node* model, bool autoUpgrade);
    bool IsModel() const { return source.get() == this; }
    bool hasUpgrade(bool ofSource) const;
    bool hasEvolution(bool ofSource) const;
    void Upgrade();
    void UpgradeAll();
    static void UpgradeAll(engine::Node* cell);
    bool ApplyUpgrade(const std::string& version, const std::string& nextVersion);
    bool ApplyFilters();
    bool ApplyFilters(const std::vector<std::string>& names);
};

}  // namespace Brelum
