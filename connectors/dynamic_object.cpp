/*
 * Implements the record tree: naming a fresh record, finding and setting its fields, and telling
 * records from plain values. The field dictionary may be null; readers then see no fields, and
 * Set() creates it on first use.
 */
#include "connectors/dynamic_object.hpp"

#include <algorithm>
#include <functional>

#include "runtime/typing.hpp"

namespace Brelum {

DynamicObject::DynamicObject() {
    // The mask keeps the hash within 31 bits and not negative, and 0 is replaced by 1, so the name
    // is a negative number, "-1" at the nearest to zero.
    long long h = static_cast<long long>(std::hash<const void*>{}(this) & 0x7FFFFFFF);
    name = std::to_string(-(h == 0 ? 1 : h));
}

std::vector<std::shared_ptr<DynamicObject>> DynamicObject::GetFields() const {
    std::vector<std::shared_ptr<DynamicObject>> out;
    if (fields.isNull()) return out;
    std::vector<std::string> names = fields.Keys();
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        if (auto f = fields.Get(n, nullptr)) out.push_back(f);
    return out;
}

bool DynamicObject::IsRefType() const {
    // An empty or unknown type name counts as a record.
    const engine::TypeInfo* t = type.empty() ? nullptr : Typing::GetType(type);
    return !t || Typing::isRefType(t);
}

std::shared_ptr<DynamicObject> DynamicObject::Field(const std::string& fieldName) const {
    return fields.isNull() ? nullptr : fields.Get(fieldName, nullptr);
}

void DynamicObject::Set(const std::string& fieldName, const engine::Value& v, const std::string& typeName) {
    if (fieldName.empty()) return;
    if (fields.isNull()) fields = engine::Dict<std::string, std::shared_ptr<DynamicObject>>();
    std::shared_ptr<DynamicObject> f = Field(fieldName);
    if (!f) {
        f = std::make_shared<DynamicObject>(fieldName);
        fields.Set(fieldName, f);
    }
    // An existing node is updated in place, so whoever shares it sees the new type and value.
    f->type = typeName;
    f->value = v;
}

ENGINE_TYPE(DynamicObject, engine::NoBase) {
    r.field("type", &DynamicObject::type)
        .field("name", &DynamicObject::name)
        .field("value", &DynamicObject::value)
        .field("fields", &DynamicObject::fields)
        .method("IsRefType", &DynamicObject::IsRefType)
        .method("Clear", &DynamicObject::Clear);
}

}  // namespace Brelum
