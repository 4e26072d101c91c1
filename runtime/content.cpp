#include "runtime/content.hpp"

#include "runtime/check.hpp"

namespace Brelum {

void Content::OnEnable() {
    if (!Check::isNull(value)) return;
    if (Check::isNull(_value)) {
        _value.clear();
        value = engine::Value();
    } else {
        value = engine::Value(_value);
    }
}

void Content::Update() {
    if (Check::isNull(value)) {
        _value.clear();
        value = engine::Value();
    } else {
        _value = value.ToString();
    }
}

}  // namespace Brelum
