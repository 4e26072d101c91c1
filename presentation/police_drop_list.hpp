// The font drop-down block.
//
// Shell: only what the scene diff reader uses is here: `fontList`, the font
// assets the drop-down offers, through which saved texts get their fonts back
// by name. The drop-down's own behaviour belongs to the text widgets.
#pragma once

#include "platform/asset_kinds.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class PoliceDropList : public Function {
public:
    engine::List<engine::Ref<engine::TextFontAsset>> fontList;

    void Trig() override {}
};

ENGINE_TYPE(PoliceDropList, Function) {
    r.field("fontList", &PoliceDropList::fontList).method("Trig", &PoliceDropList::Trig);
}

}  // namespace Brelum
