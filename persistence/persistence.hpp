// Scene persistence: the component that saves the tree under its root cell
// to the XML scene file and loads it back, and the static scene paths.
//
// `Save` and `Load` are entry points the scene invokes by name (a button's
// click, a functor). Loading goes through the XML reader, then the tree's
// systemic state is brought up to date. Saving goes through the XML writer at
// once, or, while a waiting indicator (`waiter`, a `parallel` block) is active,
// through the component's own frame-stepped writer: one frame per cell written
// in full, the root's children directly under "Scene", engine instance ids as
// UIDs, lists and arrays named after their item type. The indicator shows
// while the save runs and its `next` trigger runs when the file is written.
// A failing step ends the save in order: the error is logged, the waiter is
// released and no file is written.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "blocks/waits.hpp"
#include "platform/component.hpp"
#include "platform/node.hpp"
#include "platform/task.hpp"
#include "platform/types.hpp"

struct _xmlDoc;
struct _xmlNode;

namespace Brelum {

class Serializer;

class Persistence : public engine::Component {
public:
    engine::Ref<parallel> waiter;     // the waiting indicator of a frame-stepped save
    engine::Ref<engine::Node> mask;   // shown while loading
    engine::Ref<engine::Node> root;   // the tree saved, and the cell the file is read under
    std::string filename;             // the scene name ("MyScene" when empty)
    std::string filefullname;         // the data file's path, set by each save and load
    std::unique_ptr<std::ofstream> log;  // the trace file of a frame-stepped save
    _xmlDoc* file = nullptr;          // the document of a frame-stepped save
    bool debug = false;               // copied into the serializer's debug flag

    ~Persistence() override;

    void Save();
    void Load();
    engine::Task SaveIn();
    bool Setfilefullname();
    // The frame-stepped writer: the scene, one value, a list, an array, a cell.
    engine::Task Serialize();
    engine::Task Serialize(_xmlNode* parent, std::string name, engine::Value value);
    void SerializeList(_xmlNode* parent, const std::string& name, const engine::Value& list);
    void SerializeArray(_xmlNode* parent, const std::string& name, const engine::Value& array);
    engine::Task Serialize(_xmlNode* element, engine::Ref<engine::Node> cell);

private:
    _xmlNode* rootNode = nullptr;
    bool written_ = false;
    std::optional<std::string> failure_;  // the first failure of the running save
    void Release();
    // A serializer set up from this component (debug, root, scene name and path).
    void Prepare(Serializer& s);
    void Trace(const std::string& line);
};

// Paths around the active scene.
class ScenePath {
public:
    static std::string GetFullPath(const std::string& path);
    static std::optional<std::string> GetSceneRelativePath();
    static std::string GetDirFromPath(const std::string& path);
    static std::string GetDirFromPath();
    static std::string GetSceneStreamingPath(const std::string& scenePath);
    static std::string GetSceneStreamingPath();
    static std::string GetAssetDirectory();
};

}  // namespace Brelum
