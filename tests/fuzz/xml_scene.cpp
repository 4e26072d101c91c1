// The XML scene reader: any bytes as a scene file, read under a root cell;
// everything the file made is destroyed again before the next input.
//
// What a file makes is saved, read back and saved again: the two saves must
// be the same file (texts of every kind, blanks, rotations and the rest come
// back as they were saved). Links to cells outside the saved tree are saved
// but bind nothing on reading; when the first save holds such links, the
// file read back from it is the one saved, read and saved again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Reads the scene file under the owner; the first top-level cell it made, if any.
engine::Node* Load(engine::Node* owner) {
    Brelum::Serializer s;
    s.root = owner;
    s.Load();
    for (engine::Node* r : TheEngine().activeScene()->roots())
        if (r != owner) return r;
    return nullptr;
}

// The scene file saved from a cell.
std::string Save(engine::Node* root, const std::string& path) {
    Brelum::Serializer s;
    s.root = root;
    s.Save();
    return engine::Storage::ReadAllBytes(path).value_or("");
}

// Destroys every cell the reads made.
void Clear(engine::Node* owner) {
    const std::vector<engine::Node*> roots = TheEngine().activeScene()->roots();
    for (engine::Node* r : roots)
        if (r != owner) engine::Object::DestroyImmediate(r);
    for (engine::Node* c : std::vector<engine::Node*>(owner->children())) engine::Object::DestroyImmediate(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Engine& eng = TheEngine();
    static engine::Node* owner = engine::Node::Create("FuzzOwner");
    const std::string path = eng.service<engine::Storage>().persistentDataPath() + "/MyScene.xml";
    engine::Storage::WriteAllBytes(path, std::string(reinterpret_cast<const char*>(data), size));
    engine::Node* made = Load(owner);
    if (made) {
        engine::LogCapture log;
        std::string first = Save(made, path);
        const bool outside = log.contains("Missing Reference");
        Clear(owner);
        engine::Node* again = Load(owner);
        std::string second = again ? Save(again, path) : std::string();
        if (outside && again) {
            Clear(owner);
            first = second;
            again = Load(owner);
            second = again ? Save(again, path) : std::string();
        }
        if (second != first) {
            std::fprintf(stderr, "a save of what was read differs from the file read:\n%s\n----\n%s\n", first.c_str(),
                         second.c_str());
            std::abort();
        }
    }
    Clear(owner);
    return 0;
}
