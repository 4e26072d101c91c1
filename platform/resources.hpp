// Resources packaged with the application, found by name: sprites (named
// after what they show) and text resources (named without extension).
// Headless: the player and tests register them.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/engine.hpp"
#include "platform/render.hpp"

namespace engine {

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
    // The current engine's resources (null without an engine).
    static Resources* current() {
        Engine* e = Engine::current();
        return e ? &e->service<Resources>() : nullptr;
    }

private:
    std::map<std::string, Ref<Sprite>> sprites_;
    std::map<std::string, std::string> texts_;
};

}  // namespace engine
