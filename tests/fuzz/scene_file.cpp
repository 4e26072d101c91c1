// The scene-file loader: any text, loaded into the engine's scene; what
// loads is destroyed again, and a refused text must leave nothing behind. A
// text that loads must be JSON: the loader reads the file as it goes and
// must not pass over a fault.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/node.hpp"
#include "platform/scene_file.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Engine& eng = fuzz::TheEngine();
    std::string error;
    std::vector<engine::Node*> roots;
    const std::string text = fuzz::Text(data, size);
    bool ok = engine::SceneFile::LoadText(text, "fuzz.json", error, &roots);
    if (ok != error.empty()) std::abort();  // an error exactly when refused
    if (ok && !nlohmann::json::accept(text)) std::abort();
    if (!ok && (!roots.empty() || eng.activeScene()->rootCount() != 0)) std::abort();
    for (engine::Node* r : roots) engine::Object::DestroyImmediate(r);
    return 0;
}
