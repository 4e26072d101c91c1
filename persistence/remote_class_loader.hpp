// Loader of enciphered code blocks that a trigger can be given.
// (A plain object; only the declaration the trigger holds so far.)
#pragma once

namespace Brelum {

class RemoteClassLoader {
public:
    virtual ~RemoteClassLoader() = default;
};

}  // namespace Brelum
