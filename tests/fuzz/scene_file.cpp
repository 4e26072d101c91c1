// The scene-file loader: any text, loaded into the engine's scene; what
// loads is destroyed again, and a refused text must leave nothing behind.
#include <cstdlib>

#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Engine& eng = fuzz::TheEngine();
    std::string error;
    std::vector<engine::Node*> roots;
    bool ok = engine::SceneFile::LoadText(fuzz::Text(data, size), "fuzz.json", error, &roots);
    if (ok != error.empty()) std::abort();  // an error exactly when refused
    if (!ok && (!roots.empty() || eng.activeScene()->rootCount() != 0)) std::abort();
    for (engine::Node* r : roots) engine::Object::DestroyImmediate(r);
    return 0;
}
