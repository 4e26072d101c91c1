// Loader of enciphered code blocks that a trigger can be given.
// (A plain object; only the declaration the trigger holds so far.)
#pragma once

#include "platform/types.hpp"

namespace Brelum {

class RemoteClassLoader {
public:
    virtual ~RemoteClassLoader() = default;
};

ENGINE_TYPE(RemoteClassLoader, engine::NoBase) {}

}  // namespace Brelum
