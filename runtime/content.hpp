// Content: the plain value holder of a cell, which transmitters and binders
// read and write. Its text form `_value` is refreshed once per frame; a text
// typed into `_value` in the scene becomes the initial value.
#pragma once

#include <string>

#include "platform/component.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"

namespace Brelum {

class Content : public engine::Component {
public:
    engine::Value value;  // the value the cell holds
    std::string _value;   // the text form of `value`

    void OnEnable() override;
    void Update() override;
};

ENGINE_TYPE(Content, engine::Component) {
    r.field("value", &Content::value).field("_value", &Content::_value);
}

}  // namespace Brelum
