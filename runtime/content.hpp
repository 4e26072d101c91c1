// Content: the value holder of a cell, mirrored as text once per frame.
//
// `value` is any value; `_value` its text form. A text typed into `_value`
// in the scene becomes the initial value when the component is enabled.
#pragma once

#include <string>

#include "platform/component.hpp"
#include "platform/value.hpp"

namespace Brelum {

class Content : public engine::Component {
public:
    engine::Value value;  // the value the cell holds
    std::string _value;   // its text form, refreshed every frame

    void OnEnable() override;
    void Update() override;
};

}  // namespace Brelum
