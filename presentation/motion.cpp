#include "presentation/motion.hpp"

#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/cell.hpp"

namespace Brelum {

using engine::Bounds;
using engine::Vector3;

Trajectory Trajectory::Linear(int animation_steps) {
    Trajectory t;
    t.animation_steps = animation_steps;
    return t;
}

Vector3 Trajectory::At(int i, Vector3 start, Vector3 end) const {
    return start + (end - start) * (static_cast<float>(i) / static_cast<float>(Steps()));
}

Motion* Motion::NewMotion(TransformFunction transformFunction, Trajectory trajectory, engine::Object* transform_object,
                          Vector3 transform_input0, Vector3 transform_input, bool x, bool y, bool z, bool reset) {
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
        engine::Object* o = transform_object.get();
        if (transformFunction && o) transformFunction(o, value, x, y, z);
    };
    for (int i = 1; i <= n; ++i) {
        if (i > 1) co_await engine::NextFrame{};
        apply(trajectory.At(i, transform_input0, transform_input));
    }
    if (reset) {
        co_await engine::NextFrame{};
        apply(transform_input0);
    }
    running = false;
    if (destroy) engine::Object::Destroy(this);
}

void Motion::TransformPosition(engine::Object* transform_object, Vector3 value, bool x, bool y, bool z) {
    engine::Node* cell = engine::IsAlive(transform_object) ? Cell::GetCell(transform_object) : nullptr;
    if (!engine::IsAlive(cell)) return;
    if (auto* box = dynamic_cast<engine::BoxCollider*>(transform_object)) {
        const Vector3 centre = box->bounds().center;
        Dodovav::ApplyWorldTranslation(cell, Dodovav::Restrict(value - centre, Vector3::zero(), x, y, z), true);
        return;
    }
    Dodovav::SetPosition(cell, value, x, y, z, true);
}

void Motion::TransformLossyScale(engine::Object* transform_object, Vector3 value, bool x, bool y, bool z) {
    engine::Node* cell = engine::IsAlive(transform_object) ? Cell::GetCell(transform_object) : nullptr;
    if (!engine::IsAlive(cell)) return;
    if (auto* box = dynamic_cast<engine::BoxCollider*>(transform_object)) {
        const Bounds before = box->bounds();
        const bool flags[3] = {x, y, z};
        Vector3 scale = cell->transform()->localScale();
        for (int i = 0; i < 3; ++i)
            if (flags[i] && before.size[i] != 0) scale[i] *= value[i] / before.size[i];
        Dodovav::SetLocalScale(cell, scale, true);
        if (!engine::IsAlive(box)) return;
        Dodovav::ApplyWorldTranslation(cell, before.center - box->bounds().center, true);
        return;
    }
    Dodovav::SetLossyScale(cell, value, x, y, z, true);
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
