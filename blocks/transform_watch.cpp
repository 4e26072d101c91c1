/*
 * Finds cells whose transforms changed and stimulates the states subscribed to them. Watchers
 * stand in two parallel vectors sharing one index: handles in `activeList`, flag addresses with
 * raw pointers in `hot_`. A first subscription creates and lists a watcher; the frame pass asks
 * HasChanged(), and Changed() runs the subscribers, then clears the flag. Whatever adds, removes
 * or moves an entry has to treat both vectors alike and keep `slot_`, `visible_` and `holes_` in
 * step.
 */
#include "blocks/transform_watch.hpp"

#include <array>

#include "platform/engine.hpp"
#include "runtime/check.hpp"
#include "runtime/frame_passes.hpp"

namespace Brelum {

std::vector<engine::Ref<TransformChangeManager>> TransformChangeManager::activeList;
std::vector<TransformChangeManager::Hot> TransformChangeManager::hot_;
std::size_t TransformChangeManager::visible_ = 0;
int TransformChangeManager::walking_ = 0;
std::size_t TransformChangeManager::holes_ = 0;

namespace {

constexpr float kLeastChange = 0.001f;
const bool kNeverChanged = false;  // the flag of an emptied entry
// A list this short is closed up at once when a watcher leaves it; a longer one
// keeps an empty entry until the next pass, so that destroying many watchers
// does not cost the square of their number.
constexpr std::size_t kEraseAtOnce = 1024;

// Ties the depth to a scope, so it drops again however the block is left. It is a count because a
// stimulated block may call Manage() itself, and the end of that inner pass must not make the
// outer one look finished.
struct Walk {
    int& depth;
    explicit Walk(int& d) : depth(d) { ++depth; }
    ~Walk() { --depth; }
};

}  // namespace

// ---------------- the list of watchers ----------------

void TransformChangeManager::list() {
    cellTransform_ = transform();
    FramePasses::Ensure(&TransformChangeManager::ManageAll, &TransformChangeManager::dropGone);
    const engine::Ref<TransformChangeManager> self(this);
    // Calling this again for a listed watcher, as OnReload() can, adds no second entry. The slot
    // is checked against the list itself because `activeList` can be changed by name.
    if (listed_ && slot_ < activeList.size() && activeList[slot_] == self) return;
    // Entries and their hot halves go together: a list changed behind our back (by name) is rebuilt first.
    if (hot_.size() != activeList.size()) dropGone();
    slot_ = activeList.size();
    activeList.push_back(self);
    hot_.push_back(Hot{cellTransform_->hasChangedAddress(), this});
    listed_ = true;
    if (becameVisible) ++visible_;
}

void TransformChangeManager::unlist() {
    if (!listed_) return;
    listed_ = false;
    if (becameVisible && visible_ > 0) --visible_;
    const engine::Ref<TransformChangeManager> self(this);
    // The stored slot may be out of date if the list was changed from elsewhere. Then the list is
    // searched, with its size standing for "not found", in which case nothing is removed.
    if (slot_ >= activeList.size() || !(activeList[slot_] == self)) {
        slot_ = activeList.size();
        for (std::size_t i = 0; i < activeList.size(); ++i)
            if (activeList[i] == self) slot_ = i;
        if (slot_ == activeList.size()) return;
    }
    if (walking_ == 0 && activeList.size() <= kEraseAtOnce && hot_.size() == activeList.size()) {
        activeList.erase(activeList.begin() + static_cast<std::ptrdiff_t>(slot_));
        hot_.erase(hot_.begin() + static_cast<std::ptrdiff_t>(slot_));
        // Entries behind the gap moved down by one: after slot 1 of 4 is erased, the former slots
        // 2 and 3 become 1 and 2.
        for (std::size_t i = slot_; i < hot_.size(); ++i)
            if (TransformChangeManager* w = hot_[i].watcher) w->slot_ = i;
        return;
    }
    // Inside a pass an empty entry keeps every later one where the walk expects it.
    activeList[slot_].reset();
    // The pass reads the flag before it looks at the watcher, so even an emptied entry needs a
    // readable address; the cell's own flag may go with the cell.
    if (slot_ < hot_.size()) hot_[slot_] = Hot{&kNeverChanged, nullptr};
    ++holes_;
    // Outside a pass, gaps are closed once more than half the list is empty: of 2000 entries the
    // 1001st hole triggers it (2002 > 2000) and 999 remain.
    if (walking_ == 0 && holes_ * 2 > activeList.size()) compact();
}

// Closes the gaps in place and keeps the order: `i` reads, `j` writes, and `j` never passes `i`,
// so no unread entry is overwritten. Of A, empty, C, the last moves from 2 to 1 and both vectors
// shrink to 2. Callers make sure no pass is walking.
void TransformChangeManager::compact() {
    if (hot_.size() != activeList.size()) {
        dropGone();
        return;
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < hot_.size(); ++i) {
        TransformChangeManager* w = hot_[i].watcher;
        if (!w) continue;
        if (j != i) {
            activeList[j] = activeList[i];
            hot_[j] = hot_[i];
        }
        w->slot_ = j++;
    }
    activeList.resize(j);
    hot_.resize(j);
    holes_ = 0;
}

// Rebuilds `hot_`, the slots and the counters from `activeList` alone, dropping handles that no
// longer resolve.
void TransformChangeManager::dropGone() {
    // Through the handles: raw pointers of a departed engine's watchers are never read.
    std::vector<engine::Ref<TransformChangeManager>> keep;
    std::vector<Hot> hot;
    visible_ = 0;
    for (const auto& r : activeList)
        if (TransformChangeManager* w = r.get()) {
            w->slot_ = keep.size();
            w->listed_ = true;
            keep.push_back(r);
            hot.push_back(Hot{w->cellTransform_->hasChangedAddress(), w});
            if (w->becameVisible) ++visible_;
        }
    activeList.swap(keep);
    hot_.swap(hot);
    holes_ = 0;
}

void TransformChangeManager::setBecameVisible(bool v) {
    // Equal values stop here, so setting true twice counts once in `visible_`.
    if (v == becameVisible) return;
    becameVisible = v;
    if (!listed_) return;
    if (v)
        ++visible_;
    else if (visible_ > 0)
        --visible_;
}

// ---------------- subscriptions ----------------

void TransformChangeManager::SubscribeOnTransformChange(engine::Node* cell, State* state) {
    if (Check::isNull(cell) || Check::isNull(state)) return;
    auto* w = cell->GetComponent<TransformChangeManager>();
    if (!w) {
        w = cell->AddComponent<TransformChangeManager>();
        w->list();
    }
    w->SubscribeOnTransformChange(state);
}

void TransformChangeManager::UnSubscribeOnTransformChange(engine::Node* cell, State* state) {
    if (Check::isNull(cell) || Check::isNull(state)) return;
    auto* w = cell->GetComponent<TransformChangeManager>();
    if (!w) return;
    w->UnSubscribeOnTransformChange(state);
    // OnDestroy() takes the watcher off the pass list; `w` must not be used after this.
    if (w->OnTransformChangeList.empty()) engine::Object::DestroyImmediate(w);
}

void TransformChangeManager::SubscribeOnTransformChange(State* state) {
    if (!state) return;
    const engine::Ref<State> r(state);
    for (const auto& s : OnTransformChangeList)
        if (s == r) return;
    OnTransformChangeList.push_back(r);
}

void TransformChangeManager::UnSubscribeOnTransformChange(State* state) {
    if (!state) return;
    const engine::Ref<State> r(state);
    for (auto it = OnTransformChangeList.begin(); it != OnTransformChangeList.end(); ++it)
        if (*it == r) {
            OnTransformChangeList.erase(it);
            return;
        }
}

// ---------------- the pass ----------------

void TransformChangeManager::ManageAll() {
    if (hot_.size() != activeList.size()) dropGone();
    {
        Walk walk(walking_);
        // Watchers added during the walk are first visited by the next one.
        const std::size_t n = hot_.size();
        // The loop is chosen once per pass. A watcher that becomes visible during the first loop
        // while its cell's flag is unset keeps `becameVisible` and waits for the next pass.
        if (visible_ == 0) {
            for (std::size_t i = 0; i < n; ++i) {
                // Read before any call: a stimulation may add watchers and move the list.
                const Hot e = hot_.data()[i];
                if (!*e.changed) continue;
                if (e.watcher && e.watcher->HasChanged()) e.watcher->Changed();
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                TransformChangeManager* w = hot_.data()[i].watcher;
                if (w && w->HasChanged()) w->Changed();
            }
        }
    }
    // The walk's scope has ended, so the depth is 0 here only for the outermost pass; a nested one
    // leaves the gaps to it.
    if (walking_ == 0 && holes_ > 0) compact();
}

void TransformChangeManager::TransformChanged(engine::Node* cell) {
    if (Check::isNull(cell)) return;
    const auto found = cell->GetComponentsInChildren<TransformChangeManager>(false);
    // Handles: a stimulation may destroy the watchers still to come.
    const std::vector<engine::Ref<TransformChangeManager>> watchers(found.begin(), found.end());
    for (const auto& r : watchers)
        if (TransformChangeManager* w = r.get())
            if (w->HasChanged()) w->Changed();
}

// Asking has side effects, as the tests move their references on. Becoming visible overrides the
// flag and both thresholds, but not being disabled. With both thresholds on, both must be met: a
// move of 0.5 at an unchanged scale answers false. A false answer leaves the cell's flag set, so
// the next pass tests again.
bool TransformChangeManager::HasChanged() {
    if (!enabled()) return false;
    if (becameVisible) return true;
    if (!cellTransform_ || !cellTransform_->hasChanged()) return false;
    if (positionChanged && !PositionHasChanged()) return false;  // the scale reference is left as it is
    if (scaleChanged) return ScaleHasChanged();
    return true;
}

// Compares with the previous test, not the last report, and moves the reference on either way.
// From x = 1 to 1.0005 the distance is below 0.001, so the answer is false and the next test
// starts from 1.0005; such small steps do not add up.
bool TransformChangeManager::PositionHasChanged() {
    position = cellTransform_->position();
    const bool moved = (_position - position).magnitude() >= kLeastChange;
    _position = position;
    return moved;
}

bool TransformChangeManager::ScaleHasChanged() {
    scale = cellTransform_->lossyScale();
    const bool rescaled = (_scale - scale).magnitude() >= kLeastChange;
    _scale = scale;
    return rescaled;
}

void TransformChangeManager::Changed() {
    engine::Transform* t = cellTransform_;
    // Subscribers run before the flag is cleared, so a move of the watched cell that they make
    // themselves is cleared with it and brings no further report.
    OnTransformChange();
    // The subscribers may have destroyed this watcher or its cell: the flag of a living cell is cleared all the same.
    if (engine::IsAlive(t)) t->setHasChanged(false);
    setBecameVisible(false);
}

void TransformChangeManager::OnTransformChange() {
    const std::size_t n = OnTransformChangeList.size();
    if (n == 0) return;
    // A copy: the blocks a stimulation runs may subscribe and unsubscribe.
    auto stimulate = [](const engine::Ref<State>& r) {
        State* s = r.get();
        if (!s || !s->enabled()) return;
        s->on = s->isOn();
        s->Stimulate();
    };
    // Up to four subscribers are copied to the stack, which spares a vector's allocation. The copy
    // is complete before the first call, since a call may shorten the list.
    if (n <= 4) {
        std::array<engine::Ref<State>, 4> copy;
        for (std::size_t i = 0; i < n; ++i) copy[i] = OnTransformChangeList[i];
        for (std::size_t i = 0; i < n; ++i) stimulate(copy[i]);
    } else {
        const std::vector<engine::Ref<State>> copy = OnTransformChangeList;
        for (const auto& r : copy) stimulate(r);
    }
}

// ---------------- lifecycle ----------------

void TransformChangeManager::OnDestroy() { unlist(); }

void TransformChangeManager::OnReload() {
    DNA::OnReload();
    list();
}

void TransformChangeManager::OnBecameVisible() {
    if (!hasBecameVisible) return;
    setEnabled(true);
    setBecameVisible(true);
}

void TransformChangeManager::OnBecameInvisible() {
    if (hasBecameVisible) setEnabled(false);
}

// ---------------- the condition ----------------

void OnTransformChange::Start() {
    TransformChangeManager::SubscribeOnTransformChange(cell.get(), this);
    // Stimulates once at the start, without waiting for a change.
    on = isOn();
    Stimulate();
}

void OnTransformChange::OnEnable() { TransformChangeManager::SubscribeOnTransformChange(cell.get(), this); }

void OnTransformChange::OnDisable() {
    DNA::OnDisable();
    TransformChangeManager::UnSubscribeOnTransformChange(cell.get(), this);
}

void OnTransformChange::OnDestroy() { TransformChangeManager::UnSubscribeOnTransformChange(cell.get(), this); }

void OnTransformChange::OnReload() {
    DNA::OnReload();
    if (enabled()) TransformChangeManager::SubscribeOnTransformChange(cell.get(), this);
}

void OnTransformChange::OnInspectorChange() {
    DNA::OnInspectorChange();
    // The old cell is left before the new one is joined. If both are the same cell, the condition
    // still moves to the end of the subscribers, or gets a new watcher when it was the only one.
    TransformChangeManager::UnSubscribeOnTransformChange(_cell.get(), this);
    TransformChangeManager::SubscribeOnTransformChange(cell.get(), this);
    _cell = cell;
}

void OnTransformChange::OnBecameVisible() {
    if (onlyVisible) setEnabled(true);
}

void OnTransformChange::OnBecameInvisible() {
    if (onlyVisible) setEnabled(false);
}

// ---------------- registration ----------------

ENGINE_TYPE(TransformChangeManager, DNA) {
    // `becameVisible` is registered with its setter so that writes by name keep `visible_` right.
    // `activeList` is exposed directly, which is why the sizes of the two vectors are compared
    // before use. The casts pick the member overloads over the static ones.
    r.staticField("activeList", &TransformChangeManager::activeList)
        .field("OnTransformChangeList", &TransformChangeManager::OnTransformChangeList)
        .field("position", &TransformChangeManager::position)
        .field("_position", &TransformChangeManager::_position)
        .field("scale", &TransformChangeManager::scale)
        .field("_scale", &TransformChangeManager::_scale)
        .field("positionChanged", &TransformChangeManager::positionChanged)
        .field("scaleChanged", &TransformChangeManager::scaleChanged)
        .field("hasBecameVisible", &TransformChangeManager::hasBecameVisible)
        .property("becameVisible", &TransformChangeManager::getBecameVisible, &TransformChangeManager::setBecameVisible)
        .method("TransformChanged", &TransformChangeManager::TransformChanged)
        .method("SubscribeOnTransformChange",
                static_cast<void (TransformChangeManager::*)(State*)>(&TransformChangeManager::SubscribeOnTransformChange))
        .method("UnSubscribeOnTransformChange",
                static_cast<void (TransformChangeManager::*)(State*)>(&TransformChangeManager::UnSubscribeOnTransformChange))
        .method("Manage", &TransformChangeManager::Manage)
        .method("HasChanged", &TransformChangeManager::HasChanged)
        .method("PositionHasChanged", &TransformChangeManager::PositionHasChanged)
        .method("ScaleHasChanged", &TransformChangeManager::ScaleHasChanged)
        .method("Changed", &TransformChangeManager::Changed)
        .method("OnTransformChange", &TransformChangeManager::OnTransformChange);
}
ENGINE_TYPE(OnTransformChange, State) {
    r.field("cell", &OnTransformChange::cell)
        .field("_cell", &OnTransformChange::_cell)
        .field("onlyVisible", &OnTransformChange::onlyVisible);
}

}  // namespace Brelum
