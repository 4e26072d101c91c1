// A cached member accessor: a member looked up once, then read and written on
// many objects, with a short path for a plain field of the value's own kind.
// The hot paths (binders, cached writes) hold one per member they touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/object.hpp"
#include "platform/type_info.hpp"
#include "platform/value.hpp"

namespace engine {

// A cached writer/reader of one member on objects of one type: the look-up is done once.
// It remembers the last object type it was used on, so that repeated writes on
// objects of one type skip the checks that only depend on the type.
class MemberAccessor {
public:
    MemberAccessor() = default;
    explicit MemberAccessor(const MemberInfo* m) : m_(m) {}
    const MemberInfo* member() const { return m_; }
    explicit operator bool() const { return m_ != nullptr; }
    Value get(Instance target, std::string* error = nullptr) const;
    inline bool set(Instance target, const Value& v, std::string* error = nullptr) const;

private:
    const MemberInfo* m_ = nullptr;
    mutable const TypeInfo* checkedType_ = nullptr;      // an engine-object type known to hold the member
    mutable std::ptrdiff_t downcastOffset_ = 0;          // from an Object* of that type to the declaring type
    // A plain field (bool, int, long, float, double) of that type: where it sits in
    // the object, and the value kind written there in place. With no such field the
    // kind is kNoField, which no value has, so one compare answers both questions.
    static constexpr std::uint8_t kNoField = 0xFE;
    mutable std::ptrdiff_t fieldOffset_ = 0;
    mutable std::uint8_t fieldKind_ = kNoField;
    bool setChecked(Instance target, const Value& v, std::string* error) const;
    static bool storeInPlace(void* at, const Value& v);
};

// A chain of compares, float first (the kind most fields hold), rather than a
// switch: the compiler would make a switch a jump through a table, which costs a
// plain write more than the store itself.
inline bool MemberAccessor::storeInPlace(void* at, const Value& v) {
    const Value::Kind k = v.kind();
    if (k == Value::Kind::Float) [[likely]] {
        *static_cast<float*>(at) = *v.get<float>();
        return true;
    }
    if (k == Value::Kind::Int32) {
        *static_cast<std::int32_t*>(at) = *v.get<std::int32_t>();
        return true;
    }
    if (k == Value::Kind::Bool) {
        *static_cast<bool*>(at) = *v.get<bool>();
        return true;
    }
    if (k == Value::Kind::Double) {
        *static_cast<double*>(at) = *v.get<double>();
        return true;
    }
    if (k == Value::Kind::Int64) {
        *static_cast<std::int64_t*>(at) = *v.get<std::int64_t>();
        return true;
    }
    return false;
}

inline bool MemberAccessor::set(Instance target, const Value& v, std::string* error) const {
    if (target.type && target.type == checkedType_ && target.ptr) {
        auto* o = static_cast<Object*>(target.ptr);
        if (!o->destroyed()) {
            // A value of the field's own plain kind is stored in place, as the field's writer would.
            if (static_cast<std::uint8_t>(v.kind()) == fieldKind_)
                return storeInPlace(reinterpret_cast<char*>(o) + fieldOffset_, v);
            return m_->rawSet(*m_, reinterpret_cast<char*>(o) + downcastOffset_, v, error);
        }
    }
    return setChecked(target, v, error);
}

}  // namespace engine
