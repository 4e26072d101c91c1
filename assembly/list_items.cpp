/*
 * Closes the gaps in a list of items, and reports which neighbours an object lies across. The
 * closing pass walks a snapshot of the container's children in order and slides items toward the
 * one handled before, so each slide builds on those already made. StepsToClose tells beforehand
 * whether stepping can close a gap, and its count bounds the slide loop. The reporting pass only
 * reads bounds.
 */
#include "assembly/list_items.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/log.hpp"
#include "platform/physics.hpp"

namespace Brelum {

namespace {

engine::Collider* ColliderOf(const engine::Transform* t) {
    return engine::IsAlive(t) ? t->node()->GetComponent<engine::Collider>() : nullptr;
}

// The children of a container as handles: the pass moves and destroys them.
std::vector<engine::Ref<engine::Transform>> Children(const engine::Transform* container) {
    std::vector<engine::Ref<engine::Transform>> out;
    for (engine::Node* child : container->node()->children()) out.emplace_back(child->transform());
    return out;
}

// How many steps of `offset` close the gap between two boxes on every axis
// where they are apart; -1 when some gap never closes (a zero step, or a
// step away from the other box).
int StepsToClose(const engine::Bounds& moving, const engine::Bounds& still, engine::Vector3 offset) {
    const float lo[3] = {moving.min().x, moving.min().y, moving.min().z};
    const float hi[3] = {moving.max().x, moving.max().y, moving.max().z};
    const float slo[3] = {still.min().x, still.min().y, still.min().z};
    const float shi[3] = {still.max().x, still.max().y, still.max().z};
    const float step[3] = {offset.x, offset.y, offset.z};
    double steps = 0;
    for (int a = 0; a < 3; ++a) {
        float gap = 0;
        float towards = 0;  // the step's share that closes the gap on this axis
        if (lo[a] > shi[a]) {
            gap = lo[a] - shi[a];
            towards = -step[a];
        } else if (hi[a] < slo[a]) {
            gap = slo[a] - hi[a];
            towards = step[a];
        } else {
            continue;
        }
        // Written as a negated test so that a NaN step is refused too; `towards <= 0` would be
        // false for it and let it through.
        if (!(towards > 0)) return -1;
        // The axis that needs the most steps decides, as boxes meet only when they overlap on
        // every axis. A box at x 10 to 12, another at 0 to 2 and a step of -3 leave a gap of 8:
        // ceil(8 / 3) is 3.
        steps = std::max(steps, std::ceil(static_cast<double>(gap) / towards));
    }
    // Half the int range leaves Slide room to add kSpareSteps without overflow.
    return steps > std::numeric_limits<int>::max() / 2 ? -1 : static_cast<int>(steps);
}

}  // namespace

void ListItems::Slide(engine::Transform* item, engine::Transform* previous) {
    engine::Collider* mine = ColliderOf(item);
    engine::Collider* theirs = ColliderOf(previous);
    if (mine->bounds().Intersects(theirs->bounds())) return;  // already overlapping: stays
    const int needed = StepsToClose(mine->bounds(), theirs->bounds(), Offset);
    if (needed < 0) return;
    const engine::Vector3 start = item->position();
    for (int i = 0; i <= needed + kSpareSteps; ++i) {
        if (mine->bounds().Intersects(theirs->bounds())) {
            // Takes back the step that caused the overlap. In the example above the left edge goes
            // 10, 7, 4, 1; it overlaps at 1 and the item ends at 4.
            item->setPosition(item->position() - Offset);
            return;
        }
        item->setPosition(item->position() + Offset);
    }
    // Stepped past the predecessor without meeting it.
    item->setPosition(start);
}

void ListItems::list() {
    engine::Transform* container = items.get();
    if (!container) return;
    for (const auto& ref : Children(container)) {
        engine::Transform* current = ref.get();
        if (!current) continue;
        if (current->node() == Cell.get()) {
            engine::Object::Destroy(current->node());
        } else if (ColliderOf(current)) {
            // `Cell` never becomes Item_ref, so the item behind it slides toward the one ahead of
            // it.
            if (Item_ref && ColliderOf(Item_ref.get())) Slide(current, Item_ref.get());
            Item_ref = current;
        }
        // Needs the destroyed cell to be still among the children. The second item is placed
        // before its own turn in the loop, so the items after it slide toward its new position.
        if (!isPasse && Cell && container->childCount() > 0 && container->GetChild(0)->node() == Cell.get()) {
            if (container->childCount() >= 2) container->GetChild(1)->setPosition(Cell->transform()->position());
            isPasse = true;
        }
    }
    Item_ref = nullptr;
}

void ListMove::listM() {
    engine::Transform* container = items.get();
    engine::Collider* oc = ColliderOf(o.get());
    if (!container || !oc) return;
    engine::Collider* previous = nullptr;
    for (const auto& ref : Children(container)) {
        engine::Transform* child = ref.get();
        engine::Collider* cc = ColliderOf(child);
        if (!cc) {
            // Only direct neighbours are tested together, whereas list() keeps its predecessor
            // across an item without a collider.
            previous = nullptr;
            continue;
        }
        if (previous && child->node() != o->node() && oc->bounds().Intersects(cc->bounds()) &&
            oc->bounds().Intersects(previous->bounds()))
            engine::Log::Info("yes = " + child->node()->name());
        previous = cc;
    }
}

ENGINE_TYPE(ListItems, engine::Component) {
    r.field("Cell", &ListItems::Cell).field("items", &ListItems::items).field("Offset", &ListItems::Offset).method("list", &ListItems::list);
}

ENGINE_TYPE(ListMove, engine::Component) {
    r.field("items", &ListMove::items).field("o", &ListMove::o).method("listM", &ListMove::listM);
}

}  // namespace Brelum
