/*
 * Loads scenes as a small state machine driven by the engine's frame hook. LoadSceneAsync turns a
 * name into a path and queues an operation; step then hands the queued operations to advance,
 * which moves an operation by at most one stage per call. The queue and the caller share the
 * operation, so its result can still be read after step has dropped it from the queue. Errors met
 * along the way end in fail, which records and logs them.
 */
#include "platform/scene_manager.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/log.hpp"
#include "platform/scene_file.hpp"
#include "platform/storage.hpp"

namespace engine {

float AsyncOperation::progress() const {
    switch (stage_) {
        case Stage::Requested: return 0;
        case Stage::Read: return 0.45f;
        case Stage::Built: return 0.9f;
        case Stage::Activated: return 1;
        case Stage::Failed: return 1;
    }
    return 0;
}

Scene* AsyncOperation::scene() const {
    // The scene may have been unloaded meanwhile: answer only one the engine still holds.
    Engine* e = Engine::current();
    if (!scene_ || !e) return nullptr;
    const std::vector<Scene*>& all = e->scenes();
    // The search compares addresses and never follows scene_, which may point to a scene that is
    // gone.
    return std::find(all.begin(), all.end(), scene_) != all.end() ? scene_ : nullptr;
}

SceneManager::SceneManager() {
    hook_ = Engine::get().AddHook(Phase::FrameHooks, [this] { step(); });
}

SceneManager::~SceneManager() {
    // The hook captures `this`, so it must not outlive the manager.
    if (Engine* e = Engine::current()) e->RemoveHook(hook_);
}

std::string SceneManager::SceneFilePath(const std::string& name) const {
    // The name becomes part of a path: "../a" is refused by its first character, "a/b" by its
    // separator, and a zero character because it would cut the path short.
    if (name.empty() || name.front() == '.' || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    std::string dir = folder;
    if (dir.empty()) {
        Scene* active = Engine::get().activeScene();
        if (!active || active->path.empty()) return {};
        dir = std::filesystem::path(active->path).parent_path().string();
        // An active scene file given as plain "main.json" has no parent path; without the "." the
        // result would be "/name.json", at the root of the file system.
        if (dir.empty()) dir = ".";
    }
    const std::string path = dir + "/" + name + ".json";
    std::error_code ec;
    // With `ec` passed, a failed query answers false instead of throwing.
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    const std::string path = SceneFilePath(name);
    if (path.empty()) {
        Log::Error("Scene '" + name + "' couldn't be loaded: no scene file of that name" +
                   (folder.empty() ? std::string() : " in " + folder));
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    op->name_ = name;
    op->path_ = path;
    pending_.push_back(op);
    return op;
}

Scene* SceneManager::GetSceneByName(const std::string& name) const {
    for (Scene* s : Engine::get().scenes())
        if (s->isLoaded() && s->name() == name) return s;
    return nullptr;
}

void SceneManager::MergeScenes(Scene* src, Scene* dst) { Engine::get().MergeScenes(src, dst); }

void SceneManager::fail(AsyncOperation& op, const std::string& error) {
    op.error_ = error;
    op.stage_ = AsyncOperation::Stage::Failed;
    op.text_.clear();
    Log::Error("Scene '" + op.name_ + "' couldn't be loaded: " + error);
}

void SceneManager::advance(AsyncOperation& op) {
    using Stage = AsyncOperation::Stage;
    switch (op.stage_) {
        case Stage::Requested: {
            std::optional<std::string> text = Storage::ReadAllBytes(op.path_);
            if (!text) return fail(op, op.path_ + ": cannot read the scene file");
            op.text_ = std::move(*text);
            op.stage_ = Stage::Read;
            return;
        }
        case Stage::Read: {
            Engine& e = Engine::get();
            Scene* previous = e.activeScene();
            Scene* s = e.CreateScene(op.name_);
            s->loaded_ = false;  // not loaded until it is activated
            s->path = op.path_;
            // LoadTextHeld is given no scene, so the new one is made active around the call; the
            // previous one comes back whether or not the build worked.
            e.SetActiveScene(s);
            std::string error;
            std::vector<Node*> roots;
            const bool ok = SceneFile::LoadTextHeld(op.text_, op.path_, error, roots, op.active_);
            e.SetActiveScene(previous);
            // The operation may be held at Built for long, so the text's memory is given back
            // here; clear alone may keep the capacity.
            op.text_.clear();
            op.text_.shrink_to_fit();
            if (!ok) {
                e.UnloadScene(s);
                return fail(op, error);
            }
            // roots_ and active_ run in parallel: root i later takes flag i.
            for (Node* r : roots) op.roots_.emplace_back(r);
            op.scene_ = s;
            op.stage_ = Stage::Built;
            return;
        }
        case Stage::Built: {
            if (!op.allowSceneActivation) return;
            Scene* s = op.scene();
            if (!s) return fail(op, "the scene was unloaded before it was activated");
            // Flag and stage change before the roots wake, so a waking component already finds the
            // scene by name and the operation done.
            s->loaded_ = true;
            op.stage_ = Stage::Activated;
            for (size_t i = 0; i < op.roots_.size(); ++i)
                if (Node* r = op.roots_[i].get()) r->SetActive(op.active_[i]);
            op.roots_.clear();
            return;
        }
        case Stage::Activated:
        case Stage::Failed: return;
    }
}

void SceneManager::step() {
    // Loads requested during this step (by a component that wakes) advance from the next frame.
    std::vector<std::shared_ptr<AsyncOperation>> now = pending_;
    // Looping over the copy also keeps the iterators valid when a waking component calls
    // LoadSceneAsync, which appends to pending_.
    for (const auto& op : now) advance(*op);
    std::erase_if(pending_, [](const auto& op) { return op->isDone(); });
}

}  // namespace engine
