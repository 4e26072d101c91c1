// PictureLoader: the picture-loading block, an asset-loading block that shows
// a stored PNG or JPG picture as its cell's sprite.
//
// Shell: the selection frame only tells whether a selected cell carries one
// and hands it to the picture browser's transmitter; decoding and showing the
// picture belong to the picture blocks.
#pragma once

#include "persistence/memory_manager.hpp"
#include "platform/types.hpp"

namespace Brelum {

class PictureLoader : public MemoryManager {};

ENGINE_TYPE(PictureLoader, MemoryManager) {}

}  // namespace Brelum
