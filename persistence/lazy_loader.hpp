// The lazy sub-scene loader: a stand-in, inside one scene, for a binding
// target that lives in another sub-scene of the same application.
//
// Sub-scenes share a base name and differ by a level number after "_"
// (Shop_0, Shop_1 ...). A binder that would write into a component of another
// sub-scene writes into the loader's `content` and runs the loader's trigger.
// The loader's task (Do) then
//   1. waits while another loader is loading the same sub-scene;
//   2. looks the target cell up by the GUID of its identity;
//   3. when it is not there, loads the sub-scene "<base>_<level>" additively
//      (once per process: `loadedScenes`), lets its cells wake, refreshes the
//      systemic state of its top cells and merges it into the active scene,
//      then looks again;
//   4. writes `content` into the member `tGene` of the target's component of
//      type `target` and runs the target cell's trigger on its own behalf.
// A sub-scene that no scene file matches, or whose file is bad, ends the load
// with an error: nothing is delivered and no other loader is left waiting.
//
// `start` off holds the loaded sub-scene built and asleep until it is set.
// Once a loader with `debug` set has been enabled, every later load waits for
// the Return key to be released before the loaded cells are merged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/engine.hpp"
#include "platform/task.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Identity;
class Trigger;

class LazyLoader : public PFunction {
public:
    static inline const std::string levelSeparator = "_";

    int level = -1;           // level number of the sub-scene that holds the target
    engine::Value content;    // the value to deliver
    std::string guid;         // GUID of the target cell's identity
    std::string target;       // the target component's type (namespace-qualified name)
    std::string tGene;        // the member of the target component that receives `content`

    // ---- private settings and state ----
    bool start = true;                // let the loaded sub-scene activate
    std::string sceneName;            // "<base>_<level>", fixed when enabled; empty: none
    engine::Ref<Identity> targetId;   // the target cell's identity, once found
    engine::Ref<Trigger> trigger;     // cache of the loader's own cell's trigger
    engine::Stopwatch clock;          // load times for the log
    std::int64_t t = 0;               // clock reading (ticks) when the last load began

    // ---- shared by every loader of the process ----
    static bool debugStepByStep;                   // set for good by a debugged loader
    static std::vector<std::string> loadingScenes;  // sub-scenes being loaded
    static std::vector<std::string> loadedScenes;   // sub-scenes loaded by any loader
    static void ResetStatics();

    void OnEnable() override;
    engine::Task Do() override;
    // Loads one sub-scene additively, lets it activate and merges it.
    engine::Task Load(std::string name);
    // Systemic update of the scene's top cells, then the merge into the active scene.
    void Init(engine::Scene* scene);
    void RemoteTrig();
    void Stimulate();
    void SetRemoteInhibition();
    bool IsInhibitor() const { return target == "Trigger" && tGene == "on"; }
    Trigger* GetTrigger();
    void SetSceneLevelName();
    std::string GetSceneBasename() const;
    std::string GetSceneLevelName() const { return sceneName + levelSeparator + std::to_string(level); }

private:
    bool loaded_ = false;  // the last Load brought its sub-scene in
    Identity* findTarget();
    std::string sinceStart() const;
};

ENGINE_TYPE(LazyLoader, PFunction) {
    using M = engine::MemberFlags;
    r.constant("levelSeparator", LazyLoader::levelSeparator)
        .field("level", &LazyLoader::level)
        .field("content", &LazyLoader::content)
        .field("guid", &LazyLoader::guid)
        .field("target", &LazyLoader::target)
        .field("tGene", &LazyLoader::tGene)
        .field("start", &LazyLoader::start, M::NonPublic)
        .field("sceneName", &LazyLoader::sceneName, M::NonPublic)
        .field("targetId", &LazyLoader::targetId, M::NonPublic | M::NoCopy)
        .field("trigger", &LazyLoader::trigger, M::NonPublic | M::NoCopy)
        .field("t", &LazyLoader::t, M::NonPublic)
        .staticField("debugStepByStep", &LazyLoader::debugStepByStep)
        .staticField("loadingScenes", &LazyLoader::loadingScenes)
        .staticField("loadedScenes", &LazyLoader::loadedScenes)
        .method("Do", &LazyLoader::Do)
        .method("Load", &LazyLoader::Load)
        .method("RemoteTrig", &LazyLoader::RemoteTrig)
        .method("Stimulate", &LazyLoader::Stimulate)
        .method("SetRemoteInhibition", &LazyLoader::SetRemoteInhibition)
        .method("IsInhibitor", &LazyLoader::IsInhibitor)
        .method("GetTrigger", &LazyLoader::GetTrigger)
        .method("SetSceneLevelName", &LazyLoader::SetSceneLevelName)
        .method("GetSceneBasename", &LazyLoader::GetSceneBasename)
        .method("GetSceneLevelName", &LazyLoader::GetSceneLevelName);
}

}  // namespace Brelum
