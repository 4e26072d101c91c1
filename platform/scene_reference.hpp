// What a scene author may write, told by the type registry so that it cannot
// drift from the code: the component types a scene file may place, the
// members it may set on each (with their kinds and the defaults a new
// component has), the methods scene data may invoke by name, and a JSON
// Schema (draft 2020-12) of scene files for editors and checks.
//
// The player shows these with `--types [NAME]` and `--schema`; the schema
// follows the loader's rules (platform/scene_file.hpp) value kind by value
// kind, and a test checks every bundled example against it.
//
// Defaults are read from a new component of each type, added to an inactive
// scratch cell of the current engine's active scene and destroyed at once:
// no component wakes for it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace engine {

class SceneReference {
public:
    // Creatable component types other than the transform, by full name.
    static std::vector<const TypeInfo*> PlaceableTypes();
    // Members a scene file may set on `t`: writable instance fields and
    // properties that take no index, in declaration order (base class first).
    static std::vector<const MemberInfo*> SettableMembers(const TypeInfo* t);
    // Methods scene data may invoke by name on `t` (at most one argument).
    static std::vector<const MemberInfo*> InvokableMethods(const TypeInfo* t);

    // The text of `--types`: every placeable type with its members and methods.
    static std::string Listing();
    // One type (full or simple name; a component or an enumeration); false,
    // with `error` set and the nearest names offered, when it names none.
    static bool Listing(std::string_view name, std::string& out, std::string& error);

    // A value as a scene file writes it (null for what a scene file cannot hold).
    static nlohmann::json ToSceneJson(const Value& v);
    // The JSON Schema of scene files.
    static nlohmann::json Schema();
};

}  // namespace engine
