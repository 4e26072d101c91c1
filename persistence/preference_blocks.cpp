/*
 * Each block's Trig fetches the shared preferences service and reads, stores or deletes one text
 * under the block's key.
 */
#include "persistence/preference_blocks.hpp"

#include "platform/log.hpp"
#include "platform/storage.hpp"
#include "runtime/debugger.hpp"

namespace Brelum {

namespace {
engine::Preferences& prefs() { return engine::Engine::get().service<engine::Preferences>(); }
}  // namespace

void PlayerPrefsManager::Trig() {
    engine::Preferences& p = prefs();
    switch (action) {
        case Action::Get:
            // Looked up first, so an absent key gives an empty value and `hasKey` tells it from a
            // stored empty text.
            hasKey = p.HasKey(key);
            value = hasKey ? p.GetString(key) : std::string();
            if (debug) Debugger::Log("Player Pref Get " + key + " => " + value);
            break;
        case Action::Set:
            // An empty key is skipped, though the debug line is still logged.
            if (!key.empty()) p.SetString(key, value);
            if (debug) Debugger::Log("Player Pref Set " + key + " => " + value);
            break;
        case Action::Delete:
            hasKey = p.HasKey(key);
            if (hasKey) p.DeleteKey(key);
            if (debug) Debugger::Log("Player Pref Delete " + key);
            break;
    }
}

void SaveInfo::Trig() {
    engine::Preferences& p = prefs();
    p.SetString(nom, valeur);
    // Without this call the pair would stay pending; the Set action above leaves writing out to
    // the platform.
    p.Save();
    if (debug) engine::Log::Info("SAVE > " + nom + " = " + valeur);
}

void LoadInfo::Trig() {
    valeur = prefs().GetString(nom, "");
    if (debug) engine::Log::Info("LOAD > " + nom + " = " + valeur);
}

}  // namespace Brelum
