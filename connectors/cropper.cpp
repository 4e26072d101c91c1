/*
 * Keeps a crop factor and offset and writes them into the material of a picture. Init() limits the
 * factor before applying it, while ApplyCropping() writes the values as they stand and can be
 * repeated after a change.
 */
#include "connectors/cropper.hpp"

#include <algorithm>

#include "platform/types.hpp"

namespace Brelum {

void Cropper::Init() {
    float larger = std::max(croppedFactor.x, croppedFactor.y);
    // Dividing both parts by the larger keeps their ratio: (2, 1) becomes (1, 0.5). Factors up to
    // 1 stay as they are.
    if (larger > 1) croppedFactor = croppedFactor / larger;
    ApplyCropping();
}

engine::SpriteRenderer* Cropper::Picture() const {
    // An assigned renderer wins over the one on the cell itself.
    if (engine::SpriteRenderer* r = spriteRenderer.get()) return r;
    return node() ? node()->GetComponent<engine::SpriteRenderer>() : nullptr;
}

void Cropper::AdaptModel() {
    engine::SpriteRenderer* picture = Picture();
    engine::BoxCollider* model = reference.get();
    if (!picture || !model) return;
    auto* modelRenderer = model->GetComponent<engine::SpriteRenderer>();
    // A sprite the reference box already has is kept.
    if (modelRenderer && !modelRenderer->sprite()) modelRenderer->setSprite(picture->sprite());
}

void Cropper::ApplyCropping() {
    engine::SpriteRenderer* r = Picture();
    // Without a renderer or material nothing is written, and the values wait in the fields for a
    // later call.
    if (!r || !r->sharedMaterial()) return;
    engine::Material* m = r->material();
    m->SetFloat("_CroppedFactorX", croppedFactor.x);
    m->SetFloat("_CroppedFactorY", croppedFactor.y);
    m->SetFloat("_CroppedOffsetX", croppedOffset.x);
    m->SetFloat("_CroppedOffsetY", croppedOffset.y);
}

ENGINE_TYPE(Cropper, DNA) {
    r.field("spriteRenderer", &Cropper::spriteRenderer)
        .field("reference", &Cropper::reference)
        .field("viewport", &Cropper::viewport)
        .field("croppedFactor", &Cropper::croppedFactor)
        .field("croppedOffset", &Cropper::croppedOffset)
        .method("Init", &Cropper::Init)
        .method("AdaptModel", &Cropper::AdaptModel)
        .method("ApplyCropping", &Cropper::ApplyCropping);
}

}  // namespace Brelum
