// Loader of code blocks: code modules delivered as enciphered files that a
// trigger would run. Running code taken from bytes is refused: the running
// program never loads a code module at run time, so a code block can be
// neither checked nor run. `Trig` logs one error naming the block and runs
// nothing; the loaders answer none. The pass phrase `vers` is key material:
// it is never logged and the scene file writers leave it out.
#pragma once

#include <memory>
#include <string>

#include "platform/node.hpp"
#include "platform/types.hpp"

namespace Brelum {

class Trigger;

class RemoteClassLoader {
public:
    virtual ~RemoteClassLoader() = default;

    engine::Ref<engine::Node> cell;  // where a block class that is a component would live
    engine::Ref<Trigger> DNA;        // the trigger the block would be given
    std::string assemblyName;        // the block's name (file name without ".blk")
    std::string className;           // the class to run, inside `assemblyName`
    std::string vers;                // the block's pass phrase: never logged
    std::string digest;              // the expected SHA-256 of the deciphered module
    bool debug = false;

    // Shared by every loader of the process; they stay none, since nothing is loaded.
    static inline const void* ass = nullptr;
    static inline const engine::TypeInfo* st = nullptr;
    static inline const engine::MemberInfo* m = nullptr;

    void Trig();
    void LoadInGlobalDomain();
    // Each answers none: a code module is never loaded from bytes.
    const void* LoadExternalBlock(const std::string& name, const std::string& passPhrase);
    const void* LoadBlock(const std::string& path, const std::string& passPhrase);
    const void* LoadInternalBlock(const std::string& name, const std::string& passPhrase);
    bool isLoaded(const std::string& path);

private:
    engine::Value o;  // the instance of the block class that runs: none
};

}  // namespace Brelum
