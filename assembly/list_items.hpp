// List items: lists whose items are the child cells of a container, each with
// a collider. Two plain behaviours whose one public method scene bindings
// invoke by name.
//
//   ListItems::list()   removes `Cell` (at the end of the frame) and closes
//                       the gap: when it was the first item the second takes
//                       its place (once in the behaviour's life); every later
//                       item slides by `Offset`, step by step, until one more
//                       step would make it overlap its predecessor
//   ListMove::listM()   logs "yes = " and the name of each item that the
//                       object `o` lies across together with the item before it
//
// A slide stops at its starting gap: it only runs when stepping by `Offset`
// closes the gap on every axis where the two boxes are apart, lasts at most
// the number of steps that closing takes, and an item that would still not
// meet its predecessor then (it passed beside it) goes back to where it
// started. An item without a collider is left where it is and does not
// count as a predecessor.
#pragma once

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"

namespace Brelum {

class ListItems : public engine::Component {
public:
    engine::Ref<engine::Node> Cell;        // the item to remove
    engine::Ref<engine::Transform> items;  // the container; its direct children are the items
    engine::Vector3 Offset;                // the sliding step (world units)

    void list();

    // Slide steps at most, beyond the steps that close the gap: room for rounding.
    static constexpr int kSpareSteps = 2;

private:
    engine::Ref<engine::Transform> Item_ref;  // the previous item during a pass
    bool isPasse = false;                     // the first-item rule has run
    void Slide(engine::Transform* item, engine::Transform* previous);
};

class ListMove : public engine::Component {
public:
    engine::Ref<engine::Transform> items;  // the container
    engine::Ref<engine::Transform> o;      // the object tested

    void listM();
};

}  // namespace Brelum
