/*
 * Checks that Serializer::isDeprecated matches names whole and by case: "camera" is deprecated,
 * while "Camera", "rigid" and the empty name are not.
 */
#include <gtest/gtest.h>

#include "persistence/serializer.hpp"

TEST(Serializer, DeprecatedShortcutNames) {
    for (const char* n : {"rigidbody", "camera", "renderer", "collider", "particleSystem", "audio"})
        EXPECT_TRUE(Brelum::Serializer::isDeprecated(n)) << n;
    for (const char* n : {"", "Camera", "enabled", "name", "transform", "rigid"})
        EXPECT_FALSE(Brelum::Serializer::isDeprecated(n)) << n;
}
