/*
 * Runs the preference blocks against the engine's key store: one block gets, sets or deletes a key
 * chosen by its action field, and a pair saves a value and loads it back. Each test fills in a
 * block's fields, calls Trig, then reads the result from the fields, the store or the log. Stored
 * values live in the data folder, which lets a second engine read what the first one wrote.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "persistence/preference_blocks.hpp"
#include "platform/node.hpp"
#include "platform/storage.hpp"
#include "platform/types.hpp"
#include "support.hpp"

using namespace Brelum;

namespace {

struct Preferences : pt::PersistenceTest {
    PlayerPrefsManager* manager() {
        auto* m = engine::Node::Create("prefs")->AddComponent<PlayerPrefsManager>();
        m->debug = true;
        return m;
    }
};

}  // namespace

TEST_F(Preferences, GetSetAndDeleteOneKey) {
    auto* m = manager();
    m->action = PlayerPrefsManager::Action::Set;
    m->key = "color";
    m->value = "blue";
    m->Trig();
    EXPECT_TRUE(log.contains("Player Pref Set color => blue"));

    m->action = PlayerPrefsManager::Action::Get;
    // A value that differs from the stored one proves that Get overwrites the field.
    m->value = "stale";
    m->Trig();
    EXPECT_TRUE(m->hasKey);
    EXPECT_EQ(m->value, "blue");
    EXPECT_TRUE(log.contains("Player Pref Get color => blue"));

    // An absent key reads as empty, not as the earlier value.
    m->key = "absent";
    m->Trig();
    EXPECT_FALSE(m->hasKey);
    EXPECT_EQ(m->value, "");

    // Set with an empty key stores nothing but still logs.
    m->action = PlayerPrefsManager::Action::Set;
    m->key = "";
    m->value = "x";
    log.clear();
    m->Trig();
    EXPECT_FALSE(eng.service<engine::Preferences>().HasKey(""));
    EXPECT_TRUE(log.contains("Player Pref Set  => x"));

    // Delete: absent keys change nothing; present ones go.
    m->action = PlayerPrefsManager::Action::Delete;
    m->key = "absent";
    m->Trig();
    EXPECT_FALSE(m->hasKey);
    EXPECT_TRUE(eng.service<engine::Preferences>().HasKey("color"));
    m->key = "color";
    m->Trig();
    // hasKey tells whether the key existed before the delete, so it is true here although the
    // store no longer holds the key.
    EXPECT_TRUE(m->hasKey);
    EXPECT_FALSE(eng.service<engine::Preferences>().HasKey("color"));
    EXPECT_TRUE(log.contains("Player Pref Delete color"));
}

TEST_F(Preferences, SavedInfoIsReadBackAfterARestart) {
    {
        auto* save = engine::Node::Create("save")->AddComponent<SaveInfo>();
        save->debug = true;
        save->nom = "user";
        save->valeur = "Ana";
        save->Trig();
        EXPECT_TRUE(log.contains("SAVE > user = Ana"));
        // The platform's line has no frame column.
        EXPECT_FALSE(log.contains("| SAVE"));
    }
    // A new run of the application: a fresh engine over the same data folder.
    {
        engine::Engine second;
        // The root must point at the first engine's folder before LoadInfo runs, or "user" would
        // not be found.
        second.service<engine::Storage>().setRoot(root.path.string());
        auto* load = engine::Node::Create("load")->AddComponent<LoadInfo>();
        load->debug = true;
        load->nom = "user";
        load->Trig();
        EXPECT_EQ(load->valeur, "Ana");
        EXPECT_TRUE(log.contains("LOAD > user = Ana"));
        load->nom = "nobody";
        // Loading an absent name must clear this text, so a caller cannot mistake an old value for
        // a loaded one.
        load->valeur = "kept?";
        load->Trig();
        EXPECT_EQ(load->valeur, "");
    }
}

TEST_F(Preferences, BlocksAreAuthoredByName) {
    auto* c = engine::Node::Create("n")->AddComponent(engine::Types::Find("Brelum.PlayerPrefsManager"));
    ASSERT_NE(c, nullptr);
    // The enum is passed by number: 1 is Set, as the stored "v" shows after Trig.
    EXPECT_TRUE(engine::Types::Set(c, "action", engine::Value::Enum(engine::TypeOf<PlayerPrefsManager::Action>(), 1)));
    EXPECT_TRUE(engine::Types::Set(c, "key", std::string("k")));
    EXPECT_TRUE(engine::Types::Set(c, "value", std::string("v")));
    engine::Types::Invoke(c, "Trig");
    EXPECT_EQ(eng.service<engine::Preferences>().GetString("k"), "v");
    EXPECT_NE(engine::Types::Find("Brelum.SaveInfo"), nullptr);
    EXPECT_NE(engine::Types::Find("Brelum.LoadInfo"), nullptr);
}
