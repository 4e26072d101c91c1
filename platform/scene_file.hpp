// Scene files: cells, their transforms and components, authored as JSON and
// loaded through the type registry (platform/types.hpp).
//
//   {
//     "name": "My scene",                      optional; "$schema" may name the schema too
//     "cells": [
//       {
//         "id": "button",                      optional; names the cell for references
//         "name": "Button",
//         "active": true,                      default true
//         "tag": "Untagged", "layer": 0,       optional
//         "transform": { "position": [0, 0, 0],          local pose; all optional
//                        "rotation": [0, 0, 0],          Euler degrees, or [x, y, z, w]
//                        "scale": [1, 1, 1] },
//         "components": [
//           { "type": "engine.BoxCollider",    a registered component type, full or simple name
//             "id": "box",                     optional; names the component for references
//             "enabled": true,                 default true
//             "fields": { "size": [2, 1, 1] } }   members by name
//         ],
//         "children": [ ... cells ... ]
//       }
//     ]
//   }
//
// Member values by the member's type: booleans; numbers (integers must be
// whole and in range); strings; a one-character string for a character;
// enumeration values by name or number; vectors and quaternions as arrays
// (a quaternion also as three Euler angles); colours as [r, g, b(, a)] or
// "#RRGGBB(AA)"; rectangles as [x, y, width, height]; bounds as
// {"center": [...], "size": [...]}; lists and arrays as JSON arrays;
// dictionaries with text keys as JSON objects; types by name; null for no
// object; and references: {"ref": "<id>"} names a cell or a component of the
// file; a component member given a cell takes that cell's first component of
// the member's type. "Any value" members take booleans, numbers (whole ones
// as 32-bit integers when they fit), texts, null and references.
//
// Loading checks the whole file before it creates anything: a bad file
// (malformed JSON, an unknown or repeated key, an unknown type or member, a
// value of the wrong kind or out of its member's range, a reference to no id
// or to the wrong kind of object, a duplicate id, cells nested deeper than
// `kMaxDepth`) gives one error naming the file and the place (e.g.
// "cells[0].components[1].fields.size", or "<line>:<column>" for text that
// is not JSON), and nothing of it is created. An unknown type or member name
// lists the nearest registered ones ("did you mean ..."). A good file is built
// with its root cells inactive, every field and reference set, then each root
// cell takes its authored active flag: only then do the components wake.
//
// The text is read once, forward, with simdjson's On-Demand reader (no tree
// of the whole file is made); each component's fields are kept as their span
// of the text and read on their own. The walk over the cells keeps its own
// stack, and a place's text is made only for an error; text that is not JSON
// is explained with its line and column (platform/json_text.hpp).
#pragma once

#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace engine {

class SceneFile {
public:
    // Deepest nesting of cells: a root cell is at level 1.
    static constexpr int kMaxDepth = 256;

    // Loads the file into the active scene. Returns the root cells made, or
    // sets `error` and returns false having made nothing. An active scene that
    // holds no file yet takes the file's name without its folder and extension
    // (so "levels/Shop_0.json" makes the scene "Shop_0").
    static bool Load(const std::string& path, std::string& error, std::vector<Node*>* roots = nullptr);
    // The same from text; `name` stands for the file in messages.
    static bool LoadText(const std::string& text, const std::string& name, std::string& error,
                         std::vector<Node*>* roots = nullptr);
    // The same, with the root cells left inactive: `roots` receives them and
    // `active` each one's authored active flag, for the caller to apply.
    static bool LoadTextHeld(const std::string& text, const std::string& name, std::string& error,
                             std::vector<Node*>& roots, std::vector<bool>& active);
};

}  // namespace engine
