#include "persistence/creator.hpp"

#include "platform/types.hpp"

namespace Brelum {

void Creator::Trig() {
    copy.reset();
    engine::Node* model = original.get();
    if (!model) return;
    engine::Node* c = engine::Node::Instantiate(model, model->parent(), true);
    if (!c) return;
    c->setName(model->name());
    copy = engine::Ref<engine::Node>(c);
}

ENGINE_TYPE(Creator, Function) {
    r.field("original", &Creator::original).field("copy", &Creator::copy).method("Trig", &Creator::Trig);
}

}  // namespace Brelum
