#include "persistence/creator.hpp"

#include "platform/types.hpp"
#include "runtime/check.hpp"

namespace Brelum {

bool Reference::debug = false;

void Creator::Trig() {
    engine::Node* p = Check::isNull(parent) ? nullptr : parent.get();
    engine::Node* at = Check::isNull(copy_position) ? nullptr : copy_position.get();
    copy = engine::Ref<engine::Node>(Create(original.get(), p, at, Offset, x_position, y_position, z_position, false,
                                            force_parent, NG_parent_systemic, identity_conversion, debug));
}

engine::Node* Creator::Create(engine::Node* original, engine::Node* parent, engine::Node* /*copy_position*/,
                              engine::Vector3 /*Offset*/, bool, bool, bool, bool, bool force_parent, bool, bool,
                              bool) {
    if (Check::isNull(original)) return nullptr;
    const bool foreign = parent && !original->IsChildOf(parent);
    engine::Node* root = (parent && (force_parent || foreign)) ? parent : original->parent();
    engine::Node* c = engine::Node::Instantiate(original, nullptr, true);
    if (!c) return nullptr;
    c->setName(original->name());
    c->SetParent(root, true);
    return c;
}

void Creator::SynapticCleanUp(engine::Node*) {}
void Creator::IdentityConversion(engine::Node*) {}
engine::Vector3 Creator::GetPosition(engine::Node*, engine::Node* reference, engine::Vector3 Offset) {
    return reference ? reference->transform()->position() + Offset : Offset;
}

void CreatorList::Trig() {}
void CreatorList::SynapticCleanUp() {}
void Copyer::Trig() {}

std::vector<Trigger*> Reference::GetConnectedLinks(engine::Node*) { return {}; }
void Reference::RestoreNullReferences(engine::Object*, engine::Object*, const engine::TypeInfo*) {}

ENGINE_TYPE(Creator, Function) {
    r.field("parent", &Creator::parent)
        .field("original", &Creator::original)
        .field("copy", &Creator::copy)
        .field("Offset", &Creator::Offset)
        .field("copy_position", &Creator::copy_position)
        .field("x_position", &Creator::x_position)
        .field("y_position", &Creator::y_position)
        .field("z_position", &Creator::z_position)
        .field("constantScale", &Creator::constantScale)
        .field("force_parent", &Creator::force_parent)
        .field("NG_parent_systemic", &Creator::NG_parent_systemic)
        .field("identity_conversion", &Creator::identity_conversion)
        .method("Trig", &Creator::Trig);
}

ENGINE_TYPE(CreatorList, Function) {
    r.field("original", &CreatorList::original)
        .field("copy", &CreatorList::copy)
        .field("copy_position", &CreatorList::copy_position)
        .field("position", &CreatorList::position)
        .method("Trig", &CreatorList::Trig)
        .method("SynapticCleanUp", &CreatorList::SynapticCleanUp);
}

ENGINE_TYPE(Copyer, Function) {
    r.field("original", &Copyer::original).field("copy", &Copyer::copy).method("Trig", &Copyer::Trig);
}

}  // namespace Brelum
