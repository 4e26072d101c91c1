// Sprites written in a scene file as their size: a picture renderer that is
// measured by what it shows gets a sprite of that size; a bad size names its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/render.hpp"
#include "platform/scene_file.hpp"

using namespace engine;

// Loads small scene texts through SceneFile::LoadText and checks what a sprite written as a bare
// [width, height] becomes. The first test reads the built sprite and then the renderer's bounds,
// which also take in the node's scale: width 4 under an x scale of 2 gives 8, still centred on 0.
// The other test feeds malformed forms and expects a false return, an error that starts with the
// file name and the path to the faulty value, and a scene left without roots.
TEST(SceneFileSprites, ASpriteSizeGivesARendererItsBounds) {
    Engine eng;
    std::string err;
    std::vector<Node*> roots;
    ASSERT_TRUE(SceneFile::LoadText(R"({"cells": [{"name": "View", "transform": {"scale": [2, 1, 1]},
        "components": [{"type": "engine.SpriteRenderer", "fields": {"sprite": {"sprite": [4, 5.5], "name": "Sky"}}}]}]})",
                                    "sprite.json", err, &roots))
        << err;
    ASSERT_EQ(roots.size(), 1u);
    auto* r = roots[0]->GetComponent<SpriteRenderer>();
    ASSERT_NE(r->sprite(), nullptr);
    EXPECT_EQ(r->sprite()->texture(), nullptr);
    EXPECT_EQ(r->sprite()->name(), "Sky");
    EXPECT_FLOAT_EQ(r->sprite()->bounds().size.x, 4);
    EXPECT_FLOAT_EQ(r->sprite()->bounds().size.y, 5.5f);
    EXPECT_FLOAT_EQ(r->bounds().size.x, 8);
    EXPECT_FLOAT_EQ(r->bounds().center.x, 0);
}

TEST(SceneFileSprites, ABadSpriteSizeIsRefused) {
    // The path in a message goes as deep as the fault: a bad side names its index, such as
    // sprite[1] for -1, a wrong shape names the member, and an extra or repeated key names the
    // enclosing object.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"sprite": [0, 5]})", "bad.json: cells[0].components[0].fields.sprite.sprite[0]: a sprite side must be above 0"},
        {R"({"sprite": [4, -1]})", "bad.json: cells[0].components[0].fields.sprite.sprite[1]: a sprite side must be above 0"},
        {R"({"sprite": [4, 2e6]})", "bad.json: cells[0].components[0].fields.sprite.sprite[1]: a sprite side must be above 0"},
        {R"({"sprite": [4]})", "bad.json: cells[0].components[0].fields.sprite.sprite: expected a sprite size [width, height]"},
        {R"({"sprite": "big"})", "bad.json: cells[0].components[0].fields.sprite.sprite: expected a sprite size [width, height]"},
        {R"({"sprite": [1, 1], "more": 1})", "bad.json: cells[0].components[0].fields.sprite: expected a reference"},
        {R"({"sprite": [1, 1], "name": 7})", "bad.json: cells[0].components[0].fields.sprite.name: expected a text"},
        {R"({"sprite": [1, 1], "sprite": [2, 2]})", "bad.json: cells[0].components[0].fields.sprite: duplicate key 'sprite'"},
    };
    for (const auto& [value, msg] : cases) {
        SCOPED_TRACE(value);
        // A fresh engine for the case makes the root count below speak for this load alone.
        Engine eng;
        std::string err;
        const std::string text = std::string(R"({"cells": [{"components": [{"type": "engine.SpriteRenderer", "fields": {"sprite": )") +
                                 value + "}}]}]}";
        EXPECT_FALSE(SceneFile::LoadText(text, "bad.json", err));
        // rfind with start 0 can match at the beginning only, so this is a prefix test; text after
        // the expected message is allowed.
        EXPECT_EQ(err.rfind(msg, 0), 0u) << err;
        EXPECT_EQ(eng.activeScene()->rootCount(), 0);
    }
    // Only members that take a sprite accept the form.
    Engine eng;
    // The same valid size given to sharedMaterial must fail, because there the object is read as
    // an ordinary reference.
    std::string err;
    EXPECT_FALSE(SceneFile::LoadText(
        R"({"cells": [{"components": [{"type": "engine.SpriteRenderer", "fields": {"sharedMaterial": {"sprite": [1, 1]}}}]}]})",
        "bad.json", err));
    EXPECT_NE(err.find("expected a reference"), std::string::npos) << err;
}
