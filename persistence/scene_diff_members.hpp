// Which members of a component a zipped scene diff records: one plan per
// component type, which the writer compares by and the reader restores by,
// so that an archive can set nothing a save would not have written.
//
// By the component's registered type (a class the registry does not know
// has nothing to record):
//   - a transform is compared as a transform (local position, scale and
//     rotation, and the size delta of the cell's rectangle): no members;
//   - a rectangle (RectTransform) goes with its cell's transform, and an
//     identity is the entity record's (its model, a GUID of its own): both
//     are skipped;
//   - a `fractal`: exactly decoration, isAliveWhen, transparent, decorative
//     and systemicOrder;
//   - any other component: its public fields, inherited ones included, then
//     a `Binder`'s carried `content`, an input field's properties "text",
//     "pointSize" and "fontAsset", an interface text's "fontStyle",
//     "alignment" and "color", a box collider's "size" and "center", a sprite
//     renderer's "sprite" and "color"; an interface text's "text" only when
//     the text is the placeholder of an input field on its grandparent cell.
// Members that cannot be read, indexed members and key material (flagged
// Secret) are never part of a plan. Of a plan, the reader sets only what can
// be written: never a static or constant member.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/types.hpp"

namespace Brelum::SceneDiff {

struct PlanMember {
    engine::MemberAccessor accessor;
    bool isField = true;  // a field; otherwise a property
};

struct MemberPlan {
    const engine::TypeInfo* type = nullptr;
    std::optional<std::string> indexName;  // the type's name, URL-escaped (none without a type)
    std::vector<PlanMember> members;       // in the order they are compared
    PlanMember placeholderText;            // an interface text's "text", for placeholders only
    bool transform = false;                // compared as a transform
    bool skip = false;                     // nothing of it is recorded
};

// The plan of a component type.
MemberPlan PlanOf(const engine::TypeInfo* type);

// Whether the component is the placeholder of the input field on its grandparent cell.
bool IsPlaceholder(const engine::Component* text);

// The members an archive may set on this component: those of its type's
// plan that can be written, in the plan's order.
std::vector<const engine::MemberInfo*> RestorableMembers(const MemberPlan& plan, const engine::Component* component);

}  // namespace Brelum::SceneDiff
