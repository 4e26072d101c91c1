/*
 * Refuses to run code blocks: Trig leads to a logged error, and the loading methods return null
 * whatever they are given.
 */
#include "persistence/remote_class_loader.hpp"

#include "runtime/debugger.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

void RemoteClassLoader::Trig() { LoadInGlobalDomain(); }

void RemoteClassLoader::LoadInGlobalDomain() {
    // Both messages name the block and pass its cell as context, but leave out the pass phrase and
    // the digest.
    if (debug) Debugger::Log("Block = " + assemblyName, cell.get());
    Debugger::LogError("Code block " + assemblyName + (className.empty() ? "" : " (" + className + ")") +
                           " is not run: code modules are never loaded from bytes",
                       cell.get());
}

// The parameters are unnamed because nothing is read from them; callers must be ready for a null
// result.
const void* RemoteClassLoader::LoadExternalBlock(const std::string&, const std::string&) { return nullptr; }
const void* RemoteClassLoader::LoadBlock(const std::string&, const std::string&) { return nullptr; }
const void* RemoteClassLoader::LoadInternalBlock(const std::string&, const std::string&) { return nullptr; }
bool RemoteClassLoader::isLoaded(const std::string&) { return false; }

ENGINE_TYPE(RemoteClassLoader, engine::NoBase) {
    // Registered for the scene's use; the Secret flag on `vers` is what lets writers that test for
    // it skip the field.
    r.field("cell", &RemoteClassLoader::cell)
        .field("DNA", &RemoteClassLoader::DNA)
        .field("assemblyName", &RemoteClassLoader::assemblyName)
        .field("className", &RemoteClassLoader::className)
        .field("vers", &RemoteClassLoader::vers, engine::MemberFlags::Secret)
        .field("digest", &RemoteClassLoader::digest)
        .field("debug", &RemoteClassLoader::debug)
        .method("Trig", &RemoteClassLoader::Trig);
}

}  // namespace Brelum
