/*
 * Animates an object by applying a transform operation to interpolated values, one step a frame.
 * LaunchAnimation applies a single step directly; for more it adds a Motion to the object's cell,
 * whose task applies the steps and then removes the component. The two operations at the end can
 * serve as the applied function: they accept a transform, a cell or a box collider, and move or
 * scale the cell behind it.
 */
#include "presentation/motion.hpp"

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/cell.hpp"

namespace Brelum {

using engine::Vector3;

Trajectory Trajectory::Linear(int animation_steps) {
    Trajectory t;
    t.animation_steps = animation_steps;
    return t;
}

Vector3 Trajectory::At(int i, Vector3 start, Vector3 end) const {
    // With 4 steps from 0 to 10, step 1 gives 2.5 and step 4 gives 10. Steps() is at least 1, so
    // the division is always defined.
    return start + (end - start) * (static_cast<float>(i) / static_cast<float>(Steps()));
}

Motion* Motion::NewMotion(TransformFunction transformFunction, Trajectory trajectory, engine::Object* transform_object,
                          Vector3 transform_input0, Vector3 transform_input, bool x, bool y, bool z, bool reset) {
    // A missing object, or one without a live cell, gives null, which LaunchAnimation takes as
    // nothing to run.
    engine::Node* cell = engine::IsAlive(transform_object) ? Cell::GetCell(transform_object) : nullptr;
    if (!engine::IsAlive(cell)) return nullptr;
    Motion* m = cell->AddComponent<Motion>();
    m->transformFunction = std::move(transformFunction);
    m->trajectory = trajectory;
    m->transform_object = transform_object;
    m->transform_input0 = transform_input0;
    m->transform_input = transform_input;
    m->x = x;
    m->y = y;
    m->z = z;
    m->reset = reset;
    return m;
}

void Motion::LaunchAnimation(TransformFunction transformFunction, Trajectory trajectory,
                             engine::Object* transform_object, Vector3 transform_input0, Vector3 transform_input,
                             bool x, bool y, bool z, bool reset) {
    // The end value is applied before returning, with no component or task; reset plays no part on
    // this path.
    if (trajectory.Steps() <= 1) {
        if (transformFunction && engine::IsAlive(transform_object))
            transformFunction(transform_object, transform_input, x, y, z);
        return;
    }
    if (Motion* m = NewMotion(std::move(transformFunction), trajectory, transform_object, transform_input0,
                              transform_input, x, y, z, reset))
        m->Animate();
}

void Motion::Animate() { StartTask(_Animate(true), "Animate"); }

engine::Task Motion::_Animate(bool destroy) {
    running = true;
    const int n = trajectory.Steps();
    auto apply = [this](Vector3 value) {
        // The object is looked up again at each step, so a reference that has become null turns
        // the remaining steps into no-ops.
        engine::Object* o = transform_object.get();
        if (transformFunction && o) transformFunction(o, value, x, y, z);
    };
    for (int i = 1; i <= n; ++i) {
        // The wait comes before every step but the first, so n steps take n - 1 waits, and no
        // frame is spent after the last one.
        if (i > 1) co_await engine::NextFrame{};
        apply(trajectory.At(i, transform_input0, transform_input));
    }
    if (reset) {
        co_await engine::NextFrame{};
        apply(transform_input0);
    }
    running = false;
    // Comes last, because the task uses this component's members up to here.
    if (destroy) engine::Object::Destroy(this);
}

namespace {

// The cell whose transform an animated transform or cell stands for; none for
// other kinds of objects.
engine::Node* TransformCell(engine::Object* o) {
    if (auto* t = dynamic_cast<engine::Transform*>(o)) return t->node();
    return dynamic_cast<engine::Node*>(o);
}

}  // namespace

void Motion::TransformPosition(engine::Object* transform_object, Vector3 position, bool x, bool y, bool z) {
    if (!engine::IsAlive(transform_object)) return;
    if (auto* box = dynamic_cast<engine::BoxCollider*>(transform_object)) {
        engine::Node* cell = box->node();
        // The wanted centre less the box centre's world offset from its cell.
        Vector3 origin = position - cell->transform()->TransformVector(box->center());
        // Restrict is given the current position to supply the axes that are not flagged.
        Dodovav::SetPosition(cell, Dodovav::Restrict(origin, cell->transform()->position(), x, y, z), true);
        return;
    }
    if (engine::Node* cell = TransformCell(transform_object))
        Dodovav::SetPosition(cell, Dodovav::Restrict(position, cell->transform()->position(), x, y, z), true);
}

void Motion::TransformLossyScale(engine::Object* transform_object, Vector3 lossyScale, bool x, bool y, bool z) {
    if (!engine::IsAlive(transform_object)) return;
    if (auto* box = dynamic_cast<engine::BoxCollider*>(transform_object)) {
        engine::Node* cell = box->node();
        engine::Transform* t = cell->transform();
        // Rotation or mirroring can make components of the transformed size negative; a size needs
        // their magnitudes.
        Vector3 worldSize = Dodovav::Abs(t->TransformVector(box->size()));
        float ratio = Dodovav::GetRatioToFit(lossyScale, worldSize);
        // Must be read before scaling, which shifts a box centre that is off the cell's origin.
        // For a cell at 0 with its centre at x = 1, doubling the scale moves that centre to 2, and
        // the cell then moves by 1 - 2 = -1.
        Vector3 before = t->TransformPoint(box->center());
        Dodovav::SetLocalScale(cell, Dodovav::Restrict(t->localScale() * ratio, t->localScale(), x, y, z), true);
        Vector3 after = t->TransformPoint(box->center());
        // The centre's drift is a world vector: the cell moves back by it in world space.
        Dodovav::ApplyWorldTranslation(cell, Dodovav::Restrict(before - after, Vector3::zero(), x, y, z), true);
        return;
    }
    if (engine::Node* cell = TransformCell(transform_object))
        Dodovav::SetLossyScale(cell, Dodovav::Restrict(lossyScale, cell->transform()->lossyScale(), x, y, z), true);
}

ENGINE_TYPE(Motion, DNA) {
    r.field("transform_object", &Motion::transform_object)
        .field("transform_input0", &Motion::transform_input0)
        .field("transform_input", &Motion::transform_input)
        .field("x", &Motion::x)
        .field("y", &Motion::y)
        .field("z", &Motion::z)
        .field("reset", &Motion::reset)
        .field("running", &Motion::running)
        .method("Animate", &Motion::Animate);
}

}  // namespace Brelum
