/*
 * Fills the empty stretches between the boxes of a cell with copies of a spacer, along one axis.
 * The boxes are collected, optionally joined by four flat ones on the cell's borders, and sorted
 * along the axis; each is then compared with those after it. A gap between two boxes that face
 * each other directly is measured and handed to CreateSpacer, which makes, fits and stacks one
 * copy. Since stacking may destroy cells, the scan holds weak references and checks them as it
 * goes.
 */
#include "assembly/spacer_creator.hpp"

#include <algorithm>

#include "assembly/inverter.hpp"
#include "geometry/collider_position.hpp"

namespace Brelum {

namespace {

using Side = ColliderPosition::Ref;

}  // namespace

void SpacerCreator::Trig() {
    engine::BoxCollider* box = cell.get();
    if (!box) return;
    boxColliders.clear();
    for (engine::BoxCollider* c : Assembler::GetEnabledFirstLevelBoxColliders(box->node())) boxColliders.emplace_back(c);
    // With the border boxes in the scan, the space between an outer box and the cell's edge is
    // treated like a gap between two boxes.
    if (useVirtual) {
        SetVirtualBoxColliders();
        for (const auto* v : {&virtualBoxCollider1, &virtualBoxCollider2, &virtualBoxCollider3, &virtualBoxCollider4})
            if (v->get()) boxColliders.push_back(*v);
    }
    const bool vertical = direction == Direction::Vertical;
    const Vector3 axis = vertical ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    const Side side = vertical ? Side::Top : Side::Right;

    // Measured once: the spacers made meanwhile settle through the stacking
    // service, which moves nothing of the scan along x and y.
    struct Entry {
        engine::Ref<engine::BoxCollider> box;
        float key;
    };
    std::vector<Entry> scan;
    for (const auto& r : boxColliders)
        if (engine::BoxCollider* c = r.get()) scan.push_back({r, Vector3::Dot(c->bounds().center, axis)});
    std::stable_sort(scan.begin(), scan.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // The public list is left in scan order, lowest centre first along the axis, with the border
    // boxes included.
    boxColliders.clear();
    for (const Entry& e : scan) boxColliders.push_back(e.box);

    for (size_t i = 0; i < scan.size(); ++i) {
        engine::BoxCollider* target = scan[i].box.get();
        if (!target) continue;
        std::vector<engine::BoxCollider*> faced;
        // Starting at `i` is enough because the list is sorted: boxes with a smaller centre have
        // already had their turn as target.
        for (size_t j = i; j < scan.size(); ++j) {
            engine::BoxCollider* reference = scan[j].box.get();
            if (!reference || reference == target) continue;
            if (!ColliderPosition::IsInDirection(target, reference, side, kTolerance)) continue;
            if (!ColliderPosition::HasOverlap(target, reference, axis, kTolerance)) continue;
            // A box behind one that the target already faces gets no spacer from this target. With
            // three boxes of height 2 in one column at y 0, 4 and 8, the first faces the second
            // and the third is hidden; the gap from 5 to 7 is filled when the second is the
            // target.
            const bool hidden = std::any_of(faced.begin(), faced.end(), [&](engine::BoxCollider* f) {
                return ColliderPosition::HasOverlap(f, reference, axis, kTolerance);
            });
            if (hidden) continue;
            // Recorded before the bonded test, so a touching box needs no spacer but still hides
            // what lies behind it.
            faced.push_back(reference);
            if (ColliderPosition::IsBonded(target, reference, side, kTolerance)) continue;
            const Bounds gap = vertical ? GetVerticalSpacingBounds(target->bounds(), reference->bounds())
                                        : GeHorizontalSpacingBounds(target->bounds(), reference->bounds());
            engine::Ref<engine::BoxCollider> keepTarget(target);
            CreateSpacer(gap);
            // Creating a spacer may destroy this block, after which no member may be touched. If
            // only the target is gone, the scan goes on with the next one.
            if (!engine::IsAlive(this)) return;
            if (!keepTarget.get()) break;
        }
    }
    DisableVirtualBoxColliders();
}

void SpacerCreator::SetVirtualBoxColliders() {
    engine::BoxCollider* box = cell.get();
    if (!box) return;
    const Bounds b = box->bounds();
    const Vector3 c = b.center, e = b.extents(), s = b.size;
    const struct {
        engine::BoxCollider* box;
        Bounds bounds;
    } edges[] = {
        {virtualBoxCollider1.get(), Bounds({c.x - e.x, c.y, c.z}, {0, s.y, 0})},
        {virtualBoxCollider2.get(), Bounds({c.x + e.x, c.y, c.z}, {0, s.y, 0})},
        {virtualBoxCollider3.get(), Bounds({c.x, c.y + e.y, c.z}, {s.x, 0, 0})},
        {virtualBoxCollider4.get(), Bounds({c.x, c.y - e.y, c.z}, {s.x, 0, 0})},
    };
    for (const auto& edge : edges) {
        if (!edge.box) continue;
        edge.box->setEnabled(true);
        Inverter::AlignColliderToBounds(edge.box, edge.bounds);
    }
}

void SpacerCreator::DisableVirtualBoxColliders() {
    for (const auto* v : {&virtualBoxCollider1, &virtualBoxCollider2, &virtualBoxCollider3, &virtualBoxCollider4})
        if (engine::BoxCollider* b = v->get()) b->setEnabled(false);
}

Bounds SpacerCreator::GetVerticalSpacingBounds(const Bounds& ref_bounds, const Bounds& bounds) {
    // Expects `ref_bounds` below `bounds`. The spacer takes the width and x centre of the narrower
    // box; at equal widths, those of `bounds`. A top at y 1 and a bottom at y 3 give a height of 2
    // centred on y 2.
    const Bounds& narrow = ref_bounds.size.x < bounds.size.x ? ref_bounds : bounds;
    const float d = bounds.min().y - ref_bounds.max().y;
    return Bounds({narrow.center.x, ref_bounds.max().y + d * 0.5f, 0}, {narrow.size.x, d, 0});
}

Bounds SpacerCreator::GeHorizontalSpacingBounds(const Bounds& ref_bounds, const Bounds& bounds) {
    // The same along x, with `ref_bounds` on the left: a right edge at 2 and a left edge at 5 give
    // a width of 3 centred on 3.5, with the height of the lower box.
    const Bounds& narrow = ref_bounds.size.y < bounds.size.y ? ref_bounds : bounds;
    const float d = bounds.min().x - ref_bounds.max().x;
    return Bounds({ref_bounds.max().x + d * 0.5f, narrow.center.y, 0}, {d, narrow.size.y, 0});
}

void SpacerCreator::CreateSpacer(const Bounds& bounds) {
    engine::Node* model = spacer.get();
    Creator* maker = creator.get();
    Assembler* service = assembler.get();
    if (!model || !maker || !service) return;
    // The creator's own `original` is overwritten and not restored.
    maker->original = spacer;
    maker->Trig();
    engine::Node* copy = maker->copy.get();
    engine::BoxCollider* box = copy ? copy->GetComponent<engine::BoxCollider>() : nullptr;
    if (!box) return;
    engine::Ref<engine::BoxCollider> keep(box);
    // The gap's zero depth does no harm here, as the fit leaves depth alone; the spacer's place in
    // depth is left to the re-stacking.
    Inverter::AlignColliderToBounds(box, bounds);
    if (keep.get() && assembler.get()) service->ReAssemble(box);
}

ENGINE_ENUM(SpacerCreator::Direction) {
    r.value("Vertical", SpacerCreator::Direction::Vertical).value("Horizontal", SpacerCreator::Direction::Horizontal);
}

ENGINE_TYPE(SpacerCreator, Function) {
    r.field("cell", &SpacerCreator::cell)
        .field("spacer", &SpacerCreator::spacer)
        .field("creator", &SpacerCreator::creator)
        .field("assembler", &SpacerCreator::assembler)
        .field("direction", &SpacerCreator::direction)
        .field("boxColliders", &SpacerCreator::boxColliders)
        .field("virtualBoxCollider1", &SpacerCreator::virtualBoxCollider1)
        .field("virtualBoxCollider2", &SpacerCreator::virtualBoxCollider2)
        .field("virtualBoxCollider3", &SpacerCreator::virtualBoxCollider3)
        .field("virtualBoxCollider4", &SpacerCreator::virtualBoxCollider4)
        .field("useVirtual", &SpacerCreator::useVirtual)
        .method("SetVirtualBoxColliders", &SpacerCreator::SetVirtualBoxColliders)
        .method("DisableVirtualBoxColliders", &SpacerCreator::DisableVirtualBoxColliders);
}

}  // namespace Brelum
