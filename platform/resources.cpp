/*
 * Keeps references to objects and templates under their names and looks them up again, answering
 * null when nothing fits.
 */
#include "platform/resources.hpp"

#include "platform/types.hpp"

namespace engine {

void Resources::Add(const std::string& name, Object* object) {
    if (object) objects_.emplace(name, Ref<Object>(object));
}

Object* Resources::Load(const std::string& name, const TypeInfo* type) const {
    auto fits = [type](Object* o) {
        if (!IsAlive(o)) return false;
        const TypeInfo* t = o->typeInfo();
        return !type || (t && t->isAssignableTo(type));
    };
    auto [b, e] = objects_.equal_range(name);
    // Objects that share the name are tried in the order they were added, before the sprite of
    // that name.
    for (auto it = b; it != e; ++it)
        if (Object* o = it->second.get(); fits(o)) return o;
    if (Sprite* s = LoadSprite(name); s && fits(s)) return s;
    return nullptr;
}

void Resources::AddTemplate(const std::string& name, Node* cell) {
    if (!IsAlive(cell)) return;
    cell->SetActive(false);
    // A later template of the same name replaces the earlier one.
    templates_[name] = Ref<Node>(cell);
}

Node* Resources::LoadTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second.get();
}

}  // namespace engine
