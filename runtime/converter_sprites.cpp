// Icons of types: sprite resources named after the type they show.
#include "platform/log.hpp"
#include "platform/resources.hpp"
#include "platform/types.hpp"
#include "runtime/converter.hpp"

namespace Brelum {

// Looks an icon up by resource name and falls back to one shared default. A null type goes
// straight to that default; without a current resource store the result is null and nothing is
// logged.
engine::Sprite* Converter::Type2Sprite(const engine::TypeInfo* type) {
    engine::Resources* res = engine::Resources::current();
    if (!res) return nullptr;
    if (type) {
        const std::string name = type->isEnum() ? engine::Types::Int32()->fullName() : type->fullName();
        if (engine::Sprite* s = res->LoadSprite(name)) return s;
        if (debug) engine::Log::Warning(type->name());
    }
    if (engine::Sprite* s = res->LoadSprite("unknown")) return s;
    engine::Log::Error("Inspector - The default sprite is not found");
    return nullptr;
}

}  // namespace Brelum
