// Named scenes loaded additively over frames.
//
// A scene is named after its file: the scene file "<name>.json" in the scene
// folder is the scene "<name>" (the folder is `folder` when set, otherwise the
// folder of the active scene's file). LoadSceneAsync starts a load and returns
// its operation at once; the load then advances one stage per frame, in the
// frame-hook phase:
//
//   requested    progress 0
//   read         progress 0.45   the file's text is read whole
//   built        progress 0.9    the scene exists, its root cells built and
//                                inactive: no component has woken yet
//   activated    progress 1      done: each root cell takes its authored
//                                active flag, so the scene's components wake
//
// A load waits at "built" while its `allowSceneActivation` is false (held
// activation) and activates in the first frame it finds the flag set again.
// A name that no file matches gets no operation (null, with an error logged);
// a file that cannot be read or built ends its operation with `failed()` and
// the error logged, and leaves nothing of itself in the engine.
//
// A loaded scene sits beside the others until it is merged into another one
// (MergeScenes moves its root cells, in order, to the end of the target's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace engine {

class AsyncOperation {
public:
    enum class Stage { Requested, Read, Built, Activated, Failed };

    // Set to false to hold the loaded scene before it wakes; true lets it activate.
    bool allowSceneActivation = true;

    const std::string& sceneName() const { return name_; }
    // 0 when requested, 0.45 once read, 0.9 once built, 1 once activated.
    float progress() const;
    // Activated, or failed.
    bool isDone() const { return stage_ == Stage::Activated || stage_ == Stage::Failed; }
    bool failed() const { return stage_ == Stage::Failed; }
    const std::string& error() const { return error_; }
    Stage stage() const { return stage_; }
    // The scene being loaded: null until it is built, and after a failure.
    Scene* scene() const;

private:
    friend class SceneManager;
    std::string name_, path_, text_, error_;
    Stage stage_ = Stage::Requested;
    Scene* scene_ = nullptr;
    std::vector<Ref<Node>> roots_;
    std::vector<bool> active_;
};

class SceneManager : public Service {
public:
    SceneManager();
    ~SceneManager() override;

    // Where scene files are found; empty: the folder of the active scene's file.
    std::string folder;

    // The file of the named scene, or the empty text when there is none (a name
    // with a folder separator, or that starts with a point, names no scene).
    std::string SceneFilePath(const std::string& name) const;
    // Starts loading the named scene beside the loaded ones; null, with the
    // error logged, when no scene file bears that name.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    // The loaded scene of that name (the first one when several are), or null.
    Scene* GetSceneByName(const std::string& name) const;
    // Moves every root cell of `src` into `dst` and removes `src`.
    void MergeScenes(Scene* src, Scene* dst);
    // Loads still under way.
    int pendingCount() const { return static_cast<int>(pending_.size()); }

private:
    int hook_ = 0;
    std::vector<std::shared_ptr<AsyncOperation>> pending_;
    void step();
    void advance(AsyncOperation& op);
    void fail(AsyncOperation& op, const std::string& error);
};

}  // namespace engine
