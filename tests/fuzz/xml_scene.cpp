// The XML scene reader: any bytes as a scene file, read under a root cell;
// everything the file made is destroyed again before the next input.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "persistence/serializer.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/storage.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

// The shared engine, its data folders in a temporary root of this run.
engine::Engine& TheEngine() {
    static engine::Engine* eng = [] {
        engine::Engine* e = &fuzz::TheEngine();
        const std::string root =
            (std::filesystem::temp_directory_path() / ("brelum_fuzz_xml_" + std::to_string(::getpid()))).string();
        e->service<engine::Storage>().setRoot(root);
        e->service<engine::Storage>().EnsureFolders();
        return e;
    }();
    return *eng;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Engine& eng = TheEngine();
    static engine::Node* owner = engine::Node::Create("FuzzOwner");
    const std::string path = eng.service<engine::Storage>().persistentDataPath() + "/MyScene.xml";
    engine::Storage::WriteAllBytes(path, std::string(reinterpret_cast<const char*>(data), size));
    Brelum::Serializer s;
    s.root = owner;
    s.Load();
    const std::vector<engine::Node*> roots = eng.activeScene()->roots();
    for (engine::Node* r : roots)
        if (r != owner) engine::Object::DestroyImmediate(r);
    for (engine::Node* c : std::vector<engine::Node*>(owner->children())) engine::Object::DestroyImmediate(c);
    return 0;
}
