// Member access by name, and the transmitter that names a value by address.
//
// GetterSetter reads and writes a field or property by name through the type
// registry, converting the value to the member's type (texts to numbers and
// booleans, numbers to texts, lists to single values and back, conditions to
// booleans). It reports through the log and writes nothing rather than guess;
// three failures reach the caller as raised errors (MemberAccessError,
// NullReferenceError, InvalidCastError): a member that does not exist, a
// conversion that does not exist, a list cast that fails. The engine ends
// the callback that meets one and logs it, as it does for every raised error.
//
// A Transmitter names a value as an object plus a gene: no gene names the
// object itself; on a cell the gene names a component by type name; on a
// Content the gene "value" names the content's value; on anything else the
// gene names a field or property.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Content;

class MemberAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class NullReferenceError : public std::runtime_error {
public:
    NullReferenceError() : std::runtime_error("Object reference not set to an instance of an object") {}
    using std::runtime_error::runtime_error;
};
class InvalidCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GetterSetter {
public:
    static engine::Value get(const engine::Value& object, const std::string& gene);
    // `at`, when given, is the object as an instance of its type (a cached look-up).
    static engine::Value get(const engine::Value& object, const engine::MemberInfo* member,
                             const engine::Instance* at = nullptr);
    static engine::Value get(const engine::Object* object, const std::string& gene);

    static bool isCompliant(const engine::TypeInfo* content, const engine::TypeInfo* container);
    static bool isConvertible(const engine::TypeInfo* content, const engine::TypeInfo* container, const std::string& text);

    // Converts the value to the member's type and writes it.
    static void set(const engine::Value& object, const std::string& gene, const engine::Value& value);
    static void set(engine::Object* object, const std::string& gene, const engine::Value& value);
    // The same with the member already found (a cached look-up; `member` may be null).
    static void set(const engine::Value& object, const std::string& gene, const engine::MemberInfo* member,
                    const engine::Value& value, const engine::Instance* at = nullptr);
    // Writes without conversion.
    static void setMember(const engine::Value& object, const std::string& gene, const engine::Value& value);
    static void setMember(const engine::Value& object, const std::string& gene, const engine::MemberInfo* member,
                          const engine::Value& value, const engine::Instance* at = nullptr);

    // The value converted to a member type by the rules of `set` (may raise as `set` does).
    static engine::Value Convert(const engine::Value& object, const engine::TypeInfo* type, const engine::Value& value);
};

class Transmitter : public DNA {
public:
    engine::Ref<engine::Node> MCell;  // a scene setting kept with the transmitter
    engine::Ref<engine::Object> Cell;  // the addressed object: a cell or a component
    std::string Gene;                  // member, component type name or "value"; empty: the object itself
    bool wizard = false;               // marks the transmitter for the wizard recogniser
    bool skipped = false;              // a scene setting
    int index = 0;                     // sort key of a cell's transmitters

    const engine::TypeInfo* GetTransmittedType() const;
    bool isCell() const;
    engine::Node* GetTransmittedCell() const;
    void SetTransmittedCell(engine::Node* cell);
    bool IsRefType() const;
    bool IsValueType() const { return !IsRefType(); }
    bool IsInternalRef() const;

    // Orders transmitters by index, ascending: 1, -1 or 0.
    struct TransmitterbyIndex {
        int Compare(const Transmitter* a, const Transmitter* b) const {
            if (a->index > b->index) return 1;
            if (a->index < b->index) return -1;
            return 0;
        }
        bool operator()(const Transmitter* a, const Transmitter* b) const { return Compare(a, b) < 0; }
    };
    static TransmitterbyIndex byIndex() { return {}; }
};

// Re-points a transmitter at run time.
class SetReference : public Function {
public:
    engine::Ref<Content> content;
    engine::Ref<engine::Node> Cell;
    engine::Ref<Transmitter> transmitter;
    engine::Ref<Transmitter> _transmitter;  // the transmitter used, cached

    void Trig() override;
};

}  // namespace Brelum
