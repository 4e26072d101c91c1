// Registers the platform's components and assets with the type registry
// (platform/types.hpp). Calling it links the registrations in; they run at
// start-up, so calling it again does nothing.
#pragma once

namespace engine {
void RegisterPlatformTypes();
}
