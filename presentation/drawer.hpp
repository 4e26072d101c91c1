// Drawer: the outline drawing that frames and surrounders share. It writes
// flat rectangles and rectangular ribbons into a cell's mesh and fits the
// cell's box collider to that mesh.
#pragma once

#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"

namespace Brelum {

class Drawer {
public:
    // Writes into the mesh a flat quad centred on the bounds' centre (depth
    // included) with the bounds' width and height; corners bottom-left,
    // top-left, top-right, bottom-right.
    static void Rectangle(engine::Mesh* mesh, const engine::Bounds& r);
    // Clears the mesh and builds in it a ribbon `width` wide centred on the
    // four sides of the bounds, its points relative to the bounds' centre,
    // closed back to the first corner. A null mesh gets a new one.
    static engine::Mesh* Border(engine::Mesh* mesh0, const engine::Bounds& r, float width);
    // When the cell has a box collider: its centre and size (with the "size"
    // event) become the bounds of the cell's mesh.
    static void AlignCollider(engine::Node* Cell);
};

}  // namespace Brelum
