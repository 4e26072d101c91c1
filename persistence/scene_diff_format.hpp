// The texts of the zipped scene diff: how an archive names cells,
// components, vectors and colours, written and read back.
//
// A zipped scene diff is a zip archive (deflate, level 3) holding the entry
// "data.json" (the scene description, JSON in ASCII, see json_writer.hpp)
// and one entry "StreamingAssets/<key>" per embedded asset. Inside the
// description:
//
// Path texts lead from one cell to another. The empty text is the starting
// cell itself; otherwise segments joined by "/": one ".." per step up from
// the starting cell to the closest common ancestor, then one segment per
// step down to the target. A down segment is the cell's URL-escaped name
// (platform/url_escape.hpp), followed by "#k" when k of its earlier siblings
// bear the same name. Two cells without a common ancestor give ".." for every
// cell from the start up to its top cell, then the whole way down from the
// target's top cell: such a path never resolves. Resolving: ".." moves to
// the parent, a down segment selects the (k+1)-th child of that name; any
// step that cannot be taken gives no cell.
//
// Component index texts name a component on its cell: the URL-escaped
// namespace-qualified type name, followed by "#k" when the component is not
// the first of its cell's components of its type or a type derived from it.
// Read back, k counts the same components (of the named type or derived
// from it), and the one found must be of the named type exactly.
//
// Vector texts: "(x, y)", "(x, y, z)", quaternions "(x, y, z, w)", each part
// a single-precision number in the general format with at most 7
// significant digits. Read back, enclosing parentheses are removed, the rest
// is split at commas and the first parts are read as numbers (blanks around
// them allowed); fewer parts, or parts that are no numbers, read nothing.
//
// Colours: "#" and eight upper-case hexadecimal digits RRGGBBAA.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/node.hpp"

namespace Brelum::SceneDiff {

inline constexpr std::string_view kDataEntry = "data.json";
inline constexpr std::string_view kAssetPrefix = "StreamingAssets/";
inline constexpr int kCompressionLevel = 3;

// The asset key an entry name stands for: the text after the last "/", cut before its last ".".
std::string AssetKeyOfEntry(std::string_view entryName);

// ---- paths ----
// The path from `from` to `to`; none when either is missing.
std::optional<std::string> PathBetween(const engine::Node* from, const engine::Node* to);
// The cell the path leads to from `from`; none when it leads nowhere.
engine::Node* NodeByPath(const engine::Node* from, std::string_view path);
// The rank suffix of a cell's down segment: "#k", or the empty text for the
// first cell of its name; none without a cell or a parent.
std::optional<std::string> SiblingSuffix(const engine::Node* cell);
// k of a cell that has a parent: how many of its earlier siblings bear its name.
int SameNamedBefore(const engine::Node* cell);
// The (k+1)-th child of that name; none when there are fewer.
engine::Node* NthChildNamed(const engine::Node* parent, std::string_view name, int k);

// ---- components ----
// The component's index text on its cell; none when it is missing, of an
// unregistered type, or not on a cell.
std::optional<std::string> ComponentIndex(const engine::Component* component);
// The component an index text names on a cell; none when there is no such one.
engine::Component* ComponentByIndex(const engine::Node* cell, std::string_view index);

// ---- vectors and colours ----
std::string Vector2Text(engine::Vector2 v);
std::string Vector3Text(engine::Vector3 v);
std::string QuaternionText(const engine::Quaternion& q);
std::optional<engine::Vector2> ParseVector2(std::string_view text);
std::optional<engine::Vector3> ParseVector3(std::string_view text);
std::optional<engine::Quaternion> ParseQuaternion(std::string_view text);
std::string ColorText(const engine::Color& c);
// "#RRGGBBAA" and the other HTML colour forms; none when the text is no colour.
std::optional<engine::Color> ParseColor(std::string_view text);

}  // namespace Brelum::SceneDiff
