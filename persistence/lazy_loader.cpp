/*
 * Makes a target Identity available, loading the scene that should hold it when needed, then sets
 * one member of a component on its node and fires its Trigger. Do runs the sequence: look up the
 * target by guid, await Load, look again, then call RemoteTrig, which ends in Stimulate. Load
 * waits for activation and lets Init merge the new scene into the active one. All loaders share
 * loadingScenes and loadedScenes, which keep two of them from loading the same scene name at once
 * or again later.
 */
#include "persistence/lazy_loader.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/input.hpp"
#include "platform/scene_manager.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

bool LazyLoader::debugStepByStep = false;
std::vector<std::string> LazyLoader::loadingScenes;
std::vector<std::string> LazyLoader::loadedScenes;

void LazyLoader::ResetStatics() {
    debugStepByStep = false;
    loadingScenes.clear();
    loadedScenes.clear();
}

namespace {

bool Holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Takes the scene name off the loading list when the load ends, however it
// ends: a loader stopped mid-load (its cell destroyed or deactivated) leaves
// no other loader waiting for a load that will never finish.
struct LoadingEntry {
    std::string name;
    ~LoadingEntry() { std::erase(LazyLoader::loadingScenes, name); }
};

}  // namespace

void LazyLoader::OnEnable() {
    PFunction::OnEnable();
    SetSceneLevelName();
    // The flag is shared, so one loader with debug set makes every loader pause for Enter;
    // disabling that loader does not clear it.
    if (debug) debugStepByStep = true;
}

std::string LazyLoader::GetSceneBasename() const {
    engine::Scene* s = node() ? node()->scene() : nullptr;
    if (!s) return {};
    const std::string& name = s->name();
    // Cuts at the last separator: if that were "_", "Cave_A_2" would give "Cave_A". A scene name
    // without a separator gives the empty text, which leaves sceneName empty and makes Do skip
    // loading.
    const size_t cut = name.rfind(levelSeparator);
    return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

void LazyLoader::SetSceneLevelName() {
    const std::string base = GetSceneBasename();
    sceneName = base.empty() ? std::string() : base + levelSeparator + std::to_string(level);
}

Trigger* LazyLoader::GetTrigger() {
    if (!trigger) trigger = engine::Ref<Trigger>(GetOwn<Trigger>(node()));
    return trigger.get();
}

Identity* LazyLoader::findTarget() {
    auto& guids = Identity::guids();
    auto it = guids.find(guid);
    Identity* found = it == guids.end() ? nullptr : it->second.get();
    // targetId is overwritten even when nothing is found, so a target from an earlier lookup
    // cannot linger.
    targetId = engine::Ref<Identity>(found);
    return found;
}

std::string LazyLoader::sinceStart() const {
    // The time since the load began, as hours, minutes, seconds and seven decimals.
    const std::int64_t ticks = std::max<std::int64_t>(0, clock.ElapsedTicks() - t);
    // Ticks are nanoseconds here: 3,661,500,000,000 become 36,615,000,000 units of 100 ns, thus
    // 3661 whole seconds, and the text is 01:01:01.5000000.
    const std::int64_t hundredNs = ticks / 100;
    const std::int64_t seconds = hundredNs / 10'000'000;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%07lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(hundredNs % 10'000'000));
    return text;
}

// Waits first while another loader is busy with the same scene, so that the lookup afterwards can
// find what that load brought in.
engine::Task LazyLoader::Do() {
    while (Holds(loadingScenes, sceneName)) co_await engine::NextFrame{};
    findTarget();
    if (!targetId && !sceneName.empty()) {
        if (!Holds(loadedScenes, sceneName)) {
            // The name is copied because sceneName may change while the load is awaited, and the
            // shared lists must be updated under the name that was loaded.
            const std::string name = sceneName;
            LoadingEntry entry{name};
            // Nothing suspends between the check of loadingScenes and this entry, so no other
            // loader can slip in on the same thread.
            loadingScenes.push_back(name);
            co_await Load(name);
            // Entered before the name leaves loadingScenes, so a waiting loader never sees it in
            // neither list. A failed load is not entered and can be tried again.
            if (loaded_ && !Holds(loadedScenes, name)) loadedScenes.push_back(name);
            // `entry` leaves the loading list as the task goes on.
        } else if (debug) {
            Debugger::Log(sceneName + " is already loaded");
        }
        findTarget();
    }
    if (targetId)
        RemoteTrig();
    else if (debug)
        Debugger::LogWarning(guid + " not found", this);
}

// The name is taken by value so that it lives in the coroutine's frame across every suspension.
engine::Task LazyLoader::Load(std::string name) {
    loaded_ = false;
    if (!clock.isRunning()) clock.Start();
    // The clock is never reset; t marks where this load began, and sinceStart subtracts it.
    t = clock.ElapsedTicks();
    Debugger::Log("Loading " + sceneName, this);
    auto& scenes = engine::Engine::get().service<engine::SceneManager>();
    std::shared_ptr<engine::AsyncOperation> op = scenes.LoadSceneAsync(name);
    if (!op) {
        Debugger::LogError(name + " cannot be loaded: no scene bears that name", this);
        co_return;
    }
    op->allowSceneActivation = start;
    while (!op->isDone()) {
        if (debug) Debugger::Log("Loading " + name + "@" + Text(op->progress()), sinceStart());
        co_await engine::NextFrame{};
        // Passed on anew each frame, so a change of start during the load takes effect.
        op->allowSceneActivation = start;
    }
    if (op->failed()) {
        Debugger::LogError(name + " cannot be loaded", op->error(), this);
        co_return;
    }
    if (debug) Debugger::Log("Loaded " + name, sinceStart(), this);
    if (debugStepByStep) {
        Debugger::Log("Press Enter to start loaded scenes");
        while (!engine::Engine::get().service<engine::Input>().GetKeyUp(engine::KeyCode::Return))
            co_await engine::NextFrame{};
    }
    // Holds the finished load until start becomes true, testing it once a frame. The scene is
    // looked up only then, since it may have been unloaded during the wait.
    for (;;) {
        if (start) {
            if (debug) Debugger::Log("Activated " + name, sinceStart());
            engine::Scene* scene = scenes.GetSceneByName(name);
            if (!scene) {
                Debugger::LogError(name + " was unloaded before it could be merged", this);
                co_return;
            }
            Init(scene);
            // Set only after the merge, as this is what Do reads to record the scene. Two more
            // frames pass before Do looks for its target again.
            loaded_ = true;
            co_await engine::NextFrame{};
            co_await engine::NextFrame{};
            co_return;
        }
        op->allowSceneActivation = false;
        co_await engine::NextFrame{};
    }
}

void LazyLoader::Init(engine::Scene* scene) {
    // Works on a copy of the root list, so the loop does not depend on the scene's own list
    // staying unchanged during the updates. These run before the merge, while the roots can still
    // be told apart from those of the active scene.
    const std::vector<engine::Node*> tops = scene->roots();
    for (engine::Node* top : tops) {
        fractal* f = GetOwn<fractal>(top);
        if (!f) continue;
        f->SystemicUpdate();
        if (debug) Debugger::Log("Systemic Update " + scene->name(), sinceStart(), f);
    }
    // Copied because the scene is not used again once it has been merged.
    const std::string name = scene->name();
    engine::Engine& e = engine::Engine::get();
    e.service<engine::SceneManager>().MergeScenes(scene, e.activeScene());
    if (debug) Debugger::Log("Merged " + name, sinceStart(), this);
}

void LazyLoader::RemoteTrig() {
    Identity* id = targetId.get();
    if (!id) return;
    engine::Node* cell = id->node();
    Debugger::Log("Remote Cell acts to level " + std::to_string(level), node());
    Debugger::Log(" -> " + cell->name() + " (" + target + "), gene :" + tGene, id);
    engine::Component* component = cell->GetComponent(target);
    // A failed assignment is logged and goes no further; the target is still stimulated
    // afterwards.
    try {
        GetterSetter::set(component, tGene, content);
    } catch (const std::exception& ex) {
        Debugger::LogError("Cannot set " + tGene + " of " + cell->name() + " (" + target + ")", ex.what(), this);
    }
    Stimulate();
}

void LazyLoader::Stimulate() {
    Identity* id = targetId.get();
    Trigger* tt = id ? GetOwn<Trigger>(id->node()) : nullptr;
    if (!tt) return;
    if (Trigger* own = GetTrigger()) tt->AddToStimulators(own);
    if (debug) Debugger::Log(tt->name() + " reacts", tt);
    // The stimulator, and for an inhibitor the cleared state and the inhibitor node, are set
    // before Trig so that they are in place when the trigger fires.
    tt->setStimulator(node());
    if (IsInhibitor()) {
        tt->state = engine::Ref<State>();
        tt->inhibitor = engine::Ref<engine::Node>(node());
    }
    tt->Trig();
}

void LazyLoader::SetRemoteInhibition() {
    // findTarget also refreshes targetId, which the next line dereferences; it runs only for an
    // inhibitor.
    if (!IsInhibitor() || !findTarget()) return;
    Trigger* tt = GetOwn<Trigger>(targetId->node());
    if (!tt) return;
    if (!tt->inhibitor) tt->inhibitor = engine::Ref<engine::Node>(tt->node());
    tt->AddToStimulators(tt);
}

}  // namespace Brelum
