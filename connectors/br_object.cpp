/*
 * Moves text between a dynamic record and the input fields of the cells below it. Trig() rebuilds
 * the list of field cells, then either writes the first received record into them or, with nothing
 * received, reads them back into the record. Get() and Set() work on the list as it stands, so
 * cells added or moved later count only after the next Trig().
 */
#include "connectors/br_object.hpp"

#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

void BrObject::OnEnable() {
    // Empty settings leave the record as it is, so without `_name` it keeps its generated name.
    if (!_type.empty()) DynamicObject->type = _type;
    if (!_name.empty()) DynamicObject->name = _name;
    if (!_value.isNull()) DynamicObject->value = _value;
}

void BrObject::FindFields() {
    fields.clear();
    if (!node()) return;
    for (BrObject* b : node()->GetComponentsInChildren<BrObject>(false)) {
        if (b == this) continue;
        // A field cell belongs to the nearest record cell above it.
        engine::Node* p = b->node()->parent();
        // The walk stops at the first record cell above. With A over B over C, C stops at B, so A
        // lists B alone.
        BrObject* owner = nullptr;
        for (; p && !owner; p = p->parent()) owner = p->GetComponent<BrObject>();
        if (owner == this) fields.emplace_back(b);
    }
}

void BrObject::Start() {
    FindFields();
    // A cell with its own input field does not read it here; the record cell above does so in its
    // Get().
    if (!IsField()) Get();
}

void BrObject::Get() {
    if (IsField()) DynamicObject->value = engine::Value(inputField->text());
    for (auto& ref : fields) {
        BrObject* f = ref.get();
        // Skips references whose cell is gone and nested records, which have no input field to
        // read.
        if (!f || !f->IsField()) continue;
        f->DynamicObject->type = VALUETYPE;
        f->DynamicObject->value = engine::Value(f->inputField->text());
        DynamicObject->Set(f->DynamicObject->name, f->DynamicObject->value);
    }
}

void BrObject::Set(const Brelum::DynamicObject& src) {
    DynamicObject->name = src.name;
    for (auto& ref : fields) {
        BrObject* f = ref.get();
        if (!f || !f->IsField()) continue;
        f->DynamicObject->type = VALUETYPE;
        std::shared_ptr<Brelum::DynamicObject> value = src.Field(f->DynamicObject->name);
        // A null value is shown as empty text. A field that `src` lacks keeps the cell's value,
        // which goes into the record instead.
        if (value) {
            std::string text = value->value.isNull() ? std::string() : value->value.ToString();
            DynamicObject->Set(f->DynamicObject->name, engine::Value(text));
            f->DynamicObject->value = engine::Value(text);
            f->inputField->setText(text);
        } else {
            DynamicObject->Set(f->DynamicObject->name, f->DynamicObject->value);
        }
        if (Trigger* t = f->node()->GetComponent<Trigger>()) t->Trig();
    }
}

void BrObject::Trig() {
    FindFields();
    if (debug) Debugger::Log("Name = " + DynamicObject->name, node());
    if (!source.isNull()) {
        // An empty list differs from a null one: it gives a fresh record without fields, so the
        // cells keep their values and only the record's name changes. Setting null afterwards lets
        // the next run read the cells again.
        std::shared_ptr<Brelum::DynamicObject> first = source.empty() ? std::make_shared<Brelum::DynamicObject>() : source[0];
        if (first) Set(*first);
        source = engine::List<std::shared_ptr<Brelum::DynamicObject>>::Null();
    } else {
        Get();
    }
}

ENGINE_TYPE(BrObject, Function) {
    r.constant("VALUETYPE", BrObject::VALUETYPE)
        .field("DynamicObject", &BrObject::DynamicObject)
        .field("_type", &BrObject::_type)
        .field("_name", &BrObject::_name)
        .field("_value", &BrObject::_value)
        .field("source", &BrObject::source)
        .field("fields", &BrObject::fields)
        .field("inputField", &BrObject::inputField)
        .method("Trig", &BrObject::Trig)
        .method("Get", &BrObject::Get);
}

}  // namespace Brelum
