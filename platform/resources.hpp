// Resources packaged with the application, found by name: sprites (named
// after what they show), text resources (named without extension), other
// engine objects (materials, meshes, textures ...) by name and type, and
// templates: cells kept out of the scene that are loaded by name.
//
// The engine's built-in resources (its default materials, sprites, primitive
// meshes) cannot be loaded by name themselves; each one that files may name
// has a carrier template in the resource folder that bears the resource's own
// name and holds it in one of its components (a mesh filter's mesh, an
// image's sprite, a renderer's material).
//
// Headless: the player and tests register them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/render.hpp"

namespace engine {

class TypeInfo;

class Resources : public Service {
public:
    void AddSprite(const std::string& name, Sprite* sprite) { sprites_[name] = Ref<Sprite>(sprite); }
    void AddText(const std::string& name, std::string text) { texts_[name] = std::move(text); }
    // The sprite of that name; null when there is none (or it was destroyed).
    Sprite* LoadSprite(const std::string& name) const {
        auto it = sprites_.find(name);
        return it == sprites_.end() ? nullptr : it->second.get();
    }
    std::optional<std::string> LoadText(const std::string& name) const {
        auto it = texts_.find(name);
        if (it == texts_.end()) return std::nullopt;
        return it->second;
    }

    // Any engine object kept under a name (several objects may share one name).
    void Add(const std::string& name, Object* object);
    // The first live object of that name whose type is `type` or derives from it
    // (any type when null); sprites added with AddSprite count too. Null when none.
    Object* Load(const std::string& name, const TypeInfo* type) const;

    // A template: a cell kept in the resource folder. It is deactivated, so it
    // runs nothing and name searches pass it by; loading it gives the cell itself.
    void AddTemplate(const std::string& name, Node* cell);
    // The template of that name; null when there is none.
    Node* LoadTemplate(const std::string& name) const;

    // The current engine's resources (null without an engine).
    static Resources* current() {
        Engine* e = Engine::current();
        return e ? &e->service<Resources>() : nullptr;
    }

private:
    std::map<std::string, Ref<Sprite>> sprites_;
    std::map<std::string, std::string> texts_;
    std::multimap<std::string, Ref<Object>> objects_;
    std::map<std::string, Ref<Node>> templates_;
};

}  // namespace engine
