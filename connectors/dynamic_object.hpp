// Dynamic records: a tree of nodes, each with a type name, a name, a value and
// named fields. A node whose type names no program type (or a reference type)
// is a record of fields; any other node is a plain value.
//
// So far this holds what the list blocks use: the node's members, its fields
// in name order, the plain-or-record test and setting a field. The JSON forms
// and the record service come with the connectors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.hpp"
#include "platform/value.hpp"

namespace Brelum {

class DynamicObject {
public:
    std::string type;
    std::string name;
    engine::Value value;
    engine::Dict<std::string, std::shared_ptr<DynamicObject>> fields;

    // A fresh record is named by the negative of its identity hash.
    DynamicObject();
    explicit DynamicObject(std::string name) : name(std::move(name)) {}
    DynamicObject(std::string name, std::string type) : type(std::move(type)), name(std::move(name)) {}
    virtual ~DynamicObject() = default;

    // The field nodes, sorted by name.
    virtual std::vector<std::shared_ptr<DynamicObject>> GetFields() const;
    // A record of fields rather than a plain value.
    bool IsRefType() const;
    // Takes the field node of that name (made when absent) and sets its type and value.
    void Set(const std::string& fieldName, const engine::Value& v, const std::string& typeName = "System.String");
    std::shared_ptr<DynamicObject> Field(const std::string& fieldName) const;
    void Clear() { fields.Clear(); }
};

}  // namespace Brelum
