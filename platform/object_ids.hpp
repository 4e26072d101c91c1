// Numbers for objects by identity, as a writer hands them out while it walks a
// graph: the first object asked about gets 1, the next new one 2, and so on;
// the same object always gets the same number.
//
// An object is known by the address that identifies it: an engine object by
// its own address, a list, array, dictionary or plain object by the storage
// every value holding it shares. Numbers, texts and structures have no
// identity (IdentityOf gives null for them). The generator keeps addresses
// only: the objects must outlive the walk that numbers them.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/value.hpp"

namespace engine {

class ObjectIDGenerator {
public:
    // The number of the object `identity` names; `firstTime` tells whether it was new.
    std::int64_t GetId(const void* identity, bool& firstTime);
    // The number already given, or 0 (with firstTime true) when there is none.
    std::int64_t HasId(const void* identity, bool& firstTime) const;
    // The identity of a reference value; null for null and for values without one.
    static const void* IdentityOf(const Value& v);
    std::size_t count() const { return ids_.size(); }

private:
    std::unordered_map<const void*, std::int64_t> ids_;
    std::int64_t next_ = 1;
};

}  // namespace engine
