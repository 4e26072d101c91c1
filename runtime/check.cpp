/*
 * Decides whether two values count as the same and whether a component counts as switched on,
 * building on the header's tests for missing values.
 */
#include "runtime/check.hpp"

#include "platform/physics.hpp"
#include "platform/render.hpp"

namespace Brelum {

namespace {
bool referenceOtherThanText(const engine::Value& v) {
    return v.isReference() && v.kind() != engine::Value::Kind::String;
}
}  // namespace

bool Check::isSameAs(const engine::Value& x, const engine::Value& y) {
    const bool nx = isNull(x), ny = isNull(y);
    if (nx && ny) return true;
    if (nx != ny) return false;
    if (x == y) return true;
    // Two different objects may print alike, so the text comparison below is kept from them.
    if (referenceOtherThanText(x) || referenceOtherThanText(y)) return false;
    return x.ToString() == y.ToString();
}

bool Check::isEnabled(const engine::Component* c) {
    if (!engine::IsAlive(c)) return true;
    if (dynamic_cast<const engine::Collider*>(c) || dynamic_cast<const engine::Renderer*>(c)) return c->enabled();
    return true;
}

}  // namespace Brelum
