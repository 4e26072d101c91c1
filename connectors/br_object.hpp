// Record cells: a block that puts a dynamic record into a scene. The cells
// below it carry the record cells of its fields; a field cell with an input
// field shows a plain value (a "value field").
//
// So far this holds what the list blocks use: the record, the received
// records in `source` written into the field cells by Trig(), and reading the
// field cells back into the record (Get). Copies between record cells (`me`),
// types other than text and the JSON forms come with the connectors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connectors/dynamic_object.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class BrObject : public Function {
public:
    static inline const std::string VALUETYPE = "VARCHAR(256)";

    std::shared_ptr<Brelum::DynamicObject> DynamicObject = std::make_shared<Brelum::DynamicObject>();
    std::string _type;
    std::string _name;
    engine::Value _value;
    // Received records: the first is written into the field cells at the next run, then dropped.
    engine::List<std::shared_ptr<Brelum::DynamicObject>> source = engine::List<std::shared_ptr<Brelum::DynamicObject>>::Null();
    std::vector<engine::Ref<BrObject>> fields;
    engine::Ref<engine::InputField> inputField;

    void OnEnable() override;
    void Start() override;
    void Trig() override;
    // Reads the field cells into the record.
    void Get();
    // Writes a record into the field cells.
    void Set(const Brelum::DynamicObject& source);
    bool IsField() const { return inputField.get() != nullptr; }

private:
    void FindFields();
};

}  // namespace Brelum
