// Child layouts: cells spread in a row, a column, a grid or on a circle.
//
//   Dispatcher     block that spreads box cells in one row (to the right) or
//                  one column (downward) inside its own cell's box, turned
//                  with the cell, with an alignment, a minimum spacing between
//                  centres and an optional uniform real size; it lays out
//                  again when its own renderer becomes visible to a camera
//   Organizer      block that arranges a cell's children in a grid, through
//                  a DispatcherOld (assembly/dispatcher_old.hpp)
//
// Dispatcher's elements are its `elements` list when that holds a present
// collider, else the first box collider under each visible child of its cell.
// The layout takes only the elements whose cell is active, visible and not
// transparent (fractal); the scaling takes every present element. Spacing:
// consecutive centres stand the touching distance or `offset` apart
// (`Justified`: the container's free length shared out), whichever is larger
// along the direction.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/dodovav.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Dispatcher : public Function {
public:
    enum class Direction : std::int32_t { Vertical = 0, Horizontal = 1 };
    enum class Alignement : std::int32_t { Centered = 0, BottomRight = 1, TopLeft = 2, Justified = 3 };
    using Colliders = std::vector<engine::Ref<engine::BoxCollider>>;

    Direction direction = Direction::Horizontal;
    Alignement alignement = Alignement::Justified;
    Colliders elements;   // explicit elements; used when one of them is present
    float offset = 10;    // least distance between consecutive centres (world units; negative counts as 0)
    float scale = 0.1f;   // the real size SetScale gives every element (hundredths of an inch)
    bool position = true; // Trig lays the elements out
    bool size = false;    // Trig gives the elements the real size `scale`
    bool z_pos = false;   // the layout may move elements in depth

    // Direction components this close to zero count as zero: a turned
    // container's rotation leaves rounding residue (about 1e-7) on the axis
    // the row does not follow, and its sign would decide the spacing rule.
    static constexpr float kDirectionEpsilon = 1e-5f;

    void Trig() override;
    // Lays out again once the cell's renderer is seen by a camera.
    void OnBecameVisible() override;
    // The editor's change step, reached by name ("OnInspectorChange"): runs Trig.
    void InspectorChange() { Trig(); }

    Colliders GetElements();
    void SetPosition();
    void SetPosition(float offset);
    void SetScale();
    void SetScale(float sizeIRL);
    // Every present collider of the list gets the real size (s, s, s),
    // proportions kept, with the "scale" event; nothing for an empty list.
    static void SetScale(const Colliders& elements, float scaleIRL);
    // Lays the elements out from the bounds along the direction (turned by
    // this cell's rotation).
    void _Dispatch(const Colliders& elements, const Bounds& bounds, Direction direction, Alignement alignement,
                   float offset, bool z);

    // The elements found by the last gathering.
    const Colliders& gathered() const { return _elements; }

private:
    Colliders _elements;
    engine::Ref<engine::BoxCollider> boxCollider;
    engine::Ref<engine::Renderer> renderer;
    Bounds ContainerBounds();
};

class Organizer : public Function {
public:
    engine::Ref<engine::Node> cell;  // the cell whose children are arranged
    float size = 0;                  // half the grid pitch
    int Ncol = 1;                    // about how many columns (0: one column)

    void Trig() override;
};

}  // namespace Brelum
