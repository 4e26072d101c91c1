/*
 * Keeps a cell's value and its text in step. On enabling, the text supplies a value that is
 * missing; afterwards each Update rewrites the text from the value, so a later edit of the text
 * alone is overwritten.
 */
#include "runtime/content.hpp"

#include "platform/types.hpp"

namespace Brelum {

namespace {
// Missing: no value, a destroyed object, or the empty text.
bool missing(const engine::Value& v) {
    return v.isNull() || (v.kind() == engine::Value::Kind::String && v.asString().empty());
}
}  // namespace

void Content::OnEnable() {
    if (!missing(value)) return;
    if (_value.empty()) {
        _value = "";
        value = engine::Value();
    } else {
        value = engine::Value(_value);
    }
}

void Content::Update() {
    if (missing(value)) {
        _value = "";
        // A value that is an empty text becomes null here, so both forms of missing end up as one.
        value = engine::Value();
    } else {
        _value = value.ToString();
    }
}

ENGINE_TYPE(Content, engine::Component) { r.field("value", &Content::value).field("_value", &Content::_value); }

}  // namespace Brelum
