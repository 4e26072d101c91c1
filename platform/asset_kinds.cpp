/*
 * Creates named assets, evaluates animation curves and describes the document's asset kinds,
 * vectors, curves and gradients to the engine's type registry. A Create call asks the Assets
 * service of Engine::get() for the object and then names it. The registered factories go through
 * the same Create calls, so an object made from its type description comes from that service too
 * and bears the default name.
 */
#include "platform/asset_kinds.hpp"

#include "platform/engine.hpp"
#include "platform/types.hpp"

namespace engine {

Font* Font::Create(std::string name) {
    Font* f = Engine::get().service<Assets>().create<Font>();
    f->setName(std::move(name));
    return f;
}

TextFontAsset* TextFontAsset::Create(std::string name) {
    TextFontAsset* f = Engine::get().service<Assets>().create<TextFontAsset>();
    f->setName(std::move(name));
    return f;
}

PhysicMaterial* PhysicMaterial::Create(std::string name) {
    PhysicMaterial* m = Engine::get().service<Assets>().create<PhysicMaterial>();
    m->setName(std::move(name));
    return m;
}

// Expects keys in ascending time, because the scan stops at the first key not earlier than `time`
// and nothing here sorts them. Tangents play no part. Where two keys share a time, that exact time
// gives the earlier key's value and later times start from the later key.
float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Keyframe &a = keys[i - 1], &b = keys[i];
        if (time <= b.time) {
            float span = b.time - a.time;
            // Keys (0, 10) and (2, 20) at time 0.5 give 10 + 10 * 0.5 / 2 = 12.5.
            return span > 0 ? a.value + (b.value - a.value) * (time - a.time) / span : b.value;
        }
    }
    return keys.back().value;
}

ENGINE_TYPE(Font, Asset) {
    r.field("fontSize", &Font::fontSize).factory([] { return Value(Font::Create()); });
}
ENGINE_TYPE(TextFontAsset, Asset) {
    r.field("pointSize", &TextFontAsset::pointSize).factory([] { return Value(TextFontAsset::Create()); });
}
ENGINE_TYPE(PhysicMaterial, Asset) {
    r.field("dynamicFriction", &PhysicMaterial::dynamicFriction)
        .field("staticFriction", &PhysicMaterial::staticFriction)
        .field("bounciness", &PhysicMaterial::bounciness)
        .factory([] { return Value(PhysicMaterial::Create()); });
}
ENGINE_TYPE(Vector2Int, NoBase) {
    r.valueType().field("x", &Vector2Int::x).field("y", &Vector2Int::y);
}
ENGINE_TYPE(Vector3Int, NoBase) {
    r.valueType().field("x", &Vector3Int::x).field("y", &Vector3Int::y).field("z", &Vector3Int::z);
}
ENGINE_TYPE(Keyframe, NoBase) {
    r.valueType()
        .field("time", &Keyframe::time)
        .field("value", &Keyframe::value)
        .field("inTangent", &Keyframe::inTangent)
        .field("outTangent", &Keyframe::outTangent);
}
ENGINE_TYPE(AnimationCurve, NoBase) {
    // The length is computed from keys, so it is registered through its method and not as a stored
    // field.
    r.field("keys", &AnimationCurve::keys).property("length", &AnimationCurve::length);
}
ENGINE_TYPE(GradientColorKey, NoBase) {
    r.valueType().field("color", &GradientColorKey::color).field("time", &GradientColorKey::time);
}
ENGINE_TYPE(GradientAlphaKey, NoBase) {
    r.valueType().field("alpha", &GradientAlphaKey::alpha).field("time", &GradientAlphaKey::time);
}
ENGINE_TYPE(Gradient, NoBase) {
    r.field("colorKeys", &Gradient::colorKeys).field("alphaKeys", &Gradient::alphaKeys);
}

}  // namespace engine
