/*
 * Hands out sequential numbers for addresses: IdentityOf reduces a value to its address, GetId
 * numbers an address on first sight, and HasId looks one up without adding it.
 */
#include "platform/object_ids.hpp"

namespace engine {

std::int64_t ObjectIDGenerator::GetId(const void* identity, bool& firstTime) {
    // One lookup both finds and inserts. next_ moves on only after an insertion, so the numbers
    // have no gaps.
    auto [it, inserted] = ids_.try_emplace(identity, next_);
    firstTime = inserted;
    if (inserted) ++next_;
    return it->second;
}

std::int64_t ObjectIDGenerator::HasId(const void* identity, bool& firstTime) const {
    auto it = ids_.find(identity);
    firstTime = it == ids_.end();
    // 0 can mean "none" because next_ starts at 1.
    return firstTime ? 0 : it->second;
}

const void* ObjectIDGenerator::IdentityOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Object:
            return v.asObject();
        case Value::Kind::List:
            return v.get<ListRef>()->p.get();
        case Value::Kind::Array:
            return v.get<ArrayRef>()->p.get();
        case Value::Kind::Dictionary:
            return v.get<DictRef>()->p.get();
        case Value::Kind::Plain:
            return v.get<PlainRef>()->ptr.get();
        case Value::Kind::Type:
            return *v.get<const TypeInfo*>();
        default:
            return nullptr;
    }
}

}  // namespace engine
