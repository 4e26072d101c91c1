// Asset kinds and value structures the engine offers beside its core ones:
// fonts (the engine's own and the text package's font asset), the physics
// material of colliders, integer vectors, animation curves and colour
// gradients. They carry only what scenes author on them; the headless
// engine draws no glyph and simulates no friction.
#pragma once

#include <string>
#include <vector>

#include "platform/math.hpp"
#include "platform/render.hpp"

namespace engine {

// The engine's font: a named typeface.
class Font : public Asset {
public:
    static Font* Create(std::string name = "Font");
    int fontSize = 0;
};

// The text package's font asset: a typeface prepared for its text components.
class TextFontAsset : public Asset {
public:
    static TextFontAsset* Create(std::string name = "FontAsset");
    float pointSize = 0;
};

// Surface friction and bounce of colliders.
class PhysicMaterial : public Asset {
public:
    static PhysicMaterial* Create(std::string name = "PhysicMaterial");
    float dynamicFriction = 0.6f, staticFriction = 0.6f, bounciness = 0;
};

struct Vector2Int {
    int x = 0, y = 0;
    bool operator==(const Vector2Int&) const = default;
};
struct Vector3Int {
    int x = 0, y = 0, z = 0;
    bool operator==(const Vector3Int&) const = default;
};

// One key of an animation curve.
struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
    bool operator==(const Keyframe&) const = default;
};

// A curve through its keys (shared, as the engine's curve objects are).
class AnimationCurve {
public:
    std::vector<Keyframe> keys;
    int length() const { return static_cast<int>(keys.size()); }
    // The value at `time`: linear between keys, held before the first and after the last.
    float Evaluate(float time) const;
};

struct GradientColorKey {
    Color color;
    float time = 0;
    bool operator==(const GradientColorKey&) const = default;
};
struct GradientAlphaKey {
    float alpha = 1, time = 0;
    bool operator==(const GradientAlphaKey&) const = default;
};

// A colour gradient through colour and alpha keys.
class Gradient {
public:
    std::vector<GradientColorKey> colorKeys;
    std::vector<GradientAlphaKey> alphaKeys;
};

}  // namespace engine
