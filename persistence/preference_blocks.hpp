// Blocks over the platform's stored key-value preferences (texts that outlive
// the application).
//
//   PlayerPrefsManager  gets, sets or deletes one key, as its `action` says;
//                       its lines go through the diagnostic log
//   SaveInfo            stores a name/value pair and has the platform write the
//                       preferences out at once
//   LoadInfo            reads a value by name (the empty text when absent)
//
// SaveInfo and LoadInfo write their debug lines ("SAVE > name = value",
// "LOAD > name = value") straight to the platform's information log, without
// the frame column.
#pragma once

#include <string>

#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class PlayerPrefsManager : public Function {
public:
    enum class Action { Get = 0, Set = 1, Delete = 2 };

    Action action = Action::Get;
    std::string key;
    std::string value;    // read (Get) or to write (Set)
    bool hasKey = false;  // the key existed when last looked up

    void Trig() override;
};

class SaveInfo : public Function {
public:
    std::string nom;
    std::string valeur;
    void Trig() override;
};

class LoadInfo : public Function {
public:
    std::string nom;
    std::string valeur;
    void Trig() override;
};

ENGINE_ENUM(PlayerPrefsManager::Action) {
    r.value("Get", PlayerPrefsManager::Action::Get)
        .value("Set", PlayerPrefsManager::Action::Set)
        .value("Delete", PlayerPrefsManager::Action::Delete);
}
ENGINE_TYPE(PlayerPrefsManager, Function) {
    r.field("action", &PlayerPrefsManager::action)
        .field("key", &PlayerPrefsManager::key)
        .field("value", &PlayerPrefsManager::value)
        .field("hasKey", &PlayerPrefsManager::hasKey)
        .method("Trig", &PlayerPrefsManager::Trig);
}
ENGINE_TYPE(SaveInfo, Function) {
    r.field("nom", &SaveInfo::nom).field("valeur", &SaveInfo::valeur).method("Trig", &SaveInfo::Trig);
}
ENGINE_TYPE(LoadInfo, Function) {
    r.field("nom", &LoadInfo::nom).field("valeur", &LoadInfo::valeur).method("Trig", &LoadInfo::Trig);
}

}  // namespace Brelum
