// Transform-change conditions: a condition stimulated whenever another cell
// moves, is rescaled or becomes visible.
//
// A watcher (TransformChangeManager) sits on the watched cell; conditions
// (OnTransformChange, or any State) subscribe to it, and the first
// subscription to a cell adds its one watcher. Every watcher is listed in the
// static `activeList`; once per frame, after the per-frame steps of the
// components, the runtime runs Manage() (a pass of runtime/frame_passes.hpp),
// which finds the watchers whose cell changed and stimulates their
// subscribers in subscription order. A watcher whose last subscriber leaves
// is destroyed at once.
//
// A change is the platform's transform-changed flag of the cell (set by any
// change of its world pose or parent, ancestors' included) unless the watcher
// asks for a least move or rescale of 0.001; a reported change clears the
// flag. A watcher following visibility is disabled while its cell is unseen
// and reports one change when the cell is seen again.
//
// Blocks that a stimulation runs may subscribe and unsubscribe conditions, and
// so add and destroy watchers, while Manage() walks the list: a destroyed
// watcher leaves an empty entry (read as missing) until the walk is over, so
// no entry dangles and none is skipped; a watcher added during a walk is first
// visited by the next one.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/math.hpp"
#include "platform/node.hpp"
#include "runtime/dna.hpp"
#include "runtime/state.hpp"

namespace Brelum {

class TransformChangeManager : public DNA {
public:
    // Every watcher added by a subscription (or reloaded) and not destroyed, in the order added.
    static std::vector<engine::Ref<TransformChangeManager>> activeList;

    std::vector<engine::Ref<State>> OnTransformChangeList;  // subscribers, in order, each once
    engine::Vector3 position;   // world position at the last position test
    engine::Vector3 _position;  // the reference for the next position test
    engine::Vector3 scale;      // world scale at the last scale test
    engine::Vector3 _scale;     // the reference for the next scale test
    bool positionChanged = false;  // a change counts only for a move of at least 0.001
    bool scaleChanged = false;     // a change counts only for a rescale of at least 0.001
    bool hasBecameVisible = true;  // follow the visibility of the cell
    // The cell became visible since the last reported change. Written through
    // setBecameVisible (by name too), so that the pass, which reads only the
    // cells' flags and its own list, sees it.
    bool becameVisible = false;
    bool getBecameVisible() const { return becameVisible; }
    void setBecameVisible(bool v);

    // ---- on a cell ----
    // Subscribes `state` to the watcher of `cell`, adding the watcher when the cell has none.
    static void SubscribeOnTransformChange(engine::Node* cell, State* state);
    // Unsubscribes `state`; a watcher left without subscribers is destroyed at once.
    static void UnSubscribeOnTransformChange(engine::Node* cell, State* state);
    // Reports the changes of the watchers of `cell` and its active descendants, in hierarchy order.
    static void TransformChanged(engine::Node* cell);
    // The per-frame pass over every watcher (what Manage() does, with no watcher at hand).
    static void ManageAll();

    // ---- on this watcher ----
    void SubscribeOnTransformChange(State* state);
    void UnSubscribeOnTransformChange(State* state);
    // The per-frame pass: every watcher of `activeList` whose cell changed reports it.
    void Manage() { ManageAll(); }
    bool HasChanged();
    bool PositionHasChanged();
    bool ScaleHasChanged();
    // Reports the change to the subscribers, then clears the cell's flag and `becameVisible`.
    void Changed();
    // Stimulates every present and enabled subscriber, over a copy of the list.
    void OnTransformChange();

    void OnDestroy() override;
    void OnReload() override;
    void OnBecameVisible() override;
    void OnBecameInvisible() override;

private:
    engine::Transform* cellTransform_ = nullptr;  // the watched cell's transform, fixed for life
    std::size_t slot_ = 0;                        // the entry of `activeList` that names this watcher
    bool listed_ = false;

    // What the pass reads of each entry of `activeList`, side by side in the
    // same order: where the cell's transform-changed flag lives, and the
    // watcher. While no watcher has `becameVisible` set, only a watcher whose
    // cell's flag is set is asked HasChanged() (the others answer false
    // whatever else holds), so an unchanged cell costs one read of its flag.
    // An emptied entry (its watcher destroyed) points at a flag that is never
    // set; the entries of an engine that goes away are dropped with it.
    struct Hot {
        const bool* changed;
        TransformChangeManager* watcher;
    };
    static std::vector<Hot> hot_;
    static std::size_t visible_;  // listed watchers with `becameVisible` set

    void list();
    void unlist();
    static int walking_;        // Manage() walks on the stack
    static std::size_t holes_;  // empty entries left in `activeList`
    static void compact();
    static void dropGone();
};

class OnTransformChange : public State {
public:
    engine::Ref<engine::Node> cell;   // the watched cell
    engine::Ref<engine::Node> _cell;  // the cell watched before the last edit in the authoring editor
    bool onlyVisible = true;          // enabled only while its own cell is seen

    bool isOn() override { return true; }
    void Start() override;
    void OnEditorReset() override { Start(); }
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnReload() override;
    void OnInspectorChange() override;
    void OnBecameVisible() override;
    void OnBecameInvisible() override;
};

}  // namespace Brelum
